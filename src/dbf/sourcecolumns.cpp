// Column lists of source tables with the ADO type numbers the FoxPro and SQL
// Server providers report: DBF field types from the file header, SQL Server
// column types from INFORMATION_SCHEMA.COLUMNS (the table name is a parameter
// of the catalogue query, never statement text).
#include "dbf/sourcecolumns.h"

#include "platform/apperror.h"
#include "platform/connection.h"
#include "dbf/dbffile.h"
#include "platform/recordset.h"

#include <QDir>
#include <QHash>

namespace platform {

int dbfAdoType(const DbfField &field, bool visualFoxPro)
{
    switch (field.type) {
    case 'C': return adChar;
    case 'N': case 'F': return adNumeric;
    case 'D': return adDBDate;
    case 'L': return adBoolean;
    case 'M': return adLongVarChar;
    case 'I': return adInteger;
    case 'Y': return adCurrency;
    case 'B': return visualFoxPro ? adDouble : adLongVarBinary;
    case 'T': return adDBTimeStamp;
    case 'V': return adVarChar;
    case 'Q': return adVarBinary;
    case 'G': case 'P': case 'W': return adLongVarBinary;
    default: return adChar;
    }
}

QVector<SourceColumn> dbfTableColumns(const QString &folder, const QString &tableName)
{
    const QString path = DbfFile::findTableFile(folder, tableName);
    if (path.isEmpty()) {
        throw AppError(Error::Provider, QStringLiteral("DBF"),
                       QStringLiteral("Не найден файл таблицы %1 в каталоге %2")
                           .arg(tableName, QDir::toNativeSeparators(folder)));
    }
    DbfFile file;
    file.open(path);
    QVector<SourceColumn> columns;
    for (const DbfField &field : file.fields())
        columns.append(SourceColumn{field.name, dbfAdoType(field, file.isVisualFoxPro())});
    return columns;
}

// The ADO type of a SQL Server (or, for the tests' destination, PostgreSQL) column
// type as INFORMATION_SCHEMA names it; maxLength -1 marks the (max) types.
int sqlAdoType(const QString &dataType, int maxLength)
{
    static const QHash<QString, int> types = {
        {QStringLiteral("bigint"), adBigInt},
        {QStringLiteral("binary"), adBinary},
        {QStringLiteral("bit"), adBoolean},
        {QStringLiteral("char"), adChar},
        {QStringLiteral("date"), adDBDate},
        {QStringLiteral("datetime"), adDBTimeStamp},
        {QStringLiteral("datetime2"), adDBTimeStamp},
        {QStringLiteral("datetimeoffset"), adDBTimeStamp},
        {QStringLiteral("smalldatetime"), adDBTimeStamp},
        {QStringLiteral("decimal"), adNumeric},
        {QStringLiteral("numeric"), adNumeric},
        {QStringLiteral("float"), adDouble},
        {QStringLiteral("real"), adSingle},
        {QStringLiteral("image"), adLongVarBinary},
        {QStringLiteral("int"), adInteger},
        {QStringLiteral("money"), adCurrency},
        {QStringLiteral("smallmoney"), adCurrency},
        {QStringLiteral("nchar"), adWChar},
        {QStringLiteral("ntext"), adLongVarWChar},
        {QStringLiteral("nvarchar"), adVarWChar},
        {QStringLiteral("smallint"), adSmallInt},
        {QStringLiteral("text"), adLongVarChar},
        {QStringLiteral("time"), adDBTime},
        {QStringLiteral("timestamp"), adBinary},
        {QStringLiteral("rowversion"), adBinary},
        {QStringLiteral("tinyint"), adUnsignedTinyInt},
        {QStringLiteral("uniqueidentifier"), adGUID},
        {QStringLiteral("varbinary"), adVarBinary},
        {QStringLiteral("varchar"), adVarChar},
        {QStringLiteral("xml"), adLongVarWChar},
        {QStringLiteral("sql_variant"), adVariant},
        {QStringLiteral("sysname"), adVarWChar},
        // PostgreSQL names of the same types
        {QStringLiteral("integer"), adInteger},
        {QStringLiteral("character varying"), adVarChar},
        {QStringLiteral("character"), adChar},
        {QStringLiteral("boolean"), adBoolean},
        {QStringLiteral("double precision"), adDouble},
        {QStringLiteral("timestamp without time zone"), adDBTimeStamp},
        {QStringLiteral("timestamp with time zone"), adDBTimeStamp},
        {QStringLiteral("time without time zone"), adDBTime},
        {QStringLiteral("bytea"), adLongVarBinary},
        {QStringLiteral("uuid"), adGUID},
    };
    const QString key = dataType.trimmed().toLower();
    const int type = types.value(key, adVariant);
    if (maxLength == -1) {
        if (type == adVarChar)
            return adLongVarChar;
        if (type == adVarWChar)
            return adLongVarWChar;
        if (type == adVarBinary)
            return adLongVarBinary;
    }
    return type;
}

namespace {

// "dbo.T", "[dbo].[T]", "T" -> schema and name without quotes.
void splitTableName(const QString &full, QString &schema, QString &name)
{
    auto unquote = [](QString part) {
        part = part.trimmed();
        if (part.size() >= 2
            && ((part.startsWith(QLatin1Char('[')) && part.endsWith(QLatin1Char(']')))
                || (part.startsWith(QLatin1Char('"')) && part.endsWith(QLatin1Char('"')))))
            part = part.mid(1, part.size() - 2);
        return part;
    };
    int dot = -1;
    bool inBracket = false;
    for (int i = 0; i < full.size(); ++i) {
        const QChar c = full.at(i);
        if (c == QLatin1Char('['))
            inBracket = true;
        else if (c == QLatin1Char(']'))
            inBracket = false;
        else if (c == QLatin1Char('.') && !inBracket)
            dot = i;
    }
    if (dot < 0) {
        schema.clear();
        name = unquote(full);
    } else {
        schema = unquote(full.left(dot));
        name = unquote(full.mid(dot + 1));
    }
}

}  // namespace

QVector<SourceColumn> sqlTableColumns(Connection &connection, const QString &tableName)
{
    QString schema;
    QString name;
    splitTableName(tableName, schema, name);
    if (name.isEmpty())
        throw AppError(Error::InvalidArgument);
    QString sql = QStringLiteral(
        "SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, TABLE_SCHEMA "
        "FROM INFORMATION_SCHEMA.COLUMNS WHERE UPPER(TABLE_NAME) = ?");
    QVariantList params{name.toUpper()};
    if (!schema.isEmpty()) {
        sql += QStringLiteral(" AND UPPER(TABLE_SCHEMA) = ?");
        params.append(schema.toUpper());
    }
    sql += QStringLiteral(" ORDER BY TABLE_SCHEMA, ORDINAL_POSITION");
    auto rs = connection.openRecordset(sql, params);

    struct Row {
        QString schema;
        SourceColumn column;
    };
    QVector<Row> rows;
    for (; !rs->eof(); rs->moveNext()) {
        const QVariant maxLength = rs->value(2);
        const int length = isNullValue(maxLength) ? 0 : maxLength.toInt();
        rows.append(Row{rs->value(3).toString(),
                        SourceColumn{rs->value(0).toString(),
                                     sqlAdoType(rs->value(1).toString(), length)}});
    }
    rs->close();
    if (rows.isEmpty()) {
        throw AppError(Error::Provider, QStringLiteral("SQL Server"),
                       QStringLiteral("Не найдена таблица или представление %1").arg(tableName));
    }
    // Without a schema in the name, the default schema wins over the others.
    QString chosen = rows.first().schema;
    for (const Row &row : std::as_const(rows)) {
        const QString s = row.schema.toLower();
        if (s == QLatin1String("dbo") || s == QLatin1String("public")) {
            chosen = row.schema;
            break;
        }
    }
    QVector<SourceColumn> columns;
    for (const Row &row : std::as_const(rows)) {
        if (row.schema == chosen)
            columns.append(row.column);
    }
    return columns;
}

}  // namespace platform
