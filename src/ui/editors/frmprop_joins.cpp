// The object editor's mouse work on the sources panel: dragging a field onto
// the mapping grid (mapping) or onto another source (join), moving a frame by
// its caption, and drawing the join lines.
#include "ui/editors/frmprop.h"

#include "platform/prompt.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "ui/editors/mappinggridview.h"
#include "ui/main/twips.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QRubberBand>
#include <QScrollArea>
#include <QScrollBar>

using platform::MsgBox;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

// Turns mouse events on the sources panel into mappings, joins and frame moves. eventFilter()
// hands them to panelMouseEvent(); a caption press or the first move from a list sets m_drag and
// m_dragIndex, and the release goes to dropAt(), which finds the target under the pointer and
// calls its drop handler. The handlers copy m_drag before endDrag() resets it, then act on that
// kind. Positions are kept in twips and become pixels for the widgets. DrawRelations() must follow
// a frame move, since the join lines hold absolute positions.
constexpr quint32 kJoinColor = 0x800000;
constexpr int kStub = 200;

int toTwips(double pixels)
{
    return static_cast<int>(twips::fromPixels(static_cast<int>(pixels)));
}

}  // namespace

void frmProp::DrawRelations()
{
    m_lines.clear();
    const cIObject &obj = *m_obj;
    for (qint16 i = 1; i <= obj.RelatCount(); ++i) {
        const qint16 left = ControlIndex(static_cast<qint16>(obj.RelatProperty(i, pcRelLTable).toInt()));
        const qint16 right = ControlIndex(static_cast<qint16>(obj.RelatProperty(i, pcRelRTable).toInt()));
        // A join whose frame is missing on either side is left out; the check also keeps
        // m_frames[] below from inserting an empty entry.
        if (!m_frames.contains(left) || !m_frames.contains(right))
            continue;
        const SourceFrame &l = m_frames[left];
        const SourceFrame &r = m_frames[right];
        // Lines meet a frame halfway down this fixed height, at top + 727 after integer division,
        // whatever height the widget has.
        const int height = 1455;
        // The line runs from the right edge of the frame further left to the left edge of the
        // other, whichever side of the join that is. With frames at 300 and 3000 and a width of
        // 2000 it goes from 2300 to 3000.
        if (l.left < r.left)
            DrawLine(l.left + frameWidth(left), l.top + height / 2, r.left, r.top + height / 2,
                     kJoinColor);
        else
            DrawLine(r.left + frameWidth(right), r.top + height / 2, l.left, l.top + height / 2,
                     kJoinColor);
    }
    m_pbFields->setLines(m_lines, kJoinColor);
    ShowMenu(obj.RelatCount() > 0 ? 4 : 3);
}

// With x1 = 1000 and x2 = 3000 the pieces run 1000 to 1200, 1200 to 2800 and 2800 to 3000. When
// the gap is under 400 twips the middle piece runs back to the left.
void frmProp::DrawLine(int x1, int y1, int x2, int y2, quint32)
{
    m_lines.append(QLine(x1, y1, x1 + kStub, y1));
    m_lines.append(QLine(x1 + kStub, y1, x2 - kStub, y2));
    m_lines.append(QLine(x2 - kStub, y2, x2, y2));
}

// row is -1 for a press outside the items; the current item then stays and is the one dragged, or
// the field text is empty if there is none.
void frmProp::lstSource_MouseDown(qint16 index, int row)
{
    if (!m_frames.contains(index))
        return;
    QListWidget *list = m_frames[index].list;
    if (row >= 0 && row < list->count())
        list->setCurrentRow(row);
    m_strDragField = list->currentItem() ? list->currentItem()->text() : QString();
    m_strDragSource = m_frames[index].caption->text();
    ActivateSource(index);
    QApplication::processEvents();
    // Raised last, so that a move handled inside processEvents() does not start the drag yet.
    m_bFieldDrag = true;
}

