// The small translator from FoxPro SQL to the SQLite dialect of the DBF folder
// connection. It rewrites only what differs and is common in operators'
// statements:
//   .T. .F. .NULL. .AND. .OR. .NOT.    -> 1, 0, NULL, AND, OR, NOT
//   #  !  ==                           -> <>, NOT, =
//   "text"  [text]                     -> 'text' (alias."name", alias.[name]: a field)
//   {^yyyy-mm-dd [hh:mm[:ss]]}  {}     -> 'yyyy-mm-dd[ hh:mm:ss]', NULL
//   x = {}   x # {}                    -> x IS NULL, x IS NOT NULL
//   a + b                              -> PLUS(a, b): joins texts, adds numbers
//   a - b                              -> MINUS(a, b): date less days, days between dates
//   a $ b                              -> a GLOB b (GLOB is redefined as "b contains a")
//   ISNULL(  BETWEEN(  LEFT(  RIGHT(   -> FOX_ISNULL( ... (functions, not operators)
//   ORDER, GROUP, FROM ... as a field  -> "ORDER", "GROUP", "FROM"
//   F(...)                             -> (F(...) COLLATE RUSSIAN)
//   ORDER BY / GROUP BY term           -> term COLLATE RUSSIAN
//   RECNO()  RECNO('alias')            -> rowid, alias.rowid
//   SELECT TOP n ...                   -> SELECT ... LIMIT n
//   1c_sbs, name.dbf                   -> "1c_sbs", name
//   && and /* */ comments, ';' at a line end -> removed
//   --                                 -> - - (two minus signs, as in FoxPro)
// So every text comparison and sort of a statement follows the RUSSIAN collation
// (letter case ignored, Ё between Е and Ж), not only those on plain columns.
// Anything else FoxPro-only (INTO CURSOR, macro &, several statements, other
// commands) fails with an AppError that says what is not supported.
#pragma once

#include <QString>
#include <QVector>

namespace platform {

enum class FoxStatementKind { Select, Insert, Update, Delete };

// A text constant written in double quotes or square brackets, where SQL Server
// habits would make it a field name: the connection refuses it when it names a field.
struct FoxQuotedText {
    QString text;      // without the quotes
    QString original;  // as written: "ORDER" or [ORDER]
};

struct FoxTranslation {
    QString sql;
    FoxStatementKind kind = FoxStatementKind::Select;
    QVector<FoxQuotedText> quotedTexts;
};

FoxTranslation translateFoxProSql(const QString &statement);

}  // namespace platform
