/*
 * Shows a note as a framed window with a title bar, a close button, a read-only text and a black
 * shadow. Frame and parts are kept as twip rectangles, from which the pixel geometry is derived.
 * Changing the width or height sets the frame alone, so fitParts has to follow to place the parts
 * in it; growToText and keepWithin do both.
 */
#include "ui/main/notewindow.h"

#include "ui/main/twips.h"

#include <QLabel>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <cmath>
#include <memory>

namespace {

QRect toPixels(const QRectF &rect)
{
    return QRect(twips::toPixels(rect.left()), twips::toPixels(rect.top()),
                 twips::toPixels(rect.width()), twips::toPixels(rect.height()));
}

// Line breaks of the writers ("\r\n" or "\n") as the document's paragraphs.
QString documentText(const QString &text)
{
    QString result = text;
    // The pair is replaced first; otherwise its \r would become a second line break.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

}  // namespace

QColor colorFromBgr(quint32 bgr)
{
    // Red is in the lowest byte: 0x0080FF gives red 255, green 128, blue 0.
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

NoteWindow::NoteWindow(QWidget *parent) : QFrame(parent)
{
    setAutoFillBackground(true);
    QPalette framePalette = palette();
    framePalette.setColor(QPalette::Window, framePalette.color(QPalette::Base));
    framePalette.setColor(QPalette::WindowText, framePalette.color(QPalette::Text));
    setPalette(framePalette);

    // Created first, so it lies behind title and body.
    m_shadow = new QLabel(this);
    m_shadow->setObjectName(QStringLiteral("lblShadow"));
    m_shadow->setAutoFillBackground(true);
    QPalette shadowPalette = m_shadow->palette();
    shadowPalette.setColor(QPalette::Window, Qt::black);
    m_shadow->setPalette(shadowPalette);
    m_shadow->setMouseTracking(true);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("lblNoteTitle"));
    m_title->setAutoFillBackground(true);
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::Window, colorFromBgr(0xC0C0C0));
    titlePalette.setColor(QPalette::WindowText, titlePalette.color(QPalette::Highlight));
    m_title->setPalette(titlePalette);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_title->setContentsMargins(3, 0, 0, 0);

    m_body = new QTextEdit(this);
    m_body->setObjectName(QStringLiteral("rtNote"));
    m_body->setReadOnly(true);
    m_body->setFrameShape(QFrame::NoFrame);
    m_body->setLineWrapMode(QTextEdit::WidgetWidth);

    m_close = new QPushButton(QStringLiteral("x"), this);
    m_close->setObjectName(QStringLiteral("btnClose"));
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setFlat(true);
    m_close->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; border: none; }"));

    m_frame = QRectF(0, 0, kWidth, kHeight);
    m_closeRect = QRectF(0, kEdge, kCloseWidth, kCloseHeight);
    // The frame is set before fitParts, which derives the parts from it. The window starts hidden.
    applyFrame();
    fitParts();
    setPartsVisible(false);
}

void NoteWindow::moveTwips(double left, double top)
{
    // The parts are placed relative to the window, so a move does not need fitParts.
    m_frame.moveTo(left, top);
    applyFrame();
}

void NoteWindow::setWidthTwips(double width)
{
    m_frame.setWidth(width);
    applyFrame();
}

void NoteWindow::setHeightTwips(double height)
{
    m_frame.setHeight(height);
    applyFrame();
}

void NoteWindow::fitParts()
{
    const double width = m_frame.width();
    const double height = m_frame.height();
    m_titleRect = QRectF(0, 0, width - kEdge, kTitleHeight);
    // The shadow is shifted right and down by kEdge, and title and body end kEdge before the right
    // side, which leaves a strip of it visible.
    m_shadowRect = QRectF(kEdge, kEdge, width - kEdge, height - kEdge);
    m_bodyRect = QRectF(0, kBodyTop, width - kEdge, height - 300);
    // The close button keeps its size and stays at the right end of the title.
    m_closeRect.moveLeft(m_titleRect.width() - m_closeRect.width());
    applyParts();
}

