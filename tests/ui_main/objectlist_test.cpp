// The object list: rows made by the schema model, the list operations other
// code calls (ListPosByTag, ChekedShema, NotCheked, SortByProirity), the list's
// events and the status-bar progress.
#include "mainwinfixture.h"

#include "schema/decl.h"
#include "schema/objects.h"
#include "ui/editors/frmprop.h"
#include "ui/main/infopanel.h"
#include "ui/main/objectlistview.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QTreeView>

namespace {

// Adds "Local" objects named after their priorities; returns the list.
ObjectListView &listWithPriorities(frmMain &main, const QList<int> &priorities)
{
    // Object numbers follow the order of the arguments and not the rows: with {7, 5} the object of
    // priority 7 is number 1, although it ends up in the second row.
    for (int priority : priorities)
        AddObject(QStringLiteral("Объект %1").arg(priority), state::schema().objectList(),
                  priority, QStringLiteral("Local"));
    return *main.lvObjects();
}

// Reads one column from top to bottom, so that a test can compare the order of the rows in a
// single check. 0 selects the names, any other value the priority texts.
QStringList column(const ObjectListModel &list, int which)
{
    QStringList texts;
    for (int row = 0; row < list.rowCount(); ++row)
        texts.append(which == 0 ? list.name(row) : list.priorityText(row));
    return texts;
}

}  // namespace

