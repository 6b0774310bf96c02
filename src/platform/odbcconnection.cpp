#include "platform/odbcconnection.h"

#include "platform/apperror.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlResult>
#include <QVariant>

#include <sql.h>
#include <sqlext.h>
#include <algorithm>
#include <utility>

namespace platform {

namespace {

class SqlServerDialect final : public DestDialect {
public:
    DialectKind kind() const override { return DialectKind::SqlServer; }

    QString procedureStatement(const QString &procedure, int argumentCount) const override
    {
        QString text = QStringLiteral("EXEC ") + procedure;
        for (int i = 0; i < argumentCount; ++i)
            text += i == 0 ? QStringLiteral(" ?") : QStringLiteral(", ?");
        return text;
    }

    QString quoteIdentifier(const QString &name) const override
    {
        QString escaped = name;
        escaped.replace(QLatin1Char(']'), QStringLiteral("]]"));
        return QLatin1Char('[') + escaped + QLatin1Char(']');
    }

    QString scriptsFolder() const override { return QStringLiteral("Scripts"); }

    QString disabledTriggersQuery() const override
    {
        return QStringLiteral("SELECT COUNT(*) FROM sys.triggers "
                              "WHERE parent_id = OBJECT_ID(?) AND is_disabled = 1");
    }

    // OUTPUT INSERTED is refused on a table with enabled triggers, and a
    // following SELECT SCOPE_IDENTITY() is a second result: none is asked.
    QString returningClause(const QString &) const override { return QString(); }

    // XACT_ABORT, conversion errors, deadlocks and errors in triggers end the
    // whole transaction, not only the statement.
    QString transactionStateQuery() const override
    {
        return QStringLiteral("SELECT XACT_STATE()");
    }

    QString beginTransactionStatement() const override
    {
        return QStringLiteral("BEGIN TRANSACTION");
    }

    // A session's start, login_time, in milliseconds since 2000-01-01.
    static QString startedOf(const QString &sessions)
    {
        return QStringLiteral("DATEDIFF(second, '20000101', %1.login_time) * CONVERT(bigint, "
                              "1000) + DATEPART(millisecond, %1.login_time)")
            .arg(sessions);
    }
    QString sessionIdQuery() const override
    {
        return QStringLiteral("SELECT s.session_id, ") + startedOf(QStringLiteral("s"))
               + QStringLiteral(" FROM sys.dm_exec_sessions s WHERE s.session_id = @@SPID");
    }
    QString sessionBusyQuery() const override
    {
        return QStringLiteral("SELECT COUNT(*) FROM sys.dm_exec_requests r JOIN "
                              "sys.dm_exec_sessions s ON s.session_id = r.session_id "
                              "WHERE r.session_id = ? AND ")
               + startedOf(QStringLiteral("s")) + QStringLiteral(" = ?");
    }
    QString sessionPresentQuery() const override
    {
        return QStringLiteral("SELECT COUNT(*) FROM sys.dm_exec_sessions s WHERE s.session_id = ? "
                              "AND ")
               + startedOf(QStringLiteral("s")) + QStringLiteral(" = ?");
    }
    QString endSessionStatement() const override
    {
        return QStringLiteral("DECLARE @s int = ?; DECLARE @t bigint = ?; DECLARE @k nvarchar(40) "
                              "= N'KILL ' + CONVERT(nvarchar(20), @s); IF EXISTS (SELECT 1 FROM "
                              "sys.dm_exec_sessions s WHERE s.session_id = @s AND ")
               + startedOf(QStringLiteral("s"))
               + QStringLiteral(" = @t AND s.login_name = SUSER_SNAME()) EXEC (@k)");
    }

    QString codePageQuery() const override
    {
        return QStringLiteral("SELECT CONVERT(int, COLLATIONPROPERTY(CONVERT(nvarchar(128), "
                              "DATABASEPROPERTYEX(DB_NAME(), 'Collation')), 'CodePage'))");
    }
};

// A session's start, backend_start, in milliseconds since 2000-01-01.
const QString kPgStarted = QStringLiteral(
    "floor(extract(epoch FROM backend_start - timestamptz '2000-01-01 00:00:00+00') * 1000)::bigint");

// Objects of the PostgreSQL destination are created unquoted, so their names are
// lower case; statements that name them unquoted fold to the same names.
class PostgreSqlDialect final : public DestDialect {
public:
    DialectKind kind() const override { return DialectKind::PostgreSql; }

