// Shared set-up of the run driver tests: a scratch program folder for the
// protocol files, a DBF source folder, objects built in memory, a plain object
// list, a progress window and a main window that record what happens, a
// destination that records the statements it is given, and the scripted prompt.
#pragma once

#include "seams.h"
#include "engine/conversiondispatch.h"
#include "engine/cprotokol.h"
#include "engine/enginestate.h"
#include "engine/routinesteps.h"
#include "engine/runconversion.h"
#include "platform/apperror.h"
#include "platform/connection.h"
#include "dbf/dbffile.h"
#include "platform/programfolder.h"
#include "platform/recordset.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "fakeports.h"
#include "scriptedprompt.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

// The main window: counts the message-loop runs and lets a test act in them.
class LoopForm final : public InstalledMainForm {
public:
    void doEvents() override
    {
        ++loops;
        if (onLoop)
            onLoop();
    }

    // A test that checks this after run() gets the number of doEvents calls since SetUp set it to
    // 0.
    int loops = 0;
    // May be left empty. The count is raised before the call, so the first time this runs it
    // already sees loops equal to 1.
    std::function<void()> onLoop;
};

// A destination that records statements and their values, and can refuse them.
class RecordingDestination final : public platform::Connection {
public:
    bool isOpen() const override { return open; }
    void close() override { open = false; }
    // The checks come before the recording: a closed connection throws first, then a set failWith
    // throws, and only an accepted statement reaches the lists. A refused statement therefore
    // leaves no trace in them.
    int execute(const QString &sql, const QVariantList &params) override
    {
        if (!open)
            throw platform::AppError(platform::Error::ConnectionClosed, QStringLiteral("Connection"));
        // An empty failWith means accept. Once a test sets a text, each later statement is refused
        // with it until the text is cleared.
        if (!failWith.isEmpty())
            throw platform::AppError(-1, QStringLiteral("ODBC"), failWith);
        statements.append(sql);
        // Both lists grow together, so values.at(i) belongs to statements.at(i), even when a
        // statement has no parameters.
        values.append(params);
        return 0;
    }
    // The query and its values are ignored and not recorded. Neither open nor failWith is
    // consulted, so those two switches affect execute only.
    std::unique_ptr<platform::Recordset> openRecordset(const QString &,
                                                       const QVariantList &) override
    {
        return std::make_unique<platform::MemoryRecordset>();
    }
    // A default QSqlDatabase is not valid, so code under test has to work through execute and
    // openRecordset.
    QSqlDatabase database() const override { return {}; }

    QStringList statements;
    QList<QVariantList> values;
    QString failWith;
    bool open = true;
};

// One call of a conversion routine or of RelateObjects, as a test saw it.
struct RoutineSeen {
    QString routine;
    // For RelateObjects this is the left object; the right one is part of other.
    QString object;
    int rows = 0;
    QString other;  // RelateObjects: the right object, kinds, keys
};

// Fixture that runs the real RunConversion against shared engine state filled by SetUp. The
// conversion routines and RelateObjects are replaced by recorders, so a test adds objects and
// relations, calls run(), then reads seen, destination, box or the files through contentOf.
class RunTest : public ::testing::Test {
protected:
    ScopedProgramFolder m_programFolder;  // reset when the test ends
    ScopedRoutineOverride m_routineOverride;
    ScopedRelateOverride m_relateOverride;

