// DBF reading and writing. Layout of the header: byte 0 version, 1-3 last update
// (YY-1900, MM, DD), 4-7 record count, 8-9 header length, 10-11 record length,
// 28 table flags, 29 code page mark, field descriptors of 32 bytes from 32 up to
// the 0x0D end mark (Visual FoxPro keeps a 263-byte backlink area after it).
#include "platform/dbffile.h"

#include "platform/apperror.h"
#include "platform/recordset.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <QtEndian>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace platform {

namespace {

const QString kSource = QStringLiteral("DBF");

quint16 le16(const char *p)
{
    // The quint8 casts keep a byte of 0x80 or more from being extended as a negative char. Bytes
    // 61 01 give 0x0161, which is 353.
    return quint16(quint8(p[0])) | quint16(quint8(p[1])) << 8;
}

quint32 le32(const char *p)
{
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16
           | quint32(quint8(p[3])) << 24;
}

quint32 be32(const char *p)
{
    // The memo block lengths of an FPT file are stored high byte first, unlike the numbers of the
    // table itself: 00 00 01 2C is 300.
    return quint32(quint8(p[3])) | quint32(quint8(p[2])) << 8 | quint32(quint8(p[1])) << 16
           | quint32(quint8(p[0])) << 24;
}

void putLe16(char *p, quint16 v)
{
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}

void putLe32(char *p, quint32 v)
{
    // Byte i takes bits 8i to 8i + 7, so 300 is written as 2C 01 00 00, the order le32() reads.
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

// Types whose value lives in the memo file.
bool isMemoType(const DbfField &field, bool visualFoxPro)
{
    switch (field.type) {
    case 'M': case 'G': case 'P': return true;
    // The letter B has two meanings: a double stored in the record in Visual FoxPro, a memo
    // reference elsewhere.
    case 'B': return !visualFoxPro;
    case 'W': return true;
    default: return false;
    }
}

// Field types the reader knows; '0' is the _NullFlags field.
bool isKnownFieldType(char type)
{
    // strchr() also finds the terminating NUL of its string, so a zero type byte has to be
    // excluded first.
    return type != '\0' && std::strchr("CNFDLMIYBTGPWVQ0", type) != nullptr;
}

// Version byte 0x02 is FoxBASE (laid out as dBASE III) or dBASE II (16-byte field
// descriptors from byte 8): FoxBASE has the 0x0D end mark of its descriptors at
// 32 + 32 k inside the header length it states.
bool looksLikeFoxBase(const char *data, qint64 size)
{
    // parseHeader() has already made sure of 32 bytes, so bytes 8 and 9 can be read. The length is
    // then held against the file size before the loop relies on it.
    const int headerLength = quint16(quint8(data[8]) | quint8(data[9]) << 8);
    if (headerLength < 33 || headerLength > size)
        return false;
    // With two fields the header is 97 bytes long and the positions tried are 32, 64 and 96, the
    // last being the end mark.
    for (int pos = 32; pos < headerLength; pos += 32) {
        if (data[pos] == 0x0D)
            return true;
    }
    return false;
}

bool isSupportedVersion(quint8 version)
{
    switch (version) {
    case 0x02: case 0x03: case 0x83: case 0x8B: case 0xF5: case 0xFB:
    case 0x30: case 0x31: case 0x32:
        return true;
    default:
        return false;
    }
}

}  // namespace

// --- code pages ---

QString DbfCodePage::codecName(quint8 mark)
{
    switch (mark) {
    case 0x65: case 0x26: return QStringLiteral("IBM866");
    case 0x01: return QStringLiteral("IBM437");
    case 0x02: return QStringLiteral("IBM850");
    case 0x03: return QStringLiteral("windows-1252");
    case 0xC8: return QStringLiteral("windows-1250");
    // Marks without a case of their own end here, both the known ones (0x00, 0xC9, 0x57) and
    // unknown ones. isKnownMark() tells the two apart, so that chooseCodePage() can warn about the
    // latter.
    default: return QStringLiteral("windows-1251");
    }
}

bool DbfCodePage::isKnownMark(quint8 mark)
{
    switch (mark) {
    case 0x00: case 0x65: case 0x26: case 0xC9: case 0x57:
    case 0x01: case 0x02: case 0x03: case 0xC8:
        return true;
    default:
        return false;
    }
}

DbfCodePage::DbfCodePage(quint8 mark, bool utf8)
    : m_name(utf8 ? QStringLiteral("UTF-8") : codecName(mark)), m_utf8Text(utf8)
{
    // The 256 byte values are decoded in one go, and the result is spread over lookup tables, so
    // that decoding a field later needs no codec.
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    // The tables come from a single-byte code page even in UTF-8 mode, where the mark chooses it.
    // decode(), decodeUtf8() and encode() return before using them in that mode.
    const QString single = utf8 ? codecName(mark) : m_name;
    QStringDecoder decoder(single.toLatin1().constData());
    QString text = decoder.isValid() ? decoder.decode(all) : QString();
    for (int i = 0; i < 256; ++i) {
        // A table is trusted to the codec only when it gave one UTF-16 unit per byte. Otherwise
        // ASCII maps to itself and the upper half becomes U+FFFD, which encode() refuses to match.
        char16_t c = u'\uFFFD';
        if (text.size() == 256)
            c = text.at(i).unicode();
        else if (i < 128)
            c = char16_t(i);
        m_toUnicode[i] = c;
        m_utf8[i] = QString(QChar(c)).toStdString();
        std::memset(m_utf8Bytes[i], 0, 4);
        // One UTF-16 unit takes at most three bytes in UTF-8, so four bytes per entry suffice. In
        // CP1251 byte 0xC0 is U+0410 and is stored as D0 90 with length 2.
        m_utf8Length[i] = quint8(std::min<size_t>(m_utf8[i].size(), 4));
        std::memcpy(m_utf8Bytes[i], m_utf8[i].data(), m_utf8Length[i]);
    }
}

QString DbfCodePage::decode(const char *data, int length) const
{
    if (m_utf8Text)
        return QString::fromUtf8(data, length);
    QString out(length, Qt::Uninitialized);
    QChar *dest = out.data();
    // The index must go through quint8: a plain char may be negative for letters of the upper
    // half.
    for (int i = 0; i < length; ++i)
        dest[i] = QChar(m_toUnicode[quint8(data[i])]);
    return out;
}

void DbfCodePage::decodeUtf8(const char *data, int length, std::string &out) const
{
    // The bytes are already UTF-8 and are passed on unconverted. In both modes the text is
    // appended to out, so a caller that reuses the string clears it first.
    if (m_utf8Text) {
        out.append(data, size_t(length));
        return;
    }
    // The length first, so that the string grows once, then the bytes in place.
    size_t bytes = 0;
    // This pass must count exactly as the one below writes, since that one stores through a raw
    // pointer. The CP1251 bytes C0 31 count 2 + 1 = 3.
    for (int i = 0; i < length; ++i) {
        const quint8 b = quint8(data[i]);
        bytes += b < 0x80 ? 1 : m_utf8Length[b];
    }
    const size_t start = out.size();
    out.resize(start + bytes);
    char *w = out.data() + start;
    for (int i = 0; i < length; ++i) {
        const quint8 b = quint8(data[i]);
        if (b < 0x80) {
            *w++ = char(b);
        } else {
            const quint8 n = m_utf8Length[b];
            for (quint8 k = 0; k < n; ++k)
                w[k] = m_utf8Bytes[b][k];
            w += n;
        }
    }
}

bool DbfCodePage::encode(const QString &text, QByteArray &out) const
{
    // On false, out holds just the characters before the one that could not be encoded, so the
    // caller must not use it.
    out.clear();
    if (m_utf8Text) {
        out = text.toUtf8();
        return true;
    }
    out.reserve(text.size());
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        // ASCII takes this short way when the table maps the byte to itself; other characters need
        // the search below.
        if (c < 0x80 && m_toUnicode[c] == c) {
            out.append(char(c));
            continue;
        }
        int found = -1;
        for (int i = 128; i < 256; ++i) {
            // U+FFFD stands in the table for bytes without a character, so it must not match one
            // of them. Half of a surrogate pair finds no entry either, and the text is refused.
            if (m_toUnicode[i] == c && c != u'\uFFFD') {
                found = i;
                break;
            }
        }
        if (found < 0)
            return false;
        out.append(char(found));
    }
    return true;
}

