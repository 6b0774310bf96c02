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
//       that is not a single query is refused before anything is sent, and the
//       DBF folder is opened read-only.
//   ConnectSqlServer(server, database, winAuth, cnn, user, password)
//       opens an ODBC connection into cnn, or shows its message, empties cnn and
//       gives false. With Windows authentication no user or password is sent; the
//       password reaches only the open call, never a message or a log.
#pragma once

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
// Throws AppError with NotAQueryMessage when sql is not a single query.
void RequireSourceQuery(const QString &sql, const QString &objectName);

bool ConnectSqlServer(const QString &strServer, const QString &strDatabase, bool bWinAuth,
                      std::shared_ptr<platform::Connection> &cnn, const QString &strUser,
                      const QString &strPassword);

// The statement GetSourceRecordset runs for obj (the stored SELECT, grouped when asked).
QString SourceStatement(const cIObject &obj, bool bAllow);

// Rows of a statement on a source server connection, typed by the driver's column
// types. Throws AppError with the server's text when the statement fails.
std::unique_ptr<platform::Recordset> OpenServerRecordset(platform::Connection &cnn,
                                                         const QString &sql);

// The number of rows a statement gives on a source server, by a count query;
// -1 when the server cannot count it that way (the rows are then copied).
int ServerRowCount(platform::Connection &cnn, const QString &sql);

// The ADO type of an ODBC SQL data type code (as Qt's ODBC driver reports it per column).
int adoTypeOfOdbcSqlType(int sqlType);
