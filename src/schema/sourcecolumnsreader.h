// How cIObject::AddTable reads the column list of a source table. The default
// reader takes DBF tables from their folder (platform::dbfTableColumns) and SQL
// Server tables from cnnSource (platform::sqlTableColumns). Tests may install
// another reader, to feed fixed columns or to make the read fail.
#pragma once

#include "dbf/sourcecolumns.h"

#include <functional>

// type: SOURCE_TYPE (1 DBF, 2 SQL Server); folder: the DBF folder (empty for SQL Server).
using SourceColumnsReader = std::function<QVector<platform::SourceColumn>(
    quint8 type, const QString &folder, const QString &table)>;

// Installs a reader and returns the previous one; an empty reader restores the default.
SourceColumnsReader setSourceColumnsReader(SourceColumnsReader reader);
