// The destination link look-ups and GetPKNameExt: found, not found, and the
// failure boxes, with the protocol lines FindEmpl and FindOperationLink write.
#include "dictionfixture.h"

#include "engine/linklookups.h"

using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

// The full tail of each failure box that the tests below expect when the destination connection is
// gone. The boxes are matched against the whole text, so the wording has to stay the same as the
// message the platform layer gives.
const QString kNoConnection = QStringLiteral(
    "The connection cannot be used to perform this operation. It is either closed or invalid "
    "in this context.");

// Writes one key-map row through the converter's own insert command. The key goes in both as the
// new and as the original value, the second key pair stays empty, and `object` names the source
// object that GetLinkForKey later filters by.
void addKey(cConvert &convert, int link, const QString &dict, const QString &key,
            const QString &object)
{
    platform::Command &cmd = convert.cmdInsertCollation();
    // The command is tied to the destination connection that is current at the time of the call,
    // so this helper has to run before a test resets that connection.
    cmd.activeConnection = state::connections().cnnDest;
    for (const auto &[name, value] : QList<std::pair<QString, QVariant>>{
             {"LINK", link}, {"OBJECT", dict}, {"FIELDCODE1", "CODE"}, {"FIELDNEWVALUE", key},
             {"FIELDORIGVALUE1", key}, {"FIELDCODE2", ""}, {"FIELDORIGVALUE2", ""},
             {"I_OBJECT", object}})
        cmd.setValue(name, value);
    cmd.execute();
}

}  // namespace

// The number returned is the link of the first matching row, while all the matching rows come back
// through the last argument. That argument is replaced only when the key is found.
TEST_F(DictionTest, GetLinkForKeyHandsBackEveryKeyMapRowOfTheKey)
{
    // The links are deliberately out of numeric order: getting 31, 17, 45 back shows that rows
    // keep the order they were written in, where sorting by link would give 17 first.
    for (int link : {31, 17, 45})
        addKey(convert(), link, "REF_POST", "K", "Должности");
    // Same dictionary and key but another source object, so link 99 must not show up in the
    // result.
    addKey(convert(), 99, "REF_POST", "K", "Другие");

    std::unique_ptr<platform::Recordset> found;
    EXPECT_EQ(convert().GetLinkForKey("K", "REF_POST", "", "Должности", found), 31);
    ASSERT_TRUE(found);
    QList<int> links;
    // Reading starts without a move to the first row. Link 31 heading the list therefore also
    // shows that the look-up leaves the recordset on its first row.
    for (; !found->eof(); found->moveNext())
        links << found->value(QStringLiteral("LINK")).toInt();
    EXPECT_EQ(links, QList<int>({31, 17, 45}));

    // An unknown key leaves the caller's rows where they were.
    auto kept = rows({"LINK"}, {{1}, {2}});
    // Standing on the second row lets the check below tell an untouched recordset from one that
    // was rewound: value 2 instead of 1.
    kept->moveNext();
    std::unique_ptr<platform::Recordset> held = std::move(kept);
    // The raw address is noted before the call, so a recordset swapped for another with equal rows
    // would still be noticed.
    const platform::Recordset *before = held.get();
    EXPECT_EQ(convert().GetLinkForKey("NONE", "REF_POST", "", "Должности", held), 0);
    EXPECT_EQ(held.get(), before);
    EXPECT_EQ(held->value(0).toInt(), 2);
    std::unique_ptr<platform::Recordset> empty;
    EXPECT_EQ(convert().GetLinkForKey("NONE", "REF_POST", "", "", empty), 0);
    EXPECT_FALSE(empty);
}

// Each look-up that traps its failures shows its own box and gives 0.
TEST_F(DictionTest, LookUpFailuresShowTheirBoxAndGiveZero)
{
    // With no destination connection, each look-up in this test fails as soon as it needs the
    // database.
    state::connections().cnnDest.reset();
    // The boxes are listed in the order of the calls below. These three differ only in the
    // function name put in for %1; GetPKNameExt words its box differently and so has its own
    // entry.
    for (const char *name : {"GetLinkForKey", "GetFromDICTION", "GetLinkFromSQLTable"})
        prompt.expect({QString("Сбой в функции %1():\n").arg(name) + kNoConnection, "",
                       PromptIcon::None, PromptButtons::Ok},
                      PromptAnswer::Ok);
    prompt.expect({"Ошибка в функции GetPKNameExt().\n" + kNoConnection, "", PromptIcon::None,
                   PromptButtons::Ok},
                  PromptAnswer::Ok);
    std::unique_ptr<platform::Recordset> none;
    EXPECT_EQ(convert().GetLinkForKey("K", "REF_POST", "", "", none), 0);
    EXPECT_EQ(convert().GetFromDICTION("K", "REF_POST", ""), 0);
    EXPECT_EQ(convert().GetLinkFromSQLTable("K", "SUBDIV", 3, ""), 0);
    EXPECT_EQ(GetPKNameExt("REF_POST", 1), QString());
    EXPECT_TRUE(takeLines().isEmpty());
    // FindEmpl and OurDepartment leave the failure to their caller.
    EXPECT_THROW(convert().OurDepartment(), platform::AppError);
    // The third argument is not 0, so the organisation is taken as known and its search is left
    // out; the exception comes from the employee search.
    EXPECT_THROW(convert().FindEmpl(0, "1", 5), platform::AppError);
}

