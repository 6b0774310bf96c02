/*
 * Fills lists from recordsets and type tables, looks up items and rows, and sizes grid columns.
 * The two recordset overloads share one template and differ only in how they add an item.
 * GetGridRowAtY works on the GridRowGeometry interface, which TableViewRows implements for a Qt
 * table view. Column fitting and tooltips both rest on CellTextWidth, so they agree on when a text
 * is cut.
 */
#include "ui/formhelpers.h"

#include "platform/recordset.h"
#include "ui/widgetlook.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QListWidget>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <cmath>

namespace {

// The item data of a value, as a 32-bit number; empty when it is not one.
std::optional<qint32> itemData(const QVariant &value)
{
    if (platform::isNullValue(value))
        return std::nullopt;
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    // Under the default rounding mode halves go to the even neighbour: 2.5 becomes 2 and 3.5
    // becomes 4.
    const double rounded = std::nearbyint(number);
    // Checked before the cast, because converting a double outside the range of qint32 is
    // undefined.
    if (rounded < -2147483648.0 || rounded > 2147483647.0)
        return std::nullopt;
    return static_cast<qint32>(rounded);
}

template <class AddItem>
bool fillFromRecordset(platform::Recordset &rs, AddItem addItem)
{
    try {
        while (!rs.eof()) {
            const QVariant text = rs.value(1);
            if (platform::isNullValue(text))
                break;
            const std::optional<qint32> data = itemData(rs.value(0));
            // The item is added before its number is judged: with ids 1, "x", 3 the list gets two
            // items, the second with data 0, and the filling stops there.
            addItem(text.toString(), data.value_or(0));
            if (!data)
                break;
            rs.moveNext();
        }
    } catch (const std::exception &) {
    }
    return true;
}

}  // namespace

bool FillListFromRecordset(QComboBox *list, platform::Recordset &rs)
{
    return fillFromRecordset(rs, [list](const QString &text, qint32 data) {
        list->addItem(text, data);
    });
}

bool FillListFromRecordset(QListWidget *list, platform::Recordset &rs)
{
    return fillFromRecordset(rs, [list](const QString &text, qint32 data) {
        auto *item = new QListWidgetItem(text, list);
        item->setData(Qt::UserRole, data);
    });
}

void FillListFromArray(QComboBox *list, const std::vector<TypeEntry> &table)
{
    // No item data is set, so entry i is found at position i - 1 of a list that was empty before.
    for (size_t i = 1; i < table.size(); ++i)
        list->addItem(table[i].name);
}

void FillListFromArray(QListWidget *list, const std::vector<TypeEntry> &table)
{
    for (size_t i = 1; i < table.size(); ++i)
        list->addItem(table[i].name);
}

int ComboIndexByItemData(const QComboBox *combo, qint32 value)
{
    for (int position = 0; position < combo->count(); ++position) {
        // An item without data reads as 0 and so matches a value of 0.
        if (combo->itemData(position).toInt() == value)
            return position;
    }
    return -1;
}

int TableViewRows::Rows() const
{
    // Zero rows without a model also keeps GetGridRowAtY from calling setRow, which needs one.
    return m_view->model() ? m_view->model()->rowCount() : 0;
}

void TableViewRows::setRow(int row)
{
    // The current column is kept; with no current index it is -1, which is raised to 0.
    m_view->setCurrentIndex(m_view->model()->index(row, qMax(0, m_view->currentIndex().column())));
}

double TableViewRows::CellTop() const
{
    return m_view->rowViewportPosition(m_view->currentIndex().row());
}

double TableViewRows::CellHeight() const
{
    return m_view->rowHeight(m_view->currentIndex().row());
}

int GetGridRowAtY(GridRowGeometry &grid, double y)
{
    // Declared outside the try block so that after a failure the row reached can still be
    // returned.
    int row = 0;
    try {
        const int rows = grid.Rows();
        for (row = 0; row < rows; ++row) {
            grid.setRow(row);
            const double top = grid.CellTop();
            // Both edges count, so a shared border belongs to the upper row: with three rows of
            // height 20 from 0, y = 20 gives row 0, y = 21 row 1 and y = 70 gives 3.
            if (top <= y && y <= top + grid.CellHeight())
                return row;
        }
    } catch (const std::exception &) {
    }
    return row;
}

int CellTextWidth(const QTableWidget *grid, const QString &text)
{
    // The view lays the text out with fractional advances (a scaled font is
    // rarely a whole number of pixels): the width is rounded up, never down.
    const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    const double advance = QFontMetricsF(grid->font()).horizontalAdvance(text);
    // With an advance of 40.2 and a focus margin of 2, margin is 3 and the result is 41 + 6 + 1 =
    // 48.
    return static_cast<int>(std::ceil(advance)) + 2 * margin + 1;
}

namespace {

void fitColumnToolTips(QTableWidget *grid, int column)
{
    for (int row = 0; row < grid->rowCount(); ++row)
        FitCellToolTip(grid, row, column);
}

const char *const kFitConnected = "fitColumnsConnected";

}  // namespace

bool CellTextIsCut(const QTableWidget *grid, int row, int column)
{
    const QTableWidgetItem *item = grid->item(row, column);
    // A hidden column has width 0, so without this test its texts would all count as cut.
    if (!item || item->text().isEmpty() || grid->isColumnHidden(column))
        return false;
    return grid->columnWidth(column) < CellTextWidth(grid, item->text());
}

void FitCellToolTip(QTableWidget *grid, int row, int column)
{
    QTableWidgetItem *item = grid->item(row, column);
    if (!item)
        return;
    const QString tip = CellTextIsCut(grid, row, column) ? item->text() : QString();
    // Setting item data can make the table emit change signals, so an unchanged tooltip is left
    // alone.
    if (item->toolTip() != tip)
        item->setToolTip(tip);
}

void FitColumnsToContents(QTableWidget *grid)
{
    QHeaderView *header = grid->horizontalHeader();
    fitSectionsToCaptions(header);
    const int limit = QFontMetrics(grid->font()).averageCharWidth() * 40;
    for (int column = 0; column < grid->columnCount(); ++column) {
        if (grid->isColumnHidden(column))
            continue;
        int needed = 0;
        for (int row = 0; row < grid->rowCount(); ++row) {
            if (const QTableWidgetItem *item = grid->item(row, column))
                needed = qMax(needed, CellTextWidth(grid, item->text()));
        }
        // With an average character of 7 pixels the limit is 280: a value needing 500 widens the
        // column to 280 and gets a tooltip.
        needed = qMin(needed, limit);
        if (grid->columnWidth(column) < needed)
            grid->setColumnWidth(column, needed);
        // Done after the width is final, and directly, because on the first call the resize signal
        // is not connected yet.
        fitColumnToolTips(grid, column);
    }
    // The mark is kept on the grid itself, so fitting it again does not add a second connection.
    if (!grid->property(kFitConnected).toBool()) {
        grid->setProperty(kFitConnected, true);
        QObject::connect(header, &QHeaderView::sectionResized, grid,
                         [grid](int column) { fitColumnToolTips(grid, column); });
    }
}
