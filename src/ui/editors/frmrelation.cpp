/*
 * Runs a modal dialog that either composes a new join between two tables or browses the existing
 * joins and has them deleted. The constructor wires the signals and then calls InitCombos, which
 * fills the table lists and makes the first selections. Selecting a table reloads the field list
 * on its side, and selecting a join sets both tables, both fields and the join type. List
 * positions start at 0 while the object's tables, fields and joins are numbered from 1, so the
 * code adds or subtracts 1 wherever it crosses between them. OK in create mode stores the choice
 * in m_result, which open() hands back.
 */
#include "ui/editors/frmrelation.h"

#include "platform/failurepolicy.h"
#include "platform/prompt.h"
#include "schema/decl.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using platform::attemptStep;
using platform::ignoreFailure;
using platform::MsgBox;
using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

// Selects position index of a list and runs its click handler, as a program
// selection of a list item does.
void selectItem(QComboBox *cmb, int index)
{
    // A table number of 0 arrives here as -1 and throws, as does a position past the end.
    // InitCombos wraps its calls in attemptStep for this reason, so that a missing preset does not
    // stop the steps after it.
    if (index < 0 || index >= cmb->count())
        throw std::out_of_range("list index");
    // QComboBox emits currentIndexChanged only when the index really changes. For a position that
    // is already current, activated is emitted by hand instead, so the click handler runs in both
    // cases.
    if (cmb->currentIndex() == index)
        emit cmb->activated(index);
    else
        cmb->setCurrentIndex(index);
}

}  // namespace

