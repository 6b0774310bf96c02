// The page preparations: the own organisation of page 1, the account-mapping
// table of page 3 in both modes with its grid, the destination's sub-accounts,
// the existing-table option, and the moves back and forth with the write-back.
#include "wizardfixture.h"
#include "scaledfont.h"

#include <QHeaderView>

#include "dbf/dbffolderconnection.h"
#include "platform/errortext.h"
#include "wizards/wizardgrid.h"
#include "wizards/wizardsteps.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTableWidget>
#include <cmath>

namespace {

// Grid column 0 is hidden and left out here, so the caption of grid column c is at index c - 1:
// columns 5 and 7 are "Дб(70н)" and "Кт(70н)".
const QStringList kMode1Captions = {"Ном",      "Дб(107н)", "Кр(107н)",     "ЭКР",
                                    "Дб(70н)",  "осгу(дб)", "Кт(70н)",      "осгу(кт)",
                                    "Вид операции", "(Журнал ГК) Наименование операции"};

// Reads row 0, which holds the captions, and starts at column 1 because column 0 is hidden. The
// result can be compared directly with a plain list.
QStringList captionsOf(const wizard::TableGrid &grid)
{
    QStringList captions;
    for (int c = 1; c < grid.Cols(); ++c)
        captions << grid.TextMatrix(0, c);
    return captions;
}

// Row 0 is the captions, so grid row 1 shows record 0 of the table and Rows() is the record count
// plus one.
QStringList rowOf(const wizard::TableGrid &grid, int row)
{
    QStringList texts;
    for (int c = 1; c < grid.Cols(); ++c)
        texts << grid.TextMatrix(row, c);
    return texts;
}

// The record with only the given fields filled.
QMap<QString, QString> record(const QList<QMap<QString, QString>> &table, int row,
                              const QMap<QString, QString> &filled)
{
    // An index past the end gives an empty map here, so callers assert the table size before they
    // compare records.
    QMap<QString, QString> expected = table.value(row);
    // The keys come from the record itself, and a field missing from filled is expected to be
    // empty. A stray value in an unlisted field therefore fails the comparison. A name in filled
    // that the table lacks is not added.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        it.value() = filled.value(it.key());
    return expected;
}

// The error text a statement on the folder gives.
QString folderError(const QString &folder, const QString &sql)
{
    // The wording is taken from a real failure, so the test does not fix the driver's text. If the
    // statement succeeds the result is a null string, which the caller's check for the table name
    // rejects.
    try {
        platform::DbfFolderConnection cnn(folder);
        cnn.openRecordset(sql);
    } catch (const std::exception &error) {
        return platform::errorText(error);
    }
    return QString();
}

}  // namespace

class WizardStepsTest : public DestinationWizardTest {
protected:
    void writeAksiokJournal()
    {
        // Rows 1 and 2 differ only in the trailing spaces of deb, and row 3 differs in kre_d.
        // Trimmed and joined, they give two operations: 40120/30211/211 and 40120/30212/211.
        writeJournal({{{"deb", "401  "}, {"deb_d", "20"}, {"kre", "302"}, {"kre_d", "11"},
                       {"kek", "211"}},
                      {{"deb", "401"}, {"deb_d", "20"}, {"kre", "302"}, {"kre_d", "11"},
                       {"kek", "211"}},
                      {{"deb", "401"}, {"deb_d", "20"}, {"kre", "302"}, {"kre_d", "12"},
                       {"kek", "211"}}});
    }
};

TEST_F(WizardStepsTest, OwnOrganisationIsReadFromTheDestination)
{
    // The link is read from the database, so the test does not depend on which number the
    // department has there.
    auto rs = dest().connection->openRecordset(
        QStringLiteral("SELECT link FROM departments WHERE myself = 1"));
    ASSERT_FALSE(rs->eof());
    const int own = rs->value(0).toInt();
    rs->close();

    // The stale value shows that DoStep1 overwrites the code: with no diction row for the
    // department it becomes empty, and the step still succeeds.
    wizard::state().strOwnDepCode = QStringLiteral("old");
    EXPECT_TRUE(wizard::DoStep1());
    EXPECT_EQ(wizard::state().lngOwnDepLink, own);
    EXPECT_EQ(wizard::state().strOwnDepCode, QString());

    // The row is tied to the department by link = own and object = 1. The apostrophe checks that
    // the code comes through unchanged.
    exec(QStringLiteral("INSERT INTO diction (link, object, code, name) VALUES (?, 1, ?, 'x')"),
         {own, QStringLiteral("ORG'01")});
    EXPECT_TRUE(wizard::DoStep1());
    EXPECT_EQ(wizard::state().strOwnDepCode, QStringLiteral("ORG'01"));

    // Without a connection the values read before stay.
    state::connections().cnnDest.reset();
    state::connections().bDestConnected = false;
    // Must come before the window is opened, because page 1 is prepared during openWizard(1) and
    // verifyDone checks the prompt right after it.
    expectNoDestination();
    frmWizard &w = openWizard(1);
    prompt.verifyDone();
    EXPECT_EQ(w.shownPage(), 1);
    EXPECT_EQ(wizard::state().lngOwnDepLink, own);
    EXPECT_EQ(wizard::state().strOwnDepCode, QStringLiteral("ORG'01"));
}

