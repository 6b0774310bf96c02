// What the operator does on the diagram: box and relation drags, relation
// selection on the canvas, the pop-up menus, the toolbar and the commands
// with their enabled states (ShowMenu).
//
// Drags are followed by hand: the control pressed keeps the mouse until the
// button is released, and the drop goes to the control under the pointer then.
#include "ui/main/frmshema.h"

#include "platform/errortext.h"
#include "platform/prompt.h"
#include "schema/decl.h"
#include "schema/objectlistmodel.h"
#include "schema/mainformport.h"
#include "schema/objects.h"
#include "ui/editors/frmobjectrel.h"
#include "ui/main/diagramdialogs.h"
#include "ui/main/drawingsurface.h"
#include "ui/main/twips.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QRubberBand>
#include <tuple>

using platform::MsgBox;
using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

const QString kTitle = QStringLiteral("Диаграмма");
// Added when a box is dropped on a label: the drop position is then measured from the label's
// corner, and this carries it over to the corner of the box.
constexpr double kLabelOffset = 90;

QString quoted(const QString &name)
{
    return QLatin1Char('\'') + name + QLatin1Char('\'');
}

// The field chooser of a new relation lists these fields only.
bool hasForeignKeyField(const cIObject &object)
{
    for (qint16 field = 1; field <= object.PropertyCount(); ++field) {
        if (object.ObjectProperty(field, pcPriznak).toInt() == prFK)
            return true;
    }
    return false;
}

}  // namespace

// --- enabled states ---

void frmShema::ShowMenu(int nMode)
{
    const DiagramDialogs &dialogs = diagramDialogs();
    // Looks the name up among the menu items first and then among the toolbar buttons; a name
    // found in neither is passed over silently.
    auto setEnabled = [this](const QString &name, bool enabled) {
        if (QAction *action = m_menuItems.value(name))
            action->setEnabled(enabled);
        else if (QAction *button = m_toolButtons.value(name))
            button->setEnabled(enabled);
    };
    // Commands whose dialog is not there stay off.
    const bool canEdit = bool(dialogs.showProp);
    // The mouse handlers and commands use mode 1 when a relation is selected, 2 when none is, 3
    // when a box has become active and 4 after a box is removed. Modes 1 and 2 leave the object
    // commands as they were, and mode 3 leaves the relation commands, so the two selections are
    // tracked independently.
    switch (nMode) {
    case 1:
    case 2:
        setEnabled(QStringLiteral("mnuRelProperty"), nMode == 1);
        setEnabled(QStringLiteral("mnuDeleteRel"), nMode == 1);
        break;
    case 3:
        setEnabled(QStringLiteral("Add"), true);
        setEnabled(QStringLiteral("Property"), canEdit);
        setEnabled(QStringLiteral("Delete"), true);
        setEnabled(QStringLiteral("mnuProperty"), canEdit);
        setEnabled(QStringLiteral("mnuDelete"), true);
        break;
    case 4:
        setEnabled(QStringLiteral("Property"), false);
        setEnabled(QStringLiteral("Delete"), false);
        setEnabled(QStringLiteral("Add"), true);
        setEnabled(QStringLiteral("mnuRelProperty"), false);
        setEnabled(QStringLiteral("mnuDeleteRel"), false);
        setEnabled(QStringLiteral("mnuProperty"), false);
        setEnabled(QStringLiteral("mnuDelete"), false);
        break;
    default:
        // An unknown mode changes nothing, not even the add commands below.
        return;
    }
    // The add commands are never disabled, as long as their dialogs exist.
    setEnabled(QStringLiteral("mnuAdd"), bool(dialogs.showAddItem));
    setEnabled(QStringLiteral("mnuAddFromComplex"), bool(dialogs.showAddObject));
    m_addItems[0]->setEnabled(bool(dialogs.showAddItem));
    m_addItems[1]->setEnabled(bool(dialogs.showAddObject));
}

// --- mouse ---

qint16 frmShema::boxOfControl(const QObject *control, bool *isLabel) const
{
    // Key 0 is skipped because 0 is the answer for a control that belongs to no box. The label
    // flag is written only on a match, so callers set it to false beforehand.
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it) {
        if (it.key() == 0)
            continue;
        if (it.value().pb == control || it.value().lbl == control) {
            if (isLabel)
                *isLabel = it.value().lbl == control;
            return it.key();
        }
    }
    return 0;
}

