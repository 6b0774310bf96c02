/*
 * Derives widget sizes from font metrics and section hints, and paints faded icons; no state is
 * kept between calls.
 */
#include "ui/widgetlook.h"

#include <QApplication>

#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>
#include <QPainter>
#include <QPixmap>
#include <QString>

QIcon withFadedDisabledPixmap(const QIcon &icon, QSize size)
{
    QIcon result = icon;
    const QPixmap grey = icon.pixmap(size, QIcon::Disabled);
    QPixmap faded(grey.size());
    // The ratios must match: otherwise a grey pixmap of 32 pixels with ratio 2 would cover only a
    // quarter of the canvas.
    faded.setDevicePixelRatio(grey.devicePixelRatio());
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(0.35);
    painter.drawPixmap(0, 0, grey);
    painter.end();
    result.addPixmap(faded, QIcon::Disabled);
    return result;
}

void fitSectionsToCaptions(QHeaderView *header)
{
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section))
            continue;
        const int needed = header->sectionSizeHint(section);
        if (header->sectionSize(section) < needed)
            header->resizeSection(section, needed);
    }
}

void fitColumnsToValues(QTableView *view, int maximum)
{
    // Captions are fitted first and without the maximum, which limits only the widths taken from
    // values.
    fitSectionsToCaptions(view->horizontalHeader());
    QHeaderView *header = view->horizontalHeader();
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        // QTableView makes sizeHintForColumn() protected; the cast reaches the public one of the
        // base class.
        const int needed =
            qMin(static_cast<const QAbstractItemView *>(view)->sizeHintForColumn(column), maximum);
        if (header->sectionSize(column) < needed)
            header->resizeSection(column, needed);
    }
}

double layoutScale(const QFont &font)
{
    return qMax(1.0, QFontMetricsF(font).height() / 13.0);
}

int textWidth(const QFont &font, const QString &text, int margin)
{
    return QFontMetrics(font).horizontalAdvance(text) + 2 * margin;
}

int textHeight(const QFont &font, int lines, int margin)
{
    const QFontMetrics metrics(font);
    // Leading counts only between lines: three lines of 13 with leading 2 and margin 4 need 39 + 4
    // + 8 = 51 pixels.
    return metrics.height() * lines + metrics.leading() * (lines - 1) + 2 * margin;
}

int titleBarWidth(const QString &title)
{
    QFont bold = QApplication::font();
    bold.setBold(true);
    // Icon and three buttons of about a line's height and a half each, and
    // the margins around them.
    const int line = textHeight(bold);
    // A line of 16 pixels adds 5 * 24 + 32 = 152 to the title.
    return textWidth(bold, title) + 5 * (line + line / 2) + 2 * line;
}
