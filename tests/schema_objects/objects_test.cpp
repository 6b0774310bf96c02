// The schema's object list and diagram relations: rows kept in step with the
// object array, removal with its question and refusal, name and
// relation look-ups, and the type tables with their captions.
#include "fakes.h"
#include "scriptedprompt.h"
#include "testutil.h"

#include "schema/decl.h"
#include "schema/objectlistmodel.h"
#include "schema/objects.h"

#include <QItemSelectionModel>

#include <gtest/gtest.h>
#include <limits>

using namespace platform;

namespace {

// The tests share the one schema behind state::schema(), so the absolute numbers expected below
// (first object is 1, first relation is 1) hold only if a test starts with that schema empty.
SchemaState &shema() { return state::schema(); }

// The question RemoveIObject has to ask before it touches anything; the tests pair it with the
// scripted answer Yes or No.
PromptRequest removeQuestion(const QString &name)
{
    return {QStringLiteral("Удалить объект '") + name + QStringLiteral("'"), QString(),
            PromptIcon::Question, PromptButtons::YesNo};
}

// AddDiagrRelation takes the type by reference and may write to it. The by-value parameter gives
// it a variable to write to and drops the result, so callers can pass literals.
void addRelation(qint16 left, qint16 right, qint16 fk = 0, qint16 type = 0, qint16 pk = 0)
{
    AddDiagrRelation(left, right, fk, type, pk);
}

}  // namespace

// Objects are numbered from 1 in the order of adding, while each new local object goes in as the
// top row. Row 0 therefore shows object 3 and row 2 shows object 1, and the newest object is both
// selected and current.
TEST(ObjectList, ThreeLocalObjectsGiveRowsInReverseOrderWithTheirObjects)
{
    ObjectListModel &list = shema().objectList();
    AddObject(QStringLiteral("A"), list, 5, kLocationLocal);
    AddObject(QStringLiteral("B"), list, 10, kLocationLocal);
    AddObject(QStringLiteral("C"), list, 99, kLocationLocal);

    ASSERT_EQ(list.rowCount(), 3);
    const QStringList texts{"C", "B", "A"};
    const QStringList priorities{"99", "10", "5"};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(list.name(row), texts[row]);
        EXPECT_EQ(list.priorityText(row), priorities[row]);
    }
    EXPECT_EQ(rowObjects(list), (QList<qint16>{3, 2, 1}));
    EXPECT_EQ(list.selectedObject(), 3);
    EXPECT_EQ(shema().nIObjectCount, 3);
    EXPECT_EQ(shema().nCurIObject, 3);

    const cIObject &b = shema().object(2);
    EXPECT_EQ(b.ObjectName(), "B");
    EXPECT_EQ(b.CPriority(), 10);
    EXPECT_EQ(b.Location(), kLocationLocal);
    EXPECT_EQ(b.Status(), 0);
    // A new object starts with an options string of twenty '0' characters, not with an empty one.
    EXPECT_EQ(b.OptionsStr(), QString(20, QLatin1Char('0')));
    EXPECT_EQ(CountLocalObjects(), 3);
}

// An external object takes a number in the array like any other, but no row. From then on the
// object count (2) and the row count (1) differ, so an object's number must be read from its row
// and not worked out from the row's position.
TEST(ObjectList, ExternalObjectGetsNoRowButBecomesCurrent)
{
    ObjectListModel &list = shema().objectList();
    AddObject(QStringLiteral("A"), list, 1, kLocationLocal);
    AddObject(QStringLiteral("DICT"), list, 0, kLocationExternal);

    EXPECT_EQ(list.rowCount(), 1);
    EXPECT_EQ(shema().nIObjectCount, 2);
    EXPECT_EQ(shema().nCurIObject, 2);
    EXPECT_EQ(shema().object(2).Location(), kLocationExternal);
    EXPECT_EQ(CountLocalObjects(), 1);
}

