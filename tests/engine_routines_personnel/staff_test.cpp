// Staff schedule: cells through os_InsertToStaff, clearing of STAFF_HEAD in mode
// 0, result codes logged, and the failures that end the routine.
#include "routinesfixture.h"

#include <QDate>

using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

// The separator the routine logs ahead of each record line; the expected lists compare whole
// lines, so its length of 66 matters.
const QString kLine66 = QString(66, '-');

// Each pos is the 1-based column of kStaffColumns that feeds the field, so the two lists must keep
// the same order. A field's number is its index here plus one: DATE_END is number 9 at index 8.
QVector<FieldSpec> staffFields()
{
    return {{"SUBDIV", 1},   {"SUBDIVNAME", 2}, {"POST", 3},       {"POSTNAME", 4},
            {"OKLAD", 5},    {"ETS", 6},        {"NUM_STAKE", 7},  {"DATE_BEGIN", 8},
            {"DATE_END", 9}};
}

// These names appear in the failure texts ("столбец источника otd") although makeObject names the
// fields f1, f2 and so on, so the texts take them from the recordset.
const QStringList kStaffColumns = {"otd", "otdname", "dol", "dolname", "oklad",
                                   "ets", "stav", "dbeg", "dend"};
// Parallel to kStaffColumns; rows() would make a column past the end of this list text.
const QVector<int> kStaffTypes = {platform::adVarChar, platform::adVarChar, platform::adVarChar,
                                  platform::adVarChar, platform::adDouble,  platform::adInteger,
                                  platform::adDouble,  platform::adDBDate,  platform::adDBDate};

// One source row in the order of kStaffColumns. The closing date is an empty QVariant, which
// reaches DATE_END as NULL.
QVector<QVariant> cell(const QVariant &subdiv, const QVariant &oklad = 15000.5)
{
    return {subdiv, "Бухгалтерия", "12", "Бухгалтер", oklad, 7, 1.5, QDate(2024, 1, 1), QVariant()};
}

}  // namespace

TEST_F(RoutineTest, StaffClearingModeEmptiesStaffHeadAndFilesEveryCell)
{
    // Gives the clearing one row to delete, hence the count of 1 in the log. The row has no links,
    // so the joined query below would not list it.
    exec("INSERT INTO staff_head (oklad) VALUES (1)");
    auto obj = makeObject("Штат", ObjectGroup::Staff, "STAFF", staffFields(), 0);
    // The second cell has no subdivision: the procedure answers with its step 1.
    auto rec = rows(kStaffColumns, {cell("01"), cell(""), cell("02", QVariant())}, kStaffTypes);
    convert().ConvertToStaff(*rec, *obj, bar);

    // A step number returned by the procedure is logged and the loop goes on: record 2 fails at
    // step 1, record 3 is still filed.
    EXPECT_EQ(takeLines(), QStringList({"Очистка таблицы STAFF_HEAD", " OK! (1 зап. удалено)",
                                        "Добавление записей в STAFF", kLine66, "Запись № 1",
                                        " OK! ", kLine66, "Запись № 2", "Сбой на шаге 1", kLine66,
                                        "Запись № 3", " OK! "}));
    // The casts to text show the stored scale, so 15000.5 comes back as 15000.50. The empty salary
    // of the third cell is stored as NULL, not as zero.
    EXPECT_EQ(table("SELECT s.code, s.name, p.code, p.name, h.oklad::text, h.ets, h.num_stake::text, "
                    "h.date_begin::date, h.date_end FROM staff_head h "
                    "JOIN subdiv s ON s.link = h.subdiv_link JOIN posts p ON p.link = h.post_link "
                    "ORDER BY h.link"),
              QStringList({"01|Бухгалтерия|12|Бухгалтер|15000.50|7|1.50|2024-01-01|NULL",
                           "02|Бухгалтерия|12|Бухгалтер|NULL|7|1.50|2024-01-01|NULL"}));
    EXPECT_EQ(bar.min, 0);
    // One more than the three source rows; the bar is left at 3, the refused row included.
    EXPECT_EQ(bar.max, 4);
    EXPECT_EQ(bar.current, 3);
}

