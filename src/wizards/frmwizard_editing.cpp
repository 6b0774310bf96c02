// Editing of the wizard's mapping grids: the current row greyed, a "..."
// button over the current cell that opens the column's picker (also on Enter
// and double click), Delete empties a cell, the copy-down key on page 3, and
// the option dialog that applies a page-5 value to every account using it.
// The rules themselves are in gridediting.h.
#include "wizards/frmwizard.h"

#include "platform/apperror.h"
#include "platform/errortext.h"
#include "platform/prompt.h"
#include "platform/recordset.h"
#include "platform/shortpath.h"
#include "ui/formhelpers.h"
#include "wizards/choicedialogs.h"
#include "wizards/gridediting.h"
#include "wizards/wizard.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>

namespace wizard {

namespace {

// Both colours have three equal bytes, so they come out the same grey and white whichever of red
// or blue is stored first.
constexpr quint32 kCurrentRowColor = 0xC0C0C0;
constexpr quint32 kRowColor = 0xFFFFFF;

// Both button handlers end here, so an exception never leaves a slot and enters Qt's event loop,
// which does not support that. A lost connection gets a fixed text and the milder icon; other
// errors show their own text.
void reportPickerFailure(const std::exception &error)
{
    const QString title = QStringLiteral("Выбор значения");
    if (platform::isError(error, platform::Error::ConnectionClosed))
        platform::MsgBox(QStringLiteral("Не установлено соединение с сервером"),
                         platform::PromptButtons::Ok, platform::PromptIcon::Exclamation, title);
    else
        platform::MsgBox(platform::errorText(error), platform::PromptButtons::Ok,
                         platform::PromptIcon::Critical, title);
}

// Paints row (grid numbering) of a grid; rows outside the grid are skipped.
void paintRow(TableGrid &grid, int row, quint32 color)
{
    // Row 0 holds the captions. An old row of -1 from Qt becomes 0 in grid numbering and is
    // dropped here, as is a row number left over from a longer table.
    if (row < 1 || row >= grid.Rows())
        return;
    for (int c = 1; c < grid.Cols(); ++c)
        grid.setCellBackColor(row, c, color);
}

}  // namespace

// Wires both mapping grids alike: the keyboard through eventFilter, cell changes to the colouring
// and the button, a double click to that same button. Only the two click handlers differ between
// the grids.
void frmWizard::setupGridEditing()
{
    const struct {
        QTableWidget *grid;
        QPushButton *button;
        TableGrid *port;
    } grids[] = {{gridTable, btnChange, &m_gridTable}, {gridMol, btnChangeMol, &m_gridMol}};
    for (const auto &g : grids) {
        QTableWidget *grid = g.grid;
        QPushButton *button = g.button;
        TableGrid *port = g.port;
        grid->installEventFilter(this);
        connect(grid, &QTableWidget::currentCellChanged, this,
                [this, grid, button, port](int row, int col, int oldRow, int) {
                    // Qt counts rows from 0 and the port from 1, so Qt row 4 is port row 5. A move
                    // within one row skips the repaint because the row stays current.
                    if (oldRow != row)
                        paintRow(*port, oldRow + 1, kRowColor);
                    if (row < 0 || col < 0) {
                        button->hide();
                        return;
                    }
                    PaintGridRow(*port, kCurrentRowColor);
                    placeButton(grid, button);
                    // Runs on a change of column too, because ShowAP takes the analytic level from
                    // the column's caption.
                    if (grid == gridTable && chkShowAP->isChecked())
                        ShowAP();
                });
        // click() also works on a hidden button, so a double click in a column without a picker
        // still reaches the handler. A request of kind None then yields an empty value and the
        // cell stays.
        connect(grid, &QTableWidget::cellDoubleClicked, this,
                [button](int, int) { button->click(); });
        // The button does not travel with the cells. Scrolling hides it until placeButton puts it
        // over the current cell again.
        for (QScrollBar *bar : {grid->horizontalScrollBar(), grid->verticalScrollBar()})
            connect(bar, &QScrollBar::valueChanged, button, &QWidget::hide);
    }
    connect(btnChange, &QPushButton::clicked, this, [this] { btnChange_Click(); });
    connect(btnChangeMol, &QPushButton::clicked, this, [this] { btnChangeMol_Click(); });
}

bool frmWizard::currentColumnHasPicker(QTableWidget *grid)
{
    // The 3 and 5 are the wizard pages the grids stand on; gridKey passes the same pair to
    // IsMappingColumn.
    return ColumnHasPicker(grid == gridTable ? m_gridTable : m_gridMol, grid == gridTable ? 3 : 5,
                           state().nWizardMode, grid->currentColumn());
}

void frmWizard::placeButton(QTableWidget *grid, QPushButton *button)
{
    // Keys, source values and names have no picker: no button over them.
    if (!currentColumnHasPicker(grid)) {
        button->hide();
        return;
    }
    QRect cell = grid->visualRect(grid->currentIndex());
    // An invalid or hidden cell has an empty rectangle, hence the minimum of 1. The button is 4
    // wider than it is high up to a width of 24: height 18 gives 22, height 30 gives 24.
    const int height = qMax(1, cell.height());
    button->resize(qMin(height + 4, 24), height);
    // The value stays readable beside the button: the column widens when needed.
    const int column = grid->currentColumn();
    const QTableWidgetItem *item = grid->currentItem();
    // A cell that was never filled has no item and counts as empty text. With a text width of 90
    // and a button of 22, 112 is needed; a column of 100 whose cell is 99 wide grows to 113, which
    // makes the cell 112.
    const int needed = CellTextWidth(grid, item ? item->text() : QString()) + button->width();
    if (cell.width() < needed) {
        // The cell is the column less its grid line.
        grid->setColumnWidth(column, grid->columnWidth(column) + needed - cell.width());
        // Widening moved the cell's right edge, so the rectangle is read again before the button
        // is aligned to it.
        cell = grid->visualRect(grid->currentIndex());
    }
    // QRect::right() is left + width - 1, which the + 1 makes up for: a cell from 100 to 211 puts
    // a button of 22 at 190, ending exactly at 211.
    button->move(cell.right() - button->width() + 1, cell.top());
    button->show();
    button->raise();
}

bool frmWizard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == fldPath) {
        // While the field has the focus it shows the full folder for editing. Typed text not yet
        // taken over is left alone, or returning to the field would overwrite it.
        if (event->type() == QEvent::FocusIn && !m_pathTyped)
            fldPath->setText(QDir::toNativeSeparators(state().strSourcePath));
        else if (event->type() == QEvent::FocusOut) {
            // Must come before setText, which replaces the typed text with the shortened folder.
            takeTypedPath();
            fldPath->setText(ShortPath(state().strSourcePath, 60));
        }
        return QDialog::eventFilter(watched, event);
    }
    // The casts below hold because the event type and the watched widget are both checked here
    // first.
    if (event->type() == QEvent::KeyPress && (watched == gridTable || watched == gridMol)) {
        if (gridKey(static_cast<QTableWidget *>(watched), static_cast<QKeyEvent *>(event)))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool frmWizard::gridKey(QTableWidget *grid, QKeyEvent *event)
{
    TableGrid &port = grid == gridTable ? m_gridTable : m_gridMol;
    QPushButton *button = grid == gridTable ? btnChange : btnChangeMol;
    // Only the row is shifted to grid numbering; columns count alike in both. No current cell
    // gives row 0, and column 0 is refused as well, so the table handles those keys itself.
    const int row = grid->currentRow() + 1;
    const int col = grid->currentColumn();
    if (row < 1 || col < 1)
        return false;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Scrolling may have hidden the button, so it is placed anew; whether it is then visible
        // tells whether the column has a picker. Enter is consumed even without one, otherwise it
        // could go on to the dialog and press its default button.
        placeButton(grid, button);
        if (!button->isVisibleTo(grid))
            return true;
        button->setFocus();
        button->click();
        return true;
    case Qt::Key_Delete:
        // Keys and source values stay: the write-back finds its records by them.
        if (IsMappingColumn(port, grid == gridTable ? 3 : 5, state().nWizardMode, col))
            port.setTextMatrix(row, col, QString());
        return true;
    default:
        break;
    }
    // Tests the typed character, not the key code. The size check comes first because keys such as
    // the arrows carry no text and at(0) needs one.
    if (grid == gridTable && event->text().size() == 1 && IsCopyDownKey(event->text().at(0))) {
        CopyDown(port, state().nWizardMode, row, col);
        return true;
    }
    return false;
}

