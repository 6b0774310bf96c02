/*
 * Builds a narrow panel of three stacked labels and paints a gradient, a logo text and a right
 * border behind them. Positions are given in twips and converted to pixels on use. The constructor
 * creates the labels at their design places, and relayout then sets their final heights; it runs
 * again when the panel's font changes and has to be called by whoever changes a text.
 */
#include "ui/main/infopanel.h"

#include "platform/apperror.h"
#include "ui/main/twips.h"

#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

namespace {

QLabel *placedLabel(QWidget *parent, const char *name, double left, double top, double width,
                    double height)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(twips::toPixels(left), twips::toPixels(top), twips::toPixels(width),
                       twips::toPixels(height));
    // With wrapping on, heightForWidth in relayout can report a height for several lines.
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

}  // namespace

InfoPanel::InfoPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pbInfo"));
    m_title = placedLabel(this, "lblTitle", 60, 924, 2832, 288);
    QFont titleFont = m_title->font();
    // Scaled from the inherited size, so the title stays a tenth larger than the base font.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.1);
    m_title->setFont(titleFont);

    m_name = placedLabel(this, "lblInfo0", 96, 1248, 2652, 372);
    QFont nameFont = m_name->font();
    nameFont.setBold(true);
    m_name->setFont(nameFont);

    m_count = placedLabel(this, "lblInfo7", 96, 1668, 2652, 252);
    relayout();
}

void InfoPanel::relayout()
{
    // The twip layout holds for the 8-point font: each label is at least its
    // twip height and as tall as its text needs in its own font; the labels
    // keep their twip gaps below one another.
    struct Row {
        QLabel *label;
        double heightTwips;
        double gapTwips;  // above the label, below the one before
    };
    const Row rows[] = {{m_title, 288, 0}, {m_name, 372, 36}, {m_count, 252, 48}};
    // If the texts fit, this gives the constructor's places: 924 + 288 + 36 = 1248 for the name
    // and 1248 + 372 + 48 = 1668 for the count. A taller label pushes down those below it.
    int top = twips::toPixels(924);
    for (const Row &row : rows) {
        if (row.gapTwips > 0)
            top += twips::toPixels(row.gapTwips);
        QLabel *label = row.label;
        const int height = qMax(twips::toPixels(row.heightTwips), label->heightForWidth(label->width()));
        label->setGeometry(label->x(), top, label->width(), height);
        top += height;
    }
}

void InfoPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        relayout();
}

QLabel *InfoPanel::lblInfo(int index) const
{
    switch (index) {
    case 0: return m_name;
    case 7: return m_count;
    // The numbers between 0 and 7 have no label here and raise the subscript error, as does any
    // other index.
    default: throw platform::AppError(platform::Error::Subscript);
    }
}

void InfoPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QLinearGradient background(0, 0, 0, height());
    background.setColorAt(0, QColor(0xdc, 0xe6, 0xf4));
    background.setColorAt(1, QColor(0xf7, 0xf9, 0xfc));
    painter.fillRect(rect(), background);

    // The logo (Image1) above the title.
    const QRect logo(twips::toPixels(36), twips::toPixels(150), twips::toPixels(2800),
                     twips::toPixels(700));
    QFont logoFont = font();
    logoFont.setBold(true);
    // Sized in pixels from the logo's rectangle, so the logo does not grow with the panel's font
    // size.
    logoFont.setPixelSize(logo.height() * 2 / 3);
    logoFont.setLetterSpacing(QFont::PercentageSpacing, 112);
    painter.setFont(logoFont);
    painter.setPen(QColor(0x1f, 0x3a, 0x70));
    painter.drawText(logo.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("ВОРСЕНТ"));
    painter.setPen(QPen(QColor(0x3c, 0x6e, 0xb4), 2));
    painter.drawLine(logo.left() + 4, logo.bottom() + 3, logo.right() - 8, logo.bottom() + 3);

    painter.setPen(QColor(0xa8, 0xb4, 0xc8));
    painter.drawLine(width() - 1, 0, width() - 1, height());
}