TEST_F(MainWindowTest, RowsCarryTextPriorityAndObject)
{
    ObjectListModel &list = listWithPriorities(form(), {7, 5}).model();
    ASSERT_EQ(list.rowCount(), 2);
    // The list is sorted by priority: the second object stands first.
    EXPECT_EQ(list.name(0), QStringLiteral("Объект 5"));
    EXPECT_EQ(list.priorityText(0), QStringLiteral("5"));
    // The row number and the object number are different things: row 0 holds object 2, the second
    // one added.
    EXPECT_EQ(list.objectIndex(0), 2);
    EXPECT_FALSE(list.isChecked(0));
    EXPECT_TRUE(list.flags(list.index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_EQ(list.data(list.index(0, 1)).toString(), QStringLiteral("5"));
    // Row 2 is one past the end and -1 is before the start; both must throw instead of returning
    // an empty text.
    EXPECT_THROW(list.name(2), platform::AppError);
    EXPECT_THROW(list.name(-1), platform::AppError);
}

TEST_F(MainWindowTest, ListPosByTagFindsTheRowOfTheObject)
{
    ObjectListModel &list = state::schema().objectList();
    // Positions count from 1, so 0 is free to mean that the object is not in the list.
    EXPECT_EQ(ListPosByTag(list, 1), 0);  // empty list
    const QList<qint16> tags = {4, 9, 2};
    // Rows are inserted straight into the model with chosen tags, since the search needs no schema
    // objects behind them.
    for (int i = 0; i < tags.size(); ++i)
        list.insertObject(i, tags[i]);
    struct Case {
        qint16 tag;
        int position;
    };
    // Tag 9 stands in row 1 and gives position 2. Tags 3 and 0 are absent and give 0.
    for (const Case &row : {Case{4, 1}, Case{9, 2}, Case{2, 3}, Case{3, 0}, Case{0, 0}})
        EXPECT_EQ(ListPosByTag(list, row.tag), row.position) << "tag " << row.tag;
}

TEST_F(MainWindowTest, ChekedShemaAndNotCheked)
{
    frmMain &main = form();
    // No rows means that nothing is ticked, so the answer is true here too.
    EXPECT_TRUE(main.NotCheked());  // an empty list
    ObjectListModel &list = listWithPriorities(main, {1, 2, 3}).model();
    EXPECT_TRUE(main.NotCheked());
    // One ticked row is enough to turn the answer, even though the other two stay unticked.
    list.setChecked(1, true);
    EXPECT_FALSE(main.NotCheked());
    main.ChekedShema(true);
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(list.isChecked(row));
    main.ChekedShema(false);
    EXPECT_TRUE(main.NotCheked());
}

TEST_F(MainWindowTest, SortByProirityComparesTheTexts)
{
    frmMain &main = form();
    ObjectListView &view = listWithPriorities(main, {2, 99, 1, 10});
    ObjectListModel &list = view.model();
    // Object 4 was added last but does not stand in the last row, so its row has to be looked up.
    list.setChecked(list.rowOf(4), true);  // priority 10
    // Starts from the icon view, so the check below shows that sorting also brings the table view
    // back.
    main.tbLarge_Click();
    main.SortByProirity();
    // As texts, "10" comes before "2" because the first characters decide; as numbers it would
    // come after.
    EXPECT_EQ(column(list, 1), (QStringList{"1", "10", "2", "99"}));
    EXPECT_EQ(view.view(), ObjectListView::View::Report);
    // Rows keep their objects and checks as they move.
    EXPECT_EQ(list.objectIndex(1), 4);
    // The tick was set on object 4 and must still belong to it in its new row.
    EXPECT_TRUE(list.isChecked(1));
    EXPECT_EQ(list.name(1), QStringLiteral("Объект 10"));
}

// Sorting is on from the start: an added object stands where its priority puts
// it and is the selected row; a changed priority moves its row.
TEST_F(MainWindowTest, AddedObjectStandsWhereItsPriorityPutsIt)
{
    frmMain &main = form();
    ObjectListView &view = listWithPriorities(main, {3, 1});
    ObjectListModel &list = view.model();
    EXPECT_EQ(column(list, 1), (QStringList{"1", "3"}));
    AddObject(QStringLiteral("Объект 2"), list, 2, QStringLiteral("Local"));
    EXPECT_EQ(column(list, 0), (QStringList{"Объект 1", "Объект 2", "Объект 3"}));
    // The new object goes between the other two and not to the end, and the selection has to point
    // to it there.
    EXPECT_EQ(view.selectedRow(), 1);
    EXPECT_EQ(list.objectIndex(view.selectedRow()), 3);
    state::schema().object(2).setCPriority(4);  // "Объект 1"
    // Changing the priority in the schema is followed by this call, which tells the list about it;
    // the new order is checked after it.
    list.objectChanged(2);
    // "Объект 1" now has priority 4 and goes behind the one with 3. The names keep the old
    // numbers, which shows that the rows moved and were not renamed.
    EXPECT_EQ(column(list, 0), (QStringList{"Объект 2", "Объект 3", "Объект 1"}));
    EXPECT_EQ(list.objectIndex(view.selectedRow()), 3);  // the selection moves with its row
}

TEST_F(MainWindowTest, ColumnClickSortsByThatColumn)
{
    frmMain &main = form();
    ObjectListModel &list = state::schema().objectList();
    AddObject(QStringLiteral("Банки"), list, 3, QStringLiteral("Local"));
    AddObject(QStringLiteral("Валюты"), list, 1, QStringLiteral("Local"));
    AddObject(QStringLiteral("Адреса"), list, 2, QStringLiteral("Local"));
    // The header's signal is emitted directly, so the test needs neither a visible window nor the
    // pixel position of the column title.
    emit main.lvObjects()->reportView()->header()->sectionClicked(0);
    EXPECT_EQ(column(list, 0), (QStringList{"Адреса", "Банки", "Валюты"}));
    emit main.lvObjects()->reportView()->header()->sectionClicked(1);
    EXPECT_EQ(column(list, 1), (QStringList{"1", "2", "3"}));
}

TEST_F(MainWindowTest, ItemClickMakesTheRowsObjectCurrent)
{
    frmMain &main = form();
    main.show();
    // Clicking a row fills and shows note 2, so the notes have to exist beforehand.
    main.CreateNoteWindows();
    ObjectListView &list = listWithPriorities(main, {1, 2});
    // Mode 2 leaves the Detail button off. Finding it on after the click proves the change to mode
    // 6.
    main.DrawMenu(2);
    const QRect rect =
        list.reportView()->visualRect(list.model().index(list.model().rowOf(1), 0));
    // visualRect gives viewport coordinates, so the click goes to the viewport and not to the view
    // around it.
    QTest::mouseClick(list.reportView()->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(state::schema().nCurIObject, 1);
    EXPECT_TRUE(main.note(2)->isVisible());
    EXPECT_TRUE(main.note(2)->body()->toPlainText().startsWith(" Наименование: Объект 1\n"));
    EXPECT_TRUE(main.toolButton(QStringLiteral("Detail"))->isEnabled());  // mode 6
}

TEST_F(MainWindowTest, TickingACheckBoxChangesNothingElse)
{
    frmMain &main = form();
    main.show();
    ObjectListView &list = listWithPriorities(main, {1, 2});
    state::schema().nCurIObject = 2;
    main.DrawMenu(2);
    const QRect row = list.reportView()->visualRect(list.model().index(1, 0));
    QStyleOptionViewItem option;
    option.initFrom(list.reportView());
    option.rect = row;
    // Without this flag the style lays the item out as having no check box and would not return a
    // usable rectangle for it.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = list.reportView()->style()->subElementRect(
        QStyle::SE_ItemViewItemCheckIndicator, &option, list.reportView());
    // The click hits the box itself. A click elsewhere in the row would make its object current
    // and switch to mode 6.
    QTest::mouseClick(list.reportView()->viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_TRUE(list.model().isChecked(1));
    EXPECT_EQ(state::schema().nCurIObject, 2);
    EXPECT_FALSE(main.toolButton(QStringLiteral("Detail"))->isEnabled());  // still mode 2
}

TEST_F(MainWindowTest, EnterOpensTheObjectEditorForTheCurrentObject)
{
    frmMain &main = form();
    main.show();
    listWithPriorities(main, {1, 2});
    state::schema().nCurIObject = 1;
    main.lvObjects()->setFocus();
    QString caption;
    int mode = 0;
    // The editor is modal, so the key press below does not return until it is closed. The timer is
    // set first and fires inside the editor's own event loop, where it reads the values and closes
    // the window.
    QTimer::singleShot(0, [&] {
        frmProp *editor = frmProp::instance();
        ASSERT_NE(editor, nullptr);
        caption = editor->windowTitle();
        mode = editor->editMode();
        EXPECT_TRUE(editor->isModal());
        // Ends the modal loop; without it the test would wait forever.
        editor->btnCancel_Click();
    });
    QTest::keyClick(main.lvObjects()->reportView(), Qt::Key_Return);
    EXPECT_EQ(caption, QStringLiteral("Объект 1: объект конвертирования"));
    // 2 is the mode for an existing object; a new one is opened with mode 1.
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(prompt.shown().size(), 0);
    // The schema counts as changed although the editor was cancelled.
    EXPECT_TRUE(state::schema().bShemaChanged);
}

// The arrow keys move the highlight, and the current object follows it.
TEST_F(MainWindowTest, ArrowKeysMoveTheCurrentObject)
{
    frmMain &main = form();
    main.show();
    listWithPriorities(main, {1, 2, 3});
    main.DrawMenu(6);
    QTreeView *view = main.lvObjects()->reportView();
    main.lvObjects()->selectRow(0);
    // selectRow is followed by setting the current object by hand, so both start at row 0 before
    // the keys are pressed.
    state::schema().nCurIObject = state::schema().objectList().objectIndex(0);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(main.lvObjects()->selectedRow(), 2);
    EXPECT_EQ(state::schema().nCurIObject, state::schema().objectList().objectIndex(2));
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(state::schema().nCurIObject, state::schema().objectList().objectIndex(1));

    // Enter and Ctrl+P open the highlighted row's object.
    QStringList captions;
    // Used for both openings. If no editor is open, nothing is recorded, and the comparison at the
    // end fails for want of a caption.
    auto closeEditor = [&captions] {
        if (frmProp *editor = frmProp::instance()) {
            captions.append(editor->windowTitle());
            editor->btnCancel_Click();
        }
    };
    // Each opening needs its own timer, set before the call that blocks.
    QTimer::singleShot(0, closeEditor);
    QTest::keyClick(view, Qt::Key_Return);
    QTimer::singleShot(0, closeEditor);
    main.menuAction(QStringLiteral("mnuObjectProp"))->trigger();  // Ctrl+P
    const QString expected = state::schema().objectList().name(1) + QStringLiteral(": объект конвертирования");
    EXPECT_EQ(captions, QStringList({expected, expected}));
}

TEST_F(MainWindowTest, NewObjectCommandEditsANewObject)
{
    frmMain &main = form();
    main.show();
    // The new-object entry is on in mode 2, while the object properties entry is still off.
    main.DrawMenu(2);
    // Confirmed: the object stays, named as typed.
    QTimer::singleShot(0, [] {
        frmProp *editor = frmProp::instance();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->windowTitle(), QStringLiteral("Новый объект: объект конвертирования"));
        EXPECT_EQ(editor->editMode(), 1);
        // The object already exists under its default name at this point; confirming the editor
        // stores the typed one.
        editor->fldName()->setText(QStringLiteral("Подразделения"));
        editor->btnOK_Click();
    });
    main.menuAction(QStringLiteral("mnuNewObject"))->trigger();
    // The name in row 0 is read next, so an empty list has to stop the test.
    ASSERT_EQ(state::schema().nIObjectCount, 1);
    EXPECT_EQ(state::schema().objectList().name(0), QStringLiteral("Подразделения"));
    EXPECT_TRUE(state::schema().bShemaChanged);
    // Off in mode 2, this entry being on shows that adding the object switched the window to mode
    // 6.
    EXPECT_TRUE(main.menuAction(QStringLiteral("mnuObjectProp"))->isEnabled());

    // Closed without OK and its removal confirmed: it is gone again.
    QTimer::singleShot(0, [] { frmProp::instance()->btnCancel_Click(); });
    // The expected question and its answer must be registered before the command runs, since the
    // question appears while trigger() is still busy.
    prompt.expect({"Удалить объект 'Новый объект'", "", platform::PromptIcon::Question,
                   platform::PromptButtons::YesNo},
                  platform::PromptAnswer::Yes);
    main.toolButton(QStringLiteral("Add"))->trigger();
    prompt.verifyDone();
    // The count had risen to 2 while the editor was open, so 1 means that the unconfirmed object
    // was removed and the first one kept.
    EXPECT_EQ(state::schema().nIObjectCount, 1);
    EXPECT_EQ(state::schema().objectList().rowCount(), 1);
}

TEST_F(MainWindowTest, StatusProgressShowsOneStepMoreThanTheCount)
{
    frmMain &main = form();
    main.show();
    main.ShowStatusProgress(QStringLiteral("Загрузка схемы"), 25);
    EXPECT_EQ(main.statusPanel(1)->text(), QStringLiteral("Загрузка схемы"));
    EXPECT_EQ(main.pbCommon()->minimum(), 0);
    EXPECT_EQ(main.pbCommon()->maximum(), 26);
    EXPECT_EQ(main.progressValue(), 0);
    EXPECT_TRUE(main.pbCommon()->isVisible());
    // The progress bar lies exactly over the second status panel.
    EXPECT_EQ(main.pbCommon()->geometry(), main.statusPanel(2)->geometry());
    main.setProgressValue(main.progressValue() + 1);
    EXPECT_EQ(main.progressValue(), 1);

    main.HideStatusProgress();
    EXPECT_EQ(main.statusPanel(1)->text(), QString());
    EXPECT_FALSE(main.pbCommon()->isVisible());

    main.ShowStatusProgress(QStringLiteral("Проверка схемы"), 0);
    // A count of 0 still gives a range of 0 to 1. With both ends at 0, QProgressBar would show its
    // endless busy state instead of progress.
    EXPECT_EQ(main.pbCommon()->maximum(), 1);
    // The value had reached 1 in the first run, so showing the bar again must set it back.
    EXPECT_EQ(main.progressValue(), 0);
}

TEST_F(MainWindowTest, SchemaListHoldsNamesAndIds)
{
    frmMain &main = form();
    main.addSchemaListItem(QStringLiteral("Бюджет"), 7);
    main.addSchemaListItem(QStringLiteral("Кадры"), 3);
    // The item is chosen by its text, and its id comes along as the item's data: "Кадры" brings 3,
    // although it stands second.
    main.setSchemaListText(QStringLiteral("Кадры"));
    EXPECT_EQ(main.cmbShemaList()->currentText(), QStringLiteral("Кадры"));
    EXPECT_EQ(main.cmbShemaList()->currentData().toInt(), 3);
    main.clearSchemaList();
    EXPECT_EQ(main.cmbShemaList()->count(), 0);
}
