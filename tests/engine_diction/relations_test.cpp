// Realisation of diagram relations between converted objects: Брастин
// dictionary to Брастин dictionary by each realised type, and the pairs that are
// passed over (staff schedules: tests/engine_relations).
#include "dictionfixture.h"

#include <QMap>

namespace {

const QVector<QVector<QVariant>> kPostRows = {
    {"01", "Бухгалтер", "K1"}, {"02", "Кассир", "K2"}, {"03", "Сторож", "K9"}};

class RelationTest : public DictionTest {
protected:
    // Converts the kinds dictionary (B) and the posts (A) whose rows name a kind.
    void convertBoth(const QList<int> &optionsA, const QList<int> &optionsB,
                     const QVector<QVector<QVariant>> &postRows = kPostRows,
                     const QVector<QVector<QVariant>> &kindRows = {{"K1", "Вид 1"},
                                                                   {"K2", "Вид 2"}})
    {
        kinds = makeObject("Виды", ObjectGroup::Brastin, "REF_SUBDIV_KIND",
                           {{"CODE", 1, prCode}, {"NAME", 2, prName}}, 0, optionsB);
        convert().ConvertToDiction(*rows({"code", "name"}, kindRows), *kinds, bar);
        posts = makeObject("Должности", ObjectGroup::Brastin, "REF_POST",
                           {{"CODE", 1, prCode}, {"NAME", 2, prName},
                            {"REF_POST_CATEGORY", 3, prFK}},
                           0, optionsA);
        convert().ConvertToDiction(*rows({"code", "name", "kind"}, postRows), *posts, bar);
        takeLines();
    }

    // "primary>foreign" per reference, each record named by its source key.
    QStringList references()
    {
        QMap<int, QString> names;
        auto keys = dest.connection->openRecordset(
            "SELECT link, fieldorigvalue1, id FROM convert_table ORDER BY id");
        for (; !keys->eof(); keys->moveNext())
            names.insert(keys->value(0).toInt(), keys->value(1).toString() + "#"
                                                     + keys->value(2).toString());
        auto refs = dest.connection->openRecordset(
            "SELECT link_primary, link_foreign, object FROM diction_ref ORDER BY link");
        QStringList found;
        for (; !refs->eof(); refs->moveNext())
            found << names.value(refs->value(0).toInt()).section('#', 0, 0) + ">"
                         + names.value(refs->value(1).toInt()).section('#', 0, 0) + "@"
                         + refs->value(2).toString();
        return found;
    }

    std::shared_ptr<cIObject> kinds;
    std::shared_ptr<cIObject> posts;
};

struct DictionCase {
    const char *name;
    QList<int> optionsA;
    QList<int> optionsB;
    qint16 useConvTable;
    bool external;
    QStringList lines;
    QStringList references;
    bool readsRows = true;
};

void PrintTo(const DictionCase &c, std::ostream *os) { *os << c.name; }

class RelateDictionTest : public RelationTest, public ::testing::WithParamInterface<DictionCase> {};

// The closing line: the references written, and the row whose key K9 named no kind.
const QString kK9NotFound = "!!! Записано ссылок: 2; записей без ссылки: 1 из 3 (по значению "
                            "внешнего ключа не найдена запись объекта 'Виды' - 1)";
const QStringList kOneToOneLines = {
    "Запись № 1, [CODE] = 01", "Определение ссылки для значения 'K1'", "Успешно",
    "Запись № 2, [CODE] = 02", "Определение ссылки для значения 'K2'", "Успешно",
    "Запись № 3, [CODE] = 03", kK9NotFound};
const QStringList kPerRowLines = {"Запись № 1, [CODE] = 01", "Запись № 2, [CODE] = 02",
                                  "Запись № 3, [CODE] = 03", kK9NotFound};

}  // namespace

