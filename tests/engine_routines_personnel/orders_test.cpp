// Personnel orders: headers through os_MakeDoc, item rows with the employee found
// through the diagram relation (or added for a new person), the staff-schedule
// cell, the header LINK and the new-person flag; clearing in mode 0, the refusal
// of mode 2, and the failures that cancel a pending item row.
#include "routinesfixture.h"
#include "dbftables.h"
#include "schema/objectlistmodel.h"
#include "editorobjects.h"
#include "schema/fieldlookups.h"

#include "engine/conversiondispatch.h"
#include "engine/routinesteps.h"
#include "engine/runcontext.h"
#include "platform/apperror.h"
#include "seams.h"

#include <QDate>

using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

// Opens the block of each source row in the protocol, which makes it the mark for "the next row
// has started" in the failure tests.
const QString kLine30 = QString(30, '-');

// Field numbers equal the SELECT positions 1 to 10. The diagram relation made in useObject counts
// on EMPL_LINK being number 5, and the failure tests change entries by index, one less than the
// field number: index 8 is DATE_BEGIN, index 9 is NOTE.
QVector<FieldSpec> moveFields()
{
    return {{"ORDER_TYPE", 1}, {"NUMBER", 2},      {"DATE", 3},     {"COMMENT", 4},
            {"EMPL_LINK", 5, prFK}, {"STAFF_LINK", 6}, {"ORDER_LINK", 7}, {"NEW_FACE", 8},
            {"DATE_BEGIN", 9}, {"NOTE", 10}};
}

// Names and types are two parallel lists in the order of moveFields; a column moved in one has to
// be moved in the other and in move() too.
const QStringList kMoveColumns = {"vid", "nom", "dat", "comm", "empl", "staff", "ord", "nf",
                                  "dbeg", "note"};
const QVector<int> kMoveTypes = {platform::adInteger, platform::adVarChar, platform::adDBDate,
                                 platform::adVarChar, platform::adVarChar, platform::adVarChar,
                                 platform::adVarChar, platform::adVarChar, platform::adDBDate,
                                 platform::adVarChar};

// One source row. The date goes in twice, as the order's date and as DATE_BEGIN. The places of
// ORDER_LINK and NEW_FACE get empty text, because the routine supplies them itself: the expected
// rows hold the header's link and 0 or 1. The employee text reads tab number first and the staff
// text reads post, subdivision, salary.
QVector<QVariant> move(int type, const QString &number, const QDate &date, const QString &employee,
                       const QString &staff, const QVariant &note)
{
    return {type, number, date, "Комментарий", employee, staff, "", "", date, note};
}

}  // namespace

class OrdersTest : public RoutineTest {
protected:
    void SetUp() override
    {
        RoutineTest::SetUp();
        if (IsSkipped())
            return;
        // The one employee known beforehand. Links come from the database, so the tests keep what
        // RETURNING gives and build the expected lines from it.
        employee = scalar("INSERT INTO empl (tab, org_link) VALUES ('0042', 1) RETURNING link")
                       .toInt();
        const int subdiv =
            scalar("INSERT INTO subdiv (code, name) VALUES ('010', 'Отдел') RETURNING link").toInt();
        const int post =
            scalar("INSERT INTO posts (code, name) VALUES ('005', 'Инженер') RETURNING link").toInt();
        // The single staff cell the texts can lead to: post '005', subdivision '010', salary
        // 12000. It starts in 2020, ahead of the 2024 dates of the orders that look for it.
        staff = scalar("INSERT INTO staff_head (subdiv_link, post_link, oklad, date_begin) "
                       "VALUES (?, ?, 12000, '2020-01-01') RETURNING link",
                       {subdiv, post}).toInt();
    }

    // The orders object (1) and the employees table it refers to (2), with the
    // diagram relation from its EMPL_LINK field to the tab-number column of EMPL.
    std::shared_ptr<cIObject> useObject(quint8 mode, const QVector<FieldSpec> &fields = moveFields(),
                                        const QString &table = "ITEM_MOVE")
    {
        // The routine gets the returned object directly, while the relations name objects by their
        // place in the schema, so both must describe the same one.
        auto obj = makeObject("Приказы", ObjectGroup::Orders, table, fields, mode);
        // The destination's table put on the diagram: its key is the column's position.
        auto employees = makeObject("Сотрудники", ObjectGroup::SqlTables, "EMPL", {}, 1);
        employees->setLocation(kLocationExternal);
        auto &shema = state::schema();
        // The schema's lists count from 1, which is why place 0 is empty here and in
        // DiagrRelations, and why the counts are one less than the sizes. Assigning whole lists,
        // not appending, lets a test call useObject in a loop without objects piling up.
        shema.IObjects = {nullptr, obj, employees};
        shema.nIObjectCount = 2;
        DiagrRelation relation;
        relation.DGR_LOBJECT = 1;
        relation.DGR_ROBJECT = 2;
        // Field 5 is EMPL_LINK in moveFields. A test that passes its own field list has to keep it
        // in that place.
        relation.DGR_FK = 5;
        relation.DGR_PK = 2;  // EMPL.TAB
        shema.DiagrRelations = {DiagrRelation(), relation};
        shema.nDiagrRelCount = 1;
        return obj;
    }

