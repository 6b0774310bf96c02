// The four object checks: the stages each runs, their headings and texts in
// the silent mode, the answers of the interactive mode, and the key test on
// DBF folders and on a source server.
#include "checkfixture.h"
#include "scriptedprompt.h"
#include "testutil.h"

#include "engine/objectchecks.h"
#include "platform/apperror.h"
#include "platform/connection.h"
#include "dbf/dbffolderconnection.h"
#include "platform/recordset.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <functional>
#include <gtest/gtest.h>

using namespace checkfixture;
using namespace checktext;
using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

using CheckFn = bool (*)(const cIObject &, bool, QString &);

// In the silent mode each problem's text ends with this pair, so counting the pairs counts the
// problems.
const QString kCrLf = QStringLiteral("\r\n");
// The expected texts are written out here, so a change of wording in the checks makes these tests
// fail.
const QString kNoSql = QStringLiteral("Нет SQL предложения");
const QString kNoCode = QStringLiteral("Не указан первичный ключ [CODE].");
const QString kNoPkFk = QStringLiteral("Должен быть указан PK и (или) FK.");
const QString kNoName = QStringLiteral("Не указано поле [NAME].");
const QString kNotUnique = QStringLiteral("Первичный ключ не уникален.");
const QString kTypes = QStringLiteral("Не соответствие типов полей приемника и источника");

// One row describes one run in the silent mode: an object is built from kind, table and marks,
// altered by change, and passed to check. The result and the collected text are then compared.
struct Case {
    const char *name;
    CheckFn check;
    QString kind;
    QString table;      // U: unique codes, D: a repeated code
    // The marks go to field 1, which takes CODE, and field 2, which takes NAME; prNone leaves a
    // field unmarked.
    quint8 codeMark;
    quint8 nameMark;
    // Runs after the object is built and before the check. It may be empty, and it may also alter
    // global state, as the row that sets nDestType to 0 does.
    std::function<void(cIObject &)> change;
    bool result;
    QString text;       // the collected text exactly, or its start when prefixOnly
    // For texts that end in a message of the database provider, whose wording the test does not
    // fix.
    bool prefixOnly = false;
};

// The object's table twice, joined "U-U2" with the ends given; each copy
// lists its two fields.
std::function<void(cIObject &)> joined(qint16 leftTable, qint16 rightTable, qint16 leftField,
                                       qint16 rightField)
{
    // The four ends are captured by value, because the function returned is kept in the static
    // list of cases and runs long after this call has ended.
    return [=](cIObject &o) {
        // A copy, not a reference: the number of tables changes on the next line, and the record
        // is then written to both places.
        const SourceTableRec table = o.table(1);
        o.setCount(2);
        o.tableRef(1) = table;
        o.tableRef(2) = table;
        for (qint16 t = 1; t <= 2; ++t) {
            // The field count is set before the names, and gives the join check its upper limit:
            // fields 1 and 2 exist, while 77 and -1 do not.
            o.setTableProperty(t, pcFieldCount, 0, 2);
            o.setTableProperty(t, pcFieldName, 1, QStringLiteral("CODE"));
            o.setTableProperty(t, pcFieldName, 2, QStringLiteral("NAME"));
        }
        // The ends are passed on unchecked, so a row can build a join to table 77 or from field -1
        // and leave it to the check to report.
        o.AddRelation(QStringLiteral("U-U2"), leftTable, rightTable, leftField, rightField, 1);
    };
}

// The start shared by all join problems. It names the relation, so the text tells which join is
// meant when an object has several.
const QString kJoin = QStringLiteral("Объединение 'U-U2': ");

// The key test runs only with both options on. The rows Option3OffNoKeyTest and
// Option1OffNoKeyTest set one of them and pass although the table has a repeated code.
void options13(cIObject &obj)
{
    obj.setOptions(1, true);
    obj.setOptions(3, true);
}

