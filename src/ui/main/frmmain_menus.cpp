// The main window's menu tree, toolbar and command states (DrawMenu).
//
// Every entry and button is listed in a table with its command. An entry whose
// command is not built yet has none: it is shown with its caption and stays
// disabled whatever DrawMenu's mode says. A command is added by naming its
// handler in the table.
#include "ui/main/frmmain.h"

#include "platform/apperror.h"
#include "platform/errortext.h"
#include "platform/failurepolicy.h"
#include "platform/prompt.h"
#include "schema/decl.h"
#include "schema/objectlistmodel.h"
#include "schema/objects.h"
#include "ui/main/objectlistview.h"
#include "ui/main/twips.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenuBar>
#include <QPainter>
#include <QStyle>
#include <QToolBar>

namespace {

// The state an entry has when the menus are built. Hidden takes it out of sight, and Disabled
// keeps it grey even if it has a command; DrawMenu() may later change the enabled state of the
// entries it manages, but never their visibility.
enum class Design { Normal, Hidden, Disabled };

// Entries DrawMenu manages (besides cmbShemaList and the toolbar).
const QStringList kManagedEntries = {
    QStringLiteral("mnuCreate"),        QStringLiteral("mnuOpen"),
    QStringLiteral("mnuSave"),          QStringLiteral("mnuSaveAs"),
    QStringLiteral("mnuProp"),          QStringLiteral("mnuNewObject"),
    QStringLiteral("mnuDeleteObject"),  QStringLiteral("mnuObjectProp"),
    QStringLiteral("mnuSetFlags"),      QStringLiteral("mnuUnsetFlags"),
    QStringLiteral("mnuStart"),         QStringLiteral("mnuStop"),
    QStringLiteral("mnuDiagramm"),      QStringLiteral("mnuTestShema"),
    QStringLiteral("mnuPath"),          QStringLiteral("mnuTestCodePage"),
    QStringLiteral("mnuExecuteScript"), QStringLiteral("mnuParus75"),
};

// The wizard entries: on in every state but a run.
const QStringList kWizardEntries = {QStringLiteral("mnuAksiok"), QStringLiteral("mnuWizard1C")};

// One map for all windows, created on first use, so commands can be installed before any window
// exists.
QMap<QString, frmMain::ExternalCommand> &installedCommands()
{
    static QMap<QString, frmMain::ExternalCommand> commands;
    return commands;
}

}  // namespace

// An empty command removes the entry, and a second command under the same name replaces the first.
// The menu is not redrawn here: an entry picks up the change when buildMenus() runs or, if
// DrawMenu() manages it, at the next DrawMenu() call. An entry outside DrawMenu()'s lists, such as
// mnuCorrectAP, needs its command before the menus are built.
void frmMain::installCommand(const QString &entry, ExternalCommand command)
{
    if (command)
        installedCommands().insert(entry, std::move(command));
    else
        installedCommands().remove(entry);
}

// Clears the commands for every window, since the map is shared. Entries that are still enabled
// then do nothing when picked, because runMenuCommand() finds no command for them.
void frmMain::removeInstalledCommands()
{
    installedCommands().clear();
}

// One row of the menu table. The rows form a tree by order and level: a row belongs to the nearest
// submenu row above it that is one level up.
struct frmMain::MenuEntry {
    // 1 is the menu bar, 2 a menu opened from it, and 3 a submenu of that menu.
    int level;
    const char *name;
    const char *caption;  // nullptr: a separator
    // Never nullptr for an entry with a caption, because buildMenus() reads its first character;
    // "" means no shortcut.
    const char *shortcut;
    Design design;
    bool submenu;
    // The window's own handler. When it is nullptr, a command installed under the entry's name is
    // used instead. Submenu rows ignore it.
    Command command;
};

// One row of the toolbar table. A button either borrows the handler of a menu entry or has its
// own; if both are given, its own is the one that runs.
struct frmMain::ToolButton {
    const char *key;     // nullptr: a separator
    const char *tooltip;
    // A key for toolbarImage(), which may differ from the button's key: "Connect" uses "CNN".
    const char *image;
    const char *menu;    // the menu entry whose command the button runs
    Command command;     // the button's own command, when it has no menu entry
};

