// The run's dispatch reaches the four routines by their kinds.
#include "engine/conversiondispatch.h"
#include "routinefixture.h"

// These tests check the choice of routine in two steps: first that a group name maps to the
// expected routine name, then that a call through the dispatch really runs the routine and stores
// a balance. The first needs no database, while the second uses the shared fixture.
TEST(RoutinesDispatch, FourKindsChooseTheirRoutines)
{
    const struct {
        const char *group;
        const char *routine;
    } cases[] = {
        {"План счетов (ACCOUNTS)", "ConvertToAccounts"},
        {"Таблицы SQL Server", "ConvertToSQL"},
        {"Операции (проводки)", "ConvertToGProv"},
        {"Остатки по счетам (REST)", "ConvertToSaldo"},
    };
    // The group is streamed into the message so that a failure shows which entry of the table
    // broke.
    for (const auto &c : cases)
        EXPECT_EQ(ConversionRoutineName(QString::fromUtf8(c.group), 1),
                  QString::fromLatin1(c.routine))
            << c.group;
}

class DispatchedRoutine : public RoutineTest {};

TEST_F(DispatchedRoutine, BalancesObjectIsConvertedThroughTheDispatch)
{
    exec("INSERT INTO s_accounts (code) VALUES ('101')");
    const qint16 k = addObject("Остатки", QStringLiteral("Остатки по счетам (REST)"),
                               "Аналитические остатки", 1,
                               {{"SBS", 1}, {"MON", 2}, {"SUM_D", 3}, {"SUM_K", 4}, {"KOL", 5}});
    platform::MemoryRecordset rs({{"S", platform::adVarChar}, {"M", platform::adVarChar},
                                  {"D", platform::adDouble}, {"K", platform::adDouble},
                                  {"Q", platform::adDouble}},
                                 {{"101", "01.2024", 10.0, 0.0, 1.0}});
    // Called alone would not prove that the conversion worked, so the stored row is checked as
    // well.
    EXPECT_EQ(CallConversionRoutine(convert(), rs, object(k), bar), RoutineCall::Called);
    EXPECT_EQ(rows("SELECT restdate, sum_d FROM saldo"), QStringList({"01.2024|10"}));
}