// Keeps a copy of input, but the object behind its pointer is not owned and has to outlive the
// dialog.
frmRelation::frmRelation(const Input &input, QWidget *parent) : QDialog(parent), m_input(input)
{
    setObjectName(QStringLiteral("frmRelation"));
    setWindowTitle(QStringLiteral("Объединение"));

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Объединение:"), this), 0, 0);
    m_fldRelation = new QLineEdit(this);
    m_fldRelation->setObjectName(QStringLiteral("fldRelation"));
    m_cmbRelation = new QComboBox(this);
    m_cmbRelation->setObjectName(QStringLiteral("cmbRelation"));
    // The name field and the join list share one grid cell. Both start hidden, and InitCombos
    // shows the one that suits the mode.
    m_fldRelation->hide();
    m_cmbRelation->hide();
    grid->addWidget(m_fldRelation, 0, 1, 1, 3);
    grid->addWidget(m_cmbRelation, 0, 1, 1, 3);

    auto makeList = [this](const char *name) {
        auto *cmb = new QComboBox(this);
        cmb->setObjectName(QLatin1String(name));
        cmb->setMinimumWidth(160);
        return cmb;
    };
    m_cmbLeftTable = makeList("cmbLeftTable");
    m_cmbRightTable = makeList("cmbRightTable");
    m_cmbLeftField = makeList("cmbLeftField");
    m_cmbRightField = makeList("cmbRightField");
    grid->addWidget(new QLabel(QStringLiteral("Левая таблица:"), this), 1, 0);
    grid->addWidget(m_cmbLeftTable, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Правая таблица:"), this), 1, 2);
    grid->addWidget(m_cmbRightTable, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Имя поля:"), this), 2, 0);
    grid->addWidget(m_cmbLeftField, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Имя поля:"), this), 2, 2);
    grid->addWidget(m_cmbRightField, 2, 3);

    auto *frame = new QGroupBox(QStringLiteral("Параметры объединения "), this);
    auto *options = new QHBoxLayout(frame);
    m_optInner = new QRadioButton(QStringLiteral("INNER JOIN"), frame);
    m_optInner->setObjectName(QStringLiteral("optInner"));
    m_optLeft = new QRadioButton(QStringLiteral("LEFT JOIN"), frame);
    m_optLeft->setObjectName(QStringLiteral("optLeft"));
    m_optRigth = new QRadioButton(QStringLiteral("RIGHT JOIN"), frame);
    m_optRigth->setObjectName(QStringLiteral("optRigth"));
    for (QRadioButton *option : {m_optInner, m_optLeft, m_optRigth})
        options->addWidget(option);
    // INNER is the starting choice in create mode. It corresponds to type 1, which btnOK_Click
    // also falls back to.
    m_optInner->setChecked(true);

    m_btnOK = new QPushButton(QStringLiteral("ОК"), this);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    m_btnOK->setDefault(true);
    m_btnCancel = new QPushButton(QStringLiteral("Закрыть"), this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_btnDel = new QPushButton(QStringLiteral("Удалить"), this);
    m_btnDel->setObjectName(QStringLiteral("btnDel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancel);
    buttons->addWidget(m_btnDel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(frame);
    layout->addLayout(buttons);

    // Both signals are needed: currentIndexChanged catches selections made by code, and activated
    // catches the user picking the current entry again. A user picking a different entry raises
    // both, so the handlers must give the same outcome when run twice in a row. The connections
    // have to stand before InitCombos is called, since its selections fill the field lists through
    // these handlers.
    connect(m_cmbLeftTable, &QComboBox::currentIndexChanged, this, [this] { cmbLeftTable_Click(); });
    connect(m_cmbLeftTable, &QComboBox::activated, this, [this] { cmbLeftTable_Click(); });
    connect(m_cmbRightTable, &QComboBox::currentIndexChanged, this,
            [this] { cmbRightTable_Click(); });
    connect(m_cmbRightTable, &QComboBox::activated, this, [this] { cmbRightTable_Click(); });
    connect(m_cmbRelation, &QComboBox::currentIndexChanged, this, [this] { cmbRelation_Click(); });
    connect(m_cmbRelation, &QComboBox::activated, this, [this] { cmbRelation_Click(); });
    connect(m_btnOK, &QPushButton::clicked, this, &frmRelation::btnOK_Click);
    connect(m_btnCancel, &QPushButton::clicked, this, &frmRelation::btnCancel_Click);
    connect(m_btnDel, &QPushButton::clicked, this, &frmRelation::btnDel_Click);

    // Load.
    InitCombos();
}

// The dialog lives only for this call, so the result is returned by value. It stays empty after
// closing, after Cancel and in browse mode.
std::optional<frmRelation::Result> frmRelation::open(QWidget *owner, const Input &input)
{
    frmRelation dialog(input, owner);
    dialog.exec();
    return dialog.m_result;
}

// Runs at the end of construction and again after a deletion, so it must be able to rebuild the
// lists from any earlier state.
void frmRelation::InitCombos()
{
    // Each step on its own: a failing one (no join to select) leaves the rest to run.
    attemptStep([this] { LoadTables(m_cmbLeftTable); }, ignoreFailure());
    attemptStep([this] { LoadTables(m_cmbRightTable); }, ignoreFailure());
    if (m_input.mode == 1) {
        m_fldRelation->show();
        m_btnOK->setEnabled(true);
        m_btnDel->setEnabled(false);
        // Presets are numbered from 1: leftTable 3 selects position 2. The default 0 becomes -1,
        // selectItem throws, and the list stays without a selection.
        attemptStep([&] { selectItem(m_cmbLeftTable, m_input.leftTable - 1); },
                    ignoreFailure());
        attemptStep([&] { selectItem(m_cmbRightTable, m_input.rightTable - 1); },
                    ignoreFailure());
        // Must follow the two selections, because it reads their texts. Tables A and B give the
        // proposed name "<A>-<B>"; a side without a selection gives "<>".
        m_fldRelation->setText(QStringLiteral("<") + m_cmbLeftTable->currentText()
                               + QStringLiteral(">-<") + m_cmbRightTable->currentText()
                               + QStringLiteral(">"));
    } else if (m_input.mode == 2) {
        m_cmbRelation->show();
        m_btnOK->setEnabled(false);
        m_btnDel->setEnabled(true);
        {
            // Adding the first entry to an empty combo box selects it. With signals blocked, that
            // does not run cmbRelation_Click while the list is still being filled.
            const QSignalBlocker blocker(m_cmbRelation);
            m_cmbRelation->clear();
            if (const cIObject *obj = m_input.object) {
                for (qint16 k = 1; k <= obj->RelatCount(); ++k)
                    m_cmbRelation->addItem(obj->RelatProperty(k, pcRelName).toString());
            }
            m_cmbRelation->setCurrentIndex(-1);
        }
        // Called after the blocker has gone out of scope, so that cmbRelation_Click runs and fills
        // the rest of the dialog. With no joins, position 0 is out of range and the step is
        // dropped.
        attemptStep([this] { selectItem(m_cmbRelation, 0); }, ignoreFailure());
    }
}

// Entries are added in table order, one for each table, so position + 1 is the table number
// everywhere else. A table without an alias is shown by its source item.
void frmRelation::LoadTables(QComboBox *cmb)
{
    const QSignalBlocker blocker(cmb);
    cmb->clear();
    const cIObject *obj = m_input.object;
    if (!obj)
        return;
    for (qint16 t = 1; t <= obj->Count(); ++t) {
        const QString alias = obj->TableProperty(t, pcSourceAlias).toString();
        cmb->addItem(alias.isEmpty() ? obj->TableProperty(t, pcSourceItem).toString() : alias);
    }
    // Undoes the automatic selection of the first entry, so a table counts as chosen only after a
    // preset, a join or the user has selected it.
    cmb->setCurrentIndex(-1);
}

// nTableIndex is numbered from 1. The list is left without a selection, so each reload drops the
// field chosen before.
void frmRelation::LoadFields(QComboBox *cmb, qint16 nTableIndex)
{
    const QSignalBlocker blocker(cmb);
    cmb->clear();
    const cIObject *obj = m_input.object;
    if (obj) {
        const int count = obj->TableProperty(nTableIndex, pcFieldCount).toInt();
        for (qint16 f = 1; f <= count; ++f)
            cmb->addItem(obj->TableProperty(nTableIndex, pcFieldName, f).toString());
    }
    cmb->setCurrentIndex(-1);
}

void frmRelation::cmbLeftTable_Click()
{
    // An index of -1 means no table is selected, and the field list is then left as it is.
    if (m_cmbLeftTable->currentIndex() >= 0)
        LoadFields(m_cmbLeftField, static_cast<qint16>(m_cmbLeftTable->currentIndex() + 1));
}

void frmRelation::cmbRightTable_Click()
{
    if (m_cmbRightTable->currentIndex() >= 0)
        LoadFields(m_cmbRightField, static_cast<qint16>(m_cmbRightTable->currentIndex() + 1));
}

void frmRelation::cmbRelation_Click()
{
    const cIObject *obj = m_input.object;
    if (!obj || m_cmbRelation->currentIndex() < 0)
        return;
    const qint16 k = static_cast<qint16>(m_cmbRelation->currentIndex() + 1);
    // Tables come before fields: selecting a table reloads its field list at once and clears the
    // field selection, so fields set earlier would be lost. A join with left table 2 and left
    // field 5 selects position 1, loads that table's fields, then selects position 4.
    selectItem(m_cmbLeftTable, obj->RelatProperty(k, pcRelLTable).toInt() - 1);
    selectItem(m_cmbRightTable, obj->RelatProperty(k, pcRelRTable).toInt() - 1);
    m_cmbLeftField->setCurrentIndex(obj->RelatProperty(k, pcRelLField).toInt() - 1);
    m_cmbRightField->setCurrentIndex(obj->RelatProperty(k, pcRelRField).toInt() - 1);
    switch (obj->RelatProperty(k, pcRelType).toInt()) {
    case 1:
        m_optInner->setChecked(true);
        break;
    case 2:
        m_optLeft->setChecked(true);
        break;
    case 3:
        m_optRigth->setChecked(true);
        break;
    default:
        // No option selected.
        for (QRadioButton *option : {m_optInner, m_optLeft, m_optRigth}) {
            // Qt refuses to uncheck the checked button of an auto-exclusive group, so exclusivity
            // is lifted for the moment of unchecking and then restored.
            option->setAutoExclusive(false);
            option->setChecked(false);
            option->setAutoExclusive(true);
        }
        break;
    }
}

void frmRelation::btnOK_Click()
{
    if (m_input.mode == 1) {
        const QString name = m_fldRelation->text().trimmed();
        // The tables are compared by their shown text, not by position, so two entries with the
        // same text are refused as well. Two lists without a selection also compare equal.
        if (name.isEmpty() || m_cmbLeftTable->currentText() == m_cmbRightTable->currentText()
            || m_cmbLeftTable->currentIndex() < 0 || m_cmbRightTable->currentIndex() < 0
            || m_cmbLeftField->currentIndex() < 0 || m_cmbRightField->currentIndex() < 0) {
            MsgBox(QStringLiteral("Параметры отношения не корректны"), PromptButtons::Ok,
                   PromptIcon::Critical, QStringLiteral("Отношение"));
            return;
        }
        // Positions go back to numbers from 1, so the first table and its first field are both
        // stored as 1. The type is 2 for LEFT, 3 for RIGHT and otherwise 1.
        m_result = Result{name,
                          static_cast<qint16>(m_cmbLeftTable->currentIndex() + 1),
                          static_cast<qint16>(m_cmbRightTable->currentIndex() + 1),
                          static_cast<qint16>(m_cmbLeftField->currentIndex() + 1),
                          static_cast<qint16>(m_cmbRightField->currentIndex() + 1),
                          static_cast<quint8>(m_optLeft->isChecked()    ? 2
                                              : m_optRigth->isChecked() ? 3
                                                                        : 1)};
    }
    accept();
}

void frmRelation::btnCancel_Click()
{
    reject();
}

void frmRelation::btnDel_Click()
{
    const cIObject *obj = m_input.object;
    const int position = m_cmbRelation->currentIndex();
    // The button stays enabled in browse mode even when the list is empty, so the lack of a
    // selection is caught here.
    if (!obj || !m_input.deleteRelation || position < 0)
        return;
    const QString question = QStringLiteral("Удалить объединение ") + m_cmbRelation->currentText();
    if (MsgBox(question, PromptButtons::YesNo, PromptIcon::Question, QStringLiteral("Удаление"))
        != PromptAnswer::Yes)
        return;
    m_input.deleteRelation(static_cast<qint16>(position + 1));
    // Positions in the list serve as join numbers, so the list is rebuilt from the object after a
    // deletion. The first remaining join, if there is one, becomes selected.
    InitCombos();
}
