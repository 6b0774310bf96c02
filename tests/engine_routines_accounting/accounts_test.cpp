// The chart of accounts: sub-accounts and analytic attributes, the clearing,
// the triggers of S_ACCOUNTS switched off for the load, and the failure question.
#include "routinefixture.h"

using platform::MemoryRecordset;
using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

// The tests describe an import object with addObject, run ConvertToAccounts over an in-memory
// recordset, and compare the protocol lines and the rows left in the destination. The mappings
// name their source columns by number, so the mapping helper and the row helper have to agree on
// column order. Where a failure is expected, the answers to the prompt are scripted before the
// run, because the answer decides whether the routine goes on. Several tests finish by asking the
// database whether the trigger is enabled again, since a run that left it off would affect later
// writes.
const QString kKind = QStringLiteral("План счетов (ACCOUNTS)");

QString ap(int k)
{
    // The two letters come from different alphabets, so a code typed with both in one alphabet
    // looks the same but compares unequal.
    return QStringLiteral("A\u041F") + QString::number(k);  // Latin A, Cyrillic Pe
}

// Column numbers count from 1. The fixed fields read columns 1 to 7 and attribute k reads column 7
// + k, so the third attribute comes from column 10.
QVector<Mapping> subAccountMappings()
{
    QVector<Mapping> m = {{"CODE", 1},   {"OBJECT_TASK", 2}, {"NAME", 3},    {"OBJECT_TYPE", 4},
                          {"KSU", 5},    {"ORDERS", 6},      {"ZABALANS", 7}};
    for (int k = 1; k <= 7; ++k)
        m.append({ap(k), qint16(7 + k)});
    return m;
}

MemoryRecordset subAccountRows(QVector<QVector<QVariant>> rows)
{
    // This order must match the numbers in subAccountMappings: OBJECT_TASK has number 2 and reads
    // TASK, although the names differ. The column names matter too, as failure texts quote them.
    QVector<MemoryRecordset::Column> columns = {
        {"CODE", platform::adVarChar},    {"TASK", platform::adVarChar},
        {"NAME", platform::adVarChar},    {"TYPE", platform::adVarChar},
        {"KSU", platform::adInteger},     {"ORDERS", platform::adInteger},
        {"ZAB", platform::adInteger}};
    for (int k = 1; k <= 7; ++k)
        columns.append({QStringLiteral("AP%1").arg(k), platform::adVarChar});
    // Tests may list only the leading values of a row. A row of three gets eleven null variants
    // here, and one longer than 14 would be cut. The rows are a by-value copy, so the caller's
    // list keeps its length.
    for (auto &row : rows)
        row.resize(14);
    return MemoryRecordset(columns, rows);
}


}  // namespace

class Accounts : public RoutineTest {
protected:
    QString triggerEnabled()
    {
        // PostgreSQL stores 'O' for a trigger that is enabled and 'D' for one that is disabled.
        // With no such trigger the result is an empty string, which fails the comparison with "O"
        // as well.
        return rows("SELECT tgenabled FROM pg_trigger WHERE tgname = 's_accounts_changed'").join(',');
    }
};

TEST_F(Accounts, SubAccountsClearedThenAddedWithTriggersOff)
{
    exec("INSERT INTO s_accounts (code, name) VALUES ('OLD1', 'a'), ('OLD2', 'b')");
    // With 0 as the fourth argument the run clears the table first; the tests that pass 1 or 2
    // expect no clearing lines.
    const qint16 k = addObject("Счета", kKind, "Субсчета", 0, subAccountMappings());
    // The first row's last three values fill AP1 to AP3 with KBK, null and EKR. The blanks around
    // 101 and EKR must be gone from both the protocol and the tables.
    MemoryRecordset rs = subAccountRows({
        {"101 ", "T1", "Основные средства", "A", 1, 2, 0, "KBK", QVariant(), "  EKR "},
        {"201", "T2", QVariant(), "P", QVariant(), 3, 1},
    });

    convert().ConvertToAccounts(rs, object(k), bar);

    // The clearing is logged before the triggers go off, and they come back on only after the last
    // row.
    EXPECT_EQ(protocol(), QStringList({
                              "Очистка приемника",
                              " OK! (2 зап. удалено)",
                              "Отключаем триггеры в S_ACCOUNTS",
                              "Запись № 1",
                              "Добавление субсчета в ACCOUNTS: 101",
                              " OK! ",
                              "Запись № 2",
                              "Добавление субсчета в ACCOUNTS: 201",
                              " OK! ",
                              "Включаем триггеры в S_ACCOUNTS",
                          }));
    // Written while the change-stamp trigger was off: no stamp.
    EXPECT_EQ(rows("SELECT code, name, object_task, object_type, ksu, orders, zabalans, "
                   "changed FROM s_accounts ORDER BY code"),
              QStringList({"101|Основные средства|T1|A|1|2|0|NULL", "201|NULL|T2|P|NULL|3|1|NULL"}));
    // A null attribute writes no row and does not shift the others: AP2 is skipped and EKR keeps
    // number 3. Account 201 has no attributes, so the join leaves it out.
    EXPECT_EQ(rows("SELECT a.code, p.num, p.dictioncode FROM s_accounts_ap p "
                   "JOIN s_accounts a ON a.link = p.link_up ORDER BY 1, 2"),
              QStringList({"101|1|KBK", "101|3|EKR"}));
    EXPECT_EQ(triggerEnabled(), "O");
    EXPECT_EQ(bar.value(), 2);
    // Switched on again: a new row gets its stamp.
    exec("INSERT INTO s_accounts (code) VALUES ('X')");
    // This checks that the trigger really fires, beyond its flag in the catalogue. The boolean
    // true reads back as 1.
    EXPECT_EQ(rows("SELECT changed IS NOT NULL FROM s_accounts WHERE code = 'X'"), QStringList({"1"}));
}

