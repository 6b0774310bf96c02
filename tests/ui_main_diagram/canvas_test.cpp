// The diagram window: opening, the free-slot rule of AddItem, SavePosition,
// ControlIndex, the scale control, the font rule and the layout.
#include "diagramfixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QToolBar>

namespace {

// Opens the diagram window on objects of the global schema and checks where boxes land, how
// zooming redraws them and what is written back to the objects. Lengths are in twips, 15 to a
// pixel; box rectangles follow the current zoom, while the objects keep their positions at 100 %.
// Objects are added before the first call of diagram(), since that call builds the window and its
// boxes and later calls return the same window. Tests that place boxes by hand start with hidden
// objects and then use AddItem.
struct Placed {
    double left, top;
};

// Walks the boxes in the order of boxIndices, so the result can be compared entry by entry with a
// list of expected slots. The values are those drawn at the current zoom.
QList<Placed> positions(const frmShema &shema)
{
    QList<Placed> result;
    for (qint16 k : shema.boxIndices())
        result.append({shema.boxRect(k).left, shema.boxRect(k).top});
    return result;
}

// Setting the edit text alone applies nothing; the Return key sent to the line edit is what makes
// the window read it.
void typeScale(frmShema &shema, const QString &text)
{
    shema.cmbScale()->setEditText(text);
    QTest::keyClick(shema.cmbScale()->lineEdit(), Qt::Key_Return);
}

}  // namespace

TEST_F(DiagramTest, OpensWithABoxPerShownObjectAtTheFreeSlots)
{
    addObject(QStringLiteral("Подразделения"));
    addObject(QStringLiteral("Скрытый"), kLocationLocal, false);
    addObject(QStringLiteral("Должности"));
    addObject(QStringLiteral("Сотрудники"), kLocationLocal, true, 7000, 0);  // left only
    addObject(QStringLiteral("Отпуска"), kLocationExternal, true, 0, 3000);   // top only

    frmShema &shema = diagram();
    EXPECT_EQ(shema.windowTitle(), QStringLiteral("Связь между объектами"));
    EXPECT_EQ(shema.cmbScale()->currentText(), QStringLiteral("100%"));
    EXPECT_DOUBLE_EQ(shema.nScale, 100);
    EXPECT_DOUBLE_EQ(shema.nScaleRatio, 1);
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // The canvas is two screens wide and high. The expected size is worked out from the real
    // screen, so the test does not depend on its resolution.
    EXPECT_DOUBLE_EQ(shema.nShemaWidth, 2 * 15.0 * screen.width());
    EXPECT_DOUBLE_EQ(shema.nShemaHeight, 2 * 15.0 * screen.height());

    // Boxes in object order; the slot moves on for every box, stored or not.
    ASSERT_EQ(shema.boxIndices(), (QList<qint16>{1, 2, 3, 4}));
    // Object indices, not box indices: object 2 is hidden and gets no box, so box 2 stands for
    // object 3 and the numbers differ from there on.
    const QList<qint16> tags = {1, 3, 4, 5};
    // The next left is the left of the previous box plus its width of 1505 and a gap of 500: 500,
    // then 2505. The third box has 7000 stored, so the fourth gets 7000 + 1505 + 500 = 9005. A
    // stored 0 counts as no position, for each coordinate by itself: the third box takes the
    // slot's top of 200, the fourth keeps 3000.
    const QList<Placed> expected = {{500, 200}, {2505, 200}, {7000, 200}, {9005, 3000}};
    for (int i = 0; i < 4; ++i) {
        const qint16 k = shema.boxIndices().at(i);
        EXPECT_EQ(shema.boxTag(k), tags.at(i));
        EXPECT_DOUBLE_EQ(shema.boxRect(k).left, expected.at(i).left) << "box " << k;
        EXPECT_DOUBLE_EQ(shema.boxRect(k).top, expected.at(i).top) << "box " << k;
        EXPECT_DOUBLE_EQ(shema.boxRect(k).width, 1505);
        EXPECT_DOUBLE_EQ(shema.boxRect(k).height, 1050);
        // The positions are written back into the objects.
        EXPECT_FLOAT_EQ(object(tags.at(i)).Left(), expected.at(i).left);
        EXPECT_FLOAT_EQ(object(tags.at(i)).Top(), expected.at(i).top);
    }
    EXPECT_FALSE(object(2).InDiagramma());
    // 0 is the answer for an object without a box, as box indices start at 1.
    EXPECT_EQ(shema.ControlIndex(2), 0);
    EXPECT_EQ(shema.ControlIndex(4), 3);
    // The last box added is active; box commands on, relation commands off.
    EXPECT_EQ(shema.nActiveItem, 4);
    EXPECT_TRUE(shema.toolButton(QStringLiteral("Delete"))->isEnabled());
    EXPECT_TRUE(shema.menuItem(QStringLiteral("mnuDelete"))->isEnabled());
    EXPECT_FALSE(shema.menuItem(QStringLiteral("mnuRelProperty"))->isEnabled());
    EXPECT_FALSE(shema.menuItem(QStringLiteral("mnuDeleteRel"))->isEnabled());
    // Opening the diagram changes nothing.
    EXPECT_FALSE(state::schema().bShemaChanged);
}

