// The menu tree, the toolbar and the command states (DrawMenu).
#include "mainwinfixture.h"

#include "schema/decl.h"
#include "schema/objects.h"
#include "ui/main/objectlistview.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QToolBar>

namespace {

// One menu entry in comparable form, used both for the expected table and for what collect reads
// from the window. The defaulted comparison takes in each field, so a new field must be filled in
// both places or the rows stop matching.
struct MenuRow {
    // Depth in the tree: 1 for an entry of the menu bar itself, one more per submenu. mnuPath sits
    // in mnuSources, which sits in mnuService, so its level is 3.
    int level;
    QString name;
    QString caption;  // empty: a separator
    QString shortcut;
    bool hidden;
    bool operator==(const MenuRow &other) const = default;
};

// GoogleTest prints both sides of a failed EXPECT_EQ through this operator; without it a mismatch
// would show up as raw bytes. QString has no std::ostream output of its own, hence the
// conversions.
std::ostream &operator<<(std::ostream &os, const MenuRow &row)
{
    return os << row.level << ' ' << row.name.toStdString() << " \"" << row.caption.toStdString()
              << "\" " << row.shortcut.toStdString() << (row.hidden ? " hidden" : "");
}

// The rows stand in depth-first order, a parent directly followed by the entries of its submenu,
// because collect produces them that way and the test compares by position. An entry inserted into
// the menu has to be inserted at the same place here.
const QList<MenuRow> kMenuTree = {
    {1, "mnuFile", "&Файл", "", false},
    {2, "mnuCreate", "Созда&ть схему", "", false},
    {2, "mnuOpen", "&Открыть схему...", "Ctrl+O", false},
    {2, "mnuSep1", "", "", false},
    {2, "mnuSave", "&Сохранить схему", "Ctrl+S", false},
    {2, "mnuSaveAs", "Сохранить схему &в...", "", false},
    {2, "mnuSep2", "", "", false},
    {2, "mnuProp", "Свойства схемы...", "", false},
    {2, "mnuSep3", "", "", false},
    {2, "mnuExit", "Вы&ход", "Ctrl+X", false},
    {1, "mnuObject", "&Объект", "", false},
    {2, "mnuNewObject", "Создать &новый...", "Ctrl+N", false},
    {2, "mnuDeleteObject", "У&далить", "", false},
    {2, "mnuSep4", "", "", false},
    {2, "mnuObjectProp", "С&войства...", "Ctrl+P", false},
    {1, "mnuShema", "&Схема", "", false},
    {2, "mnuTestShema", "П&роверить", "Ctrl+T", false},
    {2, "mnuSep4_0", "", "", false},
    {2, "mnuSetFlags", "&Установить флажки", "Ctrl+F", false},
    {2, "mnuUnsetFlags", "С&бросить флажки", "Ctrl+U", false},
    {2, "mnuSep4_1", "", "", false},
    {2, "mnuStart", "&Запустить процесс", "Ctrl+R", false},
    {2, "mnuStop", "&Остановить процесс", "", false},
    {2, "mnuSep5", "", "", false},
    {2, "mnuDiagramm", "&Диаграмма...", "Ctrl+D", false},
    {1, "mnuService", "С&ервис", "", false},
    {2, "mnuSources", "&Источники", "", false},
    {3, "mnuPath", "&Установка путей к источникам...", "", false},
    {3, "mnuTestCodePage", "Проверка &кодовых страниц", "", false},
    {3, "mnuRest", "Сформировать файл &остатков...", "", true},
    {3, "sep6", "", "", true},
    {3, "mnuCorrectAP", "&Сопоставить аналитику 1С и Телнира...", "", true},
    {3, "sep7", "", "", false},
    {3, "mnuSQLSource", "&Настройка SQL Server...", "", false},
    {3, "sep8", "", "", true},
    {3, "mnuBatch", "&Предварительные преобразования...", "", false},
    {2, "mnuDest", "&Приемник", "", false},
    {3, "mnuExecuteScript", "&Выполнить скрипт...", "", false},
    {2, "sep10", "", "", true},
    {2, "mnuWizard", "Мастер", "", false},
    {3, "mnuAksiok", "Настройка сопоставлений для АКСИОК...", "", false},
    {3, "mnuWizardParus", "Перенос остатков по ТМЦ из ПАРУС 4.40...", "", true},
    {3, "mnuWizardParus2", "Перенос остатков по анилитическим счетам из ПАРУС 4.40...", "", true},
    {3, "mnuWizard1C", "Настройка сопоставлений для 1С Бухгалтерия...", "", false},
    {3, "mnuWizardP7", "Перенос остатков по ТМЦ из ПАРУС 7.5...", "", true},
    {2, "sep11", "", "", true},
    {2, "mnuSTable", "Таблицы соответствия", "", false},
    {3, "mnuParus75", "Для ПАРУС 7.50...", "", false},
    {1, "mnuCode", "УСТАНОВИТЬ CODE", "", true},
};

// Appends the entries in pre-order: an action first, then the contents of its submenu one level
// deeper, then its next sibling. Rows are added to the caller's list, so the recursion builds one
// flat list.
void collect(const QList<QAction *> &actions, int level, QList<MenuRow> &rows)
{
    for (QAction *action : actions) {
        // A separator is recorded with an empty caption whatever text it holds, which is how the
        // table marks it. QKeySequence::toString uses the portable form by default, so "Ctrl+O"
        // reads the same on each platform and in each language.
        rows.append({level, action->objectName(), action->isSeparator() ? QString() : action->text(),
                     action->shortcut().toString(), !action->isVisible()});
        // An action without a submenu returns null here, which ends the recursion.
        if (action->menu())
            collect(action->menu()->actions(), level + 1, rows);
    }
}

// The managed menu entries and toolbar buttons each mode enables.
const QStringList kManagedEntries = {
    "mnuCreate",     "mnuOpen",     "mnuSave",     "mnuSaveAs",      "mnuProp",
    "mnuNewObject",  "mnuDeleteObject", "mnuObjectProp", "mnuSetFlags", "mnuUnsetFlags",
    "mnuStart",      "mnuStop",     "mnuDiagramm", "mnuTestShema",   "mnuPath",
    "mnuTestCodePage", "mnuExecuteScript", "mnuParus75"};
// None of these names starts with "mnu". The mode test relies on that prefix to decide whether a
// name is looked up in the menu or on the toolbar.
const QStringList kButtons = {"New",   "Open", "Save",   "Add",    "Property", "Delete",
                              "Start", "Stop", "Shema",  "Detail", "Large",    "Connect"};

// Gives the names without the excluded one, in their old order. A name that is not in the list
// leaves the result equal to the input.
QStringList allBut(const QStringList &names, const QString &excluded)
{
    // removeAll changes the list in place, so it works on a copy and the shared constants stay
    // whole.
    QStringList result = names;
    result.removeAll(excluded);
    return result;
}

// One DrawMenu argument with the names that mode switches on. A managed name missing from the list
// is expected to be off, so an empty list means everything is off.
struct ModeCase {
    int mode;
    QStringList enabled;  // entries, buttons and "cmbShemaList"
};

// The row for mode 6 is computed from kButtons and kManagedEntries, so those must be defined above
// it: constants in one source file are initialised in the order they are written. Modes 0, 3 and 7
// come after mode 6 on purpose of the check: nearly everything is on by then, and an empty row
// passes just when DrawMenu really switches it off.
const QList<ModeCase> kModes = {
    {1, {"New", "Open", "mnuCreate", "mnuOpen"}},
    {2, {"New", "Add", "Open", "Save", "mnuCreate", "mnuOpen", "mnuSave", "mnuSaveAs", "mnuProp",
         "mnuNewObject"}},
    {4, {"Stop", "mnuStop"}},
    {5, {}},
    {6, allBut(kButtons, "Stop") + allBut(kManagedEntries, "mnuStop")
            + QStringList{"cmbShemaList"}},
    {0, {}},
    {3, {}},
    {7, {}},
};

// Entries and buttons whose commands exist; the others stay disabled in every mode.
const QSet<QString> kBuilt = {"Detail",        "Large",         "mnuDiagramm",     "Shema",
                              "mnuPath",       "mnuTestCodePage", "mnuRest", "mnuTestShema",  "mnuExecuteScript",
                              "New",
                              "Open",          "Save",          "Delete",          "Connect",
                              "mnuCreate",     "mnuOpen",       "mnuSave",         "mnuSaveAs",
                              "mnuProp",       "mnuSetFlags",   "mnuUnsetFlags",   "mnuDeleteObject",
                              "cmbShemaList",
                              "mnuStart",      "Start",         "mnuStop",         "Stop",
                              "mnuNewObject",  "Add",           "mnuObjectProp",   "Property"};

}  // namespace