TEST_F(RoutineTest, StaffAddingAndUpdateModesDeleteNothing)
{
    for (quint8 mode : {1, 2}) {
        SCOPED_TRACE(mode);
        // Both modes run against the same scratch table, so each pass starts again from the single
        // seeded row.
        exec("DELETE FROM staff_head");
        exec("INSERT INTO staff_head (oklad) VALUES (1)");
        auto obj = makeObject("Штат", ObjectGroup::Staff, "STAFF", staffFields(), mode);
        auto rec = rows(kStaffColumns, {cell("01")}, kStaffTypes);
        convert().ConvertToStaff(*rec, *obj, bar);
        EXPECT_EQ(takeLines(), QStringList({"Добавление записей в STAFF", kLine66, "Запись № 1",
                                            " OK! "}));
        // The seeded row plus the new cell; a clearing would leave 1.
        EXPECT_EQ(count("staff_head"), 2);
    }
}

// Clearing does not depend on the source having rows: the adding heading is still logged, with no
// record after it.
TEST_F(RoutineTest, StaffWithoutRowsStillClearsInModeZero)
{
    exec("INSERT INTO staff_head (oklad) VALUES (1)");
    auto obj = makeObject("Штат", ObjectGroup::Staff, "STAFF", staffFields(), 0);
    auto rec = rows(kStaffColumns, {}, kStaffTypes);
    convert().ConvertToStaff(*rec, *obj, bar);
    EXPECT_EQ(takeLines(), QStringList({"Очистка таблицы STAFF_HEAD", " OK! (1 зап. удалено)",
                                        "Добавление записей в STAFF"}));
    EXPECT_EQ(count("staff_head"), 0);
}

// A failure ends the routine at the row where it happens, with a line and a box;
// nothing of that row or of later rows is filed, and no value is cut.
TEST_F(RoutineTest, StaffFailureEndsTheObject)
{
    struct Case {
        const char *name;
        int field;           // field whose code is replaced (0: none)
        QString code;
        QVariant subdiv;
        QVariant oklad;
        QString description;
    };
    // Codes are matched exactly, so lower case or a trailing blank counts as a missing mapping.
    // The limits are passed narrowly: 7 characters against 6, and 9 digits before the point where
    // numeric(10,2) holds 8.
    const Case cases[] = {
        {"mapping missing", 9, "DATE_END_X", "01", 100, "Нет поля источника для поля DATE_END"},
        {"code in lower case", 1, "subdiv", "01", 100, "Нет поля источника для поля SUBDIV"},
        {"code with a blank", 1, "SUBDIV ", "01", 100, "Нет поля источника для поля SUBDIV"},
        {"text longer than the parameter", 0, "", "1234567", 100,
         "Параметр SUBDIV: значение длиннее 6 симв. (7): \"1234567\" (столбец источника otd)"},
        {"salary no number", 0, "", "01", "много",
         "Параметр OKLAD: значение \"много\" не является числом (столбец источника oklad)"},
        {"salary too large", 0, "", "01", 123456789.0,
         "Параметр OKLAD: значение 123456789.00 не помещается в numeric(10,2) (столбец источника "
         "oklad)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM staff_head");
        QVector<FieldSpec> fields = staffFields();
        // Case numbers fields from 1, the vector from 0.
        if (c.field > 0)
            fields[c.field - 1].code = c.code;
        auto obj = makeObject("Штат", ObjectGroup::Staff, "STAFF", fields, 1);
        // The second row is valid: had the routine gone on after the failure, it would be filed
        // and the count below would be 1.
        auto rec = rows(kStaffColumns, {cell(c.subdiv, c.oklad), cell("02")}, kStaffTypes);
        prompt.expect({"Сбой при добавлении в STAFF.\n" + c.description, "Добавление в STAFF",
                       PromptIcon::Critical, PromptButtons::Ok},
                      PromptAnswer::Ok);
        convert().ConvertToStaff(*rec, *obj, bar);
        // The log joins heading and description directly, while the box puts a line break between
        // them.
        EXPECT_EQ(takeLines(), QStringList({"Добавление записей в STAFF", kLine66, "Запись № 1",
                                            "Сбой при добавлении в STAFF." + c.description}));
        EXPECT_EQ(count("staff_head"), 0);
        prompt.verifyDone();
    }
}
