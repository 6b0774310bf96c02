// The main window's note windows: creating and resetting them, placing,
// sizing and filling them, and the mouse handling that closes, moves (by the
// title strip) and resizes (by the shadow) a note. Geometry is in twips.
#include "ui/main/frmmain.h"

#include "engine/cprotokol.h"
#include "engine/enginestate.h"
#include "platform/apperror.h"
#include "ui/main/infopanel.h"
#include "ui/main/objectlistview.h"
#include "ui/main/twips.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRubberBand>
#include <QTextEdit>

namespace {

// One row per note: the UTF-8 title and the top-left corner, in twips, where CreateNoteWindows
// puts the note.
struct NoteHome {
    const char *title;
    double left;
    double top;
};

// Row n - 1 belongs to note n, because notes are numbered from 1; the order of the rows therefore
// decides which note gets which role, and note 4 must stay the protocol.
const NoteHome kNoteHomes[] = {
    {"Приемник", 120, 2000},
    {"Выбранный объект", 120, 3500},
    {"Проверка схемы", 120, 5400},
    {"Протокол конвертирования", 5400, 5400},
};

constexpr double kNote2Height = 1800;
constexpr double kWideNoteWidth = 5730;
constexpr double kListLeft = 3030;

// Converts a pointer position from pixels to twips, the unit in which grab points and note sizes
// are kept.
QPointF pointerTwips(const QPointF &pixels)
{
    return QPointF(twips::pointerFromPixels(pixels.x()), twips::pointerFromPixels(pixels.y()));
}

// A widget counts as inside itself, and a null on either side gives false.
bool isInside(const QWidget *widget, const QWidget *ancestor)
{
    return widget && ancestor && (widget == ancestor || ancestor->isAncestorOf(widget));
}

}  // namespace

// Index 0 is accepted as well as 1 to m_nNoteCount, since m_notes has an entry ahead of the
// numbered notes; anything else throws a Subscript error.
NoteWindow *frmMain::note(int index) const
{
    if (index < 0 || index > m_nNoteCount)
        throw platform::AppError(platform::Error::Subscript);
    return m_notes.at(index);
}

// The first call creates the four notes; later calls find m_nNoteCount above 0 and only hide the
// existing ones and put them back at their home places. The protocol gets its text box last, once
// note 4 is certain to exist.
void frmMain::CreateNoteWindows()
{
    // A new run protocol replaces the previous one.
    state::engine().objProtokol = std::make_shared<cProtokol>();

    const bool create = m_nNoteCount == 0;
    for (int n = 1; n <= 4; ++n) {
        const NoteHome &home = kNoteHomes[n - 1];
        if (create)
            AddNote(QString::fromUtf8(home.title));
        DisplayNote(n, false, home.left, home.top);
        // DisplayNote fits the parts only of notes 2 to 4, so note 1 depends on this call.
        ResizeNote(n);
    }
    m_protocolSink.setBody(note(4)->body());
    state::engine().objProtokol->setRichTextBox(&m_protocolSink);
}

// The new note's number must equal its position in m_notes, so entry 0 has to be present before
// the first call and notes may not be removed or reordered afterwards.
void frmMain::AddNote(const QString &strTitle)
{
    const int n = ++m_nNoteCount;
    auto *added = new NoteWindow(m_pbMain);
    added->setObjectName(QStringLiteral("frmNote%1").arg(n));
    m_notes.append(added);
    added->title()->setText(strTitle);
    added->title()->installEventFilter(this);
    added->shadow()->installEventFilter(this);
    // A press anywhere on a note brings it in front of the others.
    added->body()->viewport()->installEventFilter(this);
    // A text edit receives its mouse events through its viewport, so the filter sits on both
    // widgets.
    added->body()->installEventFilter(this);
    // The number is captured by value, so the button keeps closing the same note however many are
    // added later.
    connect(added->closeButton(), &QPushButton::clicked, this, [this, n] { closeNote(n); });
}

// Shows or hides a note and, when both coordinates are above 0, first moves it there and restores
// its preset height or width. Passing 0, 0 keeps the place and size the operator gave it. Unlike
// note(), a number out of range is ignored without an error.
void frmMain::DisplayNote(int nNoteIndex, bool bVisible, double nLeft, double nTop)
{
    if (nNoteIndex > m_nNoteCount || nNoteIndex < 1)
        return;
    NoteWindow *target = m_notes.at(nNoteIndex);
    if (nLeft > 0 && nTop > 0) {
        target->moveTwips(nLeft, nTop);
        if (nNoteIndex == 2) {
            target->setHeightTwips(kNote2Height);
            ResizeNote(2);
        } else if (nNoteIndex == 3 || nNoteIndex == 4) {
            target->setWidthTwips(kWideNoteWidth);
            ResizeNote(nNoteIndex);
        }
    }
    target->setPartsVisible(bVisible);
    if (bVisible) {
        target->raise();
        target->body()->raise();
        // Raised last so that the body does not cover the button.
        target->closeButton()->raise();
    }
}