// The count is a qint16, so after 32767 no further number can be represented. AddObject has to
// turn that failure into a message and leave the count, the current object and the rows as they
// were.
TEST(ObjectList, FailedAddKeepsCountCurrentAndRowsAndShowsMessage)
{
    ObjectListModel &list = shema().objectList();
    AddObject(QStringLiteral("A"), list, 1, kLocationLocal);
    // The array is full: one more object cannot be numbered.
    shema().nIObjectCount = std::numeric_limits<qint16>::max();

    ScriptedPrompt prompt;
    prompt.expect({QStringLiteral("Сбой при добавлении объекта схемы конвертирования: \n"
                                  "Overflow"),
                   QString(), PromptIcon::None, PromptButtons::Ok},
                  PromptAnswer::Ok);
    AddObject(QStringLiteral("B"), list, 1, kLocationLocal);
    prompt.verifyDone();
    EXPECT_EQ(shema().nIObjectCount, std::numeric_limits<qint16>::max());
    EXPECT_EQ(shema().nCurIObject, 1);
    EXPECT_EQ(rowObjects(list), QList<qint16>{1});
    // Slot 0 is not a numbered object, so a count of 32767 goes with 32767 + 1 = 32768 slots.
    EXPECT_EQ(shema().IObjects.size(), size_t(std::numeric_limits<qint16>::max()) + 1);
    EXPECT_EQ(shema().IObjects.back(), nullptr);  // "B" was not kept
}

// Starts each test with A, B and C as objects 1, 2 and 3, shown in rows C, B, A, with C current.
class RemoveObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : {"A", "B", "C"})
            AddObject(QString::fromLatin1(name), list, 1, kLocationLocal);
    }

    ObjectListModel &list = shema().objectList();
    ScriptedPrompt prompt;
};

// Removing object 2 moves object 3 down to 2, and that new number must reach three places: the
// object array, the tag of C's row and the ends of the relations.
TEST_F(RemoveObject, MiddleObjectRenumbersTagsAndRelations)
{
    // The relation joins C and A and leaves B out, so it does not block the removal. Its FK 2 and
    // PK 4 are there to show that renumbering touches object numbers only: neither may change
    // although one equals the removed number and the other is above it.
    addRelation(3, 1, 2, 0, 4);
    prompt.expect(removeQuestion("B"), PromptAnswer::Yes);

    EXPECT_TRUE(RemoveIObject(2, list));
    prompt.verifyDone();

    EXPECT_EQ(shema().nIObjectCount, 2);
    EXPECT_EQ(shema().object(1).ObjectName(), "A");
    EXPECT_EQ(shema().object(2).ObjectName(), "C");
    // Rows were C (3), B (2), A (1): B's row is gone, C's row now carries 2.
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.name(0), "C");
    EXPECT_EQ(rowObjects(list), (QList<qint16>{2, 1}));
    // The row now standing where B stood is A's.
    EXPECT_EQ(shema().nCurIObject, 1);
    ASSERT_EQ(shema().nDiagrRelCount, 1);
    const DiagrRelation &relation = shema().DiagrRelations[1];
    // C was object 3 and is now 2, so the left end follows it; the right end, A, lies below the
    // removed number and stays 1.
    EXPECT_EQ(relation.DGR_LOBJECT, 2);
    EXPECT_EQ(relation.DGR_ROBJECT, 1);
    EXPECT_EQ(relation.DGR_FK, 2);
    EXPECT_EQ(relation.DGR_PK, 4);
    // The valid range shrinks with the count, so the old last number is refused.
    EXPECT_THROW(shema().object(3), AppError);
}

// No row is left at the place where A stood, so the current object cannot be taken from that
// position and comes from the new last row instead. B and C have moved down to 1 and 2 by then.
TEST_F(RemoveObject, ObjectOfLastRowLeavesAnExistingCurrentObject)
{
    // Rows are C, B, A: A's row is the last one.
    prompt.expect(removeQuestion("A"), PromptAnswer::Yes);
    EXPECT_TRUE(RemoveIObject(1, list));
    EXPECT_EQ(rowObjects(list), (QList<qint16>{2, 1}));
    EXPECT_EQ(shema().nCurIObject, 1);  // B, now object 1, holds the new last row
    EXPECT_EQ(shema().object(1).ObjectName(), "B");
}

// A relation blocks removal whichever end the object stands on; here B is the right end.
TEST_F(RemoveObject, RefusedWhileARelationUsesTheObject)
{
    addRelation(1, 2);
    // The question still comes first: the refusal is shown after the operator has said Yes.
    prompt.expect(removeQuestion("B"), PromptAnswer::Yes);
    prompt.expect({QStringLiteral("Объект 'B' связан с другими объектами"),
                   QStringLiteral("Внимание"), PromptIcon::Critical, PromptButtons::Ok},
                  PromptAnswer::Ok);

    // The result is true here and after the answer No as well, so a caller cannot tell from it
    // whether the object was removed; the object count shows that.
    EXPECT_TRUE(RemoveIObject(2, list));
    prompt.verifyDone();
    EXPECT_EQ(shema().nIObjectCount, 3);
    EXPECT_EQ(rowObjects(list), (QList<qint16>{3, 2, 1}));
    EXPECT_EQ(shema().DiagrRelations[1].DGR_ROBJECT, 2);
}

