// The object editor's mapping grid: the cell editor over columns 1 to 3, the
// output toggle, the marks menu and clearing of mappings.
#include "ui/editors/frmprop.h"

#include "platform/prompt.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "ui/editors/mappinggridview.h"
#include "ui/main/twips.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>

using platform::MsgBox;
using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

// Clicks on the mapping grid become edits of the conversion object, with m_grid as the display
// copy between the object and the widget. gridQuery_Click() toggles output in column 4 or lays one
// shared combo box over a cell of columns 1 to 3; commitExpression() writes its text back when the
// box loses focus or the grid scrolls. reshowGrid() refills m_grid from the object, so the object
// must be written first. Row 1 of m_grid is field 1, which the widget counts as row 0.
bool NoVisibleProperty(const cIObject &obj)
{
    for (qint16 i = 1; i <= obj.PropertyCount(); ++i) {
        if (obj.ObjectProperty(i, pcVisible).toBool())
            return false;
    }
    return true;
}

// Converting to QTableWidget needs the complete MappingGridView class, which the header only
// declares, so this getter cannot be inline there.
QTableWidget *frmProp::gridQuery() const
{
    return m_gridQuery;
}

void frmProp::refreshGrid()
{
    m_gridQuery->showModel(m_grid);
}

void frmProp::reshowGrid()
{
    // ShowProp walks the rows; the current row stays the one the operator chose.
    const int row = m_grid.Row();
    m_obj->ShowProp(m_grid);
    // A row that no longer exists after the refill falls back to 0, which setRole() and
    // mnuClear_Click() ignore.
    m_grid.setRow(row < m_grid.Rows() ? row : 0);
    refreshGrid();
}

void frmProp::InitGrid()
{
    m_grid.setRows(1);
    m_gridQuery->setColumnCount(MappingGrid::kColumns);
    m_gridQuery->setColumnWidthTwips(0, 2300);
    m_gridQuery->setColumnWidthTwips(1, 2000);
}

// Reads the object, not m_grid, so call it after the object has been changed. An object without
// fields also gets mode 5.
void frmProp::applySqlCommandRule()
{
    ShowMenu(NoVisibleProperty(*m_obj) ? 5 : 6);
}

void frmProp::gridQuery_Click(int row, int col)
{
    if (row < 0 || row >= m_grid.Rows())
        return;
    m_grid.setRow(row);
    m_grid.setCol(col);
    auto openEditor = [&](auto fill) {
        // Kept so that commitExpression() can tell a cell the operator has just emptied from one
        // that was empty before.
        m_oldText = m_grid.TextMatrix(row, col);
        m_editRow = row;
        m_editCol = col;
        m_cmbExpression->clear();
        fill();
        // Set after the list is filled: the first item added to an empty combo box becomes current
        // and would replace the cell's text.
        m_cmbExpression->setEditText(m_oldText);
        ShowCmbExpression();
    };
    switch (col) {
    case 1:
        openEditor([&] {
            if (!m_grid.TextMatrix(row, 2).isEmpty())
                FieldsToExpression(m_grid.TextMatrix(row, 2));
        });
        break;
    case 2:
        openEditor([&] { TablesToExpression(); });
        break;
    case 3:
        if (!m_grid.TextMatrix(row, 1).isEmpty())
            openEditor([&] { TypesToExpression(); });
        break;
    case 4:
        if (!m_grid.TextMatrix(row, 1).isEmpty()) {
            const auto field = static_cast<qint16>(row);
            m_obj->setObjectProperty(field, pcVisible,
                                     !m_obj->ObjectProperty(field, pcVisible).toBool());
            reshowGrid();
            Changed();
            applySqlCommandRule();
        }
        break;
    default:
        break;
    }
}

void frmProp::ShowCmbExpression()
{
    // Over the edited cell: 3 pixels (45 twips) right, 2 (30 twips) up, 3 wider.
    const QRect cell = m_gridQuery->visualRect(m_gridQuery->model()->index(m_editRow - 1, m_editCol));
    const QPoint topLeft = m_gridQuery->viewport()->mapTo(m_sourcesPage, cell.topLeft());
    const int pad = twips::toPixels(45);
    m_cmbExpression->setGeometry(topLeft.x() + pad, topLeft.y() - twips::toPixels(30),
                                 cell.width() + pad, qMax(cell.height() + 4,
                                                          m_cmbExpression->sizeHint().height()));
    m_cmbExpression->raise();
    m_cmbExpression->show();
    m_cmbExpression->setFocus();
}

void frmProp::FieldsToExpression(const QString &strName)
{
    for (auto it = m_frames.cbegin(); it != m_frames.cend(); ++it) {
        if (it.key() == 0 || it->caption->text() != strName)
            continue;
        for (int i = 0; i < it->list->count(); ++i)
            m_cmbExpression->addItem(it->list->item(i)->text());
    }
}

