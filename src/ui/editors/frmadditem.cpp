/*
 * Shows one modal list for three jobs, picked by Input::mode: adding import objects to the diagram
 * (1), opening or deleting a schema (2) and choosing a foreign key field (3). open() refills the
 * single dialog, runs it and returns m_result. Each row carries a number under Qt::UserRole, and
 * the buttons work with that number, not with the row's position. Modes 2 and 3 return it and
 * close, while mode 1 passes it to the installed DiagramAdder and stays open for the next object.
 */
#include "ui/editors/frmadditem.h"

#include "platform/connection.h"
#include "platform/errortext.h"
#include "platform/prompt.h"
#include "schema/decl.h"
#include "schema/shemaload.h"
#include "schema/shemasave.h"
#include "ui/editors/modaldialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using platform::MsgBox;
using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

// The QPointer turns null when the dialog is destroyed, for instance together with its parent;
// instance() then builds a new one instead of using a dangling pointer.
QPointer<frmAddItem> &theInstance()
{
    static QPointer<frmAddItem> dialog;
    return dialog;
}

// Empty until setDiagramAdder installs a function, so btnAdd_Click tests it before the call.
frmAddItem::DiagramAdder &diagramAdder()
{
    static frmAddItem::DiagramAdder adder;
    return adder;
}

// List1 as the list FillShemaList fills.
class ListWidgetSchemas final : public SchemaListPort {
public:
    explicit ListWidgetSchemas(QListWidget *list) : m_list(list) {}
    void Clear() override { m_list->clear(); }
    void AddItem(const QString &text, qint32 itemData) override
    {
        // Constructing the item with the list as parent appends it and gives the list ownership;
        // Clear then deletes it.
        auto *item = new QListWidgetItem(text, m_list);
        item->setData(Qt::UserRole, itemData);
    }

private:
    QListWidget *m_list;
};

void addRow(QListWidget *list, const QString &text, qint32 number)
{
    auto *item = new QListWidgetItem(text, list);
    item->setData(Qt::UserRole, number);
}

}  // namespace

// The owner counts only when the dialog is created. Later calls get the same dialog under its
// first parent, whatever owner they pass.
frmAddItem &frmAddItem::instance(QWidget *owner)
{
    if (!theInstance())
        theInstance() = new frmAddItem(owner);
    return *theInstance();
}

std::optional<qint32> frmAddItem::open(QWidget *owner, const Input &input)
{
    frmAddItem &dialog = instance(owner);
    // The dialog outlives each run, so its rows and result must be renewed before it is shown. A
    // run closed without a choice then returns an empty optional.
    dialog.FormLoad(input);
    runModal(dialog);
    return dialog.m_result;
}

void frmAddItem::setDiagramAdder(DiagramAdder adder)
{
    diagramAdder() = std::move(adder);
}

frmAddItem::frmAddItem(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAddItem"));
    setModal(true);
    m_lblInfo = new QLabel(this);
    m_lblInfo->setObjectName(QStringLiteral("lblInfo"));
    m_lblInfo->setWordWrap(true);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("List1"));
    m_btnAdd = new QPushButton(QStringLiteral("Добавить"), this);
    m_btnAdd->setObjectName(QStringLiteral("btnAdd"));
    // Enter presses this button. The other two have autoDefault off, so they don't take over as
    // the default button when they get the focus.
    m_btnAdd->setDefault(true);
    m_btnAdd->setAutoDefault(true);
    m_btnRemove = new QPushButton(QStringLiteral("&Удалить"), this);
    m_btnRemove->setObjectName(QStringLiteral("btnRemove"));
    m_btnRemove->setAutoDefault(false);
    m_btnRemove->hide();
    m_btnCancel = new QPushButton(QStringLiteral("Закрыть"), this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_btnCancel->setAutoDefault(false);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_btnAdd);
    buttons->addWidget(m_btnRemove);
    buttons->addStretch();
    buttons->addWidget(m_btnCancel);
    auto *body = new QHBoxLayout;
    body->addWidget(m_list, 1);
    body->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_lblInfo);
    layout->addLayout(body, 1);
    resize(420, 300);

    connect(m_btnAdd, &QPushButton::clicked, this, &frmAddItem::btnAdd_Click);
    connect(m_btnCancel, &QPushButton::clicked, this, &frmAddItem::btnCancel_Click);
    connect(m_btnRemove, &QPushButton::clicked, this, &frmAddItem::btnRemove_Click);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { List1_DblClick(); });
}

void frmAddItem::FormLoad(const Input &input)
{
    // Kept as a member because the FormLoad without arguments reads it again when the list is
    // refilled after an addition or a deletion.
    m_input = input;
    m_result.reset();
    FormLoad();
}

void frmAddItem::FormLoad()
{
    m_list->clear();
    // Hidden first because an earlier run in mode 2 may have left it visible.
    m_btnRemove->hide();
    switch (m_input.mode) {
    case 1:
        LoadObjectsList();
        break;
    case 2:
        m_result.reset();
        LoadShemasList();
        m_btnRemove->show();
        break;
    case 3:
        LoadFKeys(m_input.object);
        m_result.reset();
        break;
    default:
        break;
    }
}