// Turns an armed press into a drag once: clearing m_bFieldDrag at the end keeps later moves out,
// so one override cursor is pushed for the one that endDrag() takes off.
void frmProp::lstSource_MouseMove(qint16 index, int y)
{
    if (!m_bFieldDrag || !m_frames.contains(index))
        return;
    const SourceFrame &frame = m_frames[index];
    const int h = toTwips(QFontMetrics(font()).height());
    const int listTop = toTwips(frame.list->y());
    // y counts from the top of the list. Frame top 600, list top 255, y 400 and text height 240
    // give 600 + 255 + 400 - 120 = 1135, which centres the label on the pointer.
    const int top = frame.top + listTop + y - h / 2;
    m_lblDragField->setGeometry(twips::toPixels(frame.left), twips::toPixels(top),
                                frame.list->width(), twips::toPixels(h));
    m_lblDragField->setText(frame.list->currentItem() ? frame.list->currentItem()->text()
                                                      : QString());
    m_drag = DragKind::Field;
    m_dragIndex = index;
    QApplication::setOverrideCursor(Qt::DragMoveCursor);
    m_bFieldDrag = false;
}

void frmProp::lstSource_MouseUp(qint16, Qt::MouseButton button)
{
    // A plain click disarms the drag here; a left release that ends a drag goes to dropAt()
    // instead.
    if (button == Qt::LeftButton)
        m_bFieldDrag = false;
    else if (button == Qt::RightButton)
        m_mnuSource->popup(QCursor::pos());
}

void frmProp::lblSource_MouseDown(qint16 index, int x, int y)
{
    if (!m_frames.contains(index))
        return;
    m_nDragX = x;  // the caption lies at the frame's top left corner
    m_nDragY = y;
    ActivateSource(index);
    m_frames[index].list->setFocus();
    QApplication::processEvents();
    m_drag = DragKind::Frame;
    m_dragIndex = index;
    // The frame's outline follows the pointer until the drop.
    m_frameGrab = QPoint(twips::toPixels(x), twips::toPixels(y));
    if (!m_frameOutline)
        m_frameOutline = new QRubberBand(QRubberBand::Rectangle, m_pbFields);
    m_frameOutline->setGeometry(m_frames[index].frame->geometry());
    m_frameOutline->show();
    m_frameOutline->raise();
}