QDateTime dbfDateTime(quint32 julianDay, quint32 milliseconds)
{
    // Two zeros are the empty date-time. 86400000 is the number of milliseconds in a day, so a
    // larger or equal time cannot belong to the date.
    if ((julianDay == 0 && milliseconds == 0) || milliseconds >= 86400000u)
        return QDateTime();
    QDate date = QDate::fromJulianDay(julianDay);
    if (!date.isValid())
        return QDateTime();
    // The time is rounded to the nearest second: 43199999 ms becomes 12:00:00. From 86399500 ms
    // on, rounding gives 86400, which QTime cannot hold, so the value moves to midnight of the
    // next day.
    int seconds = int((milliseconds + 500) / 1000);
    if (seconds == 86400) {
        date = date.addDays(1);
        seconds = 0;
    }
    // UTC is used as a neutral zone: the stored wall-clock time has no zone, and a local one could
    // shift or skip hours.
    return QDateTime(date, QTime(0, 0).addSecs(seconds), Qt::UTC);
}

// --- finding files ---

QString DbfFile::findFileNoCase(const QString &folder, const QString &fileName)
{
    // A slash would lead out of the folder or into a subfolder, so such a name counts as not
    // found.
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')))
        return QString();
    QDir dir(folder);
    // The exact spelling wins, which matters on a file system where two names may differ in case
    // alone. After that the first case-insensitive match of the listing is taken.
    if (dir.exists(fileName))
        return dir.filePath(fileName);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return QString();
}

QString DbfFile::findTableFile(const QString &folder, const QString &tableName)
{
    QString name = tableName.trimmed();
    // Both kinds of separator and the two dot names are refused here, so a table name taken from a
    // statement stays within the folder.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QString();
    // "orders" becomes "orders.dbf", while "Orders.DBF" stays as it is.
    if (!name.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive))
        name += QLatin1String(".dbf");
    return findFileNoCase(folder, name);
}

// --- opening ---

DbfFile::~DbfFile() = default;

void DbfFile::fail(const QString &what) const
{
    throw AppError(Error::Provider, kSource,
                   QStringLiteral("Файл %1 повреждён: %2")
                       .arg(QDir::toNativeSeparators(m_path), what));
}

void DbfFile::failMemo(const QString &what) const
{
    throw AppError(Error::Provider, kSource,
                   QStringLiteral("Файл примечаний %1 таблицы %2 повреждён: %3")
                       .arg(QDir::toNativeSeparators(m_memoPath),
                            QDir::toNativeSeparators(m_path), what));
}

void DbfFile::close()
{
    // m_data points into m_bytes, so the two are dropped together. Resetting m_reader closes the
    // file and also ends the read-only mode, which is recognised by that pointer.
    m_bytes.clear();
    m_memo.clear();
    m_reader.reset();
    m_block.clear();
    m_blockFirst = 0;
    m_blockCount = 0;
    m_data = nullptr;
    m_size = 0;
    m_fields.clear();
}

void DbfFile::open(const QString &path)
{
    // The whole table is loaded into memory, the form that the writing methods need. openHeader()
    // cleans up after its own failure; the handler below does so when the memo file fails, so no
    // half-open table remains.
    openHeader(path);
    try {
        openMemo();
    } catch (...) {
        close();
        throw;
    }
}

void DbfFile::openForReading(const QString &path)
{
    close();
    m_path = path;
    m_memoPath.clear();
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        throw AppError(Error::Provider, kSource,
                       QStringLiteral("Не удалось открыть файл %1: %2")
                           .arg(QDir::toNativeSeparators(path), file->errorString()));
    }
    // The header is at most 65535 bytes long.
    m_bytes = file->read(65536);
    // In this mode m_data covers the start of the file alone, while m_size is the size of the
    // whole file. Records must therefore be reached through recordData(), not by adding to m_data.
    m_data = m_bytes.constData();
    m_size = file->size();
    // The reader has to be in place before parseHeader(), because choosing the code page may
    // already read records through it.
    m_reader = std::move(file);
    try {
        // Fewer bytes than the file should provide mean a failed read, and parsing them would
        // blame the table's format instead.
        if (m_bytes.size() < std::min<qint64>(m_size, 65536))
            fail(QStringLiteral("не удалось прочитать заголовок"));
        parseHeader();
        openMemo();
    } catch (...) {
        close();
        throw;
    }
}

void DbfFile::readBlock(quint32 record) const
{
    // A block is about one mebibyte of whole records: with records of 300 bytes it holds 1048576 /
    // 300 = 3495 of them.
    const quint32 perBlock = quint32(std::max(1, (1 << 20) / m_recordLength));
    // The last block is shorter. The subtraction cannot wrap, since recordData() has already
    // refused a record number beyond the count.
    const quint32 count = std::min(perBlock, m_recordCount - record);
    const qint64 bytes = qint64(count) * m_recordLength;
    // The old block is declared empty before its buffer is overwritten. If the read fails halfway,
    // recordData() will not hand out a mixture of old and new bytes.
    m_blockCount = 0;
    if (m_block.size() < bytes)
        m_block.resize(bytes);
    if (!m_reader->seek(qint64(m_headerLength) + qint64(record) * m_recordLength)
        || m_reader->read(m_block.data(), bytes) != bytes) {
        // Records count from 0 in the code and from 1 in the message.
        fail(QStringLiteral("файл укорочен или недоступен во время чтения (запись %1)")
                 .arg(qint64(record) + 1));
    }
    m_blockFirst = record;
    m_blockCount = count;
}

