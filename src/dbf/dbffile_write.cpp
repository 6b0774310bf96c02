// DBF writing: a new table, records encoded field by field, and the changes
// written in place with the header's record count and update date kept right.
#include "dbf/dbffile.h"
#include "dbf/dbffile_p.h"

#include "platform/apperror.h"
#include "platform/recordset.h"

#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>
#include <cmath>
#include <cstring>

namespace platform {

using dbf::putLe16;
using dbf::putLe32;
using dbf::putLe64;

namespace {

// Fields stored as binary numbers: a blank one is zero bytes, not spaces.
bool isBinaryField(const DbfField &field, bool visualFoxPro)
{
    // B holds a double in Visual FoxPro alone, and a memo field counts as binary when its pointer
    // takes 4 bytes. A memo field of another width is blanked with spaces instead.
    return field.type == 'I' || field.type == 'Y' || field.type == 'T'
           || (field.type == 'B' && visualFoxPro)
           || (dbf::isMemoType(field, visualFoxPro) && field.length == 4);
}

}  // namespace

// Builds the whole header in memory and writes a table with no records. Field lengths are checked
// while the header is built, so a bad one throws before the target file is touched.
void DbfFile::create(const QString &path, const QVector<DbfField> &fieldsIn, quint8 codePageMark,
                     quint8 version)
{
    const bool vfp = version >= 0x30 && version <= 0x32;
    QVector<DbfField> fields = fieldsIn;
    // One bit per nullable field. Such fields exist here for Visual FoxPro versions alone, so an
    // older version gets no flags field even if a field is marked nullable.
    int nullBits = 0;
    for (const DbfField &field : std::as_const(fields))
        nullBits += (vfp && field.nullable) ? 1 : 0;
    if (nullBits > 0) {
        DbfField flags;
        flags.name = QStringLiteral("_NullFlags");
        flags.type = '0';
        // Rounded up to whole bytes: 8 nullable fields take 1 byte, 9 take 2. The field goes last,
        // after the caller's fields, so their offsets do not move.
        flags.length = (nullBits + 7) / 8;
        fields.append(flags);
    }
    // 32 bytes of file header, 32 per field, 1 for the end mark, and 263 more for Visual FoxPro.
    // Three fields give 32 + 96 + 1 = 129 bytes, or 392 in a Visual FoxPro table.
    const int headerLength = 32 + 32 * int(fields.size()) + 1 + (vfp ? 263 : 0);
    // Starts at 1 because byte 0 of a record is its deletion mark; the first field therefore
    // begins at offset 1.
    int recordLength = 1;
    // Zero filling matters: the record count in bytes 4 to 7 and the unused descriptor bytes are
    // not set below and must read as zero.
    QByteArray header(headerLength, '\0');
    char *h = header.data();
    h[0] = char(version);
    const QDate today = QDate::currentDate();
    h[1] = char(today.year() - 1900);
    h[2] = char(today.month());
    h[3] = char(today.day());
    putLe16(h + 8, quint16(headerLength));
    h[29] = char(codePageMark);
    for (int i = 0; i < fields.size(); ++i) {
        const DbfField &field = fields.at(i);
        // The length is stored in the single byte d[16], so 1 to 255 is what the descriptor can
        // express.
        if (field.length <= 0 || field.length > 255)
            throw AppError(Error::Provider, dbf::source(),
                           QStringLiteral("Неверная длина поля %1").arg(field.name));
        char *d = h + 32 + 32 * i;
        // Ten bytes at most, so that byte 10 of the descriptor stays zero and ends the name.
        const QByteArray name = field.name.toLatin1().left(10);
        std::memcpy(d, name.constData(), size_t(name.size()));
        d[11] = field.type;
        // Offset of this field within the record; recordLength still holds the sum of what
        // precedes it.
        putLe32(d + 12, quint32(recordLength));
        d[16] = char(field.length);
        d[17] = char(field.decimals);
        if (field.type == '0')
            d[18] = 0x05;
        else if (vfp && field.nullable)
            d[18] = 0x02;
        recordLength += field.length;
    }
    // The end mark stands right after the last descriptor. A reader finds the end of the field
    // list by it.
    h[32 + 32 * fields.size()] = 0x0D;
    putLe16(h + 10, quint16(recordLength));
    // The end-of-file mark directly follows the header, where the first appended record will later
    // overwrite it.
    header.append(char(0x1A));
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves an existing table as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(header) != header.size() || !file.commit()) {
        throw AppError(Error::Provider, dbf::source(),
                       QStringLiteral("Не удалось записать файл %1: %2")
                           .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
}

namespace {

// A value on its way into a field: what the encoders of the types share.
struct FieldValue {
    // References, not copies: a FieldValue must not outlive the arguments of the encodeField call
    // that made it.
    const DbfField &field;
    const QVariant &value;
    const QString &tablePath;
    bool null;

    // Builds the error without throwing it; the encoders write "throw v.refuse(...)", so the
    // compiler sees that the path ends there.
    AppError refuse(const QString &why) const
    {
        return AppError(Error::Provider, dbf::source(),
                        QStringLiteral("Значение \"%1\" нельзя записать в поле %2 таблицы %3: %4")
                            .arg(value.toString(), field.name,
                                 QDir::toNativeSeparators(tablePath), why));
    }
    // The value as a finite number (text is trimmed first).
    bool number(double *out) const
    {
        // Conversion follows the C locale, so "12.5" is taken and "12,5" refused. Empty text also
        // fails, as do infinities and NaN.
        bool ok = false;
        *out = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok)
                                                    : value.toDouble(&ok);
        return ok && std::isfinite(*out);
    }
    QByteArray blank() const { return QByteArray(field.length, ' '); }
};

QByteArray eightBytes(quint64 bits)
{
    // The low byte goes first, whatever the byte order of the machine.
    QByteArray out(8, '\0');
    putLe64(out.data(), bits);
    return out;
}

// Y: a 64-bit count of ten-thousandths.
QByteArray encodeCurrency(const FieldValue &v)
{
    double d = 0;
    // The bound keeps d * 10000 within a signed 64-bit integer, whose limit is about 9.22e18;
    // without it llround could overflow.
    if (!v.number(&d) || std::fabs(d) > 922337203685477.0)
        throw v.refuse(QStringLiteral("не денежная сумма"));
    // 12.34 becomes 123400. Halves round away from zero, and a negative sum keeps its two's
    // complement bits through the cast to quint64.
    return eightBytes(quint64(qint64(std::llround(d * 10000.0))));
}

// B of Visual FoxPro: a double.
QByteArray encodeDouble(const FieldValue &v)
{
    double d = 0;
    if (!v.number(&d))
        throw v.refuse(QStringLiteral("не число"));
    quint64 bits = 0;
    // Copies the bit pattern of the double, without converting the number.
    std::memcpy(&bits, &d, 8);
    return eightBytes(bits);
}

// T: the Julian day and the milliseconds since midnight.
QByteArray encodeDateTime(const FieldValue &v)
{
    const QVariant &value = v.value;
    // Stays invalid when no branch can make sense of the value, which the check below turns into a
    // refusal.
    QDateTime stamp;
    if (value.typeId() == QMetaType::QDateTime)
        stamp = value.toDateTime();
    else if (value.typeId() == QMetaType::QDate)
        stamp = QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
    else {
        // Parsed as wall-clock parts: no local zone may shift or refuse them.
        const QString s = value.toString().trimmed();
        // The first 10 characters are the date and the time starts at position 11, so the
        // character between them may be a space or a T: "2024-03-05 10:20:30". Text of a date
        // alone means midnight.
        QDate date = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid())
            date = QDate::fromString(s.left(10), QStringLiteral("dd.MM.yyyy"));
        const QTime time = s.size() > 10 ? QTime::fromString(s.mid(11), QStringLiteral("HH:mm:ss"))
                                         : QTime(0, 0);
        // Both parts must parse: a good date followed by an unreadable time is refused, not stored
        // as midnight.
        if (date.isValid() && time.isValid())
            stamp = QDateTime(date, time, Qt::UTC);
    }
    if (!stamp.isValid() || stamp.date().year() < 1)
        throw v.refuse(QStringLiteral("не дата и время"));
    // The day fills the low four bytes and the milliseconds the high four, so the day comes first
    // in the file. Noon of 2000-01-01 gives day 2451545 and 43200000 milliseconds.
    return eightBytes(quint64(quint32(stamp.date().toJulianDay()))
                      | quint64(quint32(stamp.time().msecsSinceStartOfDay())) << 32);
}

// C: the text in the table's code page, padded with blanks.
QByteArray encodeText(const FieldValue &v, const DbfCodePage &codePage)
{
    if (v.null)
        return v.blank();
    const int length = v.field.length;
    // A date put into a text field is written day first, not in the ISO form QVariant would give.
    const QString text = v.value.typeId() == QMetaType::QDate
                             ? v.value.toDate().toString(QStringLiteral("dd.MM.yyyy"))
                             : v.value.toString();
    QByteArray bytes;
    // A character the code page lacks stops the write; nothing is replaced by a question mark
    // here.
    if (!codePage.encode(text, bytes))
        throw v.refuse(QStringLiteral("символ не входит в кодовую страницу %1")
                           .arg(codePage.name()));
    // Length is measured in encoded bytes, and just the trailing blanks beyond the field are
    // dropped. "AB" with three blanks fits C(3) as "AB" and one blank, while "ABCD" is refused
    // below.
    while (bytes.size() > length && bytes.endsWith(' '))
        bytes.chop(1);
    if (bytes.size() > length)
        throw v.refuse(QStringLiteral("длиннее поля (%1)").arg(length));
    return bytes.leftJustified(length, ' ');
}

// N and F: the number's text with the field's decimals, right-aligned.
// Plain decimal text ([sign] digits [. digits]) with more significant digits than a
// double holds, rounded half away from zero to decimals on its digits; empty for
// any other text, which goes through a double.
QByteArray wideDecimalField(const QString &text, int decimals)
{
    // Exponents and other forms do not match and go through a double. Empty text or a lone sign
    // does match, but has no digits and leaves at the 15-digit test.
    static const QRegularExpression plain(QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?$"));
    const QRegularExpressionMatch match = plain.match(text);
    if (!match.hasMatch())
        return QByteArray();
    const QString whole = match.captured(2);
    const QString fraction = match.captured(3);
    QString digits = whole + fraction;
    // Leading and trailing zeros carry no precision, so they are stripped before significant
    // digits are counted; whole and fraction keep theirs for the result.
    while (digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    if (digits.size() <= 15)
        return QByteArray();
    // The number counted in units of its last kept decimal. "1234567890123456.785" with 2 decimals
    // gives 123456789012345678; the next digit, 5, then raises it to ...679 and the result is
    // 1234567890123456.79.
    QByteArray units = (whole + fraction.leftJustified(decimals, QLatin1Char('0'), true)).toLatin1();
    if (fraction.size() > decimals && fraction.at(decimals) >= QLatin1Char('5')) {
        qsizetype i = units.size() - 1;
        // Carries through nines: 999 becomes 000 and then, with no digit left to raise, 1000.
        while (i >= 0 && units[i] == '9')
            units[i--] = '0';
        if (i >= 0)
            units[i] = char(units[i] + 1);
        else
            units.prepend('1');
    }
    // Leading zeros go, but one digit is kept before the decimal point.
    while (units.size() > decimals + 1 && units.startsWith('0'))
        units.remove(0, 1);
    // Text such as ".1234567890123456" with 2 decimals leaves the units "12", which become "012"
    // and then "0.12".
    if (units.size() < decimals + 1)
        units = QByteArray(decimals + 1 - units.size(), '0') + units;
    QByteArray out = units.left(units.size() - decimals);
    if (decimals > 0)
        out += '.' + units.right(decimals);
    // The minus stays if a digit other than zero is left. When the zeros and the point make up the
    // whole text, as in "0.00", the value rounded to zero and takes no sign.
    if (match.captured(1) == QLatin1String("-") && out.count('0') + (decimals > 0) != out.size())
        out.prepend('-');
    return out;
}

QByteArray encodeNumber(const FieldValue &v)
{
    if (v.null)
        return v.blank();
    const DbfField &field = v.field;
    QByteArray text;
    bool ok = true;
    const int type = v.value.typeId();
    // Whole numbers for a field without decimals are printed from the integer, so digits beyond
    // the precision of a double are kept.
    if ((type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::Bool
         || type == QMetaType::UInt)
        && field.decimals == 0) {
        text = QByteArray::number(v.value.toLongLong());
    } else {
        double d = 0;
        if (type == QMetaType::QString) {
            const QString s = v.value.toString().trimmed();
            // Blank text clears the field in the same way as null does.
            if (s.isEmpty())
                return v.blank();
            text = wideDecimalField(s, field.decimals);
            // The double is computed even when the wide text will be used, so both routes pass the
            // same check for a valid, finite number.
            d = s.toDouble(&ok);
        } else {
            d = v.value.toDouble(&ok);
        }
        if (!ok || !std::isfinite(d))
            throw v.refuse(QStringLiteral("не число"));
        if (text.isEmpty())
            text = QByteArray::number(d, 'f', field.decimals);
        // A small negative can round to zero: -0.001 with 2 decimals prints as "-0.00", and the
        // minus is taken off.
        if (text.startsWith("-0") && text.toDouble() == 0)
            text.remove(0, 1);
    }
    // A number that is too wide is refused, since cutting characters would change its value. The
    // sign and the point count too: 999.99 takes 6 characters and does not fit N(5,2).
    if (text.size() > field.length)
        throw v.refuse(QStringLiteral("число не помещается в поле N(%1,%2)")
                           .arg(field.length).arg(field.decimals));
    return text.rightJustified(field.length, ' ');
}

// D: "yyyymmdd".
QByteArray encodeDate(const FieldValue &v)
{
    if (v.null)
        return v.blank();
    const QVariant &value = v.value;
    QDate date;
    if (value.typeId() == QMetaType::QDate)
        date = value.toDate();
    else if (value.typeId() == QMetaType::QDateTime)
        date = value.toDateTime().date();
    else {
        const QString s = value.toString().trimmed();
        if (s.isEmpty())
            return v.blank();
        for (const char *format : {"yyyy-MM-dd", "yyyyMMdd", "dd.MM.yyyy"}) {
            // Only the first 10 characters are parsed, so a time after an ISO or dotted date is
            // dropped. The compact form must be the whole text, as 8 digits with a tail do not
            // match it.
            date = QDate::fromString(s.left(10), QLatin1String(format));
            if (date.isValid())
                break;
        }
    }
    // The year must fit the four digits of the stored form.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        throw v.refuse(QStringLiteral("не дата"));
    return date.toString(QStringLiteral("yyyyMMdd")).toLatin1();
}

// L: 'T' or 'F'.
QByteArray encodeLogical(const FieldValue &v)
{
    if (v.null)
        return QByteArray(1, ' ');
    bool on = false;
    if (v.value.typeId() == QMetaType::QString) {
        // Case and outer spaces do not matter. Empty text means F, while null leaves a blank.
        const QString s = v.value.toString().trimmed().toUpper();
        if (s == QLatin1String("T") || s == QLatin1String(".T.") || s == QLatin1String("1")
            || s == QLatin1String("TRUE") || s == QLatin1String("Y"))
            on = true;
        else if (s == QLatin1String("F") || s == QLatin1String(".F.") || s == QLatin1String("0")
                 || s == QLatin1String("FALSE") || s == QLatin1String("N") || s.isEmpty())
            on = false;
        else
            throw v.refuse(QStringLiteral("не логическое значение"));
    } else {
        // For values other than text, zero is false and other numbers are true.
        on = v.value.toDouble() != 0;
    }
    return QByteArray(1, on ? 'T' : 'F');
}

// I: a 32-bit integer.
QByteArray encodeInteger(const FieldValue &v)
{
    QByteArray out(4, '\0');
    // Null is stored as the same four zero bytes as the number 0; in a nullable field the null bit
    // set by encodeRecord tells them apart.
    if (v.null)
        return out;
    double d = 0;
    // 3.0 is taken and 3.5 refused. The range is checked before the casts below, which must not
    // meet a value outside 32 bits.
    if (!v.number(&d) || d != std::floor(d) || d < -2147483648.0 || d > 2147483647.0)
        throw v.refuse(QStringLiteral("не целое число"));
    putLe32(out.data(), quint32(qint32(qint64(d))));
    return out;
}

}  // namespace

QByteArray DbfFile::encodeField(const DbfField &field, const QVariant &value) const
{
    const FieldValue v{field, value, m_path, isNullValue(value)};
    // The listed types handle null in their own encoders. The others are blanked here, before the
    // switch, so null can go even into a type the switch refuses to write, such as a memo.
    if (v.null && !std::strchr("CNFDLI", field.type)) {
        // An empty value of a type written only blank.
        return QByteArray(field.length, isBinaryField(field, isVisualFoxPro()) ? '\0' : ' ');
    }
    switch (field.type) {
    case 'C': return encodeText(v, *m_codePage);
    case 'N': case 'F': return encodeNumber(v);
    case 'D': return encodeDate(v);
    case 'L': return encodeLogical(v);
    case 'I': return encodeInteger(v);
    case 'Y': return encodeCurrency(v);
    case 'T': return encodeDateTime(v);
    // Outside Visual FoxPro the letter B does not mean a double, so a non-null value falls through
    // to the refusal.
    case 'B':
        if (isVisualFoxPro())
            return encodeDouble(v);
        break;
    default:
        break;
    }
    throw v.refuse(QStringLiteral("запись полей типа %1 не поддерживается")
                       .arg(QChar::fromLatin1(field.type)));
}

// With base, the result starts as a copy of that record, so its deletion mark and the fields not
// set keep their bytes. Without it, the record starts blank and not deleted.
QByteArray DbfFile::encodeRecord(const QVector<QVariant> &values, const QVector<bool> &setFields,
                                 const char *base) const
{
    QByteArray out;
    if (base) {
        out = QByteArray(base, m_recordLength);
    } else {
        out = QByteArray(m_recordLength, ' ');
        for (const DbfField &field : m_fields) {
            if (isBinaryField(field, isVisualFoxPro()))
                std::memset(out.data() + field.offset, 0, size_t(field.length));
        }
        if (m_nullFlagsOffset >= 0)
            std::memset(out.data() + m_nullFlagsOffset, 0, size_t(m_nullFlagsLength));
    }
    for (int i = 0; i < m_fields.size() && i < values.size(); ++i) {
        // A setFields shorter than the field list counts as set for the missing places.
        if (i < setFields.size() && !setFields.at(i))
            continue;
        const DbfField &field = m_fields.at(i);
        const QVariant &v = values.at(i);
        const QByteArray bytes = encodeField(field, v);
        // Copies exactly field.length bytes, so an encoder must return at least that many; padding
        // is the encoder's job.
        std::memcpy(out.data() + field.offset, bytes.constData(), size_t(field.length));
        if (field.nullBit >= 0) {
            // Null bit 10 is bit 2 of flags byte 1, mask 4. The bit is cleared as well as set, or
            // a value written over a null would still read as null.
            char &flags = out.data()[m_nullFlagsOffset + field.nullBit / 8];
            const char mask = char(1 << (field.nullBit % 8));
            flags = isNullValue(v) ? char(flags | mask) : char(flags & ~mask);
        }
    }
    return out;
}

// The in-place changes in this class go through here. The bytes are written to the file first and
// then to m_bytes, so a failed write leaves the copy in memory unchanged.
void DbfFile::writeAt(qint64 position, const QByteArray &bytes)
{
    if (m_reader) {
        throw AppError(Error::Provider, dbf::source(),
                       QStringLiteral("Файл %1 открыт только для чтения")
                           .arg(QDir::toNativeSeparators(m_path)));
    }
    QFile file(m_path);
    // The file must exist and still have the length known in memory. A different length means that
    // another program wrote to it, and the record positions can no longer be relied on.
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly) || file.size() != m_size || !file.seek(position)
        || file.write(bytes) != bytes.size() || !file.flush()) {
        // The size mismatch sets no error on the QFile, so NoError here is what tells it from a
        // failed open or write.
        const QString why = file.error() == QFileDevice::NoError
                                ? QStringLiteral("файл изменён другой программой")
                                : file.errorString();
        throw AppError(Error::Provider, dbf::source(),
                       QStringLiteral("Не удалось записать файл %1: %2")
                           .arg(QDir::toNativeSeparators(m_path), why));
    }
    const qint64 end = position + bytes.size();
    if (end > m_bytes.size())
        m_bytes.resize(end);
    std::memcpy(m_bytes.data() + position, bytes.constData(), size_t(bytes.size()));
    // Resizing may move the buffer, so m_data is taken again after it; pointers into the old
    // buffer must not be used after a write.
    m_data = m_bytes.constData();
    m_size = m_bytes.size();
}

