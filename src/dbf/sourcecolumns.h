// Column lists of source tables, each column with its ADO data-type number:
// a DBF table of a folder, and a SQL Server table or view on an open connection.
#pragma once

#include <QString>
#include <QVector>

namespace platform {

class Connection;

struct SourceColumn {
    QString name;
    int adoType = 0;  // AdoType
};

// Columns of the DBF table tableName (its file found in folder whatever the letter
// case). Throws AppError with a clear message (naming the file) on failure.
QVector<SourceColumn> dbfTableColumns(const QString &folder, const QString &tableName);

// Columns of a table or view of an open SQL Server connection, opened by its quoted
// name (never run as statement text). Throws AppError on failure.
QVector<SourceColumn> sqlTableColumns(Connection &connection, const QString &tableName);

// The ADO type of a column type as INFORMATION_SCHEMA.COLUMNS names it (SQL Server,
// and PostgreSQL for the tests); maxLength -1 marks varchar(max) and the like.
int sqlAdoType(const QString &dataType, int maxLength = 0);

}  // namespace platform
