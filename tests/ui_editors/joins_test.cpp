// Joins: dragging a field onto another source opens the join dialog, the join
// lines, frame moves, mapping by a dropped field, and the join dialog itself.
#include "seams.h"
#include "editorfixture.h"

#include "ui/editors/frmrelation.h"

#include <QComboBox>
#include <QLabel>
#include <QRubberBand>
#include <QScopeGuard>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

namespace {

// Plays field and frame drags on the editor, mostly by calling its mouse and drop handlers in
// gesture order, and in two tests by sending real mouse events to a shown window. A field drop on
// another source leads to the join dialog, which is replaced by a function that builds a real
// frmRelation, fills it in and returns its choice without waiting for a user. The results are read
// from the object's relations, the frame positions and the join lines. The last tests use the
// dialog without the editor.
QStringList itemsOf(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    return items;
}

}  // namespace

// Adds the drag gesture and a replaceable join dialog to the fixture. Sources are numbered from 1
// in the order twoTableObject adds them, EMP then DEPT, while rows in a field list count from 0.
class JoinsTest : public EditorTest {
protected:
    void TearDown() override
    {
        EditorTest::TearDown();
    }
    // Drags field row of frame from onto the field list of frame to.
    void dragField(qint16 from, int row, qint16 to)
    {
        // The press only prepares the drag, the move starts it and the drop ends it, so all three
        // are needed in this order; a press and release without a move leave nothing pending.
        editor->lstSource_MouseDown(from, row);
        editor->lstSource_MouseMove(from, 300);
        editor->lstSource_DragDrop(to, 100, 100);
    }

    using RelationDialog =
        std::function<std::optional<frmRelation::Result>(QWidget *, const frmRelation::Input &)>;
    // The editor calls whatever function is held here when a field lands on another source. An
    // empty result means the dialog was cancelled and no join is added.
    ScopedSeam<RelationDialog> m_relationDialog{frmProp::relationDialog()};
};

TEST_F(JoinsTest, AFieldDroppedOnAnotherSourceAddsAJoinThroughTheDialog)
{
    cIObject &obj = twoTableObject();
    open();
    QStringList seen;
    m_relationDialog.set([&seen](QWidget *owner, const frmRelation::Input &in) {
        frmRelation dialog(in, owner);
        // Recorded before anything is changed: the state in which the editor opens the dialog,
        // with name and tables filled in and both fields unset (-1).
        seen << QString::number(in.mode) << dialog.fldRelation()->text()
             << dialog.cmbLeftTable()->currentText() << dialog.cmbRightTable()->currentText()
             << QString::number(dialog.cmbLeftField()->currentIndex())
             << QString::number(dialog.cmbRightField()->currentIndex());
        // This function also serves the reverse drop at the end of the test. With EMP on the left,
        // index 2 is DEP; with DEPT on the left there are only two fields, so index 1, NAME, is
        // taken.
        dialog.cmbLeftField()->setCurrentIndex(dialog.cmbLeftTable()->currentIndex() == 0 ? 2 : 1);
        dialog.cmbRightField()->setCurrentIndex(0);
        dialog.optLeft()->setChecked(true);
        dialog.btnOK_Click();
        return dialog.chosen();
    });
    dragField(1, 2, 2);
    // Although DEP was the row dragged, the dialog starts with no field chosen: both indexes are
    // -1.
    EXPECT_EQ(seen, (QStringList{"1", "<EMP>-<DEPT>", "EMP", "DEPT", "-1", "-1"}));
    ASSERT_EQ(obj.RelatCount(), 1);
    const RelationRec &join = obj.relation(1);
    EXPECT_EQ(join.SREL_NAME, QStringLiteral("<EMP>-<DEPT>"));
    EXPECT_EQ(join.SREL_LTABLE, 1);
    EXPECT_EQ(join.SREL_RTABLE, 2);
    // The record counts fields from 1 and the combos from 0, so index 2 is stored as 3 (DEP) and
    // index 0 as 1 (CODE).
    EXPECT_EQ(join.SREL_LFIELD, 3);
    EXPECT_EQ(join.SREL_RFIELD, 1);
    // The left join is stored as type 2; elsewhere in these tests 1 shows as inner and 3 as right.
    EXPECT_EQ(join.SREL_TYPE, 2);
    EXPECT_TRUE(editor->btnApply()->isEnabled());
    EXPECT_TRUE(editor->toolButton("SHEMA")->isEnabled());
    // EMP at (500, 990), DEPT at (2395, 90), frames 1395 x 1455.
    EXPECT_EQ(editor->joinLines(), (QList<QLine>{QLine(1895, 1717, 2095, 1717),
                                                  QLine(2095, 1717, 2195, 817),
                                                  QLine(2195, 817, 2395, 817)}));

    // The same ordered pair again is refused; the other direction is accepted.
    prompt.expect({"Объединение невозможно, т.к. таблицы уже были объеденены", "Объединение",
                   PromptIcon::Critical, PromptButtons::Ok},
                  PromptAnswer::Ok);
    dragField(1, 0, 2);
    prompt.verifyDone();
    EXPECT_EQ(obj.RelatCount(), 1);
    dragField(2, 0, 1);
    EXPECT_EQ(obj.RelatCount(), 2);
}