void frmProp::TablesToExpression()
{
    for (auto it = m_frames.cbegin(); it != m_frames.cend(); ++it) {
        if (it.key() > 0)
            m_cmbExpression->addItem(it->caption->text());
    }
}

void frmProp::TypesToExpression()
{
    static const QStringList types = {
        QStringLiteral("adChar"),    QStringLiteral("adCurrency"),      QStringLiteral("adDBDate"),
        QStringLiteral("adDate"),    QStringLiteral("adBoolean"),       QStringLiteral("adDouble"),
        QStringLiteral("adNumeric"), QStringLiteral("adLongVarBinary"), QStringLiteral("adInteger"),
        QStringLiteral("adLongVarChar")};
    m_cmbExpression->addItems(types);
}

// The box does not move with its cell, so scrolling ends the edit. The check keeps a scroll
// without an open box from writing the last edit again.
void frmProp::gridQuery_Scroll()
{
    if (!m_cmbExpression->isHidden())
        commitExpression();
}

void frmProp::cmbExpression_LostFocus()
{
    commitExpression();
}

void frmProp::commitExpression()
{
    // Hiding the box or showing the question moves the focus, which can bring a second call while
    // the first is still at work.
    if (m_committing)
        return;
    m_committing = true;
    m_cmbExpression->hide();
    const QString text = m_cmbExpression->currentText().trimmed();
    const int row = m_editRow;
    cIObject &obj = *m_obj;
    if (row >= 1 && row <= obj.PropertyCount()) {
        const auto field = static_cast<qint16>(row);
        switch (m_editCol) {
        case 1:
            // Emptying a filled cell asks first. On No neither m_grid nor the object has been
            // touched, so the old mapping stays.
            if (text.isEmpty() && !m_oldText.isEmpty()) {
                const QString question = QStringLiteral("Очистить сопоставление для поля '")
                                         + m_grid.TextMatrix(row, 0) + QStringLiteral("'");
                if (MsgBox(question, PromptButtons::YesNo, PromptIcon::Question,
                           QStringLiteral("Сопоствление полей"))
                    == PromptAnswer::Yes) {
                    obj.ClearProperty(field, true);
                    reshowGrid();
                    // The cleared field is no longer output.
                    applySqlCommandRule();
                }
            } else {
                m_grid.setTextMatrix(row, 1, text);
                obj.setObjectProperty(field, pcSourceFName, text);
                refreshGrid();
            }
            break;
        case 2:
            m_grid.setTextMatrix(row, 2, text);
            obj.setObjectProperty(field, pcSourceTName, text);
            // Removing the source table also removes the mark. setRole() works on the current row,
            // so the edited row is made current for the call and the earlier one put back. The
            // empty table name must already be in the object, because setRole() may refill m_grid
            // from it.
            if (text.isEmpty() && !m_oldText.isEmpty()) {
                const int previous = m_grid.Row();
                m_grid.setRow(row);
                setRole(prNone);
                m_grid.setRow(previous);
            }
            refreshGrid();
            break;
        case 3:
            m_grid.setTextMatrix(row, 3, text);
            obj.setObjectProperty(field, pcDestFType, text);
            refreshGrid();
            break;
        default:
            break;
        }
    }
    m_committing = false;
}

void frmProp::setRole(quint8 mark)
{
    // SetPropertyRole on the grid's current row.
    const int row = m_grid.Row();
    if (row >= 1 && row < m_grid.Rows() && !m_grid.TextMatrix(row, 1).isEmpty()) {
        m_obj->setObjectProperty(static_cast<qint16>(row), pcPriznak, int(mark));
        reshowGrid();
    }
    Changed();
}

void frmProp::mnuClear_Click()
{
    const int row = m_grid.Row();
    if (row < 1 || row >= m_grid.Rows() || m_grid.TextMatrix(row, 1).isEmpty())
        return;
    m_obj->ClearProperty(static_cast<qint16>(row), true);
    reshowGrid();
    applySqlCommandRule();
}

// Mappings refer to a table by name, not by index: its alias or, without one, its item. With item
// "orders" and alias "o", fields mapped from "o" are cleared and those naming "orders" stay. The
// table must still be at nTableIndex when this is called.
void frmProp::ClearProperties(qint16 nTableIndex)
{
    cIObject &obj = *m_obj;
    QString name = obj.TableProperty(nTableIndex, pcSourceAlias).toString();
    if (name.isEmpty())
        name = obj.TableProperty(nTableIndex, pcSourceItem).toString();
    for (qint16 i = 1; i <= obj.PropertyCount(); ++i) {
        if (obj.ObjectProperty(i, pcSourceTName).toString() == name)
            obj.ClearProperty(i, true);
    }
    reshowGrid();
    applySqlCommandRule();
}
