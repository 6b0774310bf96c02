// The editing rules of the wizard's mapping grids, without widgets: which
// picker a column's caption gives, what the picker lists (on the destination)
// and with which text, the copy-down key of page 3, and the rows a value chosen
// on page 5 is applied to.
#pragma once

#include <QChar>
#include <QString>
#include <QVariantList>
#include <QVector>
#include <memory>

namespace platform {
class Recordset;
}

namespace wizard {

class WizardGridPort;

enum class PickerKind {
    None,
    Analytics,   // recApList
    Accounts70,  // recAccList70
    Osgu,        // os_GetOSGU of the sub-account in the cell to the left
    EconOper,    // os_GetEconOper of the cells four and two columns to the left
    DictValue,   // the value list of the analytic named in the cell to the left
};

// The picker of a column: the caption upper-cased, the first rule that matches.
PickerKind PickerRuleFor(const QString &caption);

// The value lists of an analytic, by its code.
enum class ValueListKind { Employees, Departments, AnalyticalCodes, DepartmentAccounts, Dictionary };
ValueListKind ValueListFor(const QString &analyticCode);

// What the picker of a cell offers.
struct PickerRequest {
    PickerKind kind = PickerKind::None;
    QString info;              // text above the list
    QVariantList arguments;    // procedure arguments (Osgu, EconOper)
    QString analyticCode;      // DictValue: the code of the analytic
    int nGridCol2 = 0;         // list column of the second result, 0 for none
    int nameColumn = 0;        // grid column the second result goes to, 0 for none
};

// The picker of the page-3 grid's cell (row, col); kind None when it has none.
PickerRequest PickerForCell(const WizardGridPort &grid, int row, int col);
// The picker of the page-5 grid's cell in mode: columns left of the first
// picker column (4 in mode 1, 6 otherwise) have none.
PickerRequest ValuePickerForCell(const WizardGridPort &grid, int row, int col, int mode);

// Whether column col of the mapping grid of page (3 or 5) has a picker, so the
// "..." button shows on it: page 3 by the caption's rule; page 5 from the first
// picker column on (as ValuePickerForCell) for the analytic and value rules.
bool ColumnHasPicker(const WizardGridPort &grid, int page, int mode, int col);

// The request's list, read on the destination with every value bound (the
// lists of page 3 from the wizard state). Throws (a missing connection: 3709).
std::unique_ptr<platform::Recordset> OpenPickerList(const PickerRequest &request);

// Whether column col of the mapping grid of page (3 or 5) holds a mapping the
// write-back stores, as opposed to a key or a source value: page 3 mode 1
// columns 5 to 10, mode 2 column 2 and the "Аналитика N" columns; page 5 the
// columns from 5 on (from 4 in mode 1). Other modes: every column but the key.
bool IsMappingColumn(const WizardGridPort &grid, int page, int mode, int col);

// Whether typed is the copy-down key (C or c, Latin or Cyrillic).
bool IsCopyDownKey(QChar typed);
// The copy-down of the page-3 grid from (row, col): mode 1 columns 5 to 10
// into the next row (nothing on the last row); mode 2 the current cell into
// every later row whose cell to the left equals this row's. Other modes nothing.
// Nothing on the key column, nor in mode 2 on a column that is not a mapping.
void CopyDown(WizardGridPort &grid, int mode, int row, int col);

// The rows ApplyValue's first option changes: every data row whose analytic
// kind (column 2) and source value (column 3), right-trimmed, equal row's.
QVector<int> ApplyValueRows(const WizardGridPort &grid, int row);
// Applies strValue (and a non-empty strValue2 beside it) by option: 1 every
// row of ApplyValueRows in columns 6 and 7, 2 only (row, col) and its right
// neighbour, 0 nothing. Gives the number of rows changed.
int ApplyValueOption(WizardGridPort &grid, int row, int col, int option,
                     const QString &strValue, const QString &strValue2);

}  // namespace wizard