    // Sorting by link gives the order of writing, so the expected list follows the source rows.
    // Null and empty text look different here: a Null note reads "NULL", an empty one leaves
    // nothing after the last bar.
    QStringList items()
    {
        return table("SELECT active, empl_link, staff_link, order_link, new_face, "
                     "date_begin::date, note FROM item_move ORDER BY link");
    }

    int employee = 0;
    int staff = 0;
};

TEST_F(OrdersTest, ClearingModeWritesHeadersAndItemRows)
{
    // This row must survive with active set to 0: old item rows are switched off, not deleted.
    exec("INSERT INTO item_move (active, note) VALUES (1, 'старая')");
    // One header of each of two types. Clearing ITEM_MOVE must take the type 1 header and leave
    // the type 5 one.
    exec("INSERT INTO orders (type, number) VALUES (1, 'старый'), (5, 'командировка')");
    auto obj = useObject(0);
    // Row 1 has blanks to trim after the number and the last name part. Row 2 is an unknown person
    // whose tab number keeps its blank, whose text after the fourth bar stays with the last part,
    // and whose "5|10" must find the same cell as "005|010". Row 3 has another type and a staff
    // cell that does not exist.
    auto rec = rows(kMoveColumns,
                    {move(1, "П-1 ", QDate(2024, 2, 1), "0042|Иванов|Иван|Иванович  ",
                          "005|010|12000", "примечание"),
                     move(1, "П-2", QDate(2024, 2, 2), "0077 |Петров|Пётр|Петрович|мл.",
                          "5|10|12000", QVariant()),
                     move(3, "У-1", QDate(2024, 2, 3), "0042|Иванов|Иван|Иванович",
                          "9|9|1", "")},
                    kMoveTypes);
    convert().ConvertToDoc(*rec, *obj, bar);

    // Read back by number without the trailing blank that "П-1 " had in the source, so these
    // look-ups already depend on the number being stored trimmed.
    const int header1 = scalar("SELECT link FROM orders WHERE number = 'П-1'").toInt();
    const int header2 = scalar("SELECT link FROM orders WHERE number = 'П-2'").toInt();
    const int header3 = scalar("SELECT link FROM orders WHERE number = 'У-1'").toInt();
    // Here the blank is part of the search: the tab number '0077 ' is stored as it stands between
    // the bars.
    const int added = scalar("SELECT link FROM empl WHERE tab = '0077 '").toInt();
    // With a header or the new employee missing, the link would be 0 and the long comparisons
    // below would only bury the reason.
    ASSERT_GT(header1, 0);
    ASSERT_GT(added, 0);
    const QString e = QString::number(employee);
    const QString s = QString::number(staff);
    // The order of steps is part of what is checked: employee text first, then the header, then
    // the item fields. The header has to come first, since the item row stores its link. A staff
    // cell that is not found is only noted, and the row goes on.
    EXPECT_EQ(takeLines(), QStringList({
        "",
        "Добавление данных  с предварительной очисткой",
        "Сброс признака ACTIVE для приказов ITEM_MOVE",
        " OK! (1 зап. обновлено)",
        "Очистка ORDERS для приказов ITEM_MOVE",
        " OK! (1 зап. удалено)",
        kLine30,
        "Запись № 1",
        "Определение информации о сотруднике:",
        "Исходная строка: 0042|Иванов|Иван|Иванович  ",
        "Таб. номер: 0042",
        "FM: Иванов",
        "IM: Иван",
        "OT: Иванович",
        "Обработка приказа №П-1  от 01.02.2024",
        "Заголовок приказа создан",
        " * Поиск ссылки для [EMPL_LINK] = '0042' в таблице 'EMPL'",
        " Ссылка получена - " + e,
        " * Определение ссылки на ячейку штатного расписания",
        " Код должности: 5",
        " Код отдела: 10",
        " ОК! Ссылка найдена. [" + s + "]",
        " * Добавление в [DATE_BEGIN] значение [01.02.2024]",
        " * Добавление в [NOTE] значение [примечание]",
        kLine30,
        "Запись № 2",
        "Определение информации о сотруднике:",
        "Исходная строка: 0077 |Петров|Пётр|Петрович|мл.",
        "Таб. номер: 0077 ",
        "FM: Петров",
        "IM: Пётр",
        "OT: Петрович|мл.",
        "Обработка приказа №П-2 от 02.02.2024",
        "Заголовок приказа создан",
        " * Поиск ссылки для [EMPL_LINK] = '0077 ' в таблице 'EMPL'",
        " Ссылка получена - " + QString::number(added),
        " * Определение ссылки на ячейку штатного расписания",
        " Код должности: 5",
        " Код отдела: 10",
        " ОК! Ссылка найдена. [" + s + "]",
        " * Добавление в [DATE_BEGIN] значение [02.02.2024]",
        " * Добавление в [NOTE] значение []",
        kLine30,
        "Запись № 3",
        "Определение информации о сотруднике:",
        "Исходная строка: 0042|Иванов|Иван|Иванович",
        "Таб. номер: 0042",
        "FM: Иванов",
        "IM: Иван",
        "OT: Иванович",
        "Обработка приказа №У-1 от 03.02.2024",
        "Заголовок приказа создан",
        " * Поиск ссылки для [EMPL_LINK] = '0042' в таблице 'EMPL'",
        " Ссылка получена - " + e,
        " * Определение ссылки на ячейку штатного расписания",
        " Код должности: 9",
        " Код отдела: 9",
        " !!! Ссылка не найдена",
        " * Добавление в [DATE_BEGIN] значение [03.02.2024]",
        " * Добавление в [NOTE] значение []",
        " OK! ",
    }));
    // The flag of the last but two columns is 1 for the person added during the run and 0 for the
    // two rows of the known employee. The third row is written with a Null staff link, because a
    // missing cell does not cancel it.
    EXPECT_EQ(items(), QStringList({
        "0|NULL|NULL|NULL|NULL|NULL|старая",
        QString("1|%1|%2|%3|0|2024-02-01|примечание").arg(e, s).arg(header1),
        QString("1|%1|%2|%3|1|2024-02-02|NULL").arg(added).arg(s).arg(header2),
        QString("1|%1|NULL|%2|0|2024-02-03|").arg(e).arg(header3),
    }));
    // The headers of the type went; the one of another type stayed. The order of a
    // new person carries its start date, others 1 January 1900.
    EXPECT_EQ(table("SELECT type, number, tab_num, im_date::date, comment FROM orders ORDER BY link"),
              QStringList({"5|командировка|NULL|NULL|NULL",
                           "1|П-1|0042|2024-02-01|Комментарий",
                           "1|П-2|0077 |2024-02-02|Комментарий",
                           "3|У-1|0042|1900-01-01|Комментарий"}));
    // The new person: surname, name and the patronymic with what followed it.
    EXPECT_EQ(table("SELECT p.fm, p.im, p.ot FROM empl e JOIN person p ON p.link = e.pers_link "
                    "WHERE e.link = " + QString::number(added)),
              QStringList({"Петров|Пётр|Петрович|мл."}));
    // The maximum is one above the number of rows, 4 for 3, while the current value ends at the
    // rows processed.
    EXPECT_EQ(bar.max, 4);
    EXPECT_EQ(bar.current, 3);
}

