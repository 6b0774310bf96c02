// A fixture for engine tests on a scratch destination: the server part with
// prepared commands, a protocol file "test.txt" in a scratch program folder,
// the scripted prompt and a recording progress bar.
#pragma once

#include "engine/cconvert.h"
#include "engine/cprotokol.h"
#include "engine/enginestate.h"
#include "engine/preparecommands.h"
#include "engine/procbar.h"
#include "platform/programfolder.h"
#include "platform/recordset.h"
#include "platform/variantvalue.h"
#include "scratchdestination.h"
#include "scriptedprompt.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Records the bar's range and value.
class RecordingBar final : public ProcBar {
public:
    void setMin(int value) override { min = value; }
    void setMax(int value) override { max = value; }
    int value() const override { return current; }
    void setValue(int value) override { current = value; }

    int min = -1;
    int max = -1;
    int current = -1;
};

class EngineDestinationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!dest.available())
            GTEST_SKIP() << dest.skipReason().toStdString();
        dest.makeCurrent();
        state::engine().objConvert = std::make_shared<cConvert>();
        PrepareConvertOnce();
        ASSERT_TRUE(state::engine().bCommandsPrepared);
        ASSERT_TRUE(m_folder.isValid());
        platform::setProgramFolder(m_folder.path());
        state::engine().objProtokol = std::make_shared<cProtokol>();
        state::engine().objProtokol->setFileName(QStringLiteral("test.txt"));
    }

    void TearDown() override
    {
        platform::setProgramFolder(QString());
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
    QStringList tableRows(const QString &sql)
    {
        QStringList result;
        auto rs = dest.connection->openRecordset(sql);
        for (; !rs->eof(); rs->moveNext()) {
            QStringList cells;
            for (int c = 0; c < rs->fieldCount(); ++c) {
                const QVariant v = rs->value(c);
                cells << (platform::isNullValue(v) ? QStringLiteral("NULL") : v.toString());
            }
            result << cells.join(QLatin1Char('|'));
        }
        return result;
    }

    ScratchDestination dest;
    ScriptedPrompt prompt;
    RecordingBar bar;

private:
    QTemporaryDir m_folder;
};
