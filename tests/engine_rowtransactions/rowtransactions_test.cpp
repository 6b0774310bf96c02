// A row is whole or absent. A dictionary conversion is interrupted after its
// k-th destination statement, k swept over both clearing statements and every
// statement of the first rows: once by killing the converting process (the
// child is this binary again, running the disabled ConvertChild test), once by
// terminating its server session from another one. Afterwards every DICTION
// record of the dictionary has its key-map row and its attribute row, and every
// key-map row has its record. (Clearing leaves attribute rows of deleted records
// to the destination, as it always did.)
#include "seams.h"
#include "../engine_diction/dictionfixture.h"

#include "engine/conversiondispatch.h"
#include "platform/apperror.h"
#include "platform/odbcconnection.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <unistd.h>

namespace {

constexpr int kRows = 12;
constexpr int kStatementsPerRow = 3;  // DICTION, CONVERT_TABLE, DICTION_APP
constexpr int kSessionSetup = 1;  // the session's bound on time idle in a transaction
constexpr int kClearing = 3;  // the greatest LINK it takes, its two deletions
constexpr int kSwept = kSessionSetup + kClearing + 3 * kStatementsPerRow;

const QString kObject = QStringLiteral("Должности");

std::shared_ptr<cIObject> postObject()
{
    return makeObject(kObject, ObjectGroup::Brastin, QStringLiteral("REF_POST"),
                      {{"CODE", 1, prCode}, {"NAME", 2, prName}, {"REF_POST_SHORT", 3, prNone}},
                      1);
}

std::unique_ptr<platform::MemoryRecordset> postRows(int run)
{
    QVector<QVector<QVariant>> data;
    for (int i = 1; i <= kRows; ++i)
        data.append({QString::number(run * 100 + i), QStringLiteral("Должность %1").arg(i),
                     QStringLiteral("Д%1").arg(i)});
    return rows({"code", "name", "short"}, data);
}

// Converts the run's rows through the routine dispatch (row transactions included).
void convertRows(int run)
{
    RecordingBar bar;
    auto obj = postObject();
    auto rec = postRows(run);
    CallConversionRoutine(*state::engine().objConvert, *rec, *obj, bar);
}

class RowTransactionTest : public DictionTest {
protected:
    // The dictionary's records, key-map rows and attribute rows agree.
    void expectConsistent(const std::string &where)
    {
        SCOPED_TRACE(where);
        EXPECT_EQ(count("diction d WHERE d.object = 100 AND NOT EXISTS "
                        "(SELECT 1 FROM convert_table c WHERE c.link = d.link)"),
                  0) << "records without a key-map row";
        EXPECT_EQ(count("convert_table c WHERE c.object_code = 'REF_POST' AND NOT EXISTS "
                        "(SELECT 1 FROM diction d WHERE d.link = c.link)"),
                  0) << "key-map rows without a record";
        EXPECT_EQ(count("diction d WHERE d.object = 100 AND NOT EXISTS "
                        "(SELECT 1 FROM diction_app a WHERE a.link_up = d.link)"),
                  0) << "records without their attribute";
    }

    int records() { return count("diction WHERE object = 100"); }
};

}  // namespace

// The converting process of the kill sweep: killed after statement SAFETY_KILL_AT.
TEST(RowTransactionChild, DISABLED_Convert)
{
    const int killAt = qEnvironmentVariableIntValue("SAFETY_KILL_AT");
    const int run = qEnvironmentVariableIntValue("SAFETY_RUN");
    if (killAt <= 0)
        GTEST_SKIP();
    state::connections().cnnDest = platform::openDestination(
        testutil::destinationDsn(), qEnvironmentVariable("SAFETY_DATABASE"), false, QString(),
        QString());
    state::engine().objConvert = std::make_shared<cConvert>();
    PrepareConvertOnce();
    int statements = 0;
    platform::setStatementProbe([&] {
        if (++statements == killAt)
            ::kill(::getpid(), SIGKILL);
    });
    convertRows(run);
    ::_exit(0);
}

TEST_F(RowTransactionTest, KilledProcessLeavesEveryRowWholeOrAbsent)
{
    convertRows(0);
    ASSERT_EQ(records(), kRows);
    expectConsistent("before");

    for (int k = 1; k <= kSwept; ++k) {
        const std::string where = "killed after statement " + std::to_string(k);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SAFETY_KILL_AT"), QString::number(k));
        environment.insert(QStringLiteral("SAFETY_RUN"), QString::number(k));
        environment.insert(QStringLiteral("SAFETY_DATABASE"), dest.databaseName);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=RowTransactionChild.DISABLED_Convert"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(child.waitForFinished(120000)) << where;
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << where << child.readAll().toStdString();
        expectConsistent(where);
        // The clearing is whole or absent too: the earlier run's records all stay
        // until both clearing statements are committed together.
        const int rowsDone = k <= kSessionSetup + kClearing
                                 ? -1
                                 : (k - kSessionSetup - kClearing - 1) / kStatementsPerRow;
        EXPECT_EQ(records(), rowsDone < 0 ? kRows : rowsDone) << where;
    }
}

TEST_F(RowTransactionTest, TerminatedSessionLeavesEveryRowWholeOrAbsent)
{
    convertRows(0);
    for (int k = 1; k <= kSwept; ++k) {
        const std::string where = "session ended after statement " + std::to_string(k);
        auto victim = dest.openAnother();
        const int pid =
            victim->openRecordset(QStringLiteral("SELECT pg_backend_pid()"))->value(0).toInt();
        state::connections().cnnDest = victim;
        int statements = 0;
        {
            ScopedStatementProbe probe([&] {
                if (++statements == k)
                    exec(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid});
            });
            try {
                convertRows(k);
                ADD_FAILURE() << where << ": the lost connection went unnoticed";
            } catch (const platform::ConnectionLostError &) {
            }
        }
        // No question was asked: the lost connection ends the routine at once.
        EXPECT_TRUE(prompt.shown().isEmpty()) << where;
        expectConsistent(where);
        const int rowsDone = k <= kSessionSetup + kClearing
                                 ? -1
                                 : (k - kSessionSetup - kClearing - 1) / kStatementsPerRow;
        EXPECT_EQ(records(), rowsDone < 0 ? kRows : rowsDone) << where;
    }
    state::connections().cnnDest = dest.connection;
}
