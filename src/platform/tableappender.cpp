/*
 * Describes the columns of a destination table, shapes values for them and writes rows as
 * parameterised INSERT statements. readDestinationColumns() runs a query without rows and
 * columnOf() turns each reported field into a DestColumn. TableAppender keeps these for its whole
 * open period, with the values, bound forms and set flags of the pending row in vectors that share
 * the column's index. The calls go open(), addNew(), setField() for each value, then update() or
 * cancelUpdate(). A refused value is remembered in m_refused, so update() fails even when the
 * caller swallowed the exception of setField().
 */
#include "platform/tableappender.h"

#include "platform/apperror.h"
#include "platform/odbcconnection.h"
#include "platform/recordset.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace platform {

namespace {

// ODBC SQL data types, as the driver reports them for result columns.
enum : int {
    kSqlChar = 1, kSqlNumeric = 2, kSqlDecimal = 3, kSqlInteger = 4, kSqlSmallInt = 5,
    kSqlFloat = 6, kSqlReal = 7, kSqlDouble = 8, kSqlDateTime = 9, kSqlTime = 10,
    kSqlTimestamp = 11, kSqlVarChar = 12, kSqlTypeDate = 91, kSqlTypeTime = 92,
    kSqlTypeTimestamp = 93, kSqlLongVarChar = -1, kSqlBinary = -2, kSqlVarBinary = -3,
    kSqlLongVarBinary = -4, kSqlBigInt = -5, kSqlTinyInt = -6, kSqlBit = -7, kSqlWChar = -8,
    kSqlWVarChar = -9, kSqlWLongVarChar = -10, kSqlServerTime = -154,
    kSqlServerDateTimeOffset = -155
};

// The column size a driver reports for smalldatetime ("yyyy-mm-dd hh:mm").
constexpr int kSmallDateTimeLength = 16;

// The declared type a value is checked against before it goes to the column, and
// the Null the column takes: an untyped Null would go out as binary, which date,
// time and float columns refuse.
DestColumn columnOf(const QSqlField &field)
{
    DestColumn column;
    column.name = field.name();
    ParameterType &type = column.type;
    type.name = field.name();
    const int length = field.length();
    switch (field.typeID()) {
    case kSqlChar:
    case kSqlWChar:
        type.type = field.typeID() == kSqlWChar ? adWChar : adChar;
        type.size = length > 0 ? length : 0;
        break;
    case kSqlVarChar:
    case kSqlWVarChar:
    case kSqlLongVarChar:
    case kSqlWLongVarChar:
        // The long kinds become the variable-length ones, so isTextColumn() and isUnicodeColumn()
        // need not know them.
        type.type = field.typeID() == kSqlWVarChar || field.typeID() == kSqlWLongVarChar
            ? adVarWChar : adVarChar;
        // (max) and text columns report no length, or a huge one.
        type.size = length > 0 && length < (1 << 30) ? length : 0;
        break;
    case kSqlNumeric:
    case kSqlDecimal:
        type.type = adNumeric;
        type.precision = length > 0 ? length : 0;
        type.numericScale = qMax(field.precision(), 0);
        break;
    case kSqlInteger:
    case kSqlTinyInt:
        type.type = adInteger;
        break;
    case kSqlSmallInt:
        type.type = adSmallInt;
        break;
    case kSqlBit:
        type.type = adBoolean;
        break;
    // ODBC 2 drivers report a plain date as 9 and ODBC 3 drivers as 91, hence both are dates here
    // and not timestamps.
    case kSqlDateTime:
    case kSqlTypeDate:
        type.type = adDBDate;
        break;
    case kSqlTimestamp:
    case kSqlTypeTimestamp:
        // The fraction digits a value is sent with: datetime 3, datetime2(n) n. A
        // smalldatetime (16 characters, no fraction) takes the millisecond: the server
        // rounds it to the minute by its own rule, which a second cut here would change.
        type.type = adDBTimeStamp;
        // A length of 16 with precision 0 gives scale 3, while a datetime2(7) with precision 7
        // keeps 7.
        type.numericScale = length == kSmallDateTimeLength && field.precision() <= 0
            ? 3 : qMax(field.precision(), 0);
        break;
    case kSqlFloat:
    case kSqlReal:
    case kSqlDouble:
        // Here and in the cases below type.type stays unset, so setField() passes values on
        // without converting them; only the Null needs a type.
        column.null = QVariant(QMetaType::fromType<double>());
        break;
    case kSqlBigInt:
        column.null = QVariant(QMetaType::fromType<qlonglong>());
        break;
    case kSqlTime:
    case kSqlTypeTime:
    case kSqlServerTime:
        column.null = QVariant(QMetaType::fromType<QTime>());
        break;
    case kSqlServerDateTimeOffset:
        column.null = QVariant(QMetaType::fromType<QDateTime>());
        break;
    case kSqlBinary:
    case kSqlVarBinary:
    case kSqlLongVarBinary:
        column.null = QVariant(QMetaType::fromType<QByteArray>());
        break;
    default:
        column.null = QVariant(QMetaType::fromType<QString>());
    }
    // Columns with a declared type get their Null from the same conversion as their values; the
    // others were given theirs in the switch.
    if (type.type != 0)
        column.null = toParameterValue(QVariant(), type);
    return column;
}

AppError itemNotFound(const QString &name)
{
    return AppError(Error::ItemNotFound, QStringLiteral("ADODB.Fields"),
                    QStringLiteral("Поле %1 не найдено в таблице").arg(name));
}

// Prefers the server's own words and falls back to the whole error text when the server gave none.
QString serverText(const QSqlError &error)
{
    QString message = error.databaseText().trimmed();
    if (message.isEmpty())
        message = error.text().trimmed();
    // One line, as protocol lines are.
    return message.simplified();
}

}  // namespace