TEST_F(JoinsTest, DropsThatAddNoJoin)
{
    cIObject &obj = twoTableObject();
    open();
    int opened = 0;
    // The counter separates a drop that never reaches the dialog from one where the dialog opens
    // and is cancelled; both leave the object without a join.
    m_relationDialog.set([&opened](QWidget *owner, const frmRelation::Input &in) {
        ++opened;
        frmRelation dialog(in, owner);
        dialog.btnCancel_Click();
        return dialog.chosen();
    });
    dragField(1, 0, 1);  // its own list
    EXPECT_EQ(opened, 0);
    editor->lstSource_MouseDown(1, 0);
    editor->lstSource_MouseMove(1, 300);
    editor->pbFields_DragDrop(9000, 9000);  // the canvas
    EXPECT_EQ(opened, 0);
    dragField(1, 0, 2);  // cancelled
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(obj.RelatCount(), 0);
    // A click without a move starts nothing.
    editor->lstSource_MouseDown(1, 0);
    editor->lstSource_MouseUp(1, Qt::LeftButton);
    // The release drops the pending state set by the press, so a later move cannot turn a finished
    // click into a drag.
    EXPECT_FALSE(editor->fieldDragPending());
}

TEST_F(JoinsTest, AFieldDroppedOnTheGridMapsThatRow)
{
    cIObject &obj = twoTableObject();
    // Row 2 starts with an old mapping, a mark and a type, which shows what the drop replaces
    // (source field, table, output) and what it leaves alone (mark and type).
    obj.setObjectProperty(2, pcSourceFName, QStringLiteral("old"));
    obj.setObjectProperty(2, pcSourceTName, QStringLiteral("X"));
    obj.setObjectProperty(2, pcPriznak, int(prName));
    obj.setObjectProperty(2, pcDestFType, QStringLiteral("adChar"));
    open();
    EXPECT_FALSE(editor->toolButton("SQL")->isEnabled());
    editor->lstSource_MouseDown(1, 1);
    editor->lstSource_MouseMove(1, 300);
    editor->gridQuery_DragDrop(1);  // the widget's second row: field 2
    EXPECT_EQ(obj.ObjectProperty(2, pcSourceFName).toString(), QStringLiteral("FIO"));
    EXPECT_EQ(obj.ObjectProperty(2, pcSourceTName).toString(), QStringLiteral("EMP"));
    EXPECT_TRUE(obj.ObjectProperty(2, pcVisible).toBool());
    EXPECT_EQ(obj.ObjectProperty(2, pcPriznak).toInt(), prName);
    EXPECT_EQ(obj.ObjectProperty(2, pcDestFType).toString(), QStringLiteral("adChar"));
    EXPECT_EQ(editor->gridQuery()->item(1, 1)->text(), QStringLiteral("FIO"));
    EXPECT_TRUE(editor->toolButton("SQL")->isEnabled());

    // Below the last field or outside the rows: nothing.
    for (int row : {-1, 3}) {
        // A drop ends the gesture, so each pass needs a new press and move. Valid widget rows are
        // 0 to 2; -1 and 3 lie just outside.
        editor->lstSource_MouseDown(1, 0);
        editor->lstSource_MouseMove(1, 300);
        editor->gridQuery_DragDrop(row);
    }
    EXPECT_EQ(obj.ObjectProperty(1, pcSourceFName).toString(), QString());
    EXPECT_EQ(obj.ObjectProperty(3, pcSourceFName).toString(), QString());
}