TEST_F(OrdersTest, UpdateModeIsRefusedWithAMessageOnly)
{
    exec("INSERT INTO item_move (active, note) VALUES (1, 'старая')");
    auto obj = useObject(2);
    // The refusal is a plain message with only an Ok button, so there is no answer that could make
    // the run go on in this mode.
    prompt.expect({"Режим обновления для приказов не поддерживается", "", PromptIcon::None,
                   PromptButtons::Ok},
                  PromptAnswer::Ok);
    // The data of the row is well formed; the mode alone must be what stops it.
    auto rec = rows(kMoveColumns, {move(1, "П-1", QDate(2024, 2, 1), "0042|И|И|И", "5|10|1", "")},
                    kMoveTypes);
    // The dispatch refuses the mode: the routine is not called.
    EXPECT_EQ(CallConversionRoutine(convert(), *rec, *obj, bar), RoutineCall::ModeRefused);
    // With the dispatch refusing first, the protocol has not even the line that names the mode.
    EXPECT_EQ(takeLines(), QStringList());
    // The old row is still active, so no clearing took place before the refusal.
    EXPECT_EQ(items(), QStringList({"1|NULL|NULL|NULL|NULL|NULL|старая"}));
    EXPECT_EQ(count("orders"), 0);
}

TEST_F(OrdersTest, AddingModeWithoutRowsLogsTheModeAndTheEnd)
{
    // Mode 1 clears nothing, so between the mode line and the closing line there is nothing to log
    // when the source is empty.
    auto obj = useObject(1);
    convert().ConvertToDoc(*rows(kMoveColumns, {}, kMoveTypes), *obj, bar);
    EXPECT_EQ(takeLines(), QStringList({"", "Добавление данных ", " OK! "}));
}

