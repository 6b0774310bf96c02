// Start-up, placement, closing and the exit command of the main window.
#include "fakeports.h"
#include "mainwinfixture.h"

#include "engine/enginestate.h"
#include "schema/decl.h"
#include "ui/main/infopanel.h"
#include "platform/connection.h"
#include "platform/recordset.h"
#include "schema/objects.h"
#include "schema/shemafile.h"
#include "ui/main/filedialog.h"
#include "ui/main/objectlistview.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QLabel>
#include <QHeaderView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;
using platform::PromptRequest;

namespace {

// Drives the main window from creation to closing and compares what it shows, asks and stores with
// expected values. The tests get the window from form(), set up the shared state::schema(), queue
// the answers to the prompts they expect, then act and look at visibility, the changed flag and
// the stored placement. Stored values have to be written before form(), and an answer has to be
// queued before the action that raises its prompt. Sizes are stored in twips while Qt works in
// pixels, so many numbers differ by a factor of 15. The later tests follow a save into a real
// schema file, also where that save fails.
const PromptRequest kExitQuestion{QStringLiteral("Завершить работу программы"),
                                  QStringLiteral("Ворсент данных"), PromptIcon::Question,
                                  PromptButtons::YesNo};

// The name goes between single quotes, as in 'Кадры'. Three answers are possible: Yes saves and
// then closes, No closes unsaved, Cancel keeps the window.
PromptRequest saveQuestion(const QString &name)
{
    return {QStringLiteral("Сохранить схему '") + name + QStringLiteral("'?"),
            QStringLiteral("Сообщение"), PromptIcon::Question, PromptButtons::YesNoCancel};
}

}  // namespace

TEST_F(MainWindowTest, StartUpShowsTheEmptyProgram)
{
    frmMain &main = form();
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Ворсент 1.06"));
    EXPECT_EQ(main.caption(), QStringLiteral("Ворсент 1.06"));
    EXPECT_EQ(main.pbInfo()->lblTitle()->text(), QStringLiteral("Схема конвертирования"));
    EXPECT_EQ(main.pbInfo()->lblInfo(0)->text(), QStringLiteral("(не загружена)"));
    EXPECT_EQ(main.pbInfo()->lblInfo(7)->text(), QStringLiteral("Количество объектов:0"));
    // The placeholder is the schema name itself, not just a label text, so code that reads
    // strShemaName before a load gets this string and not an empty one.
    EXPECT_EQ(state::schema().strShemaName, QStringLiteral("(не загружена)"));

    ObjectListView *list = main.lvObjects();
    ASSERT_EQ(list->columnCount(), 2);
    EXPECT_EQ(list->columnCaption(0), QStringLiteral("Объект конвертирования"));
    EXPECT_EQ(list->columnCaption(1), QStringLiteral("Приоритет"));
    // The twip widths, or wider where the caption needs more in the font in use
    // (fontfit_test.cpp checks the captions).
    EXPECT_EQ(list->columnWidthTwips(0), 5000);
    EXPECT_GE(list->columnWidthTwips(1), 1000);
    // The same widths in pixels: 5000 / 15 is 333.3, rounded to 333, and 1000 / 15 is 66.7,
    // rounded to 67. The second column may be wider, hence the lower bound.
    EXPECT_EQ(list->reportView()->columnWidth(0), 333);
    EXPECT_GE(list->reportView()->columnWidth(1), 67);
    EXPECT_EQ(list->model().rowCount(), 0);

    // The engine object is created once; the type tables are built.
    EXPECT_NE(state::engine().objConvert, nullptr);
    // The size is asserted, not just expected, because the next check reads element 1.
    ASSERT_EQ(state::schema().DestTypes.size(), 2u);
    EXPECT_EQ(state::schema().DestTypes[1].name, QStringLiteral("Подсистемы Телнира"));
    ASSERT_EQ(state::schema().SourceTypes.size(), 3u);

    // Mode 1, and no note window yet.
    EXPECT_TRUE(main.menuAction(QStringLiteral("mnuExit"))->isEnabled());
    EXPECT_FALSE(main.menuAction(QStringLiteral("mnuSave"))->isEnabled());
    EXPECT_FALSE(main.cmbShemaList()->isEnabled());
    EXPECT_EQ(main.noteCount(), 0);
    // Note 0 can be fetched although noteCount() is 0, so the count leaves it out. Index 1 is the
    // first one that throws.
    EXPECT_FALSE(main.note(0)->isVisible());
    EXPECT_THROW(main.note(1), platform::AppError);

    EXPECT_EQ(main.statusPanel(1)->text(), QStringLiteral("Status"));
    EXPECT_FALSE(main.pbCommon()->isVisible());
}

