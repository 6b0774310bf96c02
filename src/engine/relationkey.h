// What the key stored with a diagram relation (DGR_PK) names in the relation's
// right object, decided in one place for every routine that resolves a
// reference (SQL tables, postings analytics, order items, dictionary and staff
// relations).
//
// A "Local" right object: the key is the number of one of its destination
// fields (what the relation dialog lists and stores). Its CODE field, a field
// coded DICT_CODE, 0 or a number that names no field: the record whose own
// code is the value. Another field of a dictionary: the record whose attribute
// of that field's code holds the value. Any field of an SQL-table object: the
// table's column of that field's code, found by name (CODE field and none alike
// mean the CODE field's column; an object without one has no key column).
//
// An "External" right object: the key is what its list carried: for a
// dictionary the ORDERS number of an attribute (0: by the record's code), for
// an SQL table the column's position (colorder).
#pragma once

#include <QString>

class cIObject;

namespace engine { class RunContext; }

namespace engine {

struct RelationKey {
    enum class By {
        Code,           // the record's own code
        Attribute,      // the dictionary attribute coded name
        AttributeOrder, // the dictionary attribute with ORDERS order
        Column,         // the table column called name
        ColumnOrder,    // the table column at position order
    };
    By by = By::Code;
    QString name;
    qint16 order = 0;

    bool operator==(const RelationKey &) const = default;
};

RelationKey relationKey(const cIObject &right, qint16 storedKey);

// The attribute code a dictionary look-up by key goes by into field: empty for
// the record's own code. False when the key's ORDERS number names no attribute
// of the dictionary coded dictCode (no record can be found by it).
bool dictionaryField(RunContext &run, const QString &dictCode, const RelationKey &key,
                     QString &field);

}  // namespace engine