void DbfFile::openHeader(const QString &path)
{
    close();
    m_path = path;
    m_memoPath.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw AppError(Error::Provider, kSource,
                       QStringLiteral("Не удалось открыть файл %1: %2")
                           .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    // Despite the method's name the records are loaded too; what is left out is the memo file,
    // which open() adds.
    m_bytes = file.readAll();
    m_data = m_bytes.constData();
    m_size = m_bytes.size();
    try {
        parseHeader();
    } catch (...) {
        close();
        throw;
    }
}

void DbfFile::parseHeader()
{
    // The fixed part of the header is 32 bytes, and the lines below index into it without further
    // checks.
    if (m_size < 32)
        fail(QStringLiteral("файл короче заголовка (%1 байт)").arg(m_size));
    m_version = quint8(m_data[0]);
    QString format;
    // These formats are recognised just to be named in the message as unsupported, instead of
    // being reported as a damaged file.
    if (m_version == 0x04 || m_version == 0x8C)
        format = QStringLiteral("dBASE 7");
    else if (m_version == 0x02 && !looksLikeFoxBase(m_data, m_size))
        format = QStringLiteral("dBASE II");
    if (!format.isEmpty()) {
        throw AppError(Error::Provider, kSource,
                       QStringLiteral("Файл %1: неподдерживаемый формат %2 (байт версии 0x%3)")
                           .arg(QDir::toNativeSeparators(m_path), format)
                           .arg(m_version, 2, 16, QLatin1Char('0')));
    }
    if (!isSupportedVersion(m_version))
        fail(QStringLiteral("неизвестный формат таблицы (байт версии 0x%1)")
                 .arg(m_version, 2, 16, QLatin1Char('0')));
    // The year byte counts from 1900, so 124 means 2024. An impossible date gives an invalid QDate
    // and is not an error.
    const int year = 1900 + quint8(m_data[1]);
    m_lastUpdate = QDate(year, quint8(m_data[2]), quint8(m_data[3]));
    m_recordCount = le32(m_data + 4);
    m_headerLength = le16(m_data + 8);
    m_recordLength = le16(m_data + 10);
    m_codePageMark = quint8(m_data[29]);
    // A first code page is needed at once, for field names in the messages below; chooseCodePage()
    // may replace it when the fields are known.
    m_codePage = std::make_unique<DbfCodePage>(m_codePageMark);

    // The smallest header is the 32 fixed bytes plus the end mark. The upper limit keeps the
    // descriptor loop inside the file.
    if (m_headerLength < 33 || m_headerLength > m_size)
        fail(QStringLiteral("длина заголовка %1 не согласуется с размером файла %2")
                 .arg(m_headerLength).arg(m_size));
    if (m_recordLength < 1)
        fail(QStringLiteral("длина записи равна нулю"));

    // Byte 0 of a record is its deletion mark, so the first field begins at 1.
    int offset = 1;
    // Bits of _NullFlags are handed out in field order by one counter, shared by the length bits
    // and the null bits.
    int bit = 0;
    m_nullFlagsOffset = -1;
    m_nullFlagsLength = 0;
    bool terminated = false;
    QVector<QByteArray> rawNames;
    for (int pos = 32; pos + 1 <= m_headerLength; pos += 32) {
        if (m_data[pos] == 0x0D) {
            terminated = true;
            break;
        }
        // A remainder shorter than a descriptor is not read as a field; the length checks after
        // the loop decide whether the table is usable.
        if (pos + 32 > m_headerLength)
            break;
        const char *d = m_data + pos;
        DbfField field;
        // Names are cut at the first NUL and trimmed of blanks only: a byte such as
        // 0xA0 is a letter in CP866.
        int nameLength = int(qstrnlen(d, 11));
        while (nameLength > 0 && d[nameLength - 1] == ' ')
            --nameLength;
        int nameStart = 0;
        while (nameStart < nameLength && d[nameStart] == ' ')
            ++nameStart;
        // The raw bytes are kept beside the field, because the final code page is not known yet.
        // Until the names are decoded at the end, messages use the Latin-1 form below.
        const QByteArray rawName(d + nameStart, nameLength - nameStart);
        field.name = QString::fromLatin1(rawName);
        field.type = char(QChar::fromLatin1(d[11]).toUpper().toLatin1());
        field.length = quint8(d[16]);
        field.decimals = quint8(d[17]);
        const quint8 flags = quint8(d[18]);
        if (!isKnownFieldType(field.type)) {
            fail(QStringLiteral("поле %1 имеет неизвестный тип (байт 0x%2)")
                     .arg(m_codePage->decode(rawName.constData(), int(rawName.size())))
                     .arg(quint8(d[11]), 2, 16, QLatin1Char('0')));
        }
        if (field.type == 'C' && !isVisualFoxPro() && field.decimals > 0) {
            // The decimals byte serves as the high byte of the length: length 44 with decimals 1
            // is a field of 44 + 256 = 300 characters.
            field.length += field.decimals * 256;  // long character fields (Clipper)
            field.decimals = 0;
        }
        field.offset = offset;
        if (field.length <= 0)
            fail(QStringLiteral("поле %1 имеет нулевую длину").arg(field.name));
        offset += field.length;
        // The flags field takes up room in the record, so it is counted in offset, but it is not
        // listed among the fields. Field indexes therefore need not equal descriptor positions.
        if (field.type == '0') {  // _NullFlags
            m_nullFlagsOffset = field.offset;
            m_nullFlagsLength = field.length;
            continue;
        }
        static const struct {
            char type;
            int length;
        } fixedLengths[] = {{'D', 8}, {'I', 4}, {'Y', 8}, {'T', 8}, {'L', 1}};
        // value() and decodeCell() read a fixed number of bytes for these types whatever the
        // descriptor says, so a different length must be refused here.
        for (const auto &fixed : fixedLengths) {
            if (field.type == fixed.type && field.length != fixed.length)
                fail(QStringLiteral("поле %1 типа %2 имеет длину %3")
                         .arg(field.name, QChar::fromLatin1(field.type)).arg(field.length));
        }
        if (field.type == 'B' && isVisualFoxPro() && field.length != 8)
            fail(QStringLiteral("поле %1 типа B имеет длину %2").arg(field.name).arg(field.length));
        if (isVisualFoxPro()) {
            // The length bit comes before the null bit of the same field. If the first field is a
            // nullable V, it gets bits 0 and 1, and the next nullable field gets bit 2.
            if (field.type == 'V' || field.type == 'Q')
                field.varLengthBit = bit++;
            if (flags & 0x02) {
                field.nullable = true;
                field.nullBit = bit++;
            }
        }
        // Both lists grow together, so index i means the same field in each when the names are
        // assigned below.
        m_fields.append(field);
        rawNames.append(rawName);
    }
    if (!terminated && m_fields.isEmpty())
        fail(QStringLiteral("нет описания полей"));
    // offset now includes the deletion mark. Equality guarantees that each field lies inside its
    // record, which the decoding methods take for granted.
    if (offset != m_recordLength)
        fail(QStringLiteral("длина записи %1 не совпадает с суммой длин полей %2")
                 .arg(m_recordLength).arg(offset));
    if (bit > 0 && m_nullFlagsOffset < 0) {
        // Fields flagged nullable in a table without _NullFlags: other readers take
        // them as not nullable, and so does this one.
        for (DbfField &field : m_fields) {
            // The bits must go back to -1 as well, because isNull() and value() would otherwise
            // read flags at an offset that does not exist.
            field.nullable = false;
            field.nullBit = -1;
            field.varLengthBit = -1;
        }
    } else if (bit > 0 && m_nullFlagsLength * 8 < bit) {
        // Nine bits need two bytes; with one byte the ninth flag would be taken from whatever
        // follows the field.
        fail(QStringLiteral("поле _NullFlags короче нужного"));
    }
    // The product is computed in 64 bits, as count times length can exceed 32. A longer file is
    // accepted, for instance one with an end mark after the records.
    const qint64 needed = qint64(m_headerLength) + qint64(m_recordCount) * m_recordLength;
    if (needed > m_size)
        fail(QStringLiteral("записей в заголовке %1, а файл вмещает %2")
                 .arg(m_recordCount)
                 .arg((m_size - m_headerLength) / m_recordLength));
    // This may read through the records, so it has to follow the check that the file really
    // contains them.
    chooseCodePage();

    // Names in the table's code page; a repeated name gets a suffix (NAME_2), so
    // that every field can be named in a statement.
    QStringList names;
    // The set of original names keeps a made-up name from taking one that a later field owns. For
    // NAME, NAME, NAME_2 the second field skips NAME_2 and becomes NAME_3, and the third keeps its
    // name.
    QSet<QString> all;
    for (const QByteArray &raw : std::as_const(rawNames)) {
        names << m_codePage->decode(raw.constData(), int(raw.size()));
        all.insert(names.last().toUpper());
    }
    QSet<QString> taken;
    for (int i = 0; i < m_fields.size(); ++i) {
        QString name = names.at(i);
        // Names are compared in upper case because fieldIndex() ignores case; two names differing
        // in case alone could not both be reached.
        if (taken.contains(name.toUpper())) {
            for (int n = 2;; ++n) {
                const QString candidate = name + QLatin1Char('_') + QString::number(n);
                if (!taken.contains(candidate.toUpper()) && !all.contains(candidate.toUpper())) {
                    name = candidate;
                    break;
                }
            }
        }
        taken.insert(name.toUpper());
        m_fields[i].name = name;
    }
}

namespace {

// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(const char *data, qint64 length)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const unsigned char *end = p + length;
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra = 0;
        quint32 cp = 0;
        // C0 and C1 are left out, as they could only begin overlong forms of ASCII characters.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the field is invalid, and this check also keeps the
        // loop below within the data.
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: D0 90 starts with 0x10 and gives 0x10 * 64 +
            // 0x10 = 0x410.
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // The decoded value shows what the lead byte could not: a character that would fit a
        // shorter form, a surrogate, or a value beyond U+10FFFF.
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)))
            || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        p += extra + 1;
    }
    return true;
}

}  // namespace

