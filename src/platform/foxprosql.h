// The small translator from FoxPro SQL to the SQLite dialect of the DBF folder
// connection. It rewrites only what differs and is common in operators'
// statements:
//   .T. .F. .NULL. .AND. .OR. .NOT.    -> 1, 0, NULL, AND, OR, NOT
//   #  !  ==                           -> <>, NOT, =
//   "text"  [text]                     -> 'text'
//   {^yyyy-mm-dd [hh:mm[:ss]]}  {}     -> 'yyyy-mm-dd[ hh:mm:ss]', NULL
//   a + b                              -> PLUS(a, b): joins texts, adds numbers
//   RECNO()  RECNO('alias')            -> rowid, alias.rowid
//   SELECT TOP n ...                   -> SELECT ... LIMIT n
//   1c_sbs, name.dbf                   -> "1c_sbs", name
//   && comments                        -> removed
// Anything else FoxPro-only (INTO CURSOR, macro &, $, several statements, other
// commands) fails with an AppError that says what is not supported.
#pragma once

#include <QString>

namespace platform {

enum class FoxStatementKind { Select, Insert, Update, Delete };

struct FoxTranslation {
    QString sql;
    FoxStatementKind kind = FoxStatementKind::Select;
};

FoxTranslation translateFoxProSql(const QString &statement);

}  // namespace platform
