// Working on the diagram: moving boxes, relating objects, selecting and
// deleting relations, taking boxes off, the commands' enabled states.
#include "diagramfixture.h"

#include "ui/editors/frmobjectrel.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRubberBand>
#include <QTimer>

namespace {

// Title of the diagram's own questions and messages; the refusal for an external object and the
// report of a lost object carry other titles.
const QString kTitle = QStringLiteral("Диаграмма");

// The dragged object comes first, the one it is dropped on second.
QString relateQuestion(const QString &a, const QString &b)
{
    return QStringLiteral("Создать связь между объектами '") + a + QStringLiteral("' и '") + b
           + QStringLiteral("'");
}

}  // namespace

// The new place is the drop point minus the grab offset: 3000 - 45 = 2955 and 2000 - 60 = 1940. A
// drop on a box arrives in that box's coordinates and has its position added first: 4000 + 50 - 45
// = 4005. A label adds its own 90 twips inside the box as well: 4000 + 90 + 100 - 45 = 4145.
TEST_F(DiagramTest, BoxDropWritesLeftAndTop)
{
    struct Case {
        const char *name;
        int target;  // 0 canvas, 1 strip of box 2, 2 label of box 2, 3 strip of the moved box
        double x, y;
        // Expected place of box 1 in twips. It is not clamped: a drop near the canvas edge gives
        // negative values, which are stored as they are.
        double left, top;
        // Whether box 1 ends on top of the other boxes. A drop on a box raises it, a drop on the
        // bare canvas does not.
        bool raised;
    };
    // Box 1 at (500, 200) grabbed at (45, 60); box 2 at (4000, 3000).
    const Case cases[] = {
        {"on the canvas", 0, 3000, 2000, 2955, 1940, false},
        {"near the canvas edge", 0, 20, 30, -25, -30, false},
        {"on another box's strip", 1, 50, 40, 4005, 2980, true},
        {"on another box's label", 2, 100, 200, 4145, 3230, true},
        {"on itself", 3, 75, 80, 530, 220, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The schema is global, so without this the objects and the relation of the previous case
        // would still be there.
        state::resetAll();
        addObject(QStringLiteral("A"), kLocationLocal, true, 500, 200);
        addObject(QStringLiteral("B"), kLocationLocal, true, 4000, 3000);
        relate(1, 2);
        // Made after the objects, because the form builds its boxes from the schema as it is
        // constructed.
        frmShema shema;
        // Box 2 is made active first, so that the check below shows the press itself activating
        // box 1.
        shema.ActivateObject(2);
        shema.pbObject_MouseDown(1, Qt::LeftButton, 45, 60);
        EXPECT_EQ(shema.nActiveItem, 1);
        EXPECT_EQ(shema.dragKind(), frmShema::Drag::Box);
        // Each branch calls the handler of the control under the pointer, with x and y local to
        // that control.
        switch (c.target) {
        case 0:
            shema.pbShema_DragDrop(c.x, c.y);
            break;
        case 1:
            shema.pbObject_DragDrop(2, c.x, c.y);
            break;
        case 2:
            shema.lblObject_DragDrop(2, c.x, c.y);
            break;
        default:
            shema.pbObject_DragDrop(1, c.x, c.y);
            break;
        }
        EXPECT_EQ(shema.dragKind(), frmShema::Drag::None);
        EXPECT_DOUBLE_EQ(shema.boxRect(1).left, c.left);
        EXPECT_DOUBLE_EQ(shema.boxRect(1).top, c.top);
        EXPECT_FLOAT_EQ(object(1).Left(), c.left);
        EXPECT_FLOAT_EQ(object(1).Top(), c.top);
        // Twips become pixels at 15 to one, rounded to the nearest: 1940 / 15 = 129.3 gives 129,
        // and -25 / 15 = -1.7 gives -2.
        EXPECT_EQ(shema.pbObject(1)->pos(), QPoint(qRound(c.left / 15), qRound(c.top / 15)));
        // Qt keeps child widgets in stacking order, so the last child is the topmost one.
        const QObjectList stack = shema.pbShema()->children();
        EXPECT_EQ(stack.last() == shema.pbObject(1), c.raised);
        // The line follows the box.
        const diagram::Ends ends =
            diagram::RelationEnds(shema.boxRect(1), shema.boxRect(2));
        // The vertical leg stands halfway between the ends, so a quarter of the way lies on the
        // first leg, and y1 is its top line. This holds also where the boxes overlap sideways and
        // the line runs to the left.
        EXPECT_EQ(shema.pbShema()->Point(ends.x1 + (ends.x2 - ends.x1) / 4, ends.y1), diagram::kGrey);
        // A moved box is unsaved work.
        EXPECT_TRUE(state::schema().bShemaChanged);
    }
}

TEST_F(DiagramTest, BoxDragWithTheMouse)
{
    addObject(QStringLiteral("A"), kLocationLocal, true, 500, 200);
    frmShema &shema = diagram();
    // The form must be shown and laid out first: the outline can only be visible inside a visible
    // window, and the mapping to global points needs final positions.
    shema.show();
    QCoreApplication::processEvents();
    DrawingSurface *box = shema.pbObject(1);
    sendMouse(box, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton, Qt::LeftButton);
    // A pixel counts from its centre: 2 * 15 + 7.5 = 37.5 twips.
    EXPECT_DOUBLE_EQ(shema.nDragX, 37.5);
    // The box's outline shows where it is, then follows the pointer.
    ASSERT_NE(shema.dragOutline(), nullptr);
    EXPECT_TRUE(shema.dragOutline()->isVisible());
    EXPECT_EQ(shema.dragOutline()->geometry(), box->geometry());
    // While the button is held the events keep going to the pressed box, so a point on the canvas
    // has to be expressed in the box's coordinates.
    const QPoint onCanvas = box->mapFromGlobal(shema.pbShema()->mapToGlobal(QPoint(200, 150)));
    sendMouse(box, QEvent::MouseMove, onCanvas, Qt::NoButton, Qt::LeftButton);
    // Pointer pixel minus grabbed pixel: 200 - 2 and 150 - 2.
    EXPECT_EQ(shema.dragOutline()->pos(), QPoint(198, 148));
    EXPECT_EQ(shema.dragOutline()->size(), box->size());
    sendMouse(box, QEvent::MouseButtonRelease, onCanvas, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(shema.dragOutline()->isVisible());
    // 3007.5 - 37.5 = 2970 twips. The half pixel cancels out, so the box lands on the whole pixel
    // 198.
    EXPECT_FLOAT_EQ(object(1).Left(), 200 * 15 + 7.5 - 37.5);
    EXPECT_FLOAT_EQ(object(1).Top(), 150 * 15 + 7.5 - 37.5);
    EXPECT_EQ(box->pos(), QPoint(198, 148));

    // A drop outside the canvas (on the buttons) moves nothing.
    sendMouse(box, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton, Qt::LeftButton);
    // Mapped only now, because the first drop moved the box and older coordinates would point
    // elsewhere.
    const QPoint onButton = box->mapFromGlobal(shema.btnCancel()->mapToGlobal(QPoint(5, 5)));
    sendMouse(box, QEvent::MouseButtonRelease, onButton, Qt::LeftButton, Qt::NoButton);
    EXPECT_FLOAT_EQ(object(1).Left(), 2970);
    // The drag ends even though nothing was moved; otherwise the next drop would still count as
    // one of this box.
    EXPECT_EQ(shema.dragKind(), frmShema::Drag::None);
}

// The cases follow the checks a drop goes through. The own box and an external source stop it
// before the question. An existing relation and a missing FK field stop it after Yes, but before
// the field chooser opens. Only a chosen field then makes the relation.
TEST_F(DiagramTest, RelatingTwoObjects)
{
    struct Case {
        const char *name;
        int target;                 // box dropped on
        const char *locationA;
        // The existing relation runs the opposite way, so the duplicate check has to look at both
        // directions.
        bool existing;              // B -> A exists already
        bool dialog;                // a field chooser is there
        // 0 stands for a cancelled choice; any other value here is expected in DGR_FK.
        qint32 chosen;              // its result
        // Message boxes in the order they must appear; answers holds the reply for the same index,
        // so both lists need equal length.
        QList<PromptRequest> boxes;
        QList<PromptAnswer> answers;
        bool related;
        // Defaults to true, so that only the last case has to name it.
        bool foreignKey = true;     // A has a field marked FK
    };
    const QString a = QStringLiteral("Сотрудники"), b = QStringLiteral("Отделы");
    const Case cases[] = {
        {"on itself", 1, "Local", false, true, 2, {}, {}, false},
        {"from an external object", 2, "External", false, true, 2,
         {box(QStringLiteral("Объект 'Сотрудники' является внешним по отношению к объектам схемы. "
                             "Он не может ссылаться на другой. (Обратное возможно)"),
              QStringLiteral("Организация связи"), PromptIcon::Critical)},
         {PromptAnswer::Ok}, false},
        {"answered No", 2, "Local", false, true, 2,
         {box(relateQuestion(a, b), kTitle, PromptIcon::Question, PromptButtons::YesNo)},
         {PromptAnswer::No}, false},
        {"already related the other way", 2, "Local", true, true, 2,
         {box(relateQuestion(a, b), kTitle, PromptIcon::Question, PromptButtons::YesNo),
          box(QStringLiteral("Связь между объектами 'Сотрудники' и 'Отделы' уже существует"), kTitle,
              PromptIcon::Critical)},
         {PromptAnswer::Yes, PromptAnswer::Ok}, false},
        {"field choice cancelled", 2, "Local", false, true, 0,
         {box(relateQuestion(a, b), kTitle, PromptIcon::Question, PromptButtons::YesNo)},
         {PromptAnswer::Yes}, false},
        {"no field chooser", 2, "Local", false, false, 2,
         {box(relateQuestion(a, b), kTitle, PromptIcon::Question, PromptButtons::YesNo)},
         {PromptAnswer::Yes}, false},
        {"field 3 chosen", 2, "Local", false, true, 3,
         {box(relateQuestion(a, b), kTitle, PromptIcon::Question, PromptButtons::YesNo)},
         {PromptAnswer::Yes}, true},
        {"no field marked FK", 2, "Local", false, true, 3,
         {box(relateQuestion(a, b), kTitle, PromptIcon::Question, PromptButtons::YesNo),
          box(QStringLiteral("У объекта 'Сотрудники' нет поля, отмеченного как внешний ключ "
                             "(FK). Отметьте в свойствах объекта поле, которое ссылается на "
                             "объект 'Отделы'"),
              kTitle, PromptIcon::Exclamation)},
         {PromptAnswer::Yes, PromptAnswer::Ok}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        state::resetAll();
        addObject(a, QString::fromUtf8(c.locationA), true, 500, 200);
        if (c.foreignKey)
            withForeignKey(1);
        // The target is external in each case, which shows that only the source of a relation must
        // not be.
        addObject(b, kLocationExternal, true, 4000, 3000);
        if (c.existing)
            relate(2, 1);
        // 0, or 1 where the opposite relation exists, so the checks below compare against it and
        // not against a fixed number.
        const qint16 before = state::schema().nDiagrRelCount;
        QList<QPair<qint16, qint32>> opened;
        // The dialogs are shared between cases. The last case's chooser refers to its own local
        // list, which is gone by now, so it must be dropped before a form can call it.
        diagramDialogs() = DiagramDialogs();
        if (c.dialog) {
            // Stands in for the field chooser: it notes how it was opened and returns the case's
            // choice at once.
            diagramDialogs().showAddItem = [&opened, &c](QWidget *, const frmAddItem::Input &in) {
                opened.append({in.mode, in.object});
                return std::optional<qint32>(c.chosen);
            };
        }
        for (int i = 0; i < c.boxes.size(); ++i)
            prompt.expect(c.boxes[i], c.answers[i]);

        frmShema shema;
        // A press on a label only arms the drag through bLabelDown; the first move turns it into a
        // relation drag. That keeps a plain click free for activating the box.
        shema.lblObject_MouseDown(1, Qt::LeftButton, 100, 100);
        EXPECT_TRUE(shema.bLabelDown);
        shema.lblObject_MouseMove(1, 130, 120);
        EXPECT_FALSE(shema.bLabelDown);
        EXPECT_EQ(shema.dragKind(), frmShema::Drag::Relation);
        // Box position plus pointer: 500 + 130 and 200 + 120 twips, which is 42 and 21.3 pixels,
        // rounded to 21.
        EXPECT_EQ(shema.lblDrag()->pos(), QPoint(42, 21));  // (630, 320) twips
        shema.lblObject_DragDrop(c.target, 200, 200);
        // Catches a message box that was expected but did not come up.
        prompt.verifyDone();

        if (c.related) {
            ASSERT_EQ(state::schema().nDiagrRelCount, before + 1);
            // Relations count from 1, so the new one sits at the old count plus 1.
            const DiagrRelation &relation = state::schema().DiagrRelations.at(before + 1);
            // The dragged object becomes the left one, the object under the drop the right one.
            EXPECT_EQ(relation.DGR_LOBJECT, 1);
            EXPECT_EQ(relation.DGR_ROBJECT, 2);
            EXPECT_EQ(relation.DGR_FK, c.chosen);
            EXPECT_EQ(relation.DGR_RTYPE, 0);
            EXPECT_EQ(relation.DGR_PK, 0);
            EXPECT_EQ(relation.DGR_RNAME, QString());
            // 30 twips past the right edge of box 1, on the top line: the relation is drawn at
            // once, without a separate redraw.
            EXPECT_EQ(shema.pbShema()->Point(2005 + 30, 725), diagram::kGrey);
        } else {
            EXPECT_EQ(state::schema().nDiagrRelCount, before);
        }
        // A single Yes means that no refusal followed the question, and only then does the chooser
        // open. Cases with a second message answer Yes and Ok, so they fall into the other branch.
        if (c.dialog && c.answers == QList<PromptAnswer>{PromptAnswer::Yes}) {
            ASSERT_EQ(opened.size(), 1);
            // Mode 3 asks for a field, and the object passed is the dragged one, because the
            // foreign key belongs to it.
            EXPECT_EQ(opened[0].first, 3);
            EXPECT_EQ(opened[0].second, 1);
        } else {
            EXPECT_TRUE(opened.isEmpty());
        }
        // Only a relation made is unsaved work; a refusal or a cancel leaves the schema as it was.
        EXPECT_EQ(state::schema().bShemaChanged, c.related);
    }
}

TEST_F(DiagramTest, RelationDragWithTheMouse)
{
    addObject(QStringLiteral("A"), kLocationLocal, true, 500, 200);
    withForeignKey(1);
    addObject(QStringLiteral("B"), kLocationLocal, true, 4000, 3000);
    // The chooser answers 4 at once, so no window opens and the number can be found again in the
    // stored relation.
    diagramDialogs().showAddItem = [](QWidget *, const frmAddItem::Input &) {
        return std::optional<qint32>(4);
    };
    frmShema &shema = diagram();
    shema.show();
    QCoreApplication::processEvents();
    QLabel *source = shema.lblObject(1);
    // A press and release without moving only activates the box.
    sendMouse(source, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    // No move came between, so the release has to clear bLabelDown; left set, it would let a later
    // move start a drag.
    sendMouse(source, QEvent::MouseButtonRelease, QPoint(10, 10), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(shema.nActiveItem, 1);
    EXPECT_FALSE(shema.bLabelDown);
    EXPECT_EQ(shema.dragKind(), frmShema::Drag::None);

    // Expected only now: the click above must not ask anything.
    prompt.expect(box(relateQuestion(QStringLiteral("A"), QStringLiteral("B")), kTitle,
                      PromptIcon::Question, PromptButtons::YesNo),
                  PromptAnswer::Yes);
    sendMouse(source, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    sendMouse(source, QEvent::MouseMove, QPoint(12, 12), Qt::NoButton, Qt::LeftButton);
    // Two pixels into box 2 lies its strip, outside the label. The point is mapped into the source
    // label, which receives the moves while the button is held.
    const QPoint onStrip = source->mapFromGlobal(shema.pbObject(2)->mapToGlobal(QPoint(2, 2)));
    sendMouse(source, QEvent::MouseMove, onStrip, Qt::NoButton, Qt::LeftButton);
    // The cursor is set on the source label, not on the box below. The strip refuses a relation,
    // the label accepts it.
    EXPECT_EQ(source->cursor().shape(), Qt::ForbiddenCursor);
    const QPoint onLabel = source->mapFromGlobal(shema.lblObject(2)->mapToGlobal(QPoint(20, 20)));
    sendMouse(source, QEvent::MouseMove, onLabel, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(source->cursor().shape(), Qt::DragMoveCursor);
    sendMouse(source, QEvent::MouseButtonRelease, onLabel, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(state::schema().nDiagrRelCount, 1);
    // The chooser's answer has reached the stored relation through real mouse events.
    EXPECT_EQ(state::schema().DiagrRelations.at(1).DGR_FK, 4);
}

TEST_F(DiagramTest, CanvasClickSelectsAndDeselectsRelations)
{
    addObject(QStringLiteral("A"), kLocationLocal, true, 500, 3000);
    addObject(QStringLiteral("B"), kLocationLocal, true, 4510, 200);   // higher
    addObject(QStringLiteral("C"), kLocationLocal, true, 8000, 3000);
    relate(1, 2);   // (2005, 3525) up to (4510, 725): middle leg at 3257.5
    relate(3, 2);   // (6015, 725) to (8000, 3525)
    frmShema &shema = diagram();
    QAction *properties = shema.menuItem(QStringLiteral("mnuRelProperty"));
    QAction *remove = shema.menuItem(QStringLiteral("mnuDeleteRel"));
    // The clicks run on one form, each starting from the selection the one before left, so their
    // order matters. The band's lowest line is 30 twips below the elbow, outside the reach of 15,
    // and therefore clears the selection like a white point.
    const struct {
        const char *name;
        double x, y;
        // Index of the selected relation, counted from 1; 0 means none.
        qint16 selected;
    } clicks[] = {
        {"vertical leg of a line going up", 3257.5, 2000, 1},
        {"white point", 3000, 2000, 0},
        {"first leg of the second relation", 6500, 725, 2},
        {"top line of the first relation", 2500, 3525, 1},
        {"lowest line of the band", 2500, 3555, 0},
        {"white point with nothing selected", 3000, 2000, 0},
    };
    for (const auto &click : clicks) {
        shema.pbShema_MouseUp(Qt::LeftButton, click.x, click.y);
        EXPECT_EQ(shema.nActiveRelation, click.selected) << click.name;
        // The relation commands must follow the selection with each click, as they act on
        // nActiveRelation.
        EXPECT_EQ(properties->isEnabled(), click.selected != 0) << click.name;
        EXPECT_EQ(remove->isEnabled(), click.selected != 0) << click.name;
    }
    // The last click of the table cleared the selection, so relation 1 is picked again.
    shema.pbShema_MouseUp(Qt::LeftButton, 3257.5, 2000);
    EXPECT_EQ(shema.pbShema()->Point(2500, 3525), diagram::kNavy);
    EXPECT_EQ(shema.pbShema()->Point(6500, 725), diagram::kGrey);
    // The right button keeps the selection and opens the relation menu.
    shema.pbShema_MouseUp(Qt::RightButton, 100, 100);
    // The point (100, 100) lies on no line. A left click there would deselect, a right click must
    // not, or the menu would open with its commands off.
    EXPECT_EQ(shema.nActiveRelation, 1);
    EXPECT_TRUE(shema.mnuRelation()->isVisible());
    // Hidden again, so that the next visibility check proves a new opening.
    shema.mnuRelation()->hide();
    // On a line it selects that relation first, so the menu's commands are on.
    shema.pbShema_MouseUp(Qt::RightButton, 6500, 725);
    EXPECT_EQ(shema.nActiveRelation, 2);
    EXPECT_TRUE(properties->isEnabled());
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_TRUE(shema.mnuRelation()->isVisible());
    shema.mnuRelation()->hide();
}

TEST_F(DiagramTest, DeletingARelation)
{
    addObject(QStringLiteral("A"), kLocationLocal, true, 500, 200);
    addObject(QStringLiteral("B"), kLocationLocal, true, 4510, 1450);
    addObject(QStringLiteral("C"), kLocationLocal, true, 8000, 200);
    relate(1, 2);
    // The 5 is stored as DGR_FK and serves below to recognise this relation after its index has
    // changed.
    relate(3, 2, 5);
    frmShema &shema = diagram();
    shema.pbShema_MouseUp(Qt::LeftButton, 2500, 725);
    ASSERT_EQ(shema.nActiveRelation, 1);
    const PromptRequest question =
        box(QStringLiteral("Удалить выделенную связь"), kTitle, PromptIcon::Question, PromptButtons::YesNo);
    // The refusal is tried first, since the same relation is needed again for the Yes.
    prompt.expect(question, PromptAnswer::No);
    shema.menuItem(QStringLiteral("mnuDeleteRel"))->trigger();
    EXPECT_EQ(state::schema().nDiagrRelCount, 2);
    EXPECT_FALSE(state::schema().bShemaChanged);

    prompt.expect(question, PromptAnswer::Yes);
    shema.menuItem(QStringLiteral("mnuDeleteRel"))->trigger();
    // The list stays without gaps: the entry leaves and the count goes down with it.
    ASSERT_EQ(state::schema().nDiagrRelCount, 1);
    EXPECT_EQ(state::schema().DiagrRelations.at(1).DGR_FK, 5);  // the later one moved down
    // Index 1 now belongs to another relation, so keeping the selection would let a second Delete
    // remove the wrong one.
    EXPECT_EQ(shema.nActiveRelation, 0);
    EXPECT_FALSE(shema.menuItem(QStringLiteral("mnuDeleteRel"))->isEnabled());
    EXPECT_FALSE(shema.menuItem(QStringLiteral("mnuRelProperty"))->isEnabled());
    // The canvas was redrawn without the line; the remaining relation runs further right and does
    // not touch this point.
    EXPECT_EQ(shema.pbShema()->Point(2500, 725), diagram::kWhite);
    EXPECT_TRUE(state::schema().bShemaChanged);
}

TEST_F(DiagramTest, TakingABoxOffTheDiagram)
{
    addObject(QStringLiteral("Сотрудники"), kLocationLocal, true, 500, 200);
    addObject(QStringLiteral("Отделы"), kLocationLocal, true, 4000, 200);
    addObject(QStringLiteral("Должности"), kLocationLocal, true, 8000, 200);
    // Ties boxes 1 and 2, leaving box 3 free, so that both the refusal and the removal can be
    // tried.
    relate(1, 2);
    frmShema &shema = diagram();

    // Box 1 active, the right button on box 3: the question names object 1.
    shema.ActivateObject(1);
    shema.pbObject_MouseUp(3, Qt::RightButton, 40, 40);
    EXPECT_TRUE(shema.mnuObject()->isVisible());
    // The right button opens the menu without activating box 3, so the menu's commands still act
    // on box 1.
    EXPECT_EQ(shema.nActiveItem, 1);
    prompt.expect(box(QStringLiteral("Удалить объект 'Сотрудники'"), kTitle, PromptIcon::Question,
                      PromptButtons::YesNo),
                  PromptAnswer::Yes);
    // The relations are looked at only after the Yes, so the question comes first and the refusal
    // second. Nothing is changed in between.
    prompt.expect(box(QStringLiteral("Объект 'Сотрудники' связан с другими объектами диаграммы. \r\n"
                                     " Необходимо удалить связи"),
                      kTitle, PromptIcon::Critical),
                  PromptAnswer::Ok);
    shema.menuItem(QStringLiteral("mnuDelete"))->trigger();
    prompt.verifyDone();
    EXPECT_NE(shema.pbObject(1), nullptr);
    EXPECT_TRUE(object(1).InDiagramma());
    EXPECT_FALSE(state::schema().bShemaChanged);

    // Without relations it goes; the object stays with its position.
    shema.ActivateObject(3);
    prompt.expect(box(QStringLiteral("Удалить объект 'Должности'"), kTitle, PromptIcon::Question,
                      PromptButtons::YesNo),
                  PromptAnswer::No);
    // The toolbar button asks the same question as the menu command.
    shema.toolButton(QStringLiteral("Delete"))->trigger();
    EXPECT_NE(shema.pbObject(3), nullptr);
    prompt.expect(box(QStringLiteral("Удалить объект 'Должности'"), kTitle, PromptIcon::Question,
                      PromptButtons::YesNo),
                  PromptAnswer::Yes);
    shema.toolButton(QStringLiteral("Delete"))->trigger();
    // The box is gone but box 3's object is not: it loses only its place on the diagram and keeps
    // its stored position.
    EXPECT_EQ(shema.pbObject(3), nullptr);
    EXPECT_EQ(shema.ControlIndex(3), 0);
    EXPECT_FALSE(object(3).InDiagramma());
    EXPECT_FLOAT_EQ(object(3).Left(), 8000);
    EXPECT_EQ(state::schema().nIObjectCount, 3);
    // The removed box was the active one, so no box is active now and the commands that need one
    // go off.
    EXPECT_EQ(shema.nActiveItem, 0);
    EXPECT_FALSE(shema.toolButton(QStringLiteral("Delete"))->isEnabled());
    EXPECT_FALSE(shema.menuItem(QStringLiteral("mnuDelete"))->isEnabled());
    EXPECT_TRUE(shema.toolButton(QStringLiteral("Add"))->isEnabled());
    EXPECT_TRUE(state::schema().bShemaChanged);

    // With no active box the command does nothing.
    shema.mnuDelete_Click();
}

TEST_F(DiagramTest, CommandsNeedTheirDialogs)
{
    addObject(QStringLiteral("A"));
    addObject(QStringLiteral("B"), kLocationLocal, false);
    {
        // In a block of its own, so that this form is gone before the next one is made and
        // frmShema::instance() can name that one.
        frmShema shema;
        // Without the editors' dialogs their commands stay off.
        EXPECT_FALSE(shema.toolButton(QStringLiteral("Property"))->isEnabled());
        EXPECT_FALSE(shema.menuItem(QStringLiteral("mnuProperty"))->isEnabled());
        EXPECT_FALSE(shema.menuItem(QStringLiteral("mnuAdd"))->isEnabled());
        EXPECT_FALSE(shema.menuItem(QStringLiteral("mnuAddFromComplex"))->isEnabled());
        EXPECT_FALSE(shema.addMenuItem(1)->isEnabled());
        EXPECT_FALSE(shema.addMenuItem(2)->isEnabled());
        // The button stays on although the commands of its menu are off.
        EXPECT_TRUE(shema.toolButton(QStringLiteral("Add"))->isEnabled());
    }

    QStringList calls;
    diagramDialogs().showProp = [&calls](QWidget *, const frmProp::Input &in) {
        calls.append(QStringLiteral("frmProp %1 %2 %3")
                         .arg(in.object->ObjectName())
                         .arg(state::schema().nCurIObject)
                         .arg(in.mode));
    };
    diagramDialogs().showAddItem = [&calls](QWidget *, const frmAddItem::Input &in) {
        calls.append(QStringLiteral("frmAddItem %1").arg(in.mode));
        // Adds through the running form, as the dialog does its work while it is open. The empty
        // result below therefore does not undo the box.
        if (frmShema *shema = frmShema::instance()) {
            qint16 index = 2;
            shema->AddItem(index);
        }
        return std::optional<qint32>();
    };
    diagramDialogs().showAddObject = [&calls](QWidget *) {
        calls.append(QStringLiteral("frmAddObject"));
        return std::optional<frmAddObject::Result>();
    };
    frmShema &shema = diagram();
    ASSERT_EQ(frmShema::instance(), &shema);
    EXPECT_TRUE(shema.toolButton(QStringLiteral("Property"))->isEnabled());
    EXPECT_TRUE(shema.menuItem(QStringLiteral("mnuAdd"))->isEnabled());
    // Set wrong on purpose: the expected text has 1, so the form has to put in the object of the
    // active box itself.
    state::schema().nCurIObject = 2;
    shema.toolButton(QStringLiteral("Property"))->trigger();
    shema.addMenuItem(1)->trigger();
    shema.menuItem(QStringLiteral("mnuAddFromComplex"))->trigger();
    // Mode 1 opens the list to put an object on the diagram, unlike mode 3, which picks a field
    // for a relation.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("frmProp A 1 2"), QStringLiteral("frmAddItem 1"),
                                  QStringLiteral("frmAddObject")}));
    // The list dialog put object 2 on the diagram, active.
    EXPECT_EQ(shema.ControlIndex(2), 2);
    // A box that was just added becomes the active one, in place of the first.
    EXPECT_EQ(shema.nActiveItem, 2);
    EXPECT_TRUE(object(2).InDiagramma());
}

TEST_F(DiagramTest, RelationPropertiesOpenTheRelationDialog)
{
    InitDestTypes();
    state::schema().nDestType = 1;
    addObject(QStringLiteral("A"), kLocationLocal, true, 500, 200);
    addObject(QStringLiteral("B"), kLocationLocal, true, 4510, 1450);
    relate(1, 2);
    frmShema &shema = diagram();
    shema.pbShema_MouseUp(Qt::LeftButton, 2500, 725);
    QString shown;
    // trigger() does not return while the modal dialog is open. The timer is therefore set first
    // and fires inside the dialog's own event loop, where it reads the fields and closes it. If
    // the dialog does not open, shown stays empty.
    QTimer::singleShot(0, [&shown] {
        if (auto *dialog = qobject_cast<frmObjectRel *>(QApplication::activeModalWidget())) {
            shown = dialog->fldLeft()->text() + QLatin1Char('>') + dialog->fldRight()->text();
            dialog->btnClose()->click();
        }
    });
    shema.menuItem(QStringLiteral("mnuRelProperty"))->trigger();
    EXPECT_EQ(shown, QStringLiteral("A>B"));
    EXPECT_FALSE(state::schema().bShemaChanged);  // closed without a change

    // The dialog stored a new relation type: unsaved work.
    QTimer::singleShot(0, [] {
        if (auto *dialog = qobject_cast<frmObjectRel *>(QApplication::activeModalWidget())) {
            // Writes into the stored relation while the dialog is open, as a change made there
            // would, and leaves the form to notice it after closing.
            state::schema().DiagrRelations.at(1).DGR_RTYPE = 2;
            dialog->btnClose()->click();
        }
    });
    shema.menuItem(QStringLiteral("mnuRelProperty"))->trigger();
    EXPECT_TRUE(state::schema().bShemaChanged);
}

// Boxes put on the diagram from the schema or from the destination complex
// are unsaved work; an add dialog closed without adding is not.
TEST_F(DiagramTest, AddingBoxesMarksTheSchemaChanged)
{
    addObject(QStringLiteral("A"), kLocationLocal, true, 500, 200);
    addObject(QStringLiteral("B"), kLocationLocal, false);
    frmShema &shema = diagram();
    bool add = false;
    diagramDialogs().showAddItem = [&](QWidget *, const frmAddItem::Input &) {
        if (add) {
            qint16 index = 2;
            shema.AddItem(index);
        }
        return std::optional<qint32>();
    };
    diagramDialogs().showAddObject = [&](QWidget *) {
        if (add) {
            // The object has to exist in the schema before AddItem can be given its index.
            const qint16 index = addObject(QStringLiteral("Внешний"), kLocationExternal, false);
            qint16 shown = index;
            shema.AddItem(shown);
        }
        return std::optional<frmAddObject::Result>();
    };
    // The dialogs were set after the form was made. This call works out the enabled states again;
    // a disabled action would ignore trigger().
    shema.ShowMenu(3);
    for (int item : {1, 2}) {
        SCOPED_TRACE(item);
        // Cleared for each command, or the mark left by the first would hide a failure of the
        // second.
        state::schema().bShemaChanged = false;
        add = false;
        shema.addMenuItem(item)->trigger();
        EXPECT_FALSE(state::schema().bShemaChanged);
        add = true;
        shema.addMenuItem(item)->trigger();
        EXPECT_TRUE(state::schema().bShemaChanged);
    }
    // The first box and one from each command: the passes without adding have left none behind.
    EXPECT_EQ(shema.boxIndices().size(), 3);
}

TEST_F(DiagramTest, ShowMenuModes)
{
    addObject(QStringLiteral("A"));
    frmShema &shema = diagram();
    const QStringList names = {"Add", "Property", "Delete", "mnuRelProperty", "mnuDeleteRel",
                               "mnuProperty", "mnuDelete"};
    auto enabled = [&] {
        QStringList on;
        for (const QString &name : names) {
            // menuItem gives null for a toolbar key, so the name is then looked up among the
            // buttons.
            QAction *action = shema.menuItem(name) ? shema.menuItem(name) : shema.toolButton(name);
            if (action->isEnabled())
                on.append(name);
        }
        return on.join(' ');
    };
    // Property stays off without its dialog in any mode, so an empty one is supplied.
    diagramDialogs().showProp = [](QWidget *, const frmProp::Input &) {};
    // The modes are applied one after another to the same form, and one may build on the state
    // before it, so the steps cannot be reordered freely. Mode 4 stands at both ends to show that
    // it also switches everything but Add off again.
    const struct {
        int mode;
        const char *enabled;
    } steps[] = {
        {4, "Add"},
        {1, "Add mnuRelProperty mnuDeleteRel"},
        {3, "Add Property Delete mnuRelProperty mnuDeleteRel mnuProperty mnuDelete"},
        {7, "Add Property Delete mnuRelProperty mnuDeleteRel mnuProperty mnuDelete"},
        {2, "Add Property Delete mnuProperty mnuDelete"},
        {4, "Add"},
    };
    for (const auto &step : steps) {
        shema.ShowMenu(step.mode);
        EXPECT_EQ(enabled(), QString::fromUtf8(step.enabled)) << "mode " << step.mode;
    }
}

TEST_F(DiagramTest, AnObjectGoneFromTheSchemaIsReportedNotThrown)
{
    addObject(QStringLiteral("A"), kLocationLocal, true, 500, 200);
    addObject(QStringLiteral("B"), kLocationLocal, true, 4000, 200);
    frmShema &shema = diagram();
    shema.show();
    // The main window removed the objects while the diagram stayed open.
    state::schema().IObjects.resize(1);
    // Objects count from 1 and slot 0 remains, so the indices 1 and 2 that the boxes still hold
    // now lie outside the list.
    state::schema().nIObjectCount = 0;
    // The error is caught and shown as a message without title or icon. It must not leave the
    // handler, since Qt does not support exceptions thrown through its event loop.
    prompt.expect(box(QStringLiteral("Subscript out of range"), QString(), PromptIcon::None),
                  PromptAnswer::Ok);
    shema.menuItem(QStringLiteral("mnuDelete"))->trigger();
    prompt.verifyDone();

    prompt.expect(box(QStringLiteral("Subscript out of range"), QString(), PromptIcon::None),
                  PromptAnswer::Ok);
    QLabel *source = shema.lblObject(1);
    sendMouse(source, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    sendMouse(source, QEvent::MouseMove, QPoint(12, 12), Qt::NoButton, Qt::LeftButton);
    const QPoint onLabel = source->mapFromGlobal(shema.lblObject(2)->mapToGlobal(QPoint(20, 20)));
    // One message is expected for the whole gesture, from press to release.
    sendMouse(source, QEvent::MouseButtonRelease, onLabel, Qt::LeftButton, Qt::NoButton);
    // The drag has to end although the drop failed, or the form would stay stuck in it.
    EXPECT_EQ(shema.dragKind(), frmShema::Drag::None);
    EXPECT_EQ(state::schema().nDiagrRelCount, 0);
}

// The toolbar's buttons show icons only: each has its command's caption as tooltip.
TEST_F(DiagramTest, ToolbarButtonsHaveTooltips)
{
    frmShema &shema = diagram();
    const struct {
        const char *key;
        const char *tip;
    } tips[] = {{"Add", "Добавить объект"},
                {"Property", "Свойства объекта"},
                {"Delete", "Удалить объект из диаграммы"}};
    // The keys are plain ASCII, but the captions are Cyrillic and have to be read as UTF-8.
    for (const auto &tip : tips)
        EXPECT_EQ(shema.toolButton(QString::fromLatin1(tip.key))->toolTip(),
                  QString::fromUtf8(tip.tip))
            << tip.key;
}
