// SQL Server tables: rows added (after the clearing of mode 0) or found by
// their key columns and updated (mode 2); foreign-key columns resolved through
// diagram relations; a failing row is cancelled whole.
#include "routinefixture.h"

#include <QDate>

using platform::MemoryRecordset;

namespace {

const QString kKind = QStringLiteral("Таблицы SQL Server");

}  // namespace

// Keeps the look-up targets that the foreign-key tests share. The two objects made in SetUp are
// never converted; they exist so that diagram relations can name them as the right-hand side.
class SqlTables : public RoutineTest {
protected:
    void SetUp() override
    {
        RoutineTest::SetUp();
        if (IsSkipped())
            return;
        // The tab number is the value searched for and 31 the link expected back. Fixed links let
        // the tests compare protocol lines and rows with literals.
        exec("INSERT INTO empl (link, tab, pers_link) VALUES (31, '0042', 310)");
        // The record's own code is '211', while the searched value '0701' is held by its attribute
        // row in diction_app. Getting 500 for '0701' therefore shows that the attribute was
        // searched and its parent record returned.
        exec("INSERT INTO diction (link, object, code, name) VALUES (500, 130, '211', 'x')");
        exec("INSERT INTO diction_app (link_up, object, value) VALUES (500, 131, '0701')");
        // The link_up values 77 and 88 differ from anything the update test writes, so a changed
        // or untouched row can be told apart at once.
        exec("INSERT INTO subdiv (link, link_up, code, name) VALUES (7, 77, 'D1', 'Отдел'), "
             "(8, 88, 'D2', 'Второй')");
        // No mappings are needed: a relation finds its key by the destination's column or
        // attribute number, not by the fields mapped on these objects.
        empl = addObject("Сотрудники", kKind, "EMPL", 1, {});
        kosgu = addObject("КОСГУ", "Cправочники подсистемы Зентра", "REF_KOSGU", 1, {});
    }

    // Positions in IObjects as returned by addObject; relate takes them as the right side of a
    // relation.
    qint16 empl = 0;
    qint16 kosgu = 0;
};

