/*
 * Edits the name, destination type and key-map option of a schema in one long-lived dialog that is
 * reused between calls. open() fetches the shared instance, lets Form_Load reset and refill it,
 * runs it modally and returns m_result. Because the widgets and m_result survive from one run to
 * the next, Form_Load must come before each showing. Only btnOK_Click fills m_result, and only
 * after the name and type have passed its checks. The destination type is the list position plus
 * 1.
 */
#include "ui/editors/frmshemaprop.h"

#include "platform/prompt.h"
#include "schema/decl.h"
#include "schema/objects.h"
#include "ui/editors/frmcnnoptions.h"
#include "ui/editors/modaldialog.h"
#include "ui/formhelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using platform::MsgBox;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

// QPointer turns null when the dialog is destroyed, for instance together with its parent.
// instance() then sees that and creates a new one instead of using a dangling pointer.
QPointer<frmShemaProp> &theInstance()
{
    static QPointer<frmShemaProp> dialog;
    return dialog;
}

}  // namespace

frmShemaProp &frmShemaProp::instance(QWidget *owner)
{
    // owner matters only when the dialog is created; later calls with another owner get the dialog
    // under its first parent.
    if (!theInstance())
        theInstance() = new frmShemaProp(owner);
    return *theInstance();
}

std::optional<frmShemaProp::Result> frmShemaProp::open(QWidget *owner, const Input &input)
{
    frmShemaProp &dialog = instance(owner);
    // Clears the previous run's result as well, so a cancelled run cannot return an older choice.
    dialog.Form_Load(input);
    runModal(dialog);
    return dialog.m_result;
}