void frmWizard::btnChange_Click()
{
    const int row = m_gridTable.Row();
    const int col = gridTable->currentColumn();
    if (row < 1 || col < 1)
        return;
    // The cell is written only after a choice has been made, so a failure while the list is built
    // or opened leaves it unchanged.
    try {
        const PickerRequest request = PickerForCell(m_gridTable, row, col);
        QString name;
        const QString value = pickValue(request, m_gridTable.TextMatrix(row, col), name);
        // Empty means nothing was chosen, so the picker cannot clear a cell; Delete does that.
        if (value.isEmpty())
            return;
        m_gridTable.setTextMatrix(row, col, value);
        // A name column of 0, or one beyond the grid, means that the name is not written.
        if (request.nameColumn > 0 && request.nameColumn < m_gridTable.Cols())
            m_gridTable.setTextMatrix(row, request.nameColumn, name);
        // The new value may be longer than the old one, so the column width and the button are
        // worked out again.
        placeButton(gridTable, btnChange);
    } catch (const std::exception &error) {
        reportPickerFailure(error);
    }
}

void frmWizard::btnChangeMol_Click()
{
    const int row = m_gridMol.Row();
    const int col = gridMol->currentColumn();
    if (row < 1 || col < 1)
        return;
    const int mode = state().nWizardMode;
    try {
        const PickerRequest request = ValuePickerForCell(m_gridMol, row, col, mode);
        QString name;
        const QString value = pickValue(request, m_gridMol.TextMatrix(row, col), name);
        if (value.isEmpty())
            return;
        // Analytics choices, and all choices in mode 1, go into this cell alone. Others pass
        // through ApplyValue, which asks how far the value reaches; the name goes along only in
        // mode 2.
        if (request.kind == PickerKind::Analytics || mode == 1)
            m_gridMol.setTextMatrix(row, col, value);
        else
            ApplyValue(value, mode == 2 ? name : QString());
        placeButton(gridMol, btnChangeMol);
    } catch (const std::exception &error) {
        reportPickerFailure(error);
    }
}