// Known marks keep their code page. Mark 0xF0 is written by programs that store
// UTF-8: the text fields are read as UTF-8 when every value is valid UTF-8. Any
// other unknown mark is read as CP1251, with a warning for the protocol.
void DbfFile::chooseCodePage()
{
    m_warning.clear();
    if (DbfCodePage::isKnownMark(m_codePageMark))
        return;
    if (m_codePageMark == 0xF0) {
        bool valid = true;
        // Deleted records are examined too, and the scan stops at the first bad value. A table
        // without records passes and is treated as UTF-8.
        for (quint32 r = 0; valid && r < m_recordCount; ++r) {
            const char *rec = recordData(r);
            for (const DbfField &field : std::as_const(m_fields)) {
                if ((field.type == 'C' || field.type == 'V')
                    && !isValidUtf8(rec + field.offset, field.length)) {
                    valid = false;
                    break;
                }
            }
        }
        if (valid) {
            m_codePage = std::make_unique<DbfCodePage>(m_codePageMark, true);
            return;
        }
    }
    // The code page made in parseHeader() stays in use here; for a mark it does not know,
    // codecName() has already chosen windows-1251.
    m_warning = QStringLiteral("Файл %1: неизвестная кодовая страница (байт 29 = 0x%2), "
                               "текст прочитан как CP1251")
                    .arg(QDir::toNativeSeparators(m_path))
                    .arg(m_codePageMark, 2, 16, QLatin1Char('0'));
}

void DbfFile::openMemo()
{
    bool needed = false;
    for (const DbfField &field : std::as_const(m_fields))
        needed = needed || isMemoType(field, isVisualFoxPro());
    // Without a memo field the missing memo file does not matter, and the table opens without one.
    if (!needed)
        return;
    const QFileInfo info(m_path);
    const QString base = info.completeBaseName();
    // Versions 0x83 and 0x8B look for .dbt first, others for .fpt. The other extension is still
    // tried, and the error names the first choice.
    const bool preferFpt = m_version != 0x83 && m_version != 0x8B;
    const QString first = base + (preferFpt ? QLatin1String(".fpt") : QLatin1String(".dbt"));
    const QString second = base + (preferFpt ? QLatin1String(".dbt") : QLatin1String(".fpt"));
    m_memoPath = findFileNoCase(info.absolutePath(), first);
    if (m_memoPath.isEmpty())
        m_memoPath = findFileNoCase(info.absolutePath(), second);
    if (m_memoPath.isEmpty()) {
        throw AppError(Error::Provider, kSource,
                       QStringLiteral("Не найден файл примечаний %1 таблицы %2")
                           .arg(first, QDir::toNativeSeparators(m_path)));
    }
    QFile memo(m_memoPath);
    if (!memo.open(QIODevice::ReadOnly)) {
        throw AppError(Error::Provider, kSource,
                       QStringLiteral("Не удалось открыть файл %1: %2")
                           .arg(QDir::toNativeSeparators(m_memoPath), memo.errorString()));
    }
    m_memo = memo.readAll();
    // The layout follows the file actually found rather than the table's version, since the second
    // choice may have been taken.
    m_memoFpt = m_memoPath.endsWith(QLatin1String(".fpt"), Qt::CaseInsensitive);
    // An FPT file needs just its first 8 bytes here, which include the block size, so a short one
    // is accepted. A DBT file must have its full 512-byte header.
    if (m_memo.size() < 512 && !(m_memoFpt && m_memo.size() >= 8))
        failMemo(QStringLiteral("файл короче заголовка"));
    if (m_memoFpt) {
        // The block size is stored high byte first: 00 40 is 64. Zero is refused, because block
        // numbers are multiplied by it to find a position.
        m_memoBlockSize = (quint8(m_memo[6]) << 8) | quint8(m_memo[7]);
        if (m_memoBlockSize <= 0)
            failMemo(QStringLiteral("размер блока равен нулю"));
    } else {
        m_memoBlockSize = 512;
        if (m_version == 0x8B) {
            // This version states its block size in the header; zero there leaves the usual 512.
            const int size = le16(m_memo.constData() + 20);
            if (size > 0)
                m_memoBlockSize = size;
        }
    }
}

int DbfFile::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// --- reading ---

const char *DbfFile::recordData(quint32 record) const
{
    // The result points into the table's own memory. A table opened for reading may overwrite it
    // when another block is loaded, and a write may move it, so callers use it before the next
    // such call.
    if (record >= m_recordCount)
        throw AppError(Error::Subscript);
    if (!m_reader)
        return m_data + m_headerLength + qint64(record) * m_recordLength;
    // The first comparison keeps the unsigned subtraction from wrapping. An empty block has count
    // 0, so the second comparison then forces a load.
    if (record < m_blockFirst || record - m_blockFirst >= m_blockCount)
        readBlock(record);
    return m_block.constData() + qint64(record - m_blockFirst) * m_recordLength;
}

bool DbfFile::isNull(const char *rec, int index) const
{
    const DbfField &field = m_fields.at(index);
    if (field.nullBit < 0)
        return false;
    // Flag 10, for example, is bit 2 of the second byte: 10 / 8 = 1 and 10 % 8 = 2.
    const quint8 byte = quint8(rec[m_nullFlagsOffset + field.nullBit / 8]);
    return (byte >> (field.nullBit % 8)) & 1;
}

quint32 DbfFile::memoBlock(const char *rec, const DbfField &field) const
{
    const char *p = rec + field.offset;
    // A four-byte reference is a binary number; longer ones are decimal digits padded with blanks.
    if (field.length == 4)
        return le32(p);
    quint32 block = 0;
    for (int i = 0; i < field.length; ++i) {
        const char c = p[i];
        // Padding is skipped, so a blank reference comes out as 0, which memoBytes() takes as "no
        // memo".
        if (c == ' ' || c == '\0')
            continue;
        if (c < '0' || c > '9')
            failMemo(QStringLiteral("неверная ссылка на блок в поле %1").arg(field.name));
        block = block * 10 + quint32(c - '0');
        if (block > 0x7FFFFFFF)
            failMemo(QStringLiteral("неверная ссылка на блок в поле %1").arg(field.name));
    }
    return block;
}

