// The object editor's frame: loading, pages and keys, the destination page,
// the parameters page, OK / Apply / Close and unloading.
#include "ui/editors/frmprop.h"

#include "engine/objectchecks.h"
#include "platform/prompt.h"
#include "schema/objectmode.h"
#include "schema/decl.h"
#include "schema/destitem.h"
#include "schema/destkind.h"
#include "schema/mainformport.h"
#include "schema/objectlistmodel.h"
#include "schema/objects.h"
#include "ui/editors/mappinggridview.h"
#include "ui/editors/frmaddobject.h"
#include "ui/main/diagramdialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <limits>

using platform::MsgBox;
using platform::PromptButtons;
using platform::PromptIcon;

// A QPointer becomes null by itself when the editor is deleted, so instance() cannot return a
// dangling pointer.
QPointer<frmProp> frmProp::s_instance;

namespace {

// Makes a field that shows a value without accepting input; the button colour as background sets
// it apart from the editable ones.
QLineEdit *displayField(QWidget *parent, const char *name)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setReadOnly(true);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    field->setPalette(palette);
    return field;
}

// The priority as a 16-bit integer; nullopt for any other text.
std::optional<qint16> readPriority(const QString &text)
{
    // " 12 " gives 12, while "40000" parses as an int but exceeds 32767 and gives nullopt, as do
    // "abc" and an empty text. btnOK_Click() uses this as a check and SaveCommonProp() as the
    // conversion.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < std::numeric_limits<qint16>::min()
        || value > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return static_cast<qint16>(value);
}

}  // namespace

// Builds the complete dialog and loads the object into it, so no separate load call is needed.
// input.object must not be null, because ShowCommonProp() dereferences it during construction.
frmProp::frmProp(const Input &input, QWidget *parent)
    : QDialog(parent), m_obj(input.object), m_nEditMode(input.mode)
{
    setObjectName(QStringLiteral("frmProp"));
    setWindowTitle(QStringLiteral("Свойства объекта конвертирования"));
    // The newest editor takes over as the instance at once, even from one that is still open.
    // showEditor() puts the earlier one back after a nested modal run.
    s_instance = this;

    m_tbsOptions = new QTabWidget(this);
    m_tbsOptions->setObjectName(QStringLiteral("tbsOptions"));
    // The order of the tabs matters: btnOK_Click() jumps to index 0 for a bad name and to index 3
    // for a bad priority.
    m_tbsOptions->addTab(buildDestinationPage(), QStringLiteral("Приемник данных"));
    m_tbsOptions->addTab(buildSourcesPage(), QStringLiteral("Источники данных"));
    m_tbsOptions->addTab(buildSqlPage(), QStringLiteral("Запрос к источнику"));
    m_tbsOptions->addTab(buildParametersPage(), QStringLiteral("Параметры"));
    for (int i = 0; i < m_tbsOptions->count(); ++i)
        m_tbsOptions->widget(i)->setObjectName(QStringLiteral("picOptions_%1").arg(i));
    connect(m_tbsOptions, &QTabWidget::currentChanged, this, [this] { tbsOptions_Click(); });

    m_btnOK = new QPushButton(QStringLiteral("ОК"), this);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    m_btnCancel = new QPushButton(QStringLiteral("Закрыть"), this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_btnApply = new QPushButton(QStringLiteral("&Применить"), this);
    m_btnApply->setObjectName(QStringLiteral("btnApply"));
    m_btnApply->setEnabled(false);
    // Push buttons in a QDialog are auto-default, so Enter in a line edit could press one of them
    // and close the editor. Turning this off leaves them to explicit clicks.
    for (QPushButton *button : {m_btnOK, m_btnCancel, m_btnApply})
        button->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancel);
    buttons->addWidget(m_btnApply);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tbsOptions);
    layout->addLayout(buttons);
    resize(720, 600);

    connect(m_btnOK, &QPushButton::clicked, this, &frmProp::btnOK_Click);
    connect(m_btnCancel, &QPushButton::clicked, this, &frmProp::btnCancel_Click);
    connect(m_btnApply, &QPushButton::clicked, this, &frmProp::btnApply_Click);

    // Ctrl+Tab / Ctrl+Shift+Tab cycle through the tabs; Alt makes no difference.
    auto cycle = [this](int step) {
        // Adding count keeps the left operand of % from going negative. With four tabs, a step of
        // -1 from tab 0 gives (0 - 1 + 4) % 4 = 3, and a step of 1 from tab 3 gives 8 % 4 = 0.
        const int count = m_tbsOptions->count();
        m_tbsOptions->setCurrentIndex((m_tbsOptions->currentIndex() + step + count) % count);
    };
    for (const QKeyCombination &key :
         {QKeyCombination(Qt::ControlModifier, Qt::Key_Tab),
          QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Tab)}) {
        auto *next = new QShortcut(QKeySequence(key), this);
        connect(next, &QShortcut::activated, this, [cycle] { cycle(1); });
    }
    // Qt may report Shift+Tab as Key_Backtab or as Key_Tab with the Shift modifier, so both forms
    // are registered for the backward direction.
    for (const QKeyCombination &key :
         {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Backtab),
          QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Tab),
          QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier,
                          Qt::Key_Backtab)}) {
        auto *previous = new QShortcut(QKeySequence(key), this);
        connect(previous, &QShortcut::activated, this, [cycle] { cycle(-1); });
    }

    buildMenus();
    // Comes last because it fills controls that the page builders above have created.
    FormLoad();
}