TEST_F(WizardStepsTest, AksiokOperationsAreNumberedInJournalOrder)
{
    writeAksiokJournal();
    frmWizard &w = toPage3(1);
    prompt.verifyDone();

    const auto table = readTable(src(QStringLiteral("s_sbs.dbf")));
    // Three journal rows give two records, numbered in journal order. The size is asserted because
    // the next checks index the table.
    ASSERT_EQ(table.size(), 2);
    EXPECT_EQ(table[0], record(table, 0, {{"cnt", "1"}, {"sbs107_d", "40120"},
                                          {"sbs107_k", "30211"}, {"ekr", "211"}}));
    EXPECT_EQ(table[1], record(table, 1, {{"cnt", "2"}, {"sbs107_d", "40120"},
                                          {"sbs107_k", "30212"}, {"ekr", "211"}}));
    EXPECT_TRUE(QFile::exists(src(QStringLiteral("teln_ap.dbf"))));

    wizard::TableGrid &grid = w.gridTablePort();
    EXPECT_EQ(captionsOf(grid), kMode1Captions);
    EXPECT_TRUE(w.gridTable->isColumnHidden(0));
    // The designed widths are a floor: a column is widened to its caption and values.
    const QList<int> designed{400, 800, 800, 800, 800, 800, 800, 800, 800, 3000};
    // The designed widths are compared through ColWidth and the header's size hint through
    // columnWidth, which is in pixels, so each floor is checked in its own measure.
    for (int c = 1; c < grid.Cols(); ++c) {
        EXPECT_GE(grid.ColWidth(c), designed[c - 1]) << c;
        EXPECT_GE(w.gridTable->columnWidth(c),
                  w.gridTable->horizontalHeader()->sectionSizeHint(c)) << c;
    }
    ASSERT_EQ(grid.Rows(), 3);
    EXPECT_EQ(rowOf(grid, 1), QStringList({"1", "40120", "30211", "211", "", "", "", "", "", ""}));
    EXPECT_EQ(rowOf(grid, 2), QStringList({"2", "40120", "30212", "211", "", "", "", "", "", ""}));
    EXPECT_EQ(w.lblAboutAP->text(), QStringLiteral("nnn"));
    // Preparing page 3 also leaves both lists in the shared wizard state, where they can be read
    // after the page is shown.
    EXPECT_NE(wizard::state().recApList, nullptr);
    EXPECT_NE(wizard::state().recAccList70, nullptr);
}