const std::vector<Case> &cases()
{
    // Built on the first call and kept, so the number of tests, their names and their data come
    // from one list. An expected text also shows where a check stops: TypeMismatch has no CODE
    // mark either, yet only the type problem is expected, as an error ends the check. Only
    // warnings, as in NameAndKeyWarnings, let a second problem follow.
    static const std::vector<Case> list = {
        {"BlankSqlDiction", TestDiction, ObjectGroup::Brastin, "U", prCode, prName,
         [](cIObject &o) { o.setSQL(QStringLiteral("   ")); }, false,
         kSourceHeading + kNoSql + kCrLf},
        {"BlankSqlFaceMap", TestFaceMap, ObjectGroup::FaceMap, "U", prPK, prNone,
         [](cIObject &o) { o.setSQL(QString()); }, false, kSourceHeading + kNoSql + kCrLf},
        {"BlankSqlStaff", TestStaff, ObjectGroup::Staff, "U", prNone, prNone,
         [](cIObject &o) { o.setSQL(QString()); }, false, kSourceHeading + kNoSql + kCrLf},
        {"BlankSqlObject", TestObject, ObjectGroup::Tables, "U", prNone, prNone,
         [](cIObject &o) { o.setSQL(QString()); }, false, kSourceHeading + kNoSql + kCrLf},
        {"MissingFolder", TestObject, ObjectGroup::Tables, "U", prNone, prNone,
         [](cIObject &o) { o.tableRef(1).SOURCE_PATH = QStringLiteral("/no/such/folder/u.dbf"); },
         false, kSourceHeading, true},
        {"MissingTable", TestStaff, ObjectGroup::Staff, "U", prNone, prNone,
         [](cIObject &o) { o.setSQL(QStringLiteral("SELECT X.CODE FROM NOTHERE X")); }, false,
         kSourceHeading, true},
        {"DictionPasses", TestDiction, ObjectGroup::Kalvor, "U", prCode, prName, nullptr, true,
         QString()},
        // CODE missing: NAME and the key are not looked at.
        {"DictionWithoutCode", TestDiction, ObjectGroup::Zentra, "D", prNone, prNone, options13,
         false, kMarksHeading + kNoCode + kCrLf},
        {"CodeWithoutColumnIsMissing", TestDiction, ObjectGroup::Brastin, "U", prCode, prName,
         [](cIObject &o) { o.fieldRef(1).SOURCE_FPOS = 0; }, false,
         kMarksHeading + kNoCode + kCrLf},
        {"DictionWithoutName", TestDiction, ObjectGroup::Brastin, "U", prCode, prNone, nullptr,
         false, kNameHeading + kNoName + kCrLf},
        // A warning goes on to the key test.
        {"NameAndKeyWarnings", TestDiction, ObjectGroup::Brastin, "D", prCode, prNone, options13,
         false, kNameHeading + kNoName + kCrLf + kKeyWarningHeading + kNotUnique + kCrLf},
        {"OtherDestinationTypeNeedsNoMarks", TestDiction, ObjectGroup::Brastin, "U", prNone,
         prNone, [](cIObject &) { state::schema().nDestType = 0; }, true, QString()},
        {"KeyNotUniqueDiction", TestDiction, ObjectGroup::Brastin, "D", prCode, prName,
         options13, false, kKeyWarningHeading + kNotUnique + kCrLf},
        {"KeyNotUniqueFaceMap", TestFaceMap, ObjectGroup::FaceMap, "D", prPK, prNone, options13,
         false, kKeyErrorHeading + kNotUnique + kCrLf},
        {"KeyNotUniqueObject", TestObject, ObjectGroup::Postings, "D", prCode, prNone, options13,
         false, kKeyErrorHeading + kNotUnique + kCrLf},
        {"ObjectKeyFromFirstPk", TestObject, ObjectGroup::SqlTables, "D", prPK, prNone,
         options13, false, kKeyErrorHeading + kNotUnique + kCrLf},
        {"StaffHasNoKeyTest", TestStaff, ObjectGroup::Staff, "D", prCode, prNone, options13, true,
         QString()},
        {"UniqueKeyPasses", TestFaceMap, ObjectGroup::FaceMap, "U", prPK, prNone, options13,
         true, QString()},
        {"Option3OffNoKeyTest", TestObject, ObjectGroup::Tables, "D", prCode, prNone,
         [](cIObject &o) { o.setOptions(1, true); }, true, QString()},
        {"Option1OffNoKeyTest", TestObject, ObjectGroup::Tables, "D", prCode, prNone,
         [](cIObject &o) { o.setOptions(3, true); }, true, QString()},
        {"GroupInColumnNameSkipsKeyTest", TestObject, ObjectGroup::Tables, "D", prCode, prNone,
         [](cIObject &o) {
             options13(o);
             // The letters GROUP inside a column name are enough to leave out the key test, so the
             // repeated code of D goes unreported and the check passes.
             o.setSQL(QStringLiteral("SELECT D.CODE AS 'GROUPCODE', D.NAME FROM D"));
         },
         true, QString()},
        {"UnionSkipsKeyTestOfDictionOnly", TestDiction, ObjectGroup::Brastin, "D", prCode,
         prName,
         [](cIObject &o) {
             options13(o);
             // The second half selects no rows; it is there only to bring the word UNION into the
             // statement. For a dictionary this leaves out the key test, so D passes.
             o.setSQL(o.SQL() + QStringLiteral(" UNION SELECT D.CODE, D.NAME FROM D WHERE 1 = 0"));
         },
         true, QString()},
        {"UnionIsTestedForObjects", TestObject, ObjectGroup::Tables, "D", prCode, prNone,
         [](cIObject &o) {
             options13(o);
             // The two halves split the rows of D by name and together give them all. TestObject
             // does not leave out the key test for a UNION, so a problem under the key heading is
             // expected.
             o.setSQL(QStringLiteral("SELECT D.CODE, D.NAME FROM D WHERE D.NAME = 'Два' UNION "
                                     "SELECT D.CODE, D.NAME FROM D WHERE D.NAME <> 'Два'"));
         },
         false, kKeyErrorHeading, true},
        // The key test of an object whose statement ends in ORDER BY is rejected: one problem.
        {"RejectedKeyStatement", TestDiction, ObjectGroup::Brastin, "U", prCode, prName,
         [](cIObject &o) {
             options13(o);
             // The codes of U are unique, so the problem can only come from the key statement
             // itself: it is built from this one and needs a GROUP BY, which SQL does not accept
             // after ORDER BY.
             o.setSQL(o.SQL() + QStringLiteral(" ORDER BY U.NAME"));
         },
         false, kKeyWarningHeading, true},
        {"NoUpperCaseFrom", TestObject, ObjectGroup::Tables, "U", prCode, prNone,
         [](cIObject &o) {
             options13(o);
             // SQL takes the lower-case word, so the earlier stages pass. Building the key
             // statement needs an upper-case FROM, and without it the key stage reports this error
             // instead of a result.
             o.setSQL(QStringLiteral("SELECT U.CODE, U.NAME from U"));
         },
         false, kKeyErrorHeading + QStringLiteral("Invalid procedure call or argument") + kCrLf},
        {"FaceMapWithFkOnly", TestFaceMap, ObjectGroup::FaceMap, "U", prFK, prNone, nullptr, true,
         QString()},
        // Only the FK mark: no key fields, so the key statement fails once.
        {"FaceMapFkOnlyKeyTestFails", TestFaceMap, ObjectGroup::FaceMap, "U", prFK, prNone,
         options13, false, kKeyErrorHeading, true},
        // A field marked PK and FK counts as both keys.
        {"FaceMapPkFkMarkCountsAsBothKeys", TestFaceMap, ObjectGroup::FaceMap, "U", prPKFK,
         prNone, nullptr, true, QString()},
        {"TypeMismatch", TestDiction, ObjectGroup::Brastin, "U", prNone, prNone,
         [](cIObject &o) { o.fieldRef(2).DEST_FTYPE = QStringLiteral("adInteger"); }, false,
         kTypesHeading + kTypes + kCrLf},
        {"MatchingTypeName", TestObject, ObjectGroup::Tables, "U", prNone, prNone,
         [](cIObject &o) { o.fieldRef(1).DEST_FTYPE = QStringLiteral("adChar"); }, true,
         QString()},
        {"UnmappedColumnPasses", TestObject, ObjectGroup::Tables, "U", prNone, prNone,
         [](cIObject &o) { o.setSQL(QStringLiteral("SELECT U.CODE, U.NAME, 1 AS X FROM U")); },
         true, QString()},
        // Columns 3..300 are taken by no field: positions past 255 are checked alike.
        {"MoreThan255Columns", TestObject, ObjectGroup::Tables, "U", prNone, prNone,
         [](cIObject &o) {
             QString sql = QStringLiteral("SELECT U.CODE, U.NAME");
             // Both places of %1 take the number, so i = 3 adds ", 3 AS C3". With the two table
             // columns the statement gives 300 columns.
             for (int i = 3; i <= 300; ++i)
                 sql += QStringLiteral(", %1 AS C%1").arg(i);
             o.setSQL(sql + QStringLiteral(" FROM U"));
         },
         true, QString()},
        // A type name of a field past column 255 is still compared.
        {"TypeOfAColumnPast255", TestObject, ObjectGroup::Tables, "U", prNone, prNone,
         [](cIObject &o) {
             QString sql = QStringLiteral("SELECT U.CODE, U.NAME");
             // The same 300 columns as in the row before, but here one of the late ones is taken
             // by a field.
             for (int i = 3; i <= 300; ++i)
                 sql += QStringLiteral(", %1 AS C%1").arg(i);
             o.setSQL(sql + QStringLiteral(" FROM U"));
             // Field 2 now takes the last column, the constant 300 named C300. It is a number and
             // the field asks for adChar, so the types do not match.
             o.fieldRef(2).SOURCE_FPOS = 300;
             o.fieldRef(2).DEST_FTYPE = QStringLiteral("adChar");
         },
         false, kTypesHeading + kTypes + kCrLf},
        // A field taking a column the statement does not give.
        {"ColumnPastTheStatement", TestObject, ObjectGroup::Tables, "U", prNone, prNone,
         [](cIObject &o) { o.fieldRef(2).SOURCE_FPOS = 7; }, false,
         kMarksHeading + QStringLiteral("Поле приемника 'Наименование' берется из столбца 7 SQL "
                                        "предложения, а столбцов в нем 2") + kCrLf},
        // Join ends: tables of the object, fields of those tables.
        {"JoinWithinTheSources", TestDiction, ObjectGroup::Brastin, "U", prCode, prName,
         joined(1, 2, 2, 1), true, QString()},
        {"JoinToNoTable", TestObject, ObjectGroup::Tables, "U", prNone, prNone,
         joined(1, 77, 1, 1), false,
         kSourceHeading + kJoin + QStringLiteral("правая таблица 77 не является источником "
                                                 "объекта (источников: 2)") + kCrLf},
        {"JoinFromTableMinusOne", TestDiction, ObjectGroup::Brastin, "U", prCode, prName,
         joined(-1, 2, 1, 1), false,
         kSourceHeading + kJoin + QStringLiteral("левая таблица -1 не является источником "
                                                 "объекта (источников: 2)") + kCrLf},
        {"JoinToNoField", TestStaff, ObjectGroup::Staff, "U", prNone, prNone,
         joined(1, 2, 1, 77), false,
         kSourceHeading + kJoin + QStringLiteral("правое поле 77 не является полем таблицы 'U' "
                                                 "(полей: 2)") + kCrLf},
        {"JoinFromFieldMinusOne", TestFaceMap, ObjectGroup::FaceMap, "U", prPK, prNone,
         joined(1, 2, -1, 1), false,
         kSourceHeading + kJoin + QStringLiteral("левое поле -1 не является полем таблицы 'U' "
                                                 "(полей: 2)") + kCrLf},
        {"FieldListNeverAllocated", TestObject, ObjectGroup::Tables, "U", prNone, prNone,
         [](cIObject &o) {
             // The new object gets a table and a statement but no property count. The source stage
             // therefore passes, and the failure comes when the type stage reaches for a field.
             cIObject fresh;
             fresh.setCount(1);
             fresh.tableRef(1) = o.table(1);
             fresh.setSQL(o.SQL());
             // Assigning the contents keeps the test's pointer valid: it now leads to an object
             // without a field list.
             o = fresh;
         },
         false,
         kTypesHeading + QStringLiteral("Subscript out of range") + kCrLf},
    };
    return list;
}

