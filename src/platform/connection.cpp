/*
 * Holds the base class's bookkeeping (kept statements, a refusal, the answer watch) and the
 * connection that runs over a named Qt SQL connection. Both execute() and openRecordset() go
 * through prepareAndRun(), which checks, counts the request, binds, runs and turns a failure into
 * an exception. Waiting objects put the calls that may block under the command time-out. Teardown
 * has a fixed order: kept statements go first, then the socket watch, then the database itself.
 */
#include "platform/connection.h"

#include "platform/apperror.h"
#include "platform/odbcconnection.h"
#include "platform/paramvalue.h"

#include <QAtomicInt>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>

namespace platform {

QSqlQuery *Connection::keptStatement(const QString &text)
{
    // The map does not move its nodes, so a pointer handed out here survives the keeping of other
    // statements.
    const auto it = m_kept.find(text);
    return it == m_kept.end() ? nullptr : &it->second;
}

QSqlQuery &Connection::keepStatement(const QString &text, QSqlQuery &&query)
{
    return m_kept.insert_or_assign(text, std::move(query)).first->second;
}

void Connection::checkText(const QString &, const QString &) const {}

void Connection::checkNotRefused() const
{
    if (!m_refusal.isEmpty())
        throw AppError(Error::Provider, QStringLiteral("Connection"), m_refusal);
}

void Connection::setCommandTimeout(int seconds)
{
    // The number is stored even without a watch, because watchSockets() gives it to a watch
    // created later.
    m_commandTimeout = seconds;
    if (m_watch)
        m_watch->setSeconds(seconds);
}

std::vector<WatchedSocket> Connection::sockets() const
{
    return m_watch ? m_watch->sockets() : std::vector<WatchedSocket>();
}

void Connection::watchSockets(std::vector<WatchedSocket> sockets, CancelBy cancelBy)
{
    m_watch.reset();
    if (!sockets.empty())
        m_watch = std::make_shared<AnswerWatch>(std::move(sockets), m_commandTimeout, cancelBy);
}

void raiseIfTimedOut(const Connection &connection)
{
    // The time-out comes first: its sockets are shut down and the connection is gone, while a
    // cancel ended just one statement.
    if (connection.timedOut())
        throw ConnectionLostError(timedOutText(connection.answerWatch()->waitedSeconds()));
    if (connection.cancelled())
        throw AppError(Error::Provider, QStringLiteral("Connection"),
                       cancelledText(connection.commandTimeout()));
}

StatementHandle statementOf(const QSqlQuery &query)
{
    // The handle is looked up when the watch asks, since the query may get its statement handle
    // only after this function was called.
    return [&query]() -> void * {
        const QSqlResult *result = query.result();
        if (!result || !query.driver()
            || qstrcmp(query.driver()->metaObject()->className(), "QODBCDriver") != 0)
            return nullptr;
        const QVariant handle = result->handle();
        // The size check guards the raw read below, which takes the variant's storage as one
        // pointer.
        if (!handle.isValid() || handle.metaType().sizeOf() != int(sizeof(void *)))
            return nullptr;
        return *static_cast<void *const *>(handle.constData());
    };
}

SqlConnection::SqlConnection(QString connectionName) : m_name(std::move(connectionName)) {}

SqlConnection::~SqlConnection()
{
    {
        // Freeing prepared statements can talk to the server, so it happens within the time-out.
        const auto waiting = waitForServer();
        dropKeptStatements();
    }
    watchSockets({});
    {
        // The inner block destroys this copy before removeDatabase(), which Qt requires to be
        // called with no copy left in use.
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

bool SqlConnection::isOpen() const
{
    return QSqlDatabase::database(m_name, false).isOpen();
}

void SqlConnection::close()
{
    {
        const auto waiting = waitForServer();
        dropKeptStatements();
    }
    watchSockets({});
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    db.close();
}

// A date or date-time bound on SQL Server goes as text (to the millisecond): the
// driver would drop the fraction of a second and shift early days.
static QVariant sqlServerValue(const QVariant &value)
{
    const int id = value.metaType().id();
    if ((id != QMetaType::QDate && id != QMetaType::QDateTime) || isNullValue(value))
        return value;
    ParameterType declared;
    declared.name = QStringLiteral("?");
    declared.type = id == QMetaType::QDate ? adDBDate : adDate;
    return sqlServerDateText(value, declared);
}

static bool onSqlServer(const Connection &connection)
{
    const auto *odbc = dynamic_cast<const OdbcConnection *>(&connection);
    return odbc && odbc->dialect().kind() == DialectKind::SqlServer;
}

static void checkBeforeSending(const Connection &connection, const QSqlDatabase &db,
                               const QVariantList &params)
{
    // These checks run before noteRequestSent(), so a refusal here leaves requestsSent()
    // unchanged.
    if (!db.isOpen())
        throw AppError(Error::ConnectionClosed, QStringLiteral("Connection"));
    connection.checkNotRefused();
    // Parameters are numbered from 1 in messages: params.at(0) is reported as "1".
    for (qsizetype i = 0; i < params.size(); ++i)
        if (params.at(i).metaType().id() == QMetaType::QString)
            connection.checkText(params.at(i).toString(), QString::number(i + 1));
}

[[noreturn]] static void raiseFailure(const Connection &connection, const QSqlQuery &query,
                                      const QSqlDatabase &db)
{
    // A shut-down socket also looks like a lost connection or a driver error, so the time-out is
    // asked about first.
    raiseIfTimedOut(connection);
    raiseIfConnectionLost(query);
    const QSqlError error = query.lastError();
    QString text = error.databaseText();
    if (text.isEmpty())
        text = error.text();
    throw AppError(Error::Provider, db.driverName(), text.trimmed());
}

static QSqlQuery prepareAndRun(const Connection &connection, const QSqlDatabase &db,
                               const QString &sql, const QVariantList &params)
{
    checkBeforeSending(connection, db, params);
    const auto waiting = connection.waitForServer();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Declared after query and so destroyed before it: the handle lookup refers to query.
    const auto running = connection.waitForServer(statementOf(query));
    connection.noteRequestSent();
    bool ok = false;
    if (params.isEmpty()) {
        ok = query.exec(sql);
    } else {
        ok = query.prepare(sql);
        if (ok) {
            const bool sqlServer = onSqlServer(connection);
            for (const QVariant &value : params)
                query.addBindValue(sqlServer ? sqlServerValue(value) : value);
            ok = query.exec();
        }
    }
    if (!ok)
        raiseFailure(connection, query, db);
    statementDone();
    return query;
}

int SqlConnection::execute(const QString &sql, const QVariantList &params)
{
    // This outer wait also covers reading the row count and destroying the query.
    const auto waiting = waitForServer();
    QSqlQuery query = prepareAndRun(*this, database(), sql, params);
    return query.numRowsAffected();
}

std::unique_ptr<Recordset> SqlConnection::openRecordset(const QString &sql,
                                                        const QVariantList &params)
{
    auto rows = std::make_unique<QueryRecordset>(prepareAndRun(*this, database(), sql, params));
    // Rows are fetched after this method has returned, when its own wait is over, so the recordset
    // gets the watch.
    rows->watchedBy(answerWatch());
    return rows;
}

QSqlDatabase SqlConnection::database() const
{
    // The false keeps Qt from opening a closed connection as a side effect of the lookup.
    return QSqlDatabase::database(m_name, false);
}

QString SqlConnection::uniqueName(const QString &prefix)
{
    static QAtomicInt counter;
    // The counter gives its old value, hence the + 1: prefix "dst" gives "dst_1" first. Being
    // atomic, it gives different numbers to different threads.
    return prefix + QLatin1Char('_') + QString::number(counter.fetchAndAddRelaxed(1) + 1);
}

}  // namespace platform