// A row whose header cannot be made gets no item row; the next row is processed.
TEST_F(OrdersTest, RowWithoutAHeaderGetsNoItemRow)
{
    auto obj = useObject(1);
    // Row 1 has a tab number of seven characters where the header takes six. Row 2 breaks off
    // after the second part, which costs three messages and leaves the three name parts empty. Row
    // 3 is good and proves that the two failures before it do not end the run.
    auto rec = rows(kMoveColumns,
                    {move(3, "У-1", QDate(2024, 2, 3), "1234567|Иванов|Иван|Иванович", "", "n"),
                     move(3, "У-2", QDate(2024, 2, 4), "0042|Иванов", "", "n"),
                     move(3, "У-3", QDate(2024, 2, 5), "0042|Иванов|Иван|Иванович",
                          "005|010|12000", "n")},
                    kMoveTypes);
    convert().ConvertToDoc(*rec, *obj, bar);
    const QStringList lines = takeLines();
    // Needed for the item row's expected order link; the other two numbers have no header to look
    // up.
    const int header3 = scalar("SELECT link FROM orders WHERE number = 'У-3'").toInt();
    // Rows 1 and 2 end at the line about the failed processing. No look-up of EMPL_LINK or of the
    // staff cell follows, because an item row without a header would have nothing to point to.
    const QStringList expected = {
        "",
        "Добавление данных ",
        kLine30,
        "Запись № 1",
        "Определение информации о сотруднике:",
        "Исходная строка: 1234567|Иванов|Иван|Иванович",
        "Таб. номер: 1234567",
        "FM: Иванов",
        "IM: Иван",
        "OT: Иванович",
        "Обработка приказа №У-1 от 03.02.2024",
        "!!!Ошибка: Параметр TAB_NUM: значение длиннее 6 симв. (7): \"1234567\"",
        "!!!Сбой при обработке",
        kLine30,
        "Запись № 2",
        "Определение информации о сотруднике:",
        "Исходная строка: 0042|Иванов",
        "!!!Ошибка: Нет разделителя \"|\" в строке \"0042|Иванов\"",
        "!!!Ошибка: Нет разделителя \"|\" в строке \"0042|Иванов\"",
        "!!!Ошибка: Нет разделителя \"|\" в строке \"0042|Иванов\"",
        "Таб. номер: 0042",
        "FM: ",
        "IM: ",
        "OT: ",
        "Обработка приказа №У-2 от 04.02.2024",
        "!!!Сбой при обработке",
        kLine30,
        "Запись № 3",
        "Определение информации о сотруднике:",
        "Исходная строка: 0042|Иванов|Иван|Иванович",
        "Таб. номер: 0042",
        "FM: Иванов",
        "IM: Иван",
        "OT: Иванович",
        "Обработка приказа №У-3 от 05.02.2024",
        "Заголовок приказа создан",
        " * Поиск ссылки для [EMPL_LINK] = '0042' в таблице 'EMPL'",
        " Ссылка получена - " + QString::number(employee),
        " * Определение ссылки на ячейку штатного расписания",
        " Код должности: 5",
        " Код отдела: 10",
        " ОК! Ссылка найдена. [" + QString::number(staff) + "]",
        " * Добавление в [DATE_BEGIN] значение [05.02.2024]",
        " * Добавление в [NOTE] значение [n]",
        " OK! ",
    };
    EXPECT_EQ(lines, expected);
    // The failed headers left no trace, not even a partly filled one.
    EXPECT_EQ(table("SELECT number FROM orders ORDER BY link"), QStringList({"У-3"}));
    EXPECT_EQ(items(), QStringList({QString("1|%1|%2|%3|0|2024-02-05|n")
                                        .arg(employee).arg(staff).arg(header3)}));
}

