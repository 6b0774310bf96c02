// Set-up shared by the staff, payroll and order routine tests: a scratch
// destination with the server part, prepared commands, a protocol file in a
// scratch program folder, the scripted prompt, and builders of objects and rows.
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
};

inline std::shared_ptr<cIObject> makeObject(const QString &name, const QString &group,
                                            const QString &itemCode,
                                            const QVector<FieldSpec> &fields, quint8 mode)
{
    auto obj = std::make_shared<cIObject>();
    obj->setObjectName(name);
    obj->setDestProperty(pcDestName, itemCode);
    obj->setDestProperty(pcDestGroup, group);
    obj->setDestProperty(pcDestCode, itemCode);
    obj->setCMode(mode);
    obj->setLocation(kLocationLocal);
    obj->setPropertyCount(qint16(fields.size()));
    for (int i = 0; i < fields.size(); ++i) {
        DestFieldRec &field = obj->fieldRef(qint16(i + 1));
        field.CODE = fields[i].code;
        field.SOURCE_FPOS = fields[i].pos;
        field.PRIZNAK = fields[i].mark;
        field.SOURCE_FNAME = QStringLiteral("f%1").arg(i + 1);
        field.SOURCE_TNAME = QStringLiteral("t");
    }
    return obj;
}

// Source rows; every column is text unless given a type.
inline std::unique_ptr<platform::MemoryRecordset> rows(
    const QStringList &columns, const QVector<QVector<QVariant>> &data,
    const QVector<int> &types = {})
{
    QVector<platform::MemoryRecordset::Column> cols;
    for (int i = 0; i < columns.size(); ++i)
        cols.append({columns[i], i < types.size() ? types[i] : platform::adVarChar});
    return std::make_unique<platform::MemoryRecordset>(cols, data);
}

class RoutineTest : public EngineDestinationTest {
protected:
    // The rows of a query, each as its values joined by "|" (Null as "NULL").
    QStringList table(const QString &sql)
    {
        auto rs = dest.connection->openRecordset(sql);
        QStringList found;
        for (; !rs->eof(); rs->moveNext()) {
            QStringList row;
            for (int i = 0; i < rs->fieldCount(); ++i) {
                const QVariant v = rs->value(i);
                row << (platform::isNullValue(v) ? QStringLiteral("NULL") : v.toString());
            }
            found << row.join('|');
        }
        return found;
    }
};
