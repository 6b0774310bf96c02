// The object list model: rows in step with IObjects through insertion and
// removal, check states, sorting by the priority text and the selection.
#include "fakeports.h"

#include "platform/apperror.h"
#include "schema/decl.h"
#include "schema/objectlistmodel.h"
#include "schema/objects.h"

#include <QItemSelectionModel>

#include <gtest/gtest.h>
#include <algorithm>

namespace {

// Objects named after their priorities, each with a row.
ObjectListModel &listWith(const QList<qint16> &priorities)
{
    // The list belongs to the schema, and AddObject puts a row for each new object into it.
    // Objects are numbered from 1 in the order of the priorities given, while an unsorted list
    // shows the newest first.
    ObjectListModel &list = state::schema().objectList();
    for (qint16 priority : priorities)
        AddObject(QStringLiteral("P%1").arg(priority), list, priority, kLocationLocal);
    return list;
}

QStringList names(const ObjectListModel &list)
{
    QStringList result;
    for (int row = 0; row < list.rowCount(); ++row)
        result << list.name(row);
    return result;
}

}  // namespace

TEST(ObjectListModel, RowsShowTheirObjectsNameAndPriority)
{
    ObjectListModel &list = listWith({7, -3});
    ASSERT_EQ(list.rowCount(), 2);
    ASSERT_EQ(list.columnCount(), 2);
    // -3 was added second, so it is object 2 but stands in row 0, above object 1 with priority 7.
    EXPECT_EQ(list.data(list.index(0, ObjectListModel::NameColumn)).toString(), "P-3");
    EXPECT_EQ(list.data(list.index(0, ObjectListModel::PriorityColumn)).toString(), "-3");
    EXPECT_EQ(list.data(list.index(0, 0), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // The check box belongs to the name column. The priority column offers neither a state nor the
    // flag.
    EXPECT_FALSE(list.data(list.index(0, 1), Qt::CheckStateRole).isValid());
    EXPECT_FALSE(list.flags(list.index(0, 1)) & Qt::ItemIsUserCheckable);

    // A renamed object shows its new name once the list is told.
    int changed = 0;
    const QMetaObject::Connection counting =
        QObject::connect(&list, &ObjectListModel::dataChanged, [&changed] { ++changed; });
    state::schema().object(1).setObjectName(QStringLiteral("Семь"));
    list.objectChanged(1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(list.name(list.rowOf(1)), QStringLiteral("Семь"));
    list.objectChanged(99);  // no row: nothing happens
    EXPECT_EQ(changed, 1);
    // The lambda refers to a local counter, while the list lives on after this test. The
    // connection must be cut before the counter goes away.
    QObject::disconnect(counting);

    // Two rows make 0 and 1 the valid rows. Row 2 can't be read, and inserting at row 3 would
    // leave a gap.
    EXPECT_THROW(list.objectIndex(2), platform::AppError);
    EXPECT_THROW(list.insertObject(3, 1), platform::AppError);
}

TEST(ObjectListModel, RemovalTakesTheRowAndRenumbersTheObjectsAfterIt)
{
    ObjectListModel &list = state::schema().objectList();
    for (qint16 index : {1, 2, 3, 4})
        list.insertObject(list.rowCount(), index);
    list.setChecked(2, true);  // object 3
    EXPECT_TRUE(list.isObjectChecked(3));
    // Object 2 goes, object 3 becomes 2 and object 4 becomes 3. The tick stays with its row, so it
    // now belongs to object 2.
    list.removeObject(2);
    EXPECT_TRUE(list.isObjectChecked(2));
    EXPECT_FALSE(list.isObjectChecked(3));
    EXPECT_EQ(rowObjects(list), (QList<qint16>{1, 2, 3}));
    EXPECT_EQ(checkedRows(list), (QList<bool>{false, true, false}));
    list.setObjectChecked(9, true);  // no row: nothing to tick
    EXPECT_FALSE(list.isObjectChecked(9));
    list.removeObject(9);  // no row: rows stay as they are
    EXPECT_EQ(rowObjects(list), (QList<qint16>{1, 2, 3}));
    EXPECT_EQ(list.rowOf(9), -1);
    // This position counts from 1 and uses 0 for no row, whereas rowOf counts from 0 and uses -1.
    EXPECT_EQ(ListPosByTag(list, 3), 3);
    EXPECT_EQ(ListPosByTag(list, 9), 0);
}

TEST(ObjectListModel, ChecksAreSetOneByOneAllAtOnceOrByTheirObjects)
{
    ObjectListModel &list = listWith({1, 2, 3, 2});
    EXPECT_TRUE(list.noneChecked());
    EXPECT_TRUE(list.setData(list.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    // A check can't be set through the priority column, and the refusal is reported by the return
    // value.
    EXPECT_FALSE(list.setData(list.index(0, 1), Qt::Checked, Qt::CheckStateRole));
    EXPECT_FALSE(list.noneChecked());
    EXPECT_EQ(list.checkedCount(), 1);

    list.setAllChecked(false);
    list.checkWhere([](const cIObject &object) { return object.CPriority() == 2; });
    QList<qint16> ticked;
    for (int row = 0; row < list.rowCount(); ++row) {
        if (list.isChecked(row))
            ticked << list.objectIndex(row);
    }
    // The rows run from newest to oldest, so the ticked objects are collected as 4, 2 and need
    // sorting before the comparison.
    std::sort(ticked.begin(), ticked.end());
    EXPECT_EQ(ticked, (QList<qint16>{2, 4}));
    // Rows already ticked stay ticked.
    list.checkWhere([](const cIObject &object) { return object.CPriority() == 3; });
    // Objects 2 and 4 from the first call plus object 3 from this one.
    EXPECT_EQ(list.checkedCount(), 3);
    list.setAllChecked(true);
    EXPECT_EQ(list.checkedCount(), 4);
}

TEST(ObjectListModel, SortByPriorityTextKeepsTheOrderOfEqualTexts)
{
    ObjectListModel &list = listWith({9, 10, 100, 20, 9});
    // Unsorted, new rows stand first.
    EXPECT_EQ(rowObjects(list), (QList<qint16>{5, 4, 3, 2, 1}));
    list.setChecked(list.rowOf(2), true);
    list.selectObject(3);
    list.sortByPriorityText();
    EXPECT_EQ(names(list), (QStringList{"P10", "P100", "P20", "P9", "P9"}));
    // Text order puts "100" before "20" and "20" before "9". Objects 5 and 1 both have "9" and
    // keep the order they had before sorting, 5 above 1.
    EXPECT_EQ(rowObjects(list), (QList<qint16>{2, 3, 4, 5, 1}));
    EXPECT_TRUE(list.isChecked(0));  // the check moved with its row
    EXPECT_EQ(list.selectedObject(), 3);
    // The selection follows the object and not the row number: object 3 moved from row 2 to row 1.
    EXPECT_EQ(list.selection()->currentIndex().row(), 1);

    // Sorting stays on: an added object and a changed priority go in place.
    AddObject(QStringLiteral("P11"), list, 11, kLocationLocal);
    EXPECT_EQ(list.objectIndex(2), 6);  // "100" < "11" < "20"
    // Adding an object also selects it, so the selection leaves object 3.
    EXPECT_EQ(list.selectedObject(), 6);
    state::schema().object(1).setCPriority(1);
    // The list learns of the new priority through this call. The text "1" is a prefix of "10" and
    // sorts before it, so object 1 moves to the top.
    list.objectChanged(1);
    EXPECT_EQ(list.objectIndex(0), 1);

    list.sort(ObjectListModel::NameColumn);
    // Object 1 is still named P9 although its priority is now 1, so sorting by name puts it back
    // among the last two.
    EXPECT_EQ(names(list), (QStringList{"P10", "P100", "P11", "P20", "P9", "P9"}));
}

TEST(ObjectListModel, ResettingTheSchemaEmptiesTheSameModel)
{
    ObjectListModel &list = listWith({2, 1});
    list.sortByPriorityText();
    list.selectObject(1);
    state::schema().reset();
    // The address is compared because references to the list are kept across a reset and must stay
    // valid.
    EXPECT_EQ(&state::schema().objectList(), &list);
    EXPECT_EQ(list.rowCount(), 0);
    // The column -1 means unsorted, so later rows go on top again. Objects count from 1, which
    // leaves 0 for no selection.
    EXPECT_EQ(list.sortColumn(), -1);
    EXPECT_EQ(list.selectedObject(), 0);
}