QByteArray DbfFile::memoBytes(quint32 block) const
{
    // Block 0 is the memo file's own header and cannot hold a value, so it stands for an empty
    // one.
    if (block == 0)
        return QByteArray();
    const qint64 start = qint64(block) * m_memoBlockSize;
    const char *memo = m_memo.constData();
    const qint64 size = m_memo.size();
    if (start >= size)
        failMemo(QStringLiteral("блок %1 за пределами файла").arg(block));
    if (m_memoFpt) {
        // A block begins with 8 bytes, the last four of them the length of the data. They must lie
        // inside the file before the length is read.
        if (start + 8 > size)
            failMemo(QStringLiteral("блок %1 за пределами файла").arg(block));
        // The length is widened to 64 bits so that the sum in the next check cannot wrap on a
        // damaged value.
        const qint64 length = be32(memo + start + 4);
        if (start + 8 + length > size)
            failMemo(QStringLiteral("блок %1 длиной %2 выходит за пределы файла")
                         .arg(block).arg(length));
        return QByteArray(memo + start + 8, qsizetype(length));
    }
    if (start + 8 <= size && quint8(memo[start]) == 0xFF && quint8(memo[start + 1]) == 0xFF
        && memo[start + 2] == 0x08 && memo[start + 3] == 0x00) {
        // The stored length includes the 8 bytes of the block's own head, so 20 means 12 bytes of
        // data. A value under 8 would give a negative length and is refused.
        const qint64 length = qint64(le32(memo + start + 4)) - 8;
        if (length < 0 || start + 8 + length > size)
            failMemo(QStringLiteral("блок %1 выходит за пределы файла").arg(block));
        return QByteArray(memo + start + 8, qsizetype(length));
    }
    // Without that head the memo is plain text that runs to the first 0x1A, or to the end of the
    // file when there is none.
    const char *begin = memo + start;
    const void *end = std::memchr(begin, 0x1A, size_t(size - start));
    const qint64 length = end ? static_cast<const char *>(end) - begin : size - start;
    return QByteArray(begin, qsizetype(length));
}

QVariant DbfFile::value(const char *rec, int index) const
{
    const DbfField &field = m_fields.at(index);
    if (isNull(rec, index))
        return QVariant();
    const char *p = rec + field.offset;
    const int length = field.length;
    switch (field.type) {
    case 'C': case 'V': {
        int n = length;
        if (field.varLengthBit >= 0) {
            const quint8 flags = quint8(rec[m_nullFlagsOffset + field.varLengthBit / 8]);
            // When its bit is set, the field is not full and its last byte holds the length used:
            // a field of 10 bytes ending in 03 has 3 bytes of text. qMin keeps a damaged length
            // inside the field.
            if ((flags >> (field.varLengthBit % 8)) & 1)
                n = qMin(int(quint8(p[length - 1])), length);
        }
        // Trailing blanks and NULs are padding and are cut; leading blanks belong to the text.
        while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0'))
            --n;
        return m_codePage->decode(p, n);
    }
    case 'N': case 'F': {
        DbfCell cell;
        // Numbers are parsed in one place, so both ways of reading give the same result.
        // decodeCell() calls back into value() for other types alone, hence the two do not recurse
        // endlessly.
        decodeCell(rec, index, cell);
        if (cell.kind == DbfCell::Integer)
            return qlonglong(cell.integer);
        if (cell.kind == DbfCell::Real)
            return cell.real;
        return QVariant();
    }
    case 'D': {
        int y = 0, m = 0, d = 0;
        for (int i = 0; i < 8; ++i) {
            if (p[i] < '0' || p[i] > '9')
                return QVariant();
            const int digit = p[i] - '0';
            if (i < 4)
                y = y * 10 + digit;
            else if (i < 6)
                m = m * 10 + digit;
            else
                d = d * 10 + digit;
        }
        // A blank date has already left the loop as Null; year 0 and impossible days do so here.
        if (y == 0 || !QDate::isValid(y, m, d))
            return QVariant();
        return QDate(y, m, d);
    }
    case 'L':
        // A blank (or '?') logical is false, as FoxPro reads it.
        return p[0] == 'T' || p[0] == 't' || p[0] == 'Y' || p[0] == 'y';
    case 'I':
        return qint32(le32(p));
    case 'Y': {
        qint64 raw = 0;
        // The bytes are copied because a field need not be aligned for a qint64. The amount is a
        // count of ten-thousandths: 123400 is 12.34.
        std::memcpy(&raw, p, 8);
        return double(qFromLittleEndian(raw)) / 10000.0;
    }
    case 'B':
        if (isVisualFoxPro() && length == 8) {
            double d = 0;
            quint64 bits = qFromLittleEndian<quint64>(p);
            std::memcpy(&d, &bits, 8);
            return d;
        }
        return memoBytes(memoBlock(rec, field));
    case 'T': {
        // The first four bytes are the Julian day and the next four the milliseconds since
        // midnight.
        const QDateTime stamp = dbfDateTime(le32(p), le32(p + 4));
        return stamp.isValid() ? QVariant(stamp) : QVariant();
    }
    case 'M': {
        const QByteArray bytes = memoBytes(memoBlock(rec, field));
        int n = bytes.size();
        // Trailing NULs and end marks are padding of the memo block and not part of the text.
        // Blanks are kept here, unlike in character fields.
        while (n > 0 && (bytes[n - 1] == '\0' || bytes[n - 1] == 0x1A))
            --n;
        return m_codePage->decode(bytes.constData(), n);
    }
    case 'G': case 'P': case 'W':
        return memoBytes(memoBlock(rec, field));
    case 'Q':
        return QByteArray(p, length);
    default:
        return m_codePage->decode(p, length).trimmed();
    }
}