class ObjectChecks : public ::testing::TestWithParam<size_t> {
protected:
    // Runs before each row, ahead of building the object, so a row's change is applied on top of
    // it and is not overwritten.
    void SetUp() override { useTelnira(); }
    Folder folder;
};

TEST_P(ObjectChecks, SilentModeCollectsTheProblems)
{
    // The test parameter is only an index; the row is looked up here, and at() throws if the index
    // is out of range.
    const Case &c = cases().at(GetParam());
    auto obj = makeObject(c.kind, folder.path(c.table), c.table, c.codeMark, c.nameMark);
    if (c.change)
        c.change(*obj);
    // Taken after the change, so the comparisons at the end show what the check itself did to the
    // object, not what the row did.
    const cIObject before = *obj;
    ScriptedPrompt prompt;
    // Text left from before must be replaced in the silent mode, also when the check passes: those
    // rows expect an empty string.
    QString text = QStringLiteral("old");
    EXPECT_EQ(c.check(*obj, false, text), c.result);
    if (c.prefixOnly) {
        EXPECT_TRUE(text.startsWith(c.text)) << text.toStdString();
        // The 2 stands for the closing line end. A text no longer than heading plus line end would
        // mean that the provider's message was lost.
        EXPECT_GT(text.size(), c.text.size() + 2) << "the provider's text follows the heading";
        EXPECT_TRUE(text.endsWith(kCrLf));
        // Exactly one line end means exactly one problem, so a failed statement is not reported a
        // second time by a later step.
        EXPECT_EQ(text.count(kCrLf), 1) << text.toStdString();
    } else {
        EXPECT_EQ(text, c.text);
    }
    // No box may appear in the silent mode; problems go to the text alone.
    EXPECT_TRUE(prompt.shown().isEmpty());
    // The key test works with a statement of its own, and the object's SQL and options must come
    // out as they went in.
    EXPECT_EQ(obj->SQL(), before.SQL());
    EXPECT_EQ(obj->OptionsStr(), before.OptionsStr());
}