void frmAddItem::LoadObjectsList()
{
    setWindowTitle(QStringLiteral("Добавление объекта"));
    m_lblInfo->setText(
        QStringLiteral("Выберите необходимый объект импортирования и нажмите кнопку Добавить"));
    m_btnAdd->setText(QStringLiteral("Добавить"));
    m_list->clear();
    const SchemaState &s = state::schema();
    for (qint16 i = 1; i <= s.nIObjectCount; ++i) {
        const cIObject &object = s.object(i);
        // Objects already in the diagram are skipped, so the row carries the object's 1-based
        // index. With object 2 of 3 in the diagram, rows 0 and 1 carry 1 and 3.
        if (!object.InDiagramma())
            addRow(m_list, object.ObjectName(), i);
    }
}

void frmAddItem::LoadShemasList()
{
    setWindowTitle(QStringLiteral("Открытие схемы конвертиования"));
    m_lblInfo->setText(
        QStringLiteral("Выберите необходимую схему конвертирования и нажмите кнопку Открыть"));
    m_btnAdd->setText(QStringLiteral("Открыть"));
    const auto &cnn = state::connections().cnnShema;
    if (!cnn || !cnn->isOpen()) {
        // The dialog still opens after this message, with an empty list in which the Open and
        // Delete buttons find no selection and do nothing.
        m_list->clear();
        MsgBox(QStringLiteral("Сбой при открытии файла. \nВозможно файл не предназначен для "
                              "хранения схемы конвертирования"),
               PromptButtons::Ok, PromptIcon::Critical, QStringLiteral("Открытие схемы"));
        return;
    }
    ListWidgetSchemas list(m_list);
    FillShemaList(list);
    // The first schema stands selected, so Enter opens it.
    if (m_list->count() > 0) {
        m_list->setCurrentRow(0);
        m_list->setFocus();
    }
}

void frmAddItem::LoadFKeys(qint16 nIndex)
{
    setWindowTitle(QStringLiteral("Создание связи между объектами"));
    m_btnAdd->setText(QStringLiteral("Выбрать"));
    // A failure here is reported and goes no further, so the dialog opens with whatever rows were
    // added before it.
    try {
        const cIObject &object = state::schema().object(nIndex);
        m_lblInfo->setText(QStringLiteral("Укажите внешний ключ объекта '") + object.ObjectName() +
                           QStringLiteral("', по которому будет организована связь и нажмите "
                                          "кнопку Выбрать"));
        m_list->clear();
        for (qint16 field = 1; field <= object.PropertyCount(); ++field) {
            // The row carries the field's 1-based number among all the object's properties. With
            // foreign keys at fields 2 and 5 the list has two rows, and choosing the second
            // returns 5.
            if (object.ObjectProperty(field, pcPriznak).toInt() == prFK)
                addRow(m_list, object.ObjectProperty(field, pcDestFName).toString(), field);
        }
    } catch (const std::exception &error) {
        MsgBox(QStringLiteral("Сбой в функции LoadFKey(): ") + platform::errorText(error));
    }
}

bool frmAddItem::selectedNumber(qint32 &number) const
{
    const QListWidgetItem *item = m_list->currentItem();
    // A list can have a current item that isn't selected, so both are checked. When the result is
    // false, number keeps its old value.
    if (!item || !item->isSelected())
        return false;
    number = item->data(Qt::UserRole).toInt();
    return true;
}

void frmAddItem::btnAdd_Click()
{
    qint32 number = 0;
    if (!selectedNumber(number))
        return;
    if (m_input.mode == 1) {
        // The narrowing loses nothing: in mode 1 the number was stored from a qint16 index in
        // LoadObjectsList.
        qint16 index = static_cast<qint16>(number);
        try {
            if (diagramAdder())
                diagramAdder()(index);
        } catch (const std::exception &error) {
            MsgBox(platform::errorText(error));
        }
        // Refilled after a failure too, so the list follows what InDiagramma reports now. An
        // object that did get into the diagram drops out, and the others can still be added.
        FormLoad();
        return;
    }
    if (m_input.mode == 2 || m_input.mode == 3) {
        // Set before accept() ends the modal run, as open() reads it right afterwards.
        m_result = number;
        accept();
    }
}

void frmAddItem::btnCancel_Click()
{
    reject();
}

void frmAddItem::List1_DblClick()
{
    // Double-clicking confirms only in schema mode; in modes 1 and 3 the button has to be pressed.
    if (m_input.mode == 2)
        btnAdd_Click();
}

void frmAddItem::btnRemove_Click()
{
    qint32 id = 0;
    if (m_input.mode != 2 || !selectedNumber(id))
        return;
    const QString name = m_list->currentItem()->text();
    if (MsgBox(QStringLiteral("Удалить схему конвертирования '") + name + QLatin1Char('\''),
               PromptButtons::YesNo, PromptIcon::Question,
               QStringLiteral("Подтверждение команды")) != PromptAnswer::Yes)
        return;
    // The list is read again whatever RemoveShema returns, so a schema that could not be deleted
    // still shows.
    RemoveShema(id, true);
    FormLoad();
}

qint32 AddItemSchemaChooser::chooseSchema()
{
    // Mode 2 doesn't use the object number, hence the 0 in the input. A returned 0 means nothing
    // was chosen; it can't be mistaken for a schema, since ExistsShema accepts ids from 1 up only.
    return frmAddItem::open(m_owner, {2, 0}).value_or(0);
}
