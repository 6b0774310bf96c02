// The employee matching of page 5 against DICTIONARY_FACES rows of the own
// organisation and of another one, with its protocol "tabnums.txt", and the
// view of the ПАРУС analytic values on page 3 over a PaBase fixture.
#include "wizardfixture.h"

#include "busyrecorder.h"
#include "dbf/dbffolderconnection.h"
#include "platform/errortext.h"
#include "platform/recordset.h"
#include "wizards/employeematching.h"
#include "wizards/parusanalytics.h"
#include "wizards/wizardgrid.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

using wizard::WizardGrid;

namespace {

constexpr int kOwnLink = 1;  // the model's own organisation
const QString kHyphens(50, QLatin1Char('-'));
// The seven captions name columns 1 to 7; column 0 is not among them. Matching reads the name in
// column 2 and the tab number in column 3, and writes its result to columns 4 to 7.
const QStringList kMolCaptions = {"Счет",  "Исходный МОЛ", "Таб.ном", "аналитика Телнира",
                                  "значение", "аналитика 2", "значение 2"};

// Column 0 is left out, so list index i is column i + 1: mid(0, 3) gives the source columns 1 to
// 3, and mid(3) the result columns 4 to 7.
QStringList rowOf(const wizard::WizardGridPort &grid, int row)
{
    QStringList texts;
    for (int c = 1; c < grid.Cols(); ++c)
        texts << grid.TextMatrix(row, c);
    return texts;
}

// Builds the list of analytic kinds in memory, so matching takes it from the wizard state without
// a query. Its two names are the ones a matched row shows in columns 4 and 6.
std::shared_ptr<wizard::RowList> apList()
{
    platform::MemoryRecordset rs({{QStringLiteral("name_Ap")}, {QStringLiteral("code_ap")}}, {});
    rs.addRow({QStringLiteral("Сотрудники"), QStringLiteral("DICTIONARY_EMPLOYERS")});
    rs.addRow({QStringLiteral("Подразделения"), QStringLiteral("DICTIONARY_DEPARTMENT")});
    return wizard::RowList::read(rs, {QStringLiteral("Наименование аналитики"),
                                      QStringLiteral("Код аналитики")});
}

// Grid rows of (name, tab number); columns 4 to 7 hold "old".
QVector<QStringList> molRows(const QList<QPair<QString, QString>> &mols)
{
    QVector<QStringList> rows;
    for (const auto &mol : mols)
        rows.append({"10", mol.first, mol.second, "old", "old", "old", "old"});
    return rows;
}

// A grid without a window, for tests that call MatchEmployees directly.
WizardGrid molGrid(const QList<QPair<QString, QString>> &mols)
{
    WizardGrid grid(kMolCaptions);
    for (const QStringList &row : molRows(mols))
        grid.addRow(row);
    return grid;
}

// What a match writes to columns 4 to 7: the employee kind, the tab number, the department kind
// and the own organisation's code. The number is left blank here and set by found().
const QStringList kFound = {"Сотрудники", "", "Подразделения", "001"};

QStringList found(const QString &tabNum)
{
    QStringList cells = kFound;
    cells[1] = tabNum;
    return cells;
}

}  // namespace

