/*
 * Starts the Python endpoint as a child process and reads back what it recorded. The constructor
 * checks the driver and the interpreter, writes the canned answers to the temporary folder,
 * launches the script and takes the port from its first line of output; a step that fails sets
 * m_reason and leaves available() false. From then on open() reaches the child through the ODBC
 * driver, while received() rereads the child's log file on each call, and lastCall(), calls() and
 * outcomes() filter what it returns.
 */
#include "tdsendpoint.h"

#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>

#include <sql.h>
#include <sqlext.h>

TdsEndpoint::TdsEndpoint(const QJsonObject &answers)
{
    if (!odbcDriverKnown(QStringLiteral("FreeTDS"))) {
        m_reason = QStringLiteral("the FreeTDS ODBC driver is not registered (tdsodbc)");
        return;
    }
    // The machine's own interpreter first: wrappers found on PATH may start slowly.
    QString python = QStandardPaths::findExecutable(QStringLiteral("python3"),
                                                    {QStringLiteral("/usr/bin")});
    if (python.isEmpty())
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty() || !m_dir.isValid()) {
        m_reason = QStringLiteral("python3 is missing");
        return;
    }
    const QString scriptFile = m_dir.filePath(QStringLiteral("answers.json"));
    QFile file(scriptFile);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QJsonDocument(answers).toJson()) < 0) {
        m_reason = QStringLiteral("cannot write the endpoint's answers");
        return;
    }
    // Closing flushes the answers to the file before the child is started to read them.
    file.close();
    m_process.setProgram(python);
    const QDir repo(testutil::repoDir());
    QStringList arguments = {repo.filePath(QStringLiteral("tests/support/tdsendpoint.py")),
                             QStringLiteral("--script"), scriptFile, QStringLiteral("--log"),
                             m_dir.filePath(QStringLiteral("received.jsonl")),
                             QStringLiteral("--catalogue"),
                             repo.filePath(QStringLiteral("Scripts/all.sql"))};
    // The statement texts of every endpoint of a test run, for the T-SQL parse check.
    const QString statements = qEnvironmentVariable("TDS_STATEMENTS_LOG");
    if (!statements.isEmpty())
        arguments << QStringLiteral("--statements") << statements;
    m_process.setArguments(arguments);
    // Only the child's errors go straight to the test's own stderr; its standard output stays
    // piped, because the port is read from it.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        m_reason = QStringLiteral("the endpoint did not start");
        return;
    }
    // Waits for a whole line, since a partial one could cut the port number short. If the child
    // exits without printing, the loop ends too: readLine gives nothing, toInt gives 0 and the
    // reason below is set.
    while (!m_process.canReadLine() && m_process.state() == QProcess::Running)
        m_process.waitForReadyRead(10000);
    m_port = QString::fromUtf8(m_process.readLine()).trimmed().toInt();
    if (m_port <= 0)
        m_reason = QStringLiteral("the endpoint gave no port");
}

TdsEndpoint::~TdsEndpoint()
{
    // The child is ended and waited for before the members go, because m_dir removes the folder
    // that holds the child's log.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString TdsEndpoint::server() const
{
    return QStringLiteral("127.0.0.1,") + QString::number(m_port);
}

std::shared_ptr<platform::OdbcConnection> TdsEndpoint::open(const QString &server,
                                                           const QString &password) const
{
    return platform::openDestination(server.isEmpty() ? this->server() : server,
                                     QStringLiteral("BUDGET"), false, QStringLiteral("sa"),
                                     password);
}

QVector<QJsonObject> TdsEndpoint::received(const QString &kind) const
{
    QVector<QJsonObject> entries;
    QFile file(m_dir.filePath(QStringLiteral("received.jsonl")));
    // No log file yet reads as no requests.
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    while (!file.atEnd()) {
        // Each line is a JSON document of its own; one that does not parse becomes an empty
        // object, which a given kind filters out.
        const QJsonObject entry = QJsonDocument::fromJson(file.readLine()).object();
        if (kind.isEmpty() || entry.value(QStringLiteral("kind")).toString() == kind)
            entries.append(entry);
    }
    return entries;
}

QJsonObject TdsEndpoint::lastCall(const QString &procedure) const
{
    QJsonObject last;
    for (const QJsonObject &entry : received(QStringLiteral("rpc")))
        if (entry.value(QStringLiteral("procedure")).toString().compare(procedure, Qt::CaseInsensitive) == 0)
            last = entry;
    return last;
}

QVector<QJsonObject> TdsEndpoint::outcomes() const
{
    QVector<QJsonObject> found;
    for (const QJsonObject &entry : received(QStringLiteral("transaction")))
        if (entry.contains(QStringLiteral("result")))
            found.append(entry);
    return found;
}

QVector<QJsonObject> TdsEndpoint::calls(const QString &procedure) const
{
    QVector<QJsonObject> found;
    for (const QJsonObject &entry : received(QStringLiteral("rpc")))
        if (entry.value(QStringLiteral("procedure")).toString().compare(procedure, Qt::CaseInsensitive) == 0)
            found.append(entry);
    return found;
}

bool odbcDriverKnown(const QString &name)
{
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return false;
    // The version has to be set before the environment is used: SQLDrivers fails on one without
    // it.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR driver[256];
    SQLCHAR attributes[1024];
    SQLSMALLINT driverLength = 0;
    SQLSMALLINT attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    bool found = false;
    // SQLDrivers reports SQL_NO_DATA after the last driver, which ends the loop. A cut-off
    // attribute list still counts as success, so a long one does not hide later drivers.
    while (!found && SQL_SUCCEEDED(SQLDrivers(env, direction, driver, sizeof driver, &driverLength,
                                              attributes, sizeof attributes, &attributesLength))) {
        direction = SQL_FETCH_NEXT;
        found = QString::fromUtf8(reinterpret_cast<const char *>(driver)) == name;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return found;
}
