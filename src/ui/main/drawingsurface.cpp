/*
 * Draws into an off-screen QImage and shows it by copying it in paintEvent, so drawing works
 * before the widget is visible and pixels can be read back. Callers pass twips and &HBBGGRR
 * colours; pixelOf and colorOf convert them on the way in, and Point turns a pixel back into such
 * a colour. Cls, drawSegments and print first call ensureImage, so that the image has the widget's
 * size, and end with update() to ask for a repaint.
 */
#include "ui/main/drawingsurface.h"

#include <QPainter>
#include <QResizeEvent>
#include <cmath>

DrawingSurface::DrawingSurface(const QColor &background, QWidget *parent)
    : QWidget(parent), m_background(background)
{
    // paintEvent covers the whole widget with an opaque image, so Qt need not erase the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_image = QImage(1, 1, QImage::Format_RGB32);
    m_image.fill(m_background);
}

int DrawingSurface::pixelOf(double twips)
{
    // floor, not a plain cast, keeps negative values on their own pixel: 29 twips gives 1, and -1
    // gives -1 where a cast would give 0.
    return static_cast<int>(std::floor(twips / 15.0));
}

QColor DrawingSurface::colorOf(quint32 bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

void DrawingSurface::Cls()
{
    ensureImage();
    m_image.fill(m_background);
    m_printed.clear();
    update();
}

void DrawingSurface::drawSegments(const QVector<diagram::Segment> &segments)
{
    ensureImage();
    QPainter painter(&m_image);
    for (const diagram::Segment &s : segments) {
        QPen pen(colorOf(s.color));
        // Width 0 is Qt's cosmetic pen, which draws one pixel wide.
        pen.setWidth(s.widthPixels <= 1 ? 0 : s.widthPixels);
        pen.setCapStyle(Qt::SquareCap);
        painter.setPen(pen);
        painter.drawLine(QPoint(pixelOf(s.x1), pixelOf(s.y1)), QPoint(pixelOf(s.x2), pixelOf(s.y2)));
    }
    update();
}

void DrawingSurface::print(double x, double y, const QString &text, quint32 color)
{
    ensureImage();
    QPainter painter(&m_image);
    painter.setFont(font());
    painter.setPen(colorOf(color));
    const QFontMetrics metrics(font(), &m_image);
    // drawText expects the baseline, so the ascent is added to put the top of the text at y.
    painter.drawText(QPoint(pixelOf(x), pixelOf(y) + metrics.ascent()), text);
    m_printed.append({x, y, text, color});
    update();
}

double DrawingSurface::TextHeight(const QString &) const
{
    return QFontMetrics(font(), &m_image).height() * 15.0;
}

quint32 DrawingSurface::Point(double x, double y) const
{
    const QPoint p(pixelOf(x), pixelOf(y));
    if (!m_image.rect().contains(p))
        return diagram::kWhite;
    const QRgb rgb = m_image.pixel(p);
    return quint32(qRed(rgb)) | quint32(qGreen(rgb)) << 8 | quint32(qBlue(rgb)) << 16;
}

void DrawingSurface::paintEvent(QPaintEvent *)
{
    ensureImage();
    QPainter painter(this);
    painter.drawImage(0, 0, m_image);
}

void DrawingSurface::resizeEvent(QResizeEvent *event)
{
    ensureImage();
    QWidget::resizeEvent(event);
}

void DrawingSurface::ensureImage()
{
    // A hidden widget gets its resize event only when shown; drawing comes
    // before that, so the image follows the widget's size here.
    const QSize wanted = size().expandedTo(QSize(1, 1));
    if (m_image.size() == wanted)
        return;
    // What was drawn stays; new area is background.
    QImage grown(wanted, QImage::Format_RGB32);
    grown.fill(m_background);
    QPainter painter(&grown);
    // A smaller size crops the picture for good; m_printed still lists texts that were cut off.
    painter.drawImage(0, 0, m_image);
    painter.end();
    m_image = grown;
}