// The table is built once and shared by all windows. Names must be unique, separators included,
// because buildMenus() stores the actions by name and a repeated name would replace the earlier
// action. A name used in kManagedEntries must stay in this table, as DrawMenu() relies on finding
// it.
const QVector<frmMain::MenuEntry> &frmMain::menuTree()
{
    static const QVector<MenuEntry> tree = {
        {1, "mnuFile", "&Файл", "", Design::Normal, true, nullptr},
        {2, "mnuCreate", "Созда&ть схему", "", Design::Normal, false, &frmMain::mnuCreate_Click},
        {2, "mnuOpen", "&Открыть схему...", "Ctrl+O", Design::Normal, false,
         &frmMain::mnuOpen_Click},
        {2, "mnuSep1", nullptr, "", Design::Normal, false, nullptr},
        {2, "mnuSave", "&Сохранить схему", "Ctrl+S", Design::Normal, false,
         &frmMain::mnuSave_Click},
        {2, "mnuSaveAs", "Сохранить схему &в...", "", Design::Normal, false,
         &frmMain::mnuSaveAs_Click},
        {2, "mnuSep2", nullptr, "", Design::Normal, false, nullptr},
        {2, "mnuProp", "Свойства схемы...", "", Design::Normal, false, &frmMain::mnuProp_Click},
        {2, "mnuSep3", nullptr, "", Design::Normal, false, nullptr},
        {2, "mnuExit", "Вы&ход", "Ctrl+X", Design::Normal, false, &frmMain::mnuExit_Click},
        {1, "mnuObject", "&Объект", "", Design::Normal, true, nullptr},
        {2, "mnuNewObject", "Создать &новый...", "Ctrl+N", Design::Normal, false,
         &frmMain::mnuNewObject_Click},
        {2, "mnuDeleteObject", "У&далить", "", Design::Normal, false,
         &frmMain::mnuDeleteObject_Click},
        {2, "mnuSep4", nullptr, "", Design::Normal, false, nullptr},
        {2, "mnuObjectProp", "С&войства...", "Ctrl+P", Design::Normal, false,
         &frmMain::mnuObjectProp_Click},
        {1, "mnuShema", "&Схема", "", Design::Normal, true, nullptr},
        {2, "mnuTestShema", "П&роверить", "Ctrl+T", Design::Normal, false,
         &frmMain::mnuTestShema_Click},
        {2, "mnuSep4_0", nullptr, "", Design::Normal, false, nullptr},
        {2, "mnuSetFlags", "&Установить флажки", "Ctrl+F", Design::Normal, false,
         &frmMain::mnuSetFlags_Click},
        {2, "mnuUnsetFlags", "С&бросить флажки", "Ctrl+U", Design::Normal, false,
         &frmMain::mnuUnsetFlags_Click},
        {2, "mnuSep4_1", nullptr, "", Design::Normal, false, nullptr},
        {2, "mnuStart", "&Запустить процесс", "Ctrl+R", Design::Normal, false,
         &frmMain::mnuStart_Click},
        {2, "mnuStop", "&Остановить процесс", "", Design::Normal, false,
         &frmMain::mnuStop_Click},
        {2, "mnuSep5", nullptr, "", Design::Normal, false, nullptr},
        {2, "mnuDiagramm", "&Диаграмма...", "Ctrl+D", Design::Normal, false,
         &frmMain::mnuDiagramm_Click},
        {1, "mnuService", "С&ервис", "", Design::Normal, true, nullptr},
        {2, "mnuSources", "&Источники", "", Design::Normal, true, nullptr},
        {3, "mnuPath", "&Установка путей к источникам...", "", Design::Normal, false,
         &frmMain::mnuPath_Click},
        {3, "mnuTestCodePage", "Проверка &кодовых страниц", "", Design::Normal, false,
         &frmMain::mnuTestCodePage_Click},
        {3, "mnuRest", "Сформировать файл &остатков...", "", Design::Hidden, false,
         &frmMain::mnuRest_Click},
        {3, "sep6", nullptr, "", Design::Hidden, false, nullptr},
        {3, "mnuCorrectAP", "&Сопоставить аналитику 1С и Телнира...", "", Design::Hidden, false,
         nullptr},
        {3, "sep7", nullptr, "", Design::Normal, false, nullptr},
        {3, "mnuSQLSource", "&Настройка SQL Server...", "", Design::Normal, false,
         &frmMain::mnuSQLSource_Click},
        {3, "sep8", nullptr, "", Design::Hidden, false, nullptr},
        {3, "mnuBatch", "&Предварительные преобразования...", "", Design::Disabled, false,
         nullptr},
        {2, "mnuDest", "&Приемник", "", Design::Normal, true, nullptr},
        {3, "mnuExecuteScript", "&Выполнить скрипт...", "", Design::Normal, false,
         &frmMain::mnuExecuteScript_Click},
        {2, "sep10", nullptr, "", Design::Hidden, false, nullptr},
        {2, "mnuWizard", "Мастер", "", Design::Normal, true, nullptr},
        {3, "mnuAksiok", "Настройка сопоставлений для АКСИОК...", "", Design::Normal, false,
         nullptr},
        {3, "mnuWizardParus", "Перенос остатков по ТМЦ из ПАРУС 4.40...", "", Design::Hidden,
         false, nullptr},
        {3, "mnuWizardParus2", "Перенос остатков по анилитическим счетам из ПАРУС 4.40...", "",
         Design::Hidden, false, nullptr},
        {3, "mnuWizard1C", "Настройка сопоставлений для 1С Бухгалтерия...", "", Design::Normal,
         false, nullptr},
        {3, "mnuWizardP7", "Перенос остатков по ТМЦ из ПАРУС 7.5...", "", Design::Hidden, false,
         nullptr},
        {2, "sep11", nullptr, "", Design::Hidden, false, nullptr},
        {2, "mnuSTable", "Таблицы соответствия", "", Design::Normal, true, nullptr},
        {3, "mnuParus75", "Для ПАРУС 7.50...", "", Design::Normal, false, nullptr},
        {1, "mnuCode", "УСТАНОВИТЬ CODE", "", Design::Hidden, false, &frmMain::mnuCode_Click},
    };
    return tree;
}