TEST_F(DiagramTest, OpensWithoutBoxesInModeFour)
{
    addObject(QStringLiteral("Подразделения"), kLocationLocal, false);
    frmShema &shema = diagram();
    EXPECT_TRUE(shema.boxIndices().isEmpty());
    // No box is active. Adding stays possible, but the commands that need a box are off.
    EXPECT_EQ(shema.nActiveItem, 0);
    EXPECT_TRUE(shema.toolButton(QStringLiteral("Add"))->isEnabled());
    EXPECT_FALSE(shema.toolButton(QStringLiteral("Delete"))->isEnabled());
    EXPECT_FALSE(shema.toolButton(QStringLiteral("Property"))->isEnabled());
    EXPECT_FALSE(shema.menuItem(QStringLiteral("mnuDelete"))->isEnabled());
}

TEST_F(DiagramTest, AddItemWrapsRowsOnANarrowCanvasAndReusesFreedIndices)
{
    // Hidden objects get no box on opening, so the canvas can be narrowed before the first one is
    // placed.
    for (int i = 1; i <= 7; ++i)
        addObject(QStringLiteral("Объект %1").arg(i), kLocationLocal, false);
    frmShema &shema = diagram();
    shema.nShemaWidth = 9000;  // rows wrap when the next left passes 8000
    for (qint16 i = 1; i <= 6; ++i)
        shema.AddItem(i);
    // After the fourth box the next left would be 6515 + 1505 + 500 = 8520, past 8000, so the
    // fifth starts a new row at left 500. Its top is 200 + 1050 + 200 = 1450: the old top, the box
    // height and a gap of 200.
    const QList<Placed> expected = {{500, 200},  {2505, 200}, {4510, 200},
                                    {6515, 200}, {500, 1450}, {2505, 1450}};
    const QList<Placed> placed = positions(shema);
    ASSERT_EQ(placed.size(), expected.size());
    for (int i = 0; i < placed.size(); ++i) {
        EXPECT_DOUBLE_EQ(placed[i].left, expected[i].left) << "box " << i + 1;
        EXPECT_DOUBLE_EQ(placed[i].top, expected[i].top) << "box " << i + 1;
    }
    EXPECT_EQ(shema.nActiveItem, 6);
    EXPECT_TRUE(object(6).InDiagramma());

    // Taking box 2 off frees its index; the next box takes it, placed after box 1.
    shema.DeleteObject(2);
    EXPECT_EQ(shema.pbObject(2), nullptr);
    // Deleting the box leaves none active; the selection does not jump to a neighbour.
    EXPECT_EQ(shema.nActiveItem, 0);
    qint16 seventh = 7;
    shema.AddItem(seventh);
    EXPECT_EQ(shema.ControlIndex(7), 2);
    // Counted from box 1, the one before the freed index: 500 + 1505 + 500.
    EXPECT_DOUBLE_EQ(shema.boxRect(2).left, 2505);
    EXPECT_DOUBLE_EQ(shema.boxRect(2).top, 1450);  // the top of the latest slot
    // Object 2 keeps its position for a later return.
    EXPECT_FALSE(object(2).InDiagramma());
    EXPECT_FLOAT_EQ(object(2).Left(), 2505);
}

TEST_F(DiagramTest, AddItemGoesBackToTheTopOnAShortCanvas)
{
    addObject(QStringLiteral("A"), kLocationLocal, false);
    addObject(QStringLiteral("B"), kLocationLocal, false);
    frmShema &shema = diagram();
    // The limit for the next left is the width less 1000, here 2000. The second box would start at
    // 2505 and so has to open a new row.
    shema.nShemaWidth = 3000;
    shema.nShemaHeight = 1800;
    qint16 a = 1, b = 2;
    shema.AddItem(a);
    shema.AddItem(b);  // new row at 1450 > 1800 - 400: back to 200, over box 1
    EXPECT_DOUBLE_EQ(shema.boxRect(2).left, 500);
    EXPECT_DOUBLE_EQ(shema.boxRect(2).top, 200);
}

