// Rows of the schema's object list as tests make and read them.
#pragma once

#include "schema/decl.h"
#include "schema/objectlistmodel.h"

#include <QList>
#include <QString>

// Appends a row for object index to the schema's object list, as a loaded
// schema shows a "Local" object.
inline void appendObjectRow(qint16 index, bool checked = false)
{
    ObjectListModel &list = state::schema().objectList();
    list.insertObject(list.rowCount(), index);
    list.setChecked(list.rowCount() - 1, checked);
}

// The check state of each row of list, in list order.
inline QList<bool> checkedRows(const ObjectListModel &list)
{
    QList<bool> result;
    for (int row = 0; row < list.rowCount(); ++row)
        result.append(list.isChecked(row));
    return result;
}

// Whether the first row named name is ticked; false when no row is.
inline bool rowCheckedByName(const ObjectListModel &list, const QString &name)
{
    for (int row = 0; row < list.rowCount(); ++row) {
        if (list.name(row) == name)
            return list.isChecked(row);
    }
    return false;
}

// The object index of each row of list, in list order.
inline QList<qint16> rowObjects(const ObjectListModel &list)
{
    QList<qint16> result;
    for (int row = 0; row < list.rowCount(); ++row)
        result.append(list.objectIndex(row));
    return result;
}
