#include "platform/recordset.h"

#include "platform/apperror.h"
#include "platform/connection.h"
#include "platform/variantvalue.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTime>

#include <algorithm>

#include <sql.h>
#include <sqlext.h>

namespace platform {

int Recordset::indexOf(const QString &name) const
{
    const QString wanted = name.toUpper();
    for (int i = 0; i < fieldCount(); ++i) {
        if (fieldName(i).toUpper() == wanted)
            return i;
    }
    return -1;
}

QVariant Recordset::value(const QString &name) const
{
    const int index = indexOf(name);
    return index < 0 ? QVariant() : value(index);
}

std::unique_ptr<MemoryRecordset> MemoryRecordset::readAll(Recordset &source)
{
    QVector<Column> columns;
    for (int i = 0; i < source.fieldCount(); ++i)
        columns.append({source.fieldName(i), source.fieldType(i)});
    QVector<QVector<QVariant>> rows;
    for (; !source.eof(); source.moveNext()) {
        QVector<QVariant> row;
        row.reserve(columns.size());
        for (int i = 0; i < columns.size(); ++i)
            row.append(source.value(i));
        rows.append(std::move(row));
    }
    return std::make_unique<MemoryRecordset>(std::move(columns), std::move(rows));
}

namespace {

bool isOdbcTextType(int sqlType)
{
    switch (sqlType) {
    case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR:
    case SQL_WCHAR: case SQL_WVARCHAR: case SQL_WLONGVARCHAR:
        return true;
    default:
        return false;
    }
}

// SQL Server's time type as ODBC drivers report it (SQL_SS_TIME2).
constexpr int kSqlServerTime = -154;

bool isOdbcTimeType(int sqlType)
{
    return sqlType == SQL_TIME || sqlType == SQL_TYPE_TIME || sqlType == kSqlServerTime;
}

// The whole text of a column of the current row, read as UTF-8 bytes and decoded
// once, so that no character is split between two pieces. Null: an invalid QVariant.
QVariant wholeText(SQLHSTMT statement, int column)
{
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN r = SQLGetData(statement, SQLUSMALLINT(column + 1), SQL_C_CHAR, buffer,
                                       sizeof buffer, &indicator);
        if (r == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(r)) {
            SQLCHAR state[6] = {};
            SQLCHAR message[1024] = {};
            SQLINTEGER native = 0;
            SQLSMALLINT length = 0;
            SQLGetDiagRec(SQL_HANDLE_STMT, statement, 1, state, &native, message, sizeof message,
                          &length);
            throw AppError(Error::Provider, QStringLiteral("ODBC"),
                           QString::fromUtf8(reinterpret_cast<const char *>(message)).trimmed());
        }
        if (indicator == SQL_NULL_DATA)
            return QVariant();
        const bool more = r == SQL_SUCCESS_WITH_INFO
            && (indicator == SQL_NO_TOTAL || indicator >= SQLLEN(sizeof buffer));
        bytes.append(buffer, more ? qsizetype(sizeof buffer) - 1 : qsizetype(indicator));
        if (!more)
            break;
    }
    return QString::fromUtf8(bytes);
}

// A decimal as the driver writes it ("-12.3400", ".5"), without trailing zeros
// of the fraction and with a leading zero: "-12.34", "0.5".
QString plainDecimal(QString text)
{
    text = text.trimmed();
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative || text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    if (text.isEmpty() || text.startsWith(QLatin1Char('.')))
        text.prepend(QLatin1Char('0'));
    if (negative && text != QLatin1String("0"))
        text.prepend(QLatin1Char('-'));
    return text;
}

// A time as the driver writes it ("13:45:30.1234567"), as the text "hh:mm:ss" with
// the fraction of a second to the column's declared scale (time(7): seven digits),
// since a QTime keeps milliseconds only. scale <= 0: the fraction the driver wrote.
QVariant timeOfText(const QString &text, int scale)
{
    static const QRegularExpression form(
        QStringLiteral("^(\\d{1,2}):(\\d{2}):(\\d{2})(?:\\.(\\d+))?$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    const QTime time = match.hasMatch()
        ? QTime(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt())
        : QTime();
    if (!time.isValid())
        throw AppError(Error::TypeMismatch, QStringLiteral("ODBC"),
                       QStringLiteral("Значение \"%1\" не является временем").arg(text));
    QString fraction = match.captured(4);
    if (scale > 0)
        fraction = fraction.leftJustified(scale, QLatin1Char('0'), true);
    QString value = time.toString(QStringLiteral("hh:mm:ss"));
    if (!fraction.isEmpty())
        value += QLatin1Char('.') + fraction;
    return value;
}

bool isOdbcDateType(int sqlType)
{
    return sqlType == SQL_TYPE_DATE || sqlType == SQL_DATE;
}

bool isOdbcTimestampType(int sqlType)
{
    return sqlType == SQL_TYPE_TIMESTAMP || sqlType == SQL_TIMESTAMP;
}

// A date or timestamp as the driver writes it ("2024-03-01", "2024-03-01 13:45:30.1234567"):
// a date as QDate; a timestamp of up to three fraction digits (datetime, smalldatetime,
// datetime2(0-3)) as QDateTime; a finer one as the text "yyyy-MM-dd hh:mm:ss" with the
// fraction to the column's scale, since a QDateTime keeps milliseconds only.
QVariant momentOfText(const QString &text, bool dateOnly, int scale)
{
    // The driver writes a year before 1000 without leading zeros ("1-01-01").
    QString written = text.trimmed();
    const qsizetype dash = written.indexOf(QLatin1Char('-'));
    if (dash > 0 && dash < 4)
        written.prepend(QString(4 - dash, QLatin1Char('0')));
    const std::optional<Moment> moment = readMoment(written);
    if (!moment)
        throw AppError(Error::TypeMismatch, QStringLiteral("ODBC"),
                       QStringLiteral("Значение \"%1\" не является датой").arg(text));
    if (dateOnly)
        return moment->date;
    if (scale <= 3) {
        const QDateTime value(moment->date,
                              QTime::fromMSecsSinceStartOfDay(int(moment->ticks / 10000)));
        if (value.isValid())
            return value;
    }
    return momentText(moment->date, moment->ticks, QLatin1Char(' '), scale);
}

}  // namespace

QueryRecordset::QueryRecordset(QSqlQuery query, QVector<int> types)
    : m_query(std::move(query)), m_types(std::move(types))
{
    m_query.setForwardOnly(true);
    const QSqlRecord record = m_query.record();
    // Values Qt's ODBC driver would not read exactly are read here: decimals (Qt
    // reads them as doubles), SQL Server times (Qt gives their raw bytes), and,
    // without Unicode mode (the FreeTDS driver), texts, which Qt reads in pieces
    // of the column's declared size and decodes each alone, splitting characters.
    const QSqlDriver *driver = m_query.driver();
    const QVariant handle = m_query.result() ? m_query.result()->handle() : QVariant();
    const bool odbc = driver && qstrcmp(driver->metaObject()->className(), "QODBCDriver") == 0
                      && handle.isValid() && handle.metaType().sizeOf() == int(sizeof(SQLHSTMT));
    for (int i = 0; i < record.count(); ++i) {
        const int sqlType = record.field(i).typeID();
        Read read = Read::ByQt;
        if (odbc && (sqlType == SQL_DECIMAL || sqlType == SQL_NUMERIC))
            read = Read::Decimal;
        else if (odbc && isOdbcTimeType(sqlType))
            read = Read::Time;
        else if (odbc && !driver->hasFeature(QSqlDriver::Unicode) && isOdbcTextType(sqlType))
            read = Read::WholeText;
        else if (odbc && !driver->hasFeature(QSqlDriver::Unicode)
                 && (isOdbcDateType(sqlType) || isOdbcTimestampType(sqlType)))
            read = isOdbcDateType(sqlType) ? Read::Date : Read::Timestamp;
        m_reads.append(read);
        m_scales.append(record.field(i).precision());
        m_names.append(record.fieldName(i));
        if (m_types.size() <= i)
            m_types.append(read == Read::Decimal     ? adNumeric
                           : read == Read::Time      ? adDBTime
                           : read == Read::Date      ? adDBDate
                           : read == Read::Timestamp ? adDBTimeStamp
                                                     : adoTypeOf(record.field(i).metaType()));
    }
    if (std::all_of(m_reads.cbegin(), m_reads.cend(), [](Read r) { return r == Read::ByQt; }))
        m_reads.clear();
    m_eof = !m_query.next();
    if (m_eof)
        readToEnd();
    readRow();
}

void QueryRecordset::readToEnd()
{
    // Whatever the statement still answers after its rows (further results, a
    // prepared call's outputs) is read, so that letting go of it needs no cancel.
    while (m_query.nextResult())
        while (m_query.next()) {
        }
}

void QueryRecordset::readRow()
{
    if (m_eof || m_reads.isEmpty())
        return;
    const QVariant handle = m_query.result()->handle();
    const SQLHSTMT statement = *static_cast<const SQLHSTMT *>(handle.constData());
    m_row.resize(m_reads.size());
    for (int i = 0; i < m_reads.size(); ++i) {
        switch (m_reads.at(i)) {
        case Read::ByQt:
            m_row[i] = m_query.value(i);
            break;
        case Read::WholeText: {
            const QVariant text = wholeText(statement, i);
            m_row[i] = text.isValid() ? text : QVariant(QMetaType::fromType<QString>());
            break;
        }
        case Read::Decimal: {
            const QVariant text = wholeText(statement, i);
            m_row[i] = text.isValid() ? QVariant(plainDecimal(text.toString()))
                                      : QVariant(QMetaType::fromType<double>());
            break;
        }
        case Read::Time: {
            const QVariant text = wholeText(statement, i);
            m_row[i] = text.isValid() ? timeOfText(text.toString(), m_scales.at(i))
                                      : QVariant(QMetaType::fromType<QString>());
            break;
        }
        case Read::Date:
        case Read::Timestamp: {
            const QVariant text = wholeText(statement, i);
            m_row[i] = text.isValid()
                ? momentOfText(text.toString(), m_reads.at(i) == Read::Date, m_scales.at(i))
                : QVariant(QMetaType::fromType<QDateTime>());
            break;
        }
        }
    }
}

int QueryRecordset::fieldCount() const
{
    return m_names.size();
}

QString QueryRecordset::fieldName(int index) const
{
    return m_names.at(index);
}

int QueryRecordset::fieldType(int index) const
{
    return m_types.at(index);
}

QVariant QueryRecordset::value(int index) const
{
    if (!m_reads.isEmpty())
        return m_row.at(index);
    return m_query.value(index);
}

QueryRecordset::~QueryRecordset()
{
    const AnswerWatch::Waiting waiting(m_watch.get());
    m_query = QSqlQuery();
}

void QueryRecordset::moveNext()
{
    const AnswerWatch::Waiting waiting(m_watch.get(), statementOf(m_query));
    if (!m_eof) {
        m_eof = !m_query.next();
        if (m_eof)
            readToEnd();
        readRow();
    }
}

void QueryRecordset::close()
{
    const AnswerWatch::Waiting waiting(m_watch.get());
    m_query.finish();
    m_eof = true;
}

int QueryRecordset::adoTypeOf(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Bool: return adBoolean;
    case QMetaType::Short: return adSmallInt;
    case QMetaType::UShort: return adUnsignedSmallInt;
    case QMetaType::Int: return adInteger;
    case QMetaType::UInt: return adUnsignedInt;
    case QMetaType::LongLong: return adBigInt;
    case QMetaType::ULongLong: return adUnsignedBigInt;
    case QMetaType::Float: return adSingle;
    case QMetaType::Double: return adDouble;
    case QMetaType::QDate: return adDBDate;
    case QMetaType::QTime: return adDBTime;
    case QMetaType::QDateTime: return adDBTimeStamp;
    case QMetaType::QByteArray: return adVarBinary;
    case QMetaType::QString: return adVarWChar;
    default: return adVariant;
    }
}

}  // namespace platform