TEST_F(DiagramTest, SavePositionWritesTheObjectAndIgnoresIndexZero)
{
    addObject(QStringLiteral("A"), kLocationLocal, false, 10, 20);
    frmShema &shema = diagram();
    // A fraction and a negative value are both kept as given; the position is not rounded or held
    // inside the canvas.
    shema.SavePosition(1, 1234.5, -60);
    EXPECT_FLOAT_EQ(object(1).Left(), 1234.5);
    EXPECT_FLOAT_EQ(object(1).Top(), -60);
    shema.SavePosition(0, 1, 1);  // nothing, and no error
    EXPECT_FLOAT_EQ(object(1).Left(), 1234.5);
}

TEST_F(DiagramTest, ScaleTextsAreCheckedAndApplied)
{
    addObject(QStringLiteral("A"));
    frmShema &shema = diagram();
    // The rows run on one window, so each starts from the scale the row before left. The ratio is
    // new scale by old scale: 60 / 100 = 0.6, 30 / 60 = 0.5, then 100 / 30. A refused text leaves
    // the last ratio as it was and does not set it to 1.
    const struct {
        const char *typed;
        const char *shown;
        double scale;
        double ratio;
    } steps[] = {
        {"60", "60%", 60, 0.6},
        {"120", "60%", 60, 0.6},     // out of range: the current scale again
        {"abc", "60%", 60, 0.6},     // no number
        {"24,9", "60%", 60, 0.6},
        {"30,5", "30%", 30, 0.5},    // read up to the comma
        {"100%", "100%", 100, 100.0 / 30},
        {"100", "100%", 100, 1},     // the same scale again: ratio 1
    };
    for (const auto &step : steps) {
        typeScale(shema, QString::fromUtf8(step.typed));
        // An accepted number is shown with a percent sign even when it was typed without one.
        EXPECT_EQ(shema.cmbScale()->currentText(), QString::fromUtf8(step.shown)) << step.typed;
        EXPECT_DOUBLE_EQ(shema.nScale, step.scale) << step.typed;
        EXPECT_DOUBLE_EQ(shema.nScaleRatio, step.ratio) << step.typed;
    }
    // An empty text does nothing at all.
    shema.cmbScale()->setEditText(QString());
    shema.cmbScale_Click();
    // Unlike a wrong text, an empty one is not replaced by the current scale.
    EXPECT_EQ(shema.cmbScale()->currentText(), QString());
    EXPECT_DOUBLE_EQ(shema.nScale, 100);
}

