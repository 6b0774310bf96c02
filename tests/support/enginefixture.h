// A fixture for engine tests on a scratch destination: the server part with
// prepared commands, a protocol file "test.txt" in a scratch program folder,
// the scripted prompt and a recording progress bar.
#pragma once

#include "seams.h"
#include "engine/cconvert.h"
#include "engine/cprotokol.h"
#include "engine/enginestate.h"
#include "engine/preparecommands.h"
#include "platform/programfolder.h"
#include "platform/recordset.h"
#include "platform/variantvalue.h"
#include "fakeports.h"
#include "scratchdestination.h"
#include "scriptedprompt.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class EngineDestinationTest : public ::testing::Test {
protected:
    ScopedProgramFolder m_programFolder;  // reset when the test ends

    void SetUp() override
    {
        if (!dest.available())
            GTEST_SKIP() << dest.skipReason().toStdString();
        dest.makeCurrent();
        state::engine().objConvert = std::make_shared<cConvert>();
        PrepareConvertOnce();
        ASSERT_TRUE(state::engine().bCommandsPrepared);
        ASSERT_TRUE(m_folder.isValid());
        m_programFolder.set(m_folder.path());
        state::engine().objProtokol = std::make_shared<cProtokol>();
        state::engine().objProtokol->setFileName(QStringLiteral("test.txt"));
    }

    void TearDown() override
    {
        prompt.verifyDone();
    }

    cConvert &convert() { return *state::engine().objConvert; }

    // The protocol file's lines; starts a new file for what follows.
    QStringList takeLines()
    {
        QFile file(QDir(m_folder.path()).filePath(QStringLiteral("test.txt")));
        QStringList lines;
        if (file.open(QIODevice::ReadOnly)) {
            lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            if (!lines.isEmpty() && lines.last().isEmpty())
                lines.removeLast();
            for (QString &line : lines)
                if (line.endsWith(QLatin1Char('\r')))
                    line.chop(1);
        }
        state::engine().objProtokol->setFileName(QStringLiteral("test.txt"));
        return lines;
    }

    QVariant scalar(const QString &sql, const QVariantList &params = {})
    {
        auto rs = dest.connection->openRecordset(sql, params);
        return rs->eof() ? QVariant() : rs->value(0);
    }
    int count(const QString &from, const QVariantList &params = {})
    {
        return scalar(QStringLiteral("SELECT count(*) FROM ") + from, params).toInt();
    }
    void exec(const QString &sql, const QVariantList &params = {})
    {
        dest.connection->execute(sql, params);
    }
    // Every row of a statement, columns joined by "|", Null as "NULL".
    QStringList tableRows(const QString &sql) { return dest.rows(sql); }

    ScratchDestination dest;
    ScriptedPrompt prompt;
    RecordingBar bar;

private:
    QTemporaryDir m_folder;
};
