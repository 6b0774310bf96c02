/*
 * Makes DBF fixtures in two ways and turns read values into text that tests can compare. field and
 * writeTable pass their arguments to the helpers of dbftables.h, so those tables come from the
 * real writer. rawTable lays out the header and records in memory instead, and writeFile puts such
 * bytes on disk, which leaves a test room to alter them in between. Nothing is kept between calls.
 */
#include "dbffixtures.h"

#include "dbftables.h"

#include "platform/recordset.h"

#include <QDateTime>
#include <QLocale>
#include <QFile>
#include <cstring>

namespace dbffix {

platform::DbfField field(const char *name, char type, int length, int decimals, bool nullable)
{
    return dbfField(name, type, length, decimals, nullable);
}

void writeTable(const QString &path, const QVector<platform::DbfField> &fields,
                const QVector<QVector<QVariant>> &rows, quint8 codePage, quint8 version)
{
    writeDbfRows(path, fields, rows, codePage, version);
}

// The prefix keeps equal-looking values apart: the text 5 gives "s:5", the integer 5 gives "i:5".
// Both integer widths share "i:", so a reader's choice of width makes no difference.
QString typedCell(const QVariant &v)
{
    // Tested before the type, since a null variant can still carry one.
    if (platform::isNullValue(v))
        return QStringLiteral("null");
    switch (v.typeId()) {
    case QMetaType::QString: return QStringLiteral("s:") + v.toString();
    case QMetaType::Int: case QMetaType::LongLong: return QStringLiteral("i:") + v.toString();
    // The shortest form that reads back to the same double, so 0.1 stays "0.1" and unequal doubles
    // get different texts.
    case QMetaType::Double: return QStringLiteral("d:") + QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Bool: return QStringLiteral("b:") + QString::number(v.toBool());
    case QMetaType::QDate: return QStringLiteral("date:") + v.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return QStringLiteral("dt:")
               + v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    default: return QStringLiteral("?:") + v.toString();
    }
}

// Lowest byte first, whatever the machine's own order: 0x01020304 gives 04 03 02 01.
QByteArray le32(quint32 value)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((value >> (8 * i)) & 0xFF);
    return out;
}

QByteArray be32(quint32 value)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[3 - i] = char((value >> (8 * i)) & 0xFF);
    return out;
}

// Record sizes are not compared with the field lengths; the caller supplies bytes that fit, or
// deliberately do not.
QByteArray rawTable(quint8 version, const QVector<platform::DbfField> &fields,
                    const QVector<QByteArray> &records, quint8 codePage, quint8 tableFlags)
{
    const bool vfp = version >= 0x30 && version <= 0x32;
    // Two fields give 32 + 64 + 1 = 97 bytes, or 360 for versions 0x30 to 0x32.
    const int headerLength = 32 + 32 * int(fields.size()) + 1 + (vfp ? 263 : 0);
    // Starts at 1 for the deleted flag in front of each record.
    int recordLength = 1;
    for (const auto &f : fields)
        recordLength += f.length;
    QByteArray header(headerLength, '\0');
    header[0] = char(version);
    header[1] = char(124);
    header[2] = char(1);
    header[3] = char(2);
    header.replace(4, 4, le32(quint32(records.size())));
    // The length is split low byte first: 360 is 0x0168, stored as 0x68, 0x01.
    header[8] = char(headerLength & 0xFF);
    header[9] = char(headerLength >> 8);
    header[10] = char(recordLength & 0xFF);
    header[11] = char(recordLength >> 8);
    header[28] = char(tableFlags);
    header[29] = char(codePage);
    for (int i = 0; i < fields.size(); ++i) {
        char *d = header.data() + 32 + 32 * i;
        const QByteArray name = fields[i].name.toLatin1();
        // The header is zero-filled, so a name of up to 10 bytes keeps a closing zero before the
        // type at offset 11.
        std::memcpy(d, name.constData(), size_t(name.size()));
        d[11] = fields[i].type;
        d[16] = char(fields[i].length);
        d[17] = char(fields[i].decimals);
        // Type '0' takes its own flags even when the field is also marked nullable.
        if (fields[i].type == '0')
            d[18] = 0x05;
        else if (fields[i].nullable)
            d[18] = 0x02;
    }
    header[32 + 32 * fields.size()] = 0x0D;
    QByteArray out = header;
    for (const QByteArray &record : records) {
        out.append(' ');
        out.append(record);
    }
    out.append(char(0x1A));
    return out;
}

// Replaces earlier content; the file closes on return, so the bytes can be read back at once.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

}  // namespace dbffix
