// The 1C analytics matcher on a tiny unload: the chain account -> kind -> code
// per level, broken chains that keep their fields, the choice of files, Cancel
// and a failure half-way.
#include "seams.h"
#include "toolsfixture.h"

#include "dbf/dbffile.h"
#include "dbf/dbffolderconnection.h"
#include "platform/recordset.h"
#include "schema/decl.h"
#include "wizards/analytics1c.h"
#include "wizards/toolcommands.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;
using wizard::frm1C_Teln;

namespace {

// Runs the 1C analytics command on a small DBF folder written anew for every test, then compares
// the files. SetUp() lays down the chart ps01, the kind table acc_ap1C and the two target files.
// run() scripts the folder dialog and the modal dialog, calls the menu handler and checks the
// prompt script, so an expected message has to be queued before run(). Tests read back records to
// see which codes were written and raw bytes to prove that a file was left alone. The last test
// compares the command with a plain record-by-record matching on a copy of the folder.
const platform::PromptRequest kDone{QStringLiteral("Процесс сопоставления аналитики завершен"),
                                    QStringLiteral("Ворсент"), PromptIcon::Information,
                                    PromptButtons::Ok};

class Analytics1CTest : public ToolsTest {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        folder = path(QStringLiteral("1c"));
        // A01: kinds KA, empty, KB; B02: kind KX (not in acc_ap1C), KB, KA.
        writeDbf(folder + "/ps01.dbf",
                 {dbfField("code", 'C', 10), dbfField("subk1", 'C', 10),
                  dbfField("subk2", 'C', 10), dbfField("subk3", 'C', 10)},
                 {{{"code", "A01"}, {"subk1", "KA"}, {"subk2", ""}, {"subk3", "KB"}},
                  {{"code", "B02"}, {"subk1", "KX"}, {"subk2", "KB"}, {"subk3", "KA"}},
                  {{"code", "A01"}, {"subk1", "KB"}, {"subk2", "KB"}, {"subk3", "KB"}}});
        // The repeated keys matter: KA gives EMP first and LATER second, and ps01 holds A01 twice.
        // A look-up that took the last row would put LATER or a wrong NOMEN where EMP is expected.
        writeDbf(folder + "/acc_ap1C.dbf", {dbfField("code1C", 'C', 10), dbfField("code", 'C', 10)},
                 {{{"code1C", "KA"}, {"code", "EMP"}},
                  {{"code1C", "KB"}, {"code", "NOMEN"}},
                  {{"code1C", "KA"}, {"code", "LATER"}}});
        writeProv(true);
        // One balance has an account that ps01 lacks and one has an account it knows, so a single
        // run shows both a kept and a changed record.
        writeDbf(folder + "/saldo.dbf",
                 {dbfField("Schet", 'C', 10), dbfField("TELN1", 'C', 10),
                  dbfField("TELN2", 'C', 10), dbfField("TELN3", 'C', 10)},
                 {{{"Schet", "ZZZ"}, {"TELN1", "s1"}, {"TELN2", "s2"}, {"TELN3", "s3"}},
                  {{"Schet", "B02"}, {"TELN1", "s1"}, {"TELN2", "s2"}, {"TELN3", "s3"}}});
    }

    void TearDown() override
    {
        ToolsTest::TearDown();
    }

    // Overwrites prov_ki.dbf with two postings. Without withK2 only the column TELN_K2 is left out
    // of the layout; the row values stay the same.
    void writeProv(bool withK2)
    {
        QVector<platform::DbfField> fields{dbfField("debet", 'C', 10), dbfField("kredit", 'C', 10)};
        for (const char *name : {"TELN_D1", "TELN_D2", "TELN_D3", "TELN_K1", "TELN_K2", "TELN_K3"}) {
            // The QByteArray makes this a comparison of text; two plain char pointers would be
            // compared by address.
            if (withK2 || QByteArray(name) != "TELN_K2")
                fields.append(dbfField(name, 'C', 10));
        }
        // Each field starts with a value of its own, so a kept field can be told from one filled
        // out of a neighbour.
        FieldValues old{{"TELN_D1", "d1"}, {"TELN_D2", "d2"}, {"TELN_D3", "d3"},
                        {"TELN_K1", "k1"}, {"TELN_K2", "k2"}, {"TELN_K3", "k3"}};
        // The known account stands on the debit side of the first posting and on the credit side
        // of the second, which exercises both groups of fields, each beside an unknown account.
        FieldValues first = old, second = old;
        first.insert("debet", "A01");
        first.insert("kredit", "ZZZ");
        second.insert("debet", "ZZZ");
        second.insert("kredit", "B02");
        writeDbf(folder + "/prov_ki.dbf", fields, {first, second});
    }

