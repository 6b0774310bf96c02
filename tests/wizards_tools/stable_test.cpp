// The ПАРУС 7.50 mapping-table tool: the dialog's texts, OS_MOL.dbf filled from
// ORGBASE/INBASE, the editor's settings file copied only where none lies, and
// the editor started from the program folder with the table as its only argument.
#include "seams.h"
#include "../engine_servicetools/servicefixture.h"
#include "toolsfixture.h"

#include "platform/programfolder.h"
#include "platform/shortpath.h"
#include "wizards/analytics1c.h"
#include "wizards/frmstable.h"
#include "wizards/toolcommands.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;
using wizard::frmSTable;

namespace {

// Runs the mapping-table dialog on scratch ПАРУС folders, with a scratch program folder and a
// launcher that only records what would be started. SetUp() takes the OS_MOL.dbf template from the
// default program folder and then points the program folder at the scratch one. parusFolder()
// writes the source tables and dialogOn() opens the dialog on them. The tests then call the
// handler of "Открыть" and look at the table, the copied settings file and the recorded starts in
// started.
class STableTest : public ServiceToolTest {
protected:
    ScopedProgramFolder m_programFolder;  // reset when the test ends

    void SetUp() override
    {
        ServiceToolTest::SetUp();
        // Has to come before programFolder() is asked: the template is to be found in the default
        // folder, not in one set earlier.
        platform::setProgramFolder(QString());
        const QString installed =
            QDir(platform::programFolder()).filePath(QStringLiteral("Source/OS_MOL.dbf"));
        prog = path(QStringLiteral("prog/x"));
        // The x is a dummy file name; absolutePath() drops it and leaves the absolute folder.
        prog = QFileInfo(prog).absolutePath();
        QDir().mkpath(prog + "/Source");
        ASSERT_TRUE(QFile::copy(installed, prog + "/Source/OS_MOL.dbf"));
        writeBytes(prog + "/vorsent_dbfedit", "#!/bin/sh\n");
        writeBytes(prog + "/vorsent_dbfedit.ini", "[columns]\n");
        m_programFolder.set(prog);
        // Records the call in place of starting a process. Returning true tells the dialog that
        // the editor started.
        m_launcher.set([this](const QString &program, const QStringList &arguments) {
            started.append({program, arguments});
            return true;
        });
    }

    void TearDown() override
    {
        ServiceToolTest::TearDown();
    }

    // ПАРУС files: three organisations, two with cards (one of them twice).
    QString parusFolder(const QString &relative)
    {
        const QString folder = QFileInfo(path(relative + "/x")).absolutePath();
        // The records stand in the order 3, 1, 2, so a sorted result differs from a plain copy.
        // Organisation 2 has no cards and must drop out, and the apostrophe in a name would break
        // an SQL text that quoted it carelessly.
        writeDbf(folder + "/ORGBASE.DBF",
                 {dbfField("rn", 'N', 6), dbfField("Rmnemo_org", 'C', 20),
                  dbfField("Showname", 'C', 60)},
                 {{{"rn", 3}, {"Rmnemo_org", "ЯКОВЛЕВ"}, {"Showname", "Яковлев О'Брайен"}},
                  {{"rn", 1}, {"Rmnemo_org", "АНДРЕЕВ"}, {"Showname", "Андреев А.А."}},
                  {{"rn", 2}, {"Rmnemo_org", "БЕЗ КАРТОЧЕК"}, {"Showname", "Нет карточек"}}});
        // Organisation 3 has two cards, so a join without removing duplicates would give it two
        // rows.
        writeDbf(folder + "/INBASE.DBF", {dbfField("rn_org", 'N', 6), dbfField("inv", 'C', 10)},
                 {{{"rn_org", 3}, {"inv", "1"}},
                  {{"rn_org", 1}, {"inv", "2"}},
                  {{"rn_org", 3}, {"inv", "3"}}});
        return folder;
    }

    // The dialog with the folder chosen through its folder button.
    std::unique_ptr<frmSTable> dialogOn(const QString &folder)
    {
        // The folder is captured by value because the seam keeps the function after dialogOn() has
        // returned.
        m_folderDialog.set([folder](QWidget *) { return std::optional<QString>(folder); });
        wizard::nSTableProgram() = 0;
        auto dialog = std::make_unique<frmSTable>(frmSTable::Input{wizard::nSTableProgram()});
        dialog->Command1_Click();
        return dialog;
    }

