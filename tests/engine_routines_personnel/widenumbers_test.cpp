// N values at the full width of their fields, read from a DBF file through the
// folder connection by the statement the object editor built, reach numeric
// columns of a destination table with every digit.
#include "routinesfixture.h"

#include "dbf/dbffolderconnection.h"
#include "dbffixtures.h"
#include "editorobjects.h"
#include "engine/conversiondispatch.h"
#include "engine/runcontext.h"
#include "schema/destkind.h"

#include <QTemporaryDir>

// The values have up to 20 significant digits, more than a double can carry (about 15 to 17), so a
// conversion through floating point anywhere on the way would change them. Source and result are
// therefore both written as text and compared digit by digit.
TEST_F(RoutineTest, WideDbfNumbersReachNumericColumnsWithEveryDigit)
{
    // An ASSERT that fails below returns before the closing DROP, so a table from such a run may
    // still be there.
    exec("DROP TABLE IF EXISTS sums");
    exec("CREATE TABLE sums (link integer, s numeric(17,2), r numeric(19,4), w numeric(20,0))");
    // Each string must fill its DBF field exactly, 17, 19 and 20 characters with sign, point and
    // leading blanks. The values of w ending in 99 and 98 would both become 1e20 as doubles, and
    // they exceed 64-bit integers; 9223372036854775807 is the largest signed one.
    const struct {
        QByteArray s, r, w;
        const char *stored;
    } values[] = {
        {"99999999999998.99", "99999999999998.9999", "99999999999999999999",
         "1|99999999999998.99|99999999999998.9999|99999999999999999999"},
        {"99999999999998.98", "12345678901234.5678", "99999999999999999998",
         "2|99999999999998.98|12345678901234.5678|99999999999999999998"},
        {"-9999999999999.99", "-9999999999999.9999", "-9999999999999999999",
         "3|-9999999999999.99|-9999999999999.9999|-9999999999999999999"},
        {"             1.50", "             0.0001", " 9223372036854775807",
         "4|1.50|0.0001|9223372036854775807"},
    };
    QTemporaryDir source;
    QVector<QByteArray> records;
    QStringList expected;
    for (int i = 0; i < int(std::size(values)); ++i) {
        // The fields are joined without separators in the order declared below, ID padded to its
        // width of 2: 2 + 17 + 19 + 20 = 58 characters.
        records.append(QByteArray::number(i + 1).rightJustified(2) + values[i].s + values[i].r
                       + values[i].w);
        expected << QString::fromLatin1(values[i].stored);
    }
    dbffix::writeFile(source.filePath(QStringLiteral("sums.dbf")),
                      dbffix::rawTable(0x03, {dbffix::field("ID", 'N', 2),
                                              dbffix::field("S", 'N', 17, 2),
                                              dbffix::field("R", 'N', 19, 4),
                                              dbffix::field("W", 'N', 20)},
                                       records));
    InitDestTypes();
    InitSourceTypes();
    state::schema().nDestType = 1;
    // Each mapping pairs a destination column with a DBF field; ID goes to LINK, by which the
    // result is sorted.
    const qint16 index = makeEditorObject(
        {QStringLiteral("Суммы"), {source.filePath(QStringLiteral("sums.dbf"))},
         QStringLiteral("Таблицы SQL Server"), QStringLiteral("SUMS"), 0, QStringLiteral("SUMS"),
         {{QStringLiteral("LINK"), QStringLiteral("ID"), prNone},
          {QStringLiteral("S"), QStringLiteral("S"), prNone},
          {QStringLiteral("R"), QStringLiteral("R"), prNone},
          {QStringLiteral("W"), QStringLiteral("W"), prNone}},
         {}});
    cIObject &obj = state::schema().object(index);
    obj.setCMode(1);
    // Stops here if the editor built no statement, as the folder connection would have nothing to
    // run.
    ASSERT_FALSE(obj.SQL().isEmpty());
    platform::DbfFolderConnection folder(source.path());
    auto rec = folder.openRecordset(obj.SQL());
    engine::RunContext context;
    context.startObject();
    EXPECT_EQ(CallConversionRoutine(convert(), context, *rec, obj, bar), RoutineCall::Called);
    const engine::RowCounts counts = context.endCounts();
    // Taken before the comparisons so that a failure prints what the routine logged.
    const QString lines = takeLines().join('\n');
    EXPECT_EQ(table("SELECT link, s::text, r::text, w::text FROM sums ORDER BY link"), expected)
        << lines.toStdString();
    // What the routine counts as written is what the table holds.
    EXPECT_EQ(counts.written, count(QStringLiteral("sums")));
    // Agreement with the table alone would also hold at zero rows, so the number is checked
    // against the four source records too.
    EXPECT_EQ(counts.written, int(std::size(values)));
    EXPECT_EQ(counts.refused + counts.partial + counts.unknown, 0) << lines.toStdString();
    exec("DROP TABLE sums");
}