TEST_F(MainWindowTest, ShownWindowLaysOutPanelAndList)
{
    frmMain &main = form();
    main.show();
    // The pending show and layout events have to run first, or the geometry read below could still
    // be that from before the layout.
    QCoreApplication::processEvents();
    EXPECT_EQ(main.pbInfo()->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(main.pbInfo()->width(), 203);
    EXPECT_EQ(main.pbInfo()->height(), main.pbMain()->height() - 3);
    // The list overlaps the panel by one pixel column: the panel is 203 wide and covers x 0 to
    // 202, and the list starts at 202.
    EXPECT_EQ(main.lvObjects()->geometry().topLeft(), QPoint(202, -2));
    // QRect::right() is the last column inside the rectangle, x + width - 1, so this means the
    // list ends flush with the right edge of pbMain.
    EXPECT_EQ(main.lvObjects()->geometry().right(), main.pbMain()->width() - 1);
}

// Stored placement values and the window they give (twips; 15 twips a pixel).
struct PlacementCase {
    // Becomes the last part of the test name, so it has to be unique in the list and made of
    // letters, digits or underscores, as GoogleTest demands.
    const char *name;
    // Settings are kept as text. A key left out stands for a value that was never stored.
    QMap<QString, QString> stored;
    // The expected result, not the input. A width of -1 means that no exact width is expected and
    // the width checks are skipped.
    double left, top, width, height;
};

// GoogleTest finds this overload by argument type and prints the case name in failure messages;
// without it the struct would be dumped as raw bytes.
void PrintTo(const PlacementCase &row, std::ostream *os)
{
    *os << row.name;
}

class PlacementTest : public MainWindowTest,
                      public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(PlacementTest, ReadsThePlacement)
{
    const PlacementCase &row = GetParam();
    // Has to come before form(), so that the values are there when the window reads its placement.
    storePlacement(row.stored);
    frmMain &main = form();
    EXPECT_EQ(main.leftTwips(), row.left);
    EXPECT_EQ(main.topTwips(), row.top);
    if (row.width > 0) {  // else the toolbar decides (FirstStartShowsTheWholeToolbar)
        EXPECT_EQ(main.widthTwips(), row.width);
        // Twips are rounded to the nearest pixel: 9000 / 15 is 600.
        EXPECT_EQ(main.width(), qRound(row.width / 15));
    }
    EXPECT_EQ(main.heightTwips(), row.height);
    // For the default height 6500 / 15 is 433.3, so the window is 433 pixels high while
    // heightTwips() still gives 6500.
    EXPECT_EQ(main.height(), qRound(row.height / 15));
}

// Each value is judged alone. Sizes below 3000 are raised to 3000, so 2000 and 100 both end there.
// Text that is not wholly a number falls back to the default: "12x" gives the width 6500, not 12,
// while the valid height 8000 beside it is kept. An unreadable width gives exactly 6500, whereas a
// missing one leaves the width to the toolbar.
INSTANTIATE_TEST_SUITE_P(
    Stored, PlacementTest,
    ::testing::Values(
        PlacementCase{"NothingStored", {}, 1000, 1000, -1, 6500},
        PlacementCase{"AllStored",
                      {{"MainLeft", "1500"}, {"MainTop", "750"}, {"MainWidth", "9000"},
                       {"MainHeight", "7200"}},
                      1500, 750, 9000, 7200},
        PlacementCase{"BelowTheMinimum",
                      {{"MainWidth", "2000"}, {"MainHeight", "100"}},
                      1000, 1000, 3000, 3000},
        PlacementCase{"NotANumber",
                      {{"MainLeft", "abc"}, {"MainTop", ""}, {"MainWidth", "12x"},
                       {"MainHeight", "8000"}},
                      1000, 1000, 6500, 8000}),
    [](const auto &info) { return std::string(info.param.name); });

// With no stored placement the window opens wide enough for every toolbar button:
// none is moved into the toolbar's overflow menu.
TEST_F(MainWindowTest, FirstStartShowsTheWholeToolbar)
{
    storePlacement({});
    frmMain &main = form();
    main.show();
    // The toolbar decides which buttons fit when it is laid out on screen, so the checks wait
    // until the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QToolBar *toolbar = main.tbToolBar();
    EXPECT_GE(main.widthTwips(), 6500);
    for (QAction *action : toolbar->actions()) {
        // Separators and hidden actions have no visible button that could be cut off.
        if (action->isSeparator() || !action->isVisible())
            continue;
        QWidget *button = toolbar->widgetForAction(action);
        ASSERT_NE(button, nullptr) << action->objectName().toStdString();
        EXPECT_TRUE(button->isVisible()) << action->objectName().toStdString();
        // Both rectangles are in the toolbar's own coordinates, so they can be compared without
        // mapping.
        EXPECT_TRUE(toolbar->rect().contains(button->geometry()))
            << action->objectName().toStdString();
    }
    // This is the object name Qt gives to the button that opens the overflow menu. The loop also
    // passes when the toolbar has no such button.
    for (QToolButton *button : toolbar->findChildren<QToolButton *>(
             QStringLiteral("qt_toolbar_ext_button"), Qt::FindDirectChildrenOnly))
        EXPECT_FALSE(button->isVisible());
}

// Both columns of the object list show at the first start, the priority whole;
// a wider window gives the first column its own width back.
TEST_F(MainWindowTest, FirstStartShowsBothListColumns)
{
    storePlacement({});
    frmMain &main = form();
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QTreeView *report = main.lvObjects()->reportView();
    const QHeaderView *header = report->header();
    ASSERT_EQ(header->count(), 2);
    // Start plus width of the second column is its right edge. Within the viewport, the priority
    // can be read without scrolling sideways.
    EXPECT_LE(header->sectionViewportPosition(1) + header->sectionSize(1),
              report->viewport()->width());
    // The first column may shrink below its 333 pixels to make room, but not below what its
    // caption needs.
    EXPECT_GE(header->sectionSize(0), header->sectionSizeHint(0));
    EXPECT_GE(header->sectionSize(1), header->sectionSizeHint(1));

    // 600 extra pixels leave room for both columns, so the first one has to be back at 5000 / 15,
    // rounded to 333. Staying at the narrowed width would fail here.
    main.resize(main.width() + 600, main.height());
    QCoreApplication::processEvents();
    EXPECT_EQ(header->sectionSize(0), qRound(5000 / 15.0));
}

TEST_F(MainWindowTest, SmallerThanTheMinimumSpringsBack)
{
    frmMain &main = form();
    main.show();
    // 100 by 150 pixels are 1500 by 2250 twips, both under the minimum of 3000, which is 200
    // pixels. No events are processed before the checks, so the limit has to hold as soon as
    // resize() returns.
    main.resize(100, 150);
    EXPECT_EQ(main.width(), 200);
    EXPECT_EQ(main.height(), 200);
    EXPECT_EQ(main.widthTwips(), 3000);
}

TEST_F(MainWindowTest, ClosingWritesThePlacement)
{
    frmMain &main = form();
    main.show();
    QCoreApplication::processEvents();
    // 600 by 500 pixels should be stored as 9000 by 7500 twips.
    main.resize(600, 500);
    QCoreApplication::processEvents();
    ASSERT_TRUE(main.close());
    // 1000 is not a multiple of 15, so it cannot have been worked out from a whole pixel position:
    // 67 pixels would give 1005. An unmoved window has to keep the exact twip value, or it would
    // drift from one start to the next.
    EXPECT_EQ(storedPlacement(QStringLiteral("MainLeft")), QStringLiteral("1000"));
    EXPECT_EQ(storedPlacement(QStringLiteral("MainTop")), QStringLiteral("1000"));
    EXPECT_EQ(storedPlacement(QStringLiteral("MainWidth")), QStringLiteral("9000"));
    EXPECT_EQ(storedPlacement(QStringLiteral("MainHeight")), QStringLiteral("7500"));
}

TEST_F(MainWindowTest, MinimizedWindowLeavesThePlacementAsItWas)
{
    // Top and height are left out on purpose for the check at the end of the test.
    storePlacement({{"MainLeft", "2000"}, {"MainWidth", "7000"}});
    frmMain &main = form();
    main.show();
    main.showMinimized();
    QCoreApplication::processEvents();
    // Without this the test could pass on a platform that ignores showMinimized().
    ASSERT_TRUE(main.isMinimized());
    ASSERT_TRUE(main.close());
    EXPECT_EQ(storedPlacement(QStringLiteral("MainLeft")), QStringLiteral("2000"));
    EXPECT_EQ(storedPlacement(QStringLiteral("MainWidth")), QStringLiteral("7000"));
    // Still missing after the close, which shows that nothing was written. Writing the position in
    // use would have left a value here.
    EXPECT_EQ(storedPlacement(QStringLiteral("MainTop")), QString());
}

TEST_F(MainWindowTest, MaximizedWindowSavesTheMaximizedPlacement)
{
    frmMain &main = form();
    main.showMaximized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(main.isMaximized());
    // Taken before close(), while the window still has its maximized size.
    const QString width = QString::number(main.width() * 15);
    const QString height = QString::number(main.height() * 15);
    // Makes sure the maximized width differs from the default, so that the comparison below can
    // tell the two apart.
    ASSERT_NE(width, QStringLiteral("6500"));
    ASSERT_TRUE(main.close());
    EXPECT_EQ(storedPlacement(QStringLiteral("MainWidth")), width);
    EXPECT_EQ(storedPlacement(QStringLiteral("MainHeight")), height);
}

TEST_F(MainWindowTest, ExitAsksFirstAndNoKeepsTheWindow)
{
    frmMain &main = form();
    main.show();
    // The question is answered inside trigger(), so the answer is queued first.
    prompt.expect(kExitQuestion, PromptAnswer::No);
    main.menuAction(QStringLiteral("mnuExit"))->trigger();
    EXPECT_TRUE(main.isVisible());
    // A refused exit stores no placement; the values appear after the Yes below.
    EXPECT_EQ(storedPlacement(QStringLiteral("MainLeft")), QString());

    prompt.expect(kExitQuestion, PromptAnswer::Yes);
    main.menuAction(QStringLiteral("mnuExit"))->trigger();
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(storedPlacement(QStringLiteral("MainLeft")), QStringLiteral("1000"));
}

TEST_F(MainWindowTest, UnchangedSchemaClosesWithoutAQuestion)
{
    frmMain &main = form();
    main.show();
    // A schema name alone is no reason to ask. The changed flag is not set and no answer is
    // queued.
    state::schema().strShemaName = QStringLiteral("Зарплата");
    EXPECT_TRUE(main.close());
}

TEST_F(MainWindowTest, UnsavedChangesAskBeforeClosing)
{
    frmMain &main = form();
    main.show();
    state::schema().strShemaName = QStringLiteral("Зарплата");
    state::schema().bShemaChanged = true;

    // Cancel keeps the window and its schema; nothing is stored.
    prompt.expect(saveQuestion(QStringLiteral("Зарплата")), PromptAnswer::Cancel);
    // close() goes straight to the save question; the exit question belongs to the menu command.
    EXPECT_FALSE(main.close());
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(storedPlacement(QStringLiteral("MainLeft")), QString());

    // After the exit question the save question follows; No closes unsaved.
    prompt.expect(kExitQuestion, PromptAnswer::Yes);
    prompt.expect(saveQuestion(QStringLiteral("Зарплата")), PromptAnswer::No);
    main.menuAction(QStringLiteral("mnuExit"))->trigger();
    EXPECT_FALSE(main.isVisible());
    // Answering No does not clear the flag, since nothing was saved.
    EXPECT_TRUE(state::schema().bShemaChanged);
}

// A termination signal outside a run closes the window as its close box does:
// no exit question, the save question of an unsaved schema, Cancel keeping both
// the window and the schema (and the next signal is taken the same way).
TEST_F(MainWindowTest, ASignalOutsideARunClosesAsTheCloseBox)
{
    struct Case {
        const char *label;
        bool changed;
        // Not used in the row with an unchanged schema, where no question is queued.
        PromptAnswer answer;  // to the save question
        bool closed;
    };
    const Case cases[] = {
        {"unchanged schema", false, PromptAnswer::No, true},
        {"unsaved, Cancel", true, PromptAnswer::Cancel, false},
        {"unsaved, No", true, PromptAnswer::No, true},
    };
    frmMain &main = form();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // All rows share one window, so it is shown again after a row that closed it.
        main.show();
        state::schema().strShemaName = QStringLiteral("Зарплата");
        state::schema().bShemaChanged = c.changed;
        if (c.changed)
            prompt.expect(saveQuestion(QStringLiteral("Зарплата")), c.answer);
        // The return value tells whether the window really closed, which is false after Cancel.
        EXPECT_EQ(main.closeOnSignal(), c.closed);
        EXPECT_EQ(main.isVisible(), !c.closed);
        EXPECT_EQ(state::schema().bShemaChanged, c.changed);
        // Checked in each pass, so that a question that was never asked is reported under the
        // label of its own row.
        prompt.verifyDone();
    }
}