TEST_F(MainWindowTest, MenuTreeHasTheCaptionsShortcutsAndHiddenEntries)
{
    QList<MenuRow> rows;
    collect(form().menuBar()->actions(), 1, rows);
    // Stops the test when the lengths differ, since the loop below indexes both lists with the
    // same counter.
    ASSERT_EQ(rows.size(), kMenuTree.size());
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i], kMenuTree[i]) << "row " << i;
    // The table has no column for the enabled state, so the visible but disabled mnuBatch is
    // checked by itself.
    EXPECT_FALSE(form().menuAction(QStringLiteral("mnuBatch"))->isEnabled());
}

TEST_F(MainWindowTest, ToolbarButtonsInGroups)
{
    // The layout is gathered into one string, with a bar for each separator, so that a failure
    // shows the whole order and grouping at once.
    QStringList layout;
    for (QAction *action : form().toolbarActions())
        layout.append(action->isSeparator() ? QStringLiteral("|") : action->objectName());
    EXPECT_EQ(layout.join(' '), QStringLiteral("New Open Save | Add Property Delete | Start Stop "
                                               "| Shema | Detail Large | Connect"));
    const QMap<QString, QString> tooltips = {
        {"New", "Создать схему"},
        {"Open", "Открыть файл со схемой"},
        {"Save", "Сохранить схему в файле"},
        {"Add", "Создать объект конвертирования"},
        {"Property", "Свойства объекта конвертирования"},
        {"Delete", "Удалить объект конвертирования"},
        {"Start", "Запустить процесс конвертирования"},
        {"Stop", "Остановить процесс конвертирования"},
        {"Shema", "Диаграмма"},
        {"Detail", "Вид - Таблица"},
        {"Large", "Вид - Крупные значки"},
        {"Connect", "Установить соединение с приемником"},
    };
    for (auto it = tooltips.cbegin(); it != tooltips.cend(); ++it) {
        EXPECT_EQ(form().toolButton(it.key())->toolTip(), it.value()) << it.key().toStdString();
        // A null icon would leave the button without a picture even though its tooltip is right.
        EXPECT_FALSE(form().toolButton(it.key())->icon().isNull());
    }
    // The schema list sits right of the buttons.
    QToolBar *bar = form().tbToolBar();
    form().resize(1200, 600);  // wide enough for the whole toolbar
    // Geometry is settled by the layout when the window is shown; before that the positions
    // compared below would mean nothing.
    form().show();
    const QList<QAction *> onBar = bar->actions();
    // The combo box is a widget placed on the bar, so the bar holds an action for it. Finding it
    // through the last action proves that nothing follows it.
    EXPECT_EQ(bar->widgetForAction(onBar.constLast()), form().cmbShemaList());
    EXPECT_GT(onBar.indexOf(onBar.constLast()),
              onBar.indexOf(form().toolButton(QStringLiteral("Connect"))));
    const QWidget *connect = bar->widgetForAction(form().toolButton(QStringLiteral("Connect")));
    // The pointer is dereferenced next, and widgetForAction returns null for an action that has no
    // widget on the bar.
    ASSERT_NE(connect, nullptr);
    // Order in the action list alone would not show the position on screen, so the pixels are
    // compared too. Both widgets are children of the bar and share its coordinates.
    EXPECT_GT(form().cmbShemaList()->geometry().left(), connect->geometry().right());
}