bool frmShema::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_cmbScale->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter in the scale field applies the typed scale and is consumed here; other keys go on
        // to the line edit.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            cmbScale_Click();
            return true;
        }
        return false;
    }
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
        && type != QEvent::MouseMove)
        return QWidget::eventFilter(watched, event);
    // The cast relies on the type test above, which lets just press, release and move through.
    auto *mouse = static_cast<QMouseEvent *>(event);
    try {
        return mouseEvent(watched, mouse);
    } catch (const std::exception &error) {
        // An error in the middle of a drag ends it. Otherwise the next move would go on dragging,
        // and the outline would stay on the canvas behind the message.
        m_drag = Drag::None;
        if (m_dragOutline)
            m_dragOutline->hide();
        MsgBox(platform::errorText(error));
        return true;
    }
}

bool frmShema::mouseEvent(QObject *watched, QMouseEvent *mouse)
{
    const QEvent::Type type = mouse->type();
    // Positions are relative to the watched control, so for a box or label they are measured from
    // its own corner and not from the canvas.
    const double x = twips::pointerFromPixels(mouse->position().x());
    const double y = twips::pointerFromPixels(mouse->position().y());
    const QPoint global = mouse->globalPosition().toPoint();
    if (watched == m_pbShema) {
        // The canvas acts on release alone; presses and moves over it are consumed without effect.
        if (type == QEvent::MouseButtonRelease)
            pbShema_MouseUp(mouse->button(), x, y);
        return true;
    }
    bool isLabel = false;
    const qint16 k = boxOfControl(watched, &isLabel);
    if (k == 0)
        return false;

    switch (type) {
    case QEvent::MouseButtonPress:
        if (isLabel)
            lblObject_MouseDown(k, mouse->button(), x, y);
        else
            pbObject_MouseDown(k, mouse->button(), x, y);
        // pbObject_MouseDown has just set m_drag if the left button was used. The grab point is
        // kept in pixels here for the outline, while nDragX and nDragY hold it in twips for the
        // drop.
        if (m_drag == Drag::Box && !isLabel) {
            // The box's outline follows the pointer until the drop.
            m_dragGrab = mouse->position().toPoint();
            // The outline is created at the first drag and reused; as a child of the canvas it
            // takes canvas coordinates, the same ones as the geometry of the box surface.
            if (!m_dragOutline)
                m_dragOutline = new QRubberBand(QRubberBand::Rectangle, m_pbShema);
            m_dragOutline->setGeometry(m_boxes.value(k).pb->geometry());
            m_dragOutline->show();
            m_dragOutline->raise();
        }
        break;
    case QEvent::MouseMove:
        // Subtracting the grab point keeps the outline under the pointer at the spot where the box
        // was taken. The box itself stays put until the drop.
        if (m_drag == Drag::Box && m_dragOutline)
            m_dragOutline->move(m_pbShema->mapFromGlobal(global) - m_dragGrab);
        // Once a drag runs, moves just update the cursor. Before that, a move over a label may
        // start a relation drag.
        if (m_drag != Drag::None)
            setDragCursor(childAt(mapFromGlobal(global)));
        else if (isLabel)
            lblObject_MouseMove(k, x, y);
        break;
    default:
        // This branch is the release. The drop is handled first, while m_drag and m_dragSource
        // still describe the drag; the MouseUp handler then clears the label state. Releasing
        // another button does not end the drag.
        if (m_drag != Drag::None && mouse->button() == Qt::LeftButton)
            dropAt(global);
        if (isLabel)
            lblObject_MouseUp(k, mouse->button(), x, y);
        else
            pbObject_MouseUp(k, mouse->button(), x, y);
        break;
    }
    return true;
}