void DbfFile::decodeCell(const char *rec, int index, DbfCell &cell) const
{
    const DbfField &field = m_fields.at(index);
    // Null is set first, so a return without a value means Null. Members that do not belong to the
    // final kind keep what an earlier cell left in them, so the caller must go by kind.
    cell.kind = DbfCell::Null;
    if (isNull(rec, index))
        return;
    const char *p = rec + field.offset;
    int n = field.length;
    switch (field.type) {
    case 'C': {
        while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0'))
            --n;
        cell.kind = DbfCell::Text;
        // decodeUtf8() appends, so the text of the previous cell has to be removed.
        cell.text.clear();
        m_codePage->decodeUtf8(p, n, cell.text);
        return;
    }
    case 'N': case 'F': {
        int begin = 0;
        while (begin < n && p[begin] == ' ')
            ++begin;
        while (n > begin && (p[n - 1] == ' ' || p[n - 1] == '\0'))
            --n;
        // A blank number is 0 and not Null. Its kind follows the decimals, so a blank in N(8,2) is
        // Real and one in N(8,0) is Integer.
        if (begin == n) {
            if (field.decimals > 0) {
                cell.kind = DbfCell::Real;
                cell.real = 0;
            } else {
                cell.kind = DbfCell::Integer;
                cell.integer = 0;
            }
            return;
        }
        // Eighteen digits fit a qint64, so this loop cannot overflow. Text that is not purely
        // digits, such as "1e3" or a lone sign, falls through to the parsers below.
        if (field.decimals == 0 && n - begin <= 18) {
            int i = begin;
            bool negative = false;
            if (p[i] == '-' || p[i] == '+') {
                negative = p[i] == '-';
                ++i;
            }
            qint64 v = 0;
            bool digits = i < n;
            for (; i < n; ++i) {
                if (p[i] < '0' || p[i] > '9') {
                    digits = false;
                    break;
                }
                v = v * 10 + (p[i] - '0');
            }
            if (digits) {
                cell.kind = DbfCell::Integer;
                cell.integer = negative ? -v : v;
                return;
            }
        }
        // Up to 15 digits with a point: the integer of all digits divided by a power
        // of ten is exact to the last bit (both are exact doubles), as from_chars gives.
        {
            static constexpr double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                                1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
            int i = begin;
            const bool negative = p[i] == '-';
            if (p[i] == '-' || p[i] == '+')
                ++i;
            qint64 v = 0;
            int digits = 0;
            // -1 means that no point has been seen; from the point on it counts the digits after
            // it. "12.34" ends with v = 1234 and fraction = 2, giving 1234 / 100.
            int fraction = -1;
            for (; i < n; ++i) {
                if (p[i] >= '0' && p[i] <= '9') {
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
            // A number ending in a bare point (fraction 0), one with more digits, or one with
            // other characters goes to from_chars.
            if (i == n && digits > 0 && digits <= 15 && fraction != 0) {
                const double d = fraction > 0 ? double(v) / powers[fraction] : double(v);
                cell.kind = DbfCell::Real;
                cell.real = negative ? -d : d;
                return;
            }
        }
        // The whole text of the field, never a cut part; "." whatever the locale.
        const char *first = p + begin;
        // from_chars does not accept a leading plus. It is skipped unless a minus follows, so
        // "+-5" does not turn into -5.
        if (*first == '+' && n - begin > 1 && first[1] != '-')
            ++first;
        double d = 0;
        const auto parsed = std::from_chars(first, p + n, d);
        // The number must take up the whole text and be finite. Otherwise the cell stays Null, as
        // for a field filled with asterisks.
        if (parsed.ec == std::errc() && parsed.ptr == p + n && std::isfinite(d)) {
            cell.kind = DbfCell::Real;
            cell.real = d;
        }
        return;
    }
    case 'D': {
        int y = 0, m = 0, d = 0;
        for (int i = 0; i < 8; ++i) {
            if (p[i] < '0' || p[i] > '9')
                return;
            const int digit = p[i] - '0';
            if (i < 4)
                y = y * 10 + digit;
            else if (i < 6)
                m = m * 10 + digit;
            else
                d = d * 10 + digit;
        }
        if (!QDate::isValid(y, m, d) || y == 0)
            return;
        cell.kind = DbfCell::Text;
        // Ten dashes are laid down and the digits copied around two of them: 20240315 becomes
        // 2024-03-15.
        cell.text.assign(10, '-');
        std::memcpy(&cell.text[0], p, 4);
        std::memcpy(&cell.text[5], p + 4, 2);
        std::memcpy(&cell.text[8], p + 6, 2);
        return;
    }
    case 'L':
        cell.kind = DbfCell::Integer;
        cell.integer = (p[0] == 'T' || p[0] == 't' || p[0] == 'Y' || p[0] == 'y') ? 1 : 0;
        return;
    case 'I': {
        qint32 v = 0;
        std::memcpy(&v, p, 4);
        cell.kind = DbfCell::Integer;
        cell.integer = qFromLittleEndian(v);
        return;
    }
    default:
        break;
    }
    // The remaining types go through value(), and the type of the variant it gives decides the
    // kind of the cell.
    const QVariant v = value(rec, index);
    if (isNullValue(v))
        return;
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        cell.kind = DbfCell::Text;
        // The text has whole seconds, which loses nothing: dbfDateTime() has already rounded them.
        cell.text = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
        return;
    case QMetaType::Double:
        cell.kind = DbfCell::Real;
        cell.real = v.toDouble();
        return;
    case QMetaType::Int: case QMetaType::LongLong:
        cell.kind = DbfCell::Integer;
        cell.integer = v.toLongLong();
        return;
    case QMetaType::QByteArray:
        cell.kind = DbfCell::Blob;
        cell.blob = v.toByteArray();
        return;
    default:
        cell.kind = DbfCell::Text;
        cell.text = v.toString().toStdString();
        return;
    }
}


QVector<QVariant> DbfFile::record(quint32 number) const
{
    // Records are numbered from 0, and recordData() throws for a number past the end. Deleted
    // records are returned like others.
    const char *rec = recordData(number);
    QVector<QVariant> values;
    values.reserve(m_fields.size());
    for (int i = 0; i < m_fields.size(); ++i)
        values.append(value(rec, i));
    return values;
}

// --- writing ---

void DbfFile::create(const QString &path, const QVector<DbfField> &fieldsIn, quint8 codePageMark,
                     quint8 version)
{
    const bool vfp = version >= 0x30 && version <= 0x32;
    // A copy is taken because a descriptor for the null flags may be appended to it.
    QVector<DbfField> fields = fieldsIn;
    int nullBits = 0;
    for (const DbfField &field : std::as_const(fields))
        nullBits += (vfp && field.nullable) ? 1 : 0;
    if (nullBits > 0) {
        DbfField flags;
        flags.name = QStringLiteral("_NullFlags");
        flags.type = '0';
        // One bit per nullable field, rounded up to whole bytes: 9 fields need 2.
        flags.length = (nullBits + 7) / 8;
        fields.append(flags);
    }
    // Three fields give 32 + 96 + 1 = 129 bytes, and 392 with the backlink area of Visual FoxPro,
    // which stays zero.
    const int headerLength = 32 + 32 * int(fields.size()) + 1 + (vfp ? 263 : 0);
    int recordLength = 1;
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
        // The descriptor has one byte for the length, so 255 is the largest that can be stored
        // this way.
        if (field.length <= 0 || field.length > 255)
            throw AppError(Error::Provider, kSource,
                           QStringLiteral("Неверная длина поля %1").arg(field.name));
        char *d = h + 32 + 32 * i;
        // The name area has 11 bytes; cutting at 10 leaves a zero byte from the blank header as
        // terminator.
        const QByteArray name = field.name.toLatin1().left(10);
        std::memcpy(d, name.constData(), size_t(name.size()));
        d[11] = field.type;
        // recordLength is at this point the offset of the field in the record. It begins at 1,
        // after the deletion mark, as in parseHeader().
        putLe32(d + 12, quint32(recordLength));
        d[16] = char(field.length);
        d[17] = char(field.decimals);
        if (field.type == '0')
            d[18] = 0x05;
        else if (vfp && field.nullable)
            d[18] = 0x02;
        recordLength += field.length;
    }
    h[32 + 32 * fields.size()] = 0x0D;
    putLe16(h + 10, quint16(recordLength));
    // The end-of-file mark stands where the first record will go; appendRecords() overwrites it
    // and writes a new one.
    header.append(char(0x1A));
    // QSaveFile writes to a temporary file and replaces the target at commit(), so a failure
    // leaves an existing table as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(header) != header.size() || !file.commit()) {
        throw AppError(Error::Provider, kSource,
                       QStringLiteral("Не удалось записать файл %1: %2")
                           .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
}

QByteArray DbfFile::encodeField(const DbfField &field, const QVariant &value) const
{
    const int length = field.length;
    // The lambda builds the error and leaves the throw to its caller, where the reader and the
    // compiler can see that the path ends.
    auto refuse = [&](const QString &why) -> AppError {
        return AppError(Error::Provider, kSource,
                        QStringLiteral("Значение \"%1\" нельзя записать в поле %2 таблицы %3: %4")
                            .arg(value.toString(), field.name,
                                 QDir::toNativeSeparators(m_path), why));
    };
    const bool null = isNullValue(value);
    // The letters listed have their own Null handling below. For the others, the filling must be
    // one that reading takes as empty: zeros where the bytes are binary, blanks where a reference
    // is written in digits.
    if (null && !std::strchr("CNFDLI", field.type)) {
        // An empty value of a type written only blank: zeros for binary fields.
        const bool binary = field.type == 'Y' || field.type == 'T'
                            || (field.type == 'B' && isVisualFoxPro())
                            || (isMemoType(field, isVisualFoxPro()) && field.length == 4);
        return QByteArray(length, binary ? '\0' : ' ');
    }
    auto number = [&](double *out) {
        bool ok = false;
        *out = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok)
                                                    : value.toDouble(&ok);
        return ok && std::isfinite(*out);
    };
    switch (field.type) {
    case 'Y': {
        double d = 0;
        // The limit keeps the amount within a qint64 after the multiplication by 10000.
        if (!number(&d) || std::fabs(d) > 922337203685477.0)
            throw refuse(QStringLiteral("не денежная сумма"));
        // Rounding rather than cutting matters, since most decimal fractions are not exact
        // doubles: 12.34 must be stored as 123400.
        const qint64 raw = qint64(std::llround(d * 10000.0));
        QByteArray out(8, '\0');
        putLe32(out.data(), quint32(quint64(raw) & 0xFFFFFFFFu));
        putLe32(out.data() + 4, quint32(quint64(raw) >> 32));
        return out;
    }
    case 'B':
        if (isVisualFoxPro()) {
            double d = 0;
            if (!number(&d))
                throw refuse(QStringLiteral("не число"));
            quint64 bits = 0;
            std::memcpy(&bits, &d, 8);
            QByteArray out(8, '\0');
            putLe32(out.data(), quint32(bits & 0xFFFFFFFFu));
            putLe32(out.data() + 4, quint32(bits >> 32));
            return out;
        }
        // Outside Visual FoxPro this is a memo field; it goes on to the second switch, whose
        // default refuses it.
        break;
    case 'T': {
        QDateTime stamp;
        if (value.typeId() == QMetaType::QDateTime)
            stamp = value.toDateTime();
        else if (value.typeId() == QMetaType::QDate)
            stamp = QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
        else {
            // Parsed as wall-clock parts: no local zone may shift or refuse them.
            const QString s = value.toString().trimmed();
            QDate date = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
            if (!date.isValid())
                date = QDate::fromString(s.left(10), QStringLiteral("dd.MM.yyyy"));
            // The character between date and time is skipped whatever it is, so both "2024-03-15
            // 12:30:00" and the form with a T are read. Text of ten characters or fewer means
            // midnight.
            const QTime time = s.size() > 10 ? QTime::fromString(s.mid(11), QStringLiteral("HH:mm:ss"))
                                             : QTime(0, 0);
            if (date.isValid() && time.isValid())
                stamp = QDateTime(date, time, Qt::UTC);
        }
        if (!stamp.isValid() || stamp.date().year() < 1)
            throw refuse(QStringLiteral("не дата и время"));
        QByteArray out(8, '\0');
        // The day and the milliseconds are written in the order that value() reads them:
        // 2024-01-01 00:00 is stored as 2460311 and 0.
        putLe32(out.data(), quint32(stamp.date().toJulianDay()));
        putLe32(out.data() + 4, quint32(stamp.time().msecsSinceStartOfDay()));
        return out;
    }
    default:
        break;
    }
    switch (field.type) {
    case 'C': {
        if (null)
            return QByteArray(length, ' ');
        QString text = value.typeId() == QMetaType::QDate
                           ? value.toDate().toString(QStringLiteral("dd.MM.yyyy"))
                           : value.toString();
        QByteArray bytes;
        if (!m_codePage->encode(text, bytes))
            throw refuse(QStringLiteral("символ не входит в кодовую страницу %1")
                             .arg(m_codePage->name()));
        // Trailing blanks beyond the width can go, as reading drops them anyway. Anything else too
        // long is refused rather than cut. The width counts bytes of the code page, not
        // characters.
        while (bytes.size() > length && bytes.endsWith(' '))
            bytes.chop(1);
        if (bytes.size() > length)
            throw refuse(QStringLiteral("длиннее поля (%1)").arg(length));
        return bytes.leftJustified(length, ' ');
    }
    case 'N': case 'F': {
        if (null)
            return QByteArray(length, ' ');
        QByteArray text;
        bool ok = true;
        const int type = value.typeId();
        // Whole numbers take this way because a double would lose digits beyond 2^53.
        if ((type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::Bool
             || type == QMetaType::UInt)
            && field.decimals == 0) {
            text = QByteArray::number(value.toLongLong());
        } else {
            double d = 0;
            if (type == QMetaType::QString) {
                const QString s = value.toString().trimmed();
                if (s.isEmpty())
                    return QByteArray(length, ' ');
                d = s.toDouble(&ok);
            } else {
                d = value.toDouble(&ok);
            }
            if (!ok || !std::isfinite(d))
                throw refuse(QStringLiteral("не число"));
            text = QByteArray::number(d, 'f', field.decimals);
            // A small negative number may round to "-0.00", which is stored as "0.00". The second
            // test keeps the sign of a value such as "-0.50".
            if (text.startsWith("-0") && text.toDouble() == 0)
                text.remove(0, 1);
        }
        // A number that is too wide is refused, since cutting digits would store a different one.
        if (text.size() > length)
            throw refuse(QStringLiteral("число не помещается в поле N(%1,%2)")
                             .arg(length).arg(field.decimals));
        return text.rightJustified(length, ' ');
    }
    case 'D': {
        if (null)
            return QByteArray(length, ' ');
        QDate date;
        if (value.typeId() == QMetaType::QDate)
            date = value.toDate();
        else if (value.typeId() == QMetaType::QDateTime)
            date = value.toDateTime().date();
        else {
            const QString s = value.toString().trimmed();
            if (s.isEmpty())
                return QByteArray(length, ' ');
            for (const char *format : {"yyyy-MM-dd", "yyyyMMdd", "dd.MM.yyyy"}) {
                // Cutting to ten characters lets a date with a time after it be taken for its
                // date. The formats are tried in turn until one fits.
                date = QDate::fromString(s.left(10), QLatin1String(format));
                if (date.isValid())
                    break;
            }
        }
        // The year range guarantees four digits, and with them the eight bytes that the caller
        // copies.
        if (!date.isValid() || date.year() < 1 || date.year() > 9999)
            throw refuse(QStringLiteral("не дата"));
        return date.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    }
    case 'L': {
        if (null)
            return QByteArray(1, ' ');
        bool on = false;
        if (value.typeId() == QMetaType::QString) {
            const QString s = value.toString().trimmed().toUpper();
            // The accepted words are listed in upper case to match s. An empty text counts as
            // false, while an unknown word is an error and not false.
            if (s == QLatin1String("T") || s == QLatin1String(".T.") || s == QLatin1String("1")
                || s == QLatin1String("TRUE") || s == QLatin1String("Y"))
                on = true;
            else if (s == QLatin1String("F") || s == QLatin1String(".F.") || s == QLatin1String("0")
                     || s == QLatin1String("FALSE") || s == QLatin1String("N") || s.isEmpty())
                on = false;
            else
                throw refuse(QStringLiteral("не логическое значение"));
        } else {
            on = value.toDouble() != 0;
        }
        return QByteArray(1, on ? 'T' : 'F');
    }
    case 'I': {
        QByteArray out(4, '\0');
        // A binary integer has no blank form, so Null is stored as 0; in a nullable field the flag
        // set by encodeRecord() tells the two apart.
        if (null)
            return out;
        bool ok = false;
        const double d = value.typeId() == QMetaType::QString
                             ? value.toString().trimmed().toDouble(&ok)
                             : value.toDouble(&ok);
        // Comparing with floor() refuses fractions, and NaN as well, because NaN is unequal to
        // itself.
        if (!ok || d != std::floor(d) || d < -2147483648.0 || d > 2147483647.0)
            throw refuse(QStringLiteral("не целое число"));
        putLe32(out.data(), quint32(qint32(qint64(d))));
        return out;
    }
    default:
        throw refuse(QStringLiteral("запись полей типа %1 не поддерживается")
                         .arg(QChar::fromLatin1(field.type)));
    }
}

