#include "platform/recordset.h"

#include "platform/apperror.h"
#include "platform/connection.h"

#include <QSqlDriver>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>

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

// The whole text of a column of the current row, read as UTF-8 bytes and decoded
// once, so that no character is split between two pieces.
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
            return QVariant(QMetaType::fromType<QString>());
        const bool more = r == SQL_SUCCESS_WITH_INFO
            && (indicator == SQL_NO_TOTAL || indicator >= SQLLEN(sizeof buffer));
        bytes.append(buffer, more ? qsizetype(sizeof buffer) - 1 : qsizetype(indicator));
        if (!more)
            break;
    }
    return QString::fromUtf8(bytes);
}

}  // namespace

QueryRecordset::QueryRecordset(QSqlQuery query, QVector<int> types)
    : m_query(std::move(query)), m_types(std::move(types))
{
    m_query.setForwardOnly(true);
    const QSqlRecord record = m_query.record();
    for (int i = 0; i < record.count(); ++i) {
        m_names.append(record.fieldName(i));
        if (m_types.size() <= i)
            m_types.append(adoTypeOf(record.field(i).metaType()));
    }
    // Without Unicode mode (the FreeTDS driver) Qt reads texts in pieces of the
    // column's declared size and decodes each piece alone, which splits
    // characters: such texts are read here whole.
    const QSqlDriver *driver = m_query.driver();
    const QVariant handle = m_query.result() ? m_query.result()->handle() : QVariant();
    if (driver && qstrcmp(driver->metaObject()->className(), "QODBCDriver") == 0
        && !driver->hasFeature(QSqlDriver::Unicode) && handle.isValid()
        && handle.metaType().sizeOf() == int(sizeof(SQLHSTMT))) {
        for (int i = 0; i < record.count(); ++i)
            m_wholeTexts.append(isOdbcTextType(record.field(i).typeID()));
        if (!m_wholeTexts.contains(true))
            m_wholeTexts.clear();
    }
    m_eof = !m_query.next();
    readRow();
}

void QueryRecordset::readRow()
{
    if (m_eof || m_wholeTexts.isEmpty())
        return;
    const QVariant handle = m_query.result()->handle();
    const SQLHSTMT statement = *static_cast<const SQLHSTMT *>(handle.constData());
    m_row.resize(m_wholeTexts.size());
    for (int i = 0; i < m_wholeTexts.size(); ++i)
        m_row[i] = m_wholeTexts.at(i) ? wholeText(statement, i) : m_query.value(i);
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
    if (!m_wholeTexts.isEmpty())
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