    // Runs the command with the dialog scripted: the folder chosen (unless
    // empty), the two boxes, then "Продолжить" or "Отмена".
    void run(bool saldo, bool prov, bool cancel = false)
    {
        m_folderDialog.set([this](QWidget *) { return std::optional<QString>(folder); });
        // The lambda takes the arguments by reference, which holds because the handler below runs
        // the dialog before run() returns.
        setModalRunner([&](QDialog &dialog) {
            // A cast to a reference throws when the command opens some other dialog, so the test
            // cannot go on with the wrong one.
            auto &d = dynamic_cast<frm1C_Teln &>(dialog);
            d.cmdChangeFolder->click();
            // Both boxes are set outright, whatever choice an earlier use left behind.
            d.Check1->setChecked(saldo);
            d.Check2->setChecked(prov);
            (cancel ? d.btnCancel : d.btnOK)->click();
        });
        wizard::mnuCorrectAP_Click(form());
        prompt.verifyDone();
    }

    QString folder;
    ScopedSeam<std::function<std::optional<QString>(QWidget *)>> m_folderDialog{
        wizard::toolFolderDialog()};
};

}  // namespace

TEST_F(Analytics1CTest, DialogTextsAndAFolderIsNeeded)
{
    frm1C_Teln dialog;
    EXPECT_TRUE(dialog.windowTitle().isEmpty());
    EXPECT_EQ(dialog.Label1->text(), "Каталог выгрузки данных из 1С:");
    EXPECT_EQ(dialog.cmdChangeFolder->text(), "...");
    EXPECT_EQ(dialog.Frame1->title(), "Сопоставить аналитику 1С и Телнира для следующих файлов:");
    EXPECT_EQ(dialog.Check1->text(), "Файл остатков (saldo.dbf)");
    EXPECT_EQ(dialog.Check2->text(), "Файл проводок (prov_ki.dbf)");
    EXPECT_EQ(dialog.btnOK->text(), "Продолжить");
    EXPECT_TRUE(dialog.btnOK->isDefault());
    EXPECT_EQ(dialog.btnCancel->text(), "Отмена");
    prompt.expect({QStringLiteral("Не указан каталог выгрузки"), QStringLiteral("Сообщение"),
                   PromptIcon::Information, PromptButtons::Ok},
                  PromptAnswer::Ok);
    // The dialog is never shown and no folder was chosen. Rejected is also the result a new
    // QDialog starts with, so the check below proves that the button did not accept.
    dialog.btnOK_Click();
    prompt.verifyDone();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(Analytics1CTest, PostingsGetTheCodesOfCompleteChainsOnly)
{
    // The box for balances stays off in this run; the bytes taken here prove at the end that the
    // file was not even rewritten.
    const QByteArray saldo = fileBytes(folder + "/saldo.dbf");
    prompt.expect(kDone, PromptAnswer::Ok);
    run(false, true);
    const auto rows = readDbf(folder + "/prov_ki.dbf");
    ASSERT_EQ(rows.size(), 2);
    // A01: KA -> EMP, empty kind keeps d2, KB -> NOMEN (first rows of both tables win);
    // ZZZ is not in ps01: k1..k3 stay.
    EXPECT_EQ(rows[0]["TELN_D1"], "EMP");
    EXPECT_EQ(rows[0]["TELN_D2"], "d2");
    EXPECT_EQ(rows[0]["TELN_D3"], "NOMEN");
    EXPECT_EQ(rows[0]["TELN_K1"], "k1");
    EXPECT_EQ(rows[0]["TELN_K2"], "k2");
    EXPECT_EQ(rows[0]["TELN_K3"], "k3");
    // B02 credit: KX is not in acc_ap1C (k1 stays), KB, KA.
    EXPECT_EQ(rows[1]["TELN_D1"], "d1");
    // A broken level does not end the chain for the record: level 1 keeps k1, while levels 2 and 3
    // still get their codes.
    EXPECT_EQ(rows[1]["TELN_K1"], "k1");
    EXPECT_EQ(rows[1]["TELN_K2"], "NOMEN");
    EXPECT_EQ(rows[1]["TELN_K3"], "EMP");
    EXPECT_EQ(fileBytes(folder + "/saldo.dbf"), saldo);
}

TEST_F(Analytics1CTest, BalancesOfAnAccountMissingFromTheChartKeepTheirFields)
{
    prompt.expect(kDone, PromptAnswer::Ok);
    run(true, false);
    const auto rows = readDbf(folder + "/saldo.dbf");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]["TELN1"], "s1");
    EXPECT_EQ(rows[0]["TELN2"], "s2");
    EXPECT_EQ(rows[0]["TELN3"], "s3");
    EXPECT_EQ(rows[1]["TELN1"], "s1");
    // For B02 the kinds are KX, KB, KA: level 1 keeps s1, KB gives NOMEN and KA gives EMP.
    EXPECT_EQ(rows[1]["TELN2"], "NOMEN");
    EXPECT_EQ(rows[1]["TELN3"], "EMP");
}

