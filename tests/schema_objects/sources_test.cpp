// Source tables of a conversion object: what AddTable stores for DBF files and
// SQL Server tables, aliases, failures, removal, the DBF folder and the boxes
// of the object editor. Columns come from a fixed reader here; the DBF tests
// with real files are in dbfsource_test.cpp.
#include "fakes.h"
#include "scriptedprompt.h"
#include "testutil.h"

#include "platform/connection.h"
#include "platform/recordset.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/objects.h"
#include "schema/sourcecolumnsreader.h"

#include <QSqlDatabase>
#include <gtest/gtest.h>

using namespace platform;

namespace {

const QString kAddTitle = QStringLiteral("Добавление источника");

// AddTable reports its failures in one common form, so the tests supply only the detail that
// follows the first line.
PromptRequest addFailure(const QString &detail)
{
    return {QStringLiteral("Ошибка при добавлении источника.\n") + detail, kAddTitle,
            PromptIcon::Critical, PromptButtons::Ok};
}

// Installs a reader of fixed columns (or of a failure) for the life of a test
// and records what it was asked for.
class FixedReader {
public:
    struct Call {
        quint8 type;
        QString folder, table;
    };

    // Installing a reader hands back the one before it, which is kept for the destructor to
    // restore.
    FixedReader()
    {
        // The lambda holds a pointer to this object and reads columns and failure at the time of
        // each call, so a test can change them between two adds.
        m_previous = setSourceColumnsReader([this](quint8 type, const QString &folder,
                                                   const QString &table) {
            // The call is recorded before a failure is thrown, so failed opens count in calls too.
            calls.append({type, folder, table});
            if (!failure.isEmpty())
                throw AppError(-1, QString(), failure);
            return columns;
        });
    }
    // Without this the installed lambda would go on pointing at a destroyed object.
    ~FixedReader() { setSourceColumnsReader(m_previous); }

    // The type 9999 has no name in the program; it stands for a column whose type cannot be
    // translated.
    QVector<SourceColumn> columns{{"ID", adInteger}, {"NAME", adVarChar}, {"SUM", adCurrency},
                                  {"D", adDBDate}, {"ODD", 9999}};
    QString failure;
    QList<Call> calls;

private:
    SourceColumnsReader m_previous;
};

// Each test gets its own reader and an object without tables, so the expected numbers and call
// counts start from nothing.
class SourceTables : public ::testing::Test {
protected:
    void SetUp() override { InitSourceTypes(); }

    void addDbf(const QString &path)
    {
        // AddTable takes the location by reference and can rewrite it, hence the local copy.
        QString location = path;
        object.AddTable(location, kSourceTypeDbf, QString());
    }
    QStringList aliases() const
    {
        QStringList result;
        // Tables are numbered from 1 up to and including Count().
        for (qint16 t = 1; t <= object.Count(); ++t)
            result.append(object.table(t).SOURCE_ALIAS);
        return result;
    }

    FixedReader reader;
    cIObject object;
};

}  // namespace

// For a DBF file the path supplies everything: the folder goes to the reader, the name before the
// dot becomes the table name, and the table name passed as the last argument is not used. The path
// itself comes back unchanged.
TEST_F(SourceTables, DbfFileGivesNamesPathColumnsAndFolder)
{
    QString path = QStringLiteral("D:\\SRC\\T1.DBF");
    object.AddTable(path, kSourceTypeDbf, QStringLiteral("ignored"));

    ASSERT_EQ(object.Count(), 1);
    EXPECT_EQ(path, "D:\\SRC\\T1.DBF");
    const SourceTableRec &table = object.table(1);
    EXPECT_EQ(table.SOURCE_POS, 1);
    EXPECT_EQ(table.FILENAME, "T1.DBF");
    EXPECT_EQ(table.SOURCE_ITEM, "T1");
    EXPECT_EQ(table.SOURCE_ALIAS, "");
    EXPECT_EQ(table.SOURCE_PATH, "D:\\SRC\\T1.DBF");
    EXPECT_EQ(table.SOURCE_TYPE, stDbf);
    EXPECT_EQ(object.TableLocation(), "D:\\SRC");

    ASSERT_EQ(reader.calls.size(), 1);
    EXPECT_EQ(reader.calls[0].type, stDbf);
    EXPECT_EQ(reader.calls[0].folder, "D:\\SRC");
    EXPECT_EQ(reader.calls[0].table, "T1");

    // Five columns take six slots, because fields are numbered from 1; the field count property
    // gives 5.
    ASSERT_EQ(table.Fields.size(), 6);
    const QStringList names{"ID", "NAME", "SUM", "D", "ODD"};
    // The last column's type is unknown, so its type name is empty, but the column itself is kept.
    const QStringList types{"adInteger", "adVarChar", "adCurrency", "adDBDate", ""};
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table.Fields[i].SF_POS, i);
        EXPECT_EQ(table.Fields[i].SF_NAME, names[i - 1]);
        EXPECT_EQ(table.Fields[i].SF_DATATYPE, types[i - 1]);
    }
    EXPECT_EQ(object.TableProperty(1, pcFieldCount).toInt(), 5);

    // The folder is the last table's.
    addDbf(QStringLiteral("/data/other/t2.dbf"));
    EXPECT_EQ(object.TableLocation(), "/data/other");
    EXPECT_EQ(object.table(2).SOURCE_ITEM, "t2");
    EXPECT_EQ(reader.calls[1].folder, "/data/other");
}

