// The shared form helpers: list filling, item-data search, free control index
// and the grid row under a vertical position.
#include "mainwinfixture.h"

#include "platform/recordset.h"
#include "schema/objects.h"
#include "ui/formhelpers.h"

#include <QListWidget>
#include <QSet>
#include <QStandardItemModel>
#include <QTableView>

using platform::MemoryRecordset;

namespace {

using Items = QList<QPair<QString, qint32>>;

// Checks the form helpers one by one on in-memory recordsets, plain combo boxes and lists, and a
// fake grid. The filling helper is run from a table of cases, once into a combo box and once into
// a list, and this function turns a combo box into pairs of text and number for comparison. Item
// data that was not set reads as 0, so a 0 in an expected pair can also mean that no number was
// stored. The row search runs first on the fake grid, where the edges are exact, and then on a
// real table view.
Items itemsOf(const QComboBox &combo)
{
    Items items;
    for (int i = 0; i < combo.count(); ++i)
        items.append({combo.itemText(i), combo.itemData(i).toInt()});
    return items;
}

// One recordset and the items it must add; the item already in the combo box is not part of the
// expected list.
struct FillCase {
    const char *name;
    QVector<QVector<QVariant>> rows;  // (item data, text)
    Items expected;
};

// Found by GoogleTest through the argument's type, so a failing case is reported by its name and
// not as raw bytes.
void PrintTo(const FillCase &row, std::ostream *os)
{
    *os << row.name;
}

class FillListTest : public ::testing::TestWithParam<FillCase> {};

}  // namespace

TEST_P(FillListTest, AddsRowsUntilTheFirstFailure)
{
    const FillCase &row = GetParam();
    MemoryRecordset rs({{QStringLiteral("CODE"), platform::adInteger},
                        {QStringLiteral("NAME"), platform::adVarChar}},
                       row.rows);
    QComboBox combo;
    combo.addItem(QStringLiteral("прежний"), 99);  // the list is not emptied
    // True is expected in every case, also where a bad row ends the filling early, so the result
    // does not tell whether all rows were added.
    EXPECT_TRUE(FillListFromRecordset(&combo, rs));
    EXPECT_EQ(itemsOf(combo), (Items{{QStringLiteral("прежний"), 99}} + row.expected));

    // Filling starts at the recordset's current row and moves on from there, so the list gets a
    // fresh recordset with the same rows.
    MemoryRecordset again({{QStringLiteral("CODE"), platform::adInteger},
                           {QStringLiteral("NAME"), platform::adVarChar}},
                          row.rows);
    QListWidget list;
    EXPECT_TRUE(FillListFromRecordset(&list, again));
    ASSERT_EQ(list.count(), row.expected.size());
    for (int i = 0; i < list.count(); ++i) {
        EXPECT_EQ(list.item(i)->text(), row.expected[i].first);
        EXPECT_EQ(list.item(i)->data(Qt::UserRole).toInt(), row.expected[i].second);
    }
}