TEST_F(DiagramTest, ScaleChangesSizesPositionsAndStoredPositions)
{
    addObject(QStringLiteral("A"), kLocationLocal, true, 2000, 1000);
    addObject(QStringLiteral("B"), kLocationLocal, true, 6000, 3000);
    relate(1, 2);
    frmShema &shema = diagram();
    const double width = shema.nShemaWidth;
    // The ratio compares with the step before, the factor with 100 %. Going from 50 % to 25 % has
    // the ratio 0.5 but the factor 0.25, so the width is 1505 * 0.25 = 376.25; going back to 100 %
    // has the ratio 4.
    const struct {
        const char *item;
        double ratio, itemWidth, itemHeight, factor;
    } steps[] = {
        {"50%", 0.5, 752.5, 525, 0.5},
        {"25%", 0.5, 376.25, 262.5, 0.25},
        {"100%", 4, 1505, 1050, 1},
    };
    for (const auto &step : steps) {
        const int index = shema.cmbScale()->findText(QString::fromUtf8(step.item));
        shema.cmbScale()->setCurrentIndex(index);
        // Choosing an entry from code does not emit textActivated, so it is sent by hand to stand
        // for the user's choice.
        emit shema.cmbScale()->textActivated(shema.cmbScale()->currentText());
        EXPECT_DOUBLE_EQ(shema.nScaleRatio, step.ratio) << step.item;
        EXPECT_DOUBLE_EQ(shema.nItemWidth, step.itemWidth) << step.item;
        EXPECT_DOUBLE_EQ(shema.nItemHeight, step.itemHeight) << step.item;
        EXPECT_DOUBLE_EQ(shema.nShemaWidth, width * step.factor) << step.item;
        EXPECT_DOUBLE_EQ(shema.boxRect(1).width, step.itemWidth);
        EXPECT_DOUBLE_EQ(shema.boxRect(2).left, 6000 * step.factor) << step.item;
        EXPECT_DOUBLE_EQ(shema.boxRect(2).top, 3000 * step.factor) << step.item;
        // The objects keep their positions at 100 %: the zoom only draws.
        EXPECT_FLOAT_EQ(object(1).Left(), 2000) << step.item;
        EXPECT_FLOAT_EQ(object(2).Top(), 3000) << step.item;
        // The surface itself is sized in pixels, hence the division by 15.
        EXPECT_EQ(shema.pbShema()->width(), qRound(width * step.factor / 15));
    }

    // A box moved at 50 % is kept at its 100 % position.
    typeScale(shema, QStringLiteral("50"));
    // The box is taken at its top left corner, so the drop point becomes its new position. At 50 %
    // a drop at 1500, 750 is stored as 3000, 1500.
    shema.pbObject_MouseDown(1, Qt::LeftButton, 0, 0);
    shema.pbShema_DragDrop(1500, 750);
    EXPECT_DOUBLE_EQ(shema.boxRect(1).left, 1500);
    EXPECT_FLOAT_EQ(object(1).Left(), 3000);
    EXPECT_FLOAT_EQ(object(1).Top(), 1500);
    // The other box is drawn at 3000 now; its object must keep 6000 and not take over the drawn
    // value.
    EXPECT_FLOAT_EQ(object(2).Left(), 6000);
    // A diagram opened again (always at 100 %) shows the 100 % layout.
    frmShema again;
    EXPECT_DOUBLE_EQ(again.boxRect(again.ControlIndex(1)).left, 3000);
    EXPECT_DOUBLE_EQ(again.boxRect(again.ControlIndex(2)).top, 3000);
}

TEST_F(DiagramTest, AfterZoomingBackTheSlotsAreThoseOfFullScale)
{
    addObject(QStringLiteral("A"), kLocationLocal, false);
    addObject(QStringLiteral("B"), kLocationLocal, false);
    addObject(QStringLiteral("C"), kLocationLocal, false);
    frmShema &shema = diagram();
    typeScale(shema, QStringLiteral("50"));
    typeScale(shema, QStringLiteral("100"));
    // The scale is 100 again but the last ratio is 2. Slots worked out with the ratio instead of
    // the scale would come out twice as far apart, which the next checks would show.
    ASSERT_DOUBLE_EQ(shema.nScaleRatio, 2);
    qint16 a = 1, b = 2;
    shema.AddItem(a);
    shema.AddItem(b);
    EXPECT_DOUBLE_EQ(shema.boxRect(1).left, 500);
    EXPECT_DOUBLE_EQ(shema.boxRect(1).top, 200);
    EXPECT_DOUBLE_EQ(shema.boxRect(2).left, 500 + 1505 + 500);
    // At 50 % the gaps are drawn at half, and the object is kept at 100 %.
    typeScale(shema, QStringLiteral("50"));
    qint16 c = 3;
    shema.AddItem(c);
    // At full scale the third slot is 2505 + 1505 + 500 = 4510. Drawn at 50 % that is 2255, made
    // up of 4010 * 0.5 and half the gap, 250.
    EXPECT_DOUBLE_EQ(shema.boxRect(3).left, (500 + 1505 + 500 + 1505) * 0.5 + 250);
    EXPECT_FLOAT_EQ(object(3).Left(), 500 + 1505 + 500 + 1505 + 500);
    EXPECT_FLOAT_EQ(object(3).Top(), 200);
}

