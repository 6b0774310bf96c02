// The wizard grids on a QTableWidget.
#include "wizards/tablegrid.h"

#include "platform/apperror.h"
#include "ui/formhelpers.h"
#include "ui/main/twips.h"

#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QTableWidget>

namespace wizard {

// The header counts as a row: a widget with 5 rows reports 6, and the last valid grid row is 5.
int TableGrid::Rows() const
{
    return m_table->rowCount() + 1;
}

int TableGrid::Cols() const
{
    return m_table->columnCount();
}

QString TableGrid::TextMatrix(int row, int col) const
{
    if (row < 0 || row >= Rows() || col < 0 || col >= Cols())
        throw platform::AppError(platform::Error::Subscript);
    // Row 0 reads the header and row 1 is the widget's row 0. A position that has no item yet
    // reads as empty text.
    const QTableWidgetItem *item =
        row == 0 ? m_table->horizontalHeaderItem(col) : m_table->item(row - 1, col);
    return item ? item->text() : QString();
}

// The widget gives -1 when no cell is current, which becomes 0 here, the header row.
int TableGrid::Row() const
{
    return m_table->currentRow() + 1;
}

// The header cannot be coloured, so row 0 is an error here, unlike in setTextMatrix. The lowest
// byte is red: 0x0000FF paints the cell red.
void TableGrid::setCellBackColor(int row, int col, quint32 color)
{
    if (row < 1 || row >= Rows() || col < 0 || col >= Cols())
        throw platform::AppError(platform::Error::Subscript);
    QTableWidgetItem *item = m_table->item(row - 1, col);
    if (!item) {
        item = new QTableWidgetItem;
        m_table->setItem(row - 1, col, item);
    }
    // 0x00BBGGRR
    item->setBackground(QColor(int(color & 0xFF), int((color >> 8) & 0xFF),
                               int((color >> 16) & 0xFF)));
}

void TableGrid::setTextMatrix(int row, int col, const QString &text)
{
    if (row < 0 || row >= Rows() || col < 0 || col >= Cols())
        throw platform::AppError(platform::Error::Subscript);
    if (row == 0) {
        // The table takes ownership of the new item and deletes the header item it replaces.
        m_table->setHorizontalHeaderItem(col, new QTableWidgetItem(text));
        return;
    }
    if (QTableWidgetItem *item = m_table->item(row - 1, col))
        item->setText(text);
    else
        m_table->setItem(row - 1, col, new QTableWidgetItem(text));
    FitCellToolTip(m_table, row - 1, col);
}

int TableGrid::ColWidth(int col) const
{
    if (col < 0 || col >= Cols())
        throw platform::AppError(platform::Error::Subscript);
    const int pixels = m_table->isColumnHidden(col) ? 0 : m_table->columnWidth(col);
    // Column 0 and columns past the recorded widths have no twips value and pass 0; a hidden
    // column passes 0 pixels.
    const int model = col >= 1 && col <= m_widths.size() ? m_widths.at(col - 1) : 0;
    return int(twips::keep(model, pixels));
}

void TableGrid::load(const QStringList &captions, const QVector<int> &widths,
                     const QVector<QStringList> &rows)
{
    m_table->clear();
    m_table->setColumnCount(int(captions.size()) + 1);
    m_table->setRowCount(int(rows.size()));
    m_table->setHorizontalHeaderLabels(QStringList{QString()} + captions);
    for (int r = 0; r < rows.size(); ++r) {
        m_table->setItem(r, 0, new QTableWidgetItem);
        // A row shorter than the captions is filled with empty cells, and surplus texts are
        // dropped.
        for (int c = 0; c < captions.size(); ++c)
            m_table->setItem(r, c + 1, new QTableWidgetItem(rows.at(r).value(c)));
    }
    m_table->setColumnHidden(0, true);
    // The twips are kept as given because the widget stores whole pixels only, from which they
    // could not be recovered exactly.
    m_widths = widths;
    for (int c = 0; c < widths.size() && c < captions.size(); ++c)
        m_table->setColumnWidth(c + 1, twips::toPixels(widths.at(c)));
    FitColumnsToContents(m_table);
}

}  // namespace wizard