// Builds and connects the widgets only. Everything that depends on the mode or the schema is set
// by Form_Load.
frmShemaProp::frmShemaProp(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmShemaProp"));
    setModal(true);

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Picture2"));
    picture->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(32, 32));
    auto *label1 = new QLabel(QStringLiteral("Наименование:"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    m_fldName = new QLineEdit(this);
    m_fldName->setObjectName(QStringLiteral("fldName"));
    m_fldName->setMaxLength(kNameLength);

    auto *frame2 = new QGroupBox(QStringLiteral("Тип приемника:"), this);
    frame2->setObjectName(QStringLiteral("Frame2"));
    m_cmbDestType = new QComboBox(frame2);
    m_cmbDestType->setObjectName(QStringLiteral("cmbDestType"));
    m_btnDescOptions = new QPushButton(QStringLiteral("Н&астройка..."), frame2);
    m_btnDescOptions->setObjectName(QStringLiteral("btnDescOptions"));
    // Buttons in a QDialog are auto-default and would take over the Enter key when focused.
    // Switching this off here and on Cancel keeps Enter with OK.
    m_btnDescOptions->setAutoDefault(false);
    m_lblInfo = new QLabel(frame2);
    m_lblInfo->setObjectName(QStringLiteral("lblInfo"));
    m_lblInfo->setWordWrap(true);
    auto *typeRow = new QHBoxLayout;
    typeRow->addWidget(m_cmbDestType, 1);
    typeRow->addWidget(m_btnDescOptions);
    auto *frame2Layout = new QVBoxLayout(frame2);
    frame2Layout->addLayout(typeRow);
    frame2Layout->addWidget(m_lblInfo);

    auto *frame1 = new QGroupBox(QStringLiteral("Дополнительно:"), this);
    frame1->setObjectName(QStringLiteral("Frame1"));
    m_chkUseTable = new QCheckBox(
        QStringLiteral("Для реализации связей диаграммы использовать таблицу конвертера"), frame1);
    m_chkUseTable->setObjectName(QStringLiteral("chkUseTable"));
    auto *frame1Layout = new QVBoxLayout(frame1);
    frame1Layout->addWidget(m_chkUseTable);

    m_btnOK = new QPushButton(QStringLiteral("&ОК"), this);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    m_btnOK->setDefault(true);
    m_btnCancel = new QPushButton(QStringLiteral("&Закрыть"), this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_btnCancel->setAutoDefault(false);

    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(picture);
    nameRow->addWidget(label1);
    nameRow->addWidget(m_fldName, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(nameRow);
    layout->addWidget(frame2);
    layout->addWidget(frame1);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(460, 300);

    // activated fires for user choices only, so filling and presetting the list in Form_Load does
    // not run the handler.
    connect(m_cmbDestType, &QComboBox::activated, this, &frmShemaProp::cmbDestType_Click);
    connect(m_btnDescOptions, &QPushButton::clicked, this, &frmShemaProp::btnDescOptions_Click);
    connect(m_btnOK, &QPushButton::clicked, this, &frmShemaProp::btnOK_Click);
    connect(m_btnCancel, &QPushButton::clicked, this, &frmShemaProp::btnCancel_Click);
}

// Puts every field into an empty state first and then applies the mode, so nothing from the
// previous showing remains. A mode other than 1 or 2 leaves that empty state with a blank title.
void frmShemaProp::Form_Load(const Input &input)
{
    m_input = input;
    m_result.reset();
    m_cmbDestType->clear();
    FillListFromArray(m_cmbDestType, state::schema().DestTypes);
    // No type is preset for a new schema, so btnOK_Click can tell that the user has not chosen
    // one.
    m_cmbDestType->setCurrentIndex(-1);
    m_fldName->clear();
    m_chkUseTable->setChecked(false);
    m_lblInfo->clear();
    m_btnDescOptions->setEnabled(false);
    setWindowTitle(QString());
    if (m_input.mode == 1) {
        setWindowTitle(QStringLiteral("Новая схема"));
        m_lblInfo->setText(QStringLiteral("Выберите тип приемника данных и выполните его настройку"));
    } else if (m_input.mode == 2) {
        setWindowTitle(QStringLiteral("Свойства схемы"));
        FillFields();
        m_lblInfo->setText(DestTypeCaption(m_input.current.destType));
        m_btnDescOptions->setEnabled(true);
        // Any nonzero value counts as set, while OK always gives back exactly 1 or 0.
        m_chkUseTable->setChecked(m_input.current.useConvTable != 0);
    }
}

void frmShemaProp::FillFields()
{
    const Result &s = m_input.current;
    m_fldName->setText(s.name);
    // With four types in the list, destType 3 selects position 2. A destType of 5 lies past the
    // end and leaves no selection, and 0 also comes out as -1.
    m_cmbDestType->setCurrentIndex(s.destType - 1 < m_cmbDestType->count() ? s.destType - 1 : -1);
}

void frmShemaProp::cmbDestType_Click()
{
    // In a new schema the settings button stays disabled until a type is picked, so
    // btnDescOptions_Click has a type number to pass on.
    m_btnDescOptions->setEnabled(true);
}

void frmShemaProp::btnDescOptions_Click()
{
    // The settings dialog shows the wait pointer while it loads.
    const int chosen = m_cmbDestType->currentIndex() + 1;
    frmCnnOptions::open(this, {1, chosen});
    // The caption follows the chosen type only if the destination is connected once the settings
    // dialog has closed; otherwise the previous text stays.
    if (state::connections().bDestConnected)
        m_lblInfo->setText(DestTypeCaption(chosen));
}

void frmShemaProp::btnOK_Click()
{
    // The name is trimmed before the check, so one made only of spaces counts as empty. Either
    // refusal returns without accept(), leaving the dialog open with its entries intact.
    const QString name = m_fldName->text().trimmed();
    if (name.isEmpty()) {
        MsgBox(QStringLiteral("Не заполнено поле 'Наименование'"), PromptButtons::Ok,
               PromptIcon::Critical, QStringLiteral("Свойства схемы"));
        return;
    }
    if (m_cmbDestType->currentIndex() < 0) {
        MsgBox(QStringLiteral("Не выбран тип приемника"), PromptButtons::Ok, PromptIcon::Critical,
               QStringLiteral("Свойства схемы"));
        return;
    }
    // Has to be stored before accept(), which ends the modal run after which open() reads it. The
    // first entry, position 0, gives destination type 1.
    m_result = Result{name, static_cast<qint16>(m_cmbDestType->currentIndex() + 1),
                      static_cast<qint16>(m_chkUseTable->isChecked() ? 1 : 0)};
    accept();
}

void frmShemaProp::btnCancel_Click()
{
    // m_result is still empty from Form_Load, so the caller gets no value.
    reject();
}