void frmProp::endDrag()
{
    // Only a field drag set the drag cursor; other owners' cursors stay.
    if (m_drag == DragKind::Field && QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    if (m_frameOutline)
        m_frameOutline->hide();
    m_drag = DragKind::None;
}

void frmProp::gridQuery_DragDrop(int row)
{
    const DragKind kind = m_drag;
    endDrag();
    if (kind != DragKind::Field)
        return;
    // Widget row 2 is field 3. A drop below the last row comes in as -1 and changes nothing.
    const int field = row + 1;
    cIObject &obj = *m_obj;
    if (row < 0 || field > obj.PropertyCount())
        return;
    const int top = m_gridQuery->verticalScrollBar()->value();
    obj.setObjectProperty(static_cast<qint16>(field), pcSourceTName, m_strDragSource);
    obj.setObjectProperty(static_cast<qint16>(field), pcSourceFName, m_strDragField);
    obj.setObjectProperty(static_cast<qint16>(field), pcVisible, true);
    reshowGrid();
    Changed();
    ShowMenu(6);
    m_gridQuery->verticalScrollBar()->setValue(top);
}

void frmProp::lstSource_DragDrop(qint16 index, int x, int y)
{
    const DragKind kind = m_drag;
    const qint16 dragged = m_dragIndex;
    endDrag();
    if (!m_frames.contains(index))
        return;
    if (kind == DragKind::Frame) {
        SourceFrame &frame = m_frames[dragged];
        const SourceFrame &target = m_frames[index];
        frame.left = target.left + x - m_nDragX;
        // y counts from the list here, so 255 twips are added that lblSource_DragDrop() does not
        // add. Target top 600, y 300 and grab 90 put the frame at 1065.
        frame.top = 255 + target.top + y - m_nDragY;
        placeFrame(frame);
        DrawRelations();
        return;
    }
    // The press on the list activated its source, so m_nActiveControl stands for where the field
    // came from; a drop on that same list joins nothing.
    if (kind != DragKind::Field || index == m_nActiveControl)
        return;
    const std::optional<frmRelation::Result> join = relationDialog()(
        this, {1, m_obj.get(), m_frames.value(m_nActiveControl).tag, m_frames[index].tag, {}});
    if (!join)
        return;
    const qint16 added = m_obj->AddRelation(join->name, join->leftTable, join->rightTable,
                                            join->leftField, join->rightField, join->type);
    if (added == 0) {
        MsgBox(QStringLiteral("Объединение невозможно, т.к. таблицы уже были объеденены"),
               PromptButtons::Ok, PromptIcon::Critical, QStringLiteral("Объединение"));
        return;
    }
    DrawRelations();
    Changed();
}

void frmProp::lblSource_DragDrop(qint16 index, int x, int y)
{
    const DragKind kind = m_drag;
    const qint16 dragged = m_dragIndex;
    endDrag();
    if (!m_frames.contains(index))
        return;
    const SourceFrame &target = m_frames[index];
    // Target position plus offset is the pointer on the canvas; taking off the grab point gives
    // the frame's new corner. A click without movement lands on the frame's own caption with x
    // equal to m_nDragX, so the frame stays in place.
    const int left = target.left + x - m_nDragX;
    const int top = target.top + y - m_nDragY;
    if (kind == DragKind::Frame) {
        SourceFrame &frame = m_frames[dragged];
        frame.left = left;
        frame.top = top;
        placeFrame(frame);
    } else if (kind == DragKind::Field) {
        m_lblDragField->move(twips::toPixels(left), twips::toPixels(top));
    }
    DrawRelations();
}

void frmProp::pbFields_DragDrop(int x, int y)
{
    const DragKind kind = m_drag;
    const qint16 dragged = m_dragIndex;
    endDrag();
    if (kind != DragKind::Frame || !m_frames.contains(dragged))
        return;
    SourceFrame &frame = m_frames[dragged];
    frame.left = x - m_nDragX;
    frame.top = y - m_nDragY;
    placeFrame(frame);
    DrawRelations();
}

void frmProp::dropAt(const QPoint &globalPos)
{
    QWidget *grid = m_gridQuery->viewport();
    const QPoint inGrid = grid->mapFromGlobal(globalPos);
    if (grid->isVisible() && grid->rect().contains(inGrid)) {
        gridQuery_DragDrop(m_gridQuery->rowAt(inGrid.y()));
        return;
    }
    // The canvas can be larger than the part in view, so the point is tested against the scroll
    // area's viewport before it is mapped to the canvas.
    QWidget *view = m_pbView->viewport();
    if (!view->isVisible() || !view->rect().contains(view->mapFromGlobal(globalPos))) {
        endDrag();  // the toolbar, the buttons: nothing happens
        return;
    }
    const QPoint onCanvas = m_pbFields->mapFromGlobal(globalPos);
    // The frame on top first.
    const QObjectList &children = m_pbFields->children();
    // Qt paints later children above earlier ones and raise() moves a widget to the end, hence the
    // walk from the back. The cast also lets labels through, as QLabel is a QFrame; the match in
    // m_frames decides.
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        auto *widget = qobject_cast<QFrame *>(*it);
        if (!widget || !widget->isVisible() || !widget->geometry().contains(onCanvas))
            continue;
        for (auto frame = m_frames.cbegin(); frame != m_frames.cend(); ++frame) {
            if (frame->frame != widget)
                continue;
            const QPoint inCaption = frame->caption->mapFromGlobal(globalPos);
            if (frame->caption->rect().contains(inCaption)) {
                lblSource_DragDrop(frame.key(), toTwips(inCaption.x()), toTwips(inCaption.y()));
                return;
            }
            const QPoint inList = frame->list->mapFromGlobal(globalPos);
            if (frame->list->rect().contains(inList)) {
                lstSource_DragDrop(frame.key(), toTwips(inList.x()), toTwips(inList.y()));
                return;
            }
        }
    }
    // Also reached when the point is on a frame but in neither its caption nor its list.
    pbFields_DragDrop(toTwips(onCanvas.x()), toTwips(onCanvas.y()));
}

