// The source reader and the SQL Server connections.
//
//   GetSourceRecordset(obj, rs, bAllow)
//       opens the object's stored SELECT (with the GROUP BY on its CODE field
//       when bAllow is set, option 1 is on and option 3 off) on the source SQL
//       Server (cnnSource, opened on first use) or on a DBF folder connection over
//       the folder of the object's last source table. The rows are read as the
//       routine asks for them (not held in memory), their number known from the
//       start. False, silently, when the statement is blank or anything fails to
//       open; rs is then left as it was, and reason (when given) says why: the
//       file or table and what went wrong. Sources are only read: the statement
//       is checked once, where it is opened, by the guard of its source (the
//       DBF folder's translator, or the source server's dialect), the DBF folder
//       is opened read-only, and a source server reads in a SourceReading.
//       Throws SourceReadingBroken (the run stops) when a statement escaped it.
//   ConnectSqlServer(server, database, winAuth, cnn, user, password)
//       opens an ODBC connection into cnn, or shows its message, empties cnn and
//       gives false. With Windows authentication no user or password is sent; the
//       password reaches only the open call, never a message or a log.
#pragma once

#include "dbf/foxprosql.h"
#include "dbf/querytext.h"
#include "platform/apperror.h"

#include <QSqlQuery>
#include <QString>
#include <memory>

class cIObject;
namespace platform {
class Connection;
class Recordset;
}  // namespace platform

bool GetSourceRecordset(const cIObject &obj, std::unique_ptr<platform::Recordset> &rs,
                        bool bAllow, QString *reason = nullptr);

// The message refusing a source statement of the object that is not a single query.
QString NotAQueryMessage(const QString &objectName);

// A source statement that its guard refused; the description is the refusal.
class SourceQueryRefused : public platform::AppError {
public:
    explicit SourceQueryRefused(const QString &refusal);
};

// A source statement ended the read-only transaction it was read in, or changed
// the reading's settings the guard read it by: what it did is not known to be
// undone. The source connection is closed; a run stops on it.
class SourceReadingBroken : public platform::AppError {
public:
    explicit SourceReadingBroken(const QString &description);
};

// The source server's session was lost while a reading was open: the server
// ends its read-only transaction with it, so nothing of the reading is kept.
// The source connection is closed (the next reading connects anew); a run asks
// whether to stop, as for any source that could not be read.
class SourceConnectionLost : public platform::AppError {
public:
    explicit SourceConnectionLost(const QString &reason);
};

// The guard of a source server's statements: throws SourceQueryRefused
// (NotAQueryMessage) unless sql is one SELECT as the dialect reads it.
void RequireSourceQuery(const QString &sql, const QString &objectName,
                        platform::QueryDialect dialect);
// The guard of a DBF folder's statements, its translator: the translation of sql
// when it is one SELECT, the one that is then run; otherwise throws
// SourceQueryRefused with NotAQueryMessage and a line saying why.
platform::FoxTranslation RequireFoxProQuery(const QString &sql, const QString &objectName);
// How a source server connection reads statements (SQL Server's unless PostgreSQL).
platform::QueryDialect SourceDialect(const platform::Connection &cnn);

// One read-only transaction on a source server connection in which one
// statement is sent once: the server parses a source statement once per
// transaction, so that nothing it sets can change how it is read a second time.
// READ ONLY on PostgreSQL; on every server rolled back, whatever ran in it, when
// the reading ends, and on PostgreSQL the session's advisory locks released then
// too. A connection holds one reading at a time. Throws AppError when the
// transaction cannot be begun or another reading holds the connection.
class SourceReading {
public:
    explicit SourceReading(std::shared_ptr<platform::Connection> cnn);
    ~SourceReading();
    SourceReading(const SourceReading &) = delete;
    SourceReading &operator=(const SourceReading &) = delete;

    // The one sending of a statement the guard passed. On PostgreSQL it starts by
    // fixing the settings that change how the server reads text (SET LOCAL
    // client_encoding and standard_conforming_strings, as the guard read it), and
    // is followed by a check that the transaction is still this reading's,
    // read-only, with those settings; SourceReadingBroken (naming objectName)
    // when it is not. A sending that fails commits nothing.
    // count: the number of rows, by a count query; -1 when the server cannot count it.
    int count(const QString &sql, const QString &objectName);
    // rows: the rows, typed by the driver's column types; AppError with the
    // server's text when the statement fails. They are read within this reading.
    std::unique_ptr<platform::Recordset> rows(const QString &sql, const QString &objectName);

private:
    QSqlQuery send(const QString &sql, const QString &objectName);
    void fixSettings();
    void confirm(const QString &objectName);

    std::shared_ptr<platform::Connection> m_cnn;
    QString m_transaction;  // PostgreSQL: the virtual transaction id begun
    bool m_sent = false;
};

// The one way a source server's statement is read: refused as RequireSourceQuery
// does in the connection's dialect, then sent in a SourceReading that ends when
// the rows are closed or dropped. counted: the number of rows is found first, in
// a reading of its own that ends before the rows' one begins (recordCount; -1
// when the server cannot count the statement). Throws AppError,
// SourceQueryRefused or SourceReadingBroken.
std::unique_ptr<platform::Recordset> OpenSourceRows(const std::shared_ptr<platform::Connection> &cnn,
                                                    const QString &sql,
                                                    const QString &objectName,
                                                    bool counted = false);

bool ConnectSqlServer(const QString &strServer, const QString &strDatabase, bool bWinAuth,
                      std::shared_ptr<platform::Connection> &cnn, const QString &strUser,
                      const QString &strPassword);

// The statement GetSourceRecordset runs for obj (the stored SELECT, grouped when
// asked), the one the object checks run too. Throws SourceQueryRefused when the
// grouping column cannot be written (GroupingColumn).
QString SourceStatement(const cIObject &obj, bool bAllow);
// The column the run groups obj's rows by: its CODE field's source column as the
// generated statement names it (its table's quoted name or alias). Throws
// SourceQueryRefused, naming the object, when there is no such column, its table
// is none of the object's sources, or its name holds control characters.
QString GroupingColumn(const cIObject &obj);

// The ADO type of an ODBC SQL data type code (as Qt's ODBC driver reports it per column).
int adoTypeOfOdbcSqlType(int sqlType);