// A failure while an item row is pending cancels the whole row: nothing of it is
// written, and the next source row starts a row of its own.
TEST_F(OrdersTest, FailureInAPendingItemRowCancelsIt)
{
    // The note is the value given to row 1 only; row 2 has "y" in each case. So a fault in the
    // mapping hits both rows, while a fault in the value hits the first one alone.
    struct Case {
        const char *name;
        QVector<FieldSpec> fields;
        QVariant note;
        QString failure;
        int rowsFailing;      // 1: only row 1; 2: both rows
    };
    // Index 9 is NOTE, the last field. By the time it fails the pending row already holds the
    // employee, the cell and the date, which makes the cancelling worth checking.
    QVector<FieldSpec> unknownColumn = moveFields();
    unknownColumn[9].code = "NO_COLUMN";
    QVector<FieldSpec> noRelation = moveFields();
    // Only field 5 has a relation, so marking NOTE as a foreign key leaves it without one.
    noRelation[9].mark = prFK;
    QVector<FieldSpec> noStaffDate = moveFields();
    // The search for the staff cell needs the date from the field coded DATE_BEGIN. With that code
    // gone the row fails at STAFF_LINK, before the renamed field itself is reached.
    noStaffDate[8].code = "DATE_START";
    const Case cases[] = {
        {"item column the table lacks", unknownColumn, "x",
         "!!!Ошибка: Поле NO_COLUMN не найдено в таблице", 2},
        {"foreign key without a diagram relation", noRelation, "x",
         "!!!Ошибка: Нет связи на схеме для поля NOTE", 2},
        {"staff cell without its date column", noStaffDate, "x",
         "!!!Ошибка: Нет поля источника для поля DATE_BEGIN", 2},
        {"value longer than the column", moveFields(), QString(256, 'z'),
         "!!!Ошибка: Поле note: значение длиннее 255 симв. (256): \"" + QString(256, 'z')
             + "\" (столбец источника note)",
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Mode 1 keeps what the previous case wrote, and the counts below assume two headers and
        // no old items.
        exec("DELETE FROM item_move");
        exec("DELETE FROM orders");
        auto obj = useObject(1, c.fields);
        auto rec = rows(kMoveColumns,
                        {move(3, "У-1", QDate(2024, 2, 3), "0042|Иванов|Иван|Иванович",
                              "005|010|12000", c.note),
                         move(3, "У-2", QDate(2024, 2, 4), "0042|Иванов|Иван|Иванович",
                              "005|010|12000", "y")},
                        kMoveTypes);
        convert().ConvertToDoc(*rec, *obj, bar);
        // The message appears once per failing row, so its count tells whether row 2 was hit as
        // well.
        const QStringList lines = takeLines();
        // The failure is the last line of each row it hits.
        EXPECT_EQ(int(lines.count(c.failure)), c.rowsFailing) << lines.join("\n").toStdString();
        // Position 0 would also be wrong, as the protocol opens with the mode lines.
        const qsizetype at = lines.indexOf(c.failure);
        ASSERT_GT(at, 0);
        // The separator directly after the message means that the rest of the failed row was
        // skipped and that row 2 began. This holds for the first failing row, which is row 1 in
        // all four cases.
        EXPECT_EQ(lines.value(at + 1), kLine30);
        // The headers stay; a cancelled row left nothing in the item table.
        EXPECT_EQ(count("orders"), 2);
        // Joined through order_link, so the surviving item must also point at its own header: with
        // the long note only "У-2|y" is left, and nothing of row 1 was carried into it.
        const QStringList written = table("SELECT o.number, i.note FROM item_move i "
                                          "JOIN orders o ON o.link = i.order_link ORDER BY i.link");
        EXPECT_EQ(written, c.rowsFailing == 2 ? QStringList() : QStringList({"У-2|y"}));
    }
}

// Foreign keys by the referenced object's kind: a dictionary is searched by the
// attribute at the relation's key number, any other kind finds nothing. Clearing
// an item table of type 5 deactivates its rows and deletes the headers of type 5.
TEST_F(OrdersTest, ForeignKeysByTheKindOfTheReferencedObject)
{
    // ITEM_TRAVEL goes with orders of type 5, so the header К-0 has to go and П-0 of type 1 has to
    // stay.
    exec("INSERT INTO item_travel (active, place) VALUES (1, 'старая')");
    exec("INSERT INTO orders (type, number) VALUES (5, 'К-0'), (1, 'П-0')");
    // The record's code is '7' and the searched text 'инж.' is only in its attribute row. Finding
    // the record by that text means the relation's key number was used, not the code.
    const int post = scalar("INSERT INTO diction (object, code, name) VALUES (100, '7', 'Инженер') "
                            "RETURNING link").toInt();
    exec("INSERT INTO diction_app (link_up, object, value) VALUES (?, 102, 'инж.')", {post});

    // There is no ORDER_LINK among the fields. The headers are still made, but the item rows have
    // no link to them.
    auto obj = makeObject("Командировки", ObjectGroup::Orders, "ITEM_TRAVEL",
                          {{"ORDER_TYPE", 1}, {"NUMBER", 2}, {"DATE", 3}, {"COMMENT", 4},
                           {"EMPL_LINK", 5, prFK}, {"PLACE", 6, prFK}},
                          0);
    auto faces = makeObject("Лица", ObjectGroup::FaceMap, "FACE_MAP", {}, 1);
    // The destination's dictionary put on the diagram: its key is an ORDERS number.
    auto posts = makeObject("Должности", ObjectGroup::Brastin, "REF_POST", {}, 1);
    // The relation's key number is then read as the number of an attribute of the destination
    // dictionary, not as a field mapped on this object.
    posts->setLocation(kLocationExternal);
    auto &shema = state::schema();
    shema.IObjects = {nullptr, obj, faces, posts};
    shema.nIObjectCount = 3;
    // The key stays unset, since for an object of this group the look-up finds nothing whatever
    // the key is.
    DiagrRelation toFaces;
    toFaces.DGR_LOBJECT = 1;
    toFaces.DGR_ROBJECT = 2;
    toFaces.DGR_FK = 5;
    DiagrRelation toPosts;
    toPosts.DGR_LOBJECT = 1;
    toPosts.DGR_ROBJECT = 3;
    toPosts.DGR_FK = 6;
    toPosts.DGR_PK = 2;  // REF_POST_SHORT
    shema.DiagrRelations = {DiagrRelation(), toFaces, toPosts};
    shema.nDiagrRelCount = 2;

    // The blanks around the value must not matter: " инж. " has to find 'инж.'.
    auto rec = rows({"vid", "nom", "dat", "comm", "empl", "place"},
                    {{5, "К-1", QDate(2024, 4, 1), "Поездка", "0042|Иванов|Иван|Иванович", " инж. "}},
                    {platform::adInteger, platform::adVarChar, platform::adDBDate,
                     platform::adVarChar, platform::adVarChar, platform::adVarChar});
    convert().ConvertToDoc(*rec, *obj, bar);

    // Skips the empty first line and takes the six up to the separator, which is the whole
    // clearing.
    EXPECT_EQ(takeLines().mid(1, 6), QStringList({
        "Добавление данных  с предварительной очисткой",
        "Сброс признака ACTIVE для приказов ITEM_TRAVEL",
        " OK! (1 зап. обновлено)",
        "Очистка ORDERS для приказов ITEM_TRAVEL",
        " OK! (1 зап. удалено)",
        kLine30,
    }));
    // (the lines of the row, checked in full above for ITEM_MOVE)
    convert().ConvertToDoc(*rows({"vid", "nom", "dat", "comm", "empl", "place"},
                                 {{5, "К-2", QDate(2024, 4, 2), "Поездка",
                                   "0042|Иванов|Иван|Иванович", "нет"}},
                                 {platform::adInteger, platform::adVarChar, platform::adDBDate,
                                  platform::adVarChar, platform::adVarChar, platform::adVarChar}),
                           *makeObject("Командировки", ObjectGroup::Orders, "ITEM_TRAVEL",
                                       {{"ORDER_TYPE", 1}, {"NUMBER", 2}, {"DATE", 3},
                                        {"COMMENT", 4}, {"EMPL_LINK", 5, prFK},
                                        {"PLACE", 6, prFK}},
                                       1),
                           bar);
    const QStringList lines = takeLines();
    // Everything after the header of the second run. Neither key is found and the row is written
    // all the same. The employee 0042 does exist in EMPL, but the relation points to the other
    // object, so it does not help.
    EXPECT_EQ(lines.mid(lines.indexOf("Заголовок приказа создан") + 1),
              QStringList({" * Поиск ссылки для [EMPL_LINK] = '0042' в таблице 'FACE_MAP'",
                           " !!! Не найдено",
                           " * Поиск ссылки для [PLACE] = 'нет' в таблице 'REF_POST'",
                           " !!! Не найдено",
                           " OK! "}));
    // A LEFT JOIN, because none of the three rows has an order link and an inner join would show
    // nothing. The second row holds the found post, the third a Null for the text "нет".
    EXPECT_EQ(table("SELECT i.active, i.empl_link, i.place, o.number FROM item_travel i "
                    "LEFT JOIN orders o ON o.link = i.order_link ORDER BY i.link"),
              QStringList({"0|NULL|старая|NULL",
                           QString("1|NULL|%1|NULL").arg(post),
                           "1|NULL|NULL|NULL"}));
    // К-2 was added in mode 1, so К-1 from the first run is still there beside it.
    EXPECT_EQ(table("SELECT type, number FROM orders ORDER BY link"),
              QStringList({"1|П-0", "5|К-1", "5|К-2"}));
}

// Clearing an item table of no known type deletes no order headers: type 0
// would name the headers of other tables.
TEST_F(OrdersTest, ClearingAnUnknownItemTableKeepsTheHeaders)
{
    // Takes over the columns and defaults of item_move, so the same fields can be mapped and only
    // the name of the table is new. IF NOT EXISTS lets the test run where the table is already
    // present.
    exec("CREATE TABLE IF NOT EXISTS item_bonus (LIKE item_move INCLUDING DEFAULTS)");
    exec("INSERT INTO item_bonus (active, note) VALUES (1, 'старая')");
    // The header of type 0 is the one at risk: a table without a known type must not be taken for
    // type 0 and delete it.
    exec("INSERT INTO orders (type, number) VALUES (0, 'чужой'), (1, 'П-0')");
    auto obj = useObject(0, moveFields(), "ITEM_BONUS");
    convert().ConvertToDoc(*rows(kMoveColumns, {}, kMoveTypes), *obj, bar);
    // The item rows are switched off as for a known table; only the deletion of headers is left
    // out, and the protocol says so in place of a count.
    EXPECT_EQ(takeLines(),
              QStringList({"", "Добавление данных  с предварительной очисткой",
                           "Сброс признака ACTIVE для приказов ITEM_BONUS",
                           " OK! (1 зап. обновлено)",
                           "Очистка ORDERS для приказов ITEM_BONUS",
                           " Таблица ITEM_BONUS не относится к известным таблицам приказов: "
                           "заголовки ORDERS не удалены",
                           " OK! "}));
    EXPECT_EQ(table("SELECT type, number FROM orders ORDER BY link"),
              QStringList({"0|чужой", "1|П-0"}));
    EXPECT_EQ(table("SELECT active, note FROM item_bonus"), QStringList({"0|старая"}));
}

// The salary of the staff cell reaches the search as the decimal it was written as.
TEST_F(OrdersTest, StaffCellSalaryIsADecimal)
{
    // Copies the cell from SetUp with another salary, so the two differ in nothing else and the
    // salary alone decides. The number is picked to show a loss: in single precision 654321.27
    // becomes 654321.25, which would match no cell.
    const int cell = scalar("INSERT INTO staff_head (subdiv_link, post_link, oklad, date_begin) "
                            "SELECT subdiv_link, post_link, 654321.27, '2020-01-01' "
                            "FROM staff_head WHERE link = ? RETURNING link",
                            {staff}).toInt();
    auto obj = useObject(1);
    convert().ConvertToDoc(*rows(kMoveColumns,
                                 {move(3, "У-1", QDate(2024, 2, 3), "0042|Иванов|Иван|Иванович",
                                       "005|010|654321.27", "n")},
                                 kMoveTypes),
                           *obj, bar);
    // Checks for the link of the new cell, so that finding the 12000 cell of the same post and
    // subdivision would fail.
    EXPECT_TRUE(takeLines().contains(" ОК! Ссылка найдена. [" + QString::number(cell) + "]"));
    EXPECT_EQ(table("SELECT staff_link FROM item_move"), QStringList({QString::number(cell)}));
}

// A commit counts only when the server has it: the session is terminated after
// each statement of an orders object in turn (the clearing's, each row's header,
// look-ups and item row, the last row's). The row lost is the one after those the
// destination holds, none of its lines reads as done, and the rows counted
// written are the destination's.
TEST_F(OrdersTest, CommitIsProvedAfterEveryStatement)
{
    // Both rows name the known employee and the existing cell, so without a lost connection each
    // of them is written. This makes each missing row the result of the cut.
    const QVector<QVector<QVariant>> data = {
        move(1, "П-1", QDate(2024, 2, 1), "0042|Иванов|Иван|Иванович", "005|010|12000", "а"),
        move(1, "П-2", QDate(2024, 2, 2), "0042|Иванов|Иван|Иванович", "005|010|12000", "б"),
    };
    bool lostSomewhere = true;
    // Each pass cuts one statement later than the one before, until a pass runs through because it
    // has fewer than k statements. The bound of 60 only keeps a fault from looping forever.
    for (int k = 1; lostSomewhere && k < 60; ++k) {
        SCOPED_TRACE("session ended after statement " + std::to_string(k));
        exec("DELETE FROM item_move");
        exec("DELETE FROM orders");
        // The active old row is what the clearing changes, so it shows whether a lost clearing was
        // undone.
        exec("INSERT INTO item_move (active, note) VALUES (1, 'старая')");
        auto obj = useObject(0);
        auto rec = rows(kMoveColumns, data, kMoveTypes);
        // The run gets a session of its own to lose. The fixture's connection stays alive to give
        // the kill command and to read the destination afterwards.
        auto victim = dest.openAnother();
        const int pid =
            victim->openRecordset(QStringLiteral("SELECT pg_backend_pid()"))->value(0).toInt();
        state::connections().cnnDest = victim;
        // Drops the lines of the previous pass, so that the text searched below belongs to this
        // pass only.
        takeLines();
        state::engine().objProtokol->holdLines(true);
        engine::RunContext context;
        context.startObject();
        lostSomewhere = false;
        qint32 named = 0;  // the row the driver names
        {
            // The test is for equality, so the kill happens once, even if the kill command itself
            // should be counted as a statement.
            int statements = 0;
            // Lives only in this block: the queries made for the checks below must not be counted
            // or trigger a kill.
            ScopedStatementProbe probe([&] {
                if (++statements == k)
                    exec(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid});
            });
            try {
                CallConversionRoutine(convert(), context, *rec, *obj, bar);
            } catch (const platform::ConnectionLostError &) {
                // As the run driver does with a lost connection.
                lostSomewhere = true;
                // Read before the context is closed, as it must be the row that was in work when
                // the connection went.
                named = context.rowInWork();
                context.endWithConnectionLost();
            }
        }
        state::engine().objProtokol->holdLines(false);
        // Has to be put back before the checks and the next pass, because the session used for the
        // run may be dead by now.
        state::connections().cnnDest = dest.connection;
        victim.reset();
        const engine::RowCounts counts = context.endCounts();
        // What the destination holds is the measure; the counts and the protocol are then compared
        // with it, not the other way round.
        const int written = count("orders");
        // As many new items as headers: a header and its item row are kept together or lost
        // together.
        EXPECT_EQ(count("item_move WHERE note <> 'старая'"), written);
        EXPECT_EQ(counts.written, written);
        const QString lines = takeLines().join('\n');
        // No loss means k went past the last statement. Both rows must then be there with none
        // refused, and the sweep is complete.
        if (!lostSomewhere) {
            EXPECT_EQ(written, 2);
            EXPECT_EQ(counts.refused, 0);
            break;
        }
        // A cut in the clearing counts no row. Otherwise the lost row is the one refused: with the
        // cut in row 2, written is 1 and refused 1, which gives 2.
        EXPECT_EQ(counts.written + counts.refused, context.clearing ? 0 : written + 1);
        if (context.clearing) {
            // The clearing is lost whole: the old item stays active.
            EXPECT_EQ(count("item_move WHERE active = 1 AND note = 'старая'"), 1);
            // The count of the updated rows must not stay in the protocol, as the update it
            // reports was undone.
            EXPECT_FALSE(lines.contains(QStringLiteral("зап. обновлено"))) << lines.toStdString();
            EXPECT_TRUE(lines.endsWith(QStringLiteral("!!! Очистка не выполнена: её изменения в "
                                                      "приемнике не сохранены")))
                << lines.toStdString();
            continue;
        }
        // Rows are committed in source order, so the first one missing from the destination is the
        // one that was in work.
        const QString lost = QStringLiteral("Запись № ") + QString::number(written + 1);
        EXPECT_EQ(named, written + 1);
        // The line break after the number picks the heading of the row. The closing line also
        // names the row, but goes on with more text, so it does not match. From the heading on,
        // all lines belong to the lost row.
        const qsizetype from = lines.lastIndexOf(lost + '\n');
        ASSERT_GE(from, 0) << lines.toStdString();
        const QString rowLines = lines.mid(from);
        // The two words for success look alike but are spelled in different alphabets: this one in
        // Latin letters, as in the closing line, the next in Cyrillic ones, as in the line about a
        // found staff cell. Neither may remain for a row that was undone.
        EXPECT_FALSE(rowLines.contains(QStringLiteral(" OK! "))) << lines.toStdString();
        EXPECT_FALSE(rowLines.contains(QStringLiteral("ОК! "))) << lines.toStdString();
        EXPECT_TRUE(rowLines.endsWith(QStringLiteral("!!! ") + lost
                                      + QStringLiteral(" отменена: её изменения в приемнике не "
                                                       "сохранены")))
            << lines.toStdString();
    }
    // Leaving the loop through its bound would mean that the later statements were never cut.
    EXPECT_FALSE(lostSomewhere) << "the sweep did not reach a whole run";
}