TEST_F(SourceTables, DbfFileWithoutDotIsItsOwnTableName)
{
    addDbf(QStringLiteral("\\\\SRV\\SHARE\\KADRY"));
    ASSERT_EQ(object.Count(), 1);
    EXPECT_EQ(object.table(1).SOURCE_ITEM, "KADRY");
    EXPECT_EQ(object.table(1).FILENAME, "KADRY");
    EXPECT_EQ(object.TableLocation(), "\\\\SRV\\SHARE");
}

// The name is checked before the reader is asked, so the call count stays at 1 and the object
// keeps the table it had.
TEST_F(SourceTables, DbfFileNameWithTwoDotsIsRefused)
{
    addDbf(QStringLiteral("D:\\SRC\\T1.DBF"));
    ScriptedPrompt prompt;
    prompt.expect(addFailure(QStringLiteral("Имя файла DBF содержит более одной точки: A.B.DBF")),
                  PromptAnswer::Ok);
    addDbf(QStringLiteral("D:\\SRC\\A.B.DBF"));
    prompt.verifyDone();
    EXPECT_EQ(object.Count(), 1);
    EXPECT_EQ(reader.calls.size(), 1);  // nothing was opened
    EXPECT_EQ(object.TableLocation(), "D:\\SRC");
}

// An exception from the reader must not escape AddTable: its text becomes the detail of the
// message, and the half-added table is dropped.
TEST_F(SourceTables, FailedOpenKeepsCountAndShowsTheMessage)
{
    addDbf(QStringLiteral("D:\\SRC\\T1.DBF"));
    reader.failure = QStringLiteral("Файл не найден: D:\\SRC\\T2.DBF");
    ScriptedPrompt prompt;
    prompt.expect(addFailure(reader.failure), PromptAnswer::Ok);
    addDbf(QStringLiteral("D:\\SRC\\T2.DBF"));
    prompt.verifyDone();
    EXPECT_EQ(object.Count(), 1);
    EXPECT_EQ(object.TableLocation(), "D:\\SRC");

    // The next table takes number 2.
    reader.failure.clear();
    addDbf(QStringLiteral("D:\\SRC\\T3.DBF"));
    ASSERT_EQ(object.Count(), 2);
    EXPECT_EQ(object.table(2).SOURCE_ITEM, "T3");
    // The failed add used up no position, so T3 follows T1 without a gap.
    EXPECT_EQ(object.table(2).SOURCE_POS, 2);
}

// The type is given by its caption; one that is not in the list of source types is refused before
// any columns are read.
TEST_F(SourceTables, UnknownTypeCaptionAddsNothing)
{
    ScriptedPrompt prompt;
    prompt.expect(addFailure(QStringLiteral("Неизвестный тип источника: Файл XLS")),
                  PromptAnswer::Ok);
    QString path = QStringLiteral("D:\\SRC\\T1.XLS");
    object.AddTable(path, QStringLiteral("Файл XLS"), QStringLiteral("T1"));
    prompt.verifyDone();
    EXPECT_EQ(object.Count(), 0);
    EXPECT_TRUE(reader.calls.isEmpty());
}

