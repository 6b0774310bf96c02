// Shared set-up of the service-tool tests: a scratch folder for DBF files, the
// scripted prompt, a main window installed as objMainForm, and helpers that
// build tiny tables and schema objects.
#pragma once

#include "engine/enginestate.h"
#include "dbf/dbffile.h"
#include "schema/decl.h"
#include "schema/objects.h"
#include "mainwindowfixture.h"
#include "scriptedprompt.h"
#include "testutil.h"
#include "ui/main/frmmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

struct SourceSpec {
    QString fileName;  // item 8
    QString path;      // item 29
    quint8 type = stDbf;
};

class ServiceToolTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
    }

    // A path inside the scratch folder (folders on the way are made).
    QString path(const QString &relative) const
    {
        const QString full = dir.filePath(relative);
        QDir().mkpath(QFileInfo(full).absolutePath());
        return full;
    }

    // A one-record table with code-page mark `mark`.
    QString makeDbf(const QString &relative, quint8 mark) const
    {
        const QString full = path(relative);
        QVector<platform::DbfField> fields(2);
        fields[0].name = QStringLiteral("CODE");
        fields[0].type = 'C';
        fields[0].length = 6;
        fields[1].name = QStringLiteral("SUMMA");
        fields[1].type = 'N';
        fields[1].length = 8;
        fields[1].decimals = 2;
        platform::DbfFile::create(full, fields, mark);
        platform::DbfFile dbf;
        dbf.open(full);
        dbf.appendRecords({dbf.encodeRecord({QStringLiteral("A1"), 12.5}, {true, true})});
        return full;
    }

    static QByteArray bytes(const QString &file)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray();
        return f.readAll();
    }

    static void writeBytes(const QString &file, const QByteArray &data)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }

    // Appends an object with the given source tables; a "Local" one gets a row
    // in the main window's list when a window exists.
    cIObject &addObject(const QString &name, const QList<SourceSpec> &sources,
                        const QString &location = kLocationLocal)
    {
        AddObject(name, state::schema().objectList(), 1, location);
        SchemaState &schema = state::schema();
        cIObject &object = schema.object(schema.nIObjectCount);
        object.setCount(qint16(sources.size()));
        for (int j = 0; j < sources.size(); ++j) {
            SourceTableRec &table = object.tableRef(qint16(j + 1));
            table.SOURCE_POS = qint16(j + 1);
            table.FILENAME = sources[j].fileName;
            table.SOURCE_ITEM = QFileInfo(sources[j].fileName).completeBaseName();
            table.SOURCE_PATH = sources[j].path;
            table.SOURCE_TYPE = sources[j].type;
        }
        return object;
    }

    QTemporaryDir dir;
};
