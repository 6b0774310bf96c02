/*
 * Creates a table file through platform::DbfFile, puts each row's named values into field order
 * with a flag for every field the row named, and appends the encoded rows together at the end.
 */
#include "dbftables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

void writeDbfTable(const QString &path, const QVector<platform::DbfField> &fields,
                   const QList<FieldValues> &rows, quint8 codePage, UnknownFields unknown)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    platform::DbfFile::create(path, fields, codePage);
    if (rows.isEmpty())
        return;
    platform::DbfFile file;
    file.open(path);
    QVector<QByteArray> records;
    for (const FieldValues &row : rows) {
        QVector<QVariant> values(file.fields().size());
        QVector<bool> set(file.fields().size(), false);
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            const int index = file.fieldIndex(it.key());
            if (index < 0) {
                // ADD_FAILURE does not stop the test, so the row's other values are still written.
                if (unknown == UnknownFields::Fail)
                    ADD_FAILURE() << "no field " << it.key().toStdString();
                continue;
            }
            values[index] = it.value();
            set[index] = true;
        }
        records.append(file.encodeRecord(values, set));
    }
    file.appendRecords(records);
}