frmProp::~frmProp() = default;

frmProp *frmProp::instance()
{
    return s_instance.data();
}

// Returned by reference so that the chooser can be replaced. It is empty until install() or
// another caller sets it, hence the test in btnDestItem_Click() before the call.
std::function<std::optional<frmAddObject::Result>(QWidget *)> &frmProp::destItemChooser()
{
    static std::function<std::optional<frmAddObject::Result>(QWidget *)> chooser;
    return chooser;
}

// Writes the chosen item into the object, then reads all four properties back. The result is true
// only if link, name, code and group each hold what was passed in.
bool frmProp::BindDestItem(cIObject &obj, const frmAddObject::Result &item)
{
    SetDestItem(obj, item.code, item.link, item.name, item.group);
    return obj.DestProperty(pcDestLink).toInt() == item.link
           && obj.DestProperty(pcDestName).toString() == item.name
           && obj.DestProperty(pcDestCode).toString() == item.code
           && obj.DestProperty(pcDestGroup).toString() == item.group;
}

// Must run before the diagram can open this editor through showProp, and before the "..." button
// has a chooser to call. Editors opened from the diagram are modeless.
void frmProp::install()
{
    diagramDialogs().showProp = [](QWidget *owner, const Input &input) {
        showEditor(owner, false, input);
    };
    destItemChooser() = &frmAddObject::open;
}

