// What the parts of DbfFile share (header and records, memo, code pages, cell
// decoding, writing): little- and big-endian numbers, the field kinds, the
// error source and the message of a file that does not open.
#pragma once

#include "dbf/dbffile.h"

#include <QString>

class QFileDevice;

namespace platform::dbf {

inline QString source()
{
    return QStringLiteral("DBF");
}

inline quint16 le16(const char *p)
{
    return quint16(quint8(p[0])) | quint16(quint8(p[1])) << 8;
}

inline quint32 le32(const char *p)
{
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16
           | quint32(quint8(p[3])) << 24;
}

inline quint64 le64(const char *p)
{
    return quint64(le32(p)) | quint64(le32(p + 4)) << 32;
}

inline quint32 be32(const char *p)
{
    return quint32(quint8(p[3])) | quint32(quint8(p[2])) << 8 | quint32(quint8(p[1])) << 16
           | quint32(quint8(p[0])) << 24;
}

inline void putLe16(char *p, quint16 v)
{
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}

inline void putLe32(char *p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

inline void putLe64(char *p, quint64 v)
{
    putLe32(p, quint32(v & 0xFFFFFFFFu));
    putLe32(p + 4, quint32(v >> 32));
}

// Types whose value lives in the memo file.
bool isMemoType(const DbfField &field, bool visualFoxPro);

// The error of a file that would not open (file is the device that failed).
[[noreturn]] void failOpen(const QString &path, const QFileDevice &file);

}  // namespace platform::dbf
