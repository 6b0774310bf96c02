// A picture box that keeps what is drawn on it: lines and text go into an
// image the widget shows, and a point of it can be read back. Coordinates are
// twips; a twips value falls on the pixel that holds it (15 twips a pixel).
#pragma once

#include "ui/main/diagramgeometry.h"

#include <QImage>
#include <QWidget>

class DrawingSurface final : public QWidget {
    Q_OBJECT
public:
    // A text printed since the surface was last cleared.
    struct Printed {
        double x = 0, y = 0;
        QString text;
        quint32 color = 0;
        bool operator==(const Printed &other) const = default;
    };

    explicit DrawingSurface(const QColor &background, QWidget *parent = nullptr);

    void Cls();
    void drawSegments(const QVector<diagram::Segment> &segments);
    // Prints text with its top at (x, y).
    void print(double x, double y, const QString &text, quint32 color);
    // Height of a line of text in the current font (twips).
    double TextHeight(const QString &text) const;
    // The colour (&HBBGGRR) of the point at (x, y); white outside the surface.
    quint32 Point(double x, double y) const;
    const QImage &image() const { return m_image; }
    const QVector<Printed> &printed() const { return m_printed; }

    static int pixelOf(double twips);
    static QColor colorOf(quint32 bgr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void ensureImage();

    QColor m_background;
    QImage m_image;
    QVector<Printed> m_printed;
};
