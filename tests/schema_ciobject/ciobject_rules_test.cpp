// The rules inside the conversion object: field marks, option flags and joins.
#include "platform/apperror.h"
#include "schema/ciobject.h"
#include "scriptedprompt.h"
#include "testutil.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Checks the rules the conversion object enforces on its own data: which field marks may stand
// together, how option flags sit in a text of zeros and ones, and how joins are numbered, refused
// and deleted. Small helpers turn the object's state into plain vectors, so a test compares the
// whole state after a call and also catches side effects on neighbours. withMarks() writes marks
// directly into the fields, past the rule under test, while the tests go through
// setObjectProperty(), which applies it.
cIObject withMarks(const std::vector<int> &marks)
{
    cIObject obj;
    obj.setPropertyCount(static_cast<qint16>(marks.size()));
    // The vector counts from 0 and the fields from 1, hence i + 1.
    for (size_t i = 0; i < marks.size(); ++i)
        obj.fieldRef(static_cast<qint16>(i + 1)).PRIZNAK = static_cast<quint8>(marks[i]);
    return obj;
}

std::vector<int> marksOf(const cIObject &obj)
{
    std::vector<int> marks;
    for (qint16 i = 1; i <= obj.PropertyCount(); ++i)
        marks.push_back(obj.ObjectProperty(i, pcPriznak).toInt());
    return marks;
}

}  // namespace