TEST_F(RemoveObject, AnswerNoChangesNothing)
{
    prompt.expect(removeQuestion("C"), PromptAnswer::No);
    EXPECT_TRUE(RemoveIObject(3, list));
    prompt.verifyDone();
    // After No there is no second message.
    EXPECT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(shema().nIObjectCount, 3);
    EXPECT_EQ(shema().nCurIObject, 3);
    EXPECT_EQ(rowObjects(list), (QList<qint16>{3, 2, 1}));
}

// The removed object has no row, so the row list keeps its length and only the tag above it
// changes: 5, 3, 2, 1 becomes 4, 3, 2, 1. The current object stays the same object, D, which means
// its number must drop from 5 to 4.
TEST_F(RemoveObject, ExternalObjectWithoutRow)
{
    AddObject(QStringLiteral("X"), list, 0, kLocationExternal);  // object 4, current
    AddObject(QStringLiteral("D"), list, 1, kLocationLocal);     // object 5, current
    prompt.expect(removeQuestion("X"), PromptAnswer::Yes);

    EXPECT_TRUE(RemoveIObject(4, list));
    EXPECT_EQ(shema().nIObjectCount, 4);
    EXPECT_EQ(shema().object(4).ObjectName(), "D");
    EXPECT_EQ(rowObjects(list), (QList<qint16>{4, 3, 2, 1}));
    EXPECT_EQ(shema().nCurIObject, 4);  // still D
}

// Clearing sets the current object to 0, which stands for none, and the next object added is
// numbered from 1 again. The relations stay, still holding the old object numbers, so a caller
// that clears the objects has to deal with them too.
TEST(ObjectList, ClearObjectsEmptiesRowsObjectsAndCurrent)
{
    ObjectListModel &list = shema().objectList();
    AddObject(QStringLiteral("A"), list, 1, kLocationLocal);
    AddObject(QStringLiteral("B"), list, 1, kLocationLocal);
    addRelation(1, 2);

    ClearObjects(list);
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(shema().nIObjectCount, 0);
    EXPECT_EQ(shema().nCurIObject, 0);
    EXPECT_EQ(shema().nDiagrRelCount, 1);  // relations are the caller's to clear
    EXPECT_THROW(shema().object(1), AppError);

    AddObject(QStringLiteral("C"), list, 1, kLocationLocal);
    EXPECT_EQ(rowObjects(list), (QList<qint16>{1}));
    EXPECT_EQ(shema().nCurIObject, 1);
}

// The return value says whether a row was selected, not whether anything was done: for an external
// object it is false and yet the information is redrawn.
TEST(ObjectList, SelectCurrentObjectSelectsItsRowAndRedrawsInfo)
{
    FakeMainForm form;
    ObjectListModel &list = shema().objectList();

    EXPECT_FALSE(SelectCurrentObject(list));  // no current object: nothing happens
    EXPECT_EQ(form.drawInfoCount, 0);

    AddObject(QStringLiteral("A"), list, 1, kLocationLocal);
    AddObject(QStringLiteral("B"), list, 1, kLocationLocal);
    // Adding B made object 2 current, so the number is set back by hand to give the call a
    // selection to move.
    shema().nCurIObject = 1;
    EXPECT_TRUE(SelectCurrentObject(list));  // the caller focuses the list then
    EXPECT_EQ(list.selectedObject(), 1);
    // A is object 1 and stands in row 1, because B was added later and took row 0.
    EXPECT_EQ(list.selection()->currentIndex().row(), 1);
    EXPECT_EQ(form.drawInfoCount, 1);

    AddObject(QStringLiteral("X"), list, 0, kLocationExternal);
    EXPECT_FALSE(SelectCurrentObject(list));  // an external object has no row to select
    EXPECT_EQ(list.selectedObject(), 1);
    EXPECT_EQ(form.drawInfoCount, 2);
}