    struct Start {
        QString program;
        QStringList arguments;
    };
    QList<Start> started;
    QString prog;
    ScopedSeam<wizard::EditorLauncher> m_launcher{wizard::editorLauncher()};
    ScopedSeam<std::function<std::optional<QString>(QWidget *)>> m_folderDialog{
        wizard::toolFolderDialog()};
};

}  // namespace

TEST_F(STableTest, TextsAndOpenWithoutATableChosen)
{
    const QString folder = parusFolder("data");
    auto dialog = dialogOn(folder);
    EXPECT_EQ(dialog->windowTitle(), "Таблицы соответствия");
    EXPECT_EQ(dialog->Label2->text(), "Для программы:");
    ASSERT_EQ(dialog->Combo1->count(), 1);
    EXPECT_EQ(dialog->Combo1->currentText(), "ПАРУС 7.50");
    EXPECT_EQ(dialog->Label3->text(), "Расположение исходных файлов:");
    EXPECT_EQ(dialog->Label4->text(), "Таблица соотвтетсвия:");
    ASSERT_EQ(dialog->Combo2->count(), 1);
    EXPECT_EQ(dialog->Combo2->itemText(0), "Соответствие МОЛ для картотеки ОС");
    // No table is chosen at first, which is what makes btnOK_Click() below end in the error
    // message.
    EXPECT_EQ(dialog->Combo2->currentIndex(), -1);
    EXPECT_EQ(dialog->Option1->text(), "Создать новую");
    EXPECT_TRUE(dialog->Option1->isChecked());
    EXPECT_EQ(dialog->Option2->text(), "Изменить существующую");
    EXPECT_EQ(dialog->btnOK->text(), "Открыть");
    EXPECT_EQ(dialog->btnCancel->text(), "Отмена");
    // The field shows the shortened path. The expected text is made by the same function, since
    // the length of the scratch path varies.
    EXPECT_EQ(dialog->Text1->text(), ShortPath(folder, 40));

    prompt.expect({QStringLiteral("Не найден исходный файл"),
                   QStringLiteral("Таблицы соответствия"), PromptIcon::Critical,
                   PromptButtons::Ok},
                  PromptAnswer::Ok);
    dialog->btnOK_Click();
    prompt.verifyDone();
    // The choice is checked before any work: no editor started, no table made and no settings file
    // copied.
    EXPECT_TRUE(started.isEmpty());
    EXPECT_FALSE(QFile::exists(folder + "/OS_MOL.dbf"));
    EXPECT_FALSE(QFile::exists(folder + "/vorsent_dbfedit.ini"));
}

TEST_F(STableTest, NewTableHoldsOneRowPerOrganisationWithCards)
{
    // The second folder has blanks at both levels, which shows that the path reaches the editor as
    // one argument and is not split.
    for (const char *relative : {"plain", "a b/c d"}) {
        SCOPED_TRACE(relative);
        // The list would otherwise still hold the start from the first folder, and the size check
        // below would fail.
        started.clear();
        const QString folder = parusFolder(QString::fromUtf8(relative));
        auto dialog = dialogOn(folder);
        dialog->Combo2->setCurrentIndex(0);
        dialog->btnOK_Click();
        prompt.verifyDone();

        const auto rows = readDbf(folder + "/OS_MOL.dbf");
        // Three organisations and three cards give two rows: 1 with one card and 3 with two, in
        // ascending order.
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[0]["ID"], "1");
        EXPECT_EQ(rows[0]["MNEMO"], "АНДРЕЕВ");
        EXPECT_EQ(rows[0]["TAB_NUM"], "");
        EXPECT_EQ(rows[0]["NAME"], "Андреев А.А.");
        EXPECT_EQ(rows[1]["ID"], "3");
        EXPECT_EQ(rows[1]["MNEMO"], "ЯКОВЛЕВ");
        EXPECT_EQ(rows[1]["NAME"], "Яковлев О'Брайен");

        // The settings file is copied, the program file never.
        EXPECT_EQ(fileBytes(folder + "/vorsent_dbfedit.ini"), "[columns]\n");
        EXPECT_FALSE(QFile::exists(folder + "/vorsent_dbfedit"));
        ASSERT_EQ(started.size(), 1);
        EXPECT_EQ(started[0].program, prog + "/vorsent_dbfedit");
        EXPECT_EQ(started[0].arguments, QStringList{folder + "/OS_MOL.dbf"});
    }
}

