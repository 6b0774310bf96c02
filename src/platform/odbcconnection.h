// The destination connection: SQL Server or PostgreSQL reached through ODBC
// (unixODBC) with Qt SQL's ODBC driver.
//
//   openDestination(server, database, winAuth, user, password)
//       opens a connection and throws AppError when it cannot. The server name is
//       trimmed; "HOST\INSTANCE" and "HOST,PORT" reach the driver unchanged. A
//       server that names an ODBC data source uses that data source (which fixes
//       driver, host and port); any other server is a host name reached through
//       the FreeTDS driver. A value holding ";", "{", "}", "=" or outer blanks is
//       brace-quoted ("}" doubled), so no value can add a connection property;
//       other values go as they are (some drivers do not strip braces). The password
//       goes only to the open call: it is never part of the connection text, a
//       message or a log line. Every connection text pins TDS 7.3 and UTF-8 texts
//       (Qt's ODBC driver talks UTF-8 to FreeTDS), also after a data source name;
//       a SQL Server session reads date texts day first (SET DATEFORMAT dmy).
//   OdbcConnection
//       a platform::Connection with the dialect of the engine it reached,
//       chosen when it opens (from the driver's DBMS name).
//   DestDialect
//       what differs between SQL Server and PostgreSQL: how a procedure is
//       called, identifier quoting and case, the folder of the server-part
//       scripts.
#pragma once

#include "platform/commitproof.h"
#include "platform/connection.h"
#include "platform/servercharset.h"
#include "platform/sessionkey.h"

#include <QSqlQuery>

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

enum class DialectKind { SqlServer, PostgreSql };

class DestDialect {
public:
    virtual ~DestDialect() = default;

    virtual DialectKind kind() const = 0;

    // The ODBC call of a stored procedure with n positional markers: "{call name(?, ?)}".
    QString callText(const QString &procedure, int parameterCount) const;

    // A procedure run as statement text with n positional markers: on SQL Server
    // "EXEC name ?, ?", on PostgreSQL "SELECT * FROM name(?, ?)". The owner prefix
    // "dbo." is kept on SQL Server and dropped on PostgreSQL.
    virtual QString procedureStatement(const QString &procedure, int argumentCount) const = 0;

    // A table or column name as a quoted identifier ("[NAME]" / "\"name\"").
    virtual QString quoteIdentifier(const QString &name) const = 0;

    // The statement that switches all triggers of a table on or off.
    QString triggerSwitch(const QString &table, bool enable) const;

    // A query of one number: how many triggers of the table bound to its one
    // parameter are switched off (0 when there is no such table).
    virtual QString disabledTriggersQuery() const = 0;

    // What an INSERT ends with to answer the value its row got in column (one
    // row of one column, as a query does); empty where the dialect answers none.
    virtual QString returningClause(const QString &column) const = 0;

    // A query of the names of the server's databases, in the server's order.
    QString databaseListQuery() const;

    // A query of two numbers: the server's id of the session and the moment it
    // began (SessionKey::started).
    virtual QString sessionIdQuery() const = 0;
    // A query of one number: 1 while the session bound to its two parameters (id,
    // began) runs a statement (or a commit), else 0.
    virtual QString sessionBusyQuery() const = 0;
    // A query of one number: 1 while the session bound to its two parameters is
    // on the server, else 0.
    virtual QString sessionPresentQuery() const = 0;
    // The statement that ends the session bound to its two parameters, when it is
    // the same login's on the same database.
    virtual QString endSessionStatement() const = 0;

    // Folder of the server-part scripts, relative to the program folder.
    virtual QString scriptsFolder() const = 0;

    // A query of one number: the state of the session's transaction (1 open, 0
    // none, -1 open but uncommittable). Empty when the engine never ends a
    // transaction on its own after a failed statement (PostgreSQL).
    virtual QString transactionStateQuery() const = 0;
    // The statement that begins a transaction (on SQL Server only).
    virtual QString beginTransactionStatement() const = 0;
    // A query of one number: the code page in which the database keeps text
    // (varchar) values; empty when texts need no check.
    virtual QString codePageQuery() const = 0;

