// Placeholder until the DBF reader and the SQL Server column query exist.
#include "platform/sourcecolumns.h"

#include "platform/apperror.h"

namespace platform {

QVector<SourceColumn> dbfTableColumns(const QString &folder, const QString &tableName)
{
    throw AppError(-1, QStringLiteral("DBF"),
                   QStringLiteral("Reading DBF columns is not available: %1/%2")
                       .arg(folder, tableName));
}

QVector<SourceColumn> sqlTableColumns(Connection &, const QString &tableName)
{
    throw AppError(-1, QStringLiteral("SQL Server"),
                   QStringLiteral("Reading table columns is not available: %1").arg(tableName));
}

}  // namespace platform