TEST_F(DiagramTest, ControlIndexFindsTheFirstBoxOfAnObject)
{
    addObject(QStringLiteral("A"));
    addObject(QStringLiteral("B"));
    addObject(QStringLiteral("C"), kLocationLocal, false);
    frmShema &shema = diagram();
    // Object 3 exists but is hidden, 99 was never added and 0 is no object; the three give 0 alike
    // and raise no error.
    const struct {
        qint16 object;
        qint16 box;
    } cases[] = {{1, 1}, {2, 2}, {3, 0}, {99, 0}, {0, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(shema.ControlIndex(c.object), c.box) << "object " << c.object;
}

TEST_F(DiagramTest, DefineFontMakesALineAboutAFifthOfTheBox)
{
    addObject(QStringLiteral("A"));
    frmShema &shema = diagram();
    // The order makes the font shrink twice and then grow from 25 to 75, so the size is looked for
    // in both directions.
    for (const char *scale : {"100", "50", "25", "75"}) {
        typeScale(shema, QString::fromUtf8(scale));
        DrawingSurface *box = shema.pbObject(1);
        // A fifth of the box height in twips: 210 at 100 %, 105 at 50 %.
        const double target = 0.2 * shema.nItemHeight;
        QFont font = box->font();
        EXPECT_DOUBLE_EQ(font.pointSizeF(), shema.nFontSize) << scale;
        const double height = box->TextHeight(QStringLiteral("A"));
        // Other sizes are tried on a separate surface of the same size, so the font of the box
        // under test stays untouched.
        DrawingSurface probe(Qt::white);
        probe.resize(box->size());
        if (height <= target) {
            // Lowered to the first size at or under the target.
            font.setPointSizeF(shema.nFontSize + 0.5);
            probe.setFont(font);
            EXPECT_GT(probe.TextHeight(QStringLiteral("A")), target) << scale;
        } else {
            // Raised to the first size above the target instead, so half a point less must still
            // be under it.
            font.setPointSizeF(shema.nFontSize - 0.5);
            probe.setFont(font);
            EXPECT_LT(probe.TextHeight(QStringLiteral("A")), target) << scale;
        }
    }
}

TEST_F(DiagramTest, LayoutFollowsTheWindowSize)
{
    frmShema &shema = diagram();
    shema.show();
    shema.resize(600, 450);
    // Lets the pending resize and layout events run; the positions below are read after them.
    QCoreApplication::processEvents();
    const int T = shema.Toolbar1()->height();
    const double W = shema.frameGeometry().width() * 15.0;  // the outer width
    EXPECT_EQ(shema.pbWindow()->y(), T);
    EXPECT_EQ(shema.pbWindow()->width(), qRound((W - 40) / 15.0));
    // The button sits below the toolbar and the viewport with a gap of 120 twips, which is 8
    // pixels.
    EXPECT_EQ(shema.btnCancel()->y(), qRound((shema.pbWindow()->height() * 15.0 + T * 15 + 120) / 15));
    EXPECT_LT(shema.btnSave()->x() + shema.btnSave()->width(), shema.btnCancel()->x());
    EXPECT_EQ(shema.btnSave()->text(), QStringLiteral("Сохранить"));
    // The canvas is larger than the viewport: both bars, ranges in twips.
    EXPECT_TRUE(shema.HScroll1()->isVisible());
    EXPECT_TRUE(shema.VScroll1()->isVisible());
    // The range is the part of the canvas that does not fit into the viewport, so the largest
    // value brings the right edge just into view.
    EXPECT_EQ(shema.HScroll1()->maximum(), int(shema.nShemaWidth - (W - 40)));
    EXPECT_EQ(shema.HScroll1()->singleStep(), 100);
    shema.HScroll1()->setValue(1500);
    shema.VScroll1()->setValue(300);
    // The canvas moves against the bars: 1500 twips are 100 pixels to the left and 300 are 20
    // pixels up.
    EXPECT_EQ(shema.pbShema()->pos(), QPoint(-100, -20));

    // Never smaller than 3000 twips.
    shema.resize(100, 100);
    QCoreApplication::processEvents();
    // The limit of 3000 twips is 200 pixels, so the 100 asked for is not accepted.
    EXPECT_EQ(shema.width(), 200);
    EXPECT_EQ(shema.height(), 200);
}

TEST_F(DiagramTest, CloseButtonUnloadsTheWindow)
{
    QWidget owner;
    frmShema *shema = frmShema::showDiagram(&owner);
    ASSERT_EQ(frmShema::instance(), shema);
    EXPECT_TRUE(shema->isVisible());
    EXPECT_EQ(frmShema::showDiagram(&owner), shema);  // only brought forward
    // The window deletes itself after closing, so the plain pointer must not be used from then on;
    // the guarded one turns null by itself.
    QPointer<frmShema> guard(shema);
    shema->btnCancel()->click();
    // No event loop runs here, so the postponed deletion has to be delivered by hand before it can
    // be checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    // The shared pointer is cleared with the window; otherwise the next showDiagram would be
    // handed a deleted one.
    EXPECT_EQ(frmShema::instance(), nullptr);
}
