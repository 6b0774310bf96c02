// A conversion routine against a private destination: the engine object with
// its commands prepared, a protocol file in a temporary program folder, objects
// built from a list of mappings, and the rows the destination holds.
#pragma once

#include "seams.h"
#include "engine/cconvert.h"
#include "engine/cprotokol.h"
#include "engine/enginestate.h"
#include "engine/procbar.h"
#include "platform/programfolder.h"
#include "platform/recordset.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "scratchdestination.h"
#include "scriptedprompt.h"
#include "testutil.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

struct Mapping {
    QString code;
    qint16 column;  // SELECT position, 0 when not output
    quint8 mark = prNone;
    QString caption = QString();
};

class RoutineTest : public ::testing::Test {
protected:
    ScopedProgramFolder m_programFolder;  // reset when the test ends

    void SetUp() override
    {
        if (!dest.available())
            GTEST_SKIP() << dest.skipReason().toStdString();
        dest.makeCurrent();
        m_programFolder.set(folder.path());
        state::engine().objConvert = std::make_shared<cConvert>();
        state::engine().objConvert->PrepareCommand();
        state::engine().objProtokol = std::make_shared<cProtokol>();
        state::engine().objProtokol->setFileName(QStringLiteral("obj.txt"));
    }


    cConvert &convert() { return *state::engine().objConvert; }

    // Adds an object to IObjects (so diagram relations can name it); gives its index.
    qint16 addObject(const QString &name, const QString &kind, const QString &itemCode,
                     quint8 mode, const QVector<Mapping> &mappings)
    {
        auto obj = std::make_shared<cIObject>();
        obj->setObjectName(name);
        obj->setDestProperty(pcDestGroup, kind);
        obj->setDestProperty(pcDestCode, itemCode);
        obj->setCMode(mode);
        obj->setPropertyCount(static_cast<qint16>(mappings.size()));
        qint16 i = 0;
        for (const Mapping &m : mappings) {
            DestFieldRec &rec = obj->fieldRef(++i);
            rec.CODE = m.code;
            rec.DEST_FNAME = m.caption.isEmpty() ? m.code : m.caption;
            rec.SOURCE_FPOS = m.column;
            rec.PRIZNAK = m.mark;
            rec.VISIBLE = m.column > 0;
        }
        auto &shema = state::schema();
        if (shema.IObjects.empty())
            shema.IObjects.resize(1);
        shema.IObjects.push_back(obj);
        shema.nIObjectCount = static_cast<qint16>(shema.IObjects.size() - 1);
        return shema.nIObjectCount;
    }

    cIObject &object(qint16 index) { return state::schema().object(index); }

    void relate(qint16 left, qint16 right, qint16 fk, qint16 pk)
    {
        auto &shema = state::schema();
        if (shema.DiagrRelations.empty())
            shema.DiagrRelations.resize(1);
        DiagrRelation relation;
        relation.DGR_LOBJECT = left;
        relation.DGR_ROBJECT = right;
        relation.DGR_FK = fk;
        relation.DGR_PK = pk;
        shema.DiagrRelations.push_back(relation);
        shema.nDiagrRelCount = static_cast<qint16>(shema.DiagrRelations.size() - 1);
    }

    QStringList protocol() const
    {
        QFile file(state::engine().objProtokol->filePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    void exec(const QString &sql) { dest.connection->execute(sql); }

    // Every row of a statement, columns joined by "|", Null as "NULL".
    QStringList rows(const QString &sql) { return dest.rows(sql); }

    ScratchDestination dest;
    QTemporaryDir folder;
    NullProcBar bar;
};