// The first table of a name has no alias, and later ones get the name with a running number. T2
// shares no name with the others and so starts without an alias.
TEST_F(SourceTables, AliasesOfSameNamedTables)
{
    for (int i = 0; i < 3; ++i)
        addDbf(QStringLiteral("D:\\SRC\\T1.DBF"));
    addDbf(QStringLiteral("D:\\SRC\\T2.DBF"));
    EXPECT_EQ(aliases(), (QStringList{"", "T1_1", "T1_2", ""}));

    // The operator renames the third alias to one without "_": the rule would
    // hand out T1_1 a second time, so the next free number is taken.
    object.setTableProperty(3, pcSourceAlias, 0, QStringLiteral("ALT"));
    addDbf(QStringLiteral("D:\\SRC\\T1.DBF"));
    // T1_1 is still held by table 2, while T1_2 became free when table 3 was renamed to ALT.
    EXPECT_EQ(object.table(5).SOURCE_ALIAS, "T1_2");

    // A renamed alias with a number carries on from it.
    object.setTableProperty(5, pcSourceAlias, 0, QStringLiteral("T1_7"));
    addDbf(QStringLiteral("D:\\SRC\\T1.DBF"));
    // Numbering goes on from 7 to 8 and does not go back to T1_2, although that is free again.
    EXPECT_EQ(object.table(6).SOURCE_ALIAS, "T1_8");
}

// A table without an alias is known by its own name, so that name is taken as well: the second T1
// has to skip T1_1 and becomes T1_2.
TEST_F(SourceTables, AliasIsNeverANameAnotherTableIsShownBy)
{
    // A table actually named T1_1 is written under that name without an alias.
    addDbf(QStringLiteral("D:\\SRC\\T1_1.DBF"));
    addDbf(QStringLiteral("D:\\SRC\\T1.DBF"));
    addDbf(QStringLiteral("D:\\SRC\\T1.DBF"));
    EXPECT_EQ(aliases(), (QStringList{"", "", "T1_2"}));
}

TEST_F(SourceTables, SqlServerTableWithoutConnectionIsRefused)
{
    ScriptedPrompt prompt;
    prompt.expect(addFailure(QStringLiteral("Соединение с сервером источника не установлено")),
                  PromptAnswer::Ok);
    QString path = QStringLiteral("the dialog's path");
    object.AddTable(path, kSourceTypeSqlServer, QStringLiteral("dbo.PERSONS"));
    prompt.verifyDone();
    EXPECT_EQ(object.Count(), 0);
    // The caller's path is overwritten with the server caption even though the add is refused.
    EXPECT_EQ(path, "не определено");  // the caption at the time of adding
    EXPECT_TRUE(reader.calls.isEmpty());
}