// The index argument lets an object being renamed ignore its own name; 0 passes over no object. X
// is object 1 and A is object 2 at first, and both case and trailing spaces count.
TEST(ObjectList, NameLookUpsAreExactAndPassOverTheGivenIndex)
{
    ObjectListModel &list = shema().objectList();
    AddObject(QStringLiteral("X"), list, 1, kLocationLocal);
    AddObject(QStringLiteral("A"), list, 1, kLocationLocal);

    EXPECT_FALSE(ObjectNameExists(QStringLiteral("A"), 2));
    EXPECT_TRUE(ObjectNameExists(QStringLiteral("A"), 1));
    EXPECT_TRUE(ObjectNameExists(QStringLiteral("A"), 0));
    EXPECT_FALSE(ObjectNameExists(QStringLiteral("a"), 0));
    EXPECT_FALSE(ObjectNameExists(QStringLiteral("A "), 0));

    // Both objects are now called A. Passing over object 2 still finds object 1, and the look-up
    // by name returns the lowest number; 0 means the name was not found.
    shema().object(1).setObjectName(QStringLiteral("A"));
    EXPECT_TRUE(ObjectNameExists(QStringLiteral("A"), 2));
    EXPECT_EQ(ObjectIndexByName(QStringLiteral("A")), 1);
    EXPECT_EQ(ObjectIndexByName(QStringLiteral("a")), 0);

    AddObject(QStringLiteral("E"), list, 0, kLocationExternal);
    // External objects are searched too, though they have no row.
    EXPECT_TRUE(ObjectNameExists(QStringLiteral("E"), 1));
}

// A relation whose right object is 0 gets type 1000 both in the stored record and in the caller's
// variable; with a right object the given type is kept.
TEST(DiagramRelations, AddStoresEveryValueAndTypeThousandWithoutRightObject)
{
    qint16 type = 2;
    AddDiagrRelation(1, 2, 3, type, 4);
    EXPECT_EQ(type, 2);
    qint16 loose = 0;
    AddDiagrRelation(2, 0, 5, loose, 0);
    EXPECT_EQ(loose, 1000);

    ASSERT_EQ(shema().nDiagrRelCount, 2);
    // Relations are numbered from 1 as well, so two of them need three slots.
    ASSERT_EQ(shema().DiagrRelations.size(), 3u);
    const DiagrRelation &first = shema().DiagrRelations[1];
    EXPECT_EQ(first.DGR_RNAME, QString());
    EXPECT_EQ(first.DGR_LOBJECT, 1);
    EXPECT_EQ(first.DGR_ROBJECT, 2);
    EXPECT_EQ(first.DGR_FK, 3);
    EXPECT_EQ(first.DGR_RTYPE, 2);
    EXPECT_EQ(first.DGR_PK, 4);
    EXPECT_EQ(first.Done, 0);
    EXPECT_EQ(shema().DiagrRelations[2].DGR_RTYPE, 1000);
    EXPECT_EQ(shema().DiagrRelations[2].DGR_ROBJECT, 0);
}

// Relation 1 joins objects 1 and 2, relation 2 joins 3 and 1, and relation 3 joins 4 and 5. The
// look-ups consider both ends of a relation.
TEST(DiagramRelations, RelatedFindAndDelete)
{
    addRelation(1, 2);
    addRelation(3, 1);
    addRelation(4, 5);

    EXPECT_TRUE(ObjectsRelated(1, 2));
    EXPECT_TRUE(ObjectsRelated(2, 1));
    // Objects 2 and 3 are each related to 1, but that does not relate them to each other.
    EXPECT_FALSE(ObjectsRelated(2, 3));
    // Object 1 is in relations 1 and 2; the lowest number is returned, and 0 when there is none.
    EXPECT_EQ(FindDiagrRelation(1), 1);
    EXPECT_EQ(FindDiagrRelation(3), 2);
    EXPECT_EQ(FindDiagrRelation(5), 3);
    EXPECT_EQ(FindDiagrRelation(6), 0);

    // Later relations move down to close the gap, so a relation number held from before the call
    // may now mean another relation or none.
    DeleteDiagrRelation(1);
    EXPECT_EQ(shema().nDiagrRelCount, 2);
    EXPECT_EQ(shema().DiagrRelations.size(), 3u);
    EXPECT_EQ(shema().DiagrRelations[1].DGR_LOBJECT, 3);
    EXPECT_EQ(shema().DiagrRelations[2].DGR_LOBJECT, 4);
    EXPECT_FALSE(ObjectsRelated(1, 2));

    // A number outside the relations changes nothing.
    EXPECT_THROW(DeleteDiagrRelation(3), AppError);
    EXPECT_THROW(DeleteDiagrRelation(0), AppError);
    EXPECT_EQ(shema().nDiagrRelCount, 2);
}

