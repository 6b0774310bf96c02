// Every generated statement runs on DBF files through the DBF folder
// connection: one small table per source table, one row each whose key
// columns hold "1", so every join finds its partner.
#include "generatorcases.h"

#include "dbf/dbffile.h"
#include "dbf/dbffolderconnection.h"
#include "platform/recordset.h"
#include "scriptedprompt.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;
using namespace sqlfixture;

namespace {

// Writes NAME.dbf for every table: character columns, one row of "1"s.
void writeTables(const QString &folder, const QList<Table> &tables)
{
    for (const Table &table : tables) {
        QVector<DbfField> fields;
        QVector<QVariant> row;
        for (const QString &column : table.columns) {
            DbfField field;
            field.name = column;
            field.type = 'C';
            field.length = 10;
            fields.append(field);
            row.append(QStringLiteral("1"));
        }
        const QString path = QDir(folder).filePath(table.item + QStringLiteral(".dbf"));
        DbfFile::create(path, fields, 0xC9);
        DbfFile file;
        file.open(path);
        file.appendRecords({file.encodeRecord(row, QVector<bool>(row.size(), true))});
    }
}

bool runsOnDbf(const GeneratorCase &c)
{
    for (const Table &table : c.tables) {
        if (table.type != stDbf)
            return false;
    }
    for (const Mapping &m : c.mappings) {
        if (m.visible && !m.source.isEmpty())
            return true;
    }
    return false;  // "SELECT  FROM A" names no column: no engine runs it
}

QList<GeneratorCase> dbfCases()
{
    QList<GeneratorCase> cases;
    for (const GeneratorCase &c : generatorCases()) {
        if (runsOnDbf(c))
            cases.append(c);
    }
    return cases;
}

class GeneratedStatement : public ::testing::TestWithParam<GeneratorCase> {};

TEST_P(GeneratedStatement, RunsOnDbfFiles)
{
    const GeneratorCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeTables(dir.path(), c.tables);

    cIObject obj;
    addTables(obj, c.tables);
    addJoins(obj, c.joins);
    MappingGrid grid = addMappings(obj, c.mappings);
    obj.MakeStrSQL(grid);
    ASSERT_EQ(obj.SQL(), c.sql);

    DbfFolderConnection cnn(dir.path());
    std::unique_ptr<Recordset> rs = cnn.openRecordset(obj.SQL());
    QStringList captions;
    for (const Mapping &m : c.mappings) {
        if (m.visible && !m.source.isEmpty())
            captions << m.caption;
    }
    ASSERT_EQ(rs->fieldCount(), captions.size());
    for (int i = 0; i < rs->fieldCount(); ++i)
        EXPECT_EQ(rs->fieldName(i), captions.at(i));
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value(0).toString(), QStringLiteral("1"));
    rs->moveNext();
    EXPECT_TRUE(rs->eof());
}

INSTANTIATE_TEST_SUITE_P(Cases, GeneratedStatement, ::testing::ValuesIn(dbfCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// The FROM part with two conditions on one JOIN runs as well.
TEST(GeneratedStatementFrom, TwoConditionsOnOneJoinRun)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeTables(dir.path(), {kA, kB, kC});
    cIObject obj;
    addTables(obj, {kA, kB, kC});
    addJoins(obj, {{1, 2, 1, 1, 1}, {2, 3, 1, 1, 2}, {1, 3, 2, 2, 2}});
    const std::optional<QString> from = obj.MakeStrFROM();
    ASSERT_TRUE(from.has_value());

    DbfFolderConnection cnn(dir.path());
    std::unique_ptr<Recordset> rs =
        cnn.openRecordset(QStringLiteral("SELECT A.X  AS 'Код'  FROM ") + *from);
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value(0).toString(), QStringLiteral("1"));
}

}  // namespace