QVector<DestColumn> readDestinationColumns(Connection &connection, const QString &table)
{
    if (!connection.isOpen())
        throw AppError(Error::ConnectionClosed, QStringLiteral("Connection"));
    const DestDialect &dialect = dialectOf(&connection);
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    bool ok = false;
    {
        // The block ends the life of waiting right after the request, before the outcome is
        // examined.
        const auto waiting = connection.waitForServer(statementOf(query));
        connection.noteRequestSent();
        ok = query.exec(QStringLiteral("SELECT * FROM ") + dialect.quoteIdentifier(table)
                        + QStringLiteral(" WHERE 1 = 0"));
    }
    if (!ok) {
        // The specific causes get their chance to throw first; whatever is left is reported as a
        // Provider error against the table.
        raiseIfTimedOut(connection);
        raiseIfConnectionLost(query);
        throw AppError(Error::Provider, table, serverText(query.lastError()));
    }
    const QSqlRecord record = query.record();
    QVector<DestColumn> columns;
    for (int i = 0; i < record.count(); ++i)
        columns.append(columnOf(record.field(i)));
    // The empty answer is read to its end: closing it early costs the driver a cancel.
    {
        const auto waiting = connection.waitForServer(statementOf(query));
        while (query.next()) {
        }
        while (query.nextResult())
            while (query.next()) {
            }
    }
    // next() returns false at the end of the rows and on failure alike, so a timeout while
    // draining has to be asked for separately.
    raiseIfTimedOut(connection);
    query.finish();
    return columns;
}

QVariant valueForColumn(const DestColumn &column, const QVariant &value)
{
    if (isNullValue(value))
        return column.null;
    const int id = value.metaType().id();
    // For example, 1234567.5 bound as a float would be stored in a varchar column as 1.23457e+006.
    const bool fraction = id == QMetaType::Double || id == QMetaType::Float;
    // A number bound as float would be turned into text by the server with 6 digits.
    if (fraction && isTextColumn(column))
        return toParameterValue(value, column.type);
    return value;
}

bool isTextColumn(const DestColumn &column)
{
    const int type = column.type.type;
    return type == adChar || type == adVarChar || isUnicodeColumn(column);
}

