// Tables the tools fill from a source program's files: a text field of a freshly
// copied template is widened to the source field it takes, and a value that is
// still longer than its field (a width fixed on purpose, a memo source) is stored
// cut to it and counted, so that the operator is told once and no row is lost.
#pragma once

#include "dbf/dbffile.h"

#include <QHash>
#include <QString>
#include <QVariant>

namespace wizard {

// How wide each text field of a source table is, by field name in upper case:
// C fields their width, memo fields the widest text field (254).
QHash<QString, int> sourceTextWidths(const QString &folder, const QString &tableName);

// Widens the C fields of the empty table at tablePath to the widths given by target
// field name (upper case), at most 254; fields already as wide, other fields, the
// code page and the file format stay. A table holding records is left as it is.
void widenTextFields(const QString &tablePath, const QHash<QString, int> &widths);

// Makes the field named name (any case) of the empty table at tablePath a C field
// of width (at most 254), so that a source's character key goes over as it is
// held; other fields, the code page and the file format stay. A table holding
// records, or without that field, is left as it is.
void makeTextField(const QString &tablePath, const QString &name, int width);

// Cuts text values to the width of their C field and counts what it cut.
class TextCutter {
public:
    QVariant fit(const platform::DbfField &field, const QVariant &value);
    int cut() const { return m_cut; }

private:
    int m_cut = 0;
};

// The text that tells the operator how many values of fileName were cut.
QString cutValuesText(const QString &fileName, int count);

}  // namespace wizard