TEST_F(JoinsTest, MovingAFrameRedrawsTheLines)
{
    cIObject &obj = twoTableObject();
    // Joins EMP's third field, DEP, to DEPT's first, CODE, before the editor opens, so the line
    // exists from the start.
    ASSERT_EQ(obj.AddRelation(QStringLiteral("j"), 1, 2, 3, 1, 1), 1);
    open();
    // Grab DEPT's caption 30 twips in, drop it on the canvas left of EMP.
    editor->lblSource_MouseDown(2, 30, 15);
    EXPECT_EQ(editor->nActiveControl(), 2);
    editor->pbFields_DragDrop(130, 3015);
    // The grab offset is taken off the drop point: 130 - 30 = 100 and 3015 - 15 = 3000.
    EXPECT_EQ(editor->frames()[2].left, 100);
    // The line check below builds on this position: DEPT's right edge is 100 + 1395 = 1495 and its
    // middle 3000 + 727 = 3727.
    EXPECT_EQ(editor->frames()[2].top, 3000);
    // Now DEPT stands left: the line leaves DEPT's right edge for EMP's left edge.
    EXPECT_EQ(editor->joinLines(), (QList<QLine>{QLine(1495, 3727, 1695, 3727),
                                                  QLine(1695, 3727, 300, 1717),
                                                  QLine(300, 1717, 500, 1717)}));
    // Dropped on EMP's field list and on EMP's caption.
    editor->lblSource_MouseDown(2, 0, 0);
    editor->lstSource_DragDrop(1, 60, 45);
    // A drop on a list arrives in that list's coordinates. EMP's left edge gives 500 + 60 = 560,
    // and vertically the list starts 255 below the frame's top of 990.
    EXPECT_EQ(editor->frames()[2].left, 560);
    EXPECT_EQ(editor->frames()[2].top, 255 + 990 + 45);
    editor->lblSource_MouseDown(2, 10, 10);
    editor->lblSource_DragDrop(1, 40, 20);
    // The caption starts at the frame's own top, so no 255 is added: 500 + 40 - 10 = 530 and 990 +
    // 20 - 10 = 1000.
    EXPECT_EQ(editor->frames()[2].left, 530);
    EXPECT_EQ(editor->frames()[2].top, 1000);
}