bool isUnicodeColumn(const DestColumn &column)
{
    return column.type.type == adWChar || column.type.type == adVarWChar;
}

bool isDateColumn(const DestColumn &column)
{
    const int type = column.type.type;
    return type == adDate || type == adDBDate || type == adDBTimeStamp;
}

// Takes the first form that fits: date text, then UTF-16 bytes, both for SQL Server only, then the
// plain marker. A Null date skips the first form and goes out as the value it came with.
BoundColumn bindForColumn(const Connection &connection, const DestColumn &column,
                          const QVariant &value, const QString &sourceColumn)
{
    BoundColumn bound{QStringLiteral("?"), value};
    const bool text = value.metaType().id() == QMetaType::QString;
    if (isDateColumn(column) && !isNullValue(value)
        && dialectOf(&connection).kind() == DialectKind::SqlServer) {
        // As text to the column's scale: the driver would drop the fraction of a
        // second and shift early dates.
        try {
            bound.value = sqlServerDateText(value, column.type);
        } catch (const AppError &error) {
            // Keeps the number and source of the error and rewords only its description, from a
            // parameter to a column.
            throw AppError(error.number(), error.source(),
                           columnRefusal(error.description(), column.name, sourceColumn));
        }
        return bound;
    }
    if (isUnicodeColumn(column) && dialectOf(&connection).kind() == DialectKind::SqlServer) {
        // The driver sends bound texts in the database's code page: the text goes as
        // its UTF-16LE bytes and the server makes it text again.
        bound.marker = QStringLiteral("CAST(CAST(? AS varbinary(max)) AS nvarchar(max))");
        if (text && !value.isNull()) {
            const QString string = value.toString();
            // The length counts bytes, two for each UTF-16 unit, so a text of 3 units gives 6.
            // This constructor copies the bytes, so they outlive string.
            bound.value = QByteArray(reinterpret_cast<const char *>(string.utf16()),
                                     string.size() * qsizetype(sizeof(char16_t)));
        } else if (isNullValue(value)) {
            // The marker casts to varbinary, so the Null must be a binary one as well.
            bound.value = QVariant(QMetaType::fromType<QByteArray>());
        } else {
            // A value that is neither text nor Null keeps the plain marker, because the double
            // cast would read its raw bytes as characters.
            bound.marker = QStringLiteral("?");
        }
        return bound;
    }
    // Only real text is checked against the code page; numbers, bytes and Nulls pass straight
    // through.
    if (text && !value.isNull()) {
        try {
            connection.checkText(value.toString(), column.name);
        } catch (const AppError &error) {
            throw AppError(error.number(), error.source(),
                           columnRefusal(error.description(), column.name, sourceColumn));
        }
    }
    return bound;
}

// With column NAME and source N1, "Параметр NAME: x" becomes "Поле NAME: x (столбец источника
// N1)". A description without that prefix keeps its wording, but the source is still added, so the
// source must be given only once along a chain of rethrows.
QString columnRefusal(const QString &description, const QString &column,
                      const QString &sourceColumn)
{
    // "Параметр NAME: ..." of the conversion, told of a column.
    QString text = description;
    const QString prefix = QStringLiteral("Параметр ") + column;
    if (text.startsWith(prefix))
        text = QStringLiteral("Поле ") + column + text.mid(prefix.size());
    if (!sourceColumn.isEmpty())
        text += QStringLiteral(" (столбец источника ") + sourceColumn + QLatin1Char(')');
    return text;
}

void TableAppender::open(std::shared_ptr<Connection> connection, const QString &table)
{
    close();
    if (!connection)
        throw AppError(Error::ConnectionClosed, QStringLiteral("Connection"));
    // Read into a local first: if this throws, no member has been set and the appender stays
    // closed.
    QVector<DestColumn> columns = readDestinationColumns(*connection, table);
    m_connection = std::move(connection);
    m_table = table;
    m_columns = std::move(columns);
}

