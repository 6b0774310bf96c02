/*
 * Shows one model of objects in two stacked views, a table and a large-icon view, which share the
 * model's selection object, so the highlighted row survives a change of view. Events of both views
 * and their viewports pass through one event filter; the flags it and the model slot keep tell an
 * item click from a check-box tick, and a keyboard move from other changes of the current row.
 * Column widths are remembered in twips as the caller gave them, and the first column is refitted
 * when a column is added and when the list is shown or resized.
 */
#include "ui/main/objectlistview.h"

#include "platform/apperror.h"
#include "ui/main/twips.h"
#include "ui/widgetlook.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeView>

namespace {

// The object icon, drawn at 16 (report view) and 32 pixels (icon view).
QIcon objectIcon()
{
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The drawing is laid out on a grid of 16 units: at 32 pixels a unit is 2, so the sheet
        // spans 24 by 26 pixels from (4, 3).
        const double unit = size / 16.0;
        QRectF sheet(2 * unit, 1.5 * unit, 12 * unit, 13 * unit);
        painter.setPen(QPen(QColor(0x1f, 0x3a, 0x70), unit));
        painter.setBrush(QColor(0xf4, 0xf7, 0xfc));
        painter.drawRect(sheet);
        painter.fillRect(QRectF(2 * unit, 1.5 * unit, 12 * unit, 3 * unit), QColor(0x3c, 0x6e, 0xb4));
        painter.setPen(QPen(QColor(0x7a, 0x8c, 0xa8), unit * 0.8));
        // The rules lie at 7, 9.6 and 12.2 units, between the band that ends at 4.5 and the
        // sheet's lower edge at 14.5.
        for (int line = 0; line < 3; ++line) {
            const double y = (7 + line * 2.6) * unit;
            painter.drawLine(QPointF(4 * unit, y), QPointF(12 * unit, y));
        }
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Draws the object icon before each name.
class ObjectIconDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() != ObjectListModel::NameColumn)
            return;
        // Built once, at the first use, because pixmaps need a running GUI application.
        static const QIcon icon = objectIcon();
        option->icon = icon;
        // Without this flag the style neither reserves room for the icon nor draws it.
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->decorationSize = option->icon.actualSize(option->decorationSize);
    }
};

}  // namespace

ObjectListView::ObjectListView(ObjectListModel &model, QWidget *parent)
    : QStackedWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("lvObjects"));
    // A view does not take ownership of its delegate, so the stack is the parent. One instance can
    // serve both views because neither has edit triggers.
    auto *icons = new ObjectIconDelegate(this);

    m_report = new QTreeView(this);
    m_report->setModel(&m_model);
    // This must follow setModel(), which gives the view a new selection model of its own.
    m_report->setSelectionModel(m_model.selection());
    m_report->setItemDelegate(icons);
    m_report->setRootIsDecorated(false);
    m_report->setUniformRowHeights(true);
    m_report->setAllColumnsShowFocus(true);
    m_report->setSelectionMode(QAbstractItemView::SingleSelection);
    m_report->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_report->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_report->setIconSize(QSize(16, 16));
    m_report->header()->setSectionsClickable(true);
    m_report->header()->setSortIndicatorShown(false);
    // Stretching would override the widths that fitFirstColumn() works out.
    m_report->header()->setStretchLastSection(false);

    m_icons = new QListView(this);
    m_icons->setModel(&m_model);
    m_icons->setSelectionModel(m_model.selection());
    m_icons->setItemDelegate(icons);
    m_icons->setViewMode(QListView::IconMode);
    m_icons->setIconSize(QSize(32, 32));
    m_icons->setMovement(QListView::Static);
    m_icons->setResizeMode(QListView::Adjust);
    m_icons->setWordWrap(true);
    m_icons->setGridSize(QSize(110, 64));
    m_icons->setSelectionMode(QAbstractItemView::SingleSelection);
    m_icons->setEditTriggers(QAbstractItemView::NoEditTriggers);

    addWidget(m_report);
    addWidget(m_icons);
    setCurrentWidget(m_report);

    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(m_report),
                                    static_cast<QAbstractItemView *>(m_icons)}) {
        connect(view, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
            // A click that ticked a check box is not an item click.
            if (!m_checkToggled)
                emit itemClicked(index.row());
        });
        // Keys arrive at the view and mouse presses at its viewport, so both are watched.
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }
    // The view toggles a check box while it handles the mouse release, before it emits clicked, so
    // the flag is already up when the click slot reads it. A change reported without the
    // check-state role does not count.
    connect(&m_model, &ObjectListModel::dataChanged, this,
            [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                if (roles.contains(Qt::CheckStateRole))
                    m_checkToggled = true;
            });
    // The selection model is shared, so this one connection also covers moves in the icon view. It
    // has to come after setSelectionModel().
    connect(m_report->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (m_keyMoving && current.isValid())
                    emit currentMovedByKey(current.row());
            });
    connect(m_report->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { sortByColumn(column); });
}

