/*
 * Keeps rows of object index and tick, and looks up name and priority in the schema state's
 * IObjects each time they are shown or sorted. Since no texts are stored here, whoever renames an
 * object or changes its priority must call objectChanged, which refreshes the row and puts it back
 * in order. Ticks from views and from code both pass through setChecked, which notifies the views.
 * Sorting moves the persistent indexes along with the rows, so the shared selection stays on its
 * object.
 */
#include "schema/objectlistmodel.h"

#include "platform/apperror.h"
#include "schema/ciobject.h"
#include "schema/decl.h"

#include <QItemSelectionModel>

#include <algorithm>

namespace {

// The object of index, or none while IObjects does not hold it.
const cIObject *objectOf(qint16 index)
{
    const SchemaState &schema = state::schema();
    // Index 0 counts as no object, which lets selectedObject return 0 for an empty selection.
    if (index < 1 || static_cast<size_t>(index) >= schema.IObjects.size())
        return nullptr;
    return schema.IObjects[index].get();
}

}  // namespace

ObjectListModel::ObjectListModel(QObject *parent)
    : QAbstractTableModel(parent), m_selection(new QItemSelectionModel(this, this))
{
}

int ObjectListModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ObjectListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QString ObjectListModel::text(const Row &row, int column) const
{
    const cIObject *object = objectOf(row.index);
    if (!object)
        return QString();
    return column == NameColumn ? object->ObjectName() : QString::number(object->CPriority());
}

QVariant ObjectListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return QVariant();
    const Row &row = m_rows.at(index.row());
    if (role == Qt::DisplayRole)
        return text(row, index.column());
    if (role == Qt::CheckStateRole && index.column() == NameColumn)
        return row.checked ? Qt::Checked : Qt::Unchecked;
    return QVariant();
}

bool ObjectListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || index.column() != NameColumn
        || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    // Only a full Checked ticks the row; a partially checked value unticks it.
    setChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags ObjectListModel::flags(const QModelIndex &index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == NameColumn)
        result |= Qt::ItemIsUserCheckable;
    return result;
}

QVariant ObjectListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 1)
        return QAbstractTableModel::headerData(section, orientation, role);
    return m_captions[section];
}

