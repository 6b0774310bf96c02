/*
 * Turns variants into typed values, throwing AppError when a value cannot be converted. The
 * integer conversions share one chain: toNumber reads the variant as a double, roundHalfEven
 * rounds it, and toWhole checks the bounds before the cast, while toBool needs only the first
 * step. toText tests for Empty and Null the same way, then formats by the stored type. Dates take
 * a separate path that answers text it cannot read with nullopt instead of throwing: readMoment
 * parses into a day and 100 ns ticks, readDateTime uses it for text, and momentText writes a day
 * and ticks back out.
 */
#include "platform/variantvalue.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <cmath>

namespace platform {

bool isEmptyValue(const QVariant &value)
{
    return !value.isValid();
}

namespace {

// The last year a two-digit year names, as SQL Server's default "two digit year
// cutoff" reads it: 00-49 are 2000-2049, 50-99 are 1950-1999.
constexpr int kTwoDigitYearCutoff = 2049;

// An invalid QVariant reports isNull() as well, so the validity test is what keeps Empty, which
// converts, apart from Null, which throws.
bool isNullNotEmpty(const QVariant &value)
{
    return value.isValid() && value.isNull();
}

// The numeric value of a variant; text is read locale-free, True is -1.
double toNumber(const QVariant &value)
{
    if (isEmptyValue(value))
        return 0;
    if (isNullNotEmpty(value))
        throw AppError(Error::InvalidUseOfNull);
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? -1 : 0;
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return -1;
        if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return 0;
        // Empty text is not Empty: QVariant() gives 0, but "" fails this parse and raises type
        // mismatch.
        bool ok = false;
        const double number = QLocale::c().toDouble(text, &ok);
        if (!ok)
            throw AppError(Error::TypeMismatch);
        return number;
    }
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Int:
    case QMetaType::UInt: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Float: case QMetaType::Double:
        return value.toDouble();
    default:
        throw AppError(Error::TypeMismatch);
    }
}

double roundHalfEven(double number)
{
    // NaN has to stop here: it compares false with both bounds in toWhole, so it would pass the
    // range check and reach the cast.
    if (!std::isfinite(number))
        throw AppError(Error::Overflow);
    return std::nearbyint(number);  // default rounding mode: to nearest, ties to even
}

double toWhole(const QVariant &value, double low, double high)
{
    // Rounding comes before the bounds check, so for a byte 255.4 fits as 255, while 255.5 rounds
    // to 256 and overflows.
    const double number = roundHalfEven(toNumber(value));
    if (number < low || number > high)
        throw AppError(Error::Overflow);
    return number;
}

QString numberText(double number, int digits)
{
    return QString::number(number, 'g', digits);
}

}  // namespace

qint16 toInt16(const QVariant &value)
{
    return static_cast<qint16>(toWhole(value, -32768.0, 32767.0));
}

qint32 toInt32(const QVariant &value)
{
    // Both bounds are exact as doubles, so no value just outside them slips through the
    // comparison.
    return static_cast<qint32>(toWhole(value, -2147483648.0, 2147483647.0));
}

quint8 toByte(const QVariant &value)
{
    return static_cast<quint8>(toWhole(value, 0.0, 255.0));
}

bool toBool(const QVariant &value)
{
    // Nothing is rounded first: 0.4 is True although toInt32 turns it into 0.
    return toNumber(value) != 0;
}

QString toText(const QVariant &value)
{
    if (isEmptyValue(value))
        return QString();
    if (isNullNotEmpty(value))
        throw AppError(Error::InvalidUseOfNull);
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
        // Byte-sized types are written as numbers: a quint8 of 65 gives "65", not a letter.
        return QString::number(value.toInt());
    case QMetaType::Float:
        // Seven digits hide the noise of widening to double, so 0.1f gives "0.1".
        return numberText(value.toFloat(), 7);
    case QMetaType::Double:
        return numberText(value.toDouble(), 15);
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::QDateTime: {
        const QDateTime moment = value.toDateTime();
        // Only exact midnight drops the time; half a second past it still prints 00:00:00.
        if (moment.time() == QTime(0, 0))
            return moment.date().toString(QStringLiteral("dd.MM.yyyy"));
        return moment.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    default:
        if (!value.canConvert<QString>())
            throw AppError(Error::TypeMismatch);
        return value.toString();
    }
}