// Organisation names longer than the template's NAME (a 131-character one among
// them): the table's fields take ORGBASE's widths and every organisation is written
// whole, with nothing cut and nothing to report.
TEST_F(STableTest, ACharacterRnGoesIntoIdAsTheSourceHoldsIt)
{
    const QString folder = QFileInfo(path(QStringLiteral("chars/x"))).absolutePath();
    // The keys are text: "0001" would lose its zeros as a number and "004A" is no number at all.
    writeDbf(folder + "/ORGBASE.DBF",
             {dbfField("rn", 'C', 4), dbfField("Rmnemo_org", 'C', 20),
              dbfField("Showname", 'C', 60)},
             {{{"rn", "0001"}, {"Rmnemo_org", "АНДРЕЕВ"}, {"Showname", "Андреев А.А."}},
              {{"rn", "004A"}, {"Rmnemo_org", "БОРИСОВ"}, {"Showname", "Борисов Б.Б."}},
              {{"rn", "07"}, {"Rmnemo_org", "ВАСИЛЬЕВ"}, {"Showname", "Васильев В.В."}}});
    writeDbf(folder + "/INBASE.DBF", {dbfField("rn_org", 'C', 4), dbfField("inv", 'C', 10)},
             {{{"rn_org", "004A"}, {"inv", "1"}},
              {{"rn_org", "0001"}, {"inv", "2"}},
              {{"rn_org", "07"}, {"inv", "3"}}});
    auto dialog = dialogOn(folder);
    dialog->Combo2->setCurrentIndex(0);
    dialog->btnOK_Click();
    prompt.verifyDone();

    platform::DbfFile table;
    table.open(folder + "/OS_MOL.dbf");
    const int id = table.fieldIndex(QStringLiteral("ID"));
    ASSERT_GE(id, 0);
    // ID takes the type and width of the source's rn, here C(4); with a numeric rn the next test
    // finds N(10).
    EXPECT_EQ(table.fields()[id].type, 'C');
    EXPECT_EQ(table.fields()[id].length, 4);
    table.close();
    const auto rows = readDbf(folder + "/OS_MOL.dbf");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]["ID"], "0001");
    EXPECT_EQ(rows[1]["ID"], "004A");
    EXPECT_EQ(rows[1]["MNEMO"], "БОРИСОВ");
    EXPECT_EQ(rows[2]["ID"], "07");
    ASSERT_EQ(started.size(), 1);
}

TEST_F(STableTest, LongOrganisationNamesAreWrittenWhole)
{
    const QString folder = QFileInfo(path("long/x")).absolutePath();
    // Padded with dots because blanks at the end of a character field could not be told from the
    // field's own padding.
    const QString longName = QStringLiteral("Муниципальное бюджетное общеобразовательное "
                                            "учреждение «Средняя общеобразовательная школа "
                                            "№ 1 с углублённым изучением языков»")
                                 .leftJustified(131, QLatin1Char('.'));
    // leftJustified() does not shorten a longer text, so this guards the length if the name is
    // ever edited.
    ASSERT_EQ(longName.size(), 131);
    const QString longMnemo = QStringLiteral("ШКОЛА-1-УГЛУБЛЕННАЯ-ЯЗЫКИ");
    // Rmnemo_org and Showname are wider than in the other tests, and the last name fills all 160
    // characters, the limit where a field one too narrow would cut it.
    writeDbf(folder + "/ORGBASE.DBF",
             {dbfField("rn", 'N', 6), dbfField("Rmnemo_org", 'C', 30),
              dbfField("Showname", 'C', 160)},
             {{{"rn", 1}, {"Rmnemo_org", "АНДРЕЕВ"}, {"Showname", "Андреев А.А."}},
              {{"rn", 2}, {"Rmnemo_org", longMnemo}, {"Showname", longName}},
              {{"rn", 3}, {"Rmnemo_org", "ЯКОВЛЕВ"}, {"Showname", QString(160, QChar(u'я'))}}});
    writeDbf(folder + "/INBASE.DBF", {dbfField("rn_org", 'N', 6)},
             {{{"rn_org", 1}}, {{"rn_org", 2}}, {{"rn_org", 3}}});
    auto dialog = dialogOn(folder);
    dialog->Combo2->setCurrentIndex(0);
    dialog->btnOK_Click();
    prompt.verifyDone();

    const auto rows = readDbf(folder + "/OS_MOL.dbf");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]["NAME"], "Андреев А.А.");
    EXPECT_EQ(rows[1]["MNEMO"], longMnemo);
    EXPECT_EQ(rows[1]["NAME"], longName);
    EXPECT_EQ(rows[2]["MNEMO"], "ЯКОВЛЕВ");
    EXPECT_EQ(rows[2]["NAME"], QString(160, QChar(u'я')));
    platform::DbfFile table;
    table.openHeader(folder + "/OS_MOL.dbf");
    QStringList layout;
    for (const platform::DbfField &field : table.fields())
        layout << QStringLiteral("%1 %2(%3)").arg(field.name).arg(field.type).arg(field.length);
    // MNEMO and NAME follow ORGBASE with 30 and 160, while ID stays N(10) although rn is only
    // N(6).
    EXPECT_EQ(layout, QStringList({"ID N(10)", "MNEMO C(30)", "TAB_NUM C(20)", "NAME C(160)"}));
    ASSERT_EQ(started.size(), 1);
}