// The text is added before its number is converted. With "x" as the number, "Б" is therefore
// already in the list with 0 when the filling stops, and "В" is not reached. A null text fails
// earlier and adds no item. 4294967296 does not fit into 32 bits, so "А" stays with 0, while the
// string "42" converts and is accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, FillListTest,
    ::testing::Values(
        FillCase{"AllRows", {{1, "Бухгалтерия"}, {2, "Склад"}}, {{"Бухгалтерия", 1}, {"Склад", 2}}},
        FillCase{"NoRows", {}, {}},
        FillCase{"TextItemDataStops", {{1, "А"}, {"x", "Б"}, {3, "В"}}, {{"А", 1}, {"Б", 0}}},
        FillCase{"NullTextStops", {{1, "А"}, {2, QVariant()}, {3, "В"}}, {{"А", 1}}},
        FillCase{"NumericTextIsANumber", {{"42", "А"}}, {{"А", 42}}},
        FillCase{"TooLargeStops", {{4294967296.0, "А"}, {1, "Б"}}, {{"А", 0}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FormHelpers, FillListFromRecordsetAtItsEndAddsNothing)
{
    MemoryRecordset rs({{QStringLiteral("CODE")}, {QStringLiteral("NAME")}}, {{1, "А"}});
    // Steps past the single row. The helper does not go back to the start, and having nothing to
    // read is no failure.
    rs.moveNext();
    QComboBox combo;
    EXPECT_TRUE(FillListFromRecordset(&combo, rs));
    EXPECT_EQ(combo.count(), 0);
}

TEST(FormHelpers, FillListFromArrayAddsTheNamesFromOne)
{
    // Fills the shared schema state that the next call reads, so it must come first.
    InitSourceTypes();
    QComboBox combo;
    FillListFromArray(&combo, state::schema().SourceTypes);
    EXPECT_EQ(itemsOf(combo), (Items{{"Файл DBF FoxPro", 0}, {"Таблица SQL Server", 0}}));

    QListWidget list;
    // A vector of one element has just index 0, which the helper passes over, so nothing is added.
    FillListFromArray(&list, std::vector<TypeEntry>(1));
    EXPECT_EQ(list.count(), 0);
}

TEST(FormHelpers, ComboIndexByItemData)
{
    QComboBox combo;
    EXPECT_EQ(ComboIndexByItemData(&combo, 7), -1);
    for (int data : {5, 7, 7})
        combo.addItem(QStringLiteral("x"), data);
    // Two items carry 7, at indexes 1 and 2; the first of them is returned.
    EXPECT_EQ(ComboIndexByItemData(&combo, 7), 1);
    EXPECT_EQ(ComboIndexByItemData(&combo, 5), 0);
    EXPECT_EQ(ComboIndexByItemData(&combo, 6), -1);
}

TEST(FormHelpers, FreeControlIndex)
{
    EXPECT_EQ(FreeControlIndex(QSet<qint16>{0, 1, 2, 4}), std::optional<qint16>(3));
    EXPECT_EQ(FreeControlIndex(QSet<qint16>{0}), std::optional<qint16>(1));
    QSet<qint16> full;
    // Occupies all 32001 indexes from 0 to 32000. The search ends there, below the qint16 limit of
    // 32767, and gives no value.
    for (int i = 0; i <= 32000; ++i)
        full.insert(static_cast<qint16>(i));
    EXPECT_EQ(FreeControlIndex(full), std::nullopt);
}

namespace {

// A grid of equal rows 0..rows-1, each `height` high, rows touching.
class FakeGrid final : public GridRowGeometry {
public:
    // Rows count from 0, so the default failAt of -1 matches no row and the grid does not fail.
    FakeGrid(int rows, double height, int failAt = -1)
        : m_rows(rows), m_height(height), m_failAt(failAt) {}
    int Rows() const override { return m_rows; }
    void setRow(int row) override
    {
        // Throws before the row is stored, so the previous row stays current after a failure.
        if (row == m_failAt)
            throw platform::AppError(platform::Error::Subscript);
        m_row = row;
    }
    // Depends on the current row, so setRow has to come before the position is read.
    double CellTop() const override { return m_row * m_height; }
    double CellHeight() const override { return m_height; }
    int row() const { return m_row; }

private:
    int m_rows;
    double m_height;
    int m_failAt;
    int m_row = 0;
};

}  // namespace

TEST(FormHelpers, GetGridRowAtY)
{
    struct Case {
        double y;
        int row;
    };
    // With rows 240 high a row's lower edge still belongs to it: 240 gives row 0 and 241 gives row
    // 1. The grid ends at 960, so 961 gives 4, the number of rows, while row 3 stays current.
    for (const Case &c : {Case{0, 0}, Case{239, 0}, Case{240, 0}, Case{241, 1}, Case{700, 2},
                          Case{960, 3}, Case{961, 4}, Case{5000, 4}}) {
        FakeGrid grid(4, 240);
        EXPECT_EQ(GetGridRowAtY(grid, c.y), c.row) << "y " << c.y;
        EXPECT_EQ(grid.row(), qMin(c.row, 3)) << "y " << c.y;  // below: the last row current
    }
    FakeGrid failing(4, 240, 2);
    // 900 lies in row 3, but selecting row 2 throws on the way down, and the search ends with the
    // row that failed.
    EXPECT_EQ(GetGridRowAtY(failing, 900), 2);
}

TEST(FormHelpers, GetGridRowAtYOnATableView)
{
    QStandardItemModel model(3, 2);
    QTableView view;
    view.setModel(&model);
    view.resize(300, 200);
    view.show();
    TableViewRows rows(&view);
    // Two pixels below the top of row 1, because a position right on the edge would count as row
    // 0.
    const int second = view.rowViewportPosition(1) + 2;
    EXPECT_EQ(GetGridRowAtY(rows, second), 1);
    EXPECT_EQ(view.currentIndex().row(), 1);
    EXPECT_EQ(GetGridRowAtY(rows, 10000), 3);
    EXPECT_EQ(view.currentIndex().row(), 2);
}
