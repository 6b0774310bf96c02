// A database connection as the engine uses one: open or not, statement text
// executed with a rows-affected count, and forward-only recordsets. Each kind
// (destination over ODBC, DBF folder, schema file) derives from it.
#pragma once

#include "platform/answerwatch.h"
#include "platform/recordset.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <map>
#include <memory>

namespace platform {

class Connection {
public:
    virtual ~Connection() = default;

    virtual bool isOpen() const = 0;
    virtual void close() = 0;

    // Runs statement text with positional parameters ("?"); gives the rows affected.
    // Throws AppError on failure.
    virtual int execute(const QString &sql, const QVariantList &params = {}) = 0;

    // Opens a forward-only recordset of a rows-returning statement. Throws AppError.
    virtual std::unique_ptr<Recordset> openRecordset(const QString &sql,
                                                     const QVariantList &params = {}) = 0;

    // The Qt SQL connection underneath, for the layers that need it.
    virtual QSqlDatabase database() const = 0;

    // Throws AppError when a text value bound to the parameter named (or numbered)
    // so cannot reach the database unchanged; by default every text can.
    virtual void checkText(const QString &text, const QString &parameter) const;

    // Requests sent to the server on this connection so far (statements and
    // commands): a failure that left the number as it was never reached the server.
    quint64 requestsSent() const { return m_requestsSent; }
    void noteRequestSent() const { ++m_requestsSent; }

    // While reason is not empty, every statement and command on this connection
    // is refused with it before anything is sent.
    void refuseStatements(const QString &reason) { m_refusal = reason; }
    const QString &refusal() const { return m_refusal; }
    // Throws AppError with the refusal when there is one.
    void checkNotRefused() const;

    // Whether a source reading holds its read-only transaction open on this
    // connection: there is one at a time, since a connection has one transaction.
    bool readingOpen() const { return m_readingOpen; }
    void setReadingOpen(bool open) { m_readingOpen = open; }

    // Statements prepared once and reused while this connection stays open (the
    // commands' calls), by their text. They never outlive the connection: closing
    // or destroying it drops them, so a reconnected connection prepares anew.
    // keptStatement gives null when none is kept under that text; a pointer it
    // gives holds until that statement or all of them are dropped.
    QSqlQuery *keptStatement(const QString &text);
    QSqlQuery &keepStatement(const QString &text, QSqlQuery &&query);
    void dropKeptStatement(const QString &text) { m_kept.erase(text); }

    // A call that waits longer than this many seconds for the server's answer
    // fails (0: no limit): its statement is cancelled and cancelled() is true, or
    // the sockets of a network connection are shut down and timedOut() is true
    // (answerwatch.h).
    int commandTimeout() const { return m_commandTimeout; }
    virtual void setCommandTimeout(int seconds);
    std::vector<WatchedSocket> sockets() const;
    bool timedOut() const { return m_watch && m_watch->expired(); }
    bool cancelled() const { return m_watch && m_watch->cancelled(); }
    // While it lives, a call waits for the server within the time-out; statement
    // names what a time-out cancels (statementOf).
    AnswerWatch::Waiting waitForServer(StatementHandle statement = {}) const
    {
        return AnswerWatch::Waiting(m_watch.get(), std::move(statement));
    }
    const std::shared_ptr<AnswerWatch> &answerWatch() const { return m_watch; }

protected:
    void dropKeptStatements() { m_kept.clear(); }
    // Watches sockets from now on; an empty list ends the watch (before they close).
    void watchSockets(std::vector<WatchedSocket> sockets, CancelBy cancelBy = CancelBy::Driver);

private:
    std::map<QString, QSqlQuery> m_kept;
    QString m_refusal;
    bool m_readingOpen = false;
    mutable quint64 m_requestsSent = 0;
    int m_commandTimeout = 0;
    std::shared_ptr<AnswerWatch> m_watch;
};

// After a failed call on connection: throws ConnectionLostError when its command
// time-out passed and the connection was closed, AppError with cancelledText when
// the time-out cancelled the call's statement.
void raiseIfTimedOut(const Connection &connection);

// The ODBC statement handle of query, read when asked; null for other drivers.
// query must outlive the Waiting it is given to.
StatementHandle statementOf(const QSqlQuery &query);


// A connection over one named Qt SQL connection; removes it when destroyed.
class SqlConnection : public Connection {
public:
    // Takes over a configured (open or not) Qt SQL connection by name.
    explicit SqlConnection(QString connectionName);
    ~SqlConnection() override;

    SqlConnection(const SqlConnection &) = delete;
    SqlConnection &operator=(const SqlConnection &) = delete;

    bool isOpen() const override;
    void close() override;
    int execute(const QString &sql, const QVariantList &params = {}) override;
    std::unique_ptr<Recordset> openRecordset(const QString &sql,
                                             const QVariantList &params = {}) override;
    QSqlDatabase database() const override;

    const QString &connectionName() const { return m_name; }

    // A connection name unused so far in this process, starting with prefix.
    static QString uniqueName(const QString &prefix);

private:
    QString m_name;
};

}  // namespace platform
