// Dictionary conversion (modes 0 and 1) and update mode on a scratch
// destination: exact protocol lines, the records and key-map rows written, the
// clearing of each mode, key generation, and refused rows.
#include "dictionfixture.h"

#include "platform/variantvalue.h"

using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

// REF_POST: CODE, NAME and the attribute REF_POST_SHORT.
std::shared_ptr<cIObject> postObject(const QString &name, quint8 mode, const QList<int> &options = {})
{
    // The numbers are one-based source column positions, so they have to follow the column order
    // of postRows(). The marks decide where a value goes: prCode and prName fill the record's own
    // code and name, while a field marked prNone becomes an attribute row in DICTION_APP.
    return makeObject(name, ObjectGroup::Brastin, QStringLiteral("REF_POST"),
                      {{"CODE", 1, prCode}, {"NAME", 2, prName}, {"REF_POST_SHORT", 3, prNone}},
                      mode, options);
}

std::unique_ptr<platform::MemoryRecordset> postRows(const QVector<QVector<QVariant>> &data)
{
    // The column names matter beyond the look-up by position: failure messages quote them, as in
    // "(столбец источника code)", so renaming one here breaks the refusal tests below.
    return rows({"code", "name", "short"}, data);
}

}  // namespace

TEST_F(DictionTest, ClearingModeReplacesTheWholeDictionaryAndItsKeyMap)
{
    // A record no conversion made and a key-map row of another object of the dictionary.
    exec("INSERT INTO diction (object, code, name) VALUES (100, '77', 'Чужая')");
    // This row carries another object's name but the same object_code. Mode 0 has to delete it
    // too, which shows that clearing goes by dictionary and not by conversion object; the "1 зап."
    // in the second clearing message is this row.
    exec("INSERT INTO convert_table (link, object_code, fieldorigvalue1, i_object) "
         "VALUES (1, 'REF_POST', '77', 'Другой')");

    auto obj = postObject("Должности", 0);
    // The blanks around "01" must be gone from both the protocol and the stored keys. The Null in
    // the second row stands for a missing attribute, which is not a failure, unlike a Null code or
    // name.
    auto rec = postRows({{" 01 ", "Бухгалтер", "Бух."}, {"02", "Кассир", QVariant()}});
    convert().ConvertToDiction(*rec, *obj, bar);

    // The links are generated during the conversion, so they are read back through the key map and
    // then used to build the expected protocol text. Finding the row under "01" also shows that
    // the original key is stored trimmed.
    const int first = keyLink("Должности", "01");
    const int second = keyLink("Должности", "02");
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    // The order is part of the expectation: the destination is cleared first, then the key map,
    // and then each row writes its record, its key-map row and its attributes. The attribute line
    // needs the record's link, so the record has to exist by then.
    const QStringList expected = {
        "Очистка приемника",
        " OK! (1 зап. удалено)",
        "",
        "Удаление из CONVERT_TABLE записей для этого объекта",
        " OK! (1 зап. удалено)",
        "Добавление записей в приемник",
        "Запись № 1",
        " * Добавление в DICTION [01], [Бухгалтер]",
        " OK! ",
        " * Запись в CONVERT_TABLE [01] --> [01]",
        " OK! ",
        " * Добавление в DICTION_APP:",
        QString(" *      %1 - Бух.").arg(first),
        " OK! ",
        "Запись № 2",
        " * Добавление в DICTION [02], [Кассир]",
        " OK! ",
        " * Запись в CONVERT_TABLE [02] --> [02]",
        " OK! ",
        " * Добавление в DICTION_APP:",
        " OK! ",
    };
    EXPECT_EQ(takeLines(), expected);

    EXPECT_EQ(count("diction WHERE object = 100"), 2);
    EXPECT_EQ(count("diction WHERE code = '77'"), 0);
    EXPECT_EQ(scalar("SELECT name FROM diction WHERE link = ?", {first}).toString(), "Бухгалтер");
    EXPECT_EQ(scalar("SELECT value FROM diction_app WHERE link_up = ? AND object = 102", {first})
                  .toString(), "Бух.");
    // A Null attribute leaves no row at all, not a row with an empty value, although its
    // DICTION_APP heading and " OK! " are still logged.
    EXPECT_EQ(count("diction_app WHERE link_up = ?", {second}), 0);
    // Defaults of the date range.
    EXPECT_EQ(scalar("SELECT begindate FROM diction WHERE link = ?", {first}).toDate(),
              QDate(1753, 1, 1));
    EXPECT_EQ(scalar("SELECT enddate FROM diction WHERE link = ?", {first}).toDate(),
              QDate(9999, 12, 31));

    // The key map: one row per source row, tied to the new record.
    auto map = dest.connection->openRecordset(
        "SELECT link, object_code, fieldcode1, fieldnewvalue, fieldorigvalue1, fieldcode2, "
        "fieldorigvalue2, i_object FROM convert_table ORDER BY id");
    // Each key-map row is flattened into one string. A Null column and an empty one both come out
    // as nothing between the bars, so this comparison cannot tell them apart. The run "|||" in the
    // expected text is the unused second key: an empty fieldcode2 and an empty fieldorigvalue2.
    QStringList found;
    for (; !map->eof(); map->moveNext()) {
        QStringList row;
        for (int i = 0; i < map->fieldCount(); ++i)
            row << map->value(i).toString();
        found << row.join('|');
    }
    EXPECT_EQ(found, QStringList({QString("%1|REF_POST|CODE|01|01|||Должности").arg(first),
                                  QString("%1|REF_POST|CODE|02|02|||Должности").arg(second)}));

    // For two source rows the upper bound is 3, one more than the row count, while the position
    // stops at 2, the number of rows handled.
    EXPECT_EQ(bar.min, 0);
    EXPECT_EQ(bar.max, 3);
    EXPECT_EQ(bar.current, 2);
}