bool ObjectListModel::setHeaderData(int section, Qt::Orientation orientation,
                                    const QVariant &value, int role)
{
    // Captions are written under EditRole but read back under DisplayRole, so a write with
    // DisplayRole is refused.
    if (orientation != Qt::Horizontal || role != Qt::EditRole || section < 0 || section > 1)
        return false;
    m_captions[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

void ObjectListModel::sort(int column, Qt::SortOrder)
{
    if (column < 0 || column > 1)
        return;
    m_sortColumn = column;
    resort();
}

void ObjectListModel::resort()
{
    // Does nothing while sorting is off (column -1) or when fewer than two rows leave nothing to
    // order.
    if (m_sortColumn < 0 || m_rows.size() < 2)
        return;
    // The texts are fetched once per row, so comparisons need no further object lookups, and the
    // old row number kept beside each text later tells where the row came from.
    QList<std::pair<QString, int>> keys;  // text, old row
    keys.reserve(m_rows.size());
    for (int row = 0; row < m_rows.size(); ++row)
        keys.append({text(m_rows.at(row), m_sortColumn), row});
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    bool moved = false;
    for (int row = 0; row < keys.size() && !moved; ++row)
        moved = keys.at(row).second != row;
    // An unchanged order sends no layout signals, so views are not disturbed by a rename that
    // leaves the row in place.
    if (!moved)
        return;

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Maps old row to new row. Texts "b", "c", "a" sort to old rows 2, 0, 1, so newRow becomes 1,
    // 2, 0: the row that was first is now second.
    QList<int> newRow(m_rows.size());
    QList<Row> sorted;
    sorted.reserve(m_rows.size());
    for (int row = 0; row < keys.size(); ++row) {
        newRow[keys.at(row).second] = row;
        sorted.append(m_rows.at(keys.at(row).second));
    }
    m_rows = sorted;
    // Taken after layoutAboutToBeChanged, because views and the selection model may create
    // persistent indexes in answer to that signal, and these must be moved too.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &index : before)
        after.append(this->index(newRow.at(index.row()), index.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ObjectListModel::checkRow(int row) const
{
    if (row < 0 || row >= m_rows.size())
        throw platform::AppError(platform::Error::Subscript);
}

void ObjectListModel::insertObject(int row, qint16 index)
{
    // A row equal to the row count is allowed and appends. Other rows keep their object indexes;
    // nothing is renumbered here.
    if (row < 0 || row > m_rows.size())
        throw platform::AppError(platform::Error::Subscript);
    beginInsertRows(QModelIndex(), row, row);
    m_rows.insert(row, Row{index, false});
    endInsertRows();
    // With sorting on, a new row goes where its texts put it.
    resort();
}

void ObjectListModel::removeObject(qint16 index)
{
    const int row = rowOf(index);
    if (row >= 0) {
        beginRemoveRows(QModelIndex(), row, row);
        m_rows.removeAt(row);
        endRemoveRows();
    }
    // Runs even when the object had no row, since its removal still shifts the later objects.
    // Removing object 2 from rows 1, 3, 4 leaves the rows in place but turns their indexes into 1,
    // 2, 3.
    for (Row &other : m_rows) {
        if (other.index > index)
            --other.index;
    }
}

void ObjectListModel::clear()
{
    // The sort column outlives clearing, so rows inserted afterwards are still sorted.
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void ObjectListModel::objectChanged(qint16 index)
{
    const int row = rowOf(index);
    if (row < 0)
        return;
    // Sent while the row is still at its old position; resort may move it afterwards and announces
    // that separately.
    emit dataChanged(this->index(row, NameColumn), this->index(row, PriorityColumn),
                     {Qt::DisplayRole});
    resort();
}

qint16 ObjectListModel::objectIndex(int row) const
{
    checkRow(row);
    return m_rows.at(row).index;
}

int ObjectListModel::rowOf(qint16 index) const
{
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).index == index)
            return row;
    }
    return -1;
}

QString ObjectListModel::name(int row) const
{
    checkRow(row);
    return text(m_rows.at(row), NameColumn);
}

QString ObjectListModel::priorityText(int row) const
{
    checkRow(row);
    return text(m_rows.at(row), PriorityColumn);
}

bool ObjectListModel::isChecked(int row) const
{
    checkRow(row);
    return m_rows.at(row).checked;
}

void ObjectListModel::setChecked(int row, bool checked)
{
    checkRow(row);
    // An unchanged tick sends no signal, which keeps setAllChecked and checkWhere from notifying
    // about rows they do not alter.
    if (m_rows.at(row).checked == checked)
        return;
    m_rows[row].checked = checked;
    const QModelIndex cell = index(row, NameColumn);
    emit dataChanged(cell, cell, {Qt::CheckStateRole});
}

void ObjectListModel::setAllChecked(bool checked)
{
    for (int row = 0; row < m_rows.size(); ++row)
        setChecked(row, checked);
}

bool ObjectListModel::isObjectChecked(qint16 index) const
{
    const int row = rowOf(index);
    return row >= 0 && m_rows.at(row).checked;
}

void ObjectListModel::setObjectChecked(qint16 index, bool checked)
{
    const int row = rowOf(index);
    if (row >= 0)
        setChecked(row, checked);
}

bool ObjectListModel::noneChecked() const
{
    return checkedCount() == 0;
}

int ObjectListModel::checkedCount() const
{
    return static_cast<int>(std::count_if(m_rows.cbegin(), m_rows.cend(),
                                          [](const Row &row) { return row.checked; }));
}

void ObjectListModel::checkWhere(const std::function<bool(const cIObject &)> &predicate)
{
    for (int row = 0; row < m_rows.size(); ++row) {
        const cIObject *object = objectOf(m_rows.at(row).index);
        // Rows whose object cannot be found are skipped, as the predicate needs a real object.
        if (object && predicate(*object))
            setChecked(row, true);
    }
}

void ObjectListModel::selectObject(qint16 index)
{
    const int row = rowOf(index);
    if (row < 0)
        return;
    // Replaces the previous selection with the whole row; selectedObject relies on this, because
    // selectedRows reports only rows selected in every column.
    m_selection->setCurrentIndex(this->index(row, NameColumn),
                                 QItemSelectionModel::ClearAndSelect
                                     | QItemSelectionModel::Rows);
}

qint16 ObjectListModel::selectedObject() const
{
    const QModelIndexList rows = m_selection->selectedRows();
    return rows.isEmpty() ? 0 : m_rows.at(rows.first().row()).index;
}

int ListPosByTag(const ObjectListModel &list, qint16 tag)
{
    // A missing row gives -1 + 1 = 0, while the first row gives 0 + 1 = 1.
    return list.rowOf(tag) + 1;
}
