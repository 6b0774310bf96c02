// A save killed with SIGKILL at any point leaves a file that opens, passes
// SQLite's integrity check and holds either the earlier copy of the schema or
// the new one, whole, with the file's other schemas unchanged.
//
// The test runs this same binary again as the child (the disabled test
// DISABLED_SaveChild, selected by filter), which saves a large schema and is
// killed at a save step (through the save probe) or after a delay.
#include "fixture.h"

#include "platform/connection.h"
#include "platform/secrets.h"
#include "schema/decl.h"
#include "schema/shemafile.h"
#include "schema/shemaload.h"
#include "schema/shemasave.h"
#include "scriptedprompt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

using shemafile::SaveStep;

namespace {

const QString kBig = QStringLiteral("Большая");
const QString kOther = QStringLiteral("Другая");
constexpr int kFields = 20;
constexpr int kObjectsBefore = 300;
constexpr int kObjectsAfter = 320;

void buildBefore()
{
    buildLargeSchema(kBig, kObjectsBefore, kFields, QStringLiteral("before"));
}

void buildAfter()
{
    buildLargeSchema(kBig, kObjectsAfter, kFields, QStringLiteral("after"));
}

SaveStep stepNamed(const QString &name)
{
    if (name == QLatin1String("Removed"))
        return SaveStep::Removed;
    if (name == QLatin1String("Object"))
        return SaveStep::Object;
    if (name == QLatin1String("Diagram"))
        return SaveStep::Diagram;
    if (name == QLatin1String("BeforeCommit"))
        return SaveStep::BeforeCommit;
    return SaveStep::Committed;
}

// The loaded schema with SHEMA_ID id of the file, as dumpSchema gives it.
QStringList loadFrom(const QString &path, qint32 id)
{
    state::connections().cnnShema = openRaw(path);
    ScriptedPrompt prompt;
    EXPECT_TRUE(LoadSchemaById(id));
    return dumpSchema();
}

}  // namespace

TEST_F(SchemaFileTest, DISABLED_SaveChild)
{
    const QString path = qEnvironmentVariable("SHEMA_CRASH_FILE");
    if (path.isEmpty())
        GTEST_SKIP();
    m_dir.remove();  // this process is killed before its fixture could clean up
    platform::setSecretKeyFile(qEnvironmentVariable("SHEMA_CRASH_KEY"));
    buildAfter();
    state::schema().strShemaFile = path;
    state::schema().lngShemaId = qEnvironmentVariable("SHEMA_CRASH_ID").toInt();

    const QString step = qEnvironmentVariable("SHEMA_CRASH_STEP");
    const int index = qEnvironmentVariable("SHEMA_CRASH_INDEX").toInt();
    if (!step.isEmpty()) {
        shemafile::setSaveProbe([=](SaveStep at, int n) {
            if (at == stepNamed(step) && n == index)
                ::kill(::getpid(), SIGKILL);
        });
    } else {
        const int delay = qEnvironmentVariable("SHEMA_CRASH_DELAY_US").toInt();
        std::thread([delay] {
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
            ::kill(::getpid(), SIGKILL);
        }).detach();
    }
    ScriptedPrompt prompt;
    EXPECT_TRUE(SaveShema());
    // A save that ends before the delay is a valid outcome too.
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
}

TEST_F(SchemaFileTest, KilledSaveLeavesEitherCopyWhole)
{
    const QString pristine = file(QStringLiteral("pristine.mdb"));
    buildFixtureSchema(kOther);
    saveAsNew(pristine);
    const QStringList other = dumpSchema();
    buildBefore();
    saveAsNew(pristine);
    const QStringList before = dumpSchema();
    buildAfter();
    const QStringList after = dumpSchema();
    const qint32 bigId = shemaIdIn(pristine, kBig);
    const qint32 otherId = shemaIdIn(pristine, kOther);
    state::connections().cnnShema.reset();

    const struct {
        const char *step;
        int index;
        int delayMicroseconds;
        bool killed;  // the child must have died
        int expected; // 0 earlier copy, 1 new copy, -1 either
    } points[] = {
        {"Removed", 0, 0, true, 0},
        {"Object", 1, 0, true, 0},
        {"Object", kObjectsAfter / 2, 0, true, 0},
        {"Object", kObjectsAfter, 0, true, 0},
        {"Diagram", 0, 0, true, 0},
        {"BeforeCommit", 0, 0, true, 0},
        {"Committed", 0, 0, true, 1},
        {"", 0, 1000, false, -1},
        {"", 0, 5000, false, -1},
        {"", 0, 15000, false, -1},
        {"", 0, 30000, false, -1},
        {"", 0, 60000, false, -1},
        {"", 0, 75000, false, -1},
        {"", 0, 90000, false, -1},
        {"", 0, 105000, false, -1},
        {"", 0, 120000, false, -1},
        {"", 0, 250000, false, -1},
    };
    int point = 0;
    for (const auto &item : points) {
        const std::string name = QStringLiteral("%1%2@%3").arg(QLatin1String(item.step)).arg(item.index)
                                 .arg(item.delayMicroseconds).toStdString();
        const QString path = file(QStringLiteral("crash%1.mdb").arg(++point));
        ASSERT_TRUE(QFile::copy(pristine, path));

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SHEMA_CRASH_FILE"), path);
        environment.insert(QStringLiteral("SHEMA_CRASH_KEY"), platform::secretKeyFile());
        environment.insert(QStringLiteral("SHEMA_CRASH_ID"), QString::number(bigId));
        environment.insert(QStringLiteral("SHEMA_CRASH_STEP"), QLatin1String(item.step));
        environment.insert(QStringLiteral("SHEMA_CRASH_INDEX"), QString::number(item.index));
        environment.insert(QStringLiteral("SHEMA_CRASH_DELAY_US"),
                           QString::number(item.delayMicroseconds));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=SchemaFileTest.DISABLED_SaveChild"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(child.waitForFinished(60000)) << name;
        const bool killed = child.exitStatus() == QProcess::CrashExit;
        if (item.killed) {
            EXPECT_TRUE(killed) << name << child.readAll().toStdString();
        }
        if (!killed) {
            EXPECT_EQ(child.exitCode(), 0) << name << child.readAll().toStdString();
        }

        // The file opens (rolling an interrupted save back) and is sound.
        {
            auto cnn = openRaw(path);
            auto rs = cnn->openRecordset(QStringLiteral("PRAGMA integrity_check"));
            EXPECT_EQ(rs->value(0).toString(), QStringLiteral("ok")) << name;
        }
        const QStringList big = loadFrom(path, bigId);
        if (item.expected == 0 || (item.expected == -1 && killed && big != after)) {
            EXPECT_EQ(big, before) << name;
        } else {
            EXPECT_EQ(big, after) << name;
        }
        EXPECT_EQ(loadFrom(path, otherId), other) << name;
        state::connections().cnnShema.reset();
        state::schema().objectList().clear();
    }
}

