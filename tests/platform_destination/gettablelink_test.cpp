// os_GetTableLink on the PostgreSQL destination, as the update of a SQL table
// calls it: each key compares by its source column's ADO type, as the T-SQL
// procedure compares it (numbers as numbers, dates as dd.mm.yyyy[ hh:mi:ss],
// other values as text without trailing blanks, Null only with Null).
#include "engine/cconvert.h"
#include "engine/enginestate.h"
#include "engine/preparecommands.h"
#include "platform/command.h"
#include "schema/decl.h"
#include "scratchdestination.h"
#include "testutil.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// One key slot of the command. Numbers and dates are given as text here, so the ADO type alone
// says how the value is to be compared; a default QVariant stands for Null.
struct Key {
    const char *name;
    QVariant value;
    int type;
};

}  // namespace

TEST(GetTableLink, KeysCompareByTheirSourceType)
{
    ScratchDestination dest;
    if (!dest.available())
        GTEST_SKIP() << dest.skipReason().toStdString();
    dest.makeCurrent();
    state::engine().objConvert = std::make_shared<cConvert>();
    PrepareConvertOnce();
    ASSERT_TRUE(state::engine().bCommandsPrepared);
    dest.connection->execute(
        "CREATE TABLE keyed (link serial PRIMARY KEY, code varchar(10), amount numeric(10,2), "
        "day timestamp, note varchar(10))");
    // The table is new, so its serial column numbers these rows 1, 2 and 3 in the order listed,
    // and the cases below count on that order.
    dest.connection->execute(
        "INSERT INTO keyed (code, amount, day, note) VALUES "
        "('A1', 12.50, '2024-03-01', NULL), ('A1', 7, '2024-03-01 10:30:00', 'x'), "
        "(NULL, NULL, NULL, 'y')");

    struct Case {
        const char *label;
        // Keys of one case must all hold for the same row. CODE = A1 fits rows 1 and 2 and row 1
        // is expected; adding NOTE = x leaves row 2, adding a Null NOTE leaves row 1.
        QVector<Key> keys;
        int expected;  // 0: no such row
    } cases[] = {
        {"text", {{"CODE", "A1", adVarChar}}, 1},
        {"text with trailing blanks", {{"CODE", "A1  ", adChar}}, 1},
        {"text not found", {{"CODE", "B", adVarChar}}, 0},
        {"whole number", {{"AMOUNT", "7", adInteger}}, 2},
        {"decimal", {{"AMOUNT", "12.5", adNumeric}}, 1},
        {"double", {{"AMOUNT", "7.00", adDouble}}, 2},
        {"date", {{"DAY", "01.03.2024", adDBDate}}, 1},
        {"date and time", {{"DAY", "01.03.2024 10:30:00", adDBTimeStamp}}, 2},
        {"date not found", {{"DAY", "02.03.2024", adDate}}, 0},
        {"Null text", {{"NOTE", QVariant(), adVarChar}}, 1},
        {"Null date", {{"DAY", QVariant(), adDBTimeStamp}}, 3},
        {"Null number", {{"AMOUNT", QVariant(), adNumeric}}, 3},
        {"two keys", {{"CODE", "A1", adVarChar}, {"NOTE", "x", adVarChar}}, 2},
        {"text key and Null", {{"CODE", "A1", adVarChar}, {"NOTE", QVariant(), adVarChar}}, 1},
    };
    Command &cmd = state::engine().objConvert->cmdGetTableLink();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        cmd.activeConnection = state::connections().cnnDest;
        cmd.setValue("TABLE_NAME", "KEYED");
        // The command object is shared by all cases and keeps its parameter values between calls,
        // so all five slots are written each time. Slots past the case's keys get an empty name,
        // Null and type 0.
        for (int k = 1; k <= 5; ++k) {
            const Key key = k <= c.keys.size() ? c.keys[k - 1] : Key{"", QVariant(), 0};
            cmd.setValue(QStringLiteral("F_NAME%1").arg(k), QString::fromLatin1(key.name));
            cmd.setValue(QStringLiteral("F_VAL%1").arg(k), key.value);
            cmd.setValue(QStringLiteral("F_TYPE%1").arg(k), key.type);
        }
        cmd.execute();
        const QStringList links = dest.rows("SELECT link FROM keyed ORDER BY link");
        // Turns the 1-based row position into a real link: expected 2 reads links[1]. A position
        // past the end would give an empty string, hence 0. LINK goes through toInt as well, so a
        // Null output also counts as no row found.
        const int expected = c.expected == 0 ? 0 : links.value(c.expected - 1).toInt();
        EXPECT_EQ(cmd.value("LINK").toInt(), expected);
    }
}