TEST_F(Accounts, AnalyticAttributesAndOtherSubKinds)
{
    exec("INSERT INTO s_accounts (code) VALUES ('101')");
    const qint16 k = addObject("Признаки", kKind, "Аналитические признаки", 1,
                               {{"LINK_UP", 1}, {"OBJECT", 2}});
    // Account 101 exists and 999 does not, so one row can be linked and the other cannot.
    MemoryRecordset rs({{"SBS", platform::adVarChar}, {"CODE", platform::adVarChar}},
                       {{"101", "KBK"}, {"999", "EKR"}});
    convert().ConvertToAccounts(rs, object(k), bar);
    // An unknown account is logged as not added and the run goes on. It is not treated as a
    // failure, so no question is expected here.
    EXPECT_EQ(protocol(), QStringList({
                              "Отключаем триггеры в S_ACCOUNTS",
                              "Запись № 1",
                              "Добавление ан. признака в ACCOUNTS",
                              " OK! ",
                              "Запись № 2",
                              "Добавление ан. признака в ACCOUNTS",
                              "Не добавлен",
                              "Включаем триггеры в S_ACCOUNTS",
                          }));
    // The stored LINK_UP is the link of account 101, which is 1, and not the code given in the
    // source.
    EXPECT_EQ(rows("SELECT link_up, code FROM s_accounts_app"), QStringList({"1|KBK"}));

    // Any other sub-kind, here in update mode: only the row and trigger lines.
    state::engine().objProtokol->setFileName(QStringLiteral("other.txt"));
    // This sub-kind differs from the sub-accounts one only in its lower-case first letter, so the
    // match is case-sensitive. The protocol was moved to a new file just before, which keeps the
    // first run's lines out of the comparison below.
    const qint16 other = addObject("Другое", kKind, "субсчета", 2, {{"CODE", 1}});
    MemoryRecordset two({{"CODE", platform::adVarChar}}, {{"1"}, {"2"}});
    convert().ConvertToAccounts(two, object(other), bar);
    EXPECT_EQ(protocol(), QStringList({"Отключаем триггеры в S_ACCOUNTS", "Запись № 1",
                                       "Запись № 2", "Включаем триггеры в S_ACCOUNTS"}));
    // Both source rows were walked through, yet the table still holds just the account inserted at
    // the start.
    EXPECT_EQ(rows("SELECT count(*) FROM s_accounts"), QStringList({"1"}));
}

TEST_F(Accounts, FailedRowIsNotWrittenAndYesGoesOn)
{
    ScriptedPrompt prompt;
    // The CODE parameter holds four characters, so "12345" with five fails before anything is
    // stored. The column named at the end is the one from the source recordset.
    const QString tooLong = QStringLiteral(
        "Параметр CODE: значение длиннее 4 симв. (5): \"12345\" (столбец источника CODE)");
    // The prompt puts a line break between the heading and the cause; the protocol line further
    // down joins the same two texts without one.
    prompt.expect({QStringLiteral("Сбой при добавлении в ACCOUNTS.\n") + tooLong
                       + QStringLiteral("\nПродолжить"),
                   QStringLiteral("Добавление в ACCOUNTS"), PromptIcon::Critical,
                   PromptButtons::YesNo},
                  PromptAnswer::Yes);
    const qint16 k = addObject("Счета", kKind, "Субсчета", 1, subAccountMappings());
    MemoryRecordset rs = subAccountRows({{"12345", "T1", "Длинный"}, {"102", "T2", "Второй"}});
    convert().ConvertToAccounts(rs, object(k), bar);
    prompt.verifyDone();
    // The failed row has no " OK! " line, and after Yes the loop carries on with record 2.
    EXPECT_EQ(protocol(), QStringList({
                              "Отключаем триггеры в S_ACCOUNTS",
                              "Запись № 1",
                              "Добавление субсчета в ACCOUNTS: 12345",
                              "Сбой при добавлении в ACCOUNTS." + tooLong,
                              "Запись № 2",
                              "Добавление субсчета в ACCOUNTS: 102",
                              " OK! ",
                              "Включаем триггеры в S_ACCOUNTS",
                          }));
    EXPECT_EQ(rows("SELECT code, name FROM s_accounts"), QStringList({"102|Второй"}));
    EXPECT_EQ(triggerEnabled(), "O");
}

