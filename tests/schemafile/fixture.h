// Shared pieces of the schema file tests: fakes of the main window, the file
// dialog, the schema chooser and the load hooks; a fixture schema that uses
// every member the file stores; dumps of the schema in memory and on disk.
#pragma once

#include "schema/mainformport.h"
#include "schema/objectlistport.h"
#include "schema/shemaports.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

#include <gtest/gtest.h>

namespace platform { class Connection; }

class RecordingObjectList final : public ObjectListPort {
public:
    struct Row {
        QString key, text, subItem;
        qint16 tag = 0;
        bool checked = false;
    };
    int rowCount() const override { return rows.size(); }
    void insertRow(int position, const QString &key, const QString &text, int,
                   const QString &subItem, qint16 tag) override
    {
        rows.insert(position - 1, Row{key, text, subItem, tag, false});
    }
    void removeRow(int position) override { rows.removeAt(position - 1); }
    void clear() override { rows.clear(); }
    QString rowKey(int p) const override { return rows.at(p - 1).key; }
    QString rowText(int p) const override { return rows.at(p - 1).text; }
    void setRowText(int p, const QString &t) override { rows[p - 1].text = t; }
    QString rowSubItem(int p) const override { return rows.at(p - 1).subItem; }
    void setRowSubItem(int p, const QString &t) override { rows[p - 1].subItem = t; }
    qint16 rowTag(int p) const override { return rows.at(p - 1).tag; }
    void setRowTag(int p, qint16 tag) override { rows[p - 1].tag = tag; }
    bool rowChecked(int p) const override { return rows.at(p - 1).checked; }
    void setRowChecked(int p, bool c) override { rows[p - 1].checked = c; }
    void selectRow(int p) override { selected = p; }
    int selectedRow() const override { return selected; }
    void setFocus() override {}

    // "text|priority|tag" per row, for comparisons.
    QStringList describe() const;

    QList<Row> rows;
    int selected = 0;
};

class RecordingMainForm final : public MainFormPort {
public:
    RecordingMainForm() { setMainForm(this); }
    ~RecordingMainForm() override { setMainForm(nullptr); }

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
    void clearShemaList() override { shemaList.clear(); }
    void addShemaListItem(const QString &name, qint32 id) override
    {
        shemaList << QStringLiteral("%1=%2").arg(name).arg(id);
    }
    void setShemaListText(const QString &text) override { shemaListText = text; }
    ObjectListPort &objectList() override { return list; }
    void doEvents() override {}

    QString windowCaption;
    QStringList calls;
    double progress = 0;
    QStringList shemaList;
    QString shemaListText;
    RecordingObjectList list;
};

// The common dialog: answers with the next scripted file name ("" = cancel).
class FakeDialog final : public CommonDialogPort {
public:
    void setFileName(const QString &name) override { current = name; }
    QString fileName() const override { return current; }
    void setFilter(const QString &text) override { filter = text; }
    void ShowOpen() override { answer(QStringLiteral("open")); }
    void ShowSave() override { answer(QStringLiteral("save")); }

    QStringList answers;
    QStringList shown;
    QString filter;
    QString current;

private:
    void answer(const QString &kind)
    {
        shown << kind;
        current = answers.isEmpty() ? QString() : answers.takeFirst();
    }
};

// frmAddItem in mode 2: runs a script against the file, then chooses a schema by name.
class FakeChooser final : public ShemaChooserPort {
public:
    FakeChooser() { setShemaChooser(this); }
    ~FakeChooser() override { setShemaChooser(nullptr); }
    void ShowModal() override;

    QString choose;                  // empty: closed without a choice
    qint32 chooseId = 0;             // chosen by SHEMA_ID when set
    std::function<void()> whileOpen; // runs while the chooser is shown
    QStringList listed;              // what FillShemaList gave it
    int shownCount = 0;
};

class FakeHooks final : public ShemaLoadHooks {
public:
    FakeHooks() { setShemaLoadHooks(this); }
    ~FakeHooks() override { setShemaLoadHooks(nullptr); }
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
class ShemaFileTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString file(const QString &name) const { return m_dir.filePath(name); }
    // Forgets the loaded schema and its list rows, as a freshly started program.
    void forgetShema();

    // Saves the loaded schema into a new file with Save As; expects success.
    void saveAsNew(const QString &path);
    // Chooses a schema of path by name through the open command; the
    // connection question is answered No.
    bool open(const QString &path, const QString &name);

    QTemporaryDir m_dir;
    RecordingMainForm form;
    FakeDialog dialog;
    FakeChooser chooser;
    FakeHooks hooks;
};

// Builds the fixture schema named name in memory (replacing what was loaded).
void buildFixtureShema(const QString &name);
// A large schema for the crash test: objects x fields, tag in every SQL text;
// connection settings empty.
void buildLargeShema(const QString &name, int objects, int fields, const QString &tag);

// Every member of the loaded schema and its settings, one line each.
QStringList dumpShema();
// Every row of the file's seven tables, one line each, in key order.
QStringList dumpFile(const QString &path);
// The SHEMA_ID of name in the file, 0 when none.
qint32 shemaIdIn(const QString &path, const QString &name);
// A connection of the test's own to the file.
std::shared_ptr<platform::Connection> openRaw(const QString &path);