void frmShema::setDragCursor(QWidget *over)
{
    // Cursor feedback is given for relation drags alone. A relation can be dropped on a label but
    // not on the rest of a box, hence the forbidden cursor there.
    if (m_drag != Drag::Relation || !m_boxes.contains(m_dragSource))
        return;
    bool isLabel = false;
    if (boxOfControl(over, &isLabel) == 0)
        return;  // elsewhere the cursor stays as it was
    // The cursor is set on the label where the drag began, because that control holds the mouse
    // and its cursor is the one displayed.
    QWidget *source = m_boxes.value(m_dragSource).lbl;
    source->setCursor(isLabel ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
}

void frmShema::pbObject_MouseDown(qint16 k, Qt::MouseButton button, double x, double y)
{
    if (button != Qt::LeftButton)
        return;
    // The grab point within the box is subtracted at the drop, so that the box lands by its corner
    // and not with its corner at the pointer.
    nDragX = x;
    nDragY = y;
    ActivateObject(k);
    ShowMenu(3);
    m_drag = Drag::Box;
    m_dragSource = k;
}

void frmShema::pbObject_MouseUp(qint16, Qt::MouseButton button, double, double)
{
    // The menu opens without making this box active: activation happens on a left press, and the
    // object commands work on nActiveItem.
    if (button == Qt::RightButton)
        popup(m_mnuObject);
}

void frmShema::lblObject_MouseDown(qint16 k, Qt::MouseButton button, double, double)
{
    if (button != Qt::LeftButton)
        return;
    // A press on a label does not start a drag yet. It activates the box and arms
    // lblObject_MouseMove, so a plain click leaves no relation drag behind.
    bLabelDown = true;
    ActivateObject(k);
    ShowMenu(3);
}

void frmShema::lblObject_MouseMove(qint16 k, double x, double y)
{
    // Runs once for a press: the flag is cleared below, and from then on mouseEvent sends moves to
    // setDragCursor.
    if (!bLabelDown || !m_boxes.contains(k))
        return;
    const diagram::Rect box = m_boxes.value(k).rect;
    m_lblDrag->move(twips::toPixels(box.left + x), twips::toPixels(box.top + y));
    m_drag = Drag::Relation;
    m_dragSource = k;
    bLabelDown = false;
}

void frmShema::lblObject_MouseUp(qint16 k, Qt::MouseButton button, double, double)
{
    if (button == Qt::LeftButton) {
        // Clears the flag for a click that was released without a move; otherwise a later move
        // over the label would start a relation drag with no button held.
        bLabelDown = false;
        if (m_boxes.contains(k))
            m_boxes.value(k).lbl->unsetCursor();
    } else if (button == Qt::RightButton) {
        popup(m_mnuObject);
    }
}

void frmShema::dropAt(const QPoint &globalPosition)
{
    // The release is delivered to the control where the drag began, so the drop target has to be
    // looked up from the screen position.
    QWidget *target = childAt(mapFromGlobal(globalPosition));
    bool isLabel = false;
    const qint16 k = boxOfControl(target, &isLabel);
    if (k != 0) {
        // The drop handlers expect the position relative to the control that receives the drop,
        // not to the one where the drag began.
        const QPoint inside = target->mapFromGlobal(globalPosition);
        const double x = twips::pointerFromPixels(inside.x());
        const double y = twips::pointerFromPixels(inside.y());
        if (isLabel)
            lblObject_DragDrop(k, x, y);
        else
            pbObject_DragDrop(k, x, y);
    } else if (target == m_pbShema) {
        const QPoint inside = m_pbShema->mapFromGlobal(globalPosition);
        pbShema_DragDrop(twips::pointerFromPixels(inside.x()), twips::pointerFromPixels(inside.y()));
    }
    // The drop handlers reset this themselves; here it covers a release over something that is
    // neither a box nor the canvas.
    m_drag = Drag::None;
    if (m_dragOutline)
        m_dragOutline->hide();
}

void frmShema::pbObject_DragDrop(qint16 k, double x, double y)
{
    // The state is copied and cleared first, so that the early returns also leave no drag running.
    const Drag drag = m_drag;
    m_drag = Drag::None;
    if (drag != Drag::Box || !m_boxes.contains(m_dragSource) || !m_boxes.contains(k))
        return;
    const diagram::Rect target = m_boxes.value(k).rect;
    // The contains tests above matter: operator[] would insert an empty box under an unknown key.
    Box &moved = m_boxes[m_dragSource];
    // The pointer's canvas position is the target's corner plus x, and the grab point is taken off
    // again. A box at 1000 grabbed at 200 and released over itself at 260 moves to 1000 + 260 -
    // 200 = 1060.
    moved.rect.left = target.left + x - nDragX;
    moved.rect.top = target.top + y - nDragY;
    placeBox(moved);
    moved.pb->raise();
    SavePosition(moved.tag, moved.rect.left, moved.rect.top);
    markChanged();
    // Lines are not attached to boxes, so they are drawn anew from the changed rectangle.
    DrawObjectsRelations();
}

void frmShema::lblObject_DragDrop(qint16 k, double x, double y)
{
    const Drag drag = m_drag;
    m_drag = Drag::None;
    if (!m_boxes.contains(k))
        return;
    // A label receives two kinds of drop: a relation drag connects the active box with this one,
    // while a box drag moves the dragged box as in pbObject_DragDrop.
    if (drag == Drag::Relation) {
        if (m_boxes.contains(m_dragSource))
            m_boxes.value(m_dragSource).lbl->unsetCursor();
        relateObjects(k);
        return;
    }
    if (drag != Drag::Box || !m_boxes.contains(m_dragSource))
        return;
    const diagram::Rect target = m_boxes.value(k).rect;
    Box &moved = m_boxes[m_dragSource];
    // With a target at 1000, a drop at 50 within its label and a grab point of 200, the box goes
    // to 1000 + 90 + 50 - 200 = 940.
    moved.rect.left = target.left + kLabelOffset + x - nDragX;
    moved.rect.top = target.top + kLabelOffset + y - nDragY;
    placeBox(moved);
    moved.pb->raise();
    SavePosition(moved.tag, moved.rect.left, moved.rect.top);
    markChanged();
    DrawObjectsRelations();
}

void frmShema::pbShema_DragDrop(double x, double y)
{
    const Drag drag = m_drag;
    m_drag = Drag::None;
    if (drag != Drag::Box || !m_boxes.contains(m_dragSource))
        return;
    Box &moved = m_boxes[m_dragSource];
    // On the canvas the position needs no target corner: a drop at 3000 with a grab point of 200
    // puts the box at 2800.
    moved.rect.left = x - nDragX;
    moved.rect.top = y - nDragY;
    placeBox(moved);
    QCoreApplication::processEvents();
    SavePosition(moved.tag, moved.rect.left, moved.rect.top);
    markChanged();
    DrawObjectsRelations();
}

void frmShema::relateObjects(qint16 t)
{
    // The active box is the referring side and t the one referred to; pressing the label at the
    // start of the drag made it active. Dropping on the same box's label does nothing.
    const qint16 a = nActiveItem;
    if (t == a || !m_boxes.contains(a))
        return;
    SchemaState &schema = state::schema();
    // Boxes are addressed by key and schema objects by number. The schema calls below take objectA
    // and objectB, while DrawRelation takes a and t.
    const qint16 objectA = m_boxes.value(a).tag;
    const qint16 objectB = m_boxes.value(t).tag;
    const QString nameA = schema.object(objectA).ObjectName();
    const QString nameB = schema.object(objectB).ObjectName();
    // An external object may be referred to but may not refer to another, so this is tested for
    // the referring side alone.
    if (schema.object(objectA).Location() == kLocationExternal) {
        MsgBox(QStringLiteral("Объект ") + quoted(nameA)
                   + QStringLiteral(" является внешним по отношению к объектам схемы. ")
                   + QStringLiteral("Он не может ссылаться на другой. (Обратное возможно)"),
               PromptButtons::Ok, PromptIcon::Critical, QStringLiteral("Организация связи"));
        return;
    }
    if (MsgBox(QStringLiteral("Создать связь между объектами ") + quoted(nameA)
                   + QStringLiteral(" и ") + quoted(nameB),
               PromptButtons::YesNo, PromptIcon::Question, kTitle)
        != PromptAnswer::Yes)
        return;
    if (ObjectsRelated(objectA, objectB)) {
        MsgBox(QStringLiteral("Связь между объектами ") + quoted(nameA) + QStringLiteral(" и ")
                   + quoted(nameB) + QStringLiteral(" уже существует"),
               PromptButtons::Ok, PromptIcon::Critical, kTitle);
        return;
    }
    // Tested before the chooser opens, which would otherwise have no field to offer.
    if (!hasForeignKeyField(schema.object(objectA))) {
        MsgBox(QStringLiteral("У объекта ") + quoted(nameA)
                   + QStringLiteral(" нет поля, отмеченного как внешний ключ (FK). Отметьте в "
                                    "свойствах объекта поле, которое ссылается на объект ")
                   + quoted(nameB),
               PromptButtons::Ok, PromptIcon::Exclamation, kTitle);
        return;
    }
    std::optional<qint32> field;  // no field chooser: nothing chosen
    if (diagramDialogs().showAddItem)
        field = diagramDialogs().showAddItem(this, {3, objectA});
    // An empty result and field 0 both count as no choice, and the schema stays as it was.
    if (!field || *field == 0)
        return;
    qint16 type = 0;
    AddDiagrRelation(objectA, objectB, static_cast<qint16>(*field), type, 0);
    markChanged();
    // One line is added to the canvas without clearing it; the relations already drawn are not
    // affected.
    DrawRelation(a, t, false);
}

qint16 frmShema::DefineRelation(double x, double y) const
{
    const SchemaState &schema = state::schema();
    for (qint16 i = 1; i <= schema.nDiagrRelCount; ++i) {
        const DiagrRelation &relation = schema.DiagrRelations.at(i);
        // Uses the same ends as DrawRelation, so the place that reacts to a click follows the
        // drawn line. Where lines overlap, the relation with the lowest number wins; 0 means no
        // hit.
        const diagram::Ends ends = diagram::RelationEnds(boxRect(ControlIndex(relation.DGR_LOBJECT)),
                                                         boxRect(ControlIndex(relation.DGR_ROBJECT)));
        if (diagram::HitsRelation(ends, x, y))
            return i;
    }
    return 0;
}

void frmShema::pbShema_MouseUp(Qt::MouseButton button, double x, double y)
{
    try {
        if (button != Qt::LeftButton && button != Qt::RightButton)
            return;
        // A white point is blank canvas, so the relations are searched just when something is
        // drawn under the pointer.
        const qint16 k = m_pbShema->Point(x, y) != diagram::kWhite ? DefineRelation(x, y) : 0;
        if (k > 0) {
            // Either button selects the relation under the pointer, so that the
            // right button's menu acts on it.
            nActiveRelation = k;
            DrawObjectsRelations();
            ShowMenu(1);
        } else if (nActiveRelation != 0 && button == Qt::LeftButton) {
            nActiveRelation = 0;
            DrawObjectsRelations();
            ShowMenu(2);
        }
        // Opened after the selection has changed, so the menu already shows the states ShowMenu
        // has just set.
        if (button == Qt::RightButton)
            popup(m_mnuRelation);
    } catch (const std::exception &error) {
        MsgBox(platform::errorText(error));
    }
}

void frmShema::popup(QMenu *menu)
{
    // QMenu::popup returns at once without waiting for a choice, so the mouse handler finishes
    // before a command runs.
    menu->popup(QCursor::pos());
}

// --- commands ---

void frmShema::markChanged()
{
    // What the diagram changes is saved with the schema: it counts as unsaved work.
    state::schema().bShemaChanged = true;
}

void frmShema::mnuDelete_Click()
{
    if (nActiveItem == 0 || !m_boxes.contains(nActiveItem))
        return;
    const qint16 index = m_boxes.value(nActiveItem).tag;
    const QString name = state::schema().object(index).ObjectName();
    if (MsgBox(QStringLiteral("Удалить объект ") + quoted(name), PromptButtons::YesNo,
               PromptIcon::Question, kTitle)
        != PromptAnswer::Yes)
        return;
    // An object that still has relations is refused, because its lines would be left without a box
    // at one end.
    if (FindDiagrRelation(index) > 0) {
        MsgBox(QStringLiteral("Объект ") + quoted(name)
                   + QStringLiteral(" связан с другими объектами диаграммы. ") + QStringLiteral("\r\n")
                   + QStringLiteral(" Необходимо удалить связи"),
               PromptButtons::Ok, PromptIcon::Critical, kTitle);
        return;
    }
    DeleteObject(index);
}

void frmShema::DeleteObject(qint16 nIndex)
{
    try {
        // The object stays in the schema; it is just taken off the diagram.
        state::schema().object(nIndex).setInDiagramma(false);
        const qint16 k = ControlIndex(nIndex);
        if (k > 0) {
            // The entry leaves m_boxes before its widgets are deleted, so no lookup can return a
            // deleted pointer. The label goes first because Qt deletes children together with
            // their parent.
            const Box box = m_boxes.take(k);
            delete box.lbl;
            delete box.pb;
        }
        nActiveItem = 0;
        markChanged();
        ShowMenu(4);
    } catch (const std::exception &) {
        MsgBox(QStringLiteral("Deleting error"));
    }
}

void frmShema::mnuDeleteRel_Click()
{
    if (nActiveRelation == 0)
        return;
    if (MsgBox(QStringLiteral("Удалить выделенную связь"), PromptButtons::YesNo,
               PromptIcon::Question, kTitle)
        != PromptAnswer::Yes)
        return;
    DeleteDiagrRelation(nActiveRelation);
    markChanged();
    // Reset before the redraw; otherwise a relation now standing under the deleted number could be
    // drawn as selected.
    nActiveRelation = 0;
    DrawObjectsRelations();
    ShowMenu(2);
}

void frmShema::mnuRelProperty_Click()
{
    if (nActiveRelation == 0)
        return;
    // Returns copies of the fields, read afresh by number at each call. Comparing them before and
    // after the dialog means that confirming it without a change does not mark the schema as
    // unsaved. The comparison also covers the name and both objects, which StoreRelation does not
    // write.
    const auto fields = [this] {
        const DiagrRelation &r = state::schema().DiagrRelations.at(size_t(nActiveRelation));
        return std::make_tuple(r.DGR_RNAME, r.DGR_LOBJECT, r.DGR_ROBJECT, r.DGR_RTYPE, r.DGR_FK,
                               r.DGR_PK);
    };
    const auto before = fields();
    if (const std::optional<frmObjectRel::Result> chosen =
            frmObjectRel::open(this, {nActiveRelation}))
        StoreRelation(nActiveRelation, *chosen);
    if (fields() != before)
        markChanged();
}

void frmShema::StoreRelation(qint16 index, const frmObjectRel::Result &chosen)
{
    // Marking the schema as changed is left to the caller, which compares the fields.
    DiagrRelation &relation = state::schema().DiagrRelations.at(size_t(index));
    relation.DGR_RTYPE = chosen.type;
    relation.DGR_FK = chosen.foreignKey;
    relation.DGR_PK = chosen.primaryKey;
}

void frmShema::mnuProperty_Click()
{
    if (!diagramDialogs().showProp || !m_boxes.contains(nActiveItem) || nActiveItem == 0)
        return;
    const qint16 index = m_boxes.value(nActiveItem).tag;
    SchemaState &schema = state::schema();
    // Makes the object the schema's current one before its dialog opens.
    schema.nCurIObject = index;
    diagramDialogs().showProp(this, {schema.IObjects.at(index), 2});
}

void frmShema::mnuAdd_Click()
{
    if (!diagramDialogs().showAddItem)
        return;
    // The dialog's result is not used; a changed number of boxes tells whether something was
    // added.
    const qsizetype boxes = m_boxes.size();
    diagramDialogs().showAddItem(this, {1, 0});
    if (m_boxes.size() != boxes)
        markChanged();
}

bool frmShema::AddExternalObject(const frmAddObject::Result &item)
{
    SchemaState &schema = state::schema();
    // The current object is put back at the end, after success and after a caught error alike, so
    // adding an external object does not shift the selection elsewhere.
    const qint16 saved = schema.nCurIObject;
    bool added = true;
    try {
        AddObject(item.name, state::schema().objectList(), 0, kLocationExternal);
        // The new object is the last one, so its number equals the count after AddObject.
        qint16 index = schema.nIObjectCount;
        cIObject &object = schema.object(index);
        object.setDestProperty(pcDestLink, item.link);
        object.setDestProperty(pcDestGroup, item.group);
        object.setDestProperty(pcDestName, item.name);
        object.setDestProperty(pcDestCode, item.code);
        object.setInDiagramma(true);
        AddItem(index);
    } catch (const std::exception &error) {
        MsgBox(platform::errorText(error));
        added = false;
    }
    schema.nCurIObject = saved;
    return added;
}

void frmShema::mnuAddFromComplex_Click()
{
    if (!diagramDialogs().showAddObject)
        return;
    // The count is compared instead of using the returned flag, so an object added before a later
    // step failed also marks the schema as changed.
    const qint16 objects = state::schema().nIObjectCount;
    if (const std::optional<frmAddObject::Result> item = diagramDialogs().showAddObject(this))
        AddExternalObject(*item);
    if (state::schema().nIObjectCount != objects)
        markChanged();
}

void frmShema::Toolbar1_ButtonClick(const QString &key)
{
    if (key == QStringLiteral("Delete"))
        mnuDelete_Click();
    else if (key == QStringLiteral("Property"))
        mnuProperty_Click();
}

void frmShema::Toolbar1_ButtonMenuClick(int item)
{
    if (item == 1)
        mnuAdd_Click();
    else if (item == 2)
        mnuAddFromComplex_Click();
    // Runs after a cancelled dialog too: the object commands are on if the diagram has a box and
    // off if it has none.
    ShowMenu(boxesExist() ? 3 : 4);
}