TEST_F(Accounts, MissingMappingsAskPerParameterAndNoEndsWithTriggersOn)
{
    // The fixed field set of the analytic sub-kind has no LINK_UP and OBJECT.
    QVector<Mapping> mappings;
    // Only attribute codes are mapped, so neither of the two parameters the sub-kind needs has a
    // source column.
    for (int k = 1; k <= 7; ++k)
        mappings.append({ap(k), qint16(k)});
    const qint16 k = addObject("Признаки", kKind, "Аналитические признаки", 1, mappings);
    QVector<MemoryRecordset::Column> columns;
    for (int c = 1; c <= 7; ++c)
        columns.append({QStringLiteral("C%1").arg(c), platform::adVarChar});
    // Every cell has a value, so the failures can come only from the missing mappings and not from
    // nulls.
    MemoryRecordset rs(columns, {QVector<QVariant>(7, "x"), QVector<QVariant>(7, "y")});

    ScriptedPrompt prompt;
    const QString noLinkUp = QStringLiteral("Нет поля источника для поля приемника \"LINK_UP\"");
    const QString noObject = QStringLiteral("Нет поля источника для поля приемника \"OBJECT\"");
    auto box = [](const QString &text) {
        return platform::PromptRequest{QStringLiteral("Сбой при добавлении в ACCOUNTS.\n") + text
                                           + QStringLiteral("\nПродолжить"),
                                       QStringLiteral("Добавление в ACCOUNTS"),
                                       PromptIcon::Critical, PromptButtons::YesNo};
    };
    // Yes moves on to the next parameter of the same row, so row 1 asks twice. No at the first
    // question of row 2 ends the run, and OBJECT is not asked about again.
    prompt.expect(box(noLinkUp), PromptAnswer::Yes);
    prompt.expect(box(noObject), PromptAnswer::Yes);
    prompt.expect(box(noLinkUp), PromptAnswer::No);
    convert().ConvertToAccounts(rs, object(k), bar);
    prompt.verifyDone();
    EXPECT_EQ(protocol(), QStringList({
                              "Отключаем триггеры в S_ACCOUNTS",
                              "Запись № 1",
                              "Добавление ан. признака в ACCOUNTS",
                              "Сбой при добавлении в ACCOUNTS." + noLinkUp,
                              "Сбой при добавлении в ACCOUNTS." + noObject,
                              "Запись № 2",
                              "Добавление ан. признака в ACCOUNTS",
                              "Сбой при добавлении в ACCOUNTS." + noLinkUp,
                              "Включаем триггеры в S_ACCOUNTS",
                          }));
    // Answering Yes does not rescue a row: record 1 lacks both parameters and is not written.
    EXPECT_EQ(rows("SELECT count(*) FROM s_accounts_app"), QStringList({"0"}));
    // Stopping on No must still pass through the step that enables the trigger.
    EXPECT_EQ(triggerEnabled(), "O");
}

TEST_F(Accounts, NoRowsStillClearsAndSwitchesTriggers)
{
    exec("INSERT INTO s_accounts (code) VALUES ('1')");
    const qint16 k = addObject("Счета", kKind, "Субсчета", 0, subAccountMappings());
    MemoryRecordset rs = subAccountRows({});
    convert().ConvertToAccounts(rs, object(k), bar);
    // The one existing account is deleted and no record lines appear, so clearing and switching do
    // not depend on the source having rows.
    EXPECT_EQ(protocol(), QStringList({"Очистка приемника", " OK! (1 зап. удалено)",
                                       "Отключаем триггеры в S_ACCOUNTS",
                                       "Включаем триггеры в S_ACCOUNTS"}));
    EXPECT_EQ(triggerEnabled(), "O");
}