TEST_F(Analytics1CTest, NeitherBoxOrCancelWritesNothing)
{
    const QByteArray prov = fileBytes(folder + "/prov_ki.dbf");
    const QByteArray saldo = fileBytes(folder + "/saldo.dbf");
    // Only one message is queued for two runs. The first run ends with the usual message although
    // no box is ticked, and uses it up, so the cancelled run starts with an empty script.
    prompt.expect(kDone, PromptAnswer::Ok);
    run(false, false);
    run(true, true, /*cancel=*/true);  // no message at all
    EXPECT_EQ(fileBytes(folder + "/prov_ki.dbf"), prov);
    EXPECT_EQ(fileBytes(folder + "/saldo.dbf"), saldo);
}

// A failure half-way leaves the file as it was: no record is half-matched.
TEST_F(Analytics1CTest, AMissingTargetFieldStopsWithTheErrorAndKeepsTheFile)
{
    writeProv(false);
    // Taken after the file is rewritten without TELN_K2. The debit account A01 could still give
    // EMP for TELN_D1, so equal bytes afterwards show that no field matched before the error
    // reached the file.
    const QByteArray prov = fileBytes(folder + "/prov_ki.dbf");
    prompt.expect({QStringLiteral("В таблице prov_ki нет поля TELN_K2"), QStringLiteral("Ворсент"),
                   PromptIcon::Critical, PromptButtons::Ok},
                  PromptAnswer::Ok);
    run(false, true);
    EXPECT_EQ(fileBytes(folder + "/prov_ki.dbf"), prov);
}

// Escape and the close box cancel: with the folder and boxes of an earlier use
// at hand, nothing is written and nothing is said.
TEST_F(Analytics1CTest, EscapeAndCloseBoxCancelWithoutAWord)
{
    const QByteArray prov = fileBytes(folder + "/prov_ki.dbf");
    const QByteArray saldo = fileBytes(folder + "/saldo.dbf");
    const struct {
        const char *how;
        std::function<void(QDialog &)> leave;
    } ways[] = {
        {"Escape", [](QDialog &d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"close box", [](QDialog &d) { d.close(); }},
        {"no button", [](QDialog &) {}},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.how);
        // Set again for every way of leaving. With both boxes on and a folder chosen, a close
        // mistaken for "Продолжить" would change both files.
        wizard::match1CChoice() = {true, true};
        m_folderDialog.set([this](QWidget *) { return std::optional<QString>(folder); });
        setModalRunner([&way](QDialog &dialog) {
            // The dialog has to be visible: QDialog turns a close event into a rejection only
            // while it is shown.
            dialog.show();
            dynamic_cast<frm1C_Teln &>(dialog).cmdChangeFolder->click();
            way.leave(dialog);
        });
        wizard::mnuCorrectAP_Click(form());
        prompt.verifyDone();
        EXPECT_EQ(fileBytes(folder + "/prov_ki.dbf"), prov);
        EXPECT_EQ(fileBytes(folder + "/saldo.dbf"), saldo);
    }
}

// A cancelled folder dialog keeps the folder chosen before.
TEST_F(Analytics1CTest, ACancelledFolderDialogKeepsTheFolder)
{
    frm1C_Teln dialog;
    m_folderDialog.set([this](QWidget *) { return std::optional<QString>(folder); });
    dialog.cmdChangeFolder->click();
    // An empty optional stands for a cancelled folder dialog, as opposed to a chosen folder.
    m_folderDialog.set([](QWidget *) { return std::optional<QString>(); });
    dialog.cmdChangeFolder->click();
    EXPECT_EQ(dialog.folder(), folder);
    EXPECT_FALSE(dialog.fld1CFolder->text().isEmpty());
}

