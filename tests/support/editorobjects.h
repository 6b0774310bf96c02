// Conversion objects made as the object editor makes them, and nothing more:
// AddObject, AddTable of DBF files, SetDestItem against the current destination,
// the mapping grid (source field and table caption per destination field, the
// output flag, the mark), the option boxes and MakeStrSQL; a diagram relation with
// what the relation dialog stores (field numbers, type 0..2).
//
//   EditorObject made = makeEditorObject({"Подразделения", {path}, ObjectGroup::Brastin,
//                                         "REF_SUBDIV", 140, "Подразделения",
//                                         {{"DICT_CODE", "KOD", prCode}, ...}, {1}});
#pragma once

#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/destitem.h"
#include "schema/mappinggrid.h"
#include "schema/objects.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// One row of the mapping grid: the destination field (by its code), the source
// field chosen for it from the table's list, and the mark set on it.
struct EditorMapping {
    QString destCode;
    QString sourceField;
    quint8 mark = prNone;
    int table = 1;  // the source table (1-based) whose caption the grid shows
};

struct EditorObjectPlan {
    QString name;
    QStringList dbfPaths;  // the source tables: DBF files chosen in the file dialog, or
                           // server tables named in the table dialog (sourceType)
    QString kind;          // the destination kind caption
    QString itemCode;
    qint32 itemLink = 0;
    QString itemName;
    QList<EditorMapping> mappings;
    QList<int> options;  // option boxes ticked
    QString sourceType = kSourceTypeDbf;  // the source type chosen for the tables
};

// The destination field whose code is code; 0 when the item has none.
inline qint16 destFieldByCode(const cIObject &obj, const QString &code)
{
    for (qint16 i = 1; i <= obj.PropertyCount(); ++i) {
        if (obj.ObjectProperty(i, pcCode).toString() == code)
            return i;
    }
    return 0;
}

// Makes the object through the editor's operations and gives its index; the
// object's list row is ticked, as the operator ticks it to run or check it.
inline qint16 makeEditorObject(const EditorObjectPlan &plan)
{
    SchemaState &schema = state::schema();
    AddObject(plan.name, schema.objectList(), 0, kLocationLocal);
    const qint16 index = schema.nCurIObject;
    cIObject &obj = schema.object(index);
    for (QString path : plan.dbfPaths) {
        if (plan.sourceType == kSourceTypeDbf) {
            obj.AddTable(path, kSourceTypeDbf, QString());
        } else {
            QString location;
            obj.AddTable(location, plan.sourceType, path);
        }
    }
    EXPECT_EQ(obj.Count(), plan.dbfPaths.size()) << plan.name.toStdString();
    SetDestItem(obj, plan.itemCode, plan.itemLink, plan.itemName, plan.kind);

    MappingGrid grid;
    obj.ShowProp(grid);
    for (const EditorMapping &m : plan.mappings) {
        const qint16 row = destFieldByCode(obj, m.destCode);
        EXPECT_GT(row, 0) << "no destination field " << m.destCode.toStdString();
        if (row <= 0)
            continue;
        // The table's frame caption, then a field of its list, as the cell editor commits them.
        const QString alias = obj.TableProperty(qint16(m.table), pcSourceAlias).toString();
        const QString caption =
            alias.isEmpty() ? obj.TableProperty(qint16(m.table), pcSourceItem).toString() : alias;
        grid.setTextMatrix(row, 2, caption);
        obj.setObjectProperty(row, pcSourceTName, caption);
        grid.setTextMatrix(row, 1, m.sourceField);
        obj.setObjectProperty(row, pcSourceFName, m.sourceField);
        obj.setObjectProperty(row, pcVisible, true);
        if (m.mark != prNone)
            obj.setObjectProperty(row, pcPriznak, int(m.mark));
        obj.ShowProp(grid);
    }
    for (int option : plan.options)
        obj.setOptions(option, true);
    obj.MakeStrSQL(grid);
    schema.objectList().setChecked(schema.objectList().rowOf(index), true);
    return index;
}

// A diagram relation as the diagram adds it and the relation dialog completes it.
inline void addEditorRelation(qint16 left, qint16 right, qint16 fk, qint16 pk, qint16 type)
{
    qint16 addedType = 0;
    AddDiagrRelation(left, right, 0, addedType, 0);
    DiagrRelation &relation = state::schema().DiagrRelations.back();
    relation.DGR_FK = fk;
    relation.DGR_PK = pk;
    relation.DGR_RTYPE = type;
}