// Builds the bytes of one record in memory without touching the file, so a value that
// encodeField() refuses leaves the table unchanged. With base, the fields not set keep their
// stored bytes and the deletion mark stays; without it, they are empty in a record that is not
// deleted.
QByteArray DbfFile::encodeRecord(const QVector<QVariant> &values, const QVector<bool> &setFields,
                                 const char *base) const
{
    QByteArray out;
    if (base) {
        out = QByteArray(base, m_recordLength);
    } else {
        // The blank in byte 0 marks the record as not deleted. Blanks would be wrong for binary
        // fields, which are zeroed below by the same rule encodeField() uses for Null.
        out = QByteArray(m_recordLength, ' ');
        for (const DbfField &field : m_fields) {
            const bool binary = field.type == 'I' || field.type == 'Y' || field.type == 'T'
                                || (field.type == 'B' && isVisualFoxPro())
                                || (isMemoType(field, isVisualFoxPro()) && field.length == 4);
            if (binary)
                std::memset(out.data() + field.offset, 0, size_t(field.length));
        }
        if (m_nullFlagsOffset >= 0)
            std::memset(out.data() + m_nullFlagsOffset, 0, size_t(m_nullFlagsLength));
    }
    // Fields without a value in the list are left alone. A setFields shorter than the list counts
    // as true beyond its end, so an empty one sets each field that has a value.
    for (int i = 0; i < m_fields.size() && i < values.size(); ++i) {
        if (i < setFields.size() && !setFields.at(i))
            continue;
        const DbfField &field = m_fields.at(i);
        const QVariant &v = values.at(i);
        const QByteArray bytes = encodeField(field, v);
        // This relies on encodeField() returning exactly field.length bytes.
        std::memcpy(out.data() + field.offset, bytes.constData(), size_t(field.length));
        if (field.nullBit >= 0) {
            char &flags = out.data()[m_nullFlagsOffset + field.nullBit / 8];
            const char mask = char(1 << (field.nullBit % 8));
            // The bit is cleared as well as set, because base may carry the Null of the earlier
            // value. For nullBit 3 the mask is 0x08.
            flags = isNullValue(v) ? char(flags | mask) : char(flags & ~mask);
        }
    }
    return out;
}