TEST_F(MainWindowTest, ClosingClosesOtherWindowsNewestFirst)
{
    frmMain &main = form();
    main.show();
    QStringList closed;
    QList<QWidget *> windows;
    for (const char *name : {"first", "second", "third"}) {
        // The Qt::Window flag makes a separate top-level window although main is its parent. The
        // parent also deletes it.
        auto *window = new QWidget(&main, Qt::Window);
        window->setObjectName(QLatin1String(name));
        window->show();
        windows.append(window);
    }
    windows[1]->hide();  // not loaded any more
    // Notes the order in which the windows get their close events. Returning false passes the
    // event on, so the windows still close as usual.
    struct Recorder : QObject {
        QStringList *closed;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Close)
                closed->append(watched->objectName());
            return false;
        }
    } recorder;
    recorder.closed = &closed;
    for (QWidget *window : windows)
        window->installEventFilter(&recorder);

    ASSERT_TRUE(main.close());
    // Created as first, second, third, they close in reverse. The hidden second one gets no close
    // event and is missing from the list.
    EXPECT_EQ(closed, (QStringList{QStringLiteral("third"), QStringLiteral("first")}));
    for (QWidget *window : windows)
        EXPECT_FALSE(window->isVisible());
}

namespace {

// Reads the schema names back through a connection of its own, so the result comes from the file
// and not from memory. GoogleTest's ASSERT macros cannot be used in a function that returns a
// value, so a failed open is reported by EXPECT and gives an empty list. The query sets no order,
// so callers should not rely on one.
QStringList shemaNamesIn(const QString &path)
{
    std::shared_ptr<platform::Connection> cnn;
    EXPECT_TRUE(OpenShemaMDB(path, cnn));
    QStringList names;
    if (!cnn)
        return names;
    auto rs = cnn->openRecordset(QStringLiteral("SELECT SHEMA_NAME FROM shema"));
    for (; !rs->eof(); rs->moveNext())
        names.append(rs->value(0).toString());
    return names;
}

}  // namespace