// A relation matches when the given object is its left end and the FK field is equal; the result
// is the right object, and pk receives the relation's PK field. For object 1 and field 3 the first
// match is relation 2, giving object 2 and pk 7.
TEST(DiagramRelations, GetRelatedObjectByForeignKeyField)
{
    ObjectListModel &list = shema().objectList();
    AddObject(QStringLiteral("STAFF"), list, 1, kLocationLocal);
    AddObject(QStringLiteral("DEPT"), list, 1, kLocationLocal);
    AddObject(QStringLiteral("POST"), list, 1, kLocationLocal);
    addRelation(2, 1, 3, 0, 9);  // another object with the same FK field
    addRelation(1, 2, 3, 0, 7);
    addRelation(1, 3, 3, 0, 8);  // a later relation on the same field is not reached
    addRelation(1, 3, 4, 0, 6);

    qint16 pk = -1;
    EXPECT_EQ(GetRelatedObject(shema().object(1), 3, pk), 2);
    EXPECT_EQ(pk, 7);
    EXPECT_EQ(GetRelatedObject(shema().object(1), 4, pk), 3);
    EXPECT_EQ(pk, 6);
    // The value -1 shows that an unsuccessful look-up returns 0 and leaves pk untouched.
    pk = -1;
    EXPECT_EQ(GetRelatedObject(shema().object(1), 5, pk), 0);
    EXPECT_EQ(pk, -1);
    // Object 3 appears as a right end only, so it has no foreign key to follow.
    EXPECT_EQ(GetRelatedObject(shema().object(3), 3, pk), 0);
    EXPECT_EQ(pk, -1);
}

// Both tables count from 1, so the sizes are one more than the number of types. Only the DBF type
// has a file mask.
TEST(TypeTables, EntriesOfBothTables)
{
    InitDestTypes();
    InitSourceTypes();
    ASSERT_EQ(shema().DestTypes.size(), 2u);
    EXPECT_EQ(shema().DestTypes[1].name, "Подсистемы Телнира");
    EXPECT_EQ(shema().DestTypes[1].mask, QString());
    ASSERT_EQ(shema().SourceTypes.size(), 3u);
    EXPECT_EQ(shema().SourceTypes[1].name, "Файл DBF FoxPro");
    EXPECT_EQ(shema().SourceTypes[1].mask, "*.dbf");
    EXPECT_EQ(shema().SourceTypes[2].name, "Таблица SQL Server");
    EXPECT_EQ(shema().SourceTypes[2].mask, QString());
}

// The caption depends on the server alone: without one it is undefined even if a database is set,
// while a missing database just leaves its brackets empty.
TEST(TypeTables, Captions)
{
    InitDestTypes();
    InitSourceTypes();
    struct Case {
        const char *label;
        QString server, database;
        QString caption;
    };
    const QList<Case> cases{
        {"no server", "", "BASE", "не определено"},
        {"no server, no database", "", "", "не определено"},
        {"server and database", "SRV", "BASE", "[Сервер - SRV] , [База данных - BASE]"},
        {"server only", "SRV", "", "[Сервер - SRV] , [База данных - ]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ConnectionState &settings = state::connections();
        // Source and destination get the same values, so one expected caption serves both
        // functions.
        settings.strDestServer = c.server;
        settings.strDestDatabase = c.database;
        settings.strSrcServer = c.server;
        settings.strSrcDatabase = c.database;
        EXPECT_EQ(DestTypeCaption(1), c.caption);
        EXPECT_EQ(SourceTypeCaption(2), c.caption);
        EXPECT_EQ(SourceTypeCaption(1), QString());  // a DBF type has no caption
    }
    // Each caption reads its own server settings.
    state::connections().strSrcServer.clear();
    // The destination still holds the last case, SRV without a database, so clearing the source
    // server must not show here.
    EXPECT_EQ(DestTypeCaption(1), "[Сервер - SRV] , [База данных - ]");
    EXPECT_EQ(SourceTypeCaption(2), "не определено");
    // Number 2 is just past the single destination type, as 3 is past the two source types.
    EXPECT_THROW(DestTypeCaption(2), AppError);
    EXPECT_THROW(SourceTypeCaption(3), AppError);
}