void DbfFile::writeAt(qint64 position, const QByteArray &bytes)
{
    // A table opened for reading keeps just the start of the file in m_bytes, so the copy kept in
    // step below would not exist.
    if (m_reader) {
        throw AppError(Error::Provider, kSource,
                       QStringLiteral("Файл %1 открыт только для чтения")
                           .arg(QDir::toNativeSeparators(m_path)));
    }
    QFile file(m_path);
    // A size different from the one remembered shows that another program changed the file, and
    // nothing is written. ExistingOnly keeps a vanished table from being created anew.
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly) || file.size() != m_size || !file.seek(position)
        || file.write(bytes) != bytes.size() || !file.flush()) {
        const QString why = file.error() == QFileDevice::NoError
                                ? QStringLiteral("файл изменён другой программой")
                                : file.errorString();
        throw AppError(Error::Provider, kSource,
                       QStringLiteral("Не удалось записать файл %1: %2")
                           .arg(QDir::toNativeSeparators(m_path), why));
    }
    const qint64 end = position + bytes.size();
    // Memory is changed only after the file has been written, so a failed write leaves the copy in
    // memory as it was.
    if (end > m_bytes.size())
        m_bytes.resize(end);
    std::memcpy(m_bytes.data() + position, bytes.constData(), size_t(bytes.size()));
    // Growing or detaching the array may move it, so the pointer is taken again; pointers obtained
    // earlier from recordData() no longer hold.
    m_data = m_bytes.constData();
    m_size = m_bytes.size();
}

void DbfFile::updateHeader()
{
    // The date and the count lie side by side in bytes 1 to 7 of the header, so one write covers
    // both.
    QByteArray head(7, '\0');
    const QDate today = QDate::currentDate();
    head[0] = char(today.year() - 1900);
    head[1] = char(today.month());
    head[2] = char(today.day());
    putLe32(head.data() + 3, m_recordCount);
    writeAt(1, head);
    m_lastUpdate = today;
}

quint32 DbfFile::appendRecords(const QVector<QByteArray> &records)
{
    if (!isOpen())
        throw AppError(Error::InvalidArgument);
    // The number of the first new record is the old count, as records are numbered from 0.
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
    // With a header of 129 bytes and ten records of 50, the write starts at 129 + 500 = 629, over
    // the old end mark. A fresh mark follows the new records.
    writeAt(qint64(m_headerLength) + qint64(m_recordCount) * m_recordLength, bytes);
    // The records are written before the count that includes them. If the work stops in between,
    // the header still describes the old records alone. The member must be raised first, since
    // updateHeader() writes it.
    m_recordCount += quint32(records.size());
    updateHeader();
    return first;
}

void DbfFile::writeRecord(quint32 record, const QByteArray &data)
{
    // A record of another length would spill into its neighbour or leave part of the old one, so
    // the size is checked along with the number.
    if (record >= m_recordCount || data.size() != m_recordLength)
        throw AppError(Error::Subscript);
    writeAt(qint64(m_headerLength) + qint64(record) * m_recordLength, data);
    updateHeader();
}

void DbfFile::setDeleted(quint32 record, bool deleted)
{
    if (record >= m_recordCount)
        throw AppError(Error::Subscript);
    // Deleting changes just the first byte of the record; its values stay in place, and passing
    // false brings it back.
    writeAt(qint64(m_headerLength) + qint64(record) * m_recordLength,
            QByteArray(1, deleted ? '*' : ' '));
    updateHeader();
}

void DbfFile::setCodePageMark(quint8 mark)
{
    if (!isOpen())
        throw AppError(Error::InvalidArgument);
    // This changes how the text is read, not the text: stored bytes are not converted, and field
    // names decoded at opening stay as they are.
    writeAt(29, QByteArray(1, char(mark)));
    m_codePageMark = mark;
    m_codePage = std::make_unique<DbfCodePage>(mark);
}

}  // namespace platform
