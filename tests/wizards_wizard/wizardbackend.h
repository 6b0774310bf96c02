// The wizard back end's test fixture: a scratch program folder with the
// templates, a source folder, DBF writers and readers, a recording progress.
#pragma once

#include "seams.h"
#include "platform/apperror.h"
#include "dbf/dbffile.h"
#include "dbf/dbffolderconnection.h"
#include "platform/errortext.h"
#include "platform/programfolder.h"
#include "scriptedprompt.h"
#include "testutil.h"
#include "wizards/transferfiles.h"
#include "wizards/wizard.h"
#include "wizards/wizardgrid.h"
#include "wizards/wizardtemplates.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wizard;
using platform::DbfField;
using platform::DbfFile;
using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;
using platform::PromptRequest;


namespace wizardtest {

// Small builders describe DBF fields, and table helpers write rows keyed by field name and read
// them back as text maps that a test can compare with an expected map. The fixture underneath
// gives each test a temporary program folder with templates and a separate source folder, then
// points the shared wizard state at the latter. SetUp must have run before the fixture's path and
// table helpers are used.
inline DbfField C(const char *name, int length)
{
    DbfField f;
    f.name = QString::fromLatin1(name);
    f.type = 'C';
    f.length = length;
    return f;
}

inline DbfField N(const char *name, int length, int decimals = 0)
{
    DbfField f = C(name, length);
    f.type = 'N';
    f.decimals = decimals;
    return f;
}

inline DbfField D(const char *name)
{
    // A DBF date is stored as eight characters, YYYYMMDD, so the caller gives no length.
    DbfField f = C(name, 8);
    f.type = 'D';
    return f;
}

using Row = QMap<QString, QVariant>;

// Appends rows (values by field name, others blank) to an existing table file.
inline void appendRows(const QString &path, const QList<Row> &rows)
{
    DbfFile file;
    file.open(path);
    QVector<QByteArray> records;
    for (const Row &row : rows) {
        // Both vectors run parallel to the table's field list; the flag tells a supplied value
        // from a field left blank.
        QVector<QVariant> values(file.fields().size());
        QVector<bool> set(file.fields().size(), false);
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            const int index = file.fieldIndex(it.key());
            // EXPECT does not stop the function, so an unknown name is reported and then skipped
            // before it can index the vectors with a negative number.
            EXPECT_GE(index, 0) << it.key().toStdString();
            if (index < 0)
                continue;
            values[index] = it.value();
            set[index] = true;
        }
        records.append(file.encodeRecord(values, set));
    }
    file.appendRecords(records);
}

inline void writeTable(const QString &path, const QVector<DbfField> &fields, const QList<Row> &rows)
{
    DbfFile::create(path, fields, 0xC9);
    appendRows(path, rows);
}

// Every record of a table: field name (lower case) -> value as right-trimmed text.
inline QList<QMap<QString, QString>> readBack(const QString &path)
{
    DbfFile file;
    file.open(path);
    QList<QMap<QString, QString>> out;
    for (quint32 r = 0; r < file.recordCount(); ++r) {
        // Skipped records leave no gap: if record 1 of records 0 to 2 is deleted, entry 1 of the
        // result is record 2.
        if (file.isDeleted(r))
            continue;
        QMap<QString, QString> rec;
        for (int f = 0; f < file.fields().size(); ++f)
            rec[file.fields().at(f).name.toLower()] = valueText(file.recordValue(r, f));
        out.append(rec);
    }
    return out;
}

// A record of the table's layout with every field empty, then the given values.
inline QMap<QString, QString> expected(const QString &path, const QMap<QString, QString> &values)
{
    DbfFile file;
    file.open(path);
    QMap<QString, QString> rec;
    for (const DbfField &f : file.fields())
        rec[f.name.toLower()] = QString();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Keys must be lower case, because the map is case-sensitive: "SUM" fails here where "sum"
        // passes. The failure doesn't stop the loop, and the next line still adds the unknown key.
        EXPECT_TRUE(rec.contains(it.key())) << it.key().toStdString();
        rec[it.key()] = it.value();
    }
    return rec;
}

// Setters overwrite, so a test sees just the last value of each property, while events
// accumulates. The initial -1 in max and value distinguishes "not set" from a real 0.
class RecordingProgress final : public BuildProgressPort {
public:
    void setInfoCaption(const QString &text) override { caption = text; }
    void setInfoVisible(bool visible) override { infoVisible = visible; }
    void setProgressVisible(bool visible) override { barVisible = visible; }
    void setProgressMax(int max) override { this->max = max; }
    void setProgressValue(int value) override { this->value = value; }
    int progressValue() const override { return value; }
    void doEvents() override { ++events; }

    QString caption;
    bool infoVisible = false;
    bool barVisible = false;
    int max = -1;
    int value = -1;
    int events = 0;
};

class WizardTest : public ::testing::Test {
protected:
    ScopedProgramFolder m_programFolder;  // reset when the test ends

    void SetUp() override
    {
        // A failure here leaves SetUp at once, and GoogleTest then skips the test body.
        ASSERT_TRUE(dir.isValid());
        program = dir.filePath(QStringLiteral("prog"));
        source = dir.filePath(QStringLiteral("data folder"));
        QDir().mkpath(program);
        QDir().mkpath(source);
        writeWizardTemplates(QDir(program).filePath(QStringLiteral("Source")));
        m_programFolder.set(program);
        state().reset();
        InitWizardInfo();
        // Assigned after the reset and InitWizardInfo, so neither can overwrite it.
        state().strSourcePath = source;
    }
    void TearDown() override
    {
        // The state outlives the fixture object, so it is cleared to keep one test's settings out
        // of the next.
        state().reset();
    }

    QString src(const QString &name) const { return QDir(source).filePath(name); }

    // A failed ASSERT returns from this helper only; the calling test carries on with its next
    // statement.
    void openDbf() { ASSERT_TRUE(OpenDbfConnection(source)); }

    // 1c_sbs.dbf from its template with the given rows, and the analytics list.
    void make1cSbs(const QList<Row> &rows)
    {
        // The copy comes first because appendRows opens an existing table and doesn't create one.
        CopyTemplate(QStringLiteral("1c_sbs.dbf"));
        CopyTemplate(QStringLiteral("teln_ap.dbf"));
        appendRows(src(QStringLiteral("1c_sbs.dbf")), rows);
    }

    QTemporaryDir dir;
    QString program;
    QString source;
    ScriptedPrompt prompt;
};

}  // namespace wizardtest
