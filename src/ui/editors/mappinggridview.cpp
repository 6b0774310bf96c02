/*
 * Draws the mapping grid and the join lines behind the source frames. showModel copies a
 * MappingGrid into table items, turning picture names into check mark icons and packed colours
 * into QColor; the delegate then paints the icons that belong in the middle of their cell. The
 * widget is display only, so a change in the model appears after another showModel call.
 * SourceCanvas keeps its lines in twips and converts them at each paint.
 */
#include "ui/editors/mappinggridview.h"

#include "schema/mappinggrid.h"
#include "ui/main/twips.h"
#include "ui/widgetlook.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QPainter>
#include <QPixmap>

namespace {

QIcon checkPicture(bool checked)
{
    QPixmap pixmap(13, 13);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0x40, 0x40, 0x40));
    painter.setBrush(Qt::white);
    // A one-pixel outline of a 12 by 12 rectangle reaches pixel 12, so it fills the 13 by 13
    // pixmap exactly.
    painter.drawRect(0, 0, 12, 12);
    if (checked) {
        painter.setPen(QPen(Qt::black, 2));
        painter.drawLine(3, 6, 5, 9);
        painter.drawLine(5, 9, 10, 3);
    }
    // Painting has to end before the pixmap is handed to the icon.
    painter.end();
    return QIcon(pixmap);
}

// Draws a cell's picture in the middle of the cell when its alignment says so.
class CentredPictureDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        if (icon.isNull() || index.data(Qt::TextAlignmentRole).toInt() != Qt::AlignCenter) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The style draws the cell from a copy without the icon, otherwise the picture would also
        // appear at its usual place beside the text.
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        plain.icon = QIcon();
        plain.features &= ~QStyleOptionViewItem::HasDecoration;
        QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, option.widget);
        const QSize size = option.decorationSize;
        // For a cell centred on (50, 9) and a 13 by 13 icon the top left corner is (44, 3), as 13
        // / 2 gives 6.
        const QRect target(option.rect.center() - QPoint(size.width() / 2, size.height() / 2), size);
        icon.paint(painter, target);
    }
};

}  // namespace

MappingGridView::MappingGridView(QWidget *parent) : QTableWidget(parent)
{
    setColumnCount(MappingGrid::kColumns);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(18);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setIconSize(QSize(13, 13));
    // A view does not take ownership of its delegate; the parent passed here deletes it.
    setItemDelegate(new CentredPictureDelegate(this));
}

void MappingGridView::setColumnWidthTwips(int col, int twipsWidth)
{
    setColumnWidth(col, twips::toPixels(twipsWidth));
}

// The lowest byte is red and the third is blue: 0x336699 gives red 0x99, green 0x66, blue 0x33.
QColor MappingGridView::colorOf(quint32 bgr)
{
    return QColor(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff);
}

void MappingGridView::showModel(const MappingGrid &grid)
{
    // Model row 0 becomes the header, so the model must have at least that row; 5 model rows give
    // 4 widget rows.
    setRowCount(grid.Rows() - 1);
    QStringList headers;
    for (int col = 0; col < MappingGrid::kColumns; ++col)
        headers.append(grid.TextMatrix(0, col));
    setHorizontalHeaderLabels(headers);
    fitSectionsToCaptions(horizontalHeader());
    // Built at the first call and reused, because a QPixmap needs the application object to exist.
    static const QIcon checked = checkPicture(true);
    static const QIcon unchecked = checkPicture(false);
    for (int row = 1; row < grid.Rows(); ++row) {
        for (int col = 0; col < MappingGrid::kColumns; ++col) {
            const GridCell &cell = grid.cell(row, col);
            auto *item = new QTableWidgetItem(cell.text);
            item->setForeground(colorOf(cell.foreColor));
            if (col == 0)
                item->setBackground(palette().button());
            if (!cell.picture.isEmpty())
                item->setIcon(cell.picture == QStringLiteral("CHECK2") ? checked : unchecked);
            item->setData(Qt::UserRole, cell.picture);
            // This exact alignment is what CentredPictureDelegate tests before it centres the
            // picture.
            if (cell.pictureAlignment == 1)
                item->setTextAlignment(Qt::AlignCenter);
            setItem(row - 1, col, item);
        }
    }
}

void SourceCanvas::setLines(const QList<QLine> &lines, quint32 color)
{
    m_lines = lines;
    m_color = color;
    update();
}

void SourceCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(MappingGridView::colorOf(m_color));
    for (const QLine &line : m_lines) {
        painter.drawLine(twips::toPixels(line.x1()), twips::toPixels(line.y1()),
                         twips::toPixels(line.x2()), twips::toPixels(line.y2()));
    }
}