    QString procedureStatement(const QString &procedure, int argumentCount) const override
    {
        QString name = procedure;
        if (name.startsWith(QStringLiteral("dbo."), Qt::CaseInsensitive))
            name = name.mid(4);
        QString text = QStringLiteral("SELECT * FROM ") + name + QLatin1Char('(');
        for (int i = 0; i < argumentCount; ++i)
            text += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
        return text + QLatin1Char(')');
    }

    QString quoteIdentifier(const QString &name) const override
    {
        QString escaped = name.toLower();
        escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + escaped + QLatin1Char('"');
    }

    QString scriptsFolder() const override { return QStringLiteral("Scripts/postgres"); }

    QString disabledTriggersQuery() const override
    {
        return QStringLiteral("SELECT count(*) FROM pg_trigger "
                              "WHERE tgrelid = to_regclass(lower(?)) AND tgenabled = 'D'");
    }

    QString returningClause(const QString &column) const override
    {
        return QStringLiteral(" RETURNING ") + quoteIdentifier(column);
    }

    // A failed statement is undone by itself; the transaction stays.
    QString transactionStateQuery() const override { return QString(); }
    QString beginTransactionStatement() const override { return QString(); }
    // The destination is reached in UTF-8.
    QString codePageQuery() const override { return QString(); }

    QString sessionIdQuery() const override
    {
        return QStringLiteral("SELECT pid, ") + kPgStarted
               + QStringLiteral(" FROM pg_stat_activity WHERE pid = pg_backend_pid()");
    }
    QString sessionBusyQuery() const override
    {
        return QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ? AND ")
               + kPgStarted + QStringLiteral(" = ? AND state = 'active'");
    }
    QString sessionPresentQuery() const override
    {
        return QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ? AND ")
               + kPgStarted + QStringLiteral(" = ?");
    }
    QString endSessionStatement() const override
    {
        return QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                              "pid = ? AND ")
               + kPgStarted
               + QStringLiteral(" = ? AND usename = current_user AND datname = current_database()");
    }
};

}  // namespace

QString DestDialect::callText(const QString &procedure, int parameterCount) const
{
    QString text = QStringLiteral("{call ") + procedure + QLatin1Char('(');
    for (int i = 0; i < parameterCount; ++i)
        text += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    return text + QStringLiteral(")}");
}

QString DestDialect::triggerSwitch(const QString &table, bool enable) const
{
    return QStringLiteral("ALTER TABLE ") + table
        + (enable ? QStringLiteral(" ENABLE TRIGGER ALL") : QStringLiteral(" DISABLE TRIGGER ALL"));
}

QString DestDialect::databaseListQuery() const
{
    return kind() == DialectKind::PostgreSql
        ? QStringLiteral("SELECT datname FROM pg_database ORDER BY oid")
        : QStringLiteral("SELECT name FROM master.dbo.sysdatabases ORDER BY dbid");
}

std::unique_ptr<DestDialect> DestDialect::create(DialectKind kind)
{
    if (kind == DialectKind::PostgreSql)
        return std::make_unique<PostgreSqlDialect>();
    return std::make_unique<SqlServerDialect>();
}

std::unique_ptr<DestDialect> DestDialect::forDbmsName(const QString &dbmsName)
{
    if (dbmsName.contains(QStringLiteral("PostgreSQL"), Qt::CaseInsensitive))
        return create(DialectKind::PostgreSql);
    return create(DialectKind::SqlServer);
}

QString braceQuote(const QString &value)
{
    static const QRegularExpression plain(QStringLiteral("^[^;{}=\\s]([^;{}=]*[^;{}=\\s])?$"));
    if (value.isEmpty() || plain.match(value).hasMatch())
        return value;
    QString escaped = value;
    escaped.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + escaped + QLatin1Char('}');
}

bool isOdbcDataSource(const QString &name)
{
    if (name.isEmpty())
        return false;
    try {
        return odbcDataSources().contains(name, Qt::CaseInsensitive);
    } catch (const AppError &) {
        return false;
    }
}