TEST(CIObjectMarks, MarkingFollowsTheRule)
{
    // The numbers in the vectors are marks: 0 none, 1 NAME, 2 CODE, 3 FK, 4 PKFK, 5 PK, 6 object.
    // NAME and CODE move to the newly marked field and leave 0 behind. FK and PK combine to 4 when
    // set on each other, but setting either on a 4 reduces it to that one.
    const struct {
        const char *name;
        std::vector<int> before;
        qint16 field;
        int mark;
        std::vector<int> after;
    } cases[] = {
        {"second_NAME_takes_the_role", {1, 0}, 2, prName, {0, 1}},
        {"second_CODE_takes_the_role", {2, 0, 0}, 3, prCode, {0, 0, 2}},
        {"NAME_again_on_the_same_field", {1, 0}, 1, prName, {1, 0}},
        {"NAME_leaves_CODE_alone", {2, 0}, 2, prName, {2, 1}},
        {"NAME_replaces_CODE_on_the_field", {1, 2}, 2, prName, {0, 1}},
        {"FK_on_PK_gives_PKFK", {5}, 1, prFK, {4}},
        {"PK_on_FK_gives_PKFK", {3}, 1, prPK, {4}},
        {"PK_on_PKFK_gives_PK", {4}, 1, prPK, {5}},
        {"FK_on_PKFK_gives_FK", {4}, 1, prFK, {3}},
        {"FK_on_FK_stays", {3}, 1, prFK, {3}},
        {"PK_is_not_unique", {5, 0}, 2, prPK, {5, 5}},
        {"FK_is_not_unique", {3, 0}, 2, prFK, {3, 3}},
        {"object_code_is_not_unique", {6, 0}, 2, prObject, {6, 6}},
        {"none_clears_PKFK", {4}, 1, prNone, {0}},
        {"NAME_on_PK", {5, 1}, 1, prName, {1, 0}},
        {"PKFK_direct", {0}, 1, prPKFK, {4}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        cIObject obj = withMarks(c.before);
        obj.setObjectProperty(c.field, pcPriznak, c.mark);
        EXPECT_EQ(marksOf(obj), c.after);
    }
}

TEST(CIObjectMarks, NameAndCodeStayUniqueWithinAnObject)
{
    cIObject obj = withMarks({0, 0, 0, 0, 0});
    // Pairs of field and mark. After the first four steps the marks are 0 0 1 2 0; step {1, 2}
    // moves CODE to give 2 0 1 0 0, and the last three lead to 2 1 5 0 0.
    const int steps[][2] = {{1, 1}, {2, 2}, {3, 1}, {4, 2}, {1, 2}, {5, 1}, {2, 1}, {3, 5}};
    for (const auto &step : steps) {
        obj.setObjectProperty(static_cast<qint16>(step[0]), pcPriznak, step[1]);
        const std::vector<int> marks = marksOf(obj);
        // At most one, not exactly one: a role is lost when its field takes another mark.
        EXPECT_LE(std::count(marks.begin(), marks.end(), int(prName)), 1);
        EXPECT_LE(std::count(marks.begin(), marks.end(), int(prCode)), 1);
        EXPECT_EQ(marks[size_t(step[0] - 1)], step[1]);
    }
    EXPECT_EQ(marksOf(obj), (std::vector<int>{2, 1, 5, 0, 0}));
}

TEST(CIObjectOptions, NewObjectHasTwentyFlagsOff)
{
    cIObject obj;
    EXPECT_EQ(obj.OptionsStr(), QString(20, QLatin1Char('0')));
    // Goes one past the twenty stored flags: a flag beyond the text reads as off and raises no
    // error.
    for (qint16 flag = 1; flag <= 21; ++flag)
        EXPECT_FALSE(obj.Options(flag)) << flag;
}

TEST(CIObjectOptions, SettingFlagsKeepsEachAtItsPosition)
{
    // Flag n is character n of the text, counted from 1. A text too short is filled with zeros
    // first, so flag 3 on an empty text gives "001"; a flag past the end lengthens it even when
    // set to off, as "1" with flag 4 off becomes "1000".
    const struct {
        const char *name;
        QString before;
        qint16 flag;
        bool on;
        QString after;
    } cases[] = {
        {"flag3_on_empty_is_padded", QString(), 3, true, QStringLiteral("001")},
        {"flag1_on_empty", QString(), 1, true, QStringLiteral("1")},
        {"flag2_on_one_char_grows", QStringLiteral("0"), 2, true, QStringLiteral("01")},
        {"flag4_off_on_short_text", QStringLiteral("1"), 4, false, QStringLiteral("1000")},
        {"flag1_on_twenty", QString(20, QLatin1Char('0')), 1, true,
         QStringLiteral("10000000000000000000")},
        {"flag20_on_twenty", QString(20, QLatin1Char('0')), 20, true,
         QStringLiteral("00000000000000000001")},
        {"flag21_past_twenty_grows", QString(20, QLatin1Char('0')), 21, true,
         QStringLiteral("000000000000000000001")},
        {"flag5_off_keeps_the_rest", QStringLiteral("1111111"), 5, false,
         QStringLiteral("1111011")},
        {"flag2_replaces_other_char", QStringLiteral("0x0"), 2, true, QStringLiteral("010")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        cIObject obj;
        obj.setOptionsStr(c.before);
        obj.setOptions(c.flag, c.on);
        EXPECT_EQ(obj.OptionsStr(), c.after);
        EXPECT_EQ(obj.Options(c.flag), c.on);
    }
}

TEST(CIObjectOptions, PaddedFlagDoesNotTurnOnAnEarlierFlag)
{
    cIObject obj;
    obj.setOptionsStr(QString());
    // A new object already has twenty zeros, so the text is emptied to force the padding.
    obj.setOptions(3, true);
    EXPECT_FALSE(obj.Options(1));
    EXPECT_FALSE(obj.Options(2));
    EXPECT_TRUE(obj.Options(3));
    EXPECT_FALSE(obj.Options(4));
}

TEST(CIObjectOptions, FlagNumberBelowOneIsAnInvalidArgument)
{
    cIObject obj;
    for (qint16 flag : {0, -1}) {
        try {
            obj.Options(flag);
            // Reached only when the call did not throw, which would otherwise let the test pass
            // silently.
            ADD_FAILURE() << "get " << flag;
        } catch (const AppError &error) {
            EXPECT_EQ(error.number(), 5);
        }
        try {
            obj.setOptions(flag, true);
            ADD_FAILURE() << "let " << flag;
        } catch (const AppError &error) {
            EXPECT_EQ(error.number(), 5);
        }
    }
    // The failed assignments must not have touched the text. There is no matching upper limit:
    // reading flag 100 gives off.
    EXPECT_EQ(obj.OptionsStr(), QString(20, QLatin1Char('0')));
    EXPECT_FALSE(obj.Options(100));
}

namespace {

// (left table, right table) of every join, in order.
std::vector<std::pair<int, int>> joinsOf(const cIObject &obj)
{
    std::vector<std::pair<int, int>> joins;
    for (qint16 i = 1; i <= obj.RelatCount(); ++i)
        joins.emplace_back(obj.RelatProperty(i, pcRelLTable).toInt(),
                           obj.RelatProperty(i, pcRelRTable).toInt());
    return joins;
}

using Joins = std::vector<std::pair<int, int>>;

}  // namespace

TEST(CIObjectJoins, DuplicateOrderedPairIsRefusedReversePairIsNew)
{
    // No box is scripted, so refusing a duplicate has to happen without a message.
    ScriptedPrompt prompt;
    cIObject obj;
    EXPECT_EQ(obj.AddRelation(QStringLiteral("a"), 1, 2, 3, 4, 2), 1);
    // Only the ordered pair of tables counts: other fields and another type do not make 1 to 2 a
    // new join. The refusal returns 0, which is never a join number.
    EXPECT_EQ(obj.AddRelation(QStringLiteral("b"), 1, 2, 5, 6, 1), 0);
    EXPECT_EQ(obj.RelatCount(), 1);
    EXPECT_EQ(obj.AddRelation(QStringLiteral("c"), 2, 1, 1, 1, 3), 2);
    EXPECT_EQ(joinsOf(obj), (Joins{{1, 2}, {2, 1}}));

    // The refused call must not have overwritten the fields or type of the join already there.
    EXPECT_EQ(obj.RelatProperty(1, pcRelName), QStringLiteral("a"));
    EXPECT_EQ(obj.RelatProperty(1, pcRelLField), 3);
    EXPECT_EQ(obj.RelatProperty(1, pcRelRField), 4);
    EXPECT_EQ(obj.RelatProperty(1, pcRelType), 2);
    EXPECT_EQ(obj.relation(1).Done, 0);
    EXPECT_EQ(obj.RelatProperty(2, pcRelType), 3);
}

TEST(CIObjectJoins, DeletingClosesTheGap)
{
    cIObject obj;
    obj.AddRelation(QStringLiteral("a"), 1, 2, 1, 1, 1);
    obj.AddRelation(QStringLiteral("b"), 2, 3, 1, 1, 1);
    obj.AddRelation(QStringLiteral("c"), 3, 4, 1, 1, 1);

    obj.DeleteRelation(2);
    EXPECT_EQ(joinsOf(obj), (Joins{{1, 2}, {3, 4}}));
    // Join "c" moved from 3 to 2, so a join number held from before a deletion may now mean
    // another join.
    EXPECT_EQ(obj.RelatProperty(2, pcRelName), QStringLiteral("c"));
    EXPECT_THROW(obj.relation(3), AppError);

    // The deleted pair may be added again.
    EXPECT_EQ(obj.AddRelation(QStringLiteral("b"), 2, 3, 1, 1, 1), 3);
    // The number may also come as text. Afterwards join 1 is deleted twice, because the second
    // join moves up into its place.
    obj.DeleteRelation(QStringLiteral("3"));
    obj.DeleteRelation(1);
    obj.DeleteRelation(1);
    EXPECT_EQ(obj.RelatCount(), 0);
    // Element 0 stays allocated even when the last join is gone.
    EXPECT_NO_THROW(obj.relation(0));
}

TEST(CIObjectJoins, DeletingOutsideTheJoinsChangesNothing)
{
    cIObject obj;
    obj.AddRelation(QStringLiteral("a"), 1, 2, 1, 1, 1);
    obj.AddRelation(QStringLiteral("b"), 2, 3, 1, 1, 1);
    // Covers 0, one past the end, a negative number, the largest qint16 and a QVariant without a
    // value; none may delete a join or throw.
    for (const QVariant &k : {QVariant(0), QVariant(3), QVariant(-1), QVariant(32767), QVariant()}) {
        SCOPED_TRACE(k.toString().toStdString());
        obj.DeleteRelation(k);
        EXPECT_EQ(joinsOf(obj), (Joins{{1, 2}, {2, 3}}));
    }
    cIObject empty;
    // Here no join list was ever allocated, so the number must be checked before the list is
    // touched.
    empty.DeleteRelation(1);
    EXPECT_EQ(empty.RelatCount(), 0);
}

TEST(CIObjectJoins, RelatCountLetKeepsTheListAndTheNextJoinOverwritesJoinOne)
{
    cIObject obj;
    obj.AddRelation(QStringLiteral("a"), 1, 2, 1, 1, 1);
    obj.AddRelation(QStringLiteral("b"), 2, 3, 1, 1, 1);
    // Changes the count alone. The search for duplicates covers only counted joins, so the old
    // pair 1, 2 does not block the new one, which lands in slot 1.
    obj.setRelatCount(0);
    EXPECT_EQ(obj.RelatProperty(2, pcRelName), QStringLiteral("b"));  // still in memory
    EXPECT_EQ(obj.AddRelation(QStringLiteral("c"), 1, 2, 1, 1, 2), 1);
    EXPECT_EQ(obj.RelatProperty(1, pcRelName), QStringLiteral("c"));
    EXPECT_EQ(obj.RelatProperty(1, pcRelType), 2);
}

TEST(CIObjectJoins, AddRelationTrapsItsErrors)
{
    cIObject obj;
    // The count claims two joins that were never allocated, so looking through them fails inside
    // AddRelation.
    obj.setRelatCount(2);  // no list behind the count
    ScriptedPrompt prompt;
    prompt.expect({QStringLiteral("Erorr relation"), QString(), PromptIcon::None,
                   PromptButtons::Ok},
                  PromptAnswer::Ok);
    // The caller gets 0, just as for a duplicate; only the message box tells the two apart.
    EXPECT_EQ(obj.AddRelation(QStringLiteral("a"), 1, 2, 1, 1, 1), 0);
    prompt.verifyDone();
    EXPECT_EQ(obj.RelatCount(), 2);
}
