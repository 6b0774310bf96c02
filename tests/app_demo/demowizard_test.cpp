// The wizard demo: the АКСИОК and 1С folders as written, and the demo
// destination's rows (demo/destination/demo.sql) giving every picker of the
// wizard something to list.
#include "app/demobuilder.h"
#include "engine/enginestate.h"
#include "dbf/dbffile.h"
#include "platform/recordset.h"
#include "scratchdestination.h"
#include "testutil.h"
#include "wizards/gridediting.h"
#include "wizards/wizard.h"
#include "wizards/wizardsteps.h"
#include "wizards/wizardtemplates.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checks the wizard's demo data from both ends: the DBF folders that writeSources() produces, and
// the destination rows that demo.sql inserts. The folder test reads the files back through DbfFile
// and compares them cell by cell with the tables they were written from. The destination tests
// share a fixture that executes the script in a scratch database, then open the wizard's pickers
// or insert rows of their own. That fixture makes its connection the current one, because the
// picker calls take no connection as an argument.
TEST(DemoWizardFolders, HoldTheUnloadsAndEmptyTransferFiles)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("sources"));
    demo::writeSources(folder);
    const struct {
        QString sub;
        const QVector<demo::SourceTable> &tables;
        QStringList files;
        quint8 codePage;
    } cases[] = {
        {demo::kAksiokFolder, demo::aksiokTables(),
         {"1c_prov.dbf", "1c_rest.dbf", "JOP.dbf", "s_prov.dbf"}, 0x65},
        {demo::kOneCFolder, demo::oneCTables(),
         {"1c_prov.dbf", "1c_rest.dbf", "prov_ki.dbf", "ps01.dbf", "s_prov.dbf", "saldo.dbf",
          "sotr.dbf"},
         0xC9},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sub.toStdString());
        const QDir sub(QDir(folder).filePath(c.sub));
        QStringList files = sub.entryList(QDir::Files);
        // The lists are compared as wholes, so the order must not depend on how the directory is
        // listed.
        files.sort(Qt::CaseInsensitive);
        EXPECT_EQ(files, c.files);
        for (const demo::SourceTable &table : c.tables) {
            platform::DbfFile file;
            file.open(sub.filePath(table.fileName));
            EXPECT_EQ(file.codePageMark(), c.codePage) << table.fileName.toStdString();
            // Stops the test on a mismatch, because the loop below uses the file's record number
            // as an index into table.rows.
            ASSERT_EQ(file.recordCount(), quint32(table.rows.size()));
            for (quint32 r = 0; r < file.recordCount(); ++r) {
                for (int f = 0; f < table.fields.size(); ++f) {
                    // The wanted value or the field type picks the comparison: dates as dates, 'N'
                    // fields as doubles, the rest as text. Character fields in a DBF are padded
                    // with spaces to their width, so the text read back is trimmed first.
                    const QVariant wanted = table.rows.at(r).at(f);
                    const QVariant got = file.recordValue(r, f);
                    if (wanted.typeId() == QMetaType::QDate)
                        EXPECT_EQ(got.toDate(), wanted.toDate());
                    else if (table.fields.at(f).type == 'N')
                        EXPECT_DOUBLE_EQ(got.toDouble(), wanted.toDouble());
                    else
                        EXPECT_EQ(got.toString().trimmed(), wanted.toString());
                }
            }
        }
        // These names are not source tables with rows to compare; the files have to exist and
        // open, with no records in them.
        for (const char *name : {"s_prov.dbf", "1c_rest.dbf", "1c_prov.dbf"}) {
            platform::DbfFile file;
            file.open(sub.filePath(QString::fromLatin1(name)));
            EXPECT_EQ(file.recordCount(), 0u) << name;
        }
    }
    // The one dictionary file of the 1С unload is the one the wizard's table names.
    bool named = false;
    for (const wizard::TemplateTable &t : wizard::wizardTemplates()) {
        if (t.fileName != QStringLiteral("1c_vygr.dbf"))
            continue;
        // Column 0 holds the dictionary's caption and column 1 the file name without its
        // extension, so "sotr" stands for the sotr.dbf expected above. One matching row is enough.
        for (const auto &row : t.rows)
            named |= row.at(0).toString() == QStringLiteral("Сотрудники")
                     && row.at(1).toString() == QStringLiteral("sotr");
    }
    EXPECT_TRUE(named);
}