// Saves the fixture schema with Save As into a new file and is killed at the
// first object, with the file aside and SQLite's journal written.
TEST_F(SchemaFileTest, DISABLED_SaveAsChild)
{
    const QString path = qEnvironmentVariable("SHEMA_SAVEAS_FILE");
    if (path.isEmpty())
        GTEST_SKIP();
    m_dir.remove();
    platform::setSecretKeyFile(qEnvironmentVariable("SHEMA_CRASH_KEY"));
    shemafile::setAsideListFolder(qEnvironmentVariable("SHEMA_ASIDE_LIST"));
    buildFixtureSchema(kOther);
    shemafile::setSaveProbe([](SaveStep at, int) {
        if (at == SaveStep::Object)
            ::kill(::getpid(), SIGKILL);
    });
    ScriptedPrompt prompt;
    dialog.answers = {path};
    SaveShemaAs(dialog);
    ::_exit(1);
}

// A Save As killed on the way leaves its hidden file and journal beside the
// target; the next start of the program, or the next save, removes them. A
// file listed by a process that still runs is left alone.
TEST_F(SchemaFileTest, KilledSaveAsLeavesNothingAfterTheNextStartOrSave)
{
    const QString folder = file(QStringLiteral("schemas"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString list = file(QStringLiteral("config/unfinished-saves"));
    ASSERT_TRUE(QDir().mkpath(list));
    // An entry of a process that runs (the first one of the system).
    const QString running = QDir(folder).filePath(QStringLiteral(".running.mdb.abcdef"));
    {
        QFile aside(running);
        ASSERT_TRUE(aside.open(QIODevice::WriteOnly));
        QFile entry(QDir(list).filePath(QStringLiteral("1-1")));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(QFile::encodeName(running));
    }
    auto hidden = [&] {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                                      QDir::Name);
    };
    auto entries = [&] { return QDir(list).entryList(QDir::Files, QDir::Name); };

    for (const char *cleanup : {"start", "save"}) {
        SCOPED_TRACE(cleanup);
        const QString target = QDir(folder).filePath(QStringLiteral("killed.mdb"));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SHEMA_SAVEAS_FILE"), target);
        environment.insert(QStringLiteral("SHEMA_CRASH_KEY"), platform::secretKeyFile());
        environment.insert(QStringLiteral("SHEMA_ASIDE_LIST"), list);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=SchemaFileTest.DISABLED_SaveAsChild"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(child.waitForFinished(60000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAll().toStdString();

        // Left: the file aside and its journal, listed; no file at the target.
        const QStringList left = hidden();
        ASSERT_EQ(left.size(), 3) << left.join(' ').toStdString();
        EXPECT_TRUE(left.contains(QFileInfo(running).fileName()));
        QString aside;
        for (const QString &name : left)
            if (name.startsWith(QStringLiteral(".killed.mdb.")) && !name.endsWith("-journal"))
                aside = name;
        ASSERT_FALSE(aside.isEmpty());
        EXPECT_TRUE(left.contains(aside + QStringLiteral("-journal")));
        EXPECT_EQ(entries().size(), 2);

        if (cleanup == std::string("start")) {
            shemafile::removeLeftAsides();
        } else {
            buildFixtureSchema(QStringLiteral("Схема"));
            saveAsNew(QDir(folder).filePath(QStringLiteral("next.mdb")));
            QFile::remove(QDir(folder).filePath(QStringLiteral("next.mdb")));
        }
        EXPECT_EQ(hidden(), QStringList{QFileInfo(running).fileName()});
        EXPECT_EQ(entries(), QStringList{QStringLiteral("1-1")});
    }
}