TEST_F(MainWindowTest, DrawMenuEnablesByModeOnlyWhatIsBuilt)
{
    frmMain &main = form();
    for (const ModeCase &row : kModes) {
        // The same window goes through the modes one after another, so each call starts from the
        // state the previous mode left.
        main.DrawMenu(row.mode);
        for (const QString &name : kManagedEntries + kButtons) {
            // The prefix selects the lookup: "mnuOpen" is a menu entry, "Open" a toolbar button.
            QAction *action = name.startsWith(QStringLiteral("mnu")) ? main.menuAction(name)
                                                                       : main.toolButton(name);
            ASSERT_NE(action, nullptr) << name.toStdString();
            // Both conditions are needed. In mode 6 the row lists mnuParus75, but kBuilt does not
            // contain it, so it is still expected to be disabled.
            const bool expected = row.enabled.contains(name) && kBuilt.contains(name);
            EXPECT_EQ(action->isEnabled(), expected)
                << "mode " << row.mode << ' ' << name.toStdString();
        }
        // The schema list is a widget and not an action, so the loop above cannot cover it. It is
        // on in mode 6 alone.
        EXPECT_EQ(main.cmbShemaList()->isEnabled(),
                  row.enabled.contains("cmbShemaList") && kBuilt.contains("cmbShemaList"))
            << "mode " << row.mode;
        // Separators are actions as well, and DrawMenu must leave them disabled in each mode.
        for (QAction *action : main.toolbarActions()) {
            if (action->isSeparator()) {
                EXPECT_FALSE(action->isEnabled()) << "mode " << row.mode;
            }
        }
    }
}