    // The dialect of a DBMS name as the ODBC driver reports it.
    static std::unique_ptr<DestDialect> forDbmsName(const QString &dbmsName);
    static std::unique_ptr<DestDialect> create(DialectKind kind);
};

// A value as an ODBC connection-string value: as it is when it holds nothing
// special, else in braces with "}" doubled.
QString braceQuote(const QString &value);

// True when name is an ODBC data source known to the driver manager.
bool isOdbcDataSource(const QString &name);
// The ODBC data sources known to the driver manager, in its order.
QStringList odbcDataSources();

// The connection text for the settings; holds no user name and no password.
// useDataSource: the server names an ODBC data source.
QString buildConnectionString(const QString &server, const QString &database, bool bWinAuth,
                              bool useDataSource);

// How long, in seconds, the server lets a write session of a run stay idle in an
// open transaction (PostgreSQL) before it ends the session. Longer than any pause
// of a run inside a row but an operator's answer to a question.
constexpr int kIdleTransactionLimit = 600;
// The bound while the operator is asked something inside a row: long enough for
// any answer, yet a session whose program is gone does not hold its locks for
// good.
constexpr int kQuestionIdleLimit = 3600;

class OdbcConnection : public SqlConnection {
public:
    // Takes over an open Qt ODBC connection by name and picks its dialect. sockets:
    // those its driver opened; they get keep-alive and are watched with the command
    // time-out (kDefaultCommandTimeout until set otherwise, answerwatch.h).
    explicit OdbcConnection(QString connectionName, std::vector<WatchedSocket> sockets = {});

    const DestDialect &dialect() const { return *m_dialect; }

    // On PostgreSQL the server's statement_timeout is set to the same limit, so
    // the server stops a statement that passes it. Throws AppError when it cannot.
    void setCommandTimeout(int seconds) override;

    // Driver handle of the connection (SQLHDBC), for calls Qt does not offer.
    void *odbcHandle() const;

    // Autocommit off: what is sent stays uncommitted until commitWork(). A failed
    // statement is undone by itself (statement-level rollback), not the rest.
    // On PostgreSQL the session is first bounded in time idle in a transaction
    // (idle_in_transaction_session_timeout = idleTransactionLimit()): a session
    // whose program is gone behind a half-open network is ended by the server,
    // and its locks go with it. Sessions that never turn autocommit off (the
    // source reader's) keep the server's setting.
    void setAutoCommit(bool on);
    // Sends the bound on time idle in a transaction now, unless the session holds
    // it already (PostgreSQL; nothing elsewhere). A run sends it before its first
    // object, so that no row or clearing is the first to pay for it.
    void boundIdleTransactions();
    // While the operator is asked something inside an open transaction, the
    // session's bound is kQuestionIdleLimit (PostgreSQL; nothing elsewhere):
    // lengthenIdleBound() before the question, boundIdleTransactions() after it.
    void lengthenIdleBound();
    int idleTransactionLimit() const { return m_idleLimit; }
    // Takes effect at the next setAutoCommit(false).
    void setIdleTransactionLimit(int seconds) { m_idleLimit = seconds; }
    // Commits the open work, proved: when the driver says success but knows the
    // connection dead, or a statement handle of this connection failed to free
    // since the last commit or rollback (commitproof.h), the commit is not
    // trusted and ConnectionLostError is thrown. Throws ConnectionLostError or
    // AppError.
    void commitWork();
    // Rolls the open work back (with autocommit off the driver begins anew).
    // Throws ConnectionLostError or AppError.
    void rollbackWork();
    // Begins a transaction by statement, where the server has none open.
    void beginWork();
    // The state of the session's transaction as the server tells it: 1 open, 0
    // none, -1 uncommittable; 1 when the dialect does not ask. Throws AppError.
    int transactionState();
    // True when the driver knows the connection to be dead.
    bool isDead() const;

