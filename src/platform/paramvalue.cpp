/*
 * Turns a QVariant into the value or text a declared command parameter takes, and throws an
 * AppError naming the parameter when it cannot. toParameterValue settles nulls and blanks first,
 * then hands the value to one converter picked by the ADO type, so the converters need no null
 * handling of their own. Numeric parameters pass through decimalText, which rounds a string of
 * digits rather than a double. sqlServerDateText is a separate path that works on a date plus
 * ticks within the day and does its own rounding. No call depends on an earlier one.
 */
#include "platform/paramvalue.h"

#include "platform/recordset.h"
#include "platform/variantvalue.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <cmath>

namespace platform {

namespace {

// A value quoted in a message: at most kQuotedLength characters of it; a value
// cut so says how long it was, unless the message says so itself.
constexpr qsizetype kQuotedLength = 300;

QString quoted(const QString &value, bool withLength = true)
{
    if (value.size() <= kQuotedLength)
        return QLatin1Char('"') + value + QLatin1Char('"');
    qsizetype cut = kQuotedLength;
    // Index cut is in range here because the text is longer than the limit. A low surrogate at
    // that place means its pair would be split, so the whole pair is left out.
    if (value.at(cut).isLowSurrogate())
        --cut;
    QString text = QLatin1Char('"') + value.left(cut) + QStringLiteral("...\"");
    if (withLength)
        text += QStringLiteral(" (%1 симв.)").arg(value.size());
    return text;
}

QString quoted(const QVariant &value)
{
    return quoted(value.toString());
}

// Only builds the error; the caller has to throw it.
AppError parameterError(const ParameterType &declared, const QString &what)
{
    return AppError(Error::TypeMismatch, QStringLiteral("Parameter"),
                    QStringLiteral("Параметр %1: %2").arg(declared.name, what));
}

// Looks at the stored type, so the text "12" is not a number here. Bool is left out too, and
// callers that accept it test for it themselves.
bool isNumberType(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Int:
    case QMetaType::UInt: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Float: case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

QString plainNumberText(double number)
{
    // 15 significant digits: the decimal a DBF or SQL value was read from.
    QString text = QString::number(number, 'g', 15);
    // The 'g' format switches to an exponent for small values, which the pattern in decimalText
    // would reject. 0.00001234 comes out as 1.234e-05; the floor of its logarithm is -5, so it is
    // written again with 20 decimals. Zero prints as "0" and never reaches the logarithm.
    if (text.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        text = QString::number(number, 'f', 15 - int(std::floor(std::log10(std::fabs(number)))));
    return text;
}

QVariant textValue(const QVariant &value, const ParameterType &declared)
{
    QString text;
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        text = value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
        break;
    case QMetaType::QDateTime: {
        const QDateTime moment = value.toDateTime();
        // A time of exactly midnight is taken as a date without a time, so it is left out of the
        // text.
        text = moment.time() == QTime(0, 0)
            ? moment.date().toString(QStringLiteral("dd.MM.yyyy"))
            : moment.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
        break;
    }
    case QMetaType::Bool:
        text = value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        break;
    case QMetaType::Double: case QMetaType::Float:
        text = plainNumberText(value.toDouble());
        break;
    default:
        text = value.toString();
    }
    // A declared size of 0 means no limit. The length is counted in UTF-16 units, so a character
    // outside the basic plane counts as two.
    if (declared.size > 0 && text.size() > declared.size)
        throw parameterError(declared, QStringLiteral("значение длиннее %1 симв. (%2): %3")
                                           .arg(declared.size).arg(text.size())
                                           .arg(quoted(text, false)));
    return text;
}

QVariant wholeValue(const QVariant &value, const ParameterType &declared)
{
    try {
        // The variant holds exactly qint16 or qint32, the same types metaTypeOf gives for a Null
        // of these parameters.
        if (declared.type == adSmallInt)
            return QVariant::fromValue<qint16>(toInt16(value));
        return QVariant::fromValue<qint32>(toInt32(value));
    } catch (const AppError &error) {
        if (error.is(Error::Overflow))
            throw parameterError(declared, QStringLiteral("значение %1 вне допустимого диапазона")
                                               .arg(value.toString().left(kQuotedLength)));
        throw parameterError(declared, QStringLiteral("значение %1 не является числом")
                                           .arg(quoted(value)));
    }
}

QVariant numericValue(const QVariant &value, const ParameterType &declared)
{
    // Rounding comes before the range check because it can add a digit: 9.995 for numeric(3,2)
    // becomes "10.00", whose two integer digits exceed the one allowed, so it is refused.
    const QString text = decimalText(value, declared.numericScale);
    if (text.isEmpty())
        throw parameterError(declared, QStringLiteral("значение %1 не является числом")
                                           .arg(quoted(value)));
    QString digits = text;
    if (digits.startsWith(QLatin1Char('-')))
        digits.remove(0, 1);
    const int integerDigits = int(digits.indexOf(QLatin1Char('.')) < 0
                                      ? digits.size() : digits.indexOf(QLatin1Char('.')));
    // The lone "0" before the point does not count as a digit; otherwise 0.50 would be refused by
    // numeric(2,2), which leaves no room for integer digits.
    const bool zero = digits.section(QLatin1Char('.'), 0, 0) == QLatin1String("0");
    if (declared.precision > 0 && !zero
        && integerDigits > declared.precision - declared.numericScale)
        throw parameterError(declared, QStringLiteral("значение %1 не помещается в numeric(%2,%3)")
                                           .arg(text).arg(declared.precision)
                                           .arg(declared.numericScale));
    return text;
}

QVariant dateValue(const QVariant &value, const ParameterType &declared)
{
    if (const std::optional<QDateTime> moment = readDateTime(value))
        return *moment;
    throw parameterError(declared, QStringLiteral("значение %1 не является датой")
                                       .arg(quoted(value)));
}

QVariant booleanValue(const QVariant &value, const ParameterType &declared)
{
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool();
    if (isNumberType(value))
        return value.toDouble() != 0;
    const QString text = value.toString().trimmed();
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    // Text that holds a number follows the same rule as a number, so "0" is False and "-1" is
    // True.
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (ok)
        return number != 0;
    throw parameterError(declared, QStringLiteral("значение %1 не является логическим")
                                       .arg(quoted(value)));
}

// Keep this in step with the converters, so that a Null has the same type as a value of the
// parameter. Numeric types fall to QString because numericValue returns decimal text.
QMetaType metaTypeOf(int type)
{
    switch (type) {
    case adInteger: return QMetaType::fromType<qint32>();
    case adSmallInt: return QMetaType::fromType<qint16>();
    case adBoolean: return QMetaType::fromType<bool>();
    case adDate:
    case adDBDate:
    case adDBTimeStamp: return QMetaType::fromType<QDateTime>();
    default: return QMetaType::fromType<QString>();
    }
}

}  // namespace

QString decimalText(const QVariant &value, int scale)
{
    QString text;
    // True counts as -1, not 1.
    if (value.metaType().id() == QMetaType::Bool)
        text = value.toBool() ? QStringLiteral("-1") : QStringLiteral("0");
    else if (isNumberType(value)) {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return QString();
        text = plainNumberText(number);
    } else
        text = value.toString().trimmed();

    // Accepts "5", "5." and ".5", but no exponent, comma or group separators. The pattern also
    // matches "", "-" and ".", hence the extra test that at least one digit was captured.
    static const QRegularExpression decimal(QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?$"));
    const QRegularExpressionMatch match = decimal.match(text);
    if (!match.hasMatch() || (match.captured(2).isEmpty() && match.captured(3).isEmpty()))
        return QString();
    const bool negative = match.captured(1) == QLatin1String("-");
    QString whole = match.captured(2);
    QString fraction = match.captured(3);

    // Round half away from zero on the decimal digits themselves.
    QString digits = whole + fraction.leftJustified(scale, QLatin1Char('0'), true);
    // The first dropped digit alone decides, since the sign is held apart and halves go away from
    // zero.
    const bool roundUp = fraction.size() > scale && fraction.at(scale) >= QLatin1Char('5');
    if (roundUp) {
        // Carries through trailing nines: 9.996 at scale 2 has the digits "999", which turn to
        // "000" and get a leading 1, giving "1000" and so "10.00".
        int i = int(digits.size()) - 1;
        while (i >= 0 && digits.at(i) == QLatin1Char('9'))
            digits[i--] = QLatin1Char('0');
        if (i >= 0)
            digits[i] = QChar(digits.at(i).unicode() + 1);
        else
            digits.prepend(QLatin1Char('1'));
    }
    // Split by counting from the right, because the carry may have made the digits one longer.
    QString integerPart = digits.left(digits.size() - scale);
    const QString fractionPart = digits.right(scale);
    // numericValue counts the integer digits and compares them with "0", so it relies on leading
    // zeros being gone and on one digit always being left.
    while (integerPart.size() > 1 && integerPart.startsWith(QLatin1Char('0')))
        integerPart.remove(0, 1);
    if (integerPart.isEmpty())
        integerPart = QStringLiteral("0");
    QString result = integerPart;
    if (scale > 0)
        result += QLatin1Char('.') + fractionPart;
    // True when every character but the point is 0. It keeps -0.004 at scale 2 from becoming
    // "-0.00".
    const bool isZero = result.count(QLatin1Char('0')) + (scale > 0 ? 1 : 0) == result.size();
    if (negative && !isZero)
        result.prepend(QLatin1Char('-'));
    return result;
}

QString sqlServerDateText(const QVariant &value, const ParameterType &declared)
{
    std::optional<Moment> moment = readMoment(value);
    if (!moment)
        throw parameterError(declared, QStringLiteral("значение %1 не является датой")
                                           .arg(quoted(value)));
    // Returns before any rounding, so a time late in the day cannot move a date column to the next
    // day.
    if (declared.type == adDBDate)
        return moment->date.toString(QStringLiteral("yyyy-MM-dd"));
    const int scale = declared.type == adDBTimeStamp ? qBound(0, declared.numericScale, 7) : 3;
    // A tick is 100 ns, seven decimals of a second, so unit is the number of ticks in the last
    // kept digit: 10000 for scale 3, 1 for scale 7.
    qint64 unit = 1;
    for (int i = scale; i < 7; ++i)
        unit *= 10;
    qint64 ticks = (moment->ticks + unit / 2) / unit * unit;
    constexpr qint64 day = qint64(86400) * 10000000;
    QDate date = moment->date;
    // Rounding can reach the end of the day: 23:59:59.5 at scale 0 becomes 24:00:00, which is
    // written as 00:00:00 of the next date.
    if (ticks >= day) {
        ticks -= day;
        date = date.addDays(1);
        if (!date.isValid() || date.year() > 9999)
            throw parameterError(declared, QStringLiteral("значение %1 не помещается в дату")
                                               .arg(quoted(value)));
    }
    return momentText(date, ticks, QLatin1Char('T'), scale);
}

QVariant toParameterValue(const QVariant &value, const ParameterType &declared)
{
    const bool isText = declared.type == adChar || declared.type == adVarChar
        || declared.type == adWChar || declared.type == adVarWChar
        || declared.type == adLongVarChar || declared.type == adLongVarWChar;
    // Blank text becomes Null only for the non-text types; for a text parameter spaces are data
    // and go on to textValue.
    if (isNullValue(value)
        || (!isText && value.metaType().id() == QMetaType::QString
            && value.toString().trimmed().isEmpty()))
        return QVariant(metaTypeOf(declared.type));

    switch (declared.type) {
    case adInteger:
    case adSmallInt:
        return wholeValue(value, declared);
    case adNumeric:
    case adDecimal:
        return numericValue(value, declared);
    case adDate:
    case adDBDate:
    case adDBTimeStamp:
        return dateValue(value, declared);
    case adBoolean:
        return booleanValue(value, declared);
    // Types not listed above are sent as text as well, matching the default in metaTypeOf.
    default:
        return textValue(value, declared);
    }
}

}  // namespace platform