TEST_F(MainWindowTest, YesSavesIntoTheSchemaFileThenCloses)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("кадры.mdb"));
    ASSERT_TRUE(CreateShemaMDB(path));
    frmMain &main = form();
    main.show();
    SchemaState &schema = state::schema();
    schema.strShemaName = QStringLiteral("Кадры");
    // With a file already set, the save goes there and asks for no path.
    schema.strShemaFile = path;
    schema.nDestType = 1;
    AddObject(QStringLiteral("Отделы"), state::schema().objectList(), 1, QStringLiteral("Local"));
    schema.bShemaChanged = true;

    prompt.expect(saveQuestion(QStringLiteral("Кадры")), PromptAnswer::Yes);
    EXPECT_TRUE(main.close());
    // schema is a reference to the shared state, so it shows the flag as the save left it.
    EXPECT_FALSE(schema.bShemaChanged);
    EXPECT_EQ(shemaNamesIn(path), QStringList{QStringLiteral("Кадры")});
}

TEST_F(MainWindowTest, YesWithoutAFileAsksForOneAndACancelKeepsTheWindow)
{
    frmMain &main = form();
    main.show();
    auto dialog = std::make_unique<ScriptedFileDialog>(QString());
    // The window takes ownership in the next step, so a plain pointer is kept to read what the
    // dialog was asked. It must not be used after the second setCmnDlg(), which replaces the
    // dialog.
    ScriptedFileDialog *asked = dialog.get();
    main.setCmnDlg(std::move(dialog));
    state::schema().strShemaName = QStringLiteral("Новая");
    state::schema().nDestType = 1;
    state::schema().bShemaChanged = true;

    prompt.expect(saveQuestion(QStringLiteral("Новая")), PromptAnswer::Yes);
    // Yes starts the save, the save needs a file, no file is chosen, and so the close is refused
    // too.
    EXPECT_FALSE(main.close());
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(asked->filters, QStringList{QStringLiteral("Файл MDB|*.mdb")});
    EXPECT_TRUE(state::schema().bShemaChanged);
    EXPECT_EQ(storedPlacement(QStringLiteral("MainLeft")), QString());

    // Saved through the dialog, the window closes.
    QTemporaryDir dir;
    // Just a path: no file is created here, so the save has to make the schema file itself.
    const QString path = dir.filePath(QStringLiteral("новая.mdb"));
    main.setCmnDlg(std::make_unique<ScriptedFileDialog>(path));
    prompt.expect(saveQuestion(QStringLiteral("Новая")), PromptAnswer::Yes);
    EXPECT_TRUE(main.close());
    // The chosen path becomes the file of the schema.
    EXPECT_EQ(state::schema().strShemaFile, path);
    EXPECT_EQ(shemaNamesIn(path), QStringList{QStringLiteral("Новая")});
}

