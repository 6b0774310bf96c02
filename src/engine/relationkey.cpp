/*
 * Turns a relation's stored key number into a tagged RelationKey, and that into the attribute code
 * a dictionary look-up needs. A default RelationKey means the record's own code, so branches
 * settling on that return it untouched.
 */
#include "engine/relationkey.h"

#include "engine/convertsupport.h"
#include "engine/linklookups.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/destkind.h"
#include "schema/fieldlookups.h"
#include "schema/objects.h"

namespace engine {

namespace {

const QString kCodeField = QStringLiteral("DICT_CODE");

// The field the stored key names, 0 when it names none.
qint16 keyField(const cIObject &right, qint16 storedKey)
{
    // Fields count from 1: with 5 properties, 5 is kept, while 6 or -1 becomes 0.
    return storedKey >= 1 && storedKey <= right.PropertyCount() ? storedKey : qint16(0);
}

QString fieldCode(const cIObject &right, qint16 field)
{
    return blanksTrimmed(right.ObjectProperty(field, pcCode).toString());
}

}  // namespace

RelationKey relationKey(const cIObject &right, qint16 storedKey)
{
    const DestKind kind = destKind(right);
    RelationKey key;
    if (right.Location() != kLocationLocal) {
        key.order = storedKey > 0 ? storedKey : qint16(0);
        // Stored key 3 gives ColumnOrder 3 for a table, otherwise AttributeOrder 3; -2 gives
        // ColumnOrder 0 or Code.
        if (kind == DestKind::SqlTables)
            key.by = RelationKey::By::ColumnOrder;
        else if (key.order > 0)
            key.by = RelationKey::By::AttributeOrder;
        return key;
    }
    qint16 field = keyField(right, storedKey);
    if (kind == DestKind::SqlTables) {
        if (field == 0)
            field = PropIndexByRole(right, prCode);
        if (field == 0) {
            key.by = RelationKey::By::ColumnOrder;  // no column: the look-up says so
            return key;
        }
        key.by = RelationKey::By::Column;
        key.name = fieldCode(right, field);
        return key;
    }
    // The zero test comes first, so ObjectProperty is not asked for field 0.
    if (field == 0 || right.ObjectProperty(field, pcPriznak).toInt() == prCode
        || fieldCode(right, field) == kCodeField)
        return key;
    key.by = RelationKey::By::Attribute;
    key.name = fieldCode(right, field);
    return key;
}

bool dictionaryField(RunContext &run, const QString &dictCode, const RelationKey &key,
                     QString &field)
{
    field.clear();
    if (key.by == RelationKey::By::Attribute)
        field = key.name;
    else if (key.by == RelationKey::By::AttributeOrder)
        field = GetPKNameExt(run, dictCode, key.order);
    // Only Code succeeds with an empty field; the column kinds leave it empty and give false.
    return key.by == RelationKey::By::Code || !field.isEmpty();
}

}  // namespace engine