INSTANTIATE_TEST_SUITE_P(Cases, ObjectChecks, ::testing::Range<size_t>(0, cases().size()),
                         [](const ::testing::TestParamInfo<size_t> &info) {
                             // The name becomes part of the test's name, so googletest requires it
                             // to be unique in the list and made of letters and digits.
                             return std::string(cases().at(info.param).name);
                         });

// The kind of the object chooses the check.
TEST(ObjectChecksByKind, KindChoosesTheCheck)
{
    useTelnira();
    Folder folder;
    // Only the kind differs from row to row. Table, marks and options are the same, so a different
    // text can only come from a different check having been chosen.
    struct Row {
        QString kind;
        QString expected;
    };
    // A dictionary without NAME warns twice; FACE_MAP without PK/FK fails stage 2;
    // STAFF has no key test; every other kind (a Cyrillic "С" too) is TestObject's.
    const QString dictionWarnings =
        kNameHeading + kNoName + kCrLf + kKeyWarningHeading + kNotUnique + kCrLf;
    // D has a repeated code, and the object has a CODE mark only. That one object gives a
    // different outcome in each check, which is what tells them apart.
    const QList<Row> rows = {
        {ObjectGroup::Brastin, dictionWarnings},
        {ObjectGroup::Kalvor, dictionWarnings},
        {ObjectGroup::Zentra, dictionWarnings},
        {ObjectGroup::FaceMap, kMarksHeading + kNoPkFk + kCrLf},
        {ObjectGroup::Staff, QString()},
        {ObjectGroup::Accounts, kKeyErrorHeading + kNotUnique + kCrLf},
        {QStringLiteral("Справочники подсистемы Брастин"), kKeyErrorHeading + kNotUnique + kCrLf},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.kind.toStdString());
        auto obj = makeObject(row.kind, folder.path(QStringLiteral("D")), QStringLiteral("D"),
                              prCode, prNone);
        options13(*obj);
        QString text;
        // An empty expected text stands for a passed check, so the result needs no column of its
        // own.
        EXPECT_EQ(TestByDestKind(*obj, false, text), row.expected.isEmpty());
        EXPECT_EQ(text, row.expected);
    }
}

