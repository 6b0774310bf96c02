// Jet (MDB) fixtures of schema files: the seven tables in the layout of files
// written on Windows, filled from one of our schema files, and what mdbtools'
// library itself reads back from a written file.
#pragma once

#include "jetwriter.h"

#include <QStringList>

// The rows of our schema file at path in the Jet layout (text and memo columns,
// 16-bit references, Booleans); srelation and diagr in their stored order.
QList<jetwriter::Table> jetTablesFrom(const QString &path);

// The table named name of tables.
jetwriter::Table &jetTable(QList<jetwriter::Table> &tables, const QString &name);
// Sets column of every row of table whose match column holds value.
void setJetValue(jetwriter::Table &table, const QString &match, const QVariant &value,
                 const QString &column, const QVariant &newValue);

// Every row of every user table as the library reads it, one line per row
// ("table: value|value|..."), or the library's complaint.
QStringList libraryDump(const QString &path);
// The same lines for tables as written.
QStringList expectedLibraryDump(const QList<jetwriter::Table> &tables);
