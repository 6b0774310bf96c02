// Shared pieces of the schema file tests: fakes of the main window, the file
// dialog, the schema chooser and the load hooks; a fixture schema that uses
// every member the file stores; dumps of the schema in memory and on disk.
#pragma once

#include "seams.h"
#include "fakeports.h"
#include "schema/shemaports.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

#include <gtest/gtest.h>

namespace platform { class Connection; }

// "name|priority|object index" per row of the list, for comparisons.
QStringList describeRows(const ObjectListModel &list);

class RecordingMainForm final : public InstalledMainForm {
public:
    QString caption() const override { return windowCaption; }
    void setCaption(const QString &text) override { windowCaption = text; }
    void DrawInfo() override { calls << QStringLiteral("DrawInfo"); }
    void DrawMenu(int mode) override { calls << QStringLiteral("DrawMenu(%1)").arg(mode); }
    void SortByProirity() override { calls << QStringLiteral("SortByProirity"); }
    void ShowStatusProgress(const QString &text, qint16 count) override
    {
        calls << QStringLiteral("ShowStatusProgress(%1,%2)").arg(text).arg(count);
        progress = 0;
    }
    void HideStatusProgress() override { calls << QStringLiteral("HideStatusProgress"); }
    double progressValue() const override { return progress; }
    void setProgressValue(double value) override { progress = value; }
    void clearSchemaList() override { shemaList.clear(); }
    void addSchemaListItem(const QString &name, qint32 id) override
    {
        shemaList << QStringLiteral("%1=%2").arg(name).arg(id);
    }
    void setSchemaListText(const QString &text) override { shemaListText = text; }

    QString windowCaption;
    QStringList calls;
    double progress = 0;
    QStringList shemaList;
    QString shemaListText;
};

// frmAddItem in mode 2: runs a script against the file, then chooses a schema by name.
class FakeChooser final : public SchemaChooserPort {
public:
    FakeChooser() { setSchemaChooser(this); }
    ~FakeChooser() override { setSchemaChooser(nullptr); }
    qint32 chooseSchema() override;

    QString choose;                  // empty: closed without a choice
    qint32 chooseId = 0;             // chosen by SHEMA_ID when set
    std::function<void()> whileOpen; // runs while the chooser is shown
    QStringList listed;              // what FillShemaList gave it
    int shownCount = 0;
};

class FakeHooks final : public SchemaLoadHooks {
public:
    FakeHooks() { setSchemaLoadHooks(this); }
    ~FakeHooks() override { setSchemaLoadHooks(nullptr); }
    bool ConnectDest() override
    {
        ++connectCount;
        return onConnect ? onConnect() : connectResult;
    }
    void ShowShemaInfo() override { ++infoCount; }
    void PrepareConvertOnce() override { ++prepareCount; }

    bool connectResult = true;
    std::function<bool()> onConnect;  // connects for real when set
    int connectCount = 0;
    int infoCount = 0;
    int prepareCount = 0;
};

// Temporary folder, own key file, type tables and fakes for every test.
class SchemaFileTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString file(const QString &name) const { return m_dir.filePath(name); }
    // Forgets the loaded schema and its list rows, as a freshly started program.
    void forgetSchema();

    // Saves the loaded schema into a new file with Save As; expects success.
    void saveAsNew(const QString &path);
    // Chooses a schema of path by name through the open command; the
    // connection question is answered No.
    bool open(const QString &path, const QString &name);

    ScopedSecretKeyFile m_keyFile;
    ScopedAsideListFolder m_asideList;  // config/unfinished-saves of the folder
    ScopedSaveProbe saveProbe;  // failAt() installs through it
    QTemporaryDir m_dir;
    RecordingMainForm form;
    ScriptedFileDialog dialog;
    FakeChooser chooser;
    FakeHooks hooks;
};

// Builds the fixture schema named name in memory (replacing what was loaded).
void buildFixtureSchema(const QString &name);
// A large schema for the crash test: objects x fields, tag in every SQL text;
// connection settings empty.
void buildLargeSchema(const QString &name, int objects, int fields, const QString &tag);

// Every member of the loaded schema and its settings, one line each.
QStringList dumpSchema();
// Every row of the file's seven tables, one line each, in key order.
QStringList dumpFile(const QString &path);
// The SHEMA_ID of name in the file, 0 when none.
qint32 shemaIdIn(const QString &path, const QString &name);
// A connection of the test's own to the file.
std::shared_ptr<platform::Connection> openRaw(const QString &path);