// The interactive mode: each problem in a Yes/No box asking "Продолжить".
class InteractiveChecks : public ::testing::Test {
protected:
    void SetUp() override { useTelnira(); }

    // Builds the request the checks are expected to make. Lines are parted by a plain "\n" here,
    // unlike the silent text with its "\r\n", and the icon tells an error (Critical) from a
    // warning (Exclamation).
    static platform::PromptRequest box(const QString &heading, const QString &description,
                                       PromptIcon icon)
    {
        return {heading + QStringLiteral("\n") + description + QStringLiteral("\nПродолжить"),
                QStringLiteral("Проверка"), icon, PromptButtons::YesNo};
    }

    Folder folder;
    // The boxes are scripted in order before a check runs, and verifyDone afterwards makes sure
    // that none of them was left unasked.
    ScriptedPrompt prompt;
};

TEST_F(InteractiveChecks, ErrorAnswers)
{
    struct Row {
        PromptAnswer answer;
        bool result;
        QString strMsg;
    };
    // No: False and strMsg left alone; Yes after an error: True at once, strMsg emptied.
    for (const Row &row : {Row{PromptAnswer::No, false, QStringLiteral("old")},
                           Row{PromptAnswer::Yes, true, QString()}}) {
        auto obj = makeObject(ObjectGroup::Brastin, folder.path(QStringLiteral("D")),
                              QStringLiteral("D"), prNone, prNone);
        options13(*obj);
        // One box only: Yes after an error ends the check as passed, so the repeated code is never
        // asked about.
        prompt.expect(box(kMarksHeading, kNoCode, PromptIcon::Critical), row.answer);
        // The old text tells the two answers apart: No leaves it as it was, Yes empties it.
        QString text = QStringLiteral("old");
        EXPECT_EQ(TestDiction(*obj, true, text), row.result);
        EXPECT_EQ(text, row.strMsg);
        prompt.verifyDone();
    }
}

