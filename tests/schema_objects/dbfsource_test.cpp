// AddTable with the real column readers: a DBF file written by the test, a
// missing or damaged file, and a SQL Server table on the test destination.
#include "dbftables.h"
#include "scriptedprompt.h"
#include "testutil.h"

#include "dbf/dbffile.h"
#include "platform/odbcconnection.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/objects.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// The reason for the failure follows this prefix after the line break.
const QString kAddPrefix = QStringLiteral("Ошибка при добавлении источника.\n");
const QString kAddTitle = QStringLiteral("Добавление источника");

}  // namespace

TEST(DbfSource, AddTableOfADbfFixtureGivesItsColumnsWithTheirAdoTypeNames)
{
    // The tests here call this before the first AddTable.
    InitSourceTypes();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The five fields differ in type letter, so each takes its own path to an ADO type name: 'I'
    // must come out as adInteger, for instance, and 'N' with two decimals as adNumeric.
    DbfFile::create(dir.filePath(QStringLiteral("Kadry.DBF")),
                    {dbfField("TABN", 'I', 4), dbfField("FIO", 'C', 40),
                     dbfField("OKLAD", 'N', 12, 2), dbfField("BORN", 'D', 8),
                     dbfField("ACTIVE", 'L', 1)},
                    0xC9, 0x30);

    cIObject object;
    QString path = dir.filePath(QStringLiteral("Kadry.DBF"));
    object.AddTable(path, kSourceTypeDbf, QString());

    ASSERT_EQ(object.Count(), 1);
    const SourceTableRec &table = object.table(1);
    // One path is split four ways: the item is the name without extension, FILENAME keeps the
    // extension, SOURCE_PATH is the whole path, and the table location of the object is the
    // directory alone.
    EXPECT_EQ(table.SOURCE_ITEM, "Kadry");
    EXPECT_EQ(table.FILENAME, "Kadry.DBF");
    EXPECT_EQ(table.SOURCE_PATH, path);
    EXPECT_EQ(object.TableLocation(), dir.path());
    const QStringList names{"TABN", "FIO", "OKLAD", "BORN", "ACTIVE"};
    const QStringList types{"adInteger", "adChar", "adNumeric", "adDBDate", "adBoolean"};
    // Entry 0 of Fields is not a column, so five columns make six entries and SF_POS equals the
    // index.
    ASSERT_EQ(table.Fields.size(), names.size() + 1);
    for (int i = 1; i <= names.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table.Fields[i].SF_POS, i);
        EXPECT_EQ(table.Fields[i].SF_NAME, names[i - 1]);
        EXPECT_EQ(table.Fields[i].SF_DATATYPE, types[i - 1]);
    }

    // The same table again is told apart by its alias.
    object.AddTable(path, kSourceTypeDbf, QString());
    ASSERT_EQ(object.Count(), 2);
    // The first table keeps its plain name, and the second use of the same file gets the suffix
    // _1.
    EXPECT_EQ(object.table(2).SOURCE_ALIAS, "Kadry_1");
}

