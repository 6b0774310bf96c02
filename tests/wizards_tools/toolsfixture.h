// Shared set-up of the service tools' tests: the main window, the scripted
// prompt, a scratch folder and tiny DBF tables written by the tests.
#pragma once

#include "dbftables.h"
#include "mainwindowfixture.h"
#include "dbf/dbffile.h"
#include "ui/editors/modaldialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

// A table with the given fields and rows (values by field name); a value for a
// field the table lacks is left out (tests of missing fields write such rows).
inline void writeDbf(const QString &path, const QVector<platform::DbfField> &fields,
                     const QList<FieldValues> &rows, quint8 codePage = 0xC9)
{
    writeDbfTable(path, fields, rows, codePage, UnknownFields::Ignore);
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
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ToolsTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(m_dir.isValid());
    }

    void TearDown() override
    {
        MainWindowFixture::TearDown();
    }

    QString path(const QString &relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
};