TEST_F(InteractiveChecks, YesAfterWarningGoesOn)
{
    // A CODE mark without a NAME mark on a table with a repeated code gives two warnings in a row,
    // first the name, then the key.
    auto obj = makeObject(ObjectGroup::Brastin, folder.path(QStringLiteral("D")),
                          QStringLiteral("D"), prCode, prNone);
    options13(*obj);
    prompt.expect(box(kNameHeading, kNoName, PromptIcon::Exclamation), PromptAnswer::Yes);
    prompt.expect(box(kKeyWarningHeading, kNotUnique, PromptIcon::Exclamation),
                  PromptAnswer::Yes);
    QString text = QStringLiteral("old");
    // Yes to both warnings makes the check pass and empties the text, although two problems were
    // found.
    EXPECT_TRUE(TestDiction(*obj, true, text));
    EXPECT_EQ(text, QString());
    prompt.verifyDone();

    // The first Yes does not settle the outcome: the No to the second box fails the check, and the
    // old text stays.
    prompt.expect(box(kNameHeading, kNoName, PromptIcon::Exclamation), PromptAnswer::Yes);
    prompt.expect(box(kKeyWarningHeading, kNotUnique, PromptIcon::Exclamation), PromptAnswer::No);
    text = QStringLiteral("old");
    EXPECT_FALSE(TestDiction(*obj, true, text));
    EXPECT_EQ(text, QStringLiteral("old"));
    prompt.verifyDone();
}

TEST_F(InteractiveChecks, FaceMapKeyWarningShowsErrorHeading)
{
    auto obj = makeObject(ObjectGroup::FaceMap, folder.path(QStringLiteral("D")),
                          QStringLiteral("D"), prPK, prNone);
    options13(*obj);
    // The heading is that of an error, but the icon is that of a warning. The caller's text is not
    // compared here; Yes makes the check pass.
    prompt.expect(box(kKeyErrorHeading, kNotUnique, PromptIcon::Exclamation), PromptAnswer::Yes);
    QString text;
    EXPECT_TRUE(TestFaceMap(*obj, true, text));
    prompt.verifyDone();
}

TEST_F(InteractiveChecks, BlankSqlAndTypes)
{
    auto obj = makeObject(ObjectGroup::Staff, folder.path(QStringLiteral("U")),
                          QStringLiteral("U"), prNone, prNone);
    // Without a statement the source stage stops at once, so this single box is all that is shown.
    obj->setSQL(QString());
    prompt.expect(box(kSourceHeading, kNoSql, PromptIcon::Critical), PromptAnswer::No);
    QString text;
    EXPECT_FALSE(TestStaff(*obj, true, text));
    prompt.verifyDone();

    obj = makeObject(ObjectGroup::Tables, folder.path(QStringLiteral("U")), QStringLiteral("U"),
                     prNone, prNone);
    // The first column holds text and the field asks for a date type, so the type stage reports an
    // error. Yes to it ends the check as passed.
    obj->fieldRef(1).DEST_FTYPE = QStringLiteral("adDBDate");
    prompt.expect(box(kTypesHeading, kTypes, PromptIcon::Critical), PromptAnswer::Yes);
    EXPECT_TRUE(TestObject(*obj, true, text));
    prompt.verifyDone();
}