QStringList odbcDataSources()
{
    QStringList names;
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        throw AppError(Error::Provider, QStringLiteral("ODBC"), QStringLiteral("ODBC environment unavailable"));
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR dsn[SQL_MAX_DSN_LENGTH + 1];
    SQLCHAR description[512];
    SQLSMALLINT dsnLength = 0;
    SQLSMALLINT descriptionLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (SQL_SUCCEEDED(SQLDataSources(env, direction, dsn, sizeof dsn, &dsnLength,
                                        description, sizeof description,
                                        &descriptionLength))) {
        direction = SQL_FETCH_NEXT;
        names << QString::fromUtf8(reinterpret_cast<const char *>(dsn));
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return names;
}

QString buildConnectionString(const QString &server, const QString &database, bool bWinAuth,
                              bool useDataSource)
{
    // Forms such as "HOST\INSTANCE" and "HOST,PORT" go to the driver as they are.
    const QString name = server.trimmed();
    QString text = useDataSource
        ? QStringLiteral("DSN=") + braceQuote(name)
        : QStringLiteral("DRIVER={FreeTDS};SERVER=") + braceQuote(name);
    // Qt's ODBC driver exchanges texts with FreeTDS as UTF-8, and the server part
    // relies on TDS 7.3 types; given after DSN= they override the data source's own.
    text += QStringLiteral(";TDS_Version=7.3;ClientCharset=UTF-8");
    if (!database.isEmpty())
        text += QStringLiteral(";DATABASE=") + braceQuote(database);
    if (bWinAuth)
        text += QStringLiteral(";Trusted_Connection=Yes");
    return text;
}

OdbcConnection::OdbcConnection(QString connectionName, std::vector<WatchedSocket> sockets)
    : SqlConnection(std::move(connectionName))
{
    QString dbmsName;
    if (SQLHDBC hdbc = static_cast<SQLHDBC>(odbcHandle())) {
        m_proof = std::make_unique<CommitProof>(hdbc);
        SQLCHAR buffer[256] = {};
        SQLSMALLINT length = 0;
        if (SQL_SUCCEEDED(SQLGetInfo(hdbc, SQL_DBMS_NAME, buffer, sizeof buffer, &length)))
            dbmsName = QString::fromUtf8(reinterpret_cast<const char *>(buffer));
    }
    m_dialect = DestDialect::forDbmsName(dbmsName);
    SqlConnection::setCommandTimeout(kDefaultCommandTimeout);
    for (const WatchedSocket &socket : sockets)
        keepAlive(socket, kDefaultCommandTimeout);
    watchSockets(std::move(sockets), m_dialect->kind() == DialectKind::PostgreSql
                                         ? CancelBy::Server : CancelBy::Driver);
}

void OdbcConnection::setCommandTimeout(int seconds)
{
    if (m_dialect && m_dialect->kind() == DialectKind::PostgreSql && isOpen())
        execute(QStringLiteral("SET statement_timeout = %1").arg(qint64(qMax(seconds, 0)) * 1000));
    SqlConnection::setCommandTimeout(seconds);
}

void *OdbcConnection::odbcHandle() const
{
    const QVariant handle = database().driver() ? database().driver()->handle() : QVariant();
    if (!handle.isValid() || handle.metaType().sizeOf() != int(sizeof(SQLHANDLE)))
        return nullptr;
    return *static_cast<SQLHANDLE const *>(handle.data());
}

void OdbcConnection::boundIdleTransactions()
{
    if (m_dialect->kind() != DialectKind::PostgreSql || m_idleLimitSent == m_idleLimit)
        return;
    // The session comes with it, so no row pays for asking it.
    const auto rows = MemoryRecordset::readAll(*openRecordset(
        QStringLiteral("SELECT pid, ") + kPgStarted
            + QStringLiteral(", set_config('idle_in_transaction_session_timeout', ?, false) "
                             "FROM pg_stat_activity WHERE pid = pg_backend_pid()"),
        {QString::number(qint64(qMax(m_idleLimit, 0)) * 1000)}));
    if (!rows->eof())
        m_session = SessionKey{rows->value(0).toLongLong(), rows->value(1).toLongLong()};
    m_idleLimitSent = m_idleLimit;
}

void OdbcConnection::lengthenIdleBound()
{
    if (m_dialect->kind() != DialectKind::PostgreSql || m_idleLimitSent <= 0
        || m_idleLimitSent >= kQuestionIdleLimit)
        return;
    execute(QStringLiteral("SET idle_in_transaction_session_timeout = %1")
                .arg(qint64(kQuestionIdleLimit) * 1000));
    m_idleLimitSent = kQuestionIdleLimit;
}

void OdbcConnection::setAutoCommit(bool on)
{
    // Sent while autocommit is on, so the setting stays with the session.
    if (!on)
        boundIdleTransactions();
    // Turning it on commits.
    const auto waiting = waitForServer();
    if (SQLHDBC hdbc = static_cast<SQLHDBC>(odbcHandle()))
        SQLSetConnectAttr(hdbc, SQL_ATTR_AUTOCOMMIT,
                          reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
                          SQL_IS_UINTEGER);
}

namespace {

// The first diagnostic record of a handle: SQLSTATE and message.
bool diagnostic(SQLSMALLINT type, SQLHANDLE handle, QString &state, QString &message)
{
    SQLCHAR sqlState[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR text[1024] = {};
    SQLSMALLINT length = 0;
    if (!handle
        || !SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, sqlState, &native, text,
                                        sizeof text, &length)))
        return false;
    state = QString::fromLatin1(reinterpret_cast<const char *>(sqlState));
    message = QString::fromUtf8(reinterpret_cast<const char *>(text)).trimmed();
    return true;
}

bool connectionDead(SQLHDBC hdbc)
{
    SQLUINTEGER dead = SQL_CD_FALSE;
    return hdbc
           && SQL_SUCCEEDED(SQLGetConnectAttr(hdbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr))
           && dead == SQL_CD_TRUE;
}

// States that say the connection is gone or the server did not answer in time.
bool lostState(const QString &state)
{
    return state.startsWith(QLatin1String("08")) || state == QLatin1String("HYT00")
           || state == QLatin1String("HYT01") || state == QLatin1String("57014")
           || state == QLatin1String("57P01") || state == QLatin1String("57P02")
           || state == QLatin1String("57P03");
}

// SQL Server through FreeTDS: a failed call can leave the connection's statements
// unusable, so that every later one fails with "Invalid cursor state".
bool isSqlServer(SQLHDBC hdbc)
{
    SQLCHAR buffer[256] = {};
    SQLSMALLINT length = 0;
    return hdbc
           && SQL_SUCCEEDED(SQLGetInfo(hdbc, SQL_DBMS_NAME, buffer, sizeof buffer, &length))
           && !QString::fromUtf8(reinterpret_cast<const char *>(buffer))
                   .contains(QStringLiteral("PostgreSQL"), Qt::CaseInsensitive);
}

bool unusableState(const QString &state, SQLHDBC hdbc)
{
    return lostState(state) || (state == QLatin1String("24000") && isSqlServer(hdbc));
}

std::function<void()> &statementProbe()
{
    static std::function<void()> probe;
    return probe;
}

}  // namespace

