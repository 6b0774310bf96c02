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
#include "scratchdestination.h"
#include "scriptedprompt.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Prepares the shared engine state that a conversion works on and builds its input in memory.
// makeObject turns each FieldSpec into one field of a conversion object, and rows supplies the
// source data as a recordset. DictionTest makes the scratch destination current and installs a new
// converter before it prepares the commands, then sets up the protocol. Afterwards a test reads
// the destination through the query helpers and the protocol through takeLines.
struct FieldSpec {
    QString code;
    qint16 pos = 0;          // SELECT column, 0: not output
    quint8 mark = prNone;
    QString source = QString();
};

// Records the bar's range and value.
class RecordingBar final : public ProcBar {
public:
    void setMin(int value) override { min = value; }
    void setMax(int value) override { max = value; }
    int value() const override { return current; }
    void setValue(int value) override { current = value; }

    // Starting at -1 lets a test tell a bar that was never touched from one set to 0.
    int min = -1;
    int max = -1;
    int current = -1;
};

// Builds a local object whose item name comes from its code: itemCode "7" gives "Пункт 7". Each
// number in options is switched on. No source table or SQL is set.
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
        // Object fields count from 1 and the specs from 0, so fields[0] fills field 1.
        DestFieldRec &field = obj->fieldRef(qint16(i + 1));
        field.CODE = fields[i].code;
        field.SOURCE_FPOS = fields[i].pos;
        field.PRIZNAK = fields[i].mark;
        field.SOURCE_FNAME = fields[i].source;
        field.SOURCE_TNAME = QStringLiteral("t");
    }
    return obj;
}

// Each inner vector is one row in the order of columns. Every column is declared adVarChar,
// whatever type its QVariant values have.
inline std::unique_ptr<platform::MemoryRecordset> rows(const QStringList &columns,
                                                       const QVector<QVector<QVariant>> &data)
{
    QVector<platform::MemoryRecordset::Column> cols;
    for (const QString &column : columns)
        cols.append({column, platform::adVarChar});
    return std::make_unique<platform::MemoryRecordset>(cols, data);
}

class DictionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so without a destination none of the state below is set
        // and the test body doesn't run.
        if (!dest.available())
            GTEST_SKIP() << dest.skipReason().toStdString();
        dest.makeCurrent();
        state::engine().objConvert = std::make_shared<cConvert>();
        PrepareConvertOnce();
        ASSERT_TRUE(state::engine().bCommandsPrepared);
        ASSERT_TRUE(m_folder.isValid());
        // The folder is set before the protocol gets its file name, because takeLines looks for
        // test.txt in m_folder.
        platform::setProgramFolder(m_folder.path());
        state::engine().objProtokol = std::make_shared<cProtokol>();
        state::engine().objProtokol->setFileName(QStringLiteral("test.txt"));
    }

    // Also runs after a skipped SetUp, so it must not rely on the converter or the protocol.
    void TearDown() override
    {
        platform::setProgramFolder(QString());
        prompt.verifyDone();
    }

    // Valid only once SetUp has installed the converter; replacing objConvert can leave an earlier
    // reference dangling.
    cConvert &convert() { return *state::engine().objConvert; }

    // The protocol file's lines; starts a new file for what follows.
    QStringList takeLines()
    {
        QFile file(QDir(m_folder.path()).filePath(QStringLiteral("test.txt")));
        QStringList lines;
        if (file.open(QIODevice::ReadOnly)) {
            const QString text = QString::fromUtf8(file.readAll());
            // "a\r\nb\r\n" splits into "a\r", "b\r" and an empty tail; dropping the tail and the
            // carriage returns leaves "a" and "b". A file that can't be opened gives an empty
            // list.
            lines = text.split(QLatin1Char('\n'));
            if (!lines.isEmpty() && lines.last().isEmpty())
                lines.removeLast();
            for (QString &line : lines)
                if (line.endsWith(QLatin1Char('\r')))
                    line.chop(1);
        }
        state::engine().objProtokol->setFileName(QStringLiteral("test.txt"));
        return lines;
    }

    // First column of the first row, or an invalid QVariant when the query returns no rows.
    QVariant scalar(const QString &sql, const QVariantList &params = {})
    {
        auto rs = dest.connection->openRecordset(sql, params);
        return rs->eof() ? QVariant() : rs->value(0);
    }
    // Takes what follows FROM, not a whole query, so a condition can be added: "convert_table
    // WHERE link = ?".
    int count(const QString &sql, const QVariantList &params = {})
    {
        return scalar(QStringLiteral("SELECT count(*) FROM ") + sql, params).toInt();
    }
    void exec(const QString &sql, const QVariantList &params = {})
    {
        dest.connection->execute(sql, params);
    }
    // LINK of the key-map row of a key written by object name.
    int keyLink(const QString &object, const QString &key)
    {
        // With repeated keys the row with the lowest id wins. A missing key gives 0, because an
        // invalid QVariant converts to 0, so 0 alone doesn't prove that a row exists.
        return scalar(QStringLiteral("SELECT link FROM convert_table WHERE i_object = ? AND "
                                     "fieldorigvalue1 = ? ORDER BY id LIMIT 1"),
                      {object, key})
            .toInt();
    }

    ScratchDestination dest;
    ScriptedPrompt prompt;
    RecordingBar bar;

private:
    QTemporaryDir m_folder;
};
