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
#include <QStringDecoder>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <string>

namespace platform {

namespace {

const QString kSource = QStringLiteral("DBF");

quint16 le16(const char *p)
{
    return quint16(quint8(p[0])) | quint16(quint8(p[1])) << 8;
}

quint32 le32(const char *p)
{
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16
           | quint32(quint8(p[3])) << 24;
}

quint32 be32(const char *p)
{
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
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

// Types whose value lives in the memo file.
bool isMemoType(const DbfField &field, bool visualFoxPro)
{
    switch (field.type) {
    case 'M': case 'G': case 'P': return true;
    case 'B': return !visualFoxPro;
    case 'W': return true;
    default: return false;
    }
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
    default: return QStringLiteral("windows-1251");
    }
}

DbfCodePage::DbfCodePage(quint8 mark) : m_name(codecName(mark))
{
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    QStringDecoder decoder(m_name.toLatin1().constData());
    QString text = decoder.isValid() ? decoder.decode(all) : QString();
    for (int i = 0; i < 256; ++i) {
        char16_t c = u'\uFFFD';
        if (text.size() == 256)
            c = text.at(i).unicode();
        else if (i < 128)
            c = char16_t(i);
        m_toUnicode[i] = c;
        m_utf8[i] = QString(QChar(c)).toStdString();
    }
}

QString DbfCodePage::decode(const char *data, int length) const
{
    QString out(length, Qt::Uninitialized);
    QChar *dest = out.data();
    for (int i = 0; i < length; ++i)
        dest[i] = QChar(m_toUnicode[quint8(data[i])]);
    return out;
}

void DbfCodePage::decodeUtf8(const char *data, int length, std::string &out) const
{
    for (int i = 0; i < length; ++i) {
        const quint8 b = quint8(data[i]);
        if (b < 0x80)
            out.push_back(char(b));
        else
            out.append(m_utf8[b]);
    }
}

bool DbfCodePage::encode(const QString &text, QByteArray &out) const
{
    out.clear();
    out.reserve(text.size());
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x80 && m_toUnicode[c] == c) {
            out.append(char(c));
            continue;
        }
        int found = -1;
        for (int i = 128; i < 256; ++i) {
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
    throw AppError(-1, kSource,
                   QStringLiteral("Файл %1 повреждён: %2")
                       .arg(QDir::toNativeSeparators(m_path), what));
}

void DbfFile::failMemo(const QString &what) const
{
    throw AppError(-1, kSource,
                   QStringLiteral("Файл примечаний %1 таблицы %2 повреждён: %3")
                       .arg(QDir::toNativeSeparators(m_memoPath),
                            QDir::toNativeSeparators(m_path), what));
}

void DbfFile::close()
{
    m_bytes.clear();
    m_memo.clear();
    m_data = nullptr;
    m_size = 0;
    m_fields.clear();
}

void DbfFile::open(const QString &path)
{
    openHeader(path);
    try {
        openMemo();
    } catch (...) {
        close();
        throw;
    }
}

void DbfFile::openHeader(const QString &path)
{
    close();
    m_path = path;
    m_memoPath.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw AppError(-1, kSource,
                       QStringLiteral("Не удалось открыть файл %1: %2")
                           .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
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
    if (m_size < 32)
        fail(QStringLiteral("файл короче заголовка (%1 байт)").arg(m_size));
    m_version = quint8(m_data[0]);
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

    int offset = 1;
    int bit = 0;
    m_nullFlagsOffset = -1;
    bool terminated = false;
    for (int pos = 32; pos + 1 <= m_headerLength; pos += 32) {
        if (m_data[pos] == 0x0D) {
            terminated = true;
            break;
        }
        if (pos + 32 > m_headerLength)
            break;
        const char *d = m_data + pos;
        DbfField field;
        const int nameLength = int(qstrnlen(d, 11));
        field.name = QString::fromLatin1(d, nameLength).trimmed();
        field.type = char(QChar::fromLatin1(d[11]).toUpper().toLatin1());
        field.length = quint8(d[16]);
        field.decimals = quint8(d[17]);
        const quint8 flags = quint8(d[18]);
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
        const int fixed = QByteArrayView("D8I4Y8T8L1").indexOf(field.type);
        if (fixed >= 0) {
            const int expected = QByteArrayView("D8I4Y8T8L1").at(fixed + 1) - '0';
            if ((fixed % 2) == 0 && field.length != expected)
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
    }
    if (!terminated && m_fields.isEmpty())
        fail(QStringLiteral("нет описания полей"));
    if (offset != m_recordLength)
        fail(QStringLiteral("длина записи %1 не совпадает с суммой длин полей %2")
                 .arg(m_recordLength).arg(offset));
    if (bit > 0 && (m_nullFlagsOffset < 0 || m_nullFlagsLength * 8 < bit))
        fail(QStringLiteral("поле _NullFlags отсутствует или короче нужного"));
    const qint64 needed = qint64(m_headerLength) + qint64(m_recordCount) * m_recordLength;
    if (needed > m_size)
        fail(QStringLiteral("записей в заголовке %1, а файл вмещает %2")
                 .arg(m_recordCount)
                 .arg((m_size - m_headerLength) / m_recordLength));
}

void DbfFile::openMemo()
{
    bool needed = false;
    for (const DbfField &field : std::as_const(m_fields))
        needed = needed || isMemoType(field, isVisualFoxPro());
    if (!needed)
        return;
    const QFileInfo info(m_path);
    const QString base = info.completeBaseName();
    const bool preferFpt = m_version != 0x83 && m_version != 0x8B;
    const QString first = base + (preferFpt ? QLatin1String(".fpt") : QLatin1String(".dbt"));
    const QString second = base + (preferFpt ? QLatin1String(".dbt") : QLatin1String(".fpt"));
    m_memoPath = findFileNoCase(info.absolutePath(), first);
    if (m_memoPath.isEmpty())
        m_memoPath = findFileNoCase(info.absolutePath(), second);
    if (m_memoPath.isEmpty()) {
        throw AppError(-1, kSource,
                       QStringLiteral("Не найден файл примечаний %1 таблицы %2")
                           .arg(first, QDir::toNativeSeparators(m_path)));
    }
    QFile memo(m_memoPath);
    if (!memo.open(QIODevice::ReadOnly)) {
        throw AppError(-1, kSource,
                       QStringLiteral("Не удалось открыть файл %1: %2")
                           .arg(QDir::toNativeSeparators(m_memoPath), memo.errorString()));
    }
    m_memo = memo.readAll();
    m_memoFpt = m_memoPath.endsWith(QLatin1String(".fpt"), Qt::CaseInsensitive);
    if (m_memo.size() < 512 && !(m_memoFpt && m_memo.size() >= 8))
        failMemo(QStringLiteral("файл короче заголовка"));
    if (m_memoFpt) {
        m_memoBlockSize = (quint8(m_memo[6]) << 8) | quint8(m_memo[7]);
        if (m_memoBlockSize <= 0)
            failMemo(QStringLiteral("размер блока равен нулю"));
    } else {
        m_memoBlockSize = 512;
        if (m_version == 0x8B) {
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
    if (record >= m_recordCount)
        throw subscriptError();
    return m_data + m_headerLength + qint64(record) * m_recordLength;
}

bool DbfFile::isNull(const char *rec, int index) const
{
    const DbfField &field = m_fields.at(index);
    if (field.nullBit < 0)
        return false;
    const quint8 byte = quint8(rec[m_nullFlagsOffset + field.nullBit / 8]);
    return (byte >> (field.nullBit % 8)) & 1;
}

quint32 DbfFile::memoBlock(const char *rec, const DbfField &field) const
{
    const char *p = rec + field.offset;
    if (field.length == 4)
        return le32(p);
    quint32 block = 0;
    for (int i = 0; i < field.length; ++i) {
        const char c = p[i];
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
    if (block == 0)
        return QByteArray();
    const qint64 start = qint64(block) * m_memoBlockSize;
    const char *memo = m_memo.constData();
    const qint64 size = m_memo.size();
    if (start >= size)
        failMemo(QStringLiteral("блок %1 за пределами файла").arg(block));
    if (m_memoFpt) {
        if (start + 8 > size)
            failMemo(QStringLiteral("блок %1 за пределами файла").arg(block));
        const qint64 length = be32(memo + start + 4);
        if (start + 8 + length > size)
            failMemo(QStringLiteral("блок %1 длиной %2 выходит за пределы файла")
                         .arg(block).arg(length));
        return QByteArray(memo + start + 8, qsizetype(length));
    }
    if (start + 8 <= size && quint8(memo[start]) == 0xFF && quint8(memo[start + 1]) == 0xFF
        && memo[start + 2] == 0x08 && memo[start + 3] == 0x00) {
        const qint64 length = qint64(le32(memo + start + 4)) - 8;
        if (length < 0 || start + 8 + length > size)
            failMemo(QStringLiteral("блок %1 выходит за пределы файла").arg(block));
        return QByteArray(memo + start + 8, qsizetype(length));
    }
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
            if ((flags >> (field.varLengthBit % 8)) & 1)
                n = qMin(int(quint8(p[length - 1])), length);
        }
        while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0'))
            --n;
        return m_codePage->decode(p, n);
    }
    case 'N': case 'F': {
        DbfCell cell;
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
        if (y == 0 || !QDate::isValid(y, m, d))
            return QVariant();
        return QDate(y, m, d);
    }
    case 'L':
        switch (p[0]) {
        case 'T': case 't': case 'Y': case 'y': return true;
        case 'F': case 'f': case 'N': case 'n': return false;
        default: return QVariant();
        }
    case 'I':
        return qint32(le32(p));
    case 'Y': {
        qint64 raw = 0;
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
        const quint32 day = le32(p);
        const quint32 ms = le32(p + 4);
        if (day == 0 && ms == 0)
            return QVariant();
        const QDate date = QDate::fromJulianDay(day);
        if (!date.isValid() || ms >= 86400000u)
            return QVariant();
        return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
    }
    case 'M': {
        const QByteArray bytes = memoBytes(memoBlock(rec, field));
        int n = bytes.size();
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
        char buffer[64];
        const int length = qMin(n - begin, 63);
        std::memcpy(buffer, p + begin, size_t(length));
        buffer[length] = '\0';
        char *end = nullptr;
        const double d = std::strtod(buffer, &end);
        if (end == buffer + length) {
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
        cell.text.assign(10, '-');
        std::memcpy(&cell.text[0], p, 4);
        std::memcpy(&cell.text[5], p + 4, 2);
        std::memcpy(&cell.text[8], p + 6, 2);
        return;
    }
    case 'L':
        switch (p[0]) {
        case 'T': case 't': case 'Y': case 'y': cell.kind = DbfCell::Integer; cell.integer = 1; return;
        case 'F': case 'f': case 'N': case 'n': cell.kind = DbfCell::Integer; cell.integer = 0; return;
        default: return;
        }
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
    const QVariant v = value(rec, index);
    if (isNullValue(v))
        return;
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        cell.kind = DbfCell::Text;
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
    QVector<DbfField> fields = fieldsIn;
    int nullBits = 0;
    for (const DbfField &field : std::as_const(fields))
        nullBits += (vfp && field.nullable) ? 1 : 0;
    if (nullBits > 0) {
        DbfField flags;
        flags.name = QStringLiteral("_NullFlags");
        flags.type = '0';
        flags.length = (nullBits + 7) / 8;
        fields.append(flags);
    }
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
        if (field.length <= 0 || field.length > 255)
            throw AppError(-1, kSource, QStringLiteral("Неверная длина поля %1").arg(field.name));
        char *d = h + 32 + 32 * i;
        const QByteArray name = field.name.toLatin1().left(10);
        std::memcpy(d, name.constData(), size_t(name.size()));
        d[11] = field.type;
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
    header.append(char(0x1A));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(header) != header.size() || !file.commit()) {
        throw AppError(-1, kSource,
                       QStringLiteral("Не удалось записать файл %1: %2")
                           .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
}

QByteArray DbfFile::encodeField(const DbfField &field, const QVariant &value) const
{
    const int length = field.length;
    auto refuse = [&](const QString &why) -> AppError {
        return AppError(-1, kSource,
                        QStringLiteral("Значение \"%1\" нельзя записать в поле %2 таблицы %3: %4")
                            .arg(value.toString(), field.name,
                                 QDir::toNativeSeparators(m_path), why));
    };
    const bool null = isNullValue(value);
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
            if (text.startsWith("-0") && text.toDouble() == 0)
                text.remove(0, 1);
        }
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
                date = QDate::fromString(s.left(10), QLatin1String(format));
                if (date.isValid())
                    break;
            }
        }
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
        if (null)
            return out;
        bool ok = false;
        const double d = value.typeId() == QMetaType::QString
                             ? value.toString().trimmed().toDouble(&ok)
                             : value.toDouble(&ok);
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

QByteArray DbfFile::encodeRecord(const QVector<QVariant> &values, const QVector<bool> &setFields,
                                 const char *base) const
{
    QByteArray out;
    if (base) {
        out = QByteArray(base, m_recordLength);
    } else {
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
    for (int i = 0; i < m_fields.size() && i < values.size(); ++i) {
        if (i < setFields.size() && !setFields.at(i))
            continue;
        const DbfField &field = m_fields.at(i);
        const QVariant &v = values.at(i);
        const QByteArray bytes = encodeField(field, v);
        std::memcpy(out.data() + field.offset, bytes.constData(), size_t(field.length));
        if (field.nullBit >= 0) {
            char &flags = out.data()[m_nullFlagsOffset + field.nullBit / 8];
            const char mask = char(1 << (field.nullBit % 8));
            flags = isNullValue(v) ? char(flags | mask) : char(flags & ~mask);
        }
    }
    return out;
}

void DbfFile::writeAt(qint64 position, const QByteArray &bytes)
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly) || file.size() != m_size || !file.seek(position)
        || file.write(bytes) != bytes.size() || !file.flush()) {
        const QString why = file.error() == QFileDevice::NoError
                                ? QStringLiteral("файл изменён другой программой")
                                : file.errorString();
        throw AppError(-1, kSource,
                       QStringLiteral("Не удалось записать файл %1: %2")
                           .arg(QDir::toNativeSeparators(m_path), why));
    }
    const qint64 end = position + bytes.size();
    if (end > m_bytes.size())
        m_bytes.resize(end);
    std::memcpy(m_bytes.data() + position, bytes.constData(), size_t(bytes.size()));
    m_data = m_bytes.constData();
    m_size = m_bytes.size();
}

void DbfFile::updateHeader()
{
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
        throw invalidArgumentError();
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
    writeAt(qint64(m_headerLength) + qint64(m_recordCount) * m_recordLength, bytes);
    m_recordCount += quint32(records.size());
    updateHeader();
    return first;
}

void DbfFile::writeRecord(quint32 record, const QByteArray &data)
{
    if (record >= m_recordCount || data.size() != m_recordLength)
        throw subscriptError();
    writeAt(qint64(m_headerLength) + qint64(record) * m_recordLength, data);
    updateHeader();
}

void DbfFile::setDeleted(quint32 record, bool deleted)
{
    if (record >= m_recordCount)
        throw subscriptError();
    writeAt(qint64(m_headerLength) + qint64(record) * m_recordLength,
            QByteArray(1, deleted ? '*' : ' '));
    updateHeader();
}

void DbfFile::setCodePageMark(quint8 mark)
{
    if (!isOpen())
        throw invalidArgumentError();
    writeAt(29, QByteArray(1, char(mark)));
    m_codePageMark = mark;
    m_codePage = std::make_unique<DbfCodePage>(mark);
}

}  // namespace platform
