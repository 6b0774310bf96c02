// The program folder: the executable's folder or a test's, the fall-back to the
// per-user data folder when it cannot be written, and plain file names.
#include "seams.h"
#include "protocolfixture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QStandardPaths>

#include <cstdio>

namespace {

struct PlainNameCase {
    const char *name;
    QString text;
    QString plain;
};

void PrintTo(const PlainNameCase &row, std::ostream *os) { *os << row.name; }

class PlainFileNameTest : public ::testing::TestWithParam<PlainNameCase> {};

// The per-user data folder in Qt's test mode (under ~/.qttest), so runs leave
// the real one alone.
class DataFolderTest : public ProtocolTest {
protected:
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        ProtocolTest::SetUp();
    }
    void TearDown() override
    {
        ProtocolTest::TearDown();
        QStandardPaths::setTestModeEnabled(false);
    }
    static QString dataFolder()
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }
};

}  // namespace

TEST_P(PlainFileNameTest, CleansSeparatorsAndParentSteps)
{
    EXPECT_EQ(platform::plainFileName(GetParam().text), GetParam().plain);
}

INSTANTIATE_TEST_SUITE_P(
    Names, PlainFileNameTest,
    ::testing::Values(
        PlainNameCase{"Plain", QStringLiteral("Банки.txt"), QStringLiteral("Банки.txt")},
        PlainNameCase{"Relation", QStringLiteral("связь 12 - 7.txt"),
                      QStringLiteral("связь 12 - 7.txt")},
        PlainNameCase{"InnerDotsKept", QStringLiteral("ОС 1.2.txt"), QStringLiteral("ОС 1.2.txt")},
        PlainNameCase{"Empty", QString(), QString()},
        PlainNameCase{"Dot", QStringLiteral("."), QStringLiteral("_")},
        PlainNameCase{"ThreeDots", QStringLiteral("...txt"), QStringLiteral("_.txt")},
        PlainNameCase{"Separators", QStringLiteral("a/b\\c.txt"), QStringLiteral("a_b_c.txt")},
        PlainNameCase{"ParentInside", QStringLiteral("a/../../b.txt"),
                      QStringLiteral("a_____b.txt")},
        PlainNameCase{"Nul", QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
                      QStringLiteral("a_b")}),
    [](const ::testing::TestParamInfo<PlainNameCase> &info) { return info.param.name; });

TEST(ProgramFolderTest, IsTheExecutablesFolderUnlessSet)
{
    EXPECT_EQ(platform::programFolder(), QCoreApplication::applicationDirPath());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        ScopedProgramFolder folder(dir.path());
        EXPECT_EQ(platform::programFolder(), dir.path());
        EXPECT_EQ(platform::writableProgramFolder(), QFileInfo(dir.path()).absoluteFilePath());
    }
    EXPECT_EQ(platform::programFolder(), QCoreApplication::applicationDirPath());
}

TEST_F(DataFolderTest, AFolderThatCannotBeWrittenFallsBackToTheDataFolder)
{
    ASSERT_FALSE(dataFolder().isEmpty());
    EXPECT_EQ(platform::writableFolderOr(folder()), QFileInfo(folder()).absoluteFilePath());

    const QString missing = QDir(root()).filePath(QStringLiteral("missing"));
    const QString plainFile = QDir(root()).filePath(QStringLiteral("file"));
    writeFile(plainFile, "x");
    for (const QString &unusable : {missing, plainFile, QString()}) {
        EXPECT_EQ(platform::writableFolderOr(unusable), dataFolder()) << unusable.toStdString();
        EXPECT_TRUE(QFileInfo(dataFolder()).isDir());
    }
}

TEST_F(DataFolderTest, ProtocolGoesToTheDataFolderWhenTheProgramFolderIsNotWritable)
{
    m_programFolder.set(QDir(root()).filePath(QStringLiteral("missing")));
    const QString name = QStringLiteral("protocol-%1.txt").arg(QCoreApplication::applicationPid());
    const QString path = QDir(dataFolder()).filePath(name);
    writeFile(path, "earlier run\n");

    protocol.setFileName(name);
    EXPECT_FALSE(QFile::exists(path));
    protocol.AddText(QStringLiteral("строка"), true);
    EXPECT_EQ(protocol.filePath(), path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QStringLiteral("\nстрока\n").toUtf8());
    file.close();
    QFile::remove(path);
    EXPECT_FALSE(QDir(root()).exists(QStringLiteral("missing")));
}

const QString kSecondProgramName = QStringLiteral("vorsent-second-program-test");

// The second program of the test below: started on the folder named in the
// environment, it writes "report.txt" as a run does and prints where it went.
TEST_F(DataFolderTest, DISABLED_SecondProgramChild)
{
    const QString shared = qEnvironmentVariable("VORSENT_SHARED_FOLDER");
    if (shared.isEmpty())
        GTEST_SKIP();
    // A data folder of its own, apart from the other tests of this binary.
    QCoreApplication::setApplicationName(kSecondProgramName);
    m_programFolder.set(shared);
    protocol.setFileName(QStringLiteral("report.txt"));
    protocol.AddText(QStringLiteral("второй"), false);
    std::fputs(QFile::encodeName(protocol.filePath()).constData(), stdout);
}

// Two programs started on one folder: while the first runs, the second's
// protocol goes to the per-user data folder and the first's report.txt keeps
// its lines; once the first has left the folder, it is the second's to use.
TEST_F(DataFolderTest, ASecondProgramOnTheSameFolderWritesElsewhere)
{
    protocol.setFileName(QStringLiteral("report.txt"));
    protocol.AddText(QStringLiteral("первый"), false);
    ASSERT_EQ(protocol.filePath(), pathOf(QStringLiteral("report.txt")));
    const QString ownName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(kSecondProgramName);
    const QString elsewhere = QDir(dataFolder()).filePath(QStringLiteral("report.txt"));
    QCoreApplication::setApplicationName(ownName);
    QFile::remove(elsewhere);

    auto runSecond = [&] {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VORSENT_SHARED_FOLDER"), folder());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=DataFolderTest.DISABLED_SecondProgramChild"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        EXPECT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        // gtest prints its own lines around the path.
        return out.contains(elsewhere) ? elsewhere
               : out.contains(pathOf(QStringLiteral("report.txt"))) ? pathOf(QStringLiteral("report.txt"))
                                                                     : out;
    };
    EXPECT_EQ(runSecond(), elsewhere);
    EXPECT_EQ(contentOf(QStringLiteral("report.txt")), QStringLiteral("первый\n").toUtf8());
    QFile second(elsewhere);
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_EQ(second.readAll(), QStringLiteral("второй\n").toUtf8());
    second.close();
    QFile::remove(elsewhere);

    // The first program goes to another folder: the shared one is free again.
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    m_programFolder.set(other.path());
    EXPECT_EQ(platform::writableProgramFolder(), QFileInfo(other.path()).absoluteFilePath());
    EXPECT_EQ(runSecond(), pathOf(QStringLiteral("report.txt")));
    EXPECT_EQ(contentOf(QStringLiteral("report.txt")), QStringLiteral("второй\n").toUtf8());
    EXPECT_FALSE(QFile::exists(elsewhere));
    m_programFolder.set(folder());
}
