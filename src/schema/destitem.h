// Binding a conversion object to its destination item: the item's name, LINK,
// kind and code, and the field list built from the kind's fixed set and the
// fields the destination describes for the item.
#pragma once

#include <QString>

class cIObject;

// Reads the item's fields through the destination connection and binds the item to
// obj. The item and its fields change together: a failure shows its message and
// leaves obj as it was.
void SetDestItem(cIObject &obj, const QString &code, qint32 link, const QString &name,
                 const QString &kind);