void frmMain::showNoteInSight(int index)
{
    DisplayNote(index, true, 0, 0);
    // A window not on screen has no work area laid out yet.
    if (m_pbMain->isVisible())
        note(index)->keepWithin(m_pbMain->size());
}

// Has to follow each change of a note's height or width, so that its parts match the new size.
void frmMain::ResizeNote(int nNoteIndex)
{
    note(nNoteIndex)->fitParts();
}

void frmMain::AddNoteText(int nNoteIndex, const QString &cText)
{
    note(nNoteIndex)->setBodyText(cText, noteLabelFormats(cText), false);
}

void frmMain::AddProtocolText(int nNoteIndex, const QString &cText)
{
    note(nNoteIndex)->setBodyText(cText, protocolWordFormats(cText), true);
}

// The note is only hidden: it stays in m_notes, the numbers of the others hold, and it can be
// shown again.
void frmMain::closeNote(int index)
{
    note(index)->hide();
}

// Returns the note's number, or 0 for no match, which lets callers use the result as a condition.
// Entry 0 of m_notes is not searched.
int frmMain::noteOfTitle(const QObject *part) const
{
    for (int n = 1; n <= m_nNoteCount; ++n) {
        if (part == m_notes.at(n)->title())
            return n;
    }
    return 0;
}

int frmMain::noteOfBody(const QObject *part) const
{
    for (int n = 1; n <= m_nNoteCount; ++n) {
        if (part == m_notes.at(n)->body() || part == m_notes.at(n)->body()->viewport())
            return n;
    }
    return 0;
}

// A hidden note is left as it is, so a caller need not know whether the operator has closed it.
void frmMain::raiseNote(int index)
{
    NoteWindow *target = note(index);
    if (target->isHidden())
        return;
    target->raise();
    target->body()->raise();
    target->closeButton()->raise();
}

int frmMain::noteOfShadow(const QObject *part) const
{
    for (int n = 1; n <= m_nNoteCount; ++n) {
        if (part == m_notes.at(n)->shadow())
            return n;
    }
    return 0;
}

// A press first raises its note and then still takes its usual course: title and shadow presses go
// on to their handlers, while a press in the body reaches the text box. The status panel's events
// are only observed, not consumed.
bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_statusPanels[1]
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeProgressBar();
    if (event->type() == QEvent::MouseButtonPress) {
        if (const int pressed = noteOfTitle(watched) ? noteOfTitle(watched)
                                : noteOfShadow(watched) ? noteOfShadow(watched)
                                                        : noteOfBody(watched))
            raiseNote(pressed);
    }
    if (const int title = noteOfTitle(watched))
        return noteTitleEvent(title, event);
    if (const int shadow = noteOfShadow(watched))
        return noteShadowEvent(shadow, event);
    return QMainWindow::eventFilter(watched, event);
}

// Drags a note by an outline: the press records the grab point, moves shift only the outline, and
// the release places the note through dropNote. Qt keeps sending the moves and the release to the
// pressed title even when the pointer leaves it. m_dragNote is 0 when nothing is being dragged.
bool frmMain::noteTitleEvent(int index, QEvent *event)
{
    NoteWindow *dragged = m_notes.at(index);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPointF grab = pointerTwips(mouse->position());
        // The grab point is kept relative to the note's corner, not the title's: with a title
        // starting 30 twips in and pressed 200 twips along, m_nGrabX is 230.
        m_nGrabX = dragged->titleRect().left() + grab.x();
        m_nGrabY = dragged->titleRect().top() + grab.y();
        m_dragNote = index;
        if (!m_dragOutline)
            m_dragOutline = new QRubberBand(QRubberBand::Rectangle, m_pbMain);
        m_dragOutline->setGeometry(dragged->geometry());
        m_dragOutline->show();
        m_dragOutline->raise();
        return true;
    }
    case QEvent::MouseMove: {
        if (m_dragNote != index || !m_dragOutline)
            return false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The event's own position is relative to the title, so the global one is mapped into
        // m_pbMain, the outline's parent; subtracting the grab point gives the outline's corner.
        const QPoint inMain = m_pbMain->mapFromGlobal(mouse->globalPosition().toPoint());
        m_dragOutline->move(inMain - QPoint(twips::toPixels(m_nGrabX), twips::toPixels(m_nGrabY)));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (m_dragNote != index)
            return false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_dragOutline)
            m_dragOutline->hide();
        m_dragNote = 0;
        dropNote(index, mouse->globalPosition().toPoint());
        return true;
    }
    default:
        return false;
    }
}

