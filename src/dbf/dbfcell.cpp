// The one decoder of a field's stored bytes. DbfFile::decodeField reads a field
// and hands its value, in the form it has, to a sink, and gives back what the sink
// makes of it; the sinks below only choose the representation: a QVariant (value)
// or a DbfCell as the folder connection stores it (decodeCell). Both are instantiated here, so the decoder inlines into
// each and the loading of a table pays for no indirection.
#include "dbf/dbffile.h"
#include "dbf/dbffile_p.h"

#include "dbf/storeddate.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace platform {

using dbf::le32;
using dbf::le64;

QDateTime dbfDateTime(quint32 julianDay, quint32 milliseconds)
{
    // Years 1 to 9999, as FoxPro holds them.
    constexpr quint32 kFirstDay = 1721426;  // 0001-01-01
    constexpr quint32 kLastDay = 5373484;   // 9999-12-31
    if (milliseconds >= 86400000u || julianDay < kFirstDay || julianDay > kLastDay)
        return QDateTime();
    QDate date = QDate::fromJulianDay(julianDay);
    if (!date.isValid())
        return QDateTime();
    int seconds = int((milliseconds + 500) / 1000);
    if (seconds == 86400) {
        date = date.addDays(1);
        seconds = 0;
    }
    return QDateTime(date, QTime(0, 0).addSecs(seconds), Qt::UTC);
}

