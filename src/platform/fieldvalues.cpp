/*
 * Converts recordset field values to display text and matches fields by type name or by column
 * name. FieldText drives the conversion: it drops Null and early dates first, then lets valueText
 * format by the variant's stored type, and trims blanks last. The ADO type matters mainly for
 * dates, since a driver may deliver them as strings that must be parsed before they can be
 * compared or reformatted.
 */
#include "platform/fieldvalues.h"

#include "platform/adotypes.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

using namespace platform;

QString GetADOTypeName(int nType)
{
    return adoTypeName(nType);
}

QString platform::trailingBlanksTrimmed(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.left(end);
}

QString platform::blanksTrimmed(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

namespace {

// adDBTimeStamp counts here, so textual timestamps are reformatted, yet FieldText's early-date
// rule leaves that type out.
bool isDateType(int type)
{
    return type == adDate || type == adDBDate || type == adDBTimeStamp;
}

// A date or date-time value; text is read in ISO form (what SQL drivers give for dates).
QDateTime dateTimeOf(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QDate: return value.toDate().startOfDay();
    case QMetaType::QDateTime: return value.toDateTime();
    case QMetaType::QString: {
        // Parsing falls from ISO date-time to a blank-separated form to a bare date, which becomes
        // the start of that day. Text that fits none yields an invalid QDateTime, and callers then
        // keep the original string.
        const QString text = value.toString().trimmed();
        QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!moment.isValid())
            moment = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (!moment.isValid()) {
            const QDate date = QDate::fromString(text, Qt::ISODate);
            if (date.isValid())
                moment = date.startOfDay();
        }
        return moment;
    }
    default: return QDateTime();
    }
}

QString dateTimeText(const QDateTime &moment)
{
    // Midnight stands for "no time given": 2024-12-31 00:00:00 gives 31.12.2024, while 08:05 that
    // day gives 31.12.2024 08:05:00.
    if (moment.time() == QTime(0, 0))
        return moment.date().toString(QStringLiteral("dd.MM.yyyy"));
    return moment.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

QString valueText(const QVariant &value, int type)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        // As the text conversion writes a Boolean (and the protocol shows it).
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
    case QMetaType::Short: case QMetaType::Int: case QMetaType::Long:
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    // Unsigned types need their own branch: read as signed, 18446744073709551615 would come out as
    // -1.
    case QMetaType::UShort: case QMetaType::UInt: case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QString::number(value.toULongLong());
    case QMetaType::Float:
        // Seven significant digits hide the binary noise of a float, so 0.1f prints as 0.1;
        // doubles get 15 for the same reason.
        return QString::number(value.toFloat(), 'g', 7);
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::QDateTime:
        return dateTimeText(value.toDateTime());
    case QMetaType::QString:
        if (isDateType(type)) {
            const QDateTime moment = dateTimeOf(value);
            if (moment.isValid())
                return dateTimeText(moment);
        }
        return value.toString();
    default:
        return value.toString();
    }
}

}  // namespace

QString FieldText(const Field &fld)
{
    try {
        if (isNullValue(fld.value))
            return QString();
        const QString typeName = GetADOTypeName(fld.type);
        if (typeName == QLatin1String("adDBDate") || typeName == QLatin1String("adDate")) {
            const QDateTime moment = dateTimeOf(fld.value);
            // Compared by its parts, so no time zone moves the limit.
            const QDate limit(1900, 1, 1);
            // Midnight on 01.01.1900 is blanked, but 01.01.1900 08:00 is kept. An invalid moment
            // skips the rule and goes on as ordinary text.
            if (moment.isValid()
                && (moment.date() < limit
                    || (moment.date() == limit && moment.time() == QTime(0, 0))))
                return QString();
        }
        return blanksTrimmed(valueText(fld.value, fld.type));
    } catch (...) {
        return QString();
    }
}

bool TestType(const Field &fld, const QVariant &vTypeName)
{
    // An invalid variant passes this test, converts to empty text and so counts as blank, giving
    // true.
    if (vTypeName.isValid() && vTypeName.isNull())
        return false;  // Null is neither blank nor a name
    const QString typeName = vTypeName.toString();
    if (blanksTrimmed(typeName).isEmpty())
        return true;
    return typeName == GetADOTypeName(fld.type);
}

qint16 FieldIndexByName(const Recordset &rs, const QString &strName)
{
    const QString wanted = strName.toUpper();
    // With duplicate column names the lowest position wins.
    for (int i = 0; i < rs.fieldCount(); ++i) {
        if (rs.fieldName(i).toUpper() == wanted)
            return static_cast<qint16>(i);
    }
    return -1;
}