bool frmProp::eventFilter(QObject *watched, QEvent *event)
{
    // Once the editor is closing, a focus loss no longer commits the open cell.
    if (m_closing)
        return QDialog::eventFilter(watched, event);
    if (m_cmbExpression
        && (watched == m_cmbExpression || watched == m_cmbExpression->lineEdit())
        && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // The edit goes on while the drop-down list is open, while another window is active, or
        // when the focus moves from the box to its own text line.
        if (!m_cmbExpression->isHidden() && reason != Qt::PopupFocusReason
            && reason != Qt::ActiveWindowFocusReason
            && !m_cmbExpression->isAncestorOf(QApplication::focusWidget()))
            cmbExpression_LostFocus();
        return false;
    }
    if (m_gridQuery && watched == m_gridQuery->viewport()
        && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        m_mnuTable->popup(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        return true;
    }
    if (panelMouseEvent(watched, event))
        return true;
    return QDialog::eventFilter(watched, event);
}

// Qt sends moves and the release to the widget where the button went down, so the frame found here
// is where the drag began; the target is worked out from the global position.
bool frmProp::panelMouseEvent(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    for (auto it = m_frames.cbegin(); it != m_frames.cend(); ++it) {
        const qint16 index = it.key();
        if (index == 0)
            continue;
        if (watched == it->list && type == QEvent::FocusOut) {
            UnSelectedList();
            return false;
        }
        const bool onList = watched == it->list->viewport();
        const bool onCaption = watched == it->caption;
        if (!onList && !onCaption)
            continue;
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove
            && type != QEvent::MouseButtonRelease)
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint pos = mouse->position().toPoint();
        if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            if (onList) {
                QListWidgetItem *item = it->list->itemAt(pos);
                lstSource_MouseDown(index, item ? it->list->row(item) : -1);
                return false;
            }
            lblSource_MouseDown(index, toTwips(pos.x()), toTwips(pos.y()));
            return true;
        }
        if (type == QEvent::MouseMove) {
            // button() is empty for a move, so the held button is read from buttons(). Consuming
            // the event keeps the list from selecting other rows during the drag.
            if (onList && m_bFieldDrag && (mouse->buttons() & Qt::LeftButton)) {
                lstSource_MouseMove(index, toTwips(pos.y()));
                return true;
            }
            if (m_drag != DragKind::None) {
                // A field shows "move" over the grid and the field lists, "no drop" elsewhere.
                const QPoint global = mouse->globalPosition().toPoint();
                if (m_drag == DragKind::Frame && m_frameOutline)
                    m_frameOutline->move(m_pbFields->mapFromGlobal(global) - m_frameGrab);
                auto over = [&global](const QWidget *widget) {
                    return widget->isVisible()
                           && widget->rect().contains(widget->mapFromGlobal(global));
                };
                bool target = over(m_gridQuery->viewport());
                for (const SourceFrame &frame : std::as_const(m_frames))
                    target = target || over(frame.list->viewport());
                if (m_drag == DragKind::Field && QApplication::overrideCursor())
                    QApplication::changeOverrideCursor(target ? Qt::DragMoveCursor
                                                              : Qt::ForbiddenCursor);
                return true;
            }
            return false;
        }
        // Release.
        if (m_drag != DragKind::None && mouse->button() == Qt::LeftButton) {
            dropAt(mouse->globalPosition().toPoint());
            return true;
        }
        if (onList)
            lstSource_MouseUp(index, mouse->button());
        return false;
    }
    return false;
}