namespace {

// The matching as it was done record by record: every look-up from the top of
// its table, one UPDATE per field written.
void matchRecordByRecord(const QString &folder, const QString &table,
                         const QList<QPair<QString, QString>> &targets)
{
    platform::DbfFolderConnection cnn(folder);
    // Gives the first column of the first row, trimmed. No row, a Null and a blank value all come
    // back as an empty string, so the caller needs one test for a broken link.
    auto first = [&cnn](const QString &sql, const QString &value) {
        auto rs = cnn.openRecordset(sql, {value});
        return rs->eof() || rs->value(0).isNull() ? QString() : rs->value(0).toString().trimmed();
    };
    // The record number takes column 0, so the account of target t is found at row[t + 1].
    QStringList columns{QStringLiteral("RECNO()")};
    for (const auto &target : targets)
        columns << target.first;
    // All rows are read and the recordset is closed before the first UPDATE, so no cursor is open
    // on the table while it changes.
    QVector<QVariantList> rows;
    auto rs = cnn.openRecordset(QStringLiteral("SELECT %1 FROM %2").arg(columns.join(", "), table));
    for (; !rs->eof(); rs->moveNext()) {
        QVariantList row;
        for (int c = 0; c < columns.size(); ++c)
            row << rs->value(c);
        rows << row;
    }
    rs->close();
    for (const QVariantList &row : rows) {
        for (int t = 0; t < targets.size(); ++t) {
            // Trimming both ends lets " B02" match the chart's B02.
            const QString account = row[t + 1].toString().trimmed();
            for (int level = 1; level <= 3; ++level) {
                const QString kind = first(
                    QStringLiteral("SELECT subk%1 FROM ps01 WHERE code = ? ORDER BY RECNO()")
                        .arg(level),
                    account);
                // Goes on to the next level and does not leave the loop: A01 has no second kind,
                // yet its third still gives NOMEN.
                if (kind.isEmpty())
                    continue;
                const QString code = first(
                    QStringLiteral("SELECT code FROM acc_ap1C WHERE code1C = ? ORDER BY RECNO()"),
                    kind);
                if (code.isEmpty())
                    continue;
                // For prov_ki, target TELN_K and level 2 this reads "UPDATE prov_ki SET TELN_K2 =
                // ? WHERE RECNO() = ?". The record number picks out one posting even when others
                // hold the same values.
                cnn.execute(QStringLiteral("UPDATE %1 SET %2%3 = ? WHERE RECNO() = ?")
                                .arg(table, targets[t].second)
                                .arg(level),
                            {code, row[0]});
            }
        }
    }
}

}  // namespace

TEST_F(Analytics1CTest, OnePassGivesTheRecordByRecordResult)
{
    // More postings, one of them deleted, an account with blanks around it.
    QVector<platform::DbfField> fields{dbfField("debet", 'C', 10), dbfField("kredit", 'C', 10)};
    for (const char *name : {"TELN_D1", "TELN_D2", "TELN_D3", "TELN_K1", "TELN_K2", "TELN_K3"})
        fields.append(dbfField(name, 'C', 10));
    QList<FieldValues> rows;
    const char *accounts[] = {"A01", "B02", "ZZZ", " B02", ""};
    // Twelve rows put each of the five accounts on both sides: row 0 is A01 against ZZZ, row 3 is
    // " B02" against A01, row 4 is empty against B02. The "old" values sit where A01 lacks a debit
    // kind and B02 has a broken credit kind.
    for (int i = 0; i < 12; ++i) {
        rows.append({{"debet", accounts[i % 5]}, {"kredit", accounts[(i + 2) % 5]},
                     {"TELN_D2", "old"}, {"TELN_K1", "old"}});
    }
    writeDbf(folder + "/prov_ki.dbf", fields, rows);
    {
        // The block ends the file object's life before the folder is copied. Record 3 has known
        // accounts on both sides, so it matters whether deleted records are matched.
        platform::DbfFile file;
        file.open(folder + "/prov_ki.dbf");
        file.setDeleted(3, true);
    }
    // The copy is made after prov_ki.dbf is rewritten and before the command runs, so both
    // matchings start from the same bytes.
    const QString reference = path(QStringLiteral("reference"));
    QDir().mkpath(reference);
    for (const char *name : {"ps01.dbf", "acc_ap1C.dbf", "prov_ki.dbf", "saldo.dbf"})
        ASSERT_TRUE(QFile::copy(folder + "/" + name, reference + "/" + name));
    matchRecordByRecord(reference, "prov_ki", {{"debet", "TELN_D"}, {"kredit", "TELN_K"}});
    matchRecordByRecord(reference, "saldo", {{"Schet", "TELN"}});

    prompt.expect(kDone, PromptAnswer::Ok);
    run(true, true);
    for (const char *name : {"prov_ki.dbf", "saldo.dbf"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(readDbf(folder + "/" + name), readDbf(reference + "/" + name));
        // The record comparison gives a readable failure; the bytes also cover deletion marks,
        // header and padding.
        EXPECT_EQ(fileBytes(folder + "/" + name), fileBytes(reference + "/" + name));
    }
}