namespace {

// Ends the open work with a commit or a rollback (SQLEndTran).
void endWork(const OdbcConnection &connection, SQLSMALLINT completion)
{
    SQLHDBC hdbc = static_cast<SQLHDBC>(connection.odbcHandle());
    if (!hdbc)
        throw AppError(Error::ConnectionClosed, QStringLiteral("Connection"));
    {
        const auto waiting = connection.waitForServer();
        if (SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, hdbc, completion)))
            return;
    }
    raiseIfTimedOut(connection);
    QString state, message;
    diagnostic(SQL_HANDLE_DBC, hdbc, state, message);
    if (message.isEmpty())
        message = completion == SQL_COMMIT ? QStringLiteral("COMMIT failed")
                                           : QStringLiteral("ROLLBACK failed");
    if (unusableState(state, hdbc) || connectionDead(hdbc))
        throw ConnectionLostError(message);
    throw AppError(Error::Provider, QStringLiteral("ODBC"), message);
}

}  // namespace

void OdbcConnection::commitWork()
{
    const bool freeFailed = m_proof && m_proof->takeFreeFailed();
    endWork(*this, SQL_COMMIT);
    // Asked of the driver alone: no round trip.
    if (isDead() || freeFailed)
        throw ConnectionLostError(QStringLiteral("COMMIT не подтвержден: соединение с "
                                                 "сервером-приемником потеряно"));
}

