// Shared set-up of the service tools' tests: the main window, the scripted
// prompt, a scratch folder and tiny DBF tables written by the tests.
#pragma once

#include "mainwindowfixture.h"
#include "platform/dbffile.h"
#include "ui/editors/modaldialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

using FieldValues = QMap<QString, QVariant>;

inline platform::DbfField dbfField(const char *name, char type, int length, int decimals = 0)
{
    platform::DbfField field;
    field.name = QString::fromLatin1(name);
    field.type = type;
    field.length = length;
    field.decimals = decimals;
    return field;
}

// A table with the given fields and rows (values by field name).
inline void writeDbf(const QString &path, const QVector<platform::DbfField> &fields,
                     const QList<FieldValues> &rows, quint8 codePage = 0xC9)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    platform::DbfFile::create(path, fields, codePage);
    // create has already written the table's structure, so a table without rows is done here.
    if (rows.isEmpty())
        return;
    platform::DbfFile file;
    file.open(path);
    QVector<QByteArray> records;
    for (const FieldValues &row : rows) {
        QVector<QVariant> values(fields.size());
        // set tells a field the row leaves out from one it gives: with fields CODE and NAME and a
        // row holding only NAME, set is {false, true} and values[0] stays an invalid QVariant.
        QVector<bool> set(fields.size(), false);
        for (int f = 0; f < fields.size(); ++f) {
            if (row.contains(fields[f].name)) {
                values[f] = row.value(fields[f].name);
                set[f] = true;
            }
        }
        records.append(file.encodeRecord(values, set));
    }
    file.appendRecords(records);
}

// Every record as field name -> trimmed text.
inline QList<QMap<QString, QString>> readDbf(const QString &path)
{
    platform::DbfFile file;
    file.open(path);
    QList<QMap<QString, QString>> rows;
    for (quint32 r = 0; r < file.recordCount(); ++r) {
        QMap<QString, QString> row;
        for (int f = 0; f < file.fields().size(); ++f) {
            // A null and an all-blank field both come out as empty text.
            const QVariant value = file.recordValue(r, f);
            row.insert(file.fields()[f].name,
                       value.isNull() ? QString() : value.toString().trimmed());
        }
        rows.append(row);
    }
    return rows;
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty result as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ToolsTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes up first; an unusable scratch folder then stops the test before
        // its body runs.
        MainWindowFixture::SetUp();
        ASSERT_TRUE(m_dir.isValid());
    }

    void TearDown() override
    {
        // The modal runner is cleared before the base fixture is torn down, so one installed by a
        // test does not reach the next.
        setModalRunner({});
        MainWindowFixture::TearDown();
    }

    QString path(const QString &relative) const { return m_dir.filePath(relative); }

private:
    // gtest builds a new fixture object for each test, so each gets its own folder, removed with
    // the object.
    QTemporaryDir m_dir;
};