TEST_F(MainWindowTest, AFailedSaveKeepsTheWindowOpen)
{
    frmMain &main = form();
    main.show();
    state::schema().strShemaName = QStringLiteral("Кадры");
    // The folder does not exist, so opening the file has to fail.
    state::schema().strShemaFile = QStringLiteral("/nonexistent-folder/кадры.mdb");
    state::schema().nDestType = 1;
    state::schema().bShemaChanged = true;
    prompt.expect(saveQuestion(QStringLiteral("Кадры")), PromptAnswer::Yes);
    prompt.expectAny(PromptAnswer::Ok);  // the file cannot be opened
    prompt.expectAny(PromptAnswer::Ok);
    EXPECT_FALSE(main.close());
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(state::schema().bShemaChanged);
    // last() must not be called on an empty list.
    ASSERT_GE(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.shown().last().text,
              QStringLiteral("Сбой при открытии файла: /nonexistent-folder/кадры.mdb\n\n"
                             "Схему можно сохранить в другой файл командой "
                             "\"Сохранить схему в...\""));
}

// A schema file that cannot be written: the save fails with the hint, the
// schema stays changed, and the exit question comes back every time.
TEST_F(MainWindowTest, AReadOnlySchemaFileKeepsTheChangedFlag)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("кадры.mdb"));
    ASSERT_TRUE(CreateShemaMDB(path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    // The permission bits do not bind the superuser; the immutable flag does.
    bool immutable = false;
    // If the file still counts as writable after the permission change, the immutable flag is
    // tried. Exit code 0 means it was set and has to be removed later.
    if (QFileInfo(path).isWritable())
        immutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
    // Declared after dir, so it runs before the folder is deleted; an immutable file could not be
    // removed. It also runs when the test is skipped or an assertion ends it early.
    const auto unlock = qScopeGuard([&] {
        if (immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
        // Comes after the flag is removed, because permissions of an immutable file cannot be
        // changed.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    });
    {
        // Really opening the file is the deciding test, whatever the permission bits say. The
        // inner block closes the probe before the window uses the file.
        QFile probe(path);
        if (probe.open(QIODevice::ReadWrite))
            GTEST_SKIP() << "the file cannot be made read-only here";
    }
    frmMain &main = form();
    main.show();
    SchemaState &schema = state::schema();
    schema.strShemaName = QStringLiteral("Кадры");
    schema.strShemaFile = path;
    schema.nDestType = 1;
    AddObject(QStringLiteral("Отделы"), state::schema().objectList(), 1, QStringLiteral("Local"));
    schema.bShemaChanged = true;

    // The failure is told once, by the write that failed, with the hint.
    prompt.expectAny(PromptAnswer::Ok);
    main.mnuSave_Click();
    // The menu command asks no save question, so the failure message is the one prompt shown so
    // far.
    ASSERT_EQ(prompt.shown().size(), 1);
    for (const PromptRequest &shown : prompt.shown())
        EXPECT_TRUE(shown.text.endsWith(QStringLiteral("\n\nСхему можно сохранить в другой "
                                                       "файл командой \"Сохранить схему в...\"")))
            << shown.text.toStdString();
    EXPECT_TRUE(schema.bShemaChanged);

    // Closing asks again, and a failing save keeps the window open.
    prompt.expect(saveQuestion(QStringLiteral("Кадры")), PromptAnswer::Yes);
    prompt.expectAny(PromptAnswer::Ok);
    EXPECT_FALSE(main.close());
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(schema.bShemaChanged);
    // The file is still locked here, so No is the answer that lets the window close.
    prompt.expect(saveQuestion(QStringLiteral("Кадры")), PromptAnswer::No);
    EXPECT_TRUE(main.close());
}

TEST(FileDialog, FiltersInQtForm)
{
    // A caption and its pattern, split by a bar, become the caption with the pattern in brackets.
    EXPECT_EQ(FileDialog::qtFilter(QStringLiteral("Файл MDB|*.mdb")),
              QStringLiteral("Файл MDB (*.mdb)"));
    // With several pairs, the semicolon inside a pattern list turns into a space, and the pairs
    // are joined by two semicolons, which is how Qt separates filters.
    EXPECT_EQ(FileDialog::qtFilter(QStringLiteral("DBF|*.dbf;*.DBF|Все|*.*")),
              QStringLiteral("DBF (*.dbf *.DBF);;Все (*.*)"));
}

// The script runner writes its status into the first panel of the status bar.
TEST_F(MainWindowTest, ScriptRunnerStatusGoesToTheFirstPanel)
{
    {
        frmMain &main = form();
        // The setter returns the host that was installed before, so the test swaps in null to
        // learn it and puts it back at once. form() has to come first, since the host is expected
        // to be there once the window exists.
        ScriptRunnerHost *host = setScriptRunnerHost(nullptr);
        ASSERT_NE(host, nullptr);
        setScriptRunnerHost(host);
        host->setStatusText(QStringLiteral("Выполнение скрипта: all.sql"));
        EXPECT_EQ(main.statusPanel(1)->text(), QStringLiteral("Выполнение скрипта: all.sql"));
    }
}