// Dragging a frame by its caption: its outline follows the pointer and goes at
// the drop; a cursor another owner has set stays.
TEST_F(JoinsTest, ADraggedFrameShowsItsOutline)
{
    twoTableObject();
    open();
    editor->resize(800, 640);
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    editor->tbsOptions()->setCurrentIndex(1);
    // Stands for a cursor set by someone else. A drag that restored one override too many would
    // remove it.
    QApplication::setOverrideCursor(Qt::CrossCursor);
    // A failed ASSERT returns from the test early; the guard still takes the cursor off the
    // application-wide stack.
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });

    QLabel *caption = editor->frames()[2].caption;
    QWidget *canvas = editor->frames()[2].frame->parentWidget();
    QTest::mousePress(caption, Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_NE(editor->frameOutline(), nullptr);
    EXPECT_TRUE(editor->frameOutline()->isVisible());
    EXPECT_EQ(editor->frameOutline()->geometry(), editor->frames()[2].frame->geometry());
    const QPoint onCanvas(40, 60);
    const QPoint global = canvas->mapToGlobal(onCanvas);
    // Qt reports a move with the button held as no button in button() and the left one in
    // buttons(), so the event is built that way. Its position is relative to the caption, which
    // receives it.
    QMouseEvent move(QEvent::MouseMove, QPointF(caption->mapFromGlobal(global)), QPointF(global),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(caption, &move);
    // The outline keeps the grab point under the pointer: (40, 60) less (2, 2) puts its corner at
    // (38, 58).
    EXPECT_EQ(editor->frameOutline()->pos(), onCanvas - QPoint(2, 2));
    QTest::mouseRelease(caption, Qt::LeftButton, {}, caption->mapFromGlobal(global));
    EXPECT_FALSE(editor->frameOutline()->isVisible());
    EXPECT_EQ(editor->frames()[2].frame->pos(), onCanvas - QPoint(2, 2));
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
}

// The same mapping as a drop handler call, but through real events, which also covers finding the
// grid row under the pointer.
TEST_F(JoinsTest, MouseGesturesDragAFieldOntoTheGrid)
{
    cIObject &obj = twoTableObject();
    open();
    editor->resize(800, 640);
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    editor->tbsOptions()->setCurrentIndex(1);
    QListWidget *list = editor->frames()[1].list;
    QWidget *viewport = list->viewport();
    const QPoint start = list->visualItemRect(list->item(1)).center();
    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(0, 5)),
                     QPointF(viewport->mapToGlobal(start + QPoint(0, 5))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTableWidget *grid = editor->gridQuery();
    const QPoint target = grid->visualItemRect(grid->item(2, 1)).center();
    // The widget that got the press keeps receiving the mouse until the release. The release
    // therefore goes to the list's viewport, with the grid cell's position translated into its
    // coordinates, even where that lies outside the list.
    const QPoint onList = viewport->mapFromGlobal(grid->viewport()->mapToGlobal(target));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, onList);
    // Widget row 2 is field 3, and list row 1 of EMP is FIO.
    EXPECT_EQ(obj.ObjectProperty(3, pcSourceFName).toString(), QStringLiteral("FIO"));
    EXPECT_EQ(obj.ObjectProperty(3, pcSourceTName).toString(), QStringLiteral("EMP"));
}

TEST_F(JoinsTest, JoinDialogRefusesIncompleteInput)
{
    cIObject &obj = twoTableObject();
    const frmRelation::Input create{1, &obj, 1, 2, {}};
    // Each case spoils one thing in an otherwise complete join: a blank name, the same table on
    // both sides, no left field, no right field. Combo indexes count from 0, so 0 is EMP and 1 is
    // DEPT.
    const struct {
        const char *name;
        int leftTable, rightTable, leftField, rightField;
    } cases[] = {
        {"  ", 0, 1, 0, 0},
        {"j", 0, 0, 0, 0},
        {"j", 0, 1, -1, 0},
        {"j", 0, 1, 0, -1},
    };
    for (const auto &c : cases) {
        frmRelation dialog(create);
        dialog.fldRelation()->setText(QString::fromUtf8(c.name));
        // Tables are set before fields, because a field index refers to the list of the table
        // chosen at that time.
        dialog.cmbLeftTable()->setCurrentIndex(c.leftTable);
        dialog.cmbRightTable()->setCurrentIndex(c.rightTable);
        dialog.cmbLeftField()->setCurrentIndex(c.leftField);
        dialog.cmbRightField()->setCurrentIndex(c.rightField);
        prompt.expect({"Параметры отношения не корректны", "Отношение", PromptIcon::Critical,
                       PromptButtons::Ok},
                      PromptAnswer::Ok);
        dialog.btnOK_Click();
        prompt.verifyDone();
        // OK must leave the dialog unaccepted: 0 is QDialog::Rejected, and no choice is handed
        // out.
        EXPECT_EQ(dialog.result(), 0) << c.name;
        EXPECT_FALSE(dialog.chosen());
    }
    // The window's close box counts as a cancel.
    frmRelation dialog(create);
    dialog.show();
    dialog.close();
    EXPECT_FALSE(dialog.chosen());
}