namespace {

// An empty datetime: eight zero bytes, or blanks as some writers leave it.
bool isEmptyDateTime(const char *p)
{
    return std::all_of(p, p + 8, [](char c) { return c == '\0'; })
           || std::all_of(p, p + 8, [](char c) { return c == ' '; });
}

// The stored bytes of a datetime as the refusal shows them.
QString dateTimeBytes(const char *p)
{
    return QString::fromLatin1(QByteArray(p, 8).toHex(' '));
}

// Whether text is what FoxPro leaves in a numeric field that holds no number: the
// asterisks of a value too wide for the field, or a sign or point without digits.
bool isFoxProNoNumber(const char *text, int n)
{
    if (std::all_of(text, text + n, [](char c) { return c == '*'; }))
        return true;
    int i = 0;
    if (i < n && (text[i] == '-' || text[i] == '+'))
        ++i;
    if (i < n && text[i] == '.')
        ++i;
    return i == n;
}

// The decimal text of a number with more significant digits than a double holds
// (p[0, n) is a sign, digits and at most one point): the sign, the whole part
// without leading zeros, the point and the fraction as stored. Empty when the
// value has at most 15 significant digits (first to last non-zero digit), since a
// double gives those back exactly.
std::string wideDecimalText(const char *p, int n)
{
    int first = -1;
    int last = -1;
    for (int i = 0; i < n; ++i) {
        if (p[i] >= '1' && p[i] <= '9') {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return std::string();
    int significant = 0;
    for (int i = first; i <= last; ++i)
        significant += p[i] >= '0' && p[i] <= '9';
    if (significant <= 15)
        return std::string();
    std::string text;
    int i = 0;
    if (p[i] == '-' || p[i] == '+') {
        if (p[i] == '-')
            text += '-';
        ++i;
    }
    while (i < n - 1 && p[i] == '0' && p[i + 1] != '.')
        ++i;
    if (p[i] == '.')
        text += '0';
    text.append(p + i, size_t(n - i));
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

// The value of an N or F field's text p[0, n): an integer when it has no decimals
// and fits 64 bits, a real otherwise; the exact decimal text when it has more
// significant digits than a real holds; zero when blank; null for what FoxPro
// writes when there is no number (isFoxProNoNumber). Any other text goes to
// refuse, which does not return.
template <class Sink, class Refuse>
typename Sink::Result decodeNumber(const char *p, int n, int decimals, Sink &sink,
                                   const Refuse &refuse)
{
    int begin = 0;
    while (begin < n && p[begin] == ' ')
        ++begin;
    while (n > begin && (p[n - 1] == ' ' || p[n - 1] == '\0'))
        --n;
    if (begin == n)
        return decimals > 0 ? sink.real(0) : sink.integer(0);
    if (decimals == 0 && n - begin <= 20) {
        int i = begin;
        bool negative = false;
        if (p[i] == '-' || p[i] == '+') {
            negative = p[i] == '-';
            ++i;
        }
        quint64 v = 0;
        bool digits = i < n;
        for (; i < n && digits; ++i) {
            digits = p[i] >= '0' && p[i] <= '9'
                     && !__builtin_mul_overflow(v, quint64(10), &v)
                     && !__builtin_add_overflow(v, quint64(p[i] - '0'), &v);
        }
        constexpr quint64 kLargest = quint64(std::numeric_limits<qint64>::max());
        if (digits && v <= kLargest)
            return sink.integer(negative ? -qint64(v) : qint64(v));
        if (digits && negative && v == kLargest + 1)
            return sink.integer(std::numeric_limits<qint64>::min());
    }
    // Up to 15 digits with a point: the integer of all digits divided by a power
    // of ten is exact to the last bit (both are exact doubles), as from_chars gives.
    bool plainDecimal = false;
    {
        static constexpr double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        int i = begin;
        const bool negative = p[i] == '-';
        if (p[i] == '-' || p[i] == '+')
            ++i;
        qint64 v = 0;
        int digits = 0;
        int fraction = -1;
        for (; i < n; ++i) {
            if (p[i] >= '0' && p[i] <= '9') {
                if (digits < 18)
                    v = v * 10 + (p[i] - '0');
                ++digits;
                if (fraction >= 0)
                    ++fraction;
            } else if (p[i] == '.' && fraction < 0) {
                fraction = 0;
            } else {
                break;
            }
        }
        if (i == n && digits > 0 && digits <= 15 && fraction != 0) {
            const double d = fraction > 0 ? double(v) / powers[fraction] : double(v);
            return sink.real(negative ? -d : d);
        }
        plainDecimal = i == n && digits > 0;
    }
    // The whole text of the field, never a cut part; "." whatever the locale.
    const char *first = p + begin;
    if (*first == '+' && n - begin > 1 && first[1] != '-')
        ++first;
    double d = 0;
    const auto parsed = std::from_chars(first, p + n, d);
    if (parsed.ec == std::errc() && parsed.ptr == p + n && std::isfinite(d)) {
        if (plainDecimal) {
            std::string exact = wideDecimalText(p + begin, n - begin);
            if (!exact.empty())
                return sink.decimal(std::move(exact), d);
        }
        return sink.real(d);
    }
    if (!isFoxProNoNumber(p + begin, n - begin))
        refuse(p + begin, n - begin);
    return sink.null();
}

// An empty date: blanks, zeros or NULs.
bool isEmptyDate(const char *p)
{
    return std::all_of(p, p + 8, [](char c) { return c == ' ' || c == '0' || c == '\0'; });
}

// Stored text for a message: blanks around it dropped, control bytes shown as '?'.
QString shownText(const DbfCodePage &codePage, const char *p, int n)
{
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0'))
        --n;
    while (n > 0 && *p == ' ') {
        ++p;
        --n;
    }
    QString text = codePage.decode(p, n);
    for (QChar &c : text) {
        if (c.unicode() < 0x20)
            c = QLatin1Char('?');
    }
    return text;
}

// A field's value as a QVariant, made where it is returned.
struct VariantSink {
    using Result = QVariant;
    const DbfCodePage &codePage;

    QVariant null() { return QVariant(); }
    QVariant text(const char *p, int n) { return codePage.decode(p, n); }
    QVariant integer(qint64 v) { return qlonglong(v); }
    QVariant int32(qint32 v) { return v; }
    QVariant real(double v) { return v; }
    QVariant decimal(std::string &&text, double) { return QString::fromLatin1(text); }
    QVariant logical(bool on) { return on; }
    QVariant date(int year, int month, int day, const char *) { return QDate(year, month, day); }
    QVariant dateTime(const QDateTime &stamp) { return stamp; }
    QVariant bytes(const QByteArray &data) { return data; }
};

// A field's value as a DbfCell: text as UTF-8, dates as their ISO text, logicals
// as 1/0, all into the cell's own buffers.
struct CellSink {
    using Result = void;
    const DbfCodePage &codePage;
    DbfCell &cell;

    void null() { cell.kind = DbfCell::Null; }
    void text(const char *p, int n)
    {
        cell.kind = DbfCell::Text;
        cell.text.clear();
        codePage.decodeUtf8(p, n, cell.text);
    }
    void integer(qint64 v)
    {
        cell.kind = DbfCell::Integer;
        cell.integer = v;
    }
    void int32(qint32 v) { integer(v); }
    void real(double v)
    {
        cell.kind = DbfCell::Real;
        cell.real = v;
    }
    void decimal(std::string &&text, double nearest)
    {
        cell.kind = DbfCell::Decimal;
        cell.real = nearest;
        cell.text = std::move(text);
    }
    void logical(bool on) { integer(on ? 1 : 0); }
    // p: the stored "yyyymmdd".
    void date(int, int, int, const char *p)
    {
        cell.kind = DbfCell::Text;
        cell.text.assign(10, '-');
        std::memcpy(&cell.text[0], p, 4);
        std::memcpy(&cell.text[5], p + 4, 2);
        std::memcpy(&cell.text[8], p + 6, 2);
    }
    void dateTime(const QDateTime &stamp)
    {
        cell.kind = DbfCell::Text;
        cell.text = stamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    }
    void bytes(QByteArray data)
    {
        cell.kind = DbfCell::Blob;
        cell.blob = std::move(data);
    }
};

}  // namespace

// Text right-trimmed of blanks and NULs (a V field to its stored length); numbers;
// a date of eight digits; a logical true for T/t/Y/y (a blank or '?' one is false,
// as FoxPro reads it); integers, currency and doubles from their binary form; a
// datetime (see dbfDateTime); memo text trimmed of NULs and end marks; binary memo
// fields and Q fields as bytes. Null for a VFP null, an empty date (blanks or
// zeros) or datetime (zeros or blanks), and the text FoxPro leaves in a numeric
// field with no number. A numeric field with other text that is no number, a date
// or datetime field with no date in it and a memo reference into the memo file's
// header are refused, naming the record and field.
template <class Sink>
typename Sink::Result DbfFile::decodeField(const char *rec, int index, Sink &sink) const
{
    const DbfField &field = m_fields.at(index);
    if (isNull(rec, index))
        return sink.null();
    const char *p = rec + field.offset;
    const int length = field.length;
    switch (field.type) {
    case 'N': case 'F':
        return decodeNumber(p, length, field.decimals, sink, [&](const char *text, int n) {
            failValue(rec, field, QStringLiteral("значение \"%1\" не является числом")
                                      .arg(shownText(*m_codePage, text, n)));
        });
    case 'D': {
        const int year = storedDigits(p, 4);
        const int month = storedDigits(p + 4, 2);
        const int day = storedDigits(p + 6, 2);
        if (year > 0 && month > 0 && day > 0 && QDate::isValid(year, month, day))
            return sink.date(year, month, day, p);
        if (!isEmptyDate(p))
            failValue(rec, field, QStringLiteral("значение \"%1\" не является датой")
                                      .arg(shownText(*m_codePage, p, 8)));
        return sink.null();
    }
    case 'L':
        return sink.logical(p[0] == 'T' || p[0] == 't' || p[0] == 'Y' || p[0] == 'y');
    case 'I':
        return sink.int32(qint32(le32(p)));
    case 'Y':
        return sink.real(double(qint64(le64(p))) / 10000.0);
    case 'B':
        if (isVisualFoxPro() && length == 8) {
            double d = 0;
            const quint64 bits = le64(p);
            std::memcpy(&d, &bits, 8);
            return sink.real(d);
        }
        return sink.bytes(fieldMemo(rec, field));
    case 'T': {
        if (isEmptyDateTime(p))
            return sink.null();
        const QDateTime stamp = dbfDateTime(le32(p), le32(p + 4));
        if (!stamp.isValid())
            failValue(rec, field, QStringLiteral("значение %1 не является датой и временем")
                                      .arg(dateTimeBytes(p)));
        return sink.dateTime(stamp);
    }
    case 'M': {
        const QByteArray bytes = fieldMemo(rec, field);
        int n = int(bytes.size());
        while (n > 0 && (bytes[n - 1] == '\0' || bytes[n - 1] == 0x1A))
            --n;
        return sink.text(bytes.constData(), n);
    }
    case 'G': case 'P': case 'W':
        return sink.bytes(fieldMemo(rec, field));
    case 'Q':
        return sink.bytes(QByteArray(p, length));
    default: {  // C and V
        int n = length;
        if (field.varLengthBit >= 0) {
            const quint8 flags = quint8(rec[m_nullFlagsOffset + field.varLengthBit / 8]);
            if ((flags >> (field.varLengthBit % 8)) & 1)
                n = qMin(int(quint8(p[length - 1])), length);
        }
        while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0'))
            --n;
        return sink.text(p, n);
    }
    }
}

QString DbfFile::storedText(const char *rec, int index) const
{
    const DbfField &field = m_fields.at(index);
    if (field.type == 'T')
        return dateTimeBytes(rec + field.offset);
    return shownText(*m_codePage, rec + field.offset, field.length);
}

QVariant DbfFile::value(const char *rec, int index) const
{
    VariantSink sink{*m_codePage};
    return decodeField(rec, index, sink);
}

void DbfFile::decodeCell(const char *rec, int index, DbfCell &cell) const
{
    CellSink sink{*m_codePage, cell};
    decodeField(rec, index, sink);
}

QVector<QVariant> DbfFile::record(quint32 number) const
{
    const char *rec = recordData(number);
    QVector<QVariant> values;
    values.reserve(m_fields.size());
    for (int i = 0; i < m_fields.size(); ++i)
        values.append(value(rec, i));
    return values;
}

}  // namespace platform
