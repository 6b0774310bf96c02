// The schema's object list (lvObjects): one row per "Local" object, in the
// order the operator sees them. A row knows its object by the object's index
// in IObjects; name and priority are read from the object itself. The check
// state of a row says whether its object takes part in the next run. The
// main window's list views show this model; the run, the schema check and the
// wizard read and tick it. Rows count from 0, as in every Qt model.
#pragma once

#include <QAbstractTableModel>
#include <QList>

#include <functional>

class cIObject;
class QItemSelectionModel;

class ObjectListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn = 0, PriorityColumn = 1 };

    explicit ObjectListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value,
                 int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;
    // Sorts by the texts of a column, ascending, keeping the order of equal
    // texts; sorting then stays on: rows inserted or renamed later are put
    // in place again. The order parameter is ignored.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The priority column compared as text: "10" before "9", as stored
    // schemas were always run.
    void sortByPriorityText() { sort(PriorityColumn); }
    int sortColumn() const { return m_sortColumn; }
    // Rows stay where they are inserted from now on.
    void stopSorting() { m_sortColumn = -1; }

    // Inserts an unticked row for object index at row (0..rowCount).
    void insertObject(int row, qint16 index);
    // Removes object index's row, if any, and renumbers the rows of the
    // objects after it, as IObjects closes the gap.
    void removeObject(qint16 index);
    void clear();
    // Object index's name or priority changed: shown again, re-sorted.
    void objectChanged(qint16 index);

    qint16 objectIndex(int row) const;
    // The row of object index; -1 when it has none ("External" objects).
    int rowOf(qint16 index) const;
    QString name(int row) const;
    QString priorityText(int row) const;

    bool isChecked(int row) const;
    void setChecked(int row, bool checked);
    void setAllChecked(bool checked);
    // Whether object index has a ticked row; false when it has no row.
    bool isObjectChecked(qint16 index) const;
    // Ticks or unticks object index's row, if it has one.
    void setObjectChecked(qint16 index, bool checked);
    bool noneChecked() const;
    int checkedCount() const;
    // Ticks every row whose object satisfies the predicate; others stay as they are.
    void checkWhere(const std::function<bool(const cIObject &)> &predicate);

    // The highlighted row, shared by every view of the list.
    QItemSelectionModel *selection() const { return m_selection; }
    void selectObject(qint16 index);
    // The object of the highlighted row; 0 when none.
    qint16 selectedObject() const;

private:
    struct Row {
        qint16 index = 0;
        bool checked = false;
    };

    void checkRow(int row) const;
    QString text(const Row &row, int column) const;
    void resort();

    QList<Row> m_rows;
    QString m_captions[2];
    int m_sortColumn = -1;
    QItemSelectionModel *m_selection;
};

// The 1-based position of object tag's row; 0 when it has none.
int ListPosByTag(const ObjectListModel &list, qint16 tag);