void OdbcConnection::rollbackWork()
{
    if (m_proof)
        m_proof->restart();
    endWork(*this, SQL_ROLLBACK);
}

void OdbcConnection::beginWork()
{
    const QString statement = m_dialect->beginTransactionStatement();
    if (!statement.isEmpty())
        execute(statement);
}

int OdbcConnection::transactionState()
{
    const QString query = m_dialect->transactionStateQuery();
    if (query.isEmpty())
        return 1;
    // The answer is read to its end (closing it early would cost a cancel) before
    // anything else is sent.
    const auto rows = MemoryRecordset::readAll(*openRecordset(query));
    // No answer is no "no transaction": what the server holds is unknown.
    if (rows->eof() || isNullValue(rows->value(0)))
        throw AppError(Error::Provider, QStringLiteral("Connection"),
                       QStringLiteral("Сервер-приемник не сообщил состояние транзакции (%1)")
                           .arg(query));
    const int value = rows->value(0).toInt();
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

void OdbcConnection::readCodePage()
{
    m_charset.reset();
    const QString query = m_dialect->codePageQuery();
    if (query.isEmpty())
        return;
    const auto rows = MemoryRecordset::readAll(*openRecordset(query));
    const QVariant value = rows->eof() ? QVariant() : rows->value(0);
    setCodePage(isNullValue(value) ? -1 : value.toInt());
}

void OdbcConnection::setCodePage(int codePage)
{
    m_charset = std::make_unique<ServerCharset>(codePage);
}

void OdbcConnection::checkText(const QString &text, const QString &parameter) const
{
    if (!m_charset)
        return;
    if (const std::optional<QString> character = m_charset->firstUncarried(text)) {
        const int page = m_charset->codePage();
        const QString encoding = !m_charset->checkable()
            ? QStringLiteral("кодовая страница %1 не проверяется, проходят только символы ASCII")
                  .arg(page < 0 ? QStringLiteral("Null") : QString::number(page))
            : page == 65001 ? QStringLiteral("UTF-8")
                            : QStringLiteral("CP") + QString::number(page);
        throw AppError(Error::TypeMismatch, QStringLiteral("Parameter"),
                       QStringLiteral("Параметр %1: символ %2 не представим в кодировке "
                                      "базы данных (%3)")
                           .arg(parameter, shownCharacter(*character), encoding));
    }
}

QString OdbcConnection::textCheckNote() const
{
    if (!m_charset || (m_charset->checkable() && m_charset->codePage() != 65001))
        return QString();
    const QString head = QStringLiteral("Кодовая страница базы данных-приемника ");
    const QString asciiOnly =
        QStringLiteral(": ее нельзя проверить, принимаются только тексты из символов ASCII");
    switch (m_charset->codePage()) {
    case 65001:
        return head + QStringLiteral("65001 (UTF-8): тексты проверяются как UTF-8");
    case -1:
        return head + QStringLiteral("не указана (Null)") + asciiOnly;
    default:
        return head + QString::number(m_charset->codePage()) + asciiOnly;
    }
}

bool OdbcConnection::isDead() const
{
    return connectionDead(static_cast<SQLHDBC>(odbcHandle()));
}

SessionKey OdbcConnection::sessionKey()
{
    if (m_session)
        return *m_session;
    SessionKey key;
    const QString query = m_dialect->sessionIdQuery();
    if (!query.isEmpty()) {
        const auto rows = MemoryRecordset::readAll(*openRecordset(query));
        if (!rows->eof())
            key = SessionKey{rows->value(0).toLongLong(), rows->value(1).toLongLong()};
    }
    m_session = key;
    return key;
}

namespace {

// Asks a query of one number about a session.
qint64 askSession(OdbcConnection &cnn, const QString &query, const SessionKey &session)
{
    const auto rows =
        MemoryRecordset::readAll(*cnn.openRecordset(query, {session.id, session.started}));
    return rows->eof() ? 0 : rows->value(0).toLongLong();
}

// Waits, at most until deadline, while the query about session gives non-zero.
bool waitWhile(OdbcConnection &cnn, const QString &query, const SessionKey &session,
               const QDeadlineTimer &deadline)
{
    while (askSession(cnn, query, session) != 0) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

}  // namespace

bool OdbcConnection::endSession(const SessionKey &session, int seconds)
{
    const auto limit = std::chrono::seconds(qMax(seconds, 1));
    waitWhile(*this, m_dialect->sessionBusyQuery(), session, QDeadlineTimer(limit));
    if (askSession(*this, m_dialect->sessionPresentQuery(), session) == 0)
        return true;
    try {
        execute(m_dialect->endSessionStatement(), {session.id, session.started});
    } catch (const ConnectionLostError &) {
        throw;
    } catch (const AppError &) {
        // Not allowed to end it: it may still go by itself.
    }
    return waitWhile(*this, m_dialect->sessionPresentQuery(), session, QDeadlineTimer(limit));
}

void raiseIfConnectionLost(const QSqlQuery &query)
{
    // ODBC handles only: other drivers (SQLite) hand out handles of their own.
    auto odbcHandleOf = [](const QVariant &handle) -> SQLHANDLE {
        if (!handle.isValid()
            || (qstrcmp(handle.typeName(), "SQLHANDLE") != 0
                && qstrcmp(handle.typeName(), "void*") != 0))
            return nullptr;
        return *static_cast<SQLHANDLE const *>(handle.data());
    };
    if (!query.driver())
        return;
    const SQLHDBC hdbc = odbcHandleOf(query.driver()->handle());
    if (!hdbc)
        return;
    QString state, message;
    if (const QSqlResult *result = query.result())
        diagnostic(SQL_HANDLE_STMT, odbcHandleOf(result->handle()), state, message);
    if (!unusableState(state, hdbc) && !connectionDead(hdbc))
        return;
    QString text = query.lastError().databaseText().trimmed();
    if (text.isEmpty())
        text = message.isEmpty() ? query.lastError().text().trimmed() : message;
    throw ConnectionLostError(text);
}

std::function<void()> setStatementProbe(std::function<void()> probe)
{
    return std::exchange(statementProbe(), std::move(probe));
}

void statementDone()
{
    if (const auto &probe = statementProbe())
        probe();
}

const DestDialect &dialectOf(const Connection *connection)
{
    static const std::unique_ptr<DestDialect> sqlServer = DestDialect::create(DialectKind::SqlServer);
    if (const auto *odbc = dynamic_cast<const OdbcConnection *>(connection))
        return odbc->dialect();
    return *sqlServer;
}

int configuredCommandTimeout()
{
    // The settings file the main window keeps its placement in.
    QSettings settings(QSettings::IniFormat, QSettings::UserScope,
                       QCoreApplication::applicationName());
    settings.beginGroup(QStringLiteral("Settings"));
    bool ok = false;
    const int seconds = settings.value(QStringLiteral("CommandTimeout")).toString().trimmed()
                            .toInt(&ok);
    return ok && seconds >= 1 && seconds <= 86400 ? seconds : kDefaultCommandTimeout;
}

namespace {

// Opens the Qt connection name with open, and makes it an OdbcConnection: the
// sockets its driver opened are watched, a SQL Server session reads date texts day
// first and knows its code page. Throws AppError when it cannot be opened.
std::shared_ptr<OdbcConnection> openConnection(const QString &name,
                                               const std::function<bool(QSqlDatabase &)> &open,
                                               int commandTimeout)
{
    // The sockets the driver opens are the ones that are new after the open call.
    std::set<int> opened = openSockets();
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (!open(db)) {
            const QSqlError error = db.lastError();
            QString message = error.databaseText().trimmed();
            if (message.isEmpty())
                message = error.text().trimmed();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw AppError(Error::Provider, QStringLiteral("ODBC"), message);
        }
    }
    std::set<int> added;
    for (const int fd : openSockets())
        if (!opened.count(fd))
            added.insert(fd);
    auto connection = std::make_shared<OdbcConnection>(name, watchedSockets(added));
    // The driver reports the open as done even when it gave up on the server during
    // it (a request it sent while opening went unanswered, or the server went away):
    // a connection whose open did not complete is refused, with the reason.
    const QString unfinished = QStringLiteral("Открытие соединения не завершено: ");
    const QString gone = QStringLiteral("драйвер закрыл соединение, сервер не ответил на его запрос");
    if (connection->isDead())
        throw AppError(Error::Provider, QStringLiteral("ODBC"), unfinished + gone);
    try {
        // The session's own statements wait within the command time-out.
        connection->setCommandTimeout(commandTimeout);
        // Texts such as "31.12.2024" are read day first, whatever the login's language;
        // texts go to the server in the code page of the database's collation.
        if (connection->dialect().kind() == DialectKind::SqlServer) {
            // The driver's own setting may have been cancelled at the time-out while
            // it opened: it is made again, within the program's watch.
            connection->execute(QStringLiteral("SET QUOTED_IDENTIFIER ON"));
            connection->execute(QStringLiteral("SET DATEFORMAT dmy"));
            // A server that answers without its code page gets its texts unchecked
            // (the run's protocol names it); one that does not answer is not open.
            try {
                connection->readCodePage();
            } catch (const AppError &error) {
                if (error.is(Error::ConnectionLost) || connection->cancelled()
                    || connection->timedOut())
                    throw AppError(Error::Provider, QStringLiteral("ODBC"),
                                   QStringLiteral("сервер не ответил на запрос кодовой страницы "
                                                  "базы данных: ")
                                       + error.description());
                connection->setCodePage(-1);
            }
        }
    } catch (const AppError &error) {
        // Lost, cancelled at the time-out, or refused: the open did not complete.
        throw AppError(Error::Provider, QStringLiteral("ODBC"), unfinished + error.description());
    }
    if (connection->isDead())
        throw AppError(Error::Provider, QStringLiteral("ODBC"), unfinished + gone);
    return connection;
}

}  // namespace

std::shared_ptr<OdbcConnection> openDestination(const QString &strServer,
                                                const QString &strDatabase, bool bWinAuth,
                                                const QString &strUser,
                                                const QString &strPassword)
{
    const bool useDataSource = isOdbcDataSource(strServer.trimmed());
    QString text = buildConnectionString(strServer, strDatabase, bWinAuth, useDataSource);
    // What the driver sends while it opens (after the login) is bounded by the command
    // time-out too: FreeTDS cancels a statement that passes it. The program's own
    // answer watch starts only once the open call returns; later it cancels a
    // statement first, so the driver's bound is a little longer than its own.
    const int seconds = configuredCommandTimeout();
    text += QStringLiteral(";Timeout=") + QString::number(seconds + kDriverTimeoutMargin);
    // Qt's driver takes a text holding "DRIVER=" or "SERVER=" as it is, and puts "DSN="
    // before any other: the data-source form is handed over without its key.
    if (useDataSource)
        text = text.mid(4);

    const QString name = SqlConnection::uniqueName(QStringLiteral("odbc"));
    QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
    return openConnection(
        name,
        [&](QSqlDatabase &db) {
            db.setDatabaseName(text);
            db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=300"));
            // Qt appends ";UID=" and ";PWD=" with the values as given: quoting them
            // here keeps them single values. The password is handed to this call only.
            return bWinAuth ? db.open() : db.open(braceQuote(strUser), braceQuote(strPassword));
        },
        seconds);
}

std::shared_ptr<OdbcConnection> OdbcConnection::openAlike(const QString &password) const
{
    const QString name = SqlConnection::uniqueName(QStringLiteral("odbc"));
    QSqlDatabase::cloneDatabase(connectionName(), name);
    const int seconds = qMax(commandTimeout(), 1);
    return openConnection(
        name,
        [&](QSqlDatabase &db) {
            db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(seconds));
            // The user name is kept quoted as it was first given.
            return db.userName().isEmpty() ? db.open()
                                           : db.open(db.userName(), braceQuote(password));
        },
        seconds);
}

}  // namespace platform