TEST_F(JoinsTest, JoinDialogBrowsesAndDeletesJoins)
{
    cIObject &obj = twoTableObject();
    // With an alias set, the dialog lists the source as D instead of DEPT.
    obj.setTableProperty(2, pcSourceAlias, 0, QStringLiteral("D"));
    obj.AddRelation(QStringLiteral("first"), 1, 2, 3, 1, 3);
    obj.AddRelation(QStringLiteral("second"), 2, 1, 2, 2, 1);
    // Mode 2 browses existing joins, so OK is off and Delete is on. The dialog deletes through
    // this callback, which passes the join's number, not its name.
    frmRelation dialog({2, &obj, 0, 0, [&obj](qint16 k) { obj.DeleteRelation(QVariant(k)); }});
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Объединение"));
    EXPECT_FALSE(dialog.btnOK()->isEnabled());
    EXPECT_TRUE(dialog.btnDel()->isEnabled());
    EXPECT_TRUE(dialog.fldRelation()->isHidden());
    EXPECT_EQ(itemsOf(dialog.cmbRelation()), (QStringList{"first", "second"}));
    EXPECT_EQ(itemsOf(dialog.cmbLeftTable()), (QStringList{"EMP", "D"}));
    EXPECT_EQ(dialog.cmbLeftTable()->currentText(), QStringLiteral("EMP"));
    EXPECT_EQ(dialog.cmbRightTable()->currentText(), QStringLiteral("D"));
    EXPECT_EQ(dialog.cmbLeftField()->currentText(), QStringLiteral("DEP"));
    EXPECT_EQ(dialog.cmbRightField()->currentText(), QStringLiteral("CODE"));
    EXPECT_TRUE(dialog.optRigth()->isChecked());
    dialog.cmbRelation()->setCurrentIndex(1);
    // The second join runs the other way, from table 2 to table 1, so both sides of the dialog
    // have to change with the selection.
    EXPECT_EQ(dialog.cmbLeftTable()->currentText(), QStringLiteral("D"));
    EXPECT_EQ(dialog.cmbLeftField()->currentText(), QStringLiteral("NAME"));
    EXPECT_TRUE(dialog.optInner()->isChecked());

    prompt.expect({"Удалить объединение second", "Удаление", PromptIcon::Question,
                   PromptButtons::YesNo},
                  PromptAnswer::No);
    dialog.btnDel_Click();
    EXPECT_EQ(obj.RelatCount(), 2);
    prompt.expect({"Удалить объединение second", "Удаление", PromptIcon::Question,
                   PromptButtons::YesNo},
                  PromptAnswer::Yes);
    dialog.btnDel_Click();
    EXPECT_EQ(obj.RelatCount(), 1);
    // The combo is refilled after the deletion and the remaining join becomes current, as the next
    // question already names it.
    EXPECT_EQ(itemsOf(dialog.cmbRelation()), (QStringList{"first"}));
    prompt.expect({"Удалить объединение first", "Удаление", PromptIcon::Question,
                   PromptButtons::YesNo},
                  PromptAnswer::Yes);
    dialog.btnDel_Click();
    EXPECT_EQ(obj.RelatCount(), 0);
    EXPECT_EQ(dialog.cmbRelation()->count(), 0);
    // With no join left there is nothing to describe, so the table selection is emptied as well.
    EXPECT_EQ(dialog.cmbLeftTable()->currentIndex(), -1);
}
