// Tiny DBF tables written by the tests: a field by name, type and size; a
// table from rows in field order, or from rows given by field name.
#pragma once

#include "dbf/dbffile.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVector>

using FieldValues = QMap<QString, QVariant>;

inline platform::DbfField dbfField(const char *name, char type, int length, int decimals = 0,
                                   bool nullable = false)
{
    platform::DbfField field;
    field.name = QString::fromLatin1(name);
    field.type = type;
    field.length = length;
    field.decimals = decimals;
    field.nullable = nullable;
    return field;
}

// A new table file in the given version with rows of values in field order, every
// field set, through the writer (the fuzz targets use it too: header only).
inline void writeDbfRows(const QString &path, const QVector<platform::DbfField> &fields,
                         const QVector<QVector<QVariant>> &rows, quint8 codePage = 0xC9,
                         quint8 version = 0x03)
{
    platform::DbfFile::create(path, fields, codePage, version);
    platform::DbfFile file;
    file.open(path);
    QVector<QByteArray> records;
    for (const auto &row : rows)
        records.append(file.encodeRecord(row, QVector<bool>(row.size(), true)));
    file.appendRecords(records);
}

enum class UnknownFields { Fail, Ignore };

// A new table file (its folder made when missing) with the given fields and
// rows; a row names its values by field name, in any letter case. A name that
// no field has fails the calling test, or is passed over.
void writeDbfTable(const QString &path, const QVector<platform::DbfField> &fields,
                   const QList<FieldValues> &rows, quint8 codePage = 0xC9,
                   UnknownFields unknown = UnknownFields::Fail);