class DemoWizardDestination : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!dest.available())
            GTEST_SKIP() << dest.skipReason().toStdString();
        dest.makeCurrent();
        QFile file(QDir(testutil::repoDir()).filePath(QStringLiteral("demo/destination/demo.sql")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(file.readAll());
        // Comment lines go before the split, since a comment ending in a semicolon would otherwise
        // be cut as a statement. The multiline option lets ^ match at the start of every line; a
        // comment that follows code on the same line is not removed.
        text.remove(QRegularExpression(QStringLiteral("^--[^\n]*\n"),
                                       QRegularExpression::MultilineOption));
        // A statement ends at a semicolon directly followed by a line feed, so "A;\nB;\n" gives A
        // and B. A semicolon inside a line does not split, but a statement in demo.sql must not
        // have an inner line that ends in one.
        for (const QString &statement : text.split(QStringLiteral(";\n"), Qt::SkipEmptyParts)) {
            if (!statement.trimmed().isEmpty())
                dest.connection->execute(statement.trimmed());
        }
    }
    // Also runs after a skipped SetUp.
    void TearDown() override { state::resetAll(); }

    // The rows of a picker's list; its captions are the operator's words.
    int count(std::unique_ptr<platform::Recordset> rs)
    {
        // Checked here so that each list opened through count() is held to two columns.
        EXPECT_EQ(rs->fieldCount(), 2);
        // The pattern allows Cyrillic letters, dots and spaces, so a raw column name such as
        // "code" fails. The letters Ё and ё lie outside the ranges А-Я and а-я and would fail too.
        for (int f = 0; f < rs->fieldCount(); ++f) {
            const QString caption = rs->fieldName(f);
            EXPECT_TRUE(caption.contains(QRegularExpression(QStringLiteral("^[А-Яа-я. ]+$"))))
                << caption.toStdString();
        }
        int n = 0;
        // Counting moves the recordset to its end; count() owns it, and it is gone on return.
        for (; !rs->eof(); rs->moveNext())
            ++n;
        return n;
    }

    ScratchDestination dest;
};

TEST_F(DemoWizardDestination, EveryPickerListsSomething)
{
    EXPECT_EQ(wizard::ReadAccList70()->rowCount(), 4);

    using wizard::PickerKind;
    using wizard::PickerRequest;
    // This picker takes one argument, the account, and a list with at least one row is enough.
    for (const char *account : {"1.201.11", "1.302.11", "1.302.21", "1.401.20"}) {
        PickerRequest request;
        request.kind = PickerKind::Osgu;
        request.arguments = {QString::fromLatin1(account)};
        EXPECT_GT(count(wizard::OpenPickerList(request)), 0) << account;
    }
    // The operations of the demo journal, mapped to the demo's sub-accounts.
    for (const auto &pair : {std::pair{"1.401.20", "1.302.11"}, std::pair{"1.401.20", "1.302.21"},
                             std::pair{"1.302.11", "1.201.11"}}) {
        PickerRequest request;
        request.kind = PickerKind::EconOper;
        request.arguments = {QString::fromLatin1(pair.first), QString::fromLatin1(pair.second)};
        // Exactly one row per pair: none would leave the picker empty, and two would mean the demo
        // maps the pair twice.
        EXPECT_EQ(count(wizard::OpenPickerList(request)), 1) << pair.first << " " << pair.second;
    }
    // Every analytic whose values are mapped on page 5 (prizn_sop 1 in teln_ap).
    QStringList mapped;
    for (const wizard::TemplateTable &t : wizard::wizardTemplates()) {
        if (t.fileName != QStringLiteral("teln_ap.dbf"))
            continue;
        // Column 3 carries the flag and column 2 the code of the analytic, which becomes the
        // request's analyticCode.
        for (const auto &row : t.rows) {
            if (row.at(3).toInt() == 1)
                mapped << row.at(2).toString();
        }
    }
    // Keeps the loop below from passing with nothing to check, as it would if the template were
    // renamed or its flags changed.
    EXPECT_EQ(mapped.size(), 7);
    for (const QString &code : mapped) {
        PickerRequest request;
        request.kind = PickerKind::DictValue;
        request.analyticCode = code;
        EXPECT_GT(count(wizard::OpenPickerList(request)), 0) << code.toStdString();
    }
}

// The demo's rows carry LINKs of their own (9001-9004); a row the destination adds
// afterwards gets a LINK past them, so a large demo dictionary meets none of them.
TEST_F(DemoWizardDestination, NewRowsGetLinksPastTheDemoRows)
{
    struct Case {
        const char *table;
        const char *key;  // the column the new row is found by
        const char *insert;
    };
    // None of the inserts names the link column, so the destination assigns the value under test.
    const Case cases[] = {
        {"s_accounts", "code", "INSERT INTO s_accounts (code, name) VALUES ('new', 'Новый')"},
        {"person", "fm", "INSERT INTO person (fm) VALUES ('new')"},
        {"empl", "tab", "INSERT INTO empl (tab) VALUES ('new')"},
        {"diction", "code", "INSERT INTO diction (object, code, name) VALUES (300, 'new', 'Новый')"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        const QString table = QString::fromLatin1(c.table);
        // Read before the insert, since afterwards the maximum would include the new row.
        auto before = dest.connection->openRecordset("SELECT max(link) FROM " + table);
        ASSERT_FALSE(before->eof());
        const int demoMax = before->value(0).toInt();
        before->close();
        // max() over an empty table gives a null, which toInt() turns into 0, and then a new link
        // of 1 would pass as larger. This check shows that the table does hold demo rows.
        EXPECT_GE(demoMax, 9002);
        dest.connection->execute(QString::fromLatin1(c.insert));
        // The new row is found again by its key value 'new', which the inserts above put into the
        // column named in c.key.
        auto added = dest.connection->openRecordset("SELECT link FROM " + table + " WHERE "
                                                    + QString::fromLatin1(c.key) + " = 'new'");
        ASSERT_FALSE(added->eof());
        EXPECT_GT(added->value(0).toInt(), demoMax);
    }
}

}  // namespace