// The order of the rows is the order on screen. The menu names must match rows of menuTree(), or
// the button has no command and DrawMenu() leaves it disabled.
const QVector<frmMain::ToolButton> &frmMain::toolbarButtons()
{
    static const QVector<ToolButton> buttons = {
        {"New", "Создать схему", "New", "mnuCreate", nullptr},
        {"Open", "Открыть файл со схемой", "Open", "mnuOpen", nullptr},
        {"Save", "Сохранить схему в файле", "Save", "mnuSave", nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
        {"Add", "Создать объект конвертирования", "Add", "mnuNewObject", nullptr},
        {"Property", "Свойства объекта конвертирования", "Property", "mnuObjectProp", nullptr},
        {"Delete", "Удалить объект конвертирования", "Delete", "mnuDeleteObject", nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
        {"Start", "Запустить процесс конвертирования", "Start", "mnuStart", nullptr},
        {"Stop", "Остановить процесс конвертирования", "Stop", "mnuStop", nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
        {"Shema", "Диаграмма", "Shema", "mnuDiagramm", nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
        {"Detail", "Вид - Таблица", "DETAILS", nullptr, &frmMain::tbDetail_Click},
        {"Large", "Вид - Крупные значки", "LARGE", nullptr, &frmMain::tbLarge_Click},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
        {"Connect", "Установить соединение с приемником", "CNN", nullptr, &frmMain::ConnectDest},
    };
    return buttons;
}

namespace {

// The toolbar images (imlToolbarIcons), by image key.
QIcon toolbarImage(const QString &key)
{
    QStyle *style = QApplication::style();
    static const QMap<QString, QStyle::StandardPixmap> standard = {
        {QStringLiteral("New"), QStyle::SP_FileIcon},
        {QStringLiteral("Open"), QStyle::SP_DialogOpenButton},
        {QStringLiteral("Save"), QStyle::SP_DialogSaveButton},
        {QStringLiteral("Property"), QStyle::SP_FileDialogInfoView},
        {QStringLiteral("Delete"), QStyle::SP_TrashIcon},
        {QStringLiteral("Start"), QStyle::SP_MediaPlay},
        {QStringLiteral("Stop"), QStyle::SP_MediaStop},
        {QStringLiteral("DETAILS"), QStyle::SP_FileDialogDetailedView},
        {QStringLiteral("LARGE"), QStyle::SP_FileDialogListView},
        {QStringLiteral("CNN"), QStyle::SP_DriveNetIcon},
    };
    // A key that is not in the map goes on to the drawing below.
    if (standard.contains(key))
        return style->standardIcon(standard.value(key));

    // "Add" and "Shema" are drawn.
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined content, so it must be cleared before anything is drawn on it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x1f, 0x3a, 0x70);
    if (key == QStringLiteral("Add")) {
        painter.setPen(QPen(ink, 1));
        painter.setBrush(QColor(0xf4, 0xf7, 0xfc));
        painter.drawRect(QRectF(1.5, 1.5, 10, 12));
        // The plus sign is centred on (11, 11) with arms of 4 pixels, over the lower right corner
        // of the sheet.
        painter.setPen(QPen(QColor(0x2e, 0x8b, 0x3a), 2.2));
        painter.drawLine(QPointF(11, 7), QPointF(11, 15));
        painter.drawLine(QPointF(7, 11), QPointF(15, 11));
    } else {
        // Every key other than "Add" that has no standard icon ends here, so a mistyped image key
        // shows the diagram picture instead of failing.
        painter.setPen(QPen(ink, 1));
        painter.setBrush(QColor(0xdc, 0xe6, 0xf4));
        // The half-pixel offsets make a pen of width 1 cover whole pixels. The second box ends at
        // 9.5 + 6 = 15.5, and half the pen width brings it to 16, exactly the edge of the pixmap.
        painter.drawRect(QRectF(0.5, 1.5, 6, 5));
        painter.drawRect(QRectF(9.5, 9.5, 6, 5));
        painter.drawLine(QPointF(3.5, 6.5), QPointF(3.5, 12));
        painter.drawLine(QPointF(3.5, 12), QPointF(9.5, 12));
    }
    // Painting has to end before the pixmap is handed to the icon; a pixmap should not be copied
    // while a painter is still active on it.
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

// Builds the whole tree in one pass over the table, which works because a submenu row always comes
// before its children. It must run before DrawMenu(), which uses the actions stored here.
void frmMain::buildMenus()
{
    // parents[n] is the submenu opened last at level n, and an entry of level n is added to
    // parents[n - 1]. mnuSources sets parents[2], so mnuPath at level 3 lands in it; later mnuDest
    // replaces parents[2], and mnuExecuteScript goes there. Four slots are enough for submenus
    // down to level 3; a submenu at level 4 would need a larger array.
    QMenu *parents[4] = {nullptr, nullptr, nullptr, nullptr};
    for (const MenuEntry &entry : menuTree()) {
        const QString name = QLatin1String(entry.name);
        QAction *action = nullptr;
        if (entry.submenu) {
            QMenu *menu = entry.level == 1
                              ? menuBar()->addMenu(QString::fromUtf8(entry.caption))
                              : parents[entry.level - 1]->addMenu(QString::fromUtf8(entry.caption));
            menu->setObjectName(name);
            parents[entry.level] = menu;
            // A submenu is represented by its menu action, so it can be found by name and hidden
            // in the same way as an ordinary entry.
            action = menu->menuAction();
        } else if (!entry.caption) {
            action = parents[entry.level - 1]->addSeparator();
        } else {
            const QString caption = QString::fromUtf8(entry.caption);
            action = entry.level == 1 ? menuBar()->addAction(caption)
                                      : parents[entry.level - 1]->addAction(caption);
            if (*entry.shortcut)
                action->setShortcut(QKeySequence(QLatin1String(entry.shortcut)));
            // Empty handlers are left out because hasCommand() only asks whether the name is in
            // the map; a stored nullptr would pass for a command.
            if (entry.command)
                m_menuCommands.insert(name, entry.command);
            // The name is captured by value, as the loop variable is gone when the entry is
            // picked. The command is looked up only then, so one installed after the menus were
            // built is found too.
            connect(action, &QAction::triggered, this, [this, name] { runMenuCommand(name); });
        }
        action->setObjectName(name);
        m_menuActions.insert(name, action);
        if (entry.design == Design::Hidden)
            action->setVisible(false);
        // Submenus stay enabled so that their entries can always be reached. For the rest,
        // mnuBatch is off because of its design, mnuAksiok is on only if a command was installed
        // for it, and separators need no command.
        if (!entry.submenu)
            action->setEnabled(entry.design != Design::Disabled
                               && (!entry.caption || entry.command
                                   || installedCommands().contains(name)));
    }
}

void frmMain::buildToolBar()
{
    m_toolBar = addToolBar(QStringLiteral("tbToolBar"));
    m_toolBar->setObjectName(QStringLiteral("tbToolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setIconSize(QSize(16, 16));
    for (const ToolButton &button : toolbarButtons()) {
        if (!button.key) {
            // Separators are kept in the order list but not among the named buttons, so code that
            // goes through m_toolButtons meets real buttons only.
            m_toolbarOrder.append(m_toolBar->addSeparator());
            continue;
        }
        const QString key = QLatin1String(button.key);
        QAction *action = m_toolBar->addAction(toolbarImage(QLatin1String(button.image)),
                                               QString::fromUtf8(button.tooltip));
        action->setObjectName(key);
        action->setToolTip(QString::fromUtf8(button.tooltip));
        connect(action, &QAction::triggered, this, [this, key] { toolbarClick(key); });
        m_toolButtons.insert(key, action);
        m_toolbarOrder.append(action);
    }
    // This separator is not added to m_toolbarOrder: it belongs to the schema list, which
    // DrawMenu() switches on its own.
    m_toolBar->addSeparator();
    m_cmbShemaList = new QComboBox(m_toolBar);
    m_cmbShemaList->setObjectName(QStringLiteral("cmbShemaList"));
    m_cmbShemaList->setFixedWidth(twips::toPixels(2940));
    m_toolBar->addWidget(m_cmbShemaList);
    // The activated signal comes from a user's choice, not from a change made in code, so writing
    // the old name back into the list does not start the command again.
    connect(m_cmbShemaList, &QComboBox::activated, this, [this](int index) {
        // An exception must not leave a slot and enter Qt's event loop, so it ends here in a
        // message.
        try {
            cmbShemaList_Click(index);
        } catch (const std::exception &error) {
            platform::MsgBox(platform::errorText(error));
        }
    });
}

// An unknown name gives nullptr, so callers have to check the result; toolButton() behaves the
// same way.
QAction *frmMain::menuAction(const QString &name) const
{
    return m_menuActions.value(name);
}

QAction *frmMain::toolButton(const QString &key) const
{
    return m_toolButtons.value(key);
}

QList<QAction *> frmMain::toolbarActions() const
{
    return m_toolbarOrder;
}

// Accepts menu names and toolbar keys alike. "New" has no command of its own, so the question is
// passed on to mnuCreate, which is found among the menu commands. The names in the buttons' menu
// column are not toolbar keys themselves, so the recursion ends after one step.
bool frmMain::hasCommand(const QString &name) const
{
    if (m_menuCommands.contains(name) || installedCommands().contains(name))
        return true;
    for (const ToolButton &button : toolbarButtons()) {
        if (button.key && name == QLatin1String(button.key))
            return button.command || (button.menu && hasCommand(QLatin1String(button.menu)));
    }
    // The schema list switches between the schemas of the open file.
    return name == QStringLiteral("cmbShemaList");
}

void frmMain::runMenuCommand(const QString &name)
{
    const Command command = m_menuCommands.value(name);
    // Taken as a copy, so a command that installs or removes commands while it runs does not
    // destroy the function being executed.
    const ExternalCommand installed = installedCommands().value(name);
    if (!command && !installed)
        return;
    // A failure that escapes a command is shown, never thrown into the event loop.
    try {
        // The window's own handler takes precedence over an installed one of the same name.
        if (command)
            (this->*command)();
        else
            installed(*this);
    } catch (const platform::AppError &error) {
        // Handlers are tried in order, so an AppError shows its own description before the general
        // case gets a chance.
        platform::MsgBox(error.description());
    } catch (const std::exception &error) {
        platform::MsgBox(QString::fromLocal8Bit(error.what()));
    }
    // A wizard's run ends inside its dialog: the window closes only now.
    closeIfAskedDuringRun();
}

// Two separate steps, so that the selection and the focus return to the object list even when the
// command failed. Unlike runMenuCommand(), a failure shows no message here.
void frmMain::toolbarClick(const QString &key)
{
    // Errors of the dispatched command are ignored here.
    platform::attemptStep([&] { dispatchToolbarKey(key); }, platform::ignoreFailure());
    platform::attemptStep(
        [this] {
            // The focus moves only when an object could be selected.
            if (SelectCurrentObject(state::schema().objectList()))
                m_lvObjects->setFocus();
        },
        platform::ignoreFailure());
}

// Only the window's own handlers are looked up, not installed commands; each menu entry named in
// toolbarButtons() has one in menuTree(). Exceptions go to toolbarClick(). A key without a
// matching button does nothing.
void frmMain::dispatchToolbarKey(const QString &key)
{
    for (const ToolButton &button : toolbarButtons()) {
        if (!button.key || key != QLatin1String(button.key))
            continue;
        if (button.command)
            (this->*button.command)();
        else if (button.menu && m_menuCommands.value(QLatin1String(button.menu)))
            (this->*m_menuCommands.value(QLatin1String(button.menu)))();
    }
}

// Looks for a menu entry first and then for a toolbar button, and passes over a name that is
// neither. An entry whose command is missing stays disabled even when the mode lists it.
void frmMain::enableManaged(const QString &name)
{
    if (QAction *entry = m_menuActions.value(name))
        entry->setEnabled(hasCommand(name));
    else if (QAction *button = m_toolButtons.value(name))
        button->setEnabled(hasCommand(name));
}

// Everything managed is switched off first, and then the mode's own list is switched on, so the
// result does not depend on the previous mode. Entries outside the managed and wizard lists, such
// as mnuExit and mnuSQLSource, keep the state buildMenus() gave them.
void frmMain::DrawMenu(int mode)
{
    for (QAction *action : m_toolbarOrder)
        action->setEnabled(false);
    // The result of the lookup is used without a check, so every name in kManagedEntries must have
    // a row in menuTree(), and buildMenus() must have run.
    for (const QString &name : kManagedEntries)
        m_menuActions.value(name)->setEnabled(false);
    m_cmbShemaList->setEnabled(false);

    QStringList enabled;
    switch (mode) {
    // Mode 1 offers nothing but creating or opening a schema.
    case 1:
        enabled = {QStringLiteral("New"), QStringLiteral("Open"), QStringLiteral("mnuCreate"),
                   QStringLiteral("mnuOpen")};
        break;
    // Mode 2 adds saving, the schema's properties and new objects, but nothing that needs an
    // existing object: Delete, Property and Start stay off.
    case 2:
        enabled = {QStringLiteral("New"),       QStringLiteral("Add"),
                   QStringLiteral("Open"),      QStringLiteral("Save"),
                   QStringLiteral("mnuCreate"), QStringLiteral("mnuOpen"),
                   QStringLiteral("mnuSave"),   QStringLiteral("mnuSaveAs"),
                   QStringLiteral("mnuProp"),   QStringLiteral("mnuNewObject")};
        break;
    // Mode 4 is a run in progress: stopping it is the one managed command left.
    case 4:
        enabled = {QStringLiteral("Stop"), QStringLiteral("mnuStop")};
        break;
    case 6:
        // Mode 6 is the opposite of mode 4: everything but Stop. A button or managed entry added
        // to the tables is therefore on in this mode without a change here, as long as it has a
        // command.
        for (const QString &key : m_toolButtons.keys()) {
            if (key != QStringLiteral("Stop"))
                enabled.append(key);
        }
        for (const QString &name : kManagedEntries) {
            if (name != QStringLiteral("mnuStop"))
                enabled.append(name);
        }
        m_cmbShemaList->setEnabled(hasCommand(QStringLiteral("cmbShemaList")));
        break;
    // Mode 5 also ends here, with every managed entry and button off.
    default:
        break;
    }
    for (const QString &name : enabled)
        enableManaged(name);
    // The wizards are open with or without a schema, but never during a run.
    if (mode == 1 || mode == 2 || mode == 6 || mode == 4 || mode == 5) {
        for (const QString &name : kWizardEntries) {
            if (QAction *entry = m_menuActions.value(name))
                entry->setEnabled(mode != 4 && mode != 5 && hasCommand(name));
        }
    }
}
