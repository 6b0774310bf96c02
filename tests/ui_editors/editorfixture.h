// Shared set-up of the object editor tests: a schema with its type tables, a
// fake main window and object list, a scripted prompt, and a folder with two
// small DBF tables (EMP: TAB, FIO, DEP; DEPT: CODE, NAME).
#pragma once

#include "../schema_objects/fakes.h"
#include "scriptedprompt.h"
#include "testutil.h"

#include "engine/enginestate.h"
#include "dbf/dbffile.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/objects.h"
#include "ui/editors/frmprop.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;
using platform::PromptRequest;

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitDestTypes();
        InitSourceTypes();
        state::schema().nDestType = 1;
        ASSERT_TRUE(folder.isValid());
        writeTable(QStringLiteral("EMP.dbf"),
                   {field("TAB", 'N', 5), field("FIO", 'C', 20), field("DEP", 'N', 3)},
                   {{1, QStringLiteral("Иванов"), 10},
                    {2, QStringLiteral("Петров"), 20},
                    {3, QStringLiteral("Сидоров"), 10}});
        writeTable(QStringLiteral("DEPT.dbf"), {field("CODE", 'N', 3), field("NAME", 'C', 20)},
                   {{10, QStringLiteral("Бухгалтерия")}, {20, QStringLiteral("Склад")}});
    }

    void TearDown() override
    {
        editor.reset();
        prompt.verifyDone();
    }

    static platform::DbfField field(const char *name, char type, int length)
    {
        platform::DbfField f;
        f.name = QString::fromLatin1(name);
        f.type = type;
        f.length = length;
        return f;
    }

    void writeTable(const QString &name, const QVector<platform::DbfField> &fields,
                    const QVector<QVector<QVariant>> &rows)
    {
        const QString path = folder.filePath(name);
        platform::DbfFile::create(path, fields, 0xC9, 0x03);
        platform::DbfFile file;
        file.open(path);
        QVector<QByteArray> records;
        for (const auto &row : rows)
            records.append(file.encodeRecord(row, QVector<bool>(row.size(), true)));
        file.appendRecords(records);
    }

    // A "Local" object made current and handed to the editor in mode (1 new, 2 existing).
    cIObject &addObject(const QString &name, qint16 priority = 0, qint16 mode = 2)
    {
        AddObject(name, state::schema().objectList(), priority, kLocationLocal);
        SchemaState &schema = state::schema();
        edited = {schema.IObjects[schema.nCurIObject], static_cast<quint8>(mode)};
        return *schema.IObjects[schema.nCurIObject];
    }

    static void setFields(cIObject &obj, const QStringList &captions)
    {
        obj.setPropertyCount(static_cast<qint16>(captions.size()));
        for (int i = 0; i < captions.size(); ++i)
            obj.setObjectProperty(static_cast<qint16>(i + 1), pcDestFName, captions[i]);
    }

    void addDbf(cIObject &obj, const QString &name)
    {
        QString path = folder.filePath(name + QStringLiteral(".dbf"));
        obj.AddTable(path, kSourceTypeDbf, QString());
    }

    // An object with EMP and DEPT as sources and three destination fields.
    cIObject &twoTableObject(qint16 mode = 2)
    {
        cIObject &obj = addObject(QStringLiteral("Сотрудники"), 5, mode);
        obj.setDestProperty(pcDestName, QStringLiteral("Сотрудники"));
        obj.setDestProperty(pcDestGroup, ObjectGroup::Tables);
        setFields(obj, {QStringLiteral("Табельный номер"), QStringLiteral("ФИО"),
                        QStringLiteral("Отдел")});
        addDbf(obj, QStringLiteral("EMP"));
        addDbf(obj, QStringLiteral("DEPT"));
        return obj;
    }

    frmProp &open()
    {
        editor = std::make_unique<frmProp>(edited);
        return *editor;
    }

    QTemporaryDir folder;
    FakeMainForm form;
    ScriptedPrompt prompt;
    std::unique_ptr<frmProp> editor;
    // The object the editor is opened for, and its mode (set by addObject).
    frmProp::Input edited;
};
