// Small DBF fixtures written by the tests: through the writer, or byte by byte
// where a test needs a layout the writer does not make (memo files, VFP types,
// damaged files).
#pragma once

#include "dbf/dbffile.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVector>

namespace dbffix {

platform::DbfField field(const char *name, char type, int length, int decimals = 0,
                         bool nullable = false);

// Writes a table through the writer and appends rows (every field set).
void writeTable(const QString &path, const QVector<platform::DbfField> &fields,
                const QVector<QVector<QVariant>> &rows, quint8 codePage = 0xC9,
                quint8 version = 0x03);

// A raw table: header for fields (name, type, length) in the given version, then the
// given raw records (each without its deleted flag, which is ' ').
QByteArray rawTable(quint8 version, const QVector<platform::DbfField> &fields,
                    const QVector<QByteArray> &records, quint8 codePage = 0xC9,
                    quint8 tableFlags = 0);

void writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

// A value with its type, for comparing readers: "s:text", "i:5", "d:5.5" (shortest form), "b:1",
// "date:2024-03-05", "dt:2024-03-05 17:13:05.000", "null".
QString typedCell(const QVariant &v);

QByteArray le32(quint32 value);
QByteArray be32(quint32 value);

}  // namespace dbffix