TEST_F(SqlTables, ClearThenAddWithForeignKeysAndCancelledRows)
{
    exec("INSERT INTO item_move (note) VALUES ('a'), ('b')");
    // Field numbers are places in this list, and the relations below use them: 2 is EMPL_LINK, 5
    // is STAFF_LINK. DATE_BEGIN has blanks around it that must not reach the column name.
    // ORDER_LINK is marked prPKFK, not prFK, so its value is written as it comes, with no relation
    // and no look-up.
    const qint16 k = addObject("Перемещения", kKind, "ITEM_MOVE", 0,
                               {{" DATE_BEGIN ", 1, prCode},
                                {"EMPL_LINK", 2, prFK},
                                {"OKLAD", 3},
                                {"NOTE", 4},
                                {"STAFF_LINK", 5, prFK},
                                {"ORDER_LINK", 6, prPKFK}});
    relate(k, empl, 2, 2);   // EMPL by its column 2, TAB
    relate(k, kosgu, 5, 1);  // the record whose attribute no. 1 holds the value
    // OKLAD arrives as text and must be stored as a number. Row 1 resolves both keys, in spite of
    // the blanks around 0042. Row 2 resolves neither and is still added with Null links. Row 3 is
    // valid except for a note of 256 characters.
    MemoryRecordset rs({{"D", platform::adDate}, {"TAB", platform::adVarChar},
                        {"OKLAD", platform::adVarChar}, {"NOTE", platform::adVarChar},
                        {"KOSGU", platform::adVarChar}, {"ORD", platform::adInteger}},
                       {
                           {QDate(2024, 5, 1), " 0042 ", "1234.5", QVariant(), "0701", 9},
                           {QVariant(), "9999", QVariant(), "x", "none", QVariant()},
                           {QDate(2024, 5, 2), "0042", "1", QString(256, QLatin1Char('n')), "0701", 1},
                       });
    convert().ConvertToSQL(rs, object(k), bar);
    const QString tooLong = QString(256, QLatin1Char('n'));
    // The protocol is compared in two parts: the start exactly, and the server's own message only
    // by a fragment, since its full wording is not the routine's.
    const QStringList lines = protocol();
    const QStringList expectedStart = {
        "",
        "Добавление данных  с предварительной очисткой",
        "Очистка приемника ITEM_MOVE",
        " OK! (2 зап. удалено)",
        "",
        "Запись № 1",
        "Для сотрудника с таб№: 0042",
        " * Запись в [DATE_BEGIN] <- 01.05.2024",
        " * Поиск ссылки для [EMPL_LINK] = '0042' в таблице 'EMPL'",
        " Ссылка найдена - 31",
        " * Запись в [OKLAD] <- 1234.5",
        " * Запись в [NOTE] <- NULL ",
        " * Поиск ссылки для [STAFF_LINK] = '0701' в таблице 'REF_KOSGU'",
        " Ссылка найдена - 500",
        " * Запись в [ORDER_LINK] <- 9",
        "ОК. Запись добавлена успешно",
        "",
        "Запись № 2",
        "Для сотрудника с таб№: 9999",
        " * Запись в [DATE_BEGIN] <- NULL ",
        " * Поиск ссылки для [EMPL_LINK] = '9999' в таблице 'EMPL'",
        " !!! Не найдено",
        " * Запись в [OKLAD] <- NULL ",
        " * Запись в [NOTE] <- x",
        " * Поиск ссылки для [STAFF_LINK] = 'none' в таблице 'REF_KOSGU'",
        " !!! Не найдено",
        " * Запись в [ORDER_LINK] <- NULL ",
        "ОК. Запись добавлена успешно",
        "",
        "Запись № 3",
        "Для сотрудника с таб№: 0042",
        " * Запись в [DATE_BEGIN] <- 02.05.2024",
        " * Поиск ссылки для [EMPL_LINK] = '0042' в таблице 'EMPL'",
        " Ссылка найдена - 31",
        " * Запись в [OKLAD] <- 1",
        " * Запись в [NOTE] <- " + tooLong,
        " * Поиск ссылки для [STAFF_LINK] = '0701' в таблице 'REF_KOSGU'",
        " Ссылка найдена - 500",
        " * Запись в [ORDER_LINK] <- 1",
    };
    ASSERT_GE(lines.size(), expectedStart.size() + 1);
    // Row 3's lines go up to its last field, the long note included. Values are logged as the
    // pending row is filled, and the refusal only comes once the row is sent.
    EXPECT_EQ(lines.mid(0, expectedStart.size()), expectedStart);
    // The server's refusal of the too long value, after the routine's own text; row 3
    // is not written.
    EXPECT_EQ(lines.at(expectedStart.size()), "Сбой при добавлении в таблицу ITEM_MOVE.");
    EXPECT_TRUE(lines.at(expectedStart.size() + 1).contains("value too long"))
        << lines.at(expectedStart.size() + 1).toStdString();
    // Two successes for three rows. A key that was not found does not count as a failure, a
    // refused value does.
    EXPECT_EQ(lines.count("ОК. Запись добавлена успешно"), 2);
    // The two old notes are gone and row 3 left nothing. No mapping supplies the active column,
    // yet it reads 1 in both rows.
    EXPECT_EQ(rows("SELECT date_begin, empl_link, oklad, note, staff_link, order_link, active "
                   "FROM item_move ORDER BY link"),
              QStringList({"2024-05-01T00:00:00.000|31|1234.5|NULL|500|9|1",
                           "NULL|NULL|NULL|x|NULL|NULL|1"}));
    // The cancelled row moves the progress bar like the others.
    EXPECT_EQ(bar.value(), 3);
}

