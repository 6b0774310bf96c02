// The wizard window on the main-window fixture: a scratch program folder with
// the wizard's templates, a source folder, the folder dialog scripted, DBF
// fixture helpers, and a destination on the shared PostgreSQL test server.
#pragma once

#include "seams.h"
#include "dbftables.h"
#include "mainwindowfixture.h"
#include "objectrows.h"
#include "dbf/dbffile.h"
#include "platform/programfolder.h"
#include "platform/recordset.h"
#include "scratchdestination.h"
#include "schema/decl.h"
#include "testutil.h"
#include "ui/editors/modaldialog.h"
#include "wizards/frmwizard.h"
#include "wizards/wizard.h"
#include "wizards/wizardtemplates.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;
using wizard::frmWizard;

// A table file with the given fields and rows (values by field name).
inline void writeTable(const QString &path, const QVector<platform::DbfField> &fields,
                       const QList<FieldValues> &rows)
{
    writeDbfTable(path, fields, rows);
}

// Every record of a table as field (lower case) -> right-trimmed text.
inline QList<QMap<QString, QString>> readTable(const QString &path)
{
    platform::DbfFile file;
    file.open(path);
    QList<QMap<QString, QString>> out;
    for (quint32 r = 0; r < file.recordCount(); ++r) {
        if (file.isDeleted(r))
            continue;
        QMap<QString, QString> record;
        for (int f = 0; f < file.fields().size(); ++f)
            record[file.fields().at(f).name.toLower()] = wizard::valueText(file.recordValue(r, f));
        out.append(record);
    }
    return out;
}

class WizardWindowTest : public MainWindowFixture {
protected:
    ScopedProgramFolder m_programFolder;  // reset when the test ends

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        program = m_dir.filePath(QStringLiteral("prog"));
        source = m_dir.filePath(QStringLiteral("источник 1"));
        QDir().mkpath(program);
        QDir().mkpath(source);
        wizard::writeWizardTemplates(QDir(program).filePath(QStringLiteral("Source")));
        m_programFolder.set(program);
        wizard::state().reset();
        m_folderDialog.set([this](QWidget *) { return std::optional<QString>(folderChoice); });
        folderChoice = source;
    }

    void TearDown() override
    {
        m_wizard.reset();
        frmMain::removeInstalledCommands();
        wizard::state().reset();
        MainWindowFixture::TearDown();
    }

    QString src(const QString &name) const { return QDir(source).filePath(name); }

    // The box page 1 shows when the destination is not connected.
    void expectNoDestination()
    {
        prompt.expect({QStringLiteral("Не установлено соединение с приемником"),
                       QStringLiteral("Ошибка при запуске мастера"), PromptIcon::Exclamation,
                       PromptButtons::Ok},
                      PromptAnswer::Ok);
    }

    // A wizard for mode, as the menu entry opens it (page 1 shown).
    frmWizard &openWizard(int mode)
    {
        wizard::state().nWizardMode = mode;
        m_wizard = std::make_unique<frmWizard>(&form());
        return *m_wizard;
    }
    frmWizard &wizardWindow() { return *m_wizard; }

    // The destination with the converter's server part, made current; false
    // (and the test skipped) without the PostgreSQL test server.
    bool useDestination()
    {
        m_dest = std::make_unique<ScratchDestination>();
        if (!m_dest->available())
            return false;
        m_dest->makeCurrent();
        return true;
    }
    ScratchDestination &dest() { return *m_dest; }
    void exec(const QString &sql, const QVariantList &params = {})
    {
        m_dest->connection->execute(sql, params);
    }

    // JOP.dbf with rows of (deb, deb_d, kre, kre_d, kek) and the other fields.
    void writeJournal(const QList<FieldValues> &rows)
    {
        QVector<platform::DbfField> fields{
            dbfField("docp_id", 'N', 10), dbfField("zap_n", 'N', 10),
            dbfField("vid_dok", 'C', 5),  dbfField("nm_dok", 'C', 50),
            dbfField("n_dok", 'C', 10),   dbfField("undok", 'C', 10),
            dbfField("data_op", 'D', 8),  dbfField("sum", 'N', 15, 2),
            dbfField("sod", 'C', 254)};
        for (const char *name : {"kek", "deb", "deb_d", "kre", "kre_d", "k_fuk", "k_org",
                                 "k_urg", "k_vsd", "tabnum", "modp3", "ist"})
            fields << dbfField(name, 'C', 10);
        writeTable(src(QStringLiteral("JOP.dbf")), fields, rows);
    }

    ScriptedPrompt &script() { return prompt; }

    QString program;
    QString source;
    QString folderChoice;

private:
    QTemporaryDir m_dir;
    ScopedSeam<std::function<std::optional<QString>(QWidget *)>> m_folderDialog{
        frmWizard::folderDialog()};
    std::unique_ptr<frmWizard> m_wizard;
    std::unique_ptr<ScratchDestination> m_dest;
};

// The wizard window on a destination: skipped without the PostgreSQL test server;
// the wizard's source folder is source. A fixture prepares the rest in prepare(),
// which runs only when the test is not skipped.
class DestinationWizardTest : public WizardWindowTest {
protected:
    void SetUp() override
    {
        WizardWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        if (!useDestination())
            GTEST_SKIP() << dest().skipReason().toStdString();
        wizard::state().strSourcePath = source;
        prepare();
    }

    virtual void prepare() {}

    // Opens the wizard for mode and goes on to page 3 with the new-table option.
    frmWizard &toPage3(int mode)
    {
        frmWizard &w = openWizard(mode);
        w.fldYear->setText(QStringLiteral("2006"));
        w.btnNext->click();
        w.btnNext->click();
        EXPECT_EQ(w.shownPage(), 3);
        return w;
    }

    // The rows of a destination query, cells joined by '|' (Null as an empty cell).
    QStringList destinationRows(const QString &sql)
    {
        QStringList rows;
        auto rs = dest().connection->openRecordset(sql);
        for (; !rs->eof(); rs->moveNext()) {
            QStringList cells;
            for (int c = 0; c < rs->fieldCount(); ++c)
                cells << rs->value(c).toString();
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }
};