// An open in-memory SQLite database stands in for the server, since the columns come from the
// fixed reader and no query has to reach a real one.
TEST_F(SourceTables, SqlServerTableStoresTheServerCaption)
{
    const QString name = SqlConnection::uniqueName(QStringLiteral("src"));
    {
        // The handle lives in its own block so that no copy of it is left when the connection is
        // later removed; Qt warns about removing one still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
    }
    state::connections().cnnSource = std::make_shared<SqlConnection>(name);

    struct Case {
        QString server, database, path;
    };
    // The connection decides whether a table can be added, not the server name: with an empty name
    // the add succeeds and stores the undefined caption.
    const QList<Case> cases{
        {"", "", "не определено"},
        {"SRV", "SALARY", "[Сервер - SRV] , [База данных - SALARY]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        state::connections().strSrcServer = c.server;
        state::connections().strSrcDatabase = c.database;
        QString path = QStringLiteral("D:\\ignored");
        object.AddTable(path, kSourceTypeSqlServer, QStringLiteral("PERSONS"));
        const SourceTableRec &table = object.table(object.Count());
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(table.SOURCE_PATH, c.path);
        EXPECT_EQ(table.FILENAME, "PERSONS");
        EXPECT_EQ(table.SOURCE_ITEM, "PERSONS");
        EXPECT_EQ(table.SOURCE_TYPE, stSqlServer);
        EXPECT_EQ(table.Fields.size(), 6);
        EXPECT_EQ(reader.calls.last().type, stSqlServer);
        EXPECT_EQ(reader.calls.last().table, "PERSONS");
    }
    // The alias rule is the same as for DBF files: the second PERSONS gets number 1.
    EXPECT_EQ(aliases(), (QStringList{"", "PERSONS_1"}));
    // A SQL Server table names no folder.
    EXPECT_EQ(object.TableLocation(), "");
    // The connection settings are shared between tests, and the test without a connection needs
    // this one gone.
    state::connections().cnnSource.reset();
}

// Removal closes the gap in the numbering, but SOURCE_POS keeps the value given at adding. After B
// is removed, C is table 2 with position 3, so the two numbers must not be used for each other.
TEST_F(SourceTables, RemoveSourceKeepsPositionsOfMovedTables)
{
    for (const char *name : {"A", "B", "C", "D"})
        addDbf(QStringLiteral("D:\\SRC\\%1.DBF").arg(QLatin1String(name)));

    object.RemoveSource(2);
    ASSERT_EQ(object.Count(), 3);
    const QStringList items{"A", "C", "D"};
    const QList<qint16> positions{1, 3, 4};
    for (qint16 t = 1; t <= 3; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(object.table(t).SOURCE_ITEM, items[t - 1]);
        EXPECT_EQ(object.table(t).SOURCE_POS, positions[t - 1]);
    }
    EXPECT_THROW(object.table(4), AppError);

    // This removes D, the third table by now, and leaves A and C.
    object.RemoveSource(3);
    EXPECT_EQ(object.Count(), 2);
    EXPECT_EQ(object.TableLocation(), "D:\\SRC");

    // A number outside the tables changes nothing.
    for (qint16 bad : {qint16(0), qint16(3)}) {
        // A new prompt for each number checks that every bad call shows its own message.
        ScriptedPrompt prompt;
        prompt.expect({QStringLiteral("Erorr in RemoveSource"), QString(), PromptIcon::None,
                       PromptButtons::Ok},
                      PromptAnswer::Ok);
        object.RemoveSource(bad);
        prompt.verifyDone();
        EXPECT_EQ(object.Count(), 2);
        EXPECT_EQ(object.table(2).SOURCE_ITEM, "C");
    }
}

// The folder is taken from the last table, so without tables there is nothing to return and the
// call throws.
TEST_F(SourceTables, TableLocationWithoutTablesFails)
{
    EXPECT_THROW(object.TableLocation(), AppError);
}

// The control number sets the place and the table number the contents. The left edge is (control -
// 1) * width + 500 * control, so control 2 stands at width + 1000; odd controls are at top 990 and
// even ones at 90.
TEST_F(SourceTables, ShowTablePlacesBoxesInTwoAlternatingRows)
{
    addDbf(QStringLiteral("D:\\SRC\\T1.DBF"));
    addDbf(QStringLiteral("D:\\SRC\\T1.DBF"));
    // Only T2 is read with this list. The earlier tables keep the columns stored when they were
    // added.
    reader.columns = {{"CODE", adChar}};
    addDbf(QStringLiteral("D:\\SRC\\T2.DBF"));

    const int width = 2400;
    FakeSourceFrames frames(width);
    struct Case {
        qint16 table, control;
        int left, top;
        QString caption;
        QStringList items;
    };
    const QStringList allColumns{"ID", "NAME", "SUM", "D", "ODD"};
    const QList<Case> cases{
        {1, 1, 500, 990, "T1", allColumns},
        {3, 2, width + 1000, 90, "T2", {"CODE"}},
        {2, 3, 2 * width + 1500, 990, "T1_1", allColumns},
    };
    // All boxes are placed before any is checked, so a later call that disturbed an earlier box
    // would be noticed.
    for (const Case &c : cases)
        object.ShowTable(c.table, c.control, frames);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control);
        const FakeSourceFrames::Box box = frames.at(c.control);
        EXPECT_TRUE(box.loaded);
        EXPECT_EQ(box.left, c.left);
        EXPECT_EQ(box.top, c.top);
        EXPECT_EQ(box.tag, c.table);
        // The caption is the alias if the table has one and the table name otherwise, which tells
        // the two T1 boxes apart.
        EXPECT_EQ(box.caption, c.caption);
        EXPECT_EQ(box.items, c.items);
        EXPECT_EQ(box.captionColor, 0x808080u);
        EXPECT_TRUE(box.frameVisible);
        EXPECT_TRUE(box.captionVisible);
        EXPECT_TRUE(box.listVisible);
    }
}

// The failure is reported as a message instead of an exception, and no box is left loaded for the
// missing table.
TEST_F(SourceTables, ShowTableOfAMissingTableShowsTheMessage)
{
    FakeSourceFrames frames;
    ScriptedPrompt prompt;
    prompt.expect({QStringLiteral("Ошибка при выводе источника на экран.\nSubscript out of range"),
                   QStringLiteral("Вывод источника на экран"), PromptIcon::Critical,
                   PromptButtons::Ok},
                  PromptAnswer::Ok);
    object.ShowTable(1, 1, frames);
    prompt.verifyDone();
    EXPECT_FALSE(frames.has(1));
}