TEST_F(SqlTables, FailuresInsideAPendingRowCancelIt)
{
    // Column 3 has no mapping (code "0"); the FK column of row objects without a
    // relation fails; either way nothing of the row is written.
    const struct {
        // The failure text is compared as a beginning, because the message about a missing
        // relation goes on after the word for the object, and the object's name changes from case
        // to case.
        const char *name;
        QVector<Mapping> mappings;
        QString failure;
    } cases[] = {
        {"unmapped column", {{"CODE", 1}, {"NAME", 2}},
         "Поле \"0\" не найдено в таблице приемника"},
        {"no relation", {{"CODE", 1}, {"NAME", 2}, {"LINK_UP", 3, prFK}},
         "Нет связи на схеме для поля 3 объекта "},
        {"unknown column", {{"CODE", 1}, {"NAME", 2}, {"NOSUCH", 3}},
         "Поле \"NOSUCH\" не найдено в таблице приемника"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        state::engine().objProtokol->setFileName(QStringLiteral("case.txt"));
        // The counter gives each case an object name of its own, since all of them stay in the
        // schema together.
        const QString name = QStringLiteral("Отделы%1").arg(++n);
        const qint16 k = addObject(name, kKind, "SUBDIV", 1, c.mappings);
        // The source has three columns in each case. In the first one only two are mapped, which
        // leaves column 3 without a destination field. CODE and NAME are good in all cases, so the
        // pending row already holds valid values when it fails.
        MemoryRecordset rs({{"C", platform::adVarChar}, {"N", platform::adVarChar},
                            {"X", platform::adVarChar}},
                           {{"D9", "Новый", "1"}});
        convert().ConvertToSQL(rs, object(k), bar);
        const QStringList lines = protocol();
        // Guards the access to the last two lines, which would be out of range on a protocol that
        // is too short.
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines.at(lines.size() - 2), "Сбой при добавлении в таблицу SUBDIV.");
        EXPECT_TRUE(lines.last().startsWith(c.failure)) << lines.last().toStdString();
        EXPECT_FALSE(lines.contains("ОК. Запись добавлена успешно"));
        // Mode 1 keeps the two rows from SetUp, so the test looks for the new code D9 instead of
        // an empty table.
        EXPECT_EQ(rows("SELECT count(*) FROM subdiv WHERE code = 'D9'"), QStringList({"0"}));
    }
}

