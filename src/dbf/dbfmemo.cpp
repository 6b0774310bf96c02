// Memo files of DBF tables: .dbt (dBASE III and IV) and .fpt (FoxPro), found
// beside the table whatever the letter case, read whole, every block reference
// checked against the file's size (and, in .fpt files, against the 512-byte header).
#include "dbf/dbffile.h"
#include "dbf/dbffile_p.h"

#include "platform/apperror.h"

#include <QDir>
#include <QFileInfo>
#include <cstring>

namespace platform {

using dbf::be32;
using dbf::le16;
using dbf::le32;

// Tells whether a field keeps a block reference into the memo file instead of its value. openMemo
// asks this of each field to decide whether the table needs a memo file at all.
bool dbf::isMemoType(const DbfField &field, bool visualFoxPro)
{
    switch (field.type) {
    case 'M': case 'G': case 'P': return true;
    // B depends on the dialect: Visual FoxPro keeps a binary double in the record itself, other
    // tables a reference to a memo block.
    case 'B': return !visualFoxPro;
    case 'W': return true;
    default: return false;
    }
}

// Does not return. Without a field the message names only the two files; with one, rec must point
// at the record, since the field's place is put before the text.
void DbfFile::failMemo(const QString &what, const char *rec, const DbfField *field) const
{
    throw AppError(Error::Provider, dbf::source(),
                   QStringLiteral("Файл примечаний %1 таблицы %2 повреждён: %3")
                       .arg(QDir::toNativeSeparators(m_memoPath),
                            QDir::toNativeSeparators(m_path),
                            (field ? fieldPlace(rec, *field) : QString()) + what));
}

// Needs m_path, m_version and m_fields filled in. It sets the memo bytes, their format and the
// block size, on which readMemo relies.
void DbfFile::openMemo()
{
    bool needed = false;
    for (const DbfField &field : std::as_const(m_fields))
        needed = needed || dbf::isMemoType(field, isVisualFoxPro());
    // A table with no memo fields opens without looking for a memo file, so its absence is no
    // error.
    if (!needed)
        return;
    const QFileInfo info(m_path);
    const QString base = info.completeBaseName();
    // 0x83 and 0x8B mark dBASE III and IV tables with memos, which use .dbt; other versions look
    // for .fpt first.
    const bool preferFpt = m_version != 0x83 && m_version != 0x8B;
    const QString first = base + (preferFpt ? QLatin1String(".fpt") : QLatin1String(".dbt"));
    const QString second = base + (preferFpt ? QLatin1String(".dbt") : QLatin1String(".fpt"));
    m_memoPath = findFileNoCase(info.absolutePath(), first);
    // The other extension is a fallback. From here the extension of the file found decides the
    // format, not the table's version.
    if (m_memoPath.isEmpty())
        m_memoPath = findFileNoCase(info.absolutePath(), second);
    if (m_memoPath.isEmpty()) {
        throw AppError(Error::Provider, dbf::source(),
                       QStringLiteral("Не найден файл примечаний %1 таблицы %2")
                           .arg(first, QDir::toNativeSeparators(m_path)));
    }
    QFile memo(m_memoPath);
    if (!memo.open(QIODevice::ReadOnly))
        dbf::failOpen(m_memoPath, memo);
    m_memo = memo.readAll();
    m_memoFpt = m_memoPath.endsWith(QLatin1String(".fpt"), Qt::CaseInsensitive);
    // An .fpt file needs only the 8 bytes that reach its block size; a .dbt file needs the full
    // 512, which also keeps the read at offset 20 inside the data.
    if (m_memo.size() < 512 && !(m_memoFpt && m_memo.size() >= 8))
        failMemo(QStringLiteral("файл короче заголовка"));
    if (m_memoFpt) {
        // The block size is big-endian: bytes 00 40 give 64.
        m_memoBlockSize = (quint8(m_memo[6]) << 8) | quint8(m_memo[7]);
        if (m_memoBlockSize <= 0)
            failMemo(QStringLiteral("размер блока равен нулю"));
    } else {
        m_memoBlockSize = 512;
        // dBASE IV states its block size (SET BLOCKSIZE: a multiple of 512); a
        // smaller one would put blocks inside the 512-byte header.
        if (m_version == 0x8B) {
            const int size = le16(m_memo.constData() + 20);
            if (size > 0 && size < 512)
                failMemo(QStringLiteral("размер блока %1 меньше 512 байт").arg(size));
            // A stated size of 0 leaves the default of 512.
            if (size > 0)
                m_memoBlockSize = size;
        }
    }
}

// Gives 0 for a field with no memo. The number is not compared with the file here; readMemo does
// that.
quint32 DbfFile::memoBlock(const char *rec, const DbfField &field) const
{
    const char *p = rec + field.offset;
    // A four-byte field holds a little-endian binary number; other lengths hold decimal digits as
    // text, padded with blanks or zero bytes.
    if (field.length == 4)
        return le32(p);
    quint32 block = 0;
    for (int i = 0; i < field.length; ++i) {
        const char c = p[i];
        if (c == ' ' || c == '\0')
            continue;
        // Testing before the multiplication keeps it within 32 bits: the largest block let through
        // is 214748364, which becomes at most 2147483649 with a new digit, and the test below then
        // refuses what exceeds 2147483647.
        if (c < '0' || c > '9' || block > 0x7FFFFFFF / 10)
            failMemo(QStringLiteral("неверная ссылка на блок"), rec, &field);
        block = block * 10 + quint32(c - '0');
        if (block > 0x7FFFFFFF)
            failMemo(QStringLiteral("неверная ссылка на блок"), rec, &field);
    }
    return block;
}

QByteArray DbfFile::memoBytes(quint32 block) const
{
    return readMemo(block, nullptr, nullptr);
}

// The memo of a record's field; an error names them.
QByteArray DbfFile::fieldMemo(const char *rec, const DbfField &field) const
{
    return readMemo(memoBlock(rec, field), rec, &field);
}

// Returns a copy of the raw bytes, not decoded. rec and field serve only the error text and may
// both be null, as memoBytes passes them.
QByteArray DbfFile::readMemo(quint32 block, const char *rec, const DbfField *field) const
{
    if (block == 0)
        return QByteArray();
    // Widened first, because a 32-bit block number times the block size can exceed 32 bits.
    const qint64 start = qint64(block) * m_memoBlockSize;
    const char *memo = m_memo.constData();
    const qint64 size = m_memo.size();
    // The first 512 bytes of an .fpt file are its header, whatever the block size.
    if (m_memoFpt && start < 512)
        failMemo(QStringLiteral("блок %1 внутри заголовка файла").arg(block), rec, field);
    if (start >= size)
        failMemo(QStringLiteral("блок %1 за пределами файла").arg(block), rec, field);
    if (m_memoFpt) {
        if (start + 8 > size)
            failMemo(QStringLiteral("блок %1 за пределами файла").arg(block), rec, field);
        // An .fpt block opens with 8 bytes, a type and a length, both big-endian; the length
        // covers only the data after them.
        const qint64 length = be32(memo + start + 4);
        if (start + 8 + length > size)
            failMemo(QStringLiteral("блок %1 длиной %2 выходит за пределы файла")
                         .arg(block).arg(length),
                     rec, field);
        return QByteArray(memo + start + 8, qsizetype(length));
    }
    // A dBASE IV block is known by its first four bytes, FF FF 08 00, not by the table's version;
    // other blocks are read as dBASE III text.
    if (start + 8 <= size && quint8(memo[start]) == 0xFF && quint8(memo[start + 1]) == 0xFF
        && memo[start + 2] == 0x08 && memo[start + 3] == 0x00) {
        // This length includes the 8 header bytes: a stored 20 means 12 bytes of data, and
        // anything below 8 is refused.
        const qint64 length = qint64(le32(memo + start + 4)) - 8;
        if (length < 0 || start + 8 + length > size)
            failMemo(QStringLiteral("блок %1 выходит за пределы файла").arg(block), rec, field);
        return QByteArray(memo + start + 8, qsizetype(length));
    }
    const char *begin = memo + start;
    // dBASE III text ends at the byte 0x1A; without one it runs to the end of the file.
    const void *end = std::memchr(begin, 0x1A, size_t(size - start));
    const qint64 length = end ? static_cast<const char *>(end) - begin : size - start;
    return QByteArray(begin, qsizetype(length));
}

}  // namespace platform
