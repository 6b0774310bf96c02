// Payroll tables: one row per source row into the table of the item code, the
// employee, payment-type and income-type keys turned into LINKs, clearing in
// mode 0, and the failures that leave a column unset or a row unwritten.
#include "routinesfixture.h"

#include <QDate>

namespace {

QVector<FieldSpec> paysEmplFields()
{
    return {{"LINK_EMPL", 1, prFK}, {"LINK_PAYS", 2, prFK}, {"LINK_INC", 3, prFK},
            {"SUMMA", 4},           {"DATE_PAY", 5}};
}

const QStringList kPaysEmplColumns = {"tabn", "vo", "inc", "summa", "datepay"};
const QVector<int> kPaysEmplTypes = {platform::adVarChar, platform::adVarChar, platform::adVarChar,
                                     platform::adDouble, platform::adDBDate};

}  // namespace

TEST_F(RoutineTest, PayrollClearingModeResolvesTheThreeKeys)
{
    // The income-type dictionary of the payroll subsystem with its code field.
    exec("INSERT INTO s_objects (link, code, name, link_self, link_class, orders) VALUES "
         "(125, 'DICTIONARY_TYP_INCOMS', 'Виды доходов', 11, 2, 2), "
         "(126, 'COLUMN_CODE_T_INC', 'Код вида дохода', 125, 1, 1)");
    exec("INSERT INTO pays_empl (summa) VALUES (1)");
    const int employee =
        scalar("INSERT INTO empl (tab, org_link) VALUES ('0042', 1) RETURNING link").toInt();
    const int payment =
        scalar("INSERT INTO pays (code, name) VALUES ('P1', 'Оклад') RETURNING link").toInt();
    const int income =
        scalar("INSERT INTO diction (object, code, name) VALUES (125, '10', 'Доход') "
               "RETURNING link").toInt();
    exec("INSERT INTO diction_app (link_up, object, value) VALUES (?, 126, '2000')", {income});

    auto obj = makeObject("Начисления", ObjectGroup::Tables, "PAYS_EMPL", paysEmplFields(), 0);
    auto rec = rows(kPaysEmplColumns,
                    {{"0042  ", "P1", "2000", 1500.25, QDate(2024, 3, 1)},
                     {"0099", "P9 ", "9999", QVariant(), QVariant()}},
                    kPaysEmplTypes);
    convert().ConvertToZTax(*rec, *obj, bar);

    EXPECT_EQ(takeLines(), QStringList({"Очистка приемника PAYS_EMPL",
                                        " OK! (1 зап. удалено)",
                                        "Запись № 1",
                                        " * Находим сотрудника [tn-0042],[norg-0]",
                                        " OK! ",
                                        " * Поиск операции  [код-P1]",
                                        " OK! ",
                                        "Запись № 2",
                                        " * Находим сотрудника [tn-0099],[norg-0]",
                                        "!!! Сотр. не найден",
                                        " * Поиск операции  [код-P9]",
                                        "!!! Операция не найдена"}));
    EXPECT_EQ(table("SELECT link_empl, link_pays, link_inc, summa::text, date_pay::date "
                    "FROM pays_empl ORDER BY link"),
              QStringList({QString("%1|%2|%3|1500.25|2024-03-01").arg(employee).arg(payment)
                               .arg(income),
                           "0|0|0|NULL|NULL"}));
    EXPECT_EQ(bar.max, 3);
    EXPECT_EQ(bar.current, 2);
}

TEST_F(RoutineTest, PayrollAddingAndUpdateModesDeleteNothing)
{
    for (quint8 mode : {1, 2}) {
        SCOPED_TRACE(mode);
        exec("DELETE FROM pays");
        exec("INSERT INTO pays (code, name) VALUES ('A', 'Старая')");
        auto obj = makeObject("Виды оплат", ObjectGroup::Tables, "PAYS",
                              {{"CODE", 1}, {"NAME", 2}}, mode);
        convert().ConvertToZTax(*rows({"c", "n"}, {{"B", "Новая"}}), *obj, bar);
        EXPECT_EQ(takeLines(), QStringList({"Запись № 1"}));
        EXPECT_EQ(table("SELECT code, name FROM pays ORDER BY link"),
                  QStringList({"A|Старая", "B|Новая"}));
    }
}

// A column that no field claims, and a foreign key no look-up serves, each cost a
// failure line and leave their column unset; the row is still written.
TEST_F(RoutineTest, PayrollColumnFailuresLeaveTheColumnUnset)
{
    auto obj = makeObject("Начисления", ObjectGroup::Tables, "PAYS_EMPL",
                          {{"SUMMA", 1, prFK}, {"DATE_PAY", 2}}, 1);
    auto rec = rows({"summa", "datepay", "extra"}, {{100, QDate(2024, 5, 1), "x"}},
                    {platform::adInteger, platform::adDBDate, platform::adVarChar});
    convert().ConvertToZTax(*rec, *obj, bar);
    EXPECT_EQ(takeLines(),
              QStringList({"Запись № 1",
                           "Сбой при добавлении в PAY.Нет поиска ссылки для поля SUMMA",
                           "Сбой при добавлении в PAY.Поле 0 не найдено в таблице"}));
    EXPECT_EQ(table("SELECT summa, date_pay::date FROM pays_empl"),
              QStringList({"NULL|2024-05-01"}));
}

// A value the column cannot take is never cut: that row is not written, the
// rows around it are.
TEST_F(RoutineTest, PayrollRowWithARefusedValueIsNotWritten)
{
    const QString longName(101, QChar(0x042F));
    auto obj = makeObject("Виды оплат", ObjectGroup::Tables, "PAYS", {{"CODE", 1}, {"NAME", 2}}, 1);
    auto rec = rows({"c", "n"}, {{"P1", "Оклад"}, {"P2", longName}, {"P3", "Премия"}});
    convert().ConvertToZTax(*rec, *obj, bar);
    const QString refused = "Поле name: значение длиннее 100 симв. (101): \"" + longName
                            + "\" (столбец источника n)";
    EXPECT_EQ(takeLines(), QStringList({"Запись № 1", "Запись № 2",
                                        "Сбой при добавлении в PAY." + refused,
                                        "Сбой при добавлении в PAY.Запись не добавлена: " + refused,
                                        "Запись № 3"}));
    EXPECT_EQ(table("SELECT code, name FROM pays ORDER BY link"),
              QStringList({"P1|Оклад", "P3|Премия"}));
}

// A table the destination does not have: every step fails with its own line and
// the rows are still counted through; nothing is written anywhere.
TEST_F(RoutineTest, PayrollMissingTableFailsEveryStep)
{
    auto obj = makeObject("Нет", ObjectGroup::Tables, "NO_SUCH_TABLE", {{"CODE", 1}}, 1);
    convert().ConvertToZTax(*rows({"c"}, {{"1"}, {"2"}}), *obj, bar);
    const QStringList lines = takeLines();
    ASSERT_EQ(lines.size(), 9);
    EXPECT_TRUE(lines[0].startsWith("Сбой при добавлении в PAY.")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("no_such_table")) << lines[0].toStdString();
    const QStringList perRow = {"Сбой при добавлении в PAY.Таблица приемника не открыта",
                                "Сбой при добавлении в PAY.Нет текущей записи",
                                "Сбой при добавлении в PAY.Нет текущей записи"};
    EXPECT_EQ(lines.mid(1), QStringList({"Запись № 1"}) + perRow + QStringList({"Запись № 2"})
                                + perRow);
    EXPECT_EQ(bar.current, 2);
}