TEST_F(SqlTables, UpdateFindsByKeyColumns)
{
    // Only CODE takes part in the search: the protocol shows "CODE = D1" and nothing of LINK_UP.
    // The prPKFK mark makes LINK_UP an ordinary written column here, so it changes from 77 to 5.
    const qint16 k = addObject("Отделы", kKind, "SUBDIV", 2,
                               {{"CODE", 1, prCode}, {"NAME", 2}, {"LINK_UP", 3, prPKFK}});
    MemoryRecordset rs({{"C", platform::adVarChar}, {"N", platform::adVarChar},
                        {"U", platform::adInteger}},
                       {{"D1", "Новое имя", 5}, {"ZZ", "Нет", 6}});
    convert().ConvertToSQL(rs, object(k), bar);
    EXPECT_EQ(protocol(), QStringList({
                              "",
                              "Обновление данных ",
                              "",
                              "Запись № 1",
                              "поиск записи: ",
                              "CODE = D1 / ",
                              "Запись найдена. (LINK = 7)",
                              "ОК. Запись обновлена успешно",
                              "",
                              "Запись № 2",
                              "поиск записи: ",
                              "CODE = ZZ / ",
                              "Запись не найдена.",
                          }));
    // An update never turns into an insert: ZZ has no match, is logged as not found, and the table
    // still has two rows. Row 8 is as SetUp made it.
    EXPECT_EQ(rows("SELECT link, link_up, code, name FROM subdiv ORDER BY link"),
              QStringList({"7|5|D1|Новое имя", "8|88|D2|Второй"}));

    // A key column at position 6 cannot reach the search, and an object without
    // key columns has nothing to search by: the row fails and updates nothing.
    const QString fail = QStringLiteral("Сбой при добавлении в таблицу SUBDIV.");
    // The list reserves fields 2 to 4, which the lines below place at positions 3 to 5. Together
    // with NAME at 1 and LINK_UP at 2 this fills the first five positions and pushes the key CODE
    // to 6. Field 5 stays at position 0, meaning it is not output.
    const qint16 k2 = addObject("Отделы2", kKind, "SUBDIV", 2,
                                {{"NAME", 1}, {"x1", 0}, {"x2", 0}, {"x3", 0}, {"x4", 0},
                                 {"LINK_UP", 2, prPK}, {"CODE", 6, prPK}});
    // Field numbers start at 1, so fieldRef(2) is the entry x1. Giving it and its two neighbours
    // the real column NAME keeps an unknown column from being the reason of the failure.
    object(k2).fieldRef(2).SOURCE_FPOS = 3;
    object(k2).fieldRef(3).SOURCE_FPOS = 4;
    object(k2).fieldRef(4).SOURCE_FPOS = 5;
    object(k2).fieldRef(2).CODE = "NAME";
    object(k2).fieldRef(3).CODE = "NAME";
    object(k2).fieldRef(4).CODE = "NAME";
    // The same columns without any key mark, so there is nothing to build a search from.
    const qint16 k3 = addObject("Отделы3", kKind, "SUBDIV", 2, {{"NAME", 1}, {"LINK_UP", 2}});
    struct {
        qint16 object;
        QString failure;
    } cases[] = {
        {k2, "Ключевое поле CODE стоит в позиции 6 запроса, а для поиска записи ключевые поля "
             "должны стоять в позициях 1-5; запись не обновлена"},
        {k3, "Нет ключевых полей для поиска записи; запись не обновлена"},
    };
    for (const auto &c : cases) {
        state::engine().objProtokol->setFileName(QStringLiteral("second%1.txt").arg(c.object));
        // The row fits record 8 on purpose: LINK_UP 88 and code D2 are both its values. If the
        // search went ahead with LINK_UP alone, it would find that record and rename it to
        // "Третье". The unchanged table shows that an incomplete key is refused, not used in part.
        MemoryRecordset rs2({{"N", platform::adVarChar}, {"U", platform::adInteger},
                             {"A", platform::adVarChar}, {"B", platform::adVarChar},
                             {"C", platform::adVarChar}, {"K", platform::adVarChar}},
                            {{"Третье", 88, QVariant(), QVariant(), QVariant(), "D2"}});
        convert().ConvertToSQL(rs2, object(c.object), bar);
        // The protocol stops right after the search heading: no key value is listed, so the
        // refusal comes before the search.
        EXPECT_EQ(protocol(), QStringList({"", "Обновление данных ", "", "Запись № 1",
                                           "поиск записи: ", fail, c.failure}));
        EXPECT_EQ(rows("SELECT link, link_up, code, name FROM subdiv ORDER BY link"),
                  QStringList({"7|5|D1|Новое имя", "8|88|D2|Второй"}));
    }
}

TEST_F(SqlTables, NoRowsStillClearsTheTable)
{
    // Mode 0 with an empty source removes the two rows from SetUp, and no line with a record
    // number follows.
    const qint16 k = addObject("Отделы", kKind, "SUBDIV", 0, {{"CODE", 1}});
    MemoryRecordset rs({{"C", platform::adVarChar}}, {});
    convert().ConvertToSQL(rs, object(k), bar);
    EXPECT_EQ(protocol(), QStringList({"", "Добавление данных  с предварительной очисткой",
                                       "Очистка приемника SUBDIV", " OK! (2 зап. удалено)"}));
    EXPECT_EQ(rows("SELECT count(*) FROM subdiv"), QStringList({"0"}));
}