void NoteWindow::growToText()
{
    const int frame = 2 * m_body->frameWidth();
    const int bodyWidth = twips::toPixels(m_bodyRect.width());
    // Measured on a copy, so that setting the text width does not disturb the document on display.
    std::unique_ptr<QTextDocument> layout(m_body->document()->clone());
    layout->setTextWidth(bodyWidth - frame);
    const int needed = static_cast<int>(std::ceil(layout->size().height())) + frame;
    const int shown = twips::toPixels(m_bodyRect.height());
    if (needed <= shown)
        return;
    // The window grows and does not shrink. The body's height is the frame's less a constant, so
    // adding the missing height to the frame gives the body the same amount: 130 pixels needed and
    // 100 shown add 30.
    setHeightTwips(m_frame.height() + twips::fromPixels(needed - shown));
    fitParts();
}

void NoteWindow::keepWithin(const QSize &area)
{
    if (area.isEmpty())
        return;
    QRect frame = geometry();
    // Shrunk before it is moved; a frame larger than the area would give qBound an upper limit
    // below 0.
    if (frame.width() > area.width() || frame.height() > area.height()) {
        if (frame.width() > area.width())
            setWidthTwips(twips::fromPixels(area.width()));
        if (frame.height() > area.height())
            setHeightTwips(twips::fromPixels(area.height()));
        fitParts();
        frame = geometry();
    }
    // In an area 800 wide, a window 300 wide at 600 is moved back to 500.
    const int left = qBound(0, frame.left(), area.width() - frame.width());
    const int top = qBound(0, frame.top(), area.height() - frame.height());
    // A direction that needs no correction keeps its exact twip value instead of one rounded to
    // pixels.
    if (left != frame.left() || top != frame.top())
        moveTwips(left != frame.left() ? twips::fromPixels(left) : m_frame.left(),
                  top != frame.top() ? twips::fromPixels(top) : m_frame.top());
}

void NoteWindow::setPartsVisible(bool visible)
{
    setVisible(visible);
    for (QWidget *part : {static_cast<QWidget *>(m_shadow), static_cast<QWidget *>(m_body),
                          static_cast<QWidget *>(m_title), static_cast<QWidget *>(m_close)})
        part->setVisible(visible);
}

void NoteWindow::setBodyText(const QString &text, const QList<NoteWordFormat> &formats,
                             bool plainBlack)
{
    m_body->clear();
    QTextCharFormat plain;
    plain.setFontWeight(QFont::Normal);
    if (plainBlack)
        plain.setForeground(Qt::black);

    QTextCursor cursor(m_body->document());
    int position = 0;
    // The formats must be sorted by start and must not overlap, since the text between them is
    // inserted piece by piece. Their positions count characters of the original text, so line
    // breaks are converted after cutting; converting first would shift the positions at each \r\n.
    for (const NoteWordFormat &format : formats) {
        cursor.insertText(documentText(text.mid(position, format.start - position)), plain);
        QTextCharFormat marked = plain;
        marked.setFontWeight(format.bold ? QFont::Bold : QFont::Normal);
        marked.setForeground(colorFromBgr(format.color));
        cursor.insertText(documentText(text.mid(format.start, format.length)), marked);
        position = format.start + format.length;
    }
    cursor.insertText(documentText(text.mid(position)), plain);
    // Shows the beginning of the text, not its end.
    m_body->moveCursor(QTextCursor::Start);
}

void NoteWindow::applyFrame()
{
    setGeometry(toPixels(m_frame));
}

void NoteWindow::applyParts()
{
    m_title->setGeometry(toPixels(m_titleRect));
    m_shadow->setGeometry(toPixels(m_shadowRect));
    m_body->setGeometry(toPixels(m_bodyRect));
    m_close->setGeometry(toPixels(m_closeRect));
}

QString NoteBodySink::text() const
{
    // Without a body the text reads as empty, and setText does nothing.
    return m_body ? m_body->toPlainText() : QString();
}

void NoteBodySink::setText(const QString &text)
{
    // The text is set as a whole, without the word formats that setBodyText applies.
    if (m_body)
        m_body->setPlainText(text);
}
