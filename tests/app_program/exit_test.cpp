// The program ends cleanly: a schema file opened and a destination connected,
// then "Вы&ход" gives exit code 0 (the program-wide connections go before the
// application object and Qt SQL do).
#include "testutil.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Starts a program as a child process, waits for its end and hands back its exit status, exit code
// and output. The test does this twice: the first program writes a schema file, the second opens
// that file, connects and leaves through the menu.
struct Finished {
    // The defaults describe a failure, so a result returned early cannot pass for a normal end
    // with code 0.
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QString output;
};

Finished runToEnd(const QString &program, const QStringList &arguments,
                  const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // The probe prints its "loaded:" line to standard error, so the channels are merged to have it
    // in output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Finished finished;
    // Also false when the program could not be started. After kill() a second wait lets the
    // process finish before the QProcess object is destroyed.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        finished.output = QStringLiteral("<did not end>");
        return finished;
    }
    finished.status = process.exitStatus();
    finished.code = process.exitCode();
    finished.output = QString::fromUtf8(process.readAll());
    return finished;
}

}  // namespace

TEST(ProgramExit, EndsCleanlyAfterASchemaFileAndAConnection)
{
    const QString dsn = testutil::destinationDsn();
    SKIP_OR_FAIL_WITHOUT_DESTINATION(dsn);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Lets the windows open on a machine without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The window's placement goes into a scratch settings store.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    const QString file = dir.filePath(QStringLiteral("demo.mdb"));

    const Finished schema = runToEnd(QStringLiteral(DEMO_SCHEMA_PROGRAM),
                                     {file, dsn, QStringLiteral("destination"),
                                      QStringLiteral("postgres")},
                                     environment);
    // The second program has nothing to open without this file.
    ASSERT_EQ(schema.code, 0) << schema.output.toStdString();

    const Finished program = runToEnd(QStringLiteral(PROBE_PROGRAM), {file}, environment);
    // Shows that a schema and a connection really were there at exit; without them the exit code
    // would prove little.
    EXPECT_TRUE(program.output.contains(QStringLiteral("loaded: Демо, connected: 1")))
        << program.output.toStdString();
    EXPECT_EQ(program.status, QProcess::NormalExit) << program.output.toStdString();
    EXPECT_EQ(program.code, 0) << program.output.toStdString();
}
