// The application font made factor times larger while the object lives.
#pragma once

#include <QApplication>
#include <QFont>

// Saves the application font, installs a scaled copy and restores the saved one on destruction, so
// nested objects must go in reverse order.
class ScaledApplicationFont {
public:
    explicit ScaledApplicationFont(double factor) : m_font(QApplication::font())
    {
        QFont larger = m_font;
        // A font sized in pixels reports a point size of -1; its pixels are scaled and rounded
        // instead: 13 * 1.5 = 19.5 gives 20.
        if (larger.pointSizeF() > 0)
            larger.setPointSizeF(larger.pointSizeF() * factor);
        else
            larger.setPixelSize(qRound(larger.pixelSize() * factor));
        QApplication::setFont(larger);
    }
    ~ScaledApplicationFont() { QApplication::setFont(m_font); }
    ScaledApplicationFont(const ScaledApplicationFont &) = delete;
    ScaledApplicationFont &operator=(const ScaledApplicationFont &) = delete;

private:
    QFont m_font;
};
