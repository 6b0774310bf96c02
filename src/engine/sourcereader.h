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
//       file or table and what went wrong. Sources are only read: a statement
//       that is not one SELECT as its server reads it is refused before it is
//       sent, the DBF folder is opened read-only, and a source server reads in
//       a SourceReading.
//   ConnectSqlServer(server, database, winAuth, cnn, user, password)
//       opens an ODBC connection into cnn, or shows its message, empties cnn and
//       gives false. With Windows authentication no user or password is sent; the
//       password reaches only the open call, never a message or a log.
#pragma once

#include "dbf/querytext.h"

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
// The refusal of sql: NotAQueryMessage, and on a DBF folder, when its translator
// cannot read the statement, a line saying why.
QString SourceQueryRefusal(const QString &sql, const QString &objectName,
                           platform::QueryDialect dialect);
// Throws AppError with SourceQueryRefusal unless sql is one SELECT as the dialect reads it.
void RequireSourceQuery(const QString &sql, const QString &objectName,
                        platform::QueryDialect dialect);
// The same before the source server is known: refused when neither server dialect
// reads sql as one SELECT (the server's own reading follows once it is connected).
void RequireServerQuery(const QString &sql, const QString &objectName);
// How a source server connection reads statements (SQL Server's unless PostgreSQL).
platform::QueryDialect SourceDialect(const platform::Connection &cnn);

// While one lives, the statements on a source server connection run in one
// transaction that can change nothing: READ ONLY on PostgreSQL, and on every
// server rolled back, whatever ran in it, when the last reading on the connection
// ends. Throws AppError when the transaction cannot be begun.
class SourceReading {
public:
    explicit SourceReading(std::shared_ptr<platform::Connection> cnn);
    ~SourceReading();
    SourceReading(const SourceReading &) = delete;
    SourceReading &operator=(const SourceReading &) = delete;

private:
    std::shared_ptr<platform::Connection> m_cnn;
};

// The rows of a source statement on a source server connection: refused as
// RequireSourceQuery does in the connection's dialect, then read in a
// SourceReading that ends when the rows are closed or dropped. counted: the
// number of rows is found first (recordCount; -1 when the server cannot count
// the statement). Throws AppError.
std::unique_ptr<platform::Recordset> OpenSourceRows(const std::shared_ptr<platform::Connection> &cnn,
                                                    const QString &sql,
                                                    const QString &objectName,
                                                    bool counted = false);

bool ConnectSqlServer(const QString &strServer, const QString &strDatabase, bool bWinAuth,
                      std::shared_ptr<platform::Connection> &cnn, const QString &strUser,
                      const QString &strPassword);

// The statement GetSourceRecordset runs for obj (the stored SELECT, grouped when asked).
QString SourceStatement(const cIObject &obj, bool bAllow);

// Rows of a statement on a source server connection, typed by the driver's column
// types. Throws AppError with the server's text when the statement fails. The
// statement runs as it is: OpenSourceRows guards it and reads it in a SourceReading.
std::unique_ptr<platform::Recordset> OpenServerRecordset(platform::Connection &cnn,
                                                         const QString &sql);

// The number of rows a statement gives on a source server, by a count query;
// -1 when the server cannot count it that way (the rows are then copied).
int ServerRowCount(platform::Connection &cnn, const QString &sql);

// The ADO type of an ODBC SQL data type code (as Qt's ODBC driver reports it per column).
int adoTypeOfOdbcSqlType(int sqlType);