// SetUp puts the organisation, the faces and the wizard state in place by hand, because most tests
// call MatchEmployees without going through the pages. A test queues the closing message with
// expectDone(), runs the match, and then checks the grid cells and the protocol file.
class EmployeeMatchingTest : public WizardWindowTest {
protected:
    void SetUp() override
    {
        WizardWindowTest::SetUp();
        // GTEST_SKIP returns from SetUp, so without a test database neither the rest of the set-up
        // nor the test body runs.
        if (!useDestination())
            GTEST_SKIP() << dest().skipReason().toStdString();
        // The own organisation's code, as page 1 reads it.
        exec(QStringLiteral("INSERT INTO diction (link, object, code, name) "
                            "VALUES (?, 1, '001', 'Своя')"),
             {kOwnLink});
        // The link selects which faces count as own employees; the code is what a match writes to
        // column 7. Both must agree with the diction row inserted above.
        wizard::WizardState &s = wizard::state();
        s.lngOwnDepLink = kOwnLink;
        s.strOwnDepCode = QStringLiteral("001");
        s.recApList = apList();
        // T02 ends in blanks, and T04 has an apostrophe that would break a query with the name
        // pasted in. T03 and T05 belong to organisation 2 and both start with Сидор, so a match
        // that ignored the organisation would find them.
        const QList<QVariantList> faces = {{"T01", "Иванов Иван", kOwnLink},
                                           {"T02", "Петров Петр  ", kOwnLink},
                                           {"T03", "Сидоров Сидор", 2},
                                           {"T04", "О'Брайен Джон", kOwnLink},
                                           {"T05", "Сидорова Анна", 2}};
        for (const QVariantList &face : faces)
            exec(QStringLiteral("INSERT INTO dictionary_faces (tab_num, name_empl, link_dep) "
                                "VALUES (?, ?, ?)"),
                 face);
        // An older protocol is replaced.
        QFile old(QDir(program).filePath(wizard::kTabNumsFile));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old protocol\n");
    }

    // A file that cannot be opened gives an empty list, which then fails the comparison. The
    // newline at the end of the text makes split() return one more, empty, string; it is dropped,
    // so a file of two lines gives two entries.
    QStringList protocolLines() const
    {
        QFile file(QDir(program).filePath(wizard::kTabNumsFile));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    // Queues the closing message; it has to be called before the match, since the message box is
    // answered while MatchEmployees runs. The message comes even when no row was matched.
    void expectDone()
    {
        prompt.expect({QStringLiteral("Сопоставление завершено. Протокол сопоставления "
                                      "табельных номеров находится в файле tabnums.txt"),
                       QStringLiteral("Мастер"), PromptIcon::Information, PromptButtons::Ok},
                      PromptAnswer::Ok);
    }
};

TEST_F(EmployeeMatchingTest, ByTabNumberOnlyOwnEmployeesAreMatched)
{
    // Four cases: blanks after the number and name, a number that nobody has, an employee of
    // organisation 2, and a name with an apostrophe.
    WizardGrid grid = molGrid({{"Иванов И.И.  ", "T01  "},
                               {"Некто", "T99"},
                               {"Сидоров С.", "T03"},
                               {"О'Брайен", "T04"}});
    expectDone();
    BusyRecorder busy;
    // The count abc is refused when matching by name, but by number it is not looked at, so the
    // call succeeds.
    EXPECT_TRUE(wizard::MatchEmployees(grid, true, QStringLiteral("abc")));
    prompt.verifyDone();
    EXPECT_EQ(busy.events, QStringList({"on", "off"}));  // the wait pointer, once

    const QStringList old = {"old", "old", "old", "old"};
    EXPECT_EQ(rowOf(grid, 1).mid(3), found("T01"));
    // A row without a match keeps its cells; they are not emptied.
    EXPECT_EQ(rowOf(grid, 2).mid(3), old);
    EXPECT_EQ(rowOf(grid, 3).mid(3), old);  // another organisation's employee
    EXPECT_EQ(rowOf(grid, 4).mid(3), found("T04"));
    // Blanks are trimmed only for the comparison and the protocol. The source columns keep them.
    EXPECT_EQ(rowOf(grid, 1).mid(0, 3), (QStringList{"10", "Иванов И.И.  ", "T01  "}));

    // The protocol has a title and a line of hyphens, then three lines for each grid row and a
    // closing line: 2 + 4 * 3 + 1 = 15 lines here. T03 is reported as not found, with no hint that
    // another organisation has that number.
    EXPECT_EQ(protocolLines(),
              (QStringList{"Сопоставление по исходным табельным номерам",
                           kHyphens,
                           "   исходный МОЛ: Таб.ном.: T01,  Иванов И.И.",
                           "   сотрудник Телнира: Таб.ном.: T01,  Иванов Иван",
                           kHyphens,
                           "   исходный МОЛ: Таб.ном.: T99,  Некто",
                           "   сотрудник Телнира: НЕ НАЙДЕН",
                           kHyphens,
                           "   исходный МОЛ: Таб.ном.: T03,  Сидоров С.",
                           "   сотрудник Телнира: НЕ НАЙДЕН",
                           kHyphens,
                           "   исходный МОЛ: Таб.ном.: T04,  О'Брайен",
                           "   сотрудник Телнира: Таб.ном.: T04,  О'Брайен Джон",
                           kHyphens,
                           "Сопоставление завершено"}));
}

TEST_F(EmployeeMatchingTest, ByTheFirstCharactersOfTheName)
{
    struct Case {
        QString numSym;
        QString name;
        QStringList cells;  // columns 4 to 7 afterwards
    };
    const QStringList old = {"old", "old", "old", "old"};
    // The count is trimmed and then cuts the source name; a face matches when its name starts with
    // the cut text. With 5, Петров П.П. becomes Петро and finds T02; with 3, Петушков becomes Пет
    // and finds the same person. Ивонов becomes Ивоно, which differs from Ивано in its third
    // letter. О'Брайен is exactly 8 characters long.
    const QList<Case> cases = {
        {"5", "Ивано", found("T01")},
        {"5", "Петров П.П.", found("T02")},
        {" 3 ", "Петушков", found("T02")},  // "Пет"
        {"5", "Сидоров С.", old},           // only in another organisation
        {"8", "О'Брайен", found("T04")},
        {"5", "Ивонов", old},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.numSym + " " + c.name).toStdString());
        // X1 is not a number in the faces table, so a match here can only come from the name.
        WizardGrid grid = molGrid({{c.name, "X1"}});
        expectDone();
        EXPECT_TRUE(wizard::MatchEmployees(grid, false, c.numSym));
        prompt.verifyDone();
        EXPECT_EQ(rowOf(grid, 1).mid(3), c.cells);
    }
    // Each run replaces the file, so only the last case, Ивонов, is left: 2 + 3 + 1 = 6 lines.
    const QStringList lines = protocolLines();
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], "Сопоставление по исходным наименованиям МОЛ");
    EXPECT_EQ(lines[2], "   исходный МОЛ: Таб.ном.: X1,  Ивонов");
    EXPECT_EQ(lines[3], "   сотрудник Телнира: НЕ НАЙДЕН");
}