// Source-server objects: the open source connection is used; an unreachable
// server shows both connection messages, then the stage-1 problem.
class ServerChecks : public ::testing::Test {
protected:
    void SetUp() override
    {
        useTelnira();
        // Qt replaces a connection when another is added under the same name, so each test takes a
        // name of its own.
        m_name = platform::SqlConnection::uniqueName(QStringLiteral("checksrc"));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        // An in-memory database belongs to the connection that opened it. The check must use this
        // very connection, by its name, to find table T.
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE T (CODE varchar(10), NAME varchar(10))")));
        // Three rows but only two distinct codes, '1' and '2', so CODE is not unique.
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO T VALUES ('1', 'a'), ('1', 'b'), ('2', 'c')")));
    }

    std::shared_ptr<cIObject> serverObject(const QString &kind)
    {
        auto obj = makeObject(kind, QStringLiteral("T"), QStringLiteral("T"), prCode, prName);
        // makeObject is given the bare table name as its path. The source type set here is what
        // sends the check to the source connection and not to a DBF folder.
        obj->tableRef(1).SOURCE_TYPE = stSqlServer;
        options13(*obj);
        return obj;
    }

    QString m_name;
    ScriptedPrompt prompt;
};

TEST_F(ServerChecks, KeyTestRunsOnTheSourceServer)
{
    ConnectionState &connections = state::connections();
    // The wrapper takes the name of the connection opened in SetUp and so reaches the same
    // in-memory table.
    connections.cnnSource = std::make_shared<platform::SqlConnection>(m_name);
    connections.bSrcConnected = true;
    // The server cannot be reached. An attempt to connect would bring up a message, so the empty
    // list of boxes below shows that the open connection was used.
    connections.strSrcServer = QStringLiteral("no-such-server.invalid");
    QString text;
    EXPECT_FALSE(TestObject(*serverObject(ObjectGroup::SqlTables), false, text));
    EXPECT_EQ(text, kKeyErrorHeading + kNotUnique + kCrLf);
    // The schema keeps the last key statement. It selects just the key column of the object's
    // statement and groups by it; NAME is dropped. The mid(1) takes the leading space off the
    // expected text, so the statement must begin with SELECT itself.
    EXPECT_EQ(state::schema().strSQL,
              QStringLiteral(" SELECT T.CODE FROM T GROUP BY T.CODE").mid(1));
    EXPECT_TRUE(prompt.shown().isEmpty());
    // Takes the connection out of the global state, where a later test could otherwise find it.
    connections.cnnSource.reset();
}

TEST_F(ServerChecks, UnreachableServerShowsTwoBoxesThenTheSourceProblem)
{
    ConnectionState &connections = state::connections();
    // Nothing is connected here, so the check has to try this server itself and fails.
    connections.strSrcServer = QStringLiteral("no-such-server.invalid");
    connections.strSrcDatabase = QStringLiteral("db");
    const platform::PromptRequest source{
        QStringLiteral("Соединение с сервером-источником не установлено"),
        QStringLiteral("Ворсент 1.06"), PromptIcon::Critical, PromptButtons::Ok};
    const QString closed = platform::defaultText(platform::Error::ConnectionClosed);

    // The wording of this box depends on the driver, so any text is accepted. Both boxes come up
    // although the check runs in the silent mode: that mode covers the check's own problems, not
    // the messages of connecting.
    prompt.expectAny(PromptAnswer::Ok);  // ConnectSqlServer's own message
    prompt.expect(source, PromptAnswer::Ok);
    QString text;
    EXPECT_FALSE(TestDiction(*serverObject(ObjectGroup::Brastin), false, text));
    // After the two boxes the check goes on to report the closed connection as an ordinary source
    // problem, in the text.
    EXPECT_EQ(text, kSourceHeading + closed + kCrLf);
    prompt.verifyDone();
    // The failure is not remembered as a connection, so the next check tries again and shows both
    // boxes once more.
    EXPECT_FALSE(connections.bSrcConnected);

    prompt.expectAny(PromptAnswer::Ok);
    prompt.expect(source, PromptAnswer::Ok);
    // In the interactive mode the same source problem is a third box instead of text, and No fails
    // the check.
    prompt.expect({kSourceHeading + QStringLiteral("\n") + closed + QStringLiteral("\nПродолжить"),
                   QStringLiteral("Проверка"), PromptIcon::Critical, PromptButtons::YesNo},
                  PromptAnswer::No);
    EXPECT_FALSE(TestDiction(*serverObject(ObjectGroup::Brastin), true, text));
    prompt.verifyDone();
}

}  // namespace