TEST_F(WizardStepsTest, OneCAccountsOfBalancesAndPostings)
{
    QVector<platform::DbfField> chart{dbfField("code", 'C', 20)};
    for (const char *name : {"subk1", "subk2", "subk3", "subk4", "subk5"})
        chart << dbfField(name, 'C', 40);
    chart << dbfField("Zabalans", 'N', 1);
    // Each chart row tests one rule. 401.20.1 occurs in neither balances nor postings, 1011111 is
    // used but has 7 characters, and 302.11.1 is used but has Zabalans 1. Only 101.11.1 and
    // 205.02.1 are left.
    writeTable(src(QStringLiteral("ps01.dbf")), chart,
               {{{"code", "401.20.1"}, {"Zabalans", 0}},  // unused
                {{"code", "101.11.1"}, {"subk1", "Сотрудники"}, {"subk2", "Склад 'А'"},
                 {"subk3", "Номенклатура"}, {"subk4", "Партии"}, {"subk5", "Договоры"},
                 {"Zabalans", 0}},
                {{"code", "1011111"}, {"Zabalans", 0}},   // 7 characters
                {{"code", "302.11.1"}, {"Zabalans", 1}},  // off-balance
                {{"code", "205.02.1"}, {"subk1", "Контрагенты"}, {"Zabalans", 0}}});
    // 101.11.1 is here and in the postings but must be listed once. 205.02.1 occurs only as a
    // posting's credit, so that side has to be read too.
    writeTable(src(QStringLiteral("saldo.dbf")),
               {dbfField("schet", 'C', 20), dbfField("sum_d", 'N', 15, 2)},
               {{{"schet", "101.11.1"}}, {{"schet", "1011111"}}, {{"schet", "302.11.1"}}});
    writeTable(src(QStringLiteral("prov_ki.dbf")),
               {dbfField("debet", 'C', 20), dbfField("kredit", 'C', 20)},
               {{{"debet", "101.11.1"}, {"kredit", "205.02.1"}},
                {{"debet", "1011111"}, {"kredit", "302.11.1"}}});
    exec(QStringLiteral("INSERT INTO s_accounts (code, name) VALUES ('2.205.01', 'Второй'), "
                        "('101', 'Счет'), ('1.101.11', 'Первый'), ('1.101.11.5', 'Длинный')"));

    frmWizard &w = toPage3(2);
    prompt.verifyDone();

    const auto table = readTable(src(QStringLiteral("1c_sbs.dbf")));
    ASSERT_EQ(table.size(), 2);
    EXPECT_EQ(table[0], record(table, 0, {{"sbs", "101.11.1"}, {"teln_sbs", "1.101.11"},
                                          {"s_a1", "Сотрудники"}, {"s_a2", "Склад 'А'"},
                                          {"s_a3", "Номенклатура"}, {"s_a4", "Партии"},
                                          {"s_a5", "Договоры"}}));
    // The suggested code moves the last part to the front: 205.02.1 becomes 1.205.02. It is filled
    // in although s_accounts has no such account.
    EXPECT_EQ(table[1], record(table, 1, {{"sbs", "205.02.1"}, {"teln_sbs", "1.205.02"},
                                          {"s_a1", "Контрагенты"}}));

    wizard::TableGrid &grid = w.gridTablePort();
    QStringList captions{"[1C]Субсчет ", "(70н)"};
    QList<int> widths{1000, 1000};
    // After the two account columns the analytics come in pairs: level n has its source name in
    // column 2n + 1 and its destination name in column 2n + 2, so level 1 takes columns 3 and 4.
    for (int n = 1; n <= 5; ++n) {
        captions << QStringLiteral("[1C]Аналитика %1").arg(n) << QStringLiteral("Аналитика %1").arg(n);
        widths << 1500 << 1500;
    }
    EXPECT_EQ(captionsOf(grid), captions);
    for (int c = 1; c < grid.Cols(); ++c) {
        EXPECT_GE(grid.ColWidth(c), widths[c - 1]) << c;
        EXPECT_GE(w.gridTable->columnWidth(c),
                  w.gridTable->horizontalHeader()->sectionSizeHint(c)) << c;
    }
    ASSERT_EQ(grid.Rows(), 3);
    // The first five columns reach the source name of level 2. The empty fourth text is the
    // destination analytic of level 1, which the operator has yet to choose.
    EXPECT_EQ(rowOf(grid, 1).mid(0, 5),
              QStringList({"101.11.1", "1.101.11", "Сотрудники", "", "Склад 'А'"}));

    const wizard::RowList *accounts = wizard::state().recAccList70.get();
    ASSERT_NE(accounts, nullptr);
    EXPECT_EQ(accounts->columnName(0), QStringLiteral("сч70"));
    EXPECT_EQ(accounts->columnName(1), QStringLiteral("Наим."));
    QStringList codes;
    for (int r = 0; r < accounts->rowCount(); ++r)
        codes << wizard::valueText(accounts->value(r, 0));
    EXPECT_EQ(codes, QStringList({"1.101.11", "2.205.01"}));

    // A value longer than its field: the write-back fails and page 3 stays.
    grid.setTextMatrix(1, 2, QStringLiteral("123456789"));
    // The value has 9 characters and teln_sbs holds 8. The expected message names the file by its
    // full path with native separators.
    prompt.expect({QStringLiteral("Ошибка записи таблицы 1c_sbs.dbf.\n")
                       + QStringLiteral("Значение \"123456789\" нельзя записать в поле teln_sbs "
                                        "таблицы %1: длиннее поля (8)")
                             .arg(QDir::toNativeSeparators(src(QStringLiteral("1c_sbs.dbf")))),
                   QString(), PromptIcon::None, PromptButtons::Ok},
                  PromptAnswer::Ok);
    w.btnNext->click();
    prompt.verifyDone();
    EXPECT_EQ(w.shownPage(), 3);
    EXPECT_EQ(wizard::state().nWizardStep, 3);
    // The failed write leaves the stored code as it was.
    EXPECT_EQ(readTable(src(QStringLiteral("1c_sbs.dbf")))[0]["teln_sbs"], "1.101.11");
}

