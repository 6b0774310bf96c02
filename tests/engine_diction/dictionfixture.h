// Shared set-up of the dictionary tests: a scratch destination with the server
// part, prepared commands, a protocol file in a scratch program folder, the
// scripted prompt, and builders of conversion objects and source rows.
#pragma once

#include "engine/cconvert.h"
#include "engine/cprotokol.h"
#include "engine/enginestate.h"
#include "engine/preparecommands.h"
#include "engine/procbar.h"
#include "platform/programfolder.h"
#include "platform/recordset.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/objects.h"
#include "enginefixture.h"
#include "scriptedprompt.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

struct FieldSpec {
    QString code;
    qint16 pos = 0;          // SELECT column, 0: not output
    quint8 mark = prNone;
    QString source = QString();
};

inline std::shared_ptr<cIObject> makeObject(const QString &name, const QString &group,
                                            const QString &itemCode,
                                            const QVector<FieldSpec> &fields, quint8 mode = 1,
                                            const QList<int> &options = {})
{
    auto obj = std::make_shared<cIObject>();
    obj->setObjectName(name);
    obj->setDestProperty(pcDestName, QStringLiteral("Пункт ") + itemCode);
    obj->setDestProperty(pcDestGroup, group);
    obj->setDestProperty(pcDestCode, itemCode);
    obj->setCMode(mode);
    obj->setLocation(kLocationLocal);
    for (int option : options)
        obj->setOptions(qint16(option), true);
    obj->setPropertyCount(qint16(fields.size()));
    for (int i = 0; i < fields.size(); ++i) {
        DestFieldRec &field = obj->fieldRef(qint16(i + 1));
        field.CODE = fields[i].code;
        field.SOURCE_FPOS = fields[i].pos;
        field.PRIZNAK = fields[i].mark;
        field.SOURCE_FNAME = fields[i].source;
        field.SOURCE_TNAME = QStringLiteral("t");
    }
    return obj;
}

inline std::unique_ptr<platform::MemoryRecordset> rows(const QStringList &columns,
                                                       const QVector<QVector<QVariant>> &data)
{
    QVector<platform::MemoryRecordset::Column> cols;
    for (const QString &column : columns)
        cols.append({column, platform::adVarChar});
    return std::make_unique<platform::MemoryRecordset>(cols, data);
}

class DictionTest : public EngineDestinationTest {
protected:
    // LINK of the key-map row of a key written by object name.
    int keyLink(const QString &object, const QString &key)
    {
        return scalar(QStringLiteral("SELECT link FROM convert_table WHERE i_object = ? AND "
                                     "fieldorigvalue1 = ? ORDER BY id LIMIT 1"),
                      {object, key})
            .toInt();
    }
};