// Blank keys and keys that repeat an earlier row's (letter case and outer
// blanks aside) are converted as before, and one line at the end of the
// object counts them with the first few.
TEST_F(DictionTest, BlankAndRepeatedKeysAreCountedInOneLine)
{
    struct Case {
        const char *name;
        QStringList keys;
        QString line;  // empty: no line
    };
    // In the first case rows 3 and 6 both repeat "A", which makes two repeats but one listed key,
    // shown as 'a' because that is the trimmed text of the first repeat. In the last case x, X, y,
    // z, w, v and u make seven repeats of six different keys; five are listed and the dots stand
    // for the sixth. The six blank rows are cut to five in the same way.
    const QList<Case> cases = {
        {"blank and repeated", {"", "A", " a ", "B", "  ", "A"},
         "!!! Ключи источника: пустых - 2 (записи № 1, 5), повторяющихся - 2 ('a')"},
        {"all present and unique", {"A", "B", "C"}, ""},
        {"more than shown",
         {"", "", "", "", "", "", "X", "x", "X", "Y", "y", "Z", "z", "W", "w", "V", "v", "U", "u"},
         "!!! Ключи источника: пустых - 6 (записи № 1, 2, 3, 4, 5, ...), повторяющихся - 7 "
         "('x', 'y', 'z', 'w', 'v', ...)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVector<QVector<QVariant>> data;
        for (const QString &key : c.keys)
            data.append({key, QStringLiteral("Имя"), QVariant()});
        // Mode 0 empties the dictionary and its key map on each pass, so the row counts at the end
        // of the loop belong to the current case alone.
        auto obj = postObject("Должности", 0);
        auto rec = postRows(data);
        convert().ConvertToDiction(*rec, *obj, bar);

        const QStringList lines = takeLines();
        // last() on an empty list is undefined in Qt, so the size is asserted before the final
        // lines are read.
        ASSERT_GE(lines.size(), 2);
        if (c.line.isEmpty()) {
            EXPECT_EQ(lines.last(), " OK! ");
            EXPECT_FALSE(lines.join('\n').contains("Ключи источника"));
        } else {
            EXPECT_EQ(lines.last(), c.line);
            EXPECT_EQ(lines.value(lines.size() - 2), " OK! ");
        }
        // Every row is written as it was.
        EXPECT_EQ(count("convert_table WHERE i_object = 'Должности'"), c.keys.size());
        // The dictionary is found through its code in s_objects. The count includes rows with
        // blank and repeated keys, since the tally reports them without dropping them.
        EXPECT_EQ(count("diction d JOIN s_objects o ON o.link = d.object WHERE o.code = 'REF_POST'"),
                  c.keys.size());
    }
}

TEST_F(DictionTest, AddingModeReplacesOnlyWhatTheSameObjectMadeBefore)
{
    // Both objects write to the same dictionary REF_POST. What separates their records is the
    // object name kept in i_object of the key map, so the row with key 50 must survive the later
    // run of the other object.
    auto other = postObject("Другие должности", 1);
    convert().ConvertToDiction(*postRows({{"50", "Сторож", ""}}), *other, bar);
    auto obj = postObject("Должности", 1);
    convert().ConvertToDiction(*postRows({{"01", "Бухгалтер", ""}, {"02", "Кассир", ""}}), *obj,
                               bar);
    // Drops the protocol of the two preparatory conversions, so that the comparison below sees the
    // third one alone.
    takeLines();

    convert().ConvertToDiction(*postRows({{"03", "Экономист", ""}}), *obj, bar);
    const int link = keyLink("Должности", "03");
    // Two deletions are reported for each table: keys 01 and 02 from this object's previous run.
    // Key 50 is not counted, and the new row set does not have to contain the old keys for them to
    // be removed.
    const QStringList expected = {
        "",
        "Удаление из DICTION записей для объекта Пункт REF_POST",
        " OK! (2 зап. удалено)",
        "",
        "Удаление из CONVERT_TABLE записей для объекта Пункт REF_POST",
        " OK! (2 зап. удалено)",
        "Добавление записей в приемник",
        "Запись № 1",
        " * Добавление в DICTION [03], [Экономист]",
        " OK! ",
        " * Запись в CONVERT_TABLE [03] --> [03]",
        " OK! ",
        " * Добавление в DICTION_APP:",
        " OK! ",
    };
    EXPECT_EQ(takeLines(), expected);
    EXPECT_GT(link, 0);
    EXPECT_EQ(count("diction WHERE object = 100"), 2);  // 50 and 03
    EXPECT_EQ(count("convert_table WHERE i_object = 'Другие должности'"), 1);
    EXPECT_EQ(count("convert_table WHERE i_object = 'Должности'"), 1);
}

// Option 1 asks the server for a new key on every row (option 3 changes only the
// grouping of the source rows); without it the source key is stored as it is.
struct KeyCase {
    const char *name;
    QList<int> options;
    // The lines expected directly after "Запись № 1". This may be just the beginning of the row's
    // protocol, because the test compares as many lines as are listed here.
    QStringList lines;
    // The key expected both in the new record's code and in fieldnewvalue. The source key stays in
    // fieldorigvalue1 whatever is stored here.
    const char *storedKey;
};

class DictionKeyTest : public DictionTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(DictionKeyTest, NewKeyOfARowWhoseKeyIsTaken)
{
    const KeyCase &c = GetParam();
    // This record has no key-map row, so mode 1 does not take it for the object's own earlier work
    // and leaves it in place. Key 5 is therefore still taken when the source row arrives.
    exec("INSERT INTO diction (object, code, name) VALUES (100, '5', 'Есть')");
    auto obj = postObject("Должности", 1, c.options);
    convert().ConvertToDiction(*postRows({{"5", "Новая", ""}}), *obj, bar);

    const QStringList lines = takeLines();
    const int start = lines.indexOf("Запись № 1");
    ASSERT_GE(start, 0);
    EXPECT_EQ(lines.mid(start + 1, c.lines.size()), c.lines);
    EXPECT_EQ(scalar("SELECT fieldnewvalue FROM convert_table WHERE fieldorigvalue1 = '5'")
                  .toString(), c.storedKey);
    // The record is reached through its link because code alone would be ambiguous: without option
    // 1 both the record inserted above and the converted one have code 5.
    EXPECT_EQ(scalar("SELECT code FROM diction WHERE link = ?", {keyLink("Должности", "5")})
                  .toString(), c.storedKey);
}

// Source key 5 is taken, so the two cases with option 1 expect 6, while option 3 alone keeps 5.
// The lambda turns the name into part of the test's name, and GoogleTest accepts letters, digits
// and underscores there, so a name must not contain spaces.
INSTANTIATE_TEST_SUITE_P(
    Options, DictionKeyTest,
    ::testing::Values(
        KeyCase{"Unique", {1},
                {" * Проверка ключа - 5", " новое значение ключа: 6",
                 " * Добавление в DICTION [6], [Новая]", " OK! ",
                 " * Запись в CONVERT_TABLE [5] --> [6]"},
                "6"},
        KeyCase{"UniqueWithoutGrouping", {1, 3},
                {" * Проверка ключа - 5", " новое значение ключа: 6"}, "6"},
        KeyCase{"NotUnique", {3},
                {" * Добавление в DICTION [5], [Новая]", " OK! ",
                 " * Запись в CONVERT_TABLE [5] --> [5]"},
                "5"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DictionTest, SecondKeyAndDateFieldsGoToTheKeyMapAndTheRecord)
{
    // "Дата начала" has the same prNone mark as an ordinary attribute, yet its value must end up
    // in begindate. The field is told apart by its code, so changing that text would change what
    // is tested. The prPK field is the second key.
    auto obj = makeObject("Должности", ObjectGroup::Brastin, "REF_POST",
                          {{"CODE", 1, prCode},
                           {"NAME", 2, prName},
                           {"REF_POST_CATEGORY", 3, prPK},
                           {"Дата начала", 4, prNone}},
                          1);
    auto rec = rows({"code", "name", "cat", "beg"}, {{"01", "Бухгалтер", " A ", QDate(2020, 5, 1)}});
    convert().ConvertToDiction(*rec, *obj, bar);
    const int link = keyLink("Должности", "01");
    // In SQL, joining text with || gives Null if either side is Null, so one comparison checks
    // that both columns are filled. The expected "A" also shows that the second key is trimmed,
    // from " A ".
    EXPECT_EQ(scalar("SELECT fieldcode2 || '|' || fieldorigvalue2 FROM convert_table").toString(),
              "REF_POST_CATEGORY|A");
    EXPECT_EQ(scalar("SELECT begindate FROM diction WHERE link = ?", {link}).toDate(),
              QDate(2020, 5, 1));
    // Neither the key nor the date goes to DICTION_APP.
    EXPECT_EQ(count("diction_app WHERE link_up = ?", {link}), 0);
}

// A row whose code is Null is refused; Yes goes on with the next row, No ends the object.
struct RefusalCase {
    const char *name;
    PromptAnswer answer;
    // Everything the protocol must contain after the failure line, up to its end. An empty list
    // means that the object stops right there.
    QStringList tail;
    int records;
};

class DictionRefusalTest : public DictionTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(DictionRefusalTest, RefusedRowAsksWhetherToGoOn)
{
    const RefusalCase &c = GetParam();
    const QString error =
        platform::defaultText(platform::Error::InvalidUseOfNull) + " (столбец источника code)";
    // The question has to be scripted before the conversion starts, because it is asked in the
    // middle of it. The question puts a line break between the heading and the error, whereas the
    // protocol line further down joins the two directly.
    prompt.expect({"Сбой при добавлении в DICTION.\n" + error + "\nПродолжить?",
                   "Добавление в DICTION", PromptIcon::Critical, PromptButtons::YesNo},
                  c.answer);
    auto obj = postObject("Должности", 1);
    convert().ConvertToDiction(*postRows({{QVariant(), "Пустой", ""}, {"02", "Кассир", ""}}), *obj,
                               bar);

    QStringList lines = takeLines();
    const int start = lines.indexOf("Добавление записей в приемник");
    ASSERT_GE(start, 0);
    // The failure line comes straight after the heading, without "Запись № 1", because the row is
    // refused before its number is logged. The numbering still counts it, so after Yes the next
    // row is "Запись № 2".
    QStringList expected = {"Сбой при добавлении в DICTION." + error};
    expected += c.tail;
    EXPECT_EQ(lines.mid(start + 1), expected);
    EXPECT_EQ(count("diction WHERE object = 100"), c.records);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DictionRefusalTest,
    ::testing::Values(
        RefusalCase{"Yes", PromptAnswer::Yes,
                    {"Запись № 2", " * Добавление в DICTION [02], [Кассир]", " OK! ",
                     " * Запись в CONVERT_TABLE [02] --> [02]", " OK! ",
                     " * Добавление в DICTION_APP:", " OK! "},
                    1},
        RefusalCase{"No", PromptAnswer::No, {}, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// A failure that concerns one column names it, in the protocol line and in the
// question: a Null where text is needed, a value longer than its parameter
// (quoted to its first 300 characters).
TEST_F(DictionTest, AFailureOfOneColumnNamesTheColumn)
{
    // 300 Cyrillic letters exceed the 254 allowed for NAME, and the message must report 300, a
    // count of characters and not of encoded bytes. The length also sits exactly on the quoting
    // limit, so this value is quoted whole, while the one of 8001 characters is cut to 300 and
    // gets the dots.
    const QString longName(300, QChar(0x416));
    const QString longShort(8001, QLatin1Char('x'));
    const struct {
        const char *label;
        QVector<QVariant> row;
        QString error;
    } cases[] = {
        {"Null name", {"01", QVariant(), "Кр."}, "Invalid use of Null (столбец источника name)"},
        {"name too long",
         {"02", longName, "Кр."},
         "Параметр NAME: значение длиннее 254 симв. (300): \"" + longName
             + "\" (столбец источника name)"},
        {"attribute too long",
         {"03", "Кассир", longShort},
         "Параметр VALUE: значение длиннее 8000 симв. (8001): \"" + longShort.left(300)
             + "...\" (столбец источника short)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        prompt.expect({"Сбой при добавлении в DICTION.\n" + c.error + "\nПродолжить?",
                       "Добавление в DICTION", PromptIcon::Critical, PromptButtons::YesNo},
                      PromptAnswer::Yes);
        auto obj = postObject("Должности", 1);
        convert().ConvertToDiction(*postRows({c.row}), *obj, bar);
        // The failure line is searched for and not compared by position: a name fails before the
        // record is written, an attribute after it, so the lines around it differ from case to
        // case.
        EXPECT_TRUE(takeLines().contains("Сбой при добавлении в DICTION." + c.error));
        // Checked inside the loop so that a question that was not asked is reported under the
        // label of its own case.
        prompt.verifyDone();
    }
}

TEST_F(DictionTest, ServerRefusalOfAnAttributeGoesOnWithTheNextColumn)
{
    // The error text comes from the database server and cannot be spelled out in advance, so any
    // question is answered with Yes, and its number and opening words are checked afterwards.
    prompt.expectAny(PromptAnswer::Yes);
    auto obj = makeObject("Должности", ObjectGroup::Brastin, "REF_POST",
                          {{"CODE", 1, prCode}, {"NO_SUCH_FIELD", 2, prNone},
                           {"REF_POST_SHORT", 3, prNone}}, 1);
    convert().ConvertToDiction(*rows({"code", "x", "short"}, {{"01", "x", "Кр."}}), *obj, bar);
    const int link = keyLink("Должности", "01");
    const QStringList lines = takeLines();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_TRUE(prompt.shown().first().text.startsWith("Сбой при добавлении в DICTION.\n"));
    const int app = lines.indexOf(" * Добавление в DICTION_APP:");
    ASSERT_GE(app, 0);
    // The value line is written before the server is asked to store the value, so it appears for
    // the refused column as well.
    EXPECT_EQ(lines[app + 1], QString(" *      %1 - x").arg(link));
    EXPECT_TRUE(lines[app + 2].startsWith("Сбой при добавлении в DICTION."));
    // The server's text may run over several lines; the next column follows it.
    EXPECT_EQ(lines.mid(lines.size() - 3),
              QStringList({QString(" *      %1 - Кр.").arg(link), " OK! ", " OK! "}));
    // The one row left is the attribute of the third column. The refusal in the second column
    // undoes neither the record nor its key-map row, as the link found above shows.
    EXPECT_EQ(count("diction_app WHERE link_up = ?", {link}), 1);
}

TEST_F(DictionTest, UpdateModeRewritesTheValuesOfEmployeesFoundByTabNumber)
{
    exec("INSERT INTO empl (link, tab, org_link) VALUES (500, '7', 1)");
    // A second dictionary whose attribute has the same code as a mapped one.
    exec("INSERT INTO s_objects (link, code, name, link_self, link_class, orders) VALUES "
         "(150, 'REF_OTHER', 'Другой', 10, 2, 9), (151, 'REF_POST_SHORT', 'Кратко', 150, 1, 1)");
    // Values and references of the mapped fields: of the employee found, of
    // record 900 that no source row names, and of the other dictionary.
    exec("INSERT INTO diction_app (link_up, object, value) VALUES (500, 102, 'старое'), "
         "(900, 102, 'чужое'), (900, 101, 'остается'), (901, 151, 'другое')");
    exec("INSERT INTO diction_ref (link_primary, link_foreign, object) VALUES (900, 1, 111), "
         "(500, 1, 111)");

    // Mode 2 with option 4 looks rows up in empl by tab number instead of by dictionary code. The
    // source column name "tn" matters here: it is how the key column is recognised.
    auto obj = makeObject("Сотрудники", ObjectGroup::Brastin, "REF_POST",
                          {{"CODE", 1, prCode, "tn"},
                           {"REF_POST_SHORT", 2, prNone},
                           {"REF_LINK_DEPARTMENT02", 3, prFK}},
                          2, {4});
    auto rec = rows({"tn", "short", "org"}, {{"7", "Кр.", "1"}, {" 99 ", "Нет", "1"}});
    convert().UpdateDiction(*rec, *obj, bar);

    // " 99 " is trimmed before the search and matches no row of empl, so the second source row is
    // reported as not found and leaves no values behind. It does not end the object.
    const QStringList expected = {
        "Очистка полей",
        "Обновление записей в приемнике",
        " * Находим сотрудника [tn-7],[norg-0]",
        " OK! ",
        " OK! ",
        " *      500 - Кр.",
        " OK! ",
        " * Находим сотрудника [tn-99],[norg-0]",
        "!!! Сотр. не найден",
        "!!! Сотр. не найден",
        " OK! ",
    };
    EXPECT_EQ(takeLines(), expected);
    // The employee's old value is replaced, not doubled, and its reference dropped;
    // record 900 and the other dictionary keep theirs.
    EXPECT_EQ(tableRows("SELECT link_up, object, value FROM diction_app ORDER BY link_up, object"),
              QStringList({"500|102|Кр.", "900|101|остается", "900|102|чужое", "901|151|другое"}));
    EXPECT_EQ(tableRows("SELECT link_primary, link_foreign, object FROM diction_ref"),
              QStringList({"900|1|111"}));
    // The progress counts the source rows handled, including the one whose employee was not found.
    EXPECT_EQ(bar.current, 2);
}

TEST_F(DictionTest, UpdateModeWithoutEmployeesKeepsTheStoredValues)
{
    // A value of the very attribute that is mapped below, held by a record that the source does
    // not name. Clearing every value of the field would remove it.
    exec("INSERT INTO diction_app (link_up, object, value) VALUES (900, 102, 'остается')");
    auto obj = makeObject("Должности", ObjectGroup::Brastin, "REF_POST",
                          {{"CODE", 1, prCode}, {"REF_POST_SHORT", 2, prNone},
                           {"REF_POST_CATEGORY", 3, prPK}},
                          2);
    // The dictionary has no record with code 01, so the search by code and second key comes up
    // empty. The headings and " OK! " are logged all the same.
    convert().UpdateDiction(*rows({"code", "short", "cat"}, {{" 01 ", "Кр.", "A"}}), *obj, bar);
    const QStringList expected = {
        "Очистка полей",
        "Обновление записей в приемнике",
        "Запись № 1",
        " * Поиск LINK записи в DICTION + DICTION_APP [01], ['REF_POST_CATEGORY'|'A'*]",
        " * Обновление в DICTION_APP:",
        " OK! ",
    };
    EXPECT_EQ(takeLines(), expected);
    // A count of one covers both directions: the stored value was not cleared, and the unmatched
    // source row did not add its own.
    EXPECT_EQ(count("diction_app WHERE object = 102"), 1);
}

// Update mode counts the blank and repeated keys its rows find records by.
TEST_F(DictionTest, UpdateModeCountsBlankAndRepeatedKeys)
{
    auto obj = makeObject("Должности", ObjectGroup::Brastin, "REF_POST",
                          {{"CODE", 1, prCode}, {"REF_POST_SHORT", 2, prNone}}, 2);
    // Row 3 repeats row 1 once its leading blank is trimmed, and row 2 consists of blanks alone,
    // which gives one repeated and one blank key. None of this stops the update.
    convert().UpdateDiction(
        *rows({"code", "short"}, {{"01", "А"}, {"  ", "Б"}, {" 01", "В"}, {"02", "Г"}}), *obj,
        bar);
    const QStringList lines = takeLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.value(lines.size() - 2), " OK! ");
    EXPECT_EQ(lines.last(),
              "!!! Ключи источника: пустых - 1 (записи № 2), повторяющихся - 1 ('01')");
}

TEST_F(DictionTest, UpdateModeFailureEndsTheObjectWithItsLine)
{
    auto obj = makeObject("Сотрудники", ObjectGroup::Brastin, "REF_POST",
                          {{"CODE", 1, prCode, "tab"}, {"REF_POST_SHORT", 2, prNone}}, 2, {4});
    convert().UpdateDiction(*rows({"tab", "short"}, {{QVariant(), "x"}, {"7", "y"}}), *obj, bar);
    // The list is complete, so it also shows that the second row, with the valid tab 7, is not
    // processed: a Null tab number in update mode ends the object instead of skipping the row.
    const QStringList expected = {
        "Очистка полей",
        "Обновление записей в приемнике",
        "Сбой при обновлении DICTION_APP."
            + platform::defaultText(platform::Error::InvalidUseOfNull)
            + " (столбец источника tab)",
    };
    EXPECT_EQ(takeLines(), expected);

    // Without a "tn" or "tab" column nothing is deleted and nothing is logged.
    exec("INSERT INTO diction_app (link_up, object, value) VALUES (900, 102, 'остается')");
    auto noTab = makeObject("Сотрудники", ObjectGroup::Brastin, "REF_POST",
                            {{"CODE", 1, prCode, "code"}, {"REF_POST_SHORT", 2, prNone}}, 2, {4});
    convert().UpdateDiction(*rows({"code", "short"}, {{"7", "y"}}), *noTab, bar);
    EXPECT_EQ(takeLines(), QStringList());
    // The value inserted above would be lost if the clearing step ran before the check for the tab
    // number column.
    EXPECT_EQ(count("diction_app WHERE object = 102"), 1);
}