    void SetUp() override
    {
        m_root = std::make_unique<QTemporaryDir>();
        // A failed ASSERT leaves SetUp at once and skips the test body, but TearDown still runs.
        ASSERT_TRUE(m_root->isValid());
        // The list belongs to the shared schema state and is not built anew with the fixture, so
        // rows have to be dropped here.
        list.clear();
        process = RecordingProcessWindow();
        seen.clear();
        routineBody = nullptr;
        rowBody = nullptr;
        box.setText(QString());
        form.loops = 0;
        form.onLoop = nullptr;
        QDir root(m_root->path());
        ASSERT_TRUE(root.mkdir(QStringLiteral("program")));
        ASSERT_TRUE(root.mkdir(QStringLiteral("source")));
        m_programFolder.set(folder());
        // Three rows with two distinct codes: code 1 appears twice under different names, so
        // grouping by code has something to merge. The source folder must exist by now.
        writeSource(QStringLiteral("T"), {{"1", "один"}, {"1", "один-б"}, {"2", "два"}});

        auto protocol = std::make_shared<cProtokol>();
        protocol->setRichTextBox(&box);
        state::engine().objProtokol = protocol;
        // Slot 0 is a filler, so objects count from 1. The same holds for the relations below.
        state::schema().IObjects.resize(1);
        state::schema().DiagrRelations.resize(1);
        // The fixture keeps its own share, so a test can read the recorded statements even after
        // the engine has let go of the connection.
        destination = std::make_shared<RecordingDestination>();
        state::connections().cnnDest = destination;
        // This flag is separate from the connection: closing the recording destination changes its
        // open member and leaves the flag as it is.
        state::connections().bDestConnected = true;

        m_routineOverride.set([this](const QString &routine, engine::RunContext &context,
                                     platform::Recordset &rec, cIObject &obj, ProcBar &bar) {
            int rows = rec.recordCount();
            bar.setMin(0);
            bar.setValue(0);
            // One more than the row count: for 2 rows the maximum is 3.
            bar.setMax(rows + 1);
            // Recorded before routineBody runs, so the call is still seen when the body throws.
            seen.append({routine, obj.ObjectName(), rows, {}});
            if (routineBody)
                routineBody(routine, obj);
            // Every row is written unless a step of it failed, and finished, as
            // the routines finish theirs.
            while (!rec.eof()) {
                // Runs before the failure check, so a test can set context.counting.rowFailed here
                // to keep this row from being counted as written.
                if (rowBody)
                    rowBody(context, obj, rec);
                if (!context.counting.rowFailed)
                    engine::noteRowWrite(context);
                // Nothing else in this loop advances the record set, so the loop relies on
                // finishRow to reach the end.
                engine::finishRow(context, bar, rec);
            }
        });
        m_relateOverride.set([this](platform::Recordset &rec, cIObject &obj1, cIObject &obj2,
                                        const QString &group1, const QString &group2, qint16 nFK,
                                        qint16 nPK, ProcBar &) {
            // The last field joins right object, both groups and both keys, for example
            // "B|G1|G2|1|2" for keys 1 and 2.
            seen.append({QStringLiteral("RelateObjects"), obj1.ObjectName(), rec.recordCount(),
                         obj2.ObjectName() + '|' + group1 + '|' + group2 + '|'
                             + QString::number(nFK) + '|' + QString::number(nPK)});
        });
    }

    void TearDown() override
    {
        // The protocol was given the address of box, a member of this fixture, so the shared state
        // must be reset before the fixture is destroyed.
        state::resetAll();
        prompt.verifyDone();
    }

    QString folder() const { return m_root->filePath(QStringLiteral("program")); }
    QString sourceFolder() const { return m_root->filePath(QStringLiteral("source")); }

    void writeSource(const QString &table, const QList<QPair<QString, QString>> &rows)
    {
        const QString path = QDir(sourceFolder()).filePath(table + QStringLiteral(".dbf"));
        // Removing the old table lets a test call this again to replace the rows instead of adding
        // to them. A missing file is no problem, as the result is ignored.
        QFile::remove(path);
        platform::DbfField code, name;
        code.name = QStringLiteral("CODE");
        code.type = 'C';
        code.length = 10;
        name.name = QStringLiteral("NAME");
        name.type = 'C';
        name.length = 20;
        platform::DbfFile::create(path, {code, name}, 0xC9);
        platform::DbfFile file;
        file.open(path);
        QVector<QByteArray> records;
        for (const auto &row : rows)
            records.append(file.encodeRecord({row.first, row.second}, {true, true}));
        file.appendRecords(records);
    }