TEST_P(RelateDictionTest, WritesTheReferencesOfItsRealisedType)
{
    const DictionCase &c = GetParam();
    convertBoth(c.optionsA, c.optionsB);
    state::schema().nUseConvTable = c.useConvTable;
    if (c.external)
        kinds->setLocation(kLocationExternal);

    auto rec = rows({"code", "name", "kind"}, kPostRows);
    // 0: the key of a relation drawn to an existing dictionary (its records' codes).
    convert().RelateObjects(*rec, *posts, *kinds, ObjectGroup::Brastin, ObjectGroup::Brastin, 3,
                            0, bar);
    EXPECT_EQ(takeLines(), c.lines);
    EXPECT_EQ(references(), c.references);
    EXPECT_EQ(rec->eof(), c.readsRows);
    EXPECT_EQ(bar.max, 4);
    EXPECT_EQ(bar.current, c.readsRows ? 3 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Types, RelateDictionTest,
    ::testing::Values(
        DictionCase{"OneToOneThroughTheKeyMap", {1}, {1}, 1, false, kOneToOneLines,
                    {"01>K1@101", "02>K2@101"}},
        DictionCase{"OneToOneByDictionaryCode", {1}, {1}, 0, false, kOneToOneLines,
                    {"01>K1@101", "02>K2@101"}},
        DictionCase{"OneToOneSwapped", {1, 2}, {1}, 1, false, kOneToOneLines,
                    {"K1>01@101", "K2>02@101"}},
        DictionCase{"OneToManyThroughTheKeyMap", {1}, {}, 1, false, kPerRowLines,
                    {"01>K1@101", "02>K2@101"}},
        DictionCase{"ManyToOne", {}, {1}, 1, false, kPerRowLines, {"01>K1@101", "02>K2@101"}},
        DictionCase{"ManyToManyRefused", {}, {}, 1, false,
                    {"Связь многие-ко-многим не допустима. (Должности - Виды)"}, {}, false},
        // An external right object: refused as many-to-many, then realised as
        // many-to-one; the server finds each kind by its code in the dictionary
        // the relation names, and no kind K9: that reference is not written.
        DictionCase{"ExternalRightObject", {}, {}, 1, true,
                    QStringList{"Связь многие-ко-многим не допустима. (Должности - Виды)",
                                "Запись № 1, [CODE] = 01", "Запись № 2, [CODE] = 02",
                                "Запись № 3, [CODE] = 03",
                                "!!! Записано ссылок: 2; записей без ссылки: 1 из 3 (ссылка не "
                                "записана - 1)"},
                    {"01>K1@101", "02>K2@101"}}),
    [](const auto &info) { return std::string(info.param.name); });

// Many-to-one: the k-th row of a referencing key is paired with the k-th key-map
// record of that key, whatever the row order, and each row's referenced record
// is found by its own value, through the key map only when the schema says so.
TEST_F(RelationTest, ManyToOnePairsEachRowWithItsOwnKeyMapRecord)
{
    const QVector<QVector<QVariant>> unsorted = {{"01", "a", "K1"}, {"02", "b", "K2"},
                                                 {"01", "c", "K9"}};
    for (const qint16 useConvTable : {qint16(1), qint16(0)}) {
        SCOPED_TRACE(useConvTable);
        exec("DELETE FROM diction_ref");
        convertBoth({}, {1}, unsorted, {{"K1", "Вид 1"}, {"K2", "Вид 2"}, {"K9", "Вид 9"}});
        state::schema().nUseConvTable = useConvTable;
        if (useConvTable == 0)
            exec("DELETE FROM convert_table WHERE i_object = 'Виды'");  // by code only
        auto rec = rows({"code", "name", "kind"}, unsorted);
        convert().RelateObjects(*rec, *posts, *kinds, ObjectGroup::Brastin, ObjectGroup::Brastin,
                                3, 0, bar);
        EXPECT_EQ(takeLines(), QStringList({"Запись № 1, [CODE] = 01", "Запись № 2, [CODE] = 02",
                                            "Запись № 3, [CODE] = 01", "Записано ссылок: 3"}));
        EXPECT_EQ(tableRows("SELECT p.name, f.code FROM diction_ref r "
                            "JOIN diction p ON p.link = r.link_primary "
                            "JOIN diction f ON f.link = r.link_foreign ORDER BY r.link"),
                  QStringList({"a|K1", "b|K2", "c|K9"}));
        EXPECT_EQ(bar.current, 3);
    }
}

// Many-to-one with the foreign key holding a tab number: each row references
// the employee of its own tab number.
TEST_F(RelationTest, ManyToOneToEmployeesFindsEachRowsEmployee)
{
    exec("INSERT INTO empl (link, tab, org_link) VALUES (500, '7', 1), (501, '8', 1), "
         "(502, '9', 1)");
    const QVector<QVector<QVariant>> data = {{"01", "a", "7"}, {"01", "b", "8"},
                                             {"01", "c", "9"}};
    convertBoth({}, {}, data);
    posts->setDescription(QStringLiteral("3"));
    state::schema().nUseConvTable = 1;
    auto rec = rows({"code", "name", "kind"}, data);
    convert().RelateObjects(*rec, *posts, *kinds, ObjectGroup::Brastin, ObjectGroup::Brastin, 3, 0,
                            bar);
    EXPECT_EQ(tableRows("SELECT p.name, r.link_foreign FROM diction_ref r "
                        "JOIN diction p ON p.link = r.link_primary ORDER BY r.link"),
              QStringList({"a|500", "b|501", "c|502"}));
}

// Keys that find nothing: the relation says so and counts what it wrote, for
// keys of either side, looked up through the key map or by code.
TEST_F(RelationTest, UnknownKeysAndAMissingForeignKey)
{
    convertBoth({1}, {1});
    for (const qint16 useConvTable : {qint16(1), qint16(0)}) {
        SCOPED_TRACE(useConvTable);
        state::schema().nUseConvTable = useConvTable;
        auto rec = rows({"code", "name", "kind"},
                        {{"77", "x", "K1"}, {"01", "y", "K7"}, {"02", "z", ""}});
        convert().RelateObjects(*rec, *posts, *kinds, ObjectGroup::Brastin, ObjectGroup::Brastin,
                                3, 0, bar);
        EXPECT_EQ(takeLines(),
                  QStringList(
                      {"Запись № 1, [CODE] = 77",
                       "Недопустимое значение LINK = 0 в RelateDiction(REF_POST,REF_SUBDIV_KIND)",
                       "Запись № 2, [CODE] = 01", "Запись № 3, [CODE] = 02",
                       "!!! Записано ссылок: 0; записей без ссылки: 3 из 3 (не найдена запись "
                       "объекта 'Должности' - 1, пустое значение внешнего ключа - 1, по "
                       "значению внешнего ключа не найдена запись объекта 'Виды' - 1)"}));
        EXPECT_TRUE(references().isEmpty());
    }

    auto again = rows({"code", "name", "kind"}, kPostRows);
    convert().RelateObjects(*again, *posts, *kinds, ObjectGroup::Brastin, ObjectGroup::Brastin, 0,
                            0, bar);
    EXPECT_EQ(takeLines(), QStringList({"Нет внешнего ключа в объединении Должности - Виды"}));
    EXPECT_FALSE(again->eof());
}

TEST_F(RelationTest, OtherPairsArePassedOverWithoutReadingARow)
{
    convertBoth({1}, {1});
    auto rec = rows({"code", "name", "kind"}, kPostRows);
    for (const auto &[left, right] : QList<std::pair<QString, QString>>{
             {ObjectGroup::Kalvor, ObjectGroup::Brastin},
             {ObjectGroup::Brastin, ObjectGroup::Zentra},
             {ObjectGroup::Staff, ObjectGroup::Kalvor}})
        convert().RelateObjects(*rec, *posts, *kinds, left, right, 3, 0, bar);
    EXPECT_FALSE(rec->eof());
    EXPECT_EQ(rec->value(0).toString(), "01");
    EXPECT_TRUE(takeLines().isEmpty());
    EXPECT_TRUE(references().isEmpty());
}

// A foreign key to the own organisation needs no look-up: the reference goes to
// the organisation, in one-to-one and in many-to-one realisation alike.
TEST_F(RelationTest, ForeignKeyToTheOwnOrganisation)
{
    const QString tooLong(21, QLatin1Char('Z'));
    const QVector<QVector<QVariant>> data = {{"01", "a", "X"}, {"02", "b", tooLong}};
    for (const QList<int> &options : {QList<int>{1}, QList<int>{}}) {
        exec("DELETE FROM diction_ref");
        convertBoth(options, {});
        posts->fieldRef(3).CODE = QStringLiteral("REF_LINK_DEPARTMENT02");
        state::schema().nUseConvTable = 1;
        auto rec = rows({"code", "name", "kind"}, data);
        convert().RelateObjects(*rec, *posts, *kinds, ObjectGroup::Brastin, ObjectGroup::Brastin,
                                3, 0, bar);
        const QStringList lines = takeLines();
        if (options.isEmpty()) {
            EXPECT_EQ(lines.first(), "Связь многие-ко-многим не допустима. (Должности - Виды)");
            EXPECT_TRUE(lines.contains("Запись № 2, [CODE] = 02"));
        } else {
            ASSERT_GE(lines.size(), 7);
            EXPECT_EQ(lines.mid(0, 4),
                      QStringList({"Запись № 1, [CODE] = 01", "Определение ссылки для значения 'X'",
                                   "Успешно", "Запись № 2, [CODE] = 02"}));
            EXPECT_EQ(lines[4], "Определение ссылки для значения '" + tooLong + "'");
            // The refused call: its description, then the failure line; nothing of the first call.
            EXPECT_FALSE(lines[5].isEmpty());
            EXPECT_EQ(lines[lines.size() - 2], "!!! Ссылка не определена");
            EXPECT_EQ(lines.last(), "!!! Записано ссылок: 1; записей без ссылки: 1 из 2 (ссылка "
                                    "не записана - 1)");
        }
        EXPECT_EQ(count("diction_ref WHERE link_primary = ? AND link_foreign = 1 AND object = 111",
                        {keyLink("Должности", "01")}),
                  1);
        EXPECT_EQ(count("diction_ref"), 1);
    }
}