// Keeps a single editor where possible. A modal request for a different object opens a second
// editor on top; any other request while one is open only brings that one forward, with the object
// it already has. With none open, a new editor is created for input.
void frmProp::showEditor(QWidget *owner, bool modal, const Input &input)
{
    frmProp *open = instance();
    if (open && modal && input.object && input.object != open->m_obj) {
        // Another object (a new one, or the main window's current one) gets an
        // editor of its own over the open modeless one; the open editor is the
        // instance again afterwards.
        const QPointer<frmProp> previous(open);
        auto *dialog = new frmProp(input, owner);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // With WA_DeleteOnClose set, exec() deletes the dialog before it returns, so the pointer
        // must not be used below this line.
        dialog->exec();
        // The nested editor's done() has cleared the instance, so the earlier editor has to be put
        // back. The QPointer tells whether it survived the nested event loop.
        if (previous)
            s_instance = previous;
        return;
    }
    if (open) {
        // The open editor keeps its object, which is the current one again.
        open->bindEditObject();
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    // Without an open editor and without an object there is nothing to show, and the constructor
    // cannot take a null object.
    if (!input.object)
        return;
    auto *dialog = new frmProp(input, owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (modal) {
        dialog->exec();
    } else {
        dialog->setModal(false);
        dialog->show();
    }
}

// Returns true only if the current instance edits this very object. It closes as the Close button
// does, so an unconfirmed new object is also removed from the schema.
bool frmProp::closeEditorOf(const std::shared_ptr<cIObject> &obj)
{
    frmProp *open = instance();
    if (!open || !obj || open->m_obj != obj)
        return false;
    open->reject();
    return true;
}

void frmProp::bindEditObject() const
{
    // Index 0 means that the object is not in the schema's list; the current object then stays as
    // it was.
    if (const qint16 index = objectIndex())
        state::schema().nCurIObject = index;
}

// Finds the object by pointer identity each time it is needed, since a stored position would go
// stale when objects are removed from the list. Positions start at 1, which leaves 0 free to mean
// "not found". The loop is bounded by both the count and the size of the container.
qint16 frmProp::objectIndex() const
{
    const SchemaState &schema = state::schema();
    for (qint16 i = 1; i <= schema.nIObjectCount && i < qint16(schema.IObjects.size()); ++i) {
        if (schema.IObjects[i] == m_obj)
            return i;
    }
    return 0;
}

QWidget *frmProp::buildDestinationPage()
{
    // Created without a parent: addTab() in the constructor takes ownership of the page.
    auto *page = new QWidget;
    auto *frame = new QGroupBox(QStringLiteral("Настройка приемника данных "), page);
    auto *grid = new QGridLayout(frame);
    m_fldName = new QLineEdit(frame);
    m_fldName->setObjectName(QStringLiteral("fldName"));
    m_fldType = displayField(frame, "fldType");
    m_fldLocation = displayField(frame, "fldLocation");
    m_lblItem = new QLabel(QStringLiteral("#lblItem#"), frame);
    m_lblItem->setObjectName(QStringLiteral("lblItem"));
    m_fldItemName = new QLineEdit(frame);
    m_fldItemName->setObjectName(QStringLiteral("fldItemName"));
    // The item can be changed only through the "..." button, because its name, code, link and
    // group have to change together.
    m_fldItemName->setReadOnly(true);
    m_btnDestItem = new QPushButton(QStringLiteral("..."), frame);
    m_btnDestItem->setObjectName(QStringLiteral("btnDestItem"));
    m_btnDestItem->setFixedWidth(28);
    m_btnDestItem->setAutoDefault(false);
    m_fldDescription = new QTextEdit(frame);
    m_fldDescription->setObjectName(QStringLiteral("fldDescription"));
    // The description is stored as plain text by SaveCommonProp(), so pasted formatting would be
    // lost on saving anyway.
    m_fldDescription->setAcceptRichText(false);
    m_fldDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    grid->addWidget(new QLabel(QStringLiteral("Наименование объекта импортирования:"), frame),
                    0, 0, 1, 2);
    grid->addWidget(m_fldName, 1, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Тип приемника:"), frame), 2, 0, 1, 2);
    grid->addWidget(m_fldType, 3, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Расположение данных:"), frame), 4, 0, 1, 2);
    grid->addWidget(m_fldLocation, 5, 0, 1, 2);
    grid->addWidget(m_lblItem, 6, 0, 1, 2);
    grid->addWidget(m_fldItemName, 7, 0);
    grid->addWidget(m_btnDestItem, 7, 1);
    grid->addWidget(new QLabel(QStringLiteral("Примечание:"), frame), 8, 0, 1, 2);
    grid->addWidget(m_fldDescription, 9, 0, 1, 2);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(frame);
    connect(m_btnDestItem, &QPushButton::clicked, this, &frmProp::btnDestItem_Click);
    return page;
}

QWidget *frmProp::buildParametersPage()
{
    auto *page = new QWidget;
    auto *frame = new QGroupBox(QStringLiteral("Параметры конвертирования"), page);
    auto *layout = new QVBoxLayout(frame);

    auto *priority = new QHBoxLayout;
    priority->addWidget(new QLabel(QStringLiteral("Приоритет конвертирования:"), frame));
    m_fldPriority = new QLineEdit(frame);
    m_fldPriority->setObjectName(QStringLiteral("fldPriority"));
    m_fldPriority->setFixedWidth(80);
    priority->addWidget(m_fldPriority);
    m_btnChangePriority = new QPushButton(QStringLiteral("..."), frame);
    m_btnChangePriority->setObjectName(QStringLiteral("btnChangePriority"));
    m_btnChangePriority->setFixedWidth(28);
    m_btnChangePriority->setAutoDefault(false);
    priority->addWidget(m_btnChangePriority);
    priority->addStretch();
    layout->addLayout(priority);

    layout->addWidget(new QLabel(QStringLiteral("Режим добавления:"), frame));
    auto *modes = new QButtonGroup(frame);
    // Takes the caption from the shared mode table. The entry is dereferenced without a test, so a
    // mode offered here must have one there.
    const auto option = [frame](ObjectMode mode, const char *name) {
        auto *button = new QRadioButton(objectModeCaptions(mode)->option.toString(), frame);
        button->setObjectName(QLatin1String(name));
        return button;
    };
    m_optRemove = option(ObjectMode::ClearThenAdd, "optRemove");
    m_optAdd = option(ObjectMode::Add, "optAdd");
    m_optUpdate = option(ObjectMode::Update, "optUpdate");
    for (QRadioButton *option : {m_optRemove, m_optAdd, m_optUpdate}) {
        modes->addButton(option);
        layout->addWidget(option);
    }
    // The starting choice, which ShowCommonProp() leaves in place when the object's mode is none
    // of the three.
    m_optRemove->setChecked(true);

    layout->addWidget(new QLabel(QStringLiteral("Настройки:"), frame));
    m_check1 = new QCheckBox(
        QStringLiteral("Первичный ключ при добавлении должен быть уникальным "), frame);
    m_check1->setObjectName(QStringLiteral("Check1"));
    layout->addWidget(m_check1);
    // optNewKey and optGroup: a group of their own.
    auto *keyFrame = new QFrame(frame);
    keyFrame->setFrameShape(QFrame::NoFrame);
    auto *keyLayout = new QVBoxLayout(keyFrame);
    keyLayout->setContentsMargins(20, 0, 0, 0);
    // A separate group and parent frame keep these two buttons from excluding the mode buttons
    // above: choosing one here must not clear the insertion mode.
    auto *keyGroup = new QButtonGroup(keyFrame);
    m_optNewKey = new QRadioButton(QStringLiteral("Сгенерировать новый ключ при совпадении"),
                                   keyFrame);
    m_optNewKey->setObjectName(QStringLiteral("optNewKey"));
    m_optGroup = new QRadioButton(QStringLiteral("Применить операцию группировки"), keyFrame);
    m_optGroup->setObjectName(QStringLiteral("optGroup"));
    for (QRadioButton *option : {m_optNewKey, m_optGroup}) {
        keyGroup->addButton(option);
        keyLayout->addWidget(option);
    }
    layout->addWidget(keyFrame);
    m_check2 = new QCheckBox(
        QStringLiteral("Поменять назначение ссылок PRIMARY и FOREIGN при организации связи "),
        frame);
    m_check2->setObjectName(QStringLiteral("Check2"));
    layout->addWidget(m_check2);
    layout->addWidget(new QLabel(QStringLiteral("Дополнительные настройки (для Телнира 1.3):"),
                                 frame));
    m_chkFaceMap = new QCheckBox(QStringLiteral("Использовать данные из FACE_MAP при добавлении"),
                                 frame);
    m_chkFaceMap->setObjectName(QStringLiteral("chkFaceMap"));
    layout->addWidget(m_chkFaceMap);
    layout->addStretch();

    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(frame);
    // clicked is emitted for user actions but not for setChecked(), so code that sets the box has
    // to call Check1_Click() itself, as ShowCommonProp() does.
    connect(m_check1, &QCheckBox::clicked, this, &frmProp::Check1_Click);
    return page;
}

void frmProp::FormLoad()
{
    // Until btnOK_Click() sets this flag, done() treats the edit as abandoned and, in mode 1,
    // removes the object.
    m_bConfirmed = false;
    m_bChanged = false;
    m_btnApply->setEnabled(false);
    m_tbsOptions->setCurrentIndex(0);
    // Called directly because setCurrentIndex() emits no signal when tab 0 is already the current
    // one.
    tbsOptions_Click();
    InitSourcePage();
    ShowCommonProp();
    const SchemaState &schema = state::schema();
    // The index is checked before the access because 0 and values past the end are possible and do
    // not name a type.
    if (schema.nDestType >= 1 && schema.nDestType < qint16(schema.DestTypes.size())
        && schema.DestTypes[schema.nDestType].name == kDestTypeTelnira)
        m_lblItem->setText(QStringLiteral("Объект комплекса:"));
}

// Copies the object into the controls; SaveCommonProp() is the reverse direction, and the two must
// agree on the option numbers.
void frmProp::ShowCommonProp()
{
    const cIObject &obj = *m_obj;
    const SchemaState &schema = state::schema();
    setWindowTitle(obj.ObjectName() + QStringLiteral(": объект конвертирования"));
    m_fldName->setText(obj.ObjectName());
    const bool typeKnown =
        schema.nDestType >= 1 && schema.nDestType < qint16(schema.DestTypes.size());
    m_fldType->setText(typeKnown ? schema.DestTypes[schema.nDestType].name : QString());
    m_fldLocation->setText(DestTypeCaption(schema.nDestType));
    m_fldItemName->setText(obj.DestProperty(pcDestName).toString());
    m_fldDescription->setPlainText(obj.Description());
    m_fldSQL->setPlainText(obj.SQL());
    // Has to follow setPlainText(), which replaces the document and with it any earlier colouring.
    ColorizeSql(m_fldSQL);
    switch (obj.Mode()) {
    case ObjectMode::ClearThenAdd:
        m_optRemove->setChecked(true);
        break;
    case ObjectMode::Add:
        m_optAdd->setChecked(true);
        break;
    case ObjectMode::Update:
        m_optUpdate->setChecked(true);
        break;
    default:
        break;
    }
    m_fldPriority->setText(QString::number(obj.CPriority()));
    // The check boxes are only ever ticked here, not cleared, so this method expects freshly
    // built, unticked controls.
    if (obj.Options(1))
        m_check1->setChecked(true);
    // One stored flag drives two radio buttons: option 3 set selects the new key, and option 3
    // clear selects grouping.
    if (obj.Options(3))
        m_optNewKey->setChecked(true);
    else
        m_optGroup->setChecked(true);
    // Brings the enabled state of the two key buttons in line with the box set above, since
    // setChecked() does not trigger the clicked handler.
    Check1_Click();
    if (obj.Options(2))
        m_check2->setChecked(true);
    if (obj.Options(4))
        m_chkFaceMap->setChecked(true);
}

void frmProp::tbsOptions_Click()
{
    // QTabWidget shows the selected page and hides the others.
}

// Only enables or disables the two key buttons. Their selection survives, and SaveCommonProp()
// stores option 3 even while Check1 is off.
void frmProp::Check1_Click()
{
    const bool on = m_check1->isChecked();
    m_optNewKey->setEnabled(on);
    m_optGroup->setEnabled(on);
}

// Lets the user pick the destination item, then decides whether the mapping grid must be rebuilt.
// A changed item gets a new grid from the object's fields, while an unchanged one gets its
// previous state back.
void frmProp::btnDestItem_Click()
{
    cIObject &obj = *m_obj;
    // The chooser rebinds the item it picks and drops the field mappings.
    const cIObject before = obj;
    // Compares all four identifying properties, because two different items could share a name and
    // differ in link, group or code.
    auto sameItem = [&before](const cIObject &now) {
        for (int item : {pcDestName, pcDestLink, pcDestGroup, pcDestCode}) {
            if (now.DestProperty(item) != before.DestProperty(item))
                return false;
        }
        return true;
    };
    if (destItemChooser()) {
        if (const std::optional<frmAddObject::Result> item = destItemChooser()(this))
            BindDestItem(obj, *item);
    }
    const QString after = obj.DestProperty(pcDestName).toString();
    // A new object that still has no item has no destination fields to map, so the grid is not
    // built and another menu is shown instead.
    if (m_nEditMode == 1 && after.isEmpty()) {
        ShowMenu(7);
        return;
    }
    // The same item picked again (or none picked): the object keeps its fields
    // with their mappings, and the grid that shows them stays.
    if (sameItem(obj)) {
        // Copying the saved state back undoes the loss of mappings caused by binding the same item
        // again. In mode 2 the grid on screen still matches and nothing more is needed; in other
        // modes it is built below.
        obj = before;
        if (m_nEditMode == 2)
            return;
    }
    // Starts from an empty grid so that no rows of the previous item remain; ShowProp() fills it
    // and refreshGrid() then brings it to the screen.
    m_grid = MappingGrid();
    obj.ShowProp(m_grid);
    refreshGrid();
    ShowMenu(1);
    m_fldItemName->setText(after);
}

// Validates in order: name syntax, name uniqueness, priority, then the test for the destination
// kind. Each failure returns with the dialog open. Only after the last one does SaveCommonProp()
// store the remaining values.
void frmProp::btnOK_Click()
{
    cIObject &obj = *m_obj;
    const QString name = m_fldName->text();
    if (const QString problem = ObjectNameProblem(name); !problem.isEmpty()) {
        MsgBox(problem, PromptButtons::Ok, PromptIcon::Critical,
               QStringLiteral("Свойства объекта импортирования"));
        // The tab is switched first so that the field is visible when it receives the focus.
        m_tbsOptions->setCurrentIndex(0);
        m_fldName->setFocus();
        return;
    }
    if (ObjectNameExists(name, objectIndex())) {
        MsgBox(QStringLiteral("Объект конвертирования с именем '") + name
                   + QStringLiteral("' уже существет"),
               PromptButtons::Ok, PromptIcon::Critical, QStringLiteral("Внимание"));
        return;
    }
    // A priority that is not a 16-bit integer keeps the dialog open, storing nothing.
    if (!readPriority(m_fldPriority->text())) {
        MsgBox(QStringLiteral("Приоритет конвертирования должен быть целым числом от -32768 до 32767"),
               PromptButtons::Ok, PromptIcon::Critical,
               QStringLiteral("Свойства объекта импортирования"));
        m_tbsOptions->setCurrentIndex(3);
        m_fldPriority->setFocus();
        return;
    }
    // The query text is stored ahead of the kind tests because they are given the object and not
    // the controls.
    obj.setSQL(m_fldSQL->toPlainText());
    const DestKind kind = destKind(obj);
    QString messages;
    bool passed = true;
    // At most one test applies. A kind that matches none of these branches keeps passed at true
    // and goes straight on to saving.
    if (isDictionaryKind(kind))
        passed = TestDiction(obj, true, messages);
    else if (kind == DestKind::FaceMap)
        passed = TestFaceMap(obj, true, messages);
    else if (kind == DestKind::Staff)
        passed = TestStaff(obj, true, messages);
    if (!passed)
        return;
    SaveCommonProp();
    // Also when opened from the diagram, where no command sets it afterwards.
    state::schema().bShemaChanged = true;
    // Must be set before accept(), which leads to done(): with the flag still false, a new object
    // would be removed just after being saved.
    m_bConfirmed = true;
    accept();
}

void frmProp::SaveCommonProp()
{
    cIObject &obj = *m_obj;
    obj.setObjectName(m_fldName->text());
    obj.setDescription(m_fldDescription->toPlainText());
    // ClearThenAdd is the fallback. An object whose mode is none of the three therefore shows the
    // first option and is saved as ClearThenAdd.
    const ObjectMode mode = m_optAdd->isChecked()      ? ObjectMode::Add
                            : m_optUpdate->isChecked() ? ObjectMode::Update
                                                       : ObjectMode::ClearThenAdd;
    obj.setCMode(quint8(mode));
    // Text that is not a valid priority leaves the object's present one alone. From btnOK_Click()
    // this cannot happen, as it has already refused such text.
    if (const std::optional<qint16> priority = readPriority(m_fldPriority->text()))
        obj.setCPriority(*priority);
    // The object's row, if it has one, shows the new name and priority.
    state::schema().objectList().objectChanged(objectIndex());
    // The numbers must match those read in ShowCommonProp(): 1 for the unique-key box, 3 for
    // generating a new key, 2 for swapping the key roles and 4 for FACE_MAP.
    obj.setOptions(1, m_check1->isChecked());
    obj.setOptions(3, m_optNewKey->isChecked());
    obj.setOptions(2, m_check2->isChecked());
    obj.setOptions(4, m_chkFaceMap->isChecked());
}

void frmProp::btnApply_Click()
{
    m_bChanged = false;
    m_btnApply->setEnabled(false);
}

void frmProp::btnCancel_Click()
{
    reject();
}

// The common exit for OK and Close, which makes it the place for clean-up that must not depend on
// how the editor was left.
void frmProp::done(int result)
{
    m_closing = true;
    // In mode 1 the object is already in the schema while it is being edited, so leaving without
    // OK has to take it out again. If it stands at position 5, entry 5 is removed; if it is no
    // longer listed, the index is 0 and nothing happens.
    if (!m_bConfirmed && m_nEditMode == 1) {
        if (const qint16 index = objectIndex())
            RemoveIObject(index, state::schema().objectList());
    }
    // Another editor may have become the instance meanwhile, and it must not be cleared by this
    // one. The explicit reset is needed because the dialog object can outlive its closing, and a
    // closed editor must not be found by showEditor().
    if (s_instance == this)
        s_instance = nullptr;
    // Comes last, since it hides the dialog and ends exec(), after which a dialog with
    // WA_DeleteOnClose is deleted.
    QDialog::done(result);
}
