// The choice dialog, the option dialog and the row painter of the wizard.
#include "wizards/choicedialogs.h"

#include "platform/apperror.h"
#include "platform/prompt.h"
#include "platform/recordset.h"
#include "ui/formhelpers.h"
#include "ui/editors/modaldialog.h"
#include "wizards/wizard.h"
#include "wizards/wizardgrid.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>

namespace wizard {

namespace {

// Twips to pixels at 96 dots per inch.
int twips(int value)
{
    // There are 1440 twips to an inch, so one pixel at 96 dots per inch is 15 twips. The division
    // drops the remainder: 2000 twips give 133 pixels.
    return value / 15;
}

// A value as the grid shows it; texts keep their blanks.
QString gridText(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QString)
        return value.toString();
    return valueText(value);
}

}  // namespace

frmWizardChoice::frmWizardChoice(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWizardChoice"));
    setWindowTitle(QStringLiteral("Выбор данных из  \"Зентра\""));
    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setWordWrap(true);
    grid = new QTableWidget(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    grid->verticalHeader()->hide();
    grid->setMinimumSize(560, 300);
    btnOK = new QPushButton(QStringLiteral("ОК"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblInfo);
    layout->addWidget(grid);
    layout->addLayout(buttons);

    // Each move of the current cell stores that row's texts in strResult and strResult2, so OK has
    // nothing left to collect and only closes the dialog.
    connect(grid, &QTableWidget::currentCellChanged, this, [this] { cellEntered(); });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this] { btnOK->click(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { accept(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

void frmWizardChoice::bind(platform::Recordset &rs)
{
    const int fields = rs.fieldCount();
    // The empty first caption stands for hidden column 0. It shifts the fields by one: field f of
    // the recordset is shown in grid column f + 1, so an nGridCol of 1 means the first field.
    QStringList captions{QString()};
    for (int f = 0; f < fields; ++f)
        captions << rs.fieldName(f);
    QVector<QStringList> rows;
    // Reads from the recordset's current position to its end and leaves it there. The rows are
    // gathered first because the table needs its row count before items can be set, and a read
    // error then leaves the grid untouched.
    for (; !rs.eof(); rs.moveNext()) {
        QStringList row{QString()};
        for (int f = 0; f < fields; ++f)
            row << gridText(rs.value(f));
        rows.append(row);
    }

    // Keeps cellEntered from running on a half-filled table while the rows are replaced.
    const QSignalBlocker blocker(grid);
    grid->clear();
    grid->setColumnCount(fields + 1);
    grid->setRowCount(int(rows.size()));
    grid->setHorizontalHeaderLabels(captions);
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c <= fields; ++c)
            grid->setItem(r, c, new QTableWidgetItem(rows.at(r).at(c)));
    }
    grid->setColumnHidden(0, true);
    if (fields >= 1)
        grid->setColumnWidth(1, twips(2000));
    // The second field gets the width that the first leaves over, less 2300 twips (153 pixels).
    // grid->width() must already be the laid-out width here, which is why ChooseFromRecordset
    // activates the layout before it calls bind.
    if (fields >= 2)
        grid->setColumnWidth(2, qMax(0, grid->width() - twips(2300)));
    FitColumnsToContents(grid);
}

int frmWizardChoice::gridRows() const
{
    // The table widget doesn't count its header as a row, while TextMatrix addresses the captions
    // as row 0. Hence one more than rowCount().
    return grid->rowCount() + 1;
}

QString frmWizardChoice::TextMatrix(int row, int col) const
{
    if (row < 0 || row >= gridRows() || col < 0 || col >= grid->columnCount())
        throw platform::AppError(platform::Error::Subscript);
    if (row == 0) {
        const QTableWidgetItem *header = grid->horizontalHeaderItem(col);
        return header ? header->text() : QString();
    }
    const QTableWidgetItem *item = grid->item(row - 1, col);
    return item ? item->text() : QString();
}

int frmWizardChoice::TopRow() const
{
    // With ScrollPerItem the scroll bar counts rows, not pixels, so its value is the table row at
    // the top; adding 1 turns it into a data row number.
    return grid->verticalScrollBar()->value() + 1;
}

void frmWizardChoice::FindRow()
{
    if (strSearchStr.isEmpty())
        return;
    // A negative count would make left() return the whole text, so it becomes 0. With 0 both sides
    // are empty and the first data row matches.
    const int count = qMax(0, nSearchSymCount);
    const QString wanted = strSearchStr.left(count);
    for (int row = 1; row < gridRows(); ++row) {
        // The comparison heeds case and blanks. With "Abcdef" and a count of 3, the first text
        // starting with "Abc" is found. A count longer than the search string demands an equal
        // text: "Abc" with 10 finds "Abc" but not "Abcd".
        if (TextMatrix(row, nSearchCol).left(count) == wanted) {
            // The scroll bar limits a value to its current range, so the pending layout is done
            // first to bring that range up to date. A row close to the end may still stop below
            // the top.
            grid->doItemsLayout();
            grid->verticalScrollBar()->setValue(row - 1);
            return;
        }
    }
}

void frmWizardChoice::reject()
{
    // strResult already holds the text of the current row, so it has to be emptied for the caller
    // to see a cancel. strResult2 keeps its last text.
    strResult.clear();
    QDialog::reject();
}

void frmWizardChoice::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog can receive further show events; the start row is set only at the first, so a later
    // one doesn't undo the user's selection.
    if (!m_activated) {
        m_activated = true;
        activate();
    }
}

void frmWizardChoice::activate()
{
    grid->setFocus();
    if (grid->rowCount() > 0 && grid->currentRow() < 0) {
        // start is a table row counted from 0, while the loop below counts data rows from 1; hence
        // row - 1. It stays 0 when the value is blank or not found.
        int start = 0;
        const QString current = rtrim(strCurrentValue);
        if (!current.isEmpty() && nGridCol >= 0 && nGridCol < grid->columnCount()) {
            for (int row = 1; row < gridRows(); ++row) {
                if (rtrim(TextMatrix(row, nGridCol)) == current) {
                    start = row - 1;
                    break;
                }
            }
        }
        // Column 0 is hidden, so the current cell goes to column 1, or to column 0 if the
        // recordset had no fields.
        const int column = qMin(1, grid->columnCount() - 1);
        const QSignalBlocker blocker(grid);
        grid->setCurrentCell(start, column);
        grid->scrollToItem(grid->item(start, column));
    }
    // Called directly because the signal was blocked above, and because a current row set
    // beforehand sends none now. Without it, OK pressed at once would return an empty result.
    cellEntered();
    // Comes last, since scrollToItem moves the view too; a search hit decides what is at the top
    // without changing the chosen row.
    FindRow();
}

void frmWizardChoice::cellEntered()
{
    const int row = grid->currentRow() + 1;
    // An empty grid has current row -1, which gives 0 here: the captions are never taken as a
    // choice and the results stay empty.
    if (row < 1)
        return;
    strResult = TextMatrix(row, nGridCol);
    // An nGridCol2 below 1 means no second value is wanted. Unlike strResult, the second text
    // loses its trailing blanks.
    if (nGridCol2 >= 1)
        strResult2 = rtrim(TextMatrix(row, nGridCol2));
}

QString ChooseFromRecordset(QWidget *frmOwner, platform::Recordset &rs, const QString &strInfo,
                            int nGridCol, const QString &strSearchStr, int nSearchCol,
                            int nSearchSymCount, int nGridCol2, QString &strResult2,
                            const QString &strCurrentValue)
{
    QString result;
    QString error;
    try {
        frmWizardChoice form(frmOwner);
        form.lblInfo->setText(strInfo);
        // Gives the grid its real size before bind computes column widths from it.
        form.ensurePolished();
        form.layout()->activate();
        form.bind(rs);
        // These settings must be in place before runModal, because activate reads them when the
        // dialog is first shown.
        form.nGridCol = nGridCol;
        form.nGridCol2 = nGridCol2;
        form.strSearchStr = strSearchStr;
        form.nSearchCol = nSearchCol;
        form.nSearchSymCount = nSearchSymCount;
        form.strCurrentValue = strCurrentValue;
        runModal(form);
        result = form.strResult;
        strResult2 = form.strResult2;
        return result;
    } catch (const platform::AppError &e) {
        error = e.description();
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
    }
    // The form went out of scope with the try block, so the message appears after the dialog is
    // gone. strResult2 is left as the caller passed it.
    platform::MsgBox(QStringLiteral("Ошибка при открытии формы выбора: ") + QLatin1Char('\n') + error,
                     platform::PromptButtons::Ok, platform::PromptIcon::Critical,
                     QStringLiteral("Мастер"));
    return QString();
}

frmOpt::frmOpt(QWidget *parent) : QDialog(parent)
{
    WizardState &st = state();
    if (st.nOptCount > 10)
        throw platform::AppError(platform::Error::Subscript);

    setObjectName(QStringLiteral("frmOpt"));
    setWindowTitle(QStringLiteral("Выбор опции"));
    lblInfo = new QLabel(st.strOptInfo, this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblBoldInfo = new QLabel(st.strOptBoldInfo, this);
    lblBoldInfo->setObjectName(QStringLiteral("lblBoldInfo"));
    QFont bold = lblBoldInfo->font();
    bold.setWeight(QFont::Bold);
    lblBoldInfo->setFont(bold);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblInfo);
    layout->addWidget(lblBoldInfo);
    auto *options = new QVBoxLayout;
    options->setSpacing(twips(200));
    layout->addLayout(options);

    m_group = new QButtonGroup(this);
    // At least one option is built even for a count of 0, since the first one is selected below.
    const int count = qMax(1, st.nOptCount);
    for (int i = 1; i <= count; ++i) {
        auto *option = new QRadioButton(st.OptItems[i], this);
        option->setObjectName(QStringLiteral("Option1_%1").arg(i));
        // The button id is the option number, so a click can be stored in nOptResult unchanged.
        m_group->addButton(option, i);
        options->addWidget(option);
        Option1.append(option);
    }
    Option1.first()->setChecked(true);
    // setChecked doesn't emit idClicked, so the preselected option is stored by hand.
    st.nOptResult = 1;
    connect(m_group, &QButtonGroup::idClicked, this, [](int id) { state().nOptResult = id; });

    btnOK = new QPushButton(QStringLiteral("ОК"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addStretch();
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, [this] { accept(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

void frmOpt::showModal(QWidget *owner)
{
    frmOpt form(owner);
    runModal(form);
}

void frmOpt::reject()
{
    // Options count from 1, so 0 tells the caller that the dialog was cancelled.
    state().nOptResult = 0;
    QDialog::reject();
}

void PaintGridRow(WizardGridPort &grid, quint32 nColor)
{
    const int row = grid.Row();
    for (int c = 1; c < grid.Cols(); ++c)
        grid.setCellBackColor(row, c, nColor);
}

}  // namespace wizard