QString frmWizard::pickValue(const PickerRequest &request, const QString &current,
                             QString &name)
{
    if (request.kind == PickerKind::None)
        return QString();
    // rows stays in scope until the choice is made, because the dialog works on the recordset
    // through a reference.
    auto rows = OpenPickerList(request);
    return ChooseFromRecordset(this, *rows, request.info, 1, QString(), 0, 0, request.nGridCol2,
                               name, current);
}

// Talks to frmOpt through the shared WizardState: the texts and options must be set before
// showModal, and the answer is read from nOptResult afterwards. The grid's columns 1, 2 and 3 give
// the subaccount, the analytic and the source value.
void frmWizard::ApplyValue(const QString &strValue, const QString &strValue2)
{
    WizardState &s = state();
    const int row = m_gridMol.Row();
    const int col = gridMol->currentColumn();
    const QString kind = rtrim(m_gridMol.TextMatrix(row, 2));
    const QString account = rtrim(m_gridMol.TextMatrix(row, 1));
    const QString source = rtrim(m_gridMol.TextMatrix(row, 3));
    // The first letter of "Cопоставление" is a Latin C, as the form shows it.
    s.strOptInfo = QStringLiteral("Cопоставление значений для аналитики '") + kind
                   + QStringLiteral("':");
    s.strOptBoldInfo = QStringLiteral("исходное: ") + source + QStringLiteral(" - ")
                       + QStringLiteral("новое: ") + strValue;
    // Options are numbered from 1, matching the result tested below; index 0 is not filled.
    s.nOptCount = 2;
    s.OptItems[1] = QStringLiteral("Применить ко всем субсчетам");
    s.OptItems[2] = QStringLiteral("Применить только к субсчету ") + account;
    frmOpt::showModal(this);
    const int option = s.nOptResult;
    const int count = ApplyValueOption(m_gridMol, row, col, option, strValue, strValue2);
    // Only the choice for all subaccounts can change rows out of the operator's sight, so only it
    // reports a count.
    if (option == 1) {
        platform::MsgBox(QStringLiteral("Сопоставлено ") + QString::number(count)
                             + QStringLiteral(" исходных значений"),
                         platform::PromptButtons::Ok, platform::PromptIcon::Information,
                         QStringLiteral("Мастер"));
    }
}

}  // namespace wizard