    // Adds a "Local" object reading table T with a row in the list; returns its index.
    qint16 addObject(const QString &name, const QString &kind, const QString &code,
                     bool checked = true, quint8 mode = 0)
    {
        auto obj = std::make_shared<cIObject>();
        obj->setObjectName(name);
        obj->setLocation(QStringLiteral("Local"));
        obj->setDestProperty(pcDestGroup, kind);
        obj->setDestProperty(pcDestCode, code);
        obj->setCMode(mode);
        obj->setCount(1);
        SourceTableRec &table = obj->tableRef(1);
        // All objects added here read the same file, so rewriting T changes the input of each of
        // them.
        table.SOURCE_PATH = QDir(sourceFolder()).filePath(QStringLiteral("T.dbf"));
        table.SOURCE_ITEM = QStringLiteral("T");
        table.SOURCE_TYPE = stDbf;
        obj->setPropertyCount(2);
        DestFieldRec &codeField = obj->fieldRef(1);
        codeField.SOURCE_TNAME = QStringLiteral("T");
        codeField.SOURCE_FNAME = QStringLiteral("CODE");
        // Positions follow the column order of writeSource and of the SELECT below: CODE is 1,
        // NAME is 2.
        codeField.SOURCE_FPOS = 1;
        codeField.PRIZNAK = prCode;
        DestFieldRec &nameField = obj->fieldRef(2);
        nameField.SOURCE_TNAME = QStringLiteral("T");
        nameField.SOURCE_FNAME = QStringLiteral("NAME");
        nameField.SOURCE_FPOS = 2;
        nameField.PRIZNAK = prName;
        obj->setSQL(QStringLiteral("SELECT T.CODE, MAX(T.NAME) AS NAME FROM T"));
        SchemaState &schema = state::schema();
        schema.IObjects.push_back(obj);
        // With the filler in slot 0, the last index is also the number of objects: the first
        // object makes the size 2 and gets index 1.
        schema.nIObjectCount = qint16(schema.IObjects.size() - 1);
        appendObjectRow(schema.nIObjectCount, checked);
        return schema.nIObjectCount;
    }

    cIObject &object(qint16 index) { return state::schema().object(index); }

    void addRelation(qint16 left, qint16 right, qint16 type, qint16 fk = 1, qint16 pk = 2)
    {
        DiagrRelation relation;
        relation.DGR_LOBJECT = left;
        relation.DGR_ROBJECT = right;
        relation.DGR_RTYPE = type;
        relation.DGR_FK = fk;
        relation.DGR_PK = pk;
        SchemaState &schema = state::schema();
        schema.DiagrRelations.push_back(relation);
        schema.nDiagrRelCount = qint16(schema.DiagrRelations.size() - 1);
    }

    // Names "report.txt" as the run command does, so the opening line has a file.
    void nameReport() { state::engine().objProtokol->setFileName(QStringLiteral("report.txt")); }

    void run() { RunConversion(list, process); }

    QString contentOf(const QString &name) const
    {
        // The marker keeps an absent file apart from an empty one, which gives an empty string.
        QFile file(QDir(folder()).filePath(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                              : QStringLiteral("<missing>");
    }

    QStringList seenRoutines() const
    {
        QStringList result;
        // Gives "routine:object" in call order, RelateObjects calls included; row counts and other
        // are left out.
        for (const RoutineSeen &call : seen)
            result.append(call.routine + ':' + call.object);
        return result;
    }

    // Expected protocol text for one object. Position 1 and name "A" give the line "1. A: объект
    // конв." between two lines of 80 dashes, then an empty line and the line about fetching the
    // records.
    static QString header(int position, const QString &name)
    {
        const QString dashes(80, '-');
        return "\n" + dashes + "\n" + QString::number(position) + ". " + name
               + ": объект конв.\n" + dashes + "\n\nПолучение набора записей из источника\n";
    }

    ScriptedPrompt prompt;
    StringSink box;
    ObjectListModel &list = state::schema().objectList();
    RecordingProcessWindow process;
    LoopForm form;
    std::shared_ptr<RecordingDestination> destination;
    QList<RoutineSeen> seen;
    // Runs once per routine call, before the first row; empty means nothing extra happens.
    std::function<void(const QString &, cIObject &)> routineBody;
    // Runs for each source row before the row is finished.
    std::function<void(engine::RunContext &, cIObject &, platform::Recordset &)> rowBody;

private:
    // Owns the scratch folder: destroying it deletes both subfolders and the files in them.
    std::unique_ptr<QTemporaryDir> m_root;
};