void ObjectListView::addColumn(const QString &caption, double widthTwips)
{
    // The new column's index is the number of widths stored so far, so columns must be added in
    // the model's order.
    const int column = static_cast<int>(m_columnTwips.size());
    m_model.setHeaderData(column, Qt::Horizontal, caption);
    // The width is stored before fitFirstColumn() runs, which reads the first entry. 1500 twips
    // become 100 pixels.
    m_columnTwips.append(widthTwips);
    m_report->setColumnWidth(column, twips::toPixels(widthTwips));
    // The caption is never cut: a larger font widens the column.
    fitSectionsToCaptions(m_report->header());
    fitFirstColumn();
}

void ObjectListView::resizeEvent(QResizeEvent *event)
{
    QStackedWidget::resizeEvent(event);
    fitFirstColumn();
}

void ObjectListView::showEvent(QShowEvent *event)
{
    QStackedWidget::showEvent(event);
    fitFirstColumn();
}

void ObjectListView::fitFirstColumn()
{
    // A list not on screen keeps its columns: it has no width of its own yet.
    QHeaderView *header = m_report->header();
    if (header->count() < 2 || !m_report->isVisible())
        return;
    int others = 0;
    for (int section = 1; section < header->count(); ++section)
        others += header->sectionSize(section);
    // With a viewport of 200 pixels and 80 taken by the others, room is 120: a first column of 150
    // shrinks to 120, but not below its caption. At 300 pixels room is 220 and it returns to 150.
    const int room = m_report->viewport()->width() - others;
    const int least = header->sectionSizeHint(0);
    const int wanted = qMax(twips::toPixels(m_columnTwips.value(0)), least);
    const int current = header->sectionSize(0);
    // Narrowed while the others would be pushed out of view; widened again,
    // up to its own width, when the list grows.
    if (current > room)
        header->resizeSection(0, qMax(least, room));
    else if (current < wanted)
        header->resizeSection(0, qMin(wanted, room));
}

int ObjectListView::columnCount() const
{
    return static_cast<int>(m_columnTwips.size());
}

QString ObjectListView::columnCaption(int column) const
{
    return m_model.headerData(column, Qt::Horizontal).toString();
}

double ObjectListView::columnWidthTwips(int column) const
{
    // A stored 1510 twips shows as 101 pixels and is returned as 1510 while that holds; dragged to
    // 120 pixels, the column reports 1800.
    return twips::keep(m_columnTwips.value(column), m_report->columnWidth(column));
}

void ObjectListView::setView(View view)
{
    setCurrentWidget(view == View::Report ? static_cast<QWidget *>(m_report) : m_icons);
}

ObjectListView::View ObjectListView::view() const
{
    return currentWidget() == m_report ? View::Report : View::Icon;
}

void ObjectListView::sortByColumn(int column)
{
    m_model.sort(column);
}

int ObjectListView::selectedRow() const
{
    const QModelIndexList rows = m_model.selection()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void ObjectListView::selectRow(int row)
{
    // The row counts from 0, as in the signals. Selecting whole rows matters: selectedRows(), used
    // by selectedRow(), reports only rows whose columns are all selected.
    m_model.selection()->setCurrentIndex(
        m_model.index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ObjectListView::setFocus()
{
    // QWidget::setFocus() is not virtual, so a call through a QWidget pointer does not come here.
    currentWidget()->setFocus();
}

bool ObjectListView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress)
        m_checkToggled = false;
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto *key = static_cast<QKeyEvent *>(event);
        static const QList<int> navigation = {Qt::Key_Up,     Qt::Key_Down, Qt::Key_Left,
                                              Qt::Key_Right,  Qt::Key_PageUp,
                                              Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};
        // The filter runs before the view handles the key, so the flag is up when the current row
        // changes; the release takes it down.
        if (navigation.contains(key->key()))
            m_keyMoving = event->type() == QEvent::KeyPress;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Only a release whose press the list received: the release of a
            // key that accepted a message box lands here without its press.
            if (event->type() == QEvent::KeyPress)
                m_enterPressed = true;
            else if (!key->isAutoRepeat() && m_enterPressed) {
                // Auto-repeat releases are passed over, so holding Enter emits the signal once, at
                // the real release.
                m_enterPressed = false;
                emit enterReleased();
            }
        }
    } else if (event->type() == QEvent::FocusOut) {
        // The release will go to another widget, so the press is forgotten.
        m_enterPressed = false;
    }
    return QStackedWidget::eventFilter(watched, event);
}
