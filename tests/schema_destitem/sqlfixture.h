// Small conversion objects for the SQL generator tests: source tables with
// their columns, joins, and destination fields with the mapping grid that the
// object editor would show for them.
#pragma once

#include "schema/ciobject.h"
#include "schema/mappinggrid.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace sqlfixture {

struct Table {
    QString item;
    QString alias;
    QStringList columns;  // SF_POS 1, 2, ...
    quint8 type = stDbf;
};

struct Join {
    qint16 left;
    qint16 right;
    qint16 leftField;
    qint16 rightField;
    quint8 type;
};

struct Mapping {
    QString caption;  // grid column 0
    QString source;   // grid column 1
    QString table;    // grid column 2
    bool visible = true;
};

inline void addTables(cIObject &obj, const QList<Table> &tables)
{
    obj.setCount(static_cast<qint16>(tables.size()));
    for (qint16 t = 1; t <= tables.size(); ++t) {
        const Table &table = tables.at(t - 1);
        SourceTableRec &rec = obj.tableRef(t);
        rec.SOURCE_POS = t;
        rec.SOURCE_ITEM = table.item;
        rec.FILENAME = table.item + QStringLiteral(".dbf");
        rec.SOURCE_ALIAS = table.alias;
        rec.SOURCE_TYPE = table.type;
        rec.Fields.resize(table.columns.size() + 1);
        for (qint16 c = 1; c <= table.columns.size(); ++c)
            rec.Fields[c] = SourceFieldRec{c, table.columns.at(c - 1), QStringLiteral("adChar")};
    }
}

inline void addJoins(cIObject &obj, const QList<Join> &joins)
{
    for (const Join &join : joins)
        obj.AddRelation(QStringLiteral("rel"), join.left, join.right, join.leftField,
                        join.rightField, join.type);
}

// Sets the destination fields and returns the grid that shows them.
inline MappingGrid addMappings(cIObject &obj, const QList<Mapping> &mappings)
{
    obj.setPropertyCount(static_cast<qint16>(mappings.size()));
    MappingGrid grid;
    grid.setRows(mappings.size() + 1);
    for (qint16 i = 1; i <= mappings.size(); ++i) {
        const Mapping &m = mappings.at(i - 1);
        DestFieldRec &rec = obj.fieldRef(i);
        rec.DEST_FNAME = m.caption;
        rec.VISIBLE = m.visible;
        grid.setTextMatrix(i, 0, m.caption);
        grid.setTextMatrix(i, 1, m.source);
        grid.setTextMatrix(i, 2, m.table);
    }
    return grid;
}

}  // namespace sqlfixture