QString momentText(const QDate &date, qint64 ticks, QChar separator, int scale)
{
    // Ticks 452961234567 are 45296 whole seconds, written 12:34:56; the remaining 1234567 ticks
    // give ".123" at scale 3.
    const qint64 seconds = ticks / 10000000;
    QString text = date.toString(QStringLiteral("yyyy-MM-dd")) + separator
                   + QStringLiteral("%1:%2:%3")
                         .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                         .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                         .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (scale > 0)
        text += QLatin1Char('.')
                + QStringLiteral("%1").arg(ticks % 10000000, 7, 10, QLatin1Char('0'))
                      .left(qMin(scale, 7));
    return text;
}

std::optional<Moment> readMoment(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        if (!value.toDate().isValid())
            return std::nullopt;
        return Moment{value.toDate(), 0, 0};
    case QMetaType::QDateTime: {
        const QDateTime moment = value.toDateTime();
        if (!moment.isValid())
            return std::nullopt;
        return Moment{moment.date(), qint64(moment.time().msecsSinceStartOfDay()) * 10000, 3};
    }
    case QMetaType::QString: {
        // ISO; yyyymmdd; or day first, then month and year, with dots, slashes or
        // dashes, the year of two digits read as SQL Server reads it (up to 49 in
        // this century). The time of day after a blank (or "T" in ISO), seconds and
        // their fraction optional.
        static const QRegularExpression form(QStringLiteral(
            "^(?:(?<iy>\\d{4})-(?<im>\\d{2})-(?<id>\\d{2})|(?<py>\\d{4})(?<pm>\\d{2})(?<pd>\\d{2})"
            "|(?<d>\\d{1,2})(?<sep>[./-])(?<m>\\d{1,2})\\k<sep>(?<y>\\d{4}|\\d{2}))"
            "(?:(?: |(?<=\\d{4}-\\d{2}-\\d{2})T)(?<h>\\d{1,2}):(?<mi>\\d{2})"
            "(?::(?<s>\\d{2})(?:\\.(?<f>\\d{1,7}))?)?)?$"));
        // The back-reference demands the same separator twice, so 1.2/2024 is refused, and the
        // lookbehind lets "T" follow only the ISO date.
        const QRegularExpressionMatch match = form.match(value.toString().trimmed());
        if (!match.hasMatch())
            return std::nullopt;
        QDate date;
        if (match.hasCaptured(u"iy"))
            date = QDate(match.captured(u"iy").toInt(), match.captured(u"im").toInt(),
                         match.captured(u"id").toInt());
        else if (match.hasCaptured(u"py"))
            date = QDate(match.captured(u"py").toInt(), match.captured(u"pm").toInt(),
                         match.captured(u"pd").toInt());
        else {
            int year = match.captured(u"y").toInt();
            // 49 becomes 2049 and 50 becomes 1950; the length test leaves a four-digit 0049 as
            // year 49.
            if (match.captured(u"y").size() == 2)
                year += year <= kTwoDigitYearCutoff % 100 ? 2000 : 1900;
            date = QDate(year, match.captured(u"m").toInt(), match.captured(u"d").toInt());
        }
        // Groups that took no part in the match are captured as empty text, which toInt reads as
        // 0, so a date alone means midnight.
        const int hours = match.captured(u"h").toInt();
        const int minutes = match.captured(u"mi").toInt();
        const int seconds = match.captured(u"s").toInt();
        const QString fraction = match.captured(u"f");
        if (!date.isValid() || hours > 23 || minutes > 59 || seconds > 59)
            return std::nullopt;
        // Padding on the right gives the fraction its weight: "25" becomes 2500000 ticks, so
        // 10:15:30.25 is 36930 * 10000000 + 2500000 = 369302500000. That exceeds 32 bits, hence
        // the qint64.
        const qint64 ticks = ((qint64(hours) * 60 + minutes) * 60 + seconds) * 10000000
                             + fraction.leftJustified(7, QLatin1Char('0')).toLongLong();
        return Moment{date, ticks, int(fraction.size())};
    }
    default:
        return std::nullopt;
    }
}

std::optional<QDateTime> readDateTime(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return QDateTime(value.toDate(), QTime(0, 0));
    case QMetaType::QDateTime:
        return value.toDateTime();
    case QMetaType::QString: {
        const std::optional<Moment> moment = readMoment(value);
        if (!moment)
            return std::nullopt;
        // A day has at most 86399999 whole milliseconds, so the quotient fits an int.
        const QDateTime dateTime(moment->date,
                                 QTime::fromMSecsSinceStartOfDay(int(moment->ticks / 10000)));
        if (!dateTime.isValid())
            return std::nullopt;
        return dateTime;
    }
    default:
        return std::nullopt;
    }
}

}  // namespace platform