// An empty field name means a search by the record's code; a named field means a search among the
// additional field values.
TEST_F(DictionTest, GetFromDictionFindsARecordByItsCodeOrAField)
{
    exec("INSERT INTO diction (link, object, code, name) VALUES (700, 100, '01', 'Бух')");
    // The value row points to its record through link_up, and the look-up has to give that
    // record's link, 700.
    exec("INSERT INTO diction_app (link_up, object, value) VALUES (700, 102, 'Б.')");
    EXPECT_EQ(convert().GetFromDICTION("01", "REF_POST", ""), 700);
    EXPECT_EQ(convert().GetFromDICTION("Б.", "REF_POST", "REF_POST_SHORT"), 700);
    EXPECT_EQ(convert().GetFromDICTION("02", "REF_POST", ""), 0);
}

TEST_F(DictionTest, GetLinkFromSqlTableChoosesItsLinkColumn)
{
    // The doubled quote stores the code O'K. Looking it up with its quote shows that a key cannot
    // break the statement it is used in. Link 40 and link_up 4 differ, so the result tells which
    // column was read.
    exec("INSERT INTO subdiv (link, link_up, code, name) VALUES (40, 4, 'O''K', 'Отдел')");
    exec("INSERT INTO empl (link, tab, pers_link, org_link) VALUES (41, '12', 412, 1)");
    EXPECT_EQ(convert().GetLinkFromSQLTable("O'K", "SUBDIV", 3, ""), 4);  // LINK_UP
    // Only the case of the table name differs from the call above, and that alone switches the
    // result from 4 to 40. Changing the case of the name on its way to this function would change
    // the link.
    EXPECT_EQ(convert().GetLinkFromSQLTable("O'K", "subdiv", 3, ""), 40);  // LINK
    EXPECT_EQ(convert().GetLinkFromSQLTable("12", "EMPL", 2, "PERS_LINK"), 412);
    EXPECT_EQ(convert().GetLinkFromSQLTable("13", "EMPL", 2, ""), 0);

    // With 40 in place of 3 as the third argument, no field name is found. The function reports
    // this in the same kind of box as a lost connection and also gives 0.
    prompt.expect({"Сбой в функции GetLinkFromSQLTable():\n"
                   "Не найдено имя поля для первичного ключа таблицы SUBDIV",
                   "", PromptIcon::None, PromptButtons::Ok},
                  PromptAnswer::Ok);
    EXPECT_EQ(convert().GetLinkFromSQLTable("O'K", "SUBDIV", 40, ""), 0);
}

// Organisation 3 is first turned into link 1 through the key map, then the employee is searched by
// tab number within that link.
TEST_F(DictionTest, FindEmplLooksTheOrganisationUpThroughTheKeyMap)
{
    exec("INSERT INTO empl (link, tab, org_link) VALUES (600, '15', 1)");
    addKey(convert(), 1, "DICTIONARY_DEPARTMENT", "3", "Учреждения");

    // The blanks after the tab number do not prevent a match, and the protocol shows the number
    // without them.
    EXPECT_EQ(convert().FindEmpl(3, "15  ", 0), 600);
    EXPECT_EQ(convert().FindEmpl(8, "15", 0), 600);  // organisation 0: any organisation
    // A third argument of 1 skips the key map, which is why the expected lines hold no
    // organisation search for this call.
    EXPECT_EQ(convert().FindEmpl(3, "16", 1), 0);
    const QStringList expected = {
        " * Поиск LINK для организации [norg-3]",
        " OK!  [1]",
        " * Находим сотрудника [tn-15],[norg-3]",
        " OK! ",
        " * Поиск LINK для организации [norg-8]",
        "!!! Не найден",
        " * Находим сотрудника [tn-15],[norg-8]",
        " OK! ",
        " * Находим сотрудника [tn-16],[norg-3]",
        "!!! Сотр. не найден",
    };
    EXPECT_EQ(takeLines(), expected);
    EXPECT_EQ(convert().OurDepartment(), 1);
}

// Trailing blanks count in the comparison: the stored code is A'1 with one blank after it, and the
// same code without the blank is not found. The protocol trims the code, so both searches log an
// identical first line and only the second line tells them apart.
TEST_F(DictionTest, FindOperationLinkMatchesTheCodeAsData)
{
    exec("INSERT INTO pays (link, code, name) VALUES (70, 'A''1 ', 'Оклад')");
    EXPECT_EQ(FindOperationLink("A'1 "), 70);
    EXPECT_EQ(FindOperationLink("A'1"), 0);
    const QStringList expected = {
        " * Поиск операции  [код-A'1]", " OK! ",
        " * Поиск операции  [код-A'1]", "!!! Операция не найдена",
    };
    EXPECT_EQ(takeLines(), expected);
}

struct PKNameCase {
    const char *dict;
    qint16 order;
    const char *expected;
};

class PKNameExtTest : public DictionTest, public ::testing::WithParamInterface<PKNameCase> {};

TEST_P(PKNameExtTest, GivesTheEditFieldOfThatOrder)
{
    const PKNameCase &c = GetParam();
    EXPECT_EQ(GetPKNameExt(c.dict, c.order), QString(c.expected));
}

// Orders count from 1. REF_POST has two such fields, so order 3 is past the end and gives an empty
// text, as do 0 and -1. The last case is an unknown dictionary with a quote in its name. Qt treats
// null and empty strings as equal, so these cases do not tell the two apart.
INSTANTIATE_TEST_SUITE_P(Cases, PKNameExtTest,
                         ::testing::Values(PKNameCase{"REF_POST", 1, "REF_POST_CATEGORY"},
                                           PKNameCase{"REF_POST", 2, "REF_POST_SHORT"},
                                           PKNameCase{"REF_POST", 3, ""},
                                           PKNameCase{"REF_POST", 0, ""},
                                           PKNameCase{"REF_POST", -1, ""},
                                           PKNameCase{"NO'SUCH", 1, ""}));