TEST_F(MainWindowTest, DrawMenuNeverTouchesTheOtherEntries)
{
    frmMain &main = form();
    const QStringList untouched = {"mnuExit",   "mnuSQLSource",
                                   "mnuBatch",  "mnuRest",      "mnuCorrectAP", "mnuWizardParus",
                                   "mnuWizardParus2", "mnuWizardP7", "mnuCode", "mnuFile",
                                   "mnuObject", "mnuShema",     "mnuService", "mnuSources",
                                   "mnuDest",   "mnuWizard",    "mnuSTable"};
    // For each name the pair holds the enabled state first and the visible state second, as they
    // were before the test changed anything.
    QMap<QString, QPair<bool, bool>> before;
    for (const QString &name : untouched)
        before.insert(name, {main.menuAction(name)->isEnabled(), main.menuAction(name)->isVisible()});
    EXPECT_TRUE(before.value("mnuExit").first);

    // Both values are needed: starting from false reveals an entry that DrawMenu switches on,
    // starting from true one that it switches off.
    for (bool probe : {false, true}) {
        // Whatever state they are in, DrawMenu leaves it.
        for (const QString &name : untouched)
            main.menuAction(name)->setEnabled(probe);
        // The state is set once before this loop and not again for each mode, so a change made by
        // any mode would still be seen in the following ones.
        for (const ModeCase &row : kModes) {
            main.DrawMenu(row.mode);
            for (const QString &name : untouched) {
                // A hidden action reads as disabled whatever it was given.
                const bool visible = before.value(name).second;
                // With probe true, mnuExit is expected on while the hidden mnuRest still reads as
                // off. With probe false both are off.
                EXPECT_EQ(main.menuAction(name)->isEnabled(), probe && visible)
                    << "mode " << row.mode << ' ' << name.toStdString();
                EXPECT_EQ(main.menuAction(name)->isVisible(), visible);
            }
        }
    }
}