TEST_F(WizardStepsTest, BackShowsTheSavedTableAndOnlyANewTableIsRebuilt)
{
    writeAksiokJournal();
    frmWizard &w = toPage3(1);
    prompt.verifyDone();
    const QString table = src(QStringLiteral("s_sbs.dbf"));

    // Grid row 2 is record 1 of the file. Column 5 is stored in sbs70_d and column 10 in
    // oper_name, whose quotes must survive the write.
    w.gridTablePort().setTextMatrix(2, 5, QStringLiteral("1.401.20"));
    w.gridTablePort().setTextMatrix(2, 10, QStringLiteral("Оплата 'труда'"));
    w.btnNext->click();
    EXPECT_EQ(w.shownPage(), 4);
    EXPECT_EQ(readTable(table)[1]["sbs70_d"], "1.401.20");

    // Going back from page 4 shows the table just written and does not build it again, so both
    // edits are still there.
    w.btnPrev->click();
    EXPECT_EQ(w.shownPage(), 3);
    EXPECT_EQ(w.gridTablePort().TextMatrix(2, 5), QStringLiteral("1.401.20"));
    EXPECT_EQ(w.gridTablePort().TextMatrix(2, 10), QStringLiteral("Оплата 'труда'"));
    EXPECT_EQ(readTable(table)[1]["oper_name"], "Оплата 'труда'");

    // The existing table: the journal is not read, the saved mappings are shown.
    QFile::remove(src(QStringLiteral("JOP.dbf")));
    w.btnPrev->click();
    EXPECT_EQ(w.shownPage(), 2);
    // With the journal gone a rebuild would have nothing to read, so the mapping shown after this
    // can only come from the saved s_sbs.dbf.
    w.Option2->setChecked(true);
    w.btnNext->click();
    prompt.verifyDone();
    EXPECT_EQ(w.gridTablePort().Rows(), 3);
    EXPECT_EQ(w.gridTablePort().TextMatrix(2, 5), QStringLiteral("1.401.20"));

    // The new-table option rebuilds it from the journal.
    writeAksiokJournal();
    w.btnPrev->click();
    // Building anew replaces the saved table: the mapping typed earlier is gone from both the grid
    // and the file.
    w.Option1->setChecked(true);
    w.btnNext->click();
    prompt.verifyDone();
    EXPECT_EQ(w.gridTablePort().TextMatrix(2, 5), QString());
    EXPECT_EQ(readTable(table)[1]["sbs70_d"], "");

    // No table at all with the existing-table option: the failure and an empty grid.
    w.btnPrev->click();
    QFile::remove(table);
    // Taken after the table is removed, so it is the same error the wizard meets when it opens
    // page 3.
    const QString missing = folderError(source, QStringLiteral("SELECT * FROM s_sbs"));
    ASSERT_TRUE(missing.contains(QStringLiteral("s_sbs"))) << missing.toStdString();
    w.Option2->setChecked(true);
    prompt.expect({missing, QStringLiteral("Сбой в шаге 3"), PromptIcon::Critical,
                   PromptButtons::Ok},
                  PromptAnswer::Ok);
    w.btnNext->click();
    prompt.verifyDone();
    EXPECT_EQ(w.shownPage(), 3);
    // Page 3 is still shown after the failure, with only the caption row in the grid.
    EXPECT_EQ(w.gridTablePort().Rows(), 1);
}

// Reopened at a font 1.25 times larger, page 3 shows the saved sub-accounts
// whole: their columns are as wide as the text laid out (with fractional
// advances), its margins and the grid line.
TEST_F(WizardStepsTest, SavedSubaccountsFitTheirColumnsAtALargerFont)
{
    // Set before the window is created, and kept for the whole test body, so that the column
    // widths are worked out with the larger font.
    ScaledApplicationFont larger(1.25);
    writeAksiokJournal();
    frmWizard &w = toPage3(1);
    prompt.verifyDone();
    const QString value = QStringLiteral("1.302.11");
    for (int col : {5, 7})
        w.gridTablePort().setTextMatrix(2, col, value);
    w.btnNext->click();
    // The first step back goes from page 4 to page 3 and the second to page 2, where the
    // existing-table option makes the next step load the values from the file.
    w.btnPrev->click();
    w.btnPrev->click();
    w.Option2->setChecked(true);
    w.btnNext->click();
    prompt.verifyDone();
    ASSERT_EQ(w.shownPage(), 3);
    const QTableWidget *grid = w.gridTable;
    // Each side of the text has the style's focus margin plus one pixel, and the grid line takes
    // one more. With a focus margin of 2 this is 2 * 3 + 1 = 7 pixels.
    const int margins =
        2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 1;
    // Rounded up, since a text 60.2 pixels wide needs 61; rounding down would let a column that
    // cuts the text pass.
    const int needed =
        int(std::ceil(QFontMetricsF(grid->font()).horizontalAdvance(value))) + margins;
    for (int col : {5, 7}) {
        EXPECT_EQ(w.gridTablePort().TextMatrix(2, col), value);
        EXPECT_GE(grid->columnWidth(col), needed) << kMode1Captions.at(col - 1).toStdString();
    }
}
