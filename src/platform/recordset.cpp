#include "platform/recordset.h"

#include <QSqlField>
#include <QSqlRecord>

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
    m_eof = !m_query.next();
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
    return m_query.value(index);
}

void QueryRecordset::moveNext()
{
    if (!m_eof)
        m_eof = !m_query.next();
}

void QueryRecordset::close()
{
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