// An item column related to a posts dictionary of the schema (made as the object
// editor makes it, its records already converted) gets the record the relation's
// stored key names: the dialog's CODE field finds the post with that code, the
// posts' own field REF_POST_SHORT the post whose field holds the value.
TEST_F(OrdersTest, AnItemColumnFindsTheRecordTheRelationKeyNames)
{
    // The text 'инж.' is put in two places: as an attribute of this record, whose code is '7', and
    // as the code of the next one. So the same source value leads to different records, depending
    // on the key.
    const int engineer = scalar("INSERT INTO diction (object, code, name) VALUES "
                                "(100, '7', 'Инженер') RETURNING link").toInt();
    const int named = scalar("INSERT INTO diction (object, code, name) VALUES "
                             "(100, 'инж.', 'Другая') RETURNING link").toInt();
    exec("INSERT INTO diction_app (link_up, object, value) VALUES (?, 102, 'инж.')", {engineer});
    QTemporaryDir sources;
    const QString path = QDir(sources.path()).filePath(QStringLiteral("DOLGN.DBF"));
    // The file has columns but no rows: the object editor needs the structure of the source, while
    // the records are already in the destination.
    writeDbfRows(path, {dbfField("KOD", 'C', 6), dbfField("NAIM", 'C', 40), dbfField("KR", 'C', 6)},
                 {});
    auto obj = makeObject("Командировки", ObjectGroup::Orders, "ITEM_TRAVEL",
                          {{"ORDER_TYPE", 1}, {"NUMBER", 2}, {"DATE", 3}, {"COMMENT", 4},
                           {"EMPL_LINK", 5, prFK}, {"PLACE", 6, prFK}},
                          1);
    auto faces = makeObject("Лица", ObjectGroup::FaceMap, "FACE_MAP", {}, 1);
    auto &shema = state::schema();
    // Has to be set before makeEditorObject, which adds the posts object to this schema and
    // returns its place there.
    shema.IObjects = {nullptr, obj, faces};
    shema.nIObjectCount = 2;
    DiagrRelation toFaces;
    toFaces.DGR_LOBJECT = 1;
    toFaces.DGR_ROBJECT = 2;
    toFaces.DGR_FK = 5;
    const qint16 posts = makeEditorObject(
        {QStringLiteral("Должности"), {path}, ObjectGroup::Brastin, QStringLiteral("REF_POST"), 100,
         QStringLiteral("Должности"),
         {{QStringLiteral("DICT_CODE"), QStringLiteral("KOD"), prCode},
          {QStringLiteral("DICT_NAME"), QStringLiteral("NAIM"), prName},
          {QStringLiteral("REF_POST_SHORT"), QStringLiteral("KR"), prNone}},
         {1}});
    const cIObject &right = shema.object(posts);
    // The first two cases search by code, the last two by the REF_POST_SHORT field. Value '7' is a
    // code but nobody's short form, so the fourth finds nothing; found is then 0 and stands for
    // Null.
    const struct {
        qint16 key;
        const char *value;
        int found;
    } cases[] = {
        {PropIndexByRole(right, prCode), "7", engineer},
        {PropIndexByRole(right, prCode), "инж.", named},
        {destFieldByCode(right, QStringLiteral("REF_POST_SHORT")), "инж.", engineer},
        {destFieldByCode(right, QStringLiteral("REF_POST_SHORT")), "7", 0},
    };
    QStringList expected;
    int number = 0;
    for (const auto &c : cases) {
        // Back to the one relation of field 5 before each case. Otherwise field 6 would keep the
        // relation with the previous case's key beside the new one.
        shema.DiagrRelations = {DiagrRelation(), toFaces};
        shema.nDiagrRelCount = 1;
        addEditorRelation(1, posts, 6, c.key, 0);
        const QString orderNumber = QStringLiteral("К-%1").arg(++number);
        // Mode 1 adds one row per case and nothing is cleared between them, so the table can be
        // compared once at the end, in the order of the cases.
        convert().ConvertToDoc(*rows({"vid", "nom", "dat", "comm", "empl", "place"},
                                     {{5, orderNumber, QDate(2024, 4, 1), "Поездка",
                                       "0042|Иванов|Иван|Иванович", QString::fromUtf8(c.value)}},
                                     {platform::adInteger, platform::adVarChar,
                                      platform::adDBDate, platform::adVarChar,
                                      platform::adVarChar, platform::adVarChar}),
                               *obj, bar);
        expected << (c.found ? QString::number(c.found) : QStringLiteral("NULL"));
    }
    // The expected order is engineer, named, engineer, Null. The protocol is shown on a mismatch,
    // as its look-up lines tell which case went wrong.
    EXPECT_EQ(table("SELECT place FROM item_travel ORDER BY link"), expected)
        << takeLines().join('\n').toStdString();
}