// Drops a pending row unwritten and gives up this object's share of the connection. m_refused may
// stay, as addNew() clears it and update() demands a pending row before looking at it.
void TableAppender::close()
{
    m_connection.reset();
    m_columns.clear();
    m_values.clear();
    m_bound.clear();
    m_set.clear();
    m_editing = false;
}

int TableAppender::columnIndex(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Sizes the three row vectors to the columns, so every index that columnIndex() finds is valid in
// them. A flag left false keeps its column out of the INSERT.
void TableAppender::addNew()
{
    if (!isOpen())
        throw AppError(Error::ObjectClosed, QStringLiteral("ADODB.Recordset"),
                       QStringLiteral("Таблица приемника не открыта"));
    m_values = QVector<QVariant>(m_columns.size());
    m_bound = QVector<BoundColumn>(m_columns.size());
    m_set = QVector<bool>(m_columns.size(), false);
    m_refused.clear();
    m_editing = true;
}

// An unknown name throws before the try block, so it does not mark the row as refused; a value
// that fails conversion or binding does.
void TableAppender::setField(const QString &name, const QVariant &value,
                             const QString &sourceColumn)
{
    if (!m_editing)
        throw AppError(Error::NoCurrentRecord, QStringLiteral("ADODB.Recordset"),
                       QStringLiteral("Нет текущей записи"));
    const int i = columnIndex(name);
    if (i < 0)
        throw itemNotFound(name);
    const DestColumn &column = m_columns.at(i);
    try {
        m_values[i] = column.type.type == 0
            ? (isNullValue(value) ? column.null : value)
            : toParameterValue(value, column.type);
        // A date is bound from the value as given, because the converted one may already have lost
        // precision; the conversion above still runs for its checks. sourceColumn is not passed
        // on, since the catch below adds it and the message would otherwise name it twice.
        m_bound[i] = bindForColumn(*m_connection, column,
                                   isDateColumn(column) && !isNullValue(value) ? value
                                                                              : m_values.at(i));
        // Reached only when conversion and binding both succeeded.
        m_set[i] = true;
    } catch (const AppError &error) {
        const QString description = columnRefusal(error.description(), column.name, sourceColumn);
        // The first refusal is kept for update(). A later good value for the same column does not
        // lift it.
        if (m_refused.isEmpty())
            m_refused = description;
        throw AppError(error.number(), m_table, description);
    }
}

void TableAppender::update()
{
    if (!m_editing)
        throw AppError(Error::NoCurrentRecord, QStringLiteral("ADODB.Recordset"),
                       QStringLiteral("Нет текущей записи"));
    // Cleared before anything can throw, so a failed row cannot be sent again by a second
    // update().
    m_editing = false;
    if (!m_refused.isEmpty())
        throw AppError(Error::Provider, m_table,
                       QStringLiteral("Запись не добавлена: ") + m_refused);
    const DestDialect &dialect = dialectOf(m_connection.get());
    QStringList names;
    QStringList markers;
    QVariantList params;
    // The three lists grow together, which keeps each marker and parameter in the position of its
    // column name.
    for (int i = 0; i < m_columns.size(); ++i) {
        if (!m_set.at(i))
            continue;
        names.append(dialect.quoteIdentifier(m_columns.at(i).name));
        markers.append(m_bound.at(i).marker);
        params.append(m_bound.at(i).value);
    }
    QString sql = QStringLiteral("INSERT INTO ") + dialect.quoteIdentifier(m_table);
    // SQL has no INSERT with an empty column list, so a row with nothing set is written from the
    // table's defaults. With A and B set as plain values the statement ends in (A, B) VALUES (?,
    // ?), the names quoted by the dialect.
    if (names.isEmpty())
        sql += QStringLiteral(" DEFAULT VALUES");
    else
        sql += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
            + markers.join(QStringLiteral(", ")) + QLatin1Char(')');
    m_connection->execute(sql, params);
}

// The row vectors keep their old contents, which no longer count: setField() and update() refuse
// to run until addNew() has replaced them.
void TableAppender::cancelUpdate()
{
    m_editing = false;
    m_refused.clear();
}

}  // namespace platform
