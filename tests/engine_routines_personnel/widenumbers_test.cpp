// N values at the full width of their fields, read from a DBF file through the
// folder connection, reach numeric columns of a destination table with every digit.
#include "routinesfixture.h"

#include "dbf/dbffolderconnection.h"
#include "dbffixtures.h"
#include "engine/conversiondispatch.h"

#include <QTemporaryDir>

TEST_F(RoutineTest, WideDbfNumbersReachNumericColumnsWithEveryDigit)
{
    exec("DROP TABLE IF EXISTS sums");
    exec("CREATE TABLE sums (link integer, s numeric(17,2), r numeric(19,4), w numeric(20,0))");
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
    auto obj = makeObject(QStringLiteral("Суммы"), ObjectGroup::SqlTables, QStringLiteral("SUMS"),
                          {{"LINK", 1}, {"S", 2}, {"R", 3}, {"W", 4}}, 1);
    platform::DbfFolderConnection folder(source.path());
    auto rec = folder.openRecordset(QStringLiteral("SELECT ID, S, R, W FROM sums ORDER BY ID"));
    CallConversionRoutine(convert(), *rec, *obj, bar);
    EXPECT_EQ(table("SELECT link, s::text, r::text, w::text FROM sums ORDER BY link"), expected)
        << takeLines().join('\n').toStdString();
    exec("DROP TABLE sums");
}