void DbfFile::updateHeader()
{
    // Bytes 1 to 7 of the header in one write: three for the date, then the record count as four
    // bytes, low byte first.
    QByteArray head(7, '\0');
    const QDate today = QDate::currentDate();
    head[0] = char(today.year() - 1900);
    head[1] = char(today.month());
    head[2] = char(today.day());
    putLe32(head.data() + 3, m_recordCount);
    writeAt(1, head);
    m_lastUpdate = today;
}

// Returns the zero-based number of the first record added. An empty list writes nothing and
// returns the current count.
quint32 DbfFile::appendRecords(const QVector<QByteArray> &records)
{
    if (!isOpen())
        throw AppError(Error::InvalidArgument);
    const quint32 first = m_recordCount;
    if (records.isEmpty())
        return first;
    QByteArray bytes;
    bytes.reserve(int(records.size() * m_recordLength + 1));
    for (const QByteArray &record : records) {
        Q_ASSERT(record.size() == m_recordLength);
        bytes.append(record);
    }
    bytes.append(char(0x1A));
    // The position is where the old end mark stands: the first new record overwrites it, and a new
    // mark goes after the last one.
    writeAt(qint64(m_headerLength) + qint64(m_recordCount) * m_recordLength, bytes);
    m_recordCount += quint32(records.size());
    // The count goes into the header after the records are in place. If writing the records fails,
    // the header still gives the old count.
    updateHeader();
    return first;
}

void DbfFile::writeRecord(quint32 record, const QByteArray &data)
{
    // The size must match exactly, since a longer block would run over the next record.
    if (record >= m_recordCount || data.size() != m_recordLength)
        throw AppError(Error::Subscript);
    writeAt(qint64(m_headerLength) + qint64(record) * m_recordLength, data);
    updateHeader();
}

void DbfFile::setDeleted(quint32 record, bool deleted)
{
    if (record >= m_recordCount)
        throw AppError(Error::Subscript);
    // Just the mark in the record's first byte changes. The data and the record count stay, so the
    // same call can bring the record back.
    writeAt(qint64(m_headerLength) + qint64(record) * m_recordLength,
            QByteArray(1, deleted ? '*' : ' '));
    updateHeader();
}

void DbfFile::setCodePageMark(quint8 mark)
{
    if (!isOpen())
        throw AppError(Error::InvalidArgument);
    // Text already in the table is not converted. Its bytes stay as they are and are decoded by
    // the new code page from here on.
    writeAt(29, QByteArray(1, char(mark)));
    m_codePageMark = mark;
    m_codePage = std::make_unique<DbfCodePage>(mark);
}


}  // namespace platform