TEST(DbfSource, MissingOrDamagedFileAddsNothing)
{
    InitSourceTypes();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        // The inner block closes the file, so its bytes are on disk before AddTable opens it.
        QFile broken(dir.filePath(QStringLiteral("BROKEN.DBF")));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        // Six bytes are fewer than the 32 that the fixed part of a DBF header takes, so the file
        // exists but can't be read as a table.
        broken.write(QByteArray("\x30\x7d\x01\x01\xff\xff", 6));
    }

    cIObject object;
    ScriptedPrompt prompt;
    // The message names the table without its extension and the directory with the separators of
    // the platform, so the expected text has to be converted in the same way.
    prompt.expect({kAddPrefix + QStringLiteral("Не найден файл таблицы MISSING в каталоге ")
                       + QDir::toNativeSeparators(dir.path()),
                   kAddTitle, PromptIcon::Critical, PromptButtons::Ok},
                  PromptAnswer::Ok);
    QString missing = dir.filePath(QStringLiteral("MISSING.DBF"));
    object.AddTable(missing, kSourceTypeDbf, QString());
    prompt.verifyDone();
    EXPECT_EQ(object.Count(), 0);

    prompt.expectAny(PromptAnswer::Ok);
    QString broken = dir.filePath(QStringLiteral("BROKEN.DBF"));
    object.AddTable(broken, kSourceTypeDbf, QString());
    prompt.verifyDone();
    // The list of shown boxes covers both attempts, so the second box is the last of two.
    ASSERT_EQ(prompt.shown().size(), 2);
    const PromptRequest &shown = prompt.shown().last();
    EXPECT_TRUE(shown.text.startsWith(kAddPrefix)) << shown.text.toStdString();
    // The exact wording for a damaged file is left open, but some reason must follow the prefix.
    EXPECT_GT(shown.text.size(), kAddPrefix.size());
    EXPECT_EQ(shown.title, kAddTitle);
    EXPECT_EQ(shown.icon, PromptIcon::Critical);
    EXPECT_EQ(object.Count(), 0);
}

TEST(SqlServerSource, TableNameIsNeverRunAsStatementText)
{
    const QString dsn = testutil::destinationDsn();
    SKIP_OR_FAIL_WITHOUT_DESTINATION(dsn);
    InitSourceTypes();
    auto cnn = openDestination(dsn, QString(), false, QString(), QString());
    // The test destination also plays the source here, so the table created below is visible to
    // AddTable.
    state::connections().cnnSource = cnn;
    state::connections().strSrcServer = QStringLiteral("SRV");
    state::connections().strSrcDatabase = QStringLiteral("SALARY");

    // The process id keeps test runs that share a database from using the same table name.
    const QString table = QStringLiteral("sm_src_%1").arg(QCoreApplication::applicationPid());
    cnn->execute(QStringLiteral("CREATE TABLE %1 (tabn integer, fio varchar(40))").arg(table));
    // Drops the table when the test ends, also when an assertion returns early. It holds its own
    // pointer to the connection, which therefore stays alive after cnnSource is reset.
    struct Drop {
        std::shared_ptr<OdbcConnection> cnn;
        QString table;
        ~Drop() { cnn->execute(QStringLiteral("DROP TABLE IF EXISTS ") + table); }
    } drop{cnn, table};

    cIObject object;
    QString path;
    object.AddTable(path, kSourceTypeSqlServer, table);
    ASSERT_EQ(object.Count(), 1);
    // With no file behind it, the path is built from the server and database names set above.
    EXPECT_EQ(object.table(1).SOURCE_PATH, "[Сервер - SRV] , [База данных - SALARY]");
    ASSERT_EQ(object.table(1).Fields.size(), 3);
    // Names are compared in lower case because servers differ in how they store unquoted names.
    // The index starts at 1, so two columns make three entries.
    EXPECT_EQ(object.table(1).Fields[1].SF_NAME.toLower(), "tabn");
    EXPECT_EQ(object.table(1).Fields[1].SF_DATATYPE, "adInteger");
    EXPECT_EQ(object.table(1).Fields[2].SF_NAME.toLower(), "fio");

    // A name carrying a statement names no table: nothing is added and nothing runs.
    ScriptedPrompt prompt;
    prompt.expectAny(PromptAnswer::Ok);
    object.AddTable(path, kSourceTypeSqlServer, table + QStringLiteral("; DROP TABLE ") + table);
    prompt.verifyDone();
    EXPECT_EQ(object.Count(), 1);
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_TRUE(prompt.shown().first().text.startsWith(kAddPrefix));
    // If the table had been dropped, this query would fail instead of returning the count 0 of a
    // table that was created empty.
    auto rs = cnn->openRecordset(QStringLiteral("SELECT COUNT(*) FROM ") + table);
    EXPECT_EQ(rs->value(0).toInt(), 0);  // the table is still there
    // The connection is shared by the whole process, so it is taken out again for the tests that
    // follow.
    state::connections().cnnSource.reset();
}