namespace {

// The PostgreSQL test destination as the source server: opened by the first
// check and kept open; column types come from the ODBC driver.
TEST(ServerChecksOdbc, ConnectsOnFirstUseAndKeepsTheConnection)
{
    const QString dsn = testutil::destinationDsn();
    SKIP_OR_FAIL_WITHOUT_DESTINATION(dsn);
    useTelnira();
    ConnectionState &connections = state::connections();
    // The DSN is given as the server name, so the check opens the connection by itself; the test
    // does not do it.
    connections.strSrcServer = dsn;
    auto obj = makeObject(ObjectGroup::Tables, QStringLiteral("chk_src"),
                          QStringLiteral("chk_src"), prCode, prNone);
    obj->tableRef(1).SOURCE_TYPE = stSqlServer;
    // The statement names no table, because chk_src does not exist yet. With the options still off
    // there is no key test, and this first check serves to open the connection.
    obj->setSQL(QStringLiteral("SELECT 'a' AS code, 'b' AS name"));
    ScriptedPrompt prompt;
    QString text;
    ASSERT_TRUE(TestObject(*obj, false, text)) << text.toStdString();
    // These stop the test on failure, since the lines below use the connection that the check left
    // behind.
    ASSERT_TRUE(connections.bSrcConnected);
    ASSERT_NE(connections.cnnSource, nullptr);

    // A temporary table lives on that connection only.
    connections.cnnSource->execute(QStringLiteral(
        "CREATE TEMP TABLE chk_src (code varchar(10), name varchar(20), n integer)"));
    // Code '1' appears twice, so the key test has something to find once it is switched on.
    connections.cnnSource->execute(QStringLiteral(
        "INSERT INTO chk_src VALUES ('1', 'a', 1), ('1', 'b', 2), ('2', 'c', 3)"));
    obj->setSQL(QStringLiteral("SELECT chk_src.code, chk_src.name, chk_src.n FROM chk_src"));
    // From here on both options are set, so the key test runs in the two checks that follow.
    obj->setOptions(1, true);
    obj->setOptions(3, true);
    // Field 2 takes the integer column.
    obj->fieldRef(2).SOURCE_FPOS = 3;
    // The type name fits the integer column, so the type stage passes and the repeated code is the
    // only problem.
    obj->fieldRef(2).DEST_FTYPE = QStringLiteral("adInteger");
    EXPECT_FALSE(TestObject(*obj, false, text));
    EXPECT_EQ(text, kKeyErrorHeading + kNotUnique + kCrLf);

    // The same column no longer fits the type name. Only the type problem is reported now: the
    // check ends there and does not come to the repeated code.
    obj->fieldRef(2).DEST_FTYPE = QStringLiteral("adNumeric");
    EXPECT_FALSE(TestObject(*obj, false, text));
    EXPECT_EQ(text, kTypesHeading + kTypes + kCrLf);
    EXPECT_TRUE(prompt.shown().isEmpty());
    // PostgreSQL drops a temporary table when its session ends, so the test needs no DROP; it only
    // gives up its hold on the connection.
    connections.cnnSource.reset();
}

}  // namespace

// A statement that is not a single query fails the source stage before anything
// is opened; the source table keeps its rows.
TEST_F(InteractiveChecks, AChangingStatementFailsTheSourceStage)
{
    auto obj = makeObject(ObjectGroup::Staff, folder.path(QStringLiteral("U")),
                          QStringLiteral("U"), prNone, prNone);
    // The message names the object, so it gets a name that the expected text can repeat.
    obj->setObjectName(QStringLiteral("Штат"));
    // A complete and valid statement that would empty the table, so only its being no query can
    // stop it.
    obj->setSQL(QStringLiteral("DELETE FROM U"));
    QString text;
    EXPECT_FALSE(TestStaff(*obj, false, text));
    EXPECT_EQ(text, kSourceHeading
                        + QStringLiteral("Объект 'Штат': предложение источника не является одним "
                                         "запросом SELECT. Источник только читается: предложение "
                                         "не выполнено.")
                        + kCrLf);
    // A connection of its own, made after the check, reads the table from the folder again and
    // does not depend on anything the check had loaded.
    platform::DbfFolderConnection cnn(folder.dir.path());
    auto rows = cnn.openRecordset(QStringLiteral("SELECT COUNT(*) FROM U"));
    // The exact number does not matter: an executed DELETE would have left no rows.
    EXPECT_GT(rows->value(0).toInt(), 0);
}