    // The server's session, asked once and kept. Throws ConnectionLostError or
    // AppError.
    SessionKey sessionKey();
    // A new connection opened as this one was (its connection text and login,
    // password given again: it is not kept), within this one's command time-out,
    // which it gets too. Throws AppError when it cannot be opened.
    std::shared_ptr<OdbcConnection> openAlike(const QString &password) const;
    // Ends session of another connection (a lost one): lets a statement or
    // commit it runs end within seconds, then ends the session, and waits at most
    // seconds more until the server has let it go. True when it is gone. A
    // session of the same id that began at another moment is another session:
    // it is left alone, and the one asked for is gone.
    bool endSession(const SessionKey &session, int seconds);

    // The code page of the database's texts, read once when the connection opens
    // (readCodePage): 0 none (no check), -1 Null (no check), 65001 UTF-8.
    int codePage() const { return m_charset ? m_charset->codePage() : 0; }
    void readCodePage();
    void setCodePage(int codePage);
    // Refuses a text parameter holding a character that the driver's conversion
    // into the database's code page (iconv, as FreeTDS converts) refuses or does not
    // carry back as it was: "Параметр NAME: символ 'c' не представим в кодировке
    // базы данных (CP1251)". The driver would fail inside its conversion and leave
    // the statement unusable.
    void checkText(const QString &text, const QString &parameter) const override;
    // A protocol line naming a code page whose texts are not checked as a
    // single-byte code page (0, Null, one iconv does not know, or UTF-8); empty
    // when texts are checked or the destination needs no check (PostgreSQL).
    QString textCheckNote() const;

private:
    std::unique_ptr<DestDialect> m_dialect;
    std::unique_ptr<CommitProof> m_proof;
    std::optional<SessionKey> m_session;  // none: not asked yet
    std::unique_ptr<ServerCharset> m_charset;
    int m_idleLimit = kIdleTransactionLimit;
    int m_idleLimitSent = -1;  // the limit the session holds; -1: the server's
};

// After a failed statement of an ODBC query: throws ConnectionLostError when the
// failure means that the connection is lost or the server does not answer
// (SQLSTATE class 08, a time-out, a terminated session, or a dead connection), or,
// on SQL Server, that the driver left the connection unusable (24000: every later
// statement fails with "Invalid cursor state").
void raiseIfConnectionLost(const QSqlQuery &query);

// Called after every statement that ran on an ODBC connection; tests use it to
// fail or kill the program at a chosen statement. Empty: nothing is called.
// Returns the probe it replaces.
std::function<void()> setStatementProbe(std::function<void()> probe);
void statementDone();

// The dialect of a connection: its own for an OdbcConnection, SQL Server's for any other.
const DestDialect &dialectOf(const Connection *connection);

// The command time-out of new destination connections, in seconds: the key
// "CommandTimeout" of section "Settings" in the program's settings file when it
// holds a whole number from 1 to 86400, else kDefaultCommandTimeout.
int configuredCommandTimeout();

// How many seconds longer than the command time-out the FreeTDS driver itself lets a
// statement wait before it cancels it: the bound of what the driver sends while a
// connection opens; later the program's own watch cancels first.
constexpr int kDriverTimeoutMargin = 2;

// Opens the destination (or source SQL Server) connection. Login time-out 300
// seconds; command time-out configuredCommandTimeout(), with keep-alive on its
// sockets; every statement of the open is bounded by it too. Throws AppError with
// the driver's message when it cannot be opened, and with "Открытие соединения не
// завершено: " and the reason when a statement of the open failed or passed the
// time-out.
std::shared_ptr<OdbcConnection> openDestination(const QString &strServer,
                                                const QString &strDatabase, bool bWinAuth,
                                                const QString &strUser,
                                                const QString &strPassword);

}  // namespace platform
