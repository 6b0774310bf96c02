// Small helpers the dialogs share: filling list and combo boxes from a
// recordset or a type table, finding a combo item by its item data, the first
// free index of a control array, the grid row under a vertical position, and
// fitting a grid's columns to its captions and values.
// Item data is kept in Qt::UserRole as a 32-bit number.
#pragma once

#include "schema/decl.h"

#include <QtGlobal>
#include <optional>
#include <vector>

class QComboBox;
class QListWidget;
class QTableView;
class QTableWidget;
namespace platform { class Recordset; }

// From the current row to the end: an item with the text of column 1 and the
// item data of column 0. The list is not emptied first. The first failure (a
// Null text, an item data that is not a 32-bit number) ends the filling
// silently, keeping what was added. Always True.
bool FillListFromRecordset(QComboBox *list, platform::Recordset &rs);
bool FillListFromRecordset(QListWidget *list, platform::Recordset &rs);

// An item per entry 1.. of a type table, with the entry's name; element 0 is skipped.
void FillListFromArray(QComboBox *list, const std::vector<TypeEntry> &table);
void FillListFromArray(QListWidget *list, const std::vector<TypeEntry> &table);

// Position of the first item whose item data equals value; -1 when none.
int ComboIndexByItemData(const QComboBox *combo, qint32 value);

// The first index from 1 that the control array (anything with contains(index))
// does not hold; empty when 1..32000 are all taken. Index 0 is never returned.
template <class ControlArray>
std::optional<qint16> FreeControlIndex(const ControlArray &array)
{
    for (qint16 index = 1; index <= 32000; ++index) {
        if (!array.contains(index))
            return index;
    }
    return std::nullopt;
}

// A grid as GetGridRowAtY reads it: rows from 0, a current row, and the top
// and height of the current row's cell, in the grid's units.
class GridRowGeometry {
public:
    virtual ~GridRowGeometry() = default;
    virtual int Rows() const = 0;
    virtual void setRow(int row) = 0;
    virtual double CellTop() const = 0;
    virtual double CellHeight() const = 0;
};

// GridRowGeometry of a table view: model rows, viewport pixels, the current
// row being the view's current index.
class TableViewRows final : public GridRowGeometry {
public:
    explicit TableViewRows(QTableView *view) : m_view(view) {}
    int Rows() const override;
    void setRow(int row) override;
    double CellTop() const override;
    double CellHeight() const override;

private:
    QTableView *m_view;
};

// The first row whose cell holds y (top <= y <= top + height), left as the
// current row; the number of rows when none does (the last row then current).
// A failure ends the search at the row reached.
int GetGridRowAtY(GridRowGeometry &grid, double y);

// Fits the visible columns of a grid as the main window's list is fitted: no
// caption is cut (fitSectionsToCaptions), and a column narrower than its
// longest value is widened to it, up to 40 average characters of the grid's
// font. A cell whose text is still wider than its column carries the whole
// text as its tooltip, also after a column is resized or a cell set through
// FitCellToolTip.
void FitColumnsToContents(QTableWidget *grid);
// The width a cell's text needs: the text in the grid's font and the item
// delegate's margins.
int CellTextWidth(const QTableWidget *grid, const QString &text);
// Whether the text of a cell is wider than its column.
bool CellTextIsCut(const QTableWidget *grid, int row, int column);
// Sets or clears the tooltip of one cell after its text changed.
void FitCellToolTip(QTableWidget *grid, int row, int column);