TEST_F(EmployeeMatchingTest, FailuresAreShownAndTheGridKeepsItsCells)
{
    struct Case {
        QString numSym;
        QString error;
    };
    // The count must be a whole number above zero. The message quotes the text as typed, so an
    // empty count shows as a pair of quotes. Blank is refused here; turning it into 5 is the job
    // of the field on the page.
    const QList<Case> cases = {
        {"abc", "Число символов для сопоставления должно быть целым числом больше нуля: \"abc\""},
        {"0", "Число символов для сопоставления должно быть целым числом больше нуля: \"0\""},
        {"", "Число символов для сопоставления должно быть целым числом больше нуля: \"\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.numSym.toStdString());
        // Иванов would match T01 under a valid count, so the old cells show that the check comes
        // before the first row is written.
        WizardGrid grid = molGrid({{"Иванов", "T01"}});
        prompt.expect({QStringLiteral("Сбой при сопоставлении табельных номеров.\n") + c.error,
                       QString(), PromptIcon::None, PromptButtons::Ok},
                      PromptAnswer::Ok);
        BusyRecorder busy;
        EXPECT_FALSE(wizard::MatchEmployees(grid, false, c.numSym));
        EXPECT_EQ(busy.events, QStringList({"on", "off"}));  // back also after a failure
        prompt.verifyDone();
        EXPECT_EQ(rowOf(grid, 1).mid(3), (QStringList{"old", "old", "old", "old"}));
    }

    // Without the destination: its error, nothing changed.
    state::connections().cnnDest.reset();
    state::connections().bDestConnected = false;
    WizardGrid grid = molGrid({{"Иванов", "T01"}});
    prompt.expectAny(PromptAnswer::Ok);
    EXPECT_FALSE(wizard::MatchEmployees(grid, true, QStringLiteral("5")));
    prompt.verifyDone();
    // Three messages from the loop and this one. Only the prefix is compared, and the size check
    // makes sure that some error text follows it.
    ASSERT_EQ(prompt.shown().size(), 4);
    EXPECT_TRUE(prompt.shown()[3].text.startsWith(
        QStringLiteral("Сбой при сопоставлении табельных номеров.\n")));
    EXPECT_GT(prompt.shown()[3].text.size(),
              QStringLiteral("Сбой при сопоставлении табельных номеров.\n").size());
    EXPECT_EQ(rowOf(grid, 1).mid(3), (QStringList{"old", "old", "old", "old"}));
}

// Only a blank text is replaced. Other text, such as abc, stays as typed, and MatchEmployees
// refuses it later.
TEST(EmployeeMatching, ABlankCountBecomesFiveWhenLeft)
{
    EXPECT_EQ(wizard::NumSymOnLeave(QString()), "5");
    EXPECT_EQ(wizard::NumSymOnLeave(QStringLiteral("   ")), "5");
    EXPECT_EQ(wizard::NumSymOnLeave(QStringLiteral("7")), "7");
    EXPECT_EQ(wizard::NumSymOnLeave(QStringLiteral("abc")), "abc");
}

TEST_F(EmployeeMatchingTest, PageFiveControlsAreHiddenAndMatchTheGrid)
{
    frmWizard &w = openWizard(2);
    prompt.verifyDone();
    // isHidden() is true only for a widget hidden itself, so the check does not pass merely
    // because page 5 is not the one on show.
    for (QWidget *control : std::initializer_list<QWidget *>{w.Label15, w.OptTabNum, w.OptNameMol,
                                                             w.fldNumSym, w.btnTestTabs})
        EXPECT_TRUE(control->isHidden()) << control->objectName().toStdString();
    EXPECT_EQ(w.Label15->text(), "Автоматическое сопоставление:");
    EXPECT_EQ(w.OptTabNum->text(), "По исходным табельным номерам");
    EXPECT_EQ(w.OptNameMol->text(),
              "По исходным наименованиям мол. Сопоставлять по первым        символам");
    EXPECT_EQ(w.btnTestTabs->text(), "Сопоставить");
    EXPECT_EQ(w.fldNumSym->text(), "5");

    // Leaving the count blank sets it back to 5.
    w.fldNumSym->setText(QStringLiteral("  "));
    // The event is sent straight to the field, because real focus changes need an active window,
    // which a test run may not have.
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(w.fldNumSym, &out);
    EXPECT_EQ(w.fldNumSym->text(), "5");
    w.fldNumSym->setText(QStringLiteral("4"));
    QCoreApplication::sendEvent(w.fldNumSym, &out);
    EXPECT_EQ(w.fldNumSym->text(), "4");

    // The two rows make the modes differ. By name with 3 characters both are cut to Пет and become
    // T02, although the second row has the source number T01. By number the second row finds T01
    // and the first, T99, finds nobody.
    w.gridMolPort().load(kMolCaptions, {1000, 1000, 1000, 1000, 1000, 1000, 1000},
                         molRows({{"Петров", "T99"}, {"Петушков", "T01"}}));
    w.OptNameMol->setChecked(true);
    w.fldNumSym->setText(QStringLiteral("3"));
    expectDone();
    w.btnTestTabs->click();
    prompt.verifyDone();
    EXPECT_EQ(rowOf(w.gridMolPort(), 1).mid(3), found("T02"));
    EXPECT_EQ(rowOf(w.gridMolPort(), 2).mid(3), found("T02"));

    w.OptTabNum->setChecked(true);
    expectDone();
    w.btnTestTabs->click();
    prompt.verifyDone();
    // This T02 is left over from the match by name: a second run does not clear earlier results
    // from rows it cannot match.
    EXPECT_EQ(rowOf(w.gridMolPort(), 1).mid(3), found("T02"));  // T99: kept
    EXPECT_EQ(rowOf(w.gridMolPort(), 2).mid(3), found("T01"));
}

// PaBase has a level 2 row between the two level 1 rows of 01/1, so a reader has to filter by
// level and still keep the file's order. The row of 02 checks the account filter, and 01'1 has a
// quote inside the value.
class AnalyticsViewTest : public WizardWindowTest {
protected:
    void SetUp() override
    {
        WizardWindowTest::SetUp();
        writeTable(src(QStringLiteral("PaBase.dbf")),
                   {dbfField("Subs", 'C', 10), dbfField("Slev", 'N', 1),
                    dbfField("Suba", 'C', 10), dbfField("Snam", 'C', 40)},
                   {{{"Subs", "01/1"}, {"Slev", 1}, {"Suba", "A1"}, {"Snam", "Первый"}},
                    {{"Subs", "01/1"}, {"Slev", 2}, {"Suba", "B1"}, {"Snam", "Второй уровень"}},
                    {{"Subs", "01/1"}, {"Slev", 1}, {"Suba", "A2"}, {"Snam", "Второй"}},
                    {{"Subs", "02"}, {"Slev", 1}, {"Suba", "X"}, {"Snam", "Другой счет"}},
                    {{"Subs", "01'1"}, {"Slev", 1}, {"Suba", "Q"}, {"Snam", "Апостроф"}}});
    }
};

// Only the very last character counts. 3 уровень has its digit at the front and gives an empty
// level, the same as a header without a digit.
TEST(AnalyticsView, TheLevelIsTheHeadersLastDigit)
{
    const QList<QPair<QString, QString>> cases = {
        {"Аналитика 1", "1"}, {"Уровень 3", "3"}, {"Наименование", ""}, {"", ""}, {"3 уровень", ""}};
    for (const auto &c : cases)
        EXPECT_EQ(wizard::AnalyticLevel(c.first), c.second) << c.first.toStdString();
}

TEST_F(AnalyticsViewTest, RowsOfTheSubaccountAndLevelInFileOrder)
{
    platform::DbfFolderConnection cnn(source);
    const wizard::AnalyticValues ones = wizard::ReadParusAnalytics(cnn, "01/1", "1");
    EXPECT_EQ(ones.captions, (QStringList{"Субсчет ПАРУС", "Уровень аналитики",
                                          "Значение аналитики", "Расшифровка"}));
    EXPECT_EQ(ones.widths, (QVector<int>{1200, 1200, 2000, 3000}));
    EXPECT_EQ(ones.rows, (QVector<QStringList>{{"01/1", "1", "A1", "Первый"},
                                               {"01/1", "1", "A2", "Второй"}}));
    // The quote in the account has to reach the comparison as part of the value and not end the
    // SQL text early.
    EXPECT_EQ(wizard::ReadParusAnalytics(cnn, "01'1", "1").rows,
              (QVector<QStringList>{{"01'1", "1", "Q", "Апостроф"}}));
    EXPECT_TRUE(wizard::ReadParusAnalytics(cnn, "01/1", "3").rows.isEmpty());
    // An empty level matches no row; it does not mean all levels. The window relies on this for
    // columns whose header has no digit.
    EXPECT_TRUE(wizard::ReadParusAnalytics(cnn, "01/1", "").rows.isEmpty());
    // The whole string is compared as an account name, and no account has it. If its quote ended
    // the literal, the OR 1=1 behind it would list rows.
    EXPECT_TRUE(wizard::ReadParusAnalytics(cnn, "' OR 1=1 --", "1").rows.isEmpty());
}

TEST_F(AnalyticsViewTest, EnteringACellWhileCheckedListsItsValues)
{
    expectNoDestination();
    frmWizard &w = openWizard(1);
    prompt.verifyDone();
    ASSERT_TRUE(wizard::OpenDbfConnection(source));
    EXPECT_EQ(w.chkShowAP->text(), "Показать значения аналитических субсчетов  комплекса ПАРУС");
    EXPECT_TRUE(w.chkShowAP->isHidden());
    EXPECT_TRUE(w.gridAP->isHidden());
    // The current row's column 1 gives the account, and the current column's header gives the
    // level. The blanks after 01/1 have to be trimmed, or the account would not be found in
    // PaBase.
    w.gridTablePort().load({"Субсчет", "Аналитика 1", "Аналитика 2", "Наименование"},
                           {1000, 1000, 1000, 1000},
                           {{"01/1  ", "a", "b", "c"}, {"02", "a", "b", "c"}});

    // Unchecked: entering a cell lists nothing.
    w.gridTable->setCurrentCell(0, 3);
    EXPECT_EQ(w.gridAP->rowCount(), 0);

    // The check box swaps the two: the grid appears and the description label gives way to it.
    w.chkShowAP->setChecked(true);
    EXPECT_FALSE(w.gridAP->isHidden());
    EXPECT_TRUE(w.lblAboutAP->isHidden());
    // The current cell moves from column 3 to column 2, whose header ends in 1. The two level 1
    // values and the caption row make Rows() 3.
    w.gridTable->setCurrentCell(0, 2);  // level 1
    wizard::TableGrid &ap = w.gridAPPort();
    ASSERT_EQ(ap.Rows(), 3);
    EXPECT_EQ(rowOf(ap, 0), (QStringList{"Субсчет ПАРУС", "Уровень аналитики",
                                         "Значение аналитики", "Расшифровка"}));
    EXPECT_EQ(rowOf(ap, 1), (QStringList{"01/1", "1", "A1", "Первый"}));
    EXPECT_EQ(rowOf(ap, 2), (QStringList{"01/1", "1", "A2", "Второй"}));
    // The designed widths are a floor: captions and values widen a column.
    EXPECT_EQ(ap.ColWidth(0), 0);
    EXPECT_GE(ap.ColWidth(1), 1200);
    EXPECT_GE(ap.ColWidth(2), 1200);
    EXPECT_GE(ap.ColWidth(3), 2000);
    EXPECT_GE(ap.ColWidth(4), 3000);

    w.gridTable->setCurrentCell(0, 3);  // level 2
    ASSERT_EQ(ap.Rows(), 2);
    EXPECT_EQ(rowOf(ap, 1), (QStringList{"01/1", "2", "B1", "Второй уровень"}));
    w.gridTable->setCurrentCell(1, 2);  // another subaccount
    ASSERT_EQ(ap.Rows(), 2);
    EXPECT_EQ(rowOf(ap, 1), (QStringList{"02", "1", "X", "Другой счет"}));
    // Наименование ends in no digit, so the level is empty and only the caption row is left.
    // Column 1, Субсчет, does the same.
    w.gridTable->setCurrentCell(1, 4);  // a header without a level
    EXPECT_EQ(ap.Rows(), 1);
    w.gridTable->setCurrentCell(1, 1);
    EXPECT_EQ(ap.Rows(), 1);

    // Unchecked: the description again; the grid keeps what it showed.
    w.gridTable->setCurrentCell(0, 2);
    ASSERT_EQ(ap.Rows(), 3);
    w.chkShowAP->setChecked(false);
    EXPECT_TRUE(w.gridAP->isHidden());
    EXPECT_FALSE(w.lblAboutAP->isHidden());
    w.gridTable->setCurrentCell(0, 3);
    EXPECT_EQ(ap.Rows(), 3);

    // A missing PaBase: its error in a plain box.
    QFile::remove(src(QStringLiteral("PaBase.dbf")));
    ASSERT_TRUE(wizard::OpenDbfConnection(source));
    QString error;
    // The expected message is taken from a real failure on a connection of the test's own, so the
    // test does not depend on the driver's wording.
    try {
        platform::DbfFolderConnection cnn(source);
        cnn.openRecordset(QStringLiteral("SELECT Subs FROM PaBase"));
    } catch (const std::exception &e) {
        error = platform::errorText(e);
    }
    // Had the query worked, error would be empty and the prompt below would be compared with
    // nothing useful.
    ASSERT_FALSE(error.isEmpty());
    w.chkShowAP->setChecked(true);
    prompt.expect({error, QString(), PromptIcon::None, PromptButtons::Ok}, PromptAnswer::Ok);
    // A failed read ends in a message box and does not escape from the grid's cell change as an
    // exception.
    w.gridTable->setCurrentCell(1, 2);
    prompt.verifyDone();
}