TEST_F(MainWindowTest, WizardEntriesAreOnInEveryStateButARun)
{
    // The two commands add 1 and 10, so the total tells which of them ran: 11 means once each,
    // while 2 or 20 would mean one entry started the wrong command twice.
    int opened = 0;
    // Commands are installed through a static function, before this test first asks for the form.
    // The entries are then expected to be on without any DrawMenu call.
    frmMain::installCommand(QStringLiteral("mnuAksiok"), [&](frmMain &) { ++opened; });
    frmMain::installCommand(QStringLiteral("mnuWizard1C"), [&](frmMain &) { opened += 10; });
    frmMain &main = form();
    const QStringList wizards = {"mnuAksiok", "mnuWizard1C"};
    for (const QString &name : wizards)
        EXPECT_TRUE(main.menuAction(name)->isEnabled()) << name.toStdString();
    struct Case {
        int mode;
        bool on;
    };
    // The expected state flips at each step, so a DrawMenu call that changed nothing would fail on
    // the next case. Mode 6 stands last because the entries must be enabled for the triggers
    // below.
    for (const Case &c : {Case{5, false}, Case{1, true}, Case{4, false}, Case{2, true},
                          Case{5, false}, Case{6, true}}) {
        main.DrawMenu(c.mode);
        for (const QString &name : wizards) {
            EXPECT_EQ(main.menuAction(name)->isEnabled(), c.on)
                << "mode " << c.mode << ' ' << name.toStdString();
        }
    }
    // QAction ignores trigger() while it is disabled, so these calls count just because the last
    // mode left both entries on.
    main.menuAction(QStringLiteral("mnuAksiok"))->trigger();
    main.menuAction(QStringLiteral("mnuWizard1C"))->trigger();
    EXPECT_EQ(opened, 11);
    // The installed commands hold a reference to the local counter and are not tied to this form,
    // so they must go before the function returns. The test after this one also expects that no
    // wizard command is installed.
    frmMain::removeInstalledCommands();
}

TEST_F(MainWindowTest, WizardEntriesWithoutACommandStayOff)
{
    frmMain &main = form();
    // These are the modes in which the previous test finds the entries on, so here the missing
    // command is what keeps them off.
    for (int mode : {1, 2, 6}) {
        main.DrawMenu(mode);
        EXPECT_FALSE(main.menuAction(QStringLiteral("mnuAksiok"))->isEnabled());
        EXPECT_FALSE(main.menuAction(QStringLiteral("mnuWizard1C"))->isEnabled());
    }
}

TEST_F(MainWindowTest, ViewButtonsSwitchTheListView)
{
    frmMain &main = form();
    // Mode 6 enables both view buttons; in the other modes a trigger on them would be ignored.
    main.DrawMenu(6);
    main.toolButton(QStringLiteral("Large"))->trigger();
    EXPECT_EQ(main.lvObjects()->view(), ObjectListView::View::Icon);
    main.toolButton(QStringLiteral("Detail"))->trigger();
    EXPECT_EQ(main.lvObjects()->view(), ObjectListView::View::Report);
}

TEST_F(MainWindowTest, ToolbarClickSelectsTheCurrentObjectAgain)
{
    frmMain &main = form();
    AddObject(QStringLiteral("Сотрудники"), state::schema().objectList(), 1, QStringLiteral("Local"));
    AddObject(QStringLiteral("Отделы"), state::schema().objectList(), 2, QStringLiteral("Local"));
    main.DrawMenu(6);
    // The current object and the highlighted row are made to disagree: object 1 is current while
    // the row of object 2 is selected. Set the other way round, the click would have nothing to
    // correct.
    state::schema().nCurIObject = 1;
    main.lvObjects()->selectRow(state::schema().objectList().rowOf(2));
    main.toolButton(QStringLiteral("Large"))->trigger();
    // The click moves the highlight back to the current object, and the current object does not
    // follow the highlight.
    EXPECT_EQ(main.lvObjects()->selectedRow(), state::schema().objectList().rowOf(1));
    EXPECT_EQ(state::schema().objectList().name(main.lvObjects()->selectedRow()),
              QStringLiteral("Сотрудники"));
}

TEST_F(MainWindowTest, ShortcutOfADisabledEntryDoesNothing)
{
    frmMain &main = form();
    main.show();
    QAction *start = main.menuAction(QStringLiteral("mnuStart"));
    // Confirms that Ctrl+R belongs to this entry; otherwise the key press below would prove
    // nothing.
    EXPECT_EQ(start->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
    bool triggered = false;
    QObject::connect(start, &QAction::triggered, [&triggered] { triggered = true; });
    // No DrawMenu call has enabled the entry, so Qt must not deliver its shortcut.
    QTest::keyClick(&main, Qt::Key_R, Qt::ControlModifier);
    EXPECT_FALSE(triggered);
}
