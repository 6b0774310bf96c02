// DBF reading: finding and opening a table, its header and its records. Layout of
// the header: byte 0 version, 1-3 last update (YY-1900, MM, DD), 4-7 record count,
// 8-9 header length, 10-11 record length, 28 table flags, 29 code page mark, field
// descriptors of 32 bytes from 32 up to the 0x0D end mark (Visual FoxPro keeps a
// 263-byte backlink area after it); the records follow, each led by its deleted
// flag, ' ' or '*' (NUL read as ' '). The memo file, the code pages, the decoding of
// a field and the writing live in dbfmemo.cpp, dbfcodepage.cpp, dbfcell.cpp and
// dbffile_write.cpp.
#include "dbf/dbffile.h"
#include "dbf/dbffile_p.h"

#include "platform/apperror.h"

#include <QDir>
#include <QSet>
#include <algorithm>
#include <cstring>

namespace platform {

using dbf::le16;
using dbf::le32;

namespace dbf {

void failOpen(const QString &path, const QFileDevice &file)
{
    throw AppError(Error::Provider, source(),
                   QStringLiteral("Не удалось открыть файл %1: %2")
                       .arg(QDir::toNativeSeparators(path), file.errorString()));
}

}  // namespace dbf

namespace {

// Field types the reader knows; '0' is the _NullFlags field.
bool isKnownFieldType(char type)
{
    return type != '\0' && std::strchr("CNFDLMIYBTGPWVQ0", type) != nullptr;
}

// Version byte 0x02 is FoxBASE (laid out as dBASE III) or dBASE II (16-byte field
// descriptors from byte 8): FoxBASE has the 0x0D end mark of its descriptors at
// 32 + 32 k inside the header length it states.
bool looksLikeFoxBase(const char *data, qint64 size)
{
    const int headerLength = le16(data + 8);
    if (headerLength < 33 || headerLength > size)
        return false;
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

// The name in a field descriptor: cut at the first NUL and trimmed of blanks only
// (a byte such as 0xA0 is a letter in CP866).
QByteArray descriptorName(const char *d)
{
    int nameLength = int(qstrnlen(d, 11));
    while (nameLength > 0 && d[nameLength - 1] == ' ')
        --nameLength;
    int nameStart = 0;
    while (nameStart < nameLength && d[nameStart] == ' ')
        ++nameStart;
    return QByteArray(d + nameStart, nameLength - nameStart);
}

// Runs step; when it fails, the file is closed before the error goes on.
template <class Step>
void closeOnError(DbfFile &file, Step step)
{
    try {
        step();
    } catch (...) {
        file.close();
        throw;
    }
}

}  // namespace

// --- finding files ---

QString DbfFile::findFileNoCase(const QString &folder, const QString &fileName)
{
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')))
        return QString();
    QDir dir(folder);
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
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QString();
    if (!name.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive))
        name += QLatin1String(".dbf");
    return findFileNoCase(folder, name);
}

// --- opening ---

DbfFile::~DbfFile() = default;

void DbfFile::fail(const QString &what) const
{
    throw AppError(Error::Provider, dbf::source(),
                   QStringLiteral("Файл %1 повреждён: %2")
                       .arg(QDir::toNativeSeparators(m_path), what));
}

qint64 DbfFile::recordNumberOf(const char *rec) const
{
    const auto at = reinterpret_cast<quintptr>(rec);
    auto inside = [&](const char *records, quint32 first, quint32 count) -> qint64 {
        const auto begin = reinterpret_cast<quintptr>(records);
        if (at < begin || at >= begin + quintptr(count) * quintptr(m_recordLength))
            return 0;
        return qint64(first) + qint64((at - begin) / quintptr(m_recordLength)) + 1;
    };
    if (!m_data || m_recordLength <= 0)
        return 0;
    if (m_reader)
        return inside(m_block.constData(), m_blockFirst, m_blockCount);
    return inside(m_data + m_headerLength, 0, m_recordCount);
}

QString DbfFile::fieldPlace(const char *rec, const DbfField &field) const
{
    const qint64 number = rec ? recordNumberOf(rec) : 0;
    const QString place = QStringLiteral("поле %1: ").arg(field.name);
    return number > 0 ? QStringLiteral("запись %1, ").arg(number) + place : place;
}

void DbfFile::failValue(const char *rec, const DbfField &field, const QString &what) const
{
    fail(fieldPlace(rec, field) + what + QStringLiteral("; значение можно исправить в редакторе "
                                                        "таблиц (vorsent_dbfedit в папке программы)"));
}

void DbfFile::close()
{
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
    openHeader(path);
    closeOnError(*this, [this] {
        checkDeletedFlags(m_data + m_headerLength, 0, m_recordCount);
        openMemo();
    });
}

void DbfFile::openForReading(const QString &path)
{
    close();
    m_path = path;
    m_memoPath.clear();
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        dbf::failOpen(path, *file);
    // The header is at most 65535 bytes long.
    m_bytes = file->read(65536);
    m_data = m_bytes.constData();
    m_size = file->size();
    m_reader = std::move(file);
    closeOnError(*this, [this] {
        if (m_bytes.size() < std::min<qint64>(m_size, 65536))
            fail(QStringLiteral("не удалось прочитать заголовок"));
        parseHeader();
        openMemo();
    });
}

void DbfFile::readBlock(quint32 record) const
{
    const quint32 perBlock = quint32(std::max(1, (1 << 20) / m_recordLength));
    const quint32 count = std::min(perBlock, m_recordCount - record);
    const qint64 bytes = qint64(count) * m_recordLength;
    m_blockCount = 0;
    if (m_block.size() < bytes)
        m_block.resize(bytes);
    if (!m_reader->seek(qint64(m_headerLength) + qint64(record) * m_recordLength)
        || m_reader->read(m_block.data(), bytes) != bytes) {
        fail(QStringLiteral("файл укорочен или недоступен во время чтения (запись %1)")
                 .arg(qint64(record) + 1));
    }
    checkDeletedFlags(m_block.constData(), record, count);
    m_blockFirst = record;
    m_blockCount = count;
}

// A flag other than ' ', '*' and NUL means the records are not where the header
// puts them. Some writers leave NUL in the flag of a record not deleted; other
// readers take it so, and so does this one.
void DbfFile::checkDeletedFlags(const char *records, quint32 first, quint32 count) const
{
    for (quint32 i = 0; i < count; ++i) {
        const char flag = records[qint64(i) * m_recordLength];
        if (flag != ' ' && flag != '*' && flag != '\0')
            fail(QStringLiteral("неверный признак удаления записи %1 (байт 0x%2)")
                     .arg(qint64(first) + i + 1)
                     .arg(quint8(flag), 2, 16, QLatin1Char('0')));
    }
}

void DbfFile::openHeader(const QString &path)
{
    close();
    m_path = path;
    m_memoPath.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        dbf::failOpen(path, file);
    m_bytes = file.readAll();
    m_data = m_bytes.constData();
    m_size = m_bytes.size();
    closeOnError(*this, [this] { parseHeader(); });
}

void DbfFile::parseHeader()
{
    if (m_size < 32)
        fail(QStringLiteral("файл короче заголовка (%1 байт)").arg(m_size));
    m_version = quint8(m_data[0]);
    QString format;
    if (m_version == 0x04 || m_version == 0x8C)
        format = QStringLiteral("dBASE 7");
    else if (m_version == 0x02 && !looksLikeFoxBase(m_data, m_size))
        format = QStringLiteral("dBASE II");
    if (!format.isEmpty()) {
        throw AppError(Error::Provider, dbf::source(),
                       QStringLiteral("Файл %1: неподдерживаемый формат %2 (байт версии 0x%3)")
                           .arg(QDir::toNativeSeparators(m_path), format)
                           .arg(m_version, 2, 16, QLatin1Char('0')));
    }
    if (!isSupportedVersion(m_version))
        fail(QStringLiteral("неизвестный формат таблицы (байт версии 0x%1)")
                 .arg(m_version, 2, 16, QLatin1Char('0')));
    const int year = 1900 + quint8(m_data[1]);
    m_lastUpdate = QDate(year, quint8(m_data[2]), quint8(m_data[3]));
    m_recordCount = le32(m_data + 4);
    m_headerLength = le16(m_data + 8);
    m_recordLength = le16(m_data + 10);
    m_codePageMark = quint8(m_data[29]);
    m_codePage = std::make_unique<DbfCodePage>(m_codePageMark);

    if (m_headerLength < 33 || m_headerLength > m_size)
        fail(QStringLiteral("длина заголовка %1 не согласуется с размером файла %2")
                 .arg(m_headerLength).arg(m_size));
    if (m_recordLength < 1)
        fail(QStringLiteral("длина записи равна нулю"));
    const QVector<QByteArray> rawNames = parseFields();
    checkDataEnd();
    chooseCodePage();
    nameFields(rawNames);
}

// length bytes of the file from pos, from memory when there, else read.
QByteArray DbfFile::fileBytes(qint64 pos, qint64 length) const
{
    if (pos + length <= m_bytes.size())
        return QByteArray(m_data + pos, length);
    QByteArray bytes;
    if (m_reader && m_reader->seek(pos))
        bytes = m_reader->read(length);
    if (bytes.size() != length)
        fail(QStringLiteral("не удалось прочитать конец файла"));
    return bytes;
}

// After the records the header counts, what FoxPro itself accepts: an end mark
// 0x1A or none, then any tail shorter than one record, or one made only of end
// marks and NULs (viewers and old writers leave such tails). A longer tail with
// data in it holds a record the count leaves out, and a file shorter than its
// count has lost records: both are refused. With no tail at all, a last byte
// 0x1A is the end mark swallowed by the last record unless the last field is
// stored in binary.
void DbfFile::checkDataEnd() const
{
    const qint64 end = qint64(m_headerLength) + qint64(m_recordCount) * m_recordLength;
    if (end > m_size)
        fail(QStringLiteral("записей в заголовке %1, а файл вмещает %2")
                 .arg(m_recordCount)
                 .arg((m_size - m_headerLength) / m_recordLength));
    if (end == m_size) {
        if (m_recordCount == 0 || fileBytes(m_size - 1, 1).at(0) != 0x1A)
            return;
        bool binaryTail = false;
        if (!m_fields.isEmpty() || m_nullFlagsOffset > 0) {
            const bool flagsLast = m_nullFlagsOffset > 0
                                   && m_nullFlagsOffset + m_nullFlagsLength == m_recordLength;
            const char type = flagsLast ? '0' : m_fields.constLast().type;
            binaryTail = std::strchr("IYT0QV", type) != nullptr
                         || (std::strchr("BMGPW", type) != nullptr
                             && (isVisualFoxPro() || m_fields.constLast().length == 4));
        }
        if (!binaryTail)
            fail(QStringLiteral("заголовок не согласуется с концом данных: %1 записей по %2 байт "
                                "после заголовка длиной %3 кончаются на байте %4, а данные файла "
                                "- на байте %5")
                     .arg(m_recordCount)
                     .arg(m_recordLength)
                     .arg(m_headerLength)
                     .arg(end)
                     .arg(end - 1));
        return;
    }
    qint64 tail = end;
    if (fileBytes(end, 1).at(0) == 0x1A)
        ++tail;
    if (m_size - tail < m_recordLength)
        return;
    constexpr qint64 kChunk = 1 << 16;
    for (qint64 pos = tail; pos < m_size; pos += kChunk) {
        const QByteArray bytes = fileBytes(pos, std::min(kChunk, m_size - pos));
        if (std::any_of(bytes.cbegin(), bytes.cend(), [](char c) { return c != '\0' && c != 0x1A; }))
            fail(QStringLiteral("записей в заголовке %1, а в файле целых записей %2")
                     .arg(m_recordCount)
                     .arg(qint64(m_recordCount) + (m_size - tail) / m_recordLength));
    }
}

// The field descriptors, up to the end mark: the fields, their offsets and null
// bits, checked against the record length and the header length. Gives the names
// as stored.
QVector<QByteArray> DbfFile::parseFields()
{
    int offset = 1;
    int bit = 0;
    m_nullFlagsOffset = -1;
    m_nullFlagsLength = 0;
    QVector<QByteArray> rawNames;
    int pos = 32;
    for (; pos + 32 <= m_headerLength && m_data[pos] != 0x0D; pos += 32) {
        const char *d = m_data + pos;
        DbfField field;
        const QByteArray rawName = descriptorName(d);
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
            field.length += field.decimals * 256;  // long character fields (Clipper)
            field.decimals = 0;
        }
        field.offset = offset;
        if (field.length <= 0)
            fail(QStringLiteral("поле %1 имеет нулевую длину").arg(field.name));
        offset += field.length;
        if (field.type == '0') {  // _NullFlags
            m_nullFlagsOffset = field.offset;
            m_nullFlagsLength = field.length;
            continue;
        }
        static const struct {
            char type;
            int length;
        } fixedLengths[] = {{'D', 8}, {'I', 4}, {'Y', 8}, {'T', 8}, {'L', 1}};
        for (const auto &fixed : fixedLengths) {
            if (field.type == fixed.type && field.length != fixed.length)
                fail(QStringLiteral("поле %1 типа %2 имеет длину %3")
                         .arg(field.name, QChar::fromLatin1(field.type)).arg(field.length));
        }
        if (field.type == 'B' && isVisualFoxPro() && field.length != 8)
            fail(QStringLiteral("поле %1 типа B имеет длину %2").arg(field.name).arg(field.length));
        if (isVisualFoxPro()) {
            if (field.type == 'V' || field.type == 'Q')
                field.varLengthBit = bit++;
            if (flags & 0x02) {
                field.nullable = true;
                field.nullBit = bit++;
            }
        }
        m_fields.append(field);
        rawNames.append(rawName);
    }
    if (pos >= m_size || m_data[pos] != 0x0D)
        fail(QStringLiteral("нет байта 0x0D в конце описания полей (позиция %1)").arg(pos));
    // The records begin right after the end mark (and the backlink area). Some writers
    // pad the header further with NULs, 0x0D or 0x1A (an empty table's end mark counted
    // in the header); anything else there is a record (a NUL deleted flag included):
    // the stated length is wrong and would shift every value. A NUL pad byte can still
    // be a record's NUL flag: the records then end a byte past the data.
    const int needed = pos + 1 + (isVisualFoxPro() ? 263 : 0);
    if (m_headerLength < needed
        || std::any_of(m_data + needed, m_data + std::max(needed, m_headerLength),
                       [](char c) { return c != '\0' && c != 0x0D && c != 0x1A; }))
        fail(QStringLiteral("длина заголовка %1 не согласуется с концом описания полей (%2)")
                 .arg(m_headerLength).arg(needed));
    if (offset != m_recordLength)
        fail(QStringLiteral("длина записи %1 не совпадает с суммой длин полей %2")
                 .arg(m_recordLength).arg(offset));
    if (bit > 0 && m_nullFlagsOffset < 0) {
        // Fields flagged nullable in a table without _NullFlags: other readers take
        // them as not nullable, and so does this one.
        for (DbfField &field : m_fields) {
            field.nullable = false;
            field.nullBit = -1;
            field.varLengthBit = -1;
        }
    } else if (bit > 0 && m_nullFlagsLength * 8 < bit) {
        fail(QStringLiteral("поле _NullFlags короче нужного"));
    }
    return rawNames;
}

// Names in the table's code page; a repeated name gets a suffix (NAME_2), so
// that every field can be named in a statement.
void DbfFile::nameFields(const QVector<QByteArray> &rawNames)
{
    QStringList names;
    QSet<QString> all;
    for (const QByteArray &raw : std::as_const(rawNames)) {
        names << m_codePage->decode(raw.constData(), int(raw.size()));
        all.insert(names.last().toUpper());
    }
    QSet<QString> taken;
    for (int i = 0; i < m_fields.size(); ++i) {
        QString name = names.at(i);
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
    if (record >= m_recordCount)
        throw AppError(Error::Subscript);
    if (!m_reader)
        return m_data + m_headerLength + qint64(record) * m_recordLength;
    if (record < m_blockFirst || record - m_blockFirst >= m_blockCount)
        readBlock(record);
    return m_block.constData() + qint64(record - m_blockFirst) * m_recordLength;
}

bool DbfFile::isNull(const char *rec, int index) const
{
    const DbfField &field = m_fields.at(index);
    if (field.nullBit < 0)
        return false;
    const quint8 byte = quint8(rec[m_nullFlagsOffset + field.nullBit / 8]);
    return (byte >> (field.nullBit % 8)) & 1;
}

}  // namespace platform