TEST_F(STableTest, SettingsFileBelowTheFolderIsLeftAlone)
{
    const QString folder = parusFolder("data");
    // The settings file lies in a subfolder and in capitals. That it still prevents the copy shows
    // that the search goes below the folder and ignores case.
    writeBytes(path("data/sub/VORSENT_DBFEDIT.INI"), "mine");
    writeBytes(path("data/vorsent_dbfedit"), "not a program of ours");
    auto dialog = dialogOn(folder);
    dialog->Combo2->setCurrentIndex(0);
    dialog->btnOK_Click();
    EXPECT_FALSE(QFile::exists(folder + "/vorsent_dbfedit.ini"));
    EXPECT_EQ(fileBytes(folder + "/sub/VORSENT_DBFEDIT.INI"), "mine");
    // A program file lying in the data folder is never started.
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].program, prog + "/vorsent_dbfedit");
}

TEST_F(STableTest, ChangeExistingCopiesAndFillsNothing)
{
    const QString folder = parusFolder("data");
    auto dialog = dialogOn(folder);
    dialog->Combo2->setCurrentIndex(0);
    dialog->Option2->setChecked(true);
    dialog->btnOK_Click();
    prompt.verifyDone();
    // The source tables are there, yet no table is made from them. The editor is still started
    // with the path where the table would lie.
    EXPECT_FALSE(QFile::exists(folder + "/OS_MOL.dbf"));
    EXPECT_FALSE(QFile::exists(folder + "/vorsent_dbfedit.ini"));
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].arguments, QStringList{folder + "/OS_MOL.dbf"});
}

TEST_F(STableTest, FolderStartsAsTheFirstObjectsFolderAndTheMenuOpensTheDialog)
{
    const QString folder = parusFolder("first");
    // The object names the file in lower case while the disk has ORGBASE.DBF; only its folder
    // counts here. The second object points elsewhere, so taking the wrong one would show.
    addObject(QStringLiteral("Первый"), {{QStringLiteral("orgbase.dbf"), folder + "/orgbase.dbf"}});
    addObject(QStringLiteral("Второй"), {{QStringLiteral("x.dbf"), path("other/x.dbf")}});
    QString shown;
    // The runner only notes the folder and returns without pressing a button, so nothing is filled
    // or started.
    setModalRunner([&](QDialog &dialog) {
        auto &d = dynamic_cast<frmSTable &>(dialog);
        shown = d.folder();
    });
    // A value other than 0 shows that the menu handler itself sets the program number.
    wizard::nSTableProgram() = 5;
    wizard::mnuParus75_Click(form());
    EXPECT_EQ(wizard::nSTableProgram(), 0);
    EXPECT_EQ(QDir::cleanPath(shown), QDir::cleanPath(folder));
}

TEST_F(STableTest, AnEditorThatCannotStartIsReported)
{
    const QString folder = parusFolder("data");
    // Replaces the recorder from SetUp() with a launcher that fails, as if the editor could not be
    // run.
    m_launcher.set([](const QString &, const QStringList &) { return false; });
    auto dialog = dialogOn(folder);
    dialog->Combo2->setCurrentIndex(0);
    // With the existing table chosen nothing is filled or copied, so the failed start is the one
    // step that can give a message.
    dialog->Option2->setChecked(true);
    prompt.expect({QStringLiteral("Не удалось запустить редактор таблиц ") + prog +
                       QStringLiteral("/vorsent_dbfedit"),
                   QStringLiteral("Таблицы соответствия"), PromptIcon::Critical,
                   PromptButtons::Ok},
                  PromptAnswer::Ok);
    dialog->btnOK_Click();
    prompt.verifyDone();
}