// Works out the note's new corner from the widget under the pointer: that widget's origin, plus
// the pointer within it, less the grab point. Over anything but a note's title or body, the object
// list or the info panel, the note stays where it was and the result is false.
bool frmMain::dropNote(int index, const QPoint &globalPosition)
{
    QWidget *target = childAt(mapFromGlobal(globalPosition));
    if (!target)
        return false;
    auto local = [&globalPosition](const QWidget *widget) {
        return pointerTwips(QPointF(widget->mapFromGlobal(globalPosition)));
    };

    double left = 0, top = 0;
    bool found = false;
    for (int m = 1; m <= m_nNoteCount && !found; ++m) {
        const NoteWindow *over = m_notes.at(m);
        if (target == over->title()) {
            const QPointF at = local(over->title());
            left = over->leftTwips() + at.x() - m_nGrabX;
            top = over->topTwips() + at.y() - m_nGrabY;
            found = true;
        } else if (isInside(target, over->body())) {
            // childAt returns the deepest child, usually the viewport, hence the isInside test.
            // Positions count from the body's top edge, so kBodyTop is added.
            const QPointF at = local(over->body());
            left = over->leftTwips() + at.x() - m_nGrabX;
            top = over->topTwips() + NoteWindow::kBodyTop + at.y() - m_nGrabY;
            found = true;
        }
    }
    if (!found && isInside(target, m_lvObjects)) {
        const QPointF at = local(m_lvObjects);
        // The list starts kListLeft twips from the left: a drop at x 1000 in it with a grab of 230
        // gives 3030 + 1000 - 230 = 3800.
        left = kListLeft + at.x() - m_nGrabX;
        top = at.y() - m_nGrabY;
        found = true;
    }
    if (!found && isInside(target, m_pbInfo)) {
        const QPointF at = local(m_pbInfo);
        left = at.x() - m_nGrabX;
        top = at.y() - m_nGrabY;
        found = true;
    }
    if (found)
        m_notes.at(index)->moveTwips(left, top);
    return found;
}

// Hovering selects the resize mode, a press stores the starting size and pointer, and moves with
// the left button held apply the mode. No release case is needed, because the next hover selects
// the mode anew.
bool frmMain::noteShadowEvent(int index, QEvent *event)
{
    NoteWindow *resized = m_notes.at(index);
    QLabel *shadow = resized->shadow();
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPointF at = pointerTwips(mouse->position());
        if (mouse->buttons() == Qt::NoButton) {
            const double width = resized->shadowRect().width();
            const double height = resized->shadowRect().height();
            // The last 30 twips form the edge: on a shadow 3000 wide, x must lie between 2970 and
            // 3000, both excluded.
            const bool right = width - 30 < at.x() && at.x() < width;
            const bool bottom = height - 30 < at.y() && at.y() < height;
            if (right && bottom) {
                // The modes are 1 for height, 2 for width, 3 for both and 0 for none; the mode
                // stays fixed during a drag.
                m_nResizeMode = 3;
                shadow->setCursor(Qt::SizeFDiagCursor);
            } else if (bottom) {
                m_nResizeMode = 1;
                shadow->setCursor(Qt::SizeVerCursor);
            } else if (right) {
                m_nResizeMode = 2;
                shadow->setCursor(Qt::SizeHorCursor);
            } else {
                m_nResizeMode = 0;
                shadow->unsetCursor();
            }
            return true;
        }
        if (mouse->buttons() != Qt::LeftButton)
            return true;
        // Reckoned from the press, not from the previous move, so steps do not add up errors:
        // height 1800, pressed at y 1790 and now at 1900, gives 1910.
        const double newHeight = m_nResizeHeight + at.y() - m_nResizeY;
        const double newWidth = m_nResizeWidth + at.x() - m_nResizeX;
        switch (m_nResizeMode) {
        case 1:
            // A size at or below the limit is dropped, and the note keeps the last one accepted.
            if (newHeight > 500)
                resized->setHeightTwips(newHeight);
            break;
        case 2:
            if (newWidth > 500)
                resized->setWidthTwips(newWidth);
            break;
        case 3:
            if (newHeight > 500 && newWidth > 5000) {
                resized->setHeightTwips(newHeight);
                resized->setWidthTwips(newWidth);
            }
            break;
        default:
            break;
        }
        doEvents();
        ResizeNote(index);
        return true;
    }
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPointF at = pointerTwips(mouse->position());
        m_nResizeX = at.x();
        m_nResizeY = at.y();
        m_nResizeHeight = resized->heightTwips();
        m_nResizeWidth = resized->widthTwips();
        return true;
    }
    default:
        return false;
    }
}
