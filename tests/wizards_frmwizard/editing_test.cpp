// Editing the wizard's mapping grids in the window: the current row greyed,
// the "..." button with double click and Enter, the pickers listing the
// destination's values, Cancel and failures leaving the cell, Delete, the
// copy-down key, and ApplyValue with the option dialog on page 5.
#include "wizardfixture.h"

#include "wizards/choicedialogs.h"
#include "wizards/wizardgrid.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

namespace {

// One scripted picker: the list it showed and the row chosen (-1: Cancel;
// kEnter: the picker shown and Enter pressed on its grid).
constexpr int kEnter = -2;
// A test sets only choose before the click; the modal runner fills info and rows from the live
// dialog and moves the finished step to shown. A choose of 0 or more is a zero-based table row, so
// it also indexes rows.
struct PickerStep {
    int choose = -1;
    QString info = QString();
    QList<QStringList> rows = {};
};

}  // namespace

// A test queues its answers in pickers and options, then triggers the grid. The modal runner
// answers the dialog while the triggering call is still running, so when that call returns, shown,
// openedOn and optInfo can be checked at once. An answer queued after the trigger comes too late.
class GridEditingWindowTest : public DestinationWizardTest {
protected:
    void prepare() override
    {
        // The runner tells the two dialogs apart by their type. An empty queue is a test failure,
        // which is how the tests prove that a picker or option dialog stayed closed: they simply
        // queue nothing. The ASSERT macros leave only this lambda, not the test body.
        setModalRunner([this](QDialog &dialog) {
            if (auto *choice = qobject_cast<wizard::frmWizardChoice *>(&dialog)) {
                ASSERT_FALSE(pickers.isEmpty()) << "unexpected picker";
                PickerStep step = pickers.takeFirst();
                step.info = choice->lblInfo->text();
                // Row 0 and column 0 are skipped, so step.rows holds just the data cells. Port row
                // r is table row r - 1, while column numbers are the same in both.
                for (int r = 1; r < choice->gridRows(); ++r) {
                    QStringList texts;
                    for (int c = 1; c < choice->grid->columnCount(); ++c)
                        texts << choice->TextMatrix(r, c);
                    step.rows.append(texts);
                }
                // Enter needs a dialog that is really on the screen, so it is shown and its events
                // are handled first. The current row is read before the key press, because it is
                // the row the picker chose to open on. Enter itself must accept the dialog, hence
                // the return without a button click.
                if (step.choose == kEnter) {
                    choice->show();
                    QCoreApplication::processEvents();
                    openedOn.append(choice->grid->currentRow());
                    QTest::keyClick(choice->grid, Qt::Key_Return);
                    shown.append(step);
                    return;
                }
                // The step is stored before the choice is looked at, so cancelled pickers count in
                // shown.size() too.
                shown.append(step);
                if (step.choose < 0) {
                    choice->btnCancel->click();
                } else {
                    // The row is zero-based: choose 1 takes the second data row, the one recorded
                    // as rows[1].
                    choice->grid->setCurrentCell(step.choose, 1);
                    choice->btnOK->click();
                }
            } else if (auto *opt = qobject_cast<wizard::frmOpt *>(&dialog)) {
                ASSERT_FALSE(options.isEmpty()) << "unexpected option dialog";
                // The texts pile up over several dialogs: the two labels, then the radio buttons
                // in order. Nothing clears the list, so an exact comparison works only after the
                // first option dialog.
                optInfo << opt->lblInfo->text() << opt->lblBoldInfo->text();
                for (QRadioButton *option : opt->Option1)
                    optInfo << option->text();
                // 0 stands for Cancel, and n for the nth radio button, Option1[n - 1], followed by
                // OK.
                const int choice = options.takeFirst();
                if (choice == 0) {
                    opt->btnCancel->click();
                } else {
                    opt->Option1[choice - 1]->click();
                    opt->btnOK->click();
                }
            }
        });
    }

    // sendEvent calls the grid's handler directly and returns when it is done, so the grid needs
    // neither focus nor a visible window. The text is passed apart from the key code, which lets a
    // test send a Cyrillic letter as Key_unknown.
    void key(QTableWidget *grid, int k, const QString &text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        QCoreApplication::sendEvent(grid, &press);
    }

    QList<PickerStep> pickers;
    QList<PickerStep> shown;
    QList<int> openedOn;  // the row each kEnter picker opened on
    QList<int> options;
    QStringList optInfo;
};

TEST_F(GridEditingWindowTest, AksiokPickersCopyDownAndDelete)
{
    // The two entries differ only in kre_d, 11 against 12, and so give two grid rows; with the
    // caption row Rows() is 3.
    writeJournal({{{"deb", "401"}, {"deb_d", "20"}, {"kre", "302"}, {"kre_d", "11"},
                   {"kek", "211"}},
                  {{"deb", "401"}, {"deb_d", "20"}, {"kre", "302"}, {"kre_d", "12"},
                   {"kek", "211"}}});
    // 1.401.20 is inserted first but expected second in the picker, so the list has to be sorted
    // by code and not left in insertion order.
    exec(QStringLiteral("INSERT INTO s_accounts (code, name) VALUES ('1.401.20', 'Расходы'), "
                        "('1.302.11', 'Расчеты')"));
    // The third row belongs to the other sub-account and must be missing when the picker is opened
    // for 1.401.20.
    exec(QStringLiteral("INSERT INTO osgu (sbs, code, name) VALUES ('1.401.20', '211', "
                        "'Зарплата'), ('1.401.20', '213', 'Начисления'), ('1.302.11', '212', "
                        "'Прочие')"));
    exec(QStringLiteral("INSERT INTO econ_oper (debit, credit, code, name) VALUES "
                        "('1.401.20', '1.302.11', 'E1', 'Начислена зарплата')"));
    frmWizard &w = toPage3(1);
    prompt.verifyDone();
    // The port counts the caption row as row 0, the widget does not: setCurrentCell(0, 5) and
    // TextMatrix(1, 5) mean the same cell.
    wizard::TableGrid &grid = w.gridTablePort();
    ASSERT_EQ(grid.Rows(), 3);

    // Entering a cell greys its row and shows the button; another row turns white again.
    w.gridTable->setCurrentCell(0, 5);
    // The current cell is in column 5 and the check looks at column 3, so the grey has to cover
    // the row and not just the cell.
    EXPECT_EQ(w.gridTable->item(0, 3)->background().color(), QColor(0xC0, 0xC0, 0xC0));
    // isVisibleTo asks whether the button would show if the grid did, which does not depend on the
    // window being on the screen.
    EXPECT_TRUE(w.btnChange->isVisibleTo(w.gridTable));

    // Double click: the sub-account picker.
    pickers = {{1}};
    emit w.gridTable->cellDoubleClicked(0, 5);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].info, QStringLiteral("Список субсчетов подсистемы 'Зентра'. Выберите "
                                            "необходимый субсчет и нажмите кнопку 'ОК'"));
    EXPECT_EQ(shown[0].rows, (QList<QStringList>{{"1.302.11", "Расчеты"}, {"1.401.20", "Расходы"}}));
    EXPECT_EQ(grid.TextMatrix(1, 5), QStringLiteral("1.401.20"));

    // Enter, then Enter in the picker: it opened on the cell's value, which stays.
    pickers = {{kEnter, {}, {}}};
    key(w.gridTable, Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_EQ(shown.size(), 2);
    // 1.401.20 is the second entry of the sorted list, table row 1. Enter takes the row the picker
    // opened on, so the cell gets its own value back.
    EXPECT_EQ(openedOn, QList<int>({1}));
    EXPECT_EQ(grid.TextMatrix(1, 5), QStringLiteral("1.401.20"));
    // An empty cell, or a value the list lacks: the first row.
    grid.setTextMatrix(1, 5, QStringLiteral("9.999.99"));
    pickers = {{kEnter, {}, {}}};
    key(w.gridTable, Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(openedOn, QList<int>({1, 0}));
    EXPECT_EQ(grid.TextMatrix(1, 5), QStringLiteral("1.302.11"));
    // The steps below need 1.401.20 here again: the ОСГУ picker filters by this cell, and the
    // copy-down check expects it. Cutting shown back to one entry lets the later indexes count on
    // from the first picker.
    grid.setTextMatrix(1, 5, QStringLiteral("1.401.20"));
    shown = shown.mid(0, 1);

    // Enter: the ОСГУ of the sub-account to the left.
    w.gridTable->setCurrentCell(0, 6);
    pickers = {{1}};
    key(w.gridTable, Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].info, QStringLiteral("Список ОСГУ для субсчета 1.401.20. Выберите "
                                            "необходимый код ОСГУ и нажмите кнопку 'ОК'"));
    EXPECT_EQ(shown[1].rows, (QList<QStringList>{{"211", "Зарплата"}, {"213", "Начисления"}}));
    EXPECT_EQ(grid.TextMatrix(1, 6), QStringLiteral("213"));

    // Cancel leaves the cell.
    w.gridTable->setCurrentCell(0, 6);
    // The cancelled picker still adds an entry to shown, so the operation picker below is the
    // fourth, shown[3].
    pickers = {{-1}};
    w.btnChange->click();
    EXPECT_EQ(grid.TextMatrix(1, 6), QStringLiteral("213"));

    // Columns 5 and 7 now hold 1.401.20 and 1.302.11, the debit and credit pair of the one
    // econ_oper row.
    grid.setTextMatrix(1, 7, QStringLiteral("1.302.11"));
    w.gridTable->setCurrentCell(0, 9);
    pickers = {{0}};
    w.btnChange->click();
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[3].info, QStringLiteral("Список видов операций 'Зентра'. Выберите "
                                            "необходимый вид операции"));
    EXPECT_EQ(grid.TextMatrix(1, 9), QStringLiteral("E1"));
    // One choice fills two cells: the code goes to column 9 and its name to column 10.
    EXPECT_EQ(grid.TextMatrix(1, 10), QStringLiteral("Начислена зарплата"));

    // A column without a picker: nothing opens.
    w.gridTable->setCurrentCell(0, 2);
    // No picker is queued, so an opened dialog would fail in the runner as well as change the
    // count.
    key(w.gridTable, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(shown.size(), 4);

    // The copy-down key (Cyrillic) copies columns 5 to 10 into the next row.
    key(w.gridTable, Qt::Key_unknown, QStringLiteral("с"));
    EXPECT_EQ(grid.TextMatrix(2, 5), QStringLiteral("1.401.20"));
    EXPECT_EQ(grid.TextMatrix(2, 10), QStringLiteral("Начислена зарплата"));
    // Column 3 lies outside the copied range, so row 2 keeps its own account, 302 and 12 joined.
    EXPECT_EQ(grid.TextMatrix(2, 3), QStringLiteral("30212"));

    // Delete empties one cell.
    w.gridTable->setCurrentCell(1, 6);
    key(w.gridTable, Qt::Key_Delete);
    EXPECT_EQ(grid.TextMatrix(2, 6), QString());
    EXPECT_EQ(grid.TextMatrix(2, 5), QStringLiteral("1.401.20"));

    // On the key column neither Delete nor the copy-down key changes anything.
    grid.setTextMatrix(2, 5, QStringLiteral("X"));
    w.gridTable->setCurrentCell(0, 1);
    key(w.gridTable, Qt::Key_Delete);
    // This is the Latin letter, where the earlier copy used the Cyrillic one.
    key(w.gridTable, Qt::Key_unknown, QStringLiteral("c"));
    EXPECT_EQ(grid.TextMatrix(1, 1), QStringLiteral("1"));
    EXPECT_EQ(grid.TextMatrix(2, 5), QStringLiteral("X"));
    grid.setTextMatrix(2, 5, QStringLiteral("1.401.20"));

    // A failed picker: the message and the cell unchanged.
    exec(QStringLiteral("DROP TABLE osgu CASCADE"));
    w.gridTable->setCurrentCell(0, 6);
    prompt.expectAny(PromptAnswer::Ok);
    w.btnChange->click();
    prompt.verifyDone();
    ASSERT_FALSE(prompt.shown().isEmpty());
    EXPECT_EQ(prompt.shown().last().title, QStringLiteral("Выбор значения"));
    EXPECT_EQ(prompt.shown().last().icon, PromptIcon::Critical);
    EXPECT_TRUE(prompt.shown().last().text.contains(QStringLiteral("osgu"), Qt::CaseInsensitive))
        << prompt.shown().last().text.toStdString();
    EXPECT_EQ(grid.TextMatrix(1, 6), QStringLiteral("213"));

    // No destination: the closed-connection text.
    state::connections().cnnDest.reset();
    state::connections().bDestConnected = false;
    prompt.expect({QStringLiteral("Не установлено соединение с сервером"),
                   QStringLiteral("Выбор значения"), PromptIcon::Exclamation, PromptButtons::Ok},
                  PromptAnswer::Ok);
    w.btnChange->click();
    prompt.verifyDone();
    EXPECT_EQ(grid.TextMatrix(1, 6), QStringLiteral("213"));
}

TEST_F(GridEditingWindowTest, ValuePickerAppliesToAllAccountsOrOnlyThisOne)
{
    // A value table as page 5 shows it: source value 5 of "Сотрудники" on three accounts.
    QVector<platform::DbfField> chart{dbfField("code", 'C', 20)};
    for (const char *name : {"subk1", "subk2", "subk3", "subk4", "subk5"})
        chart << dbfField(name, 'C', 40);
    chart << dbfField("Zabalans", 'N', 1);
    writeTable(src(QStringLiteral("ps01.dbf")), chart, {});
    writeTable(src(QStringLiteral("saldo.dbf")), {dbfField("schet", 'C', 20)}, {});
    writeTable(src(QStringLiteral("prov_ki.dbf")),
               {dbfField("debet", 'C', 20), dbfField("kredit", 'C', 20)}, {});
    frmWizard &w = toPage3(2);
    prompt.verifyDone();
    w.btnNext->click();
    w.OptChangeMol->setChecked(true);
    wizard::CopyTemplate(QStringLiteral("1c_ap.dbf"));
    QList<FieldValues> rows;
    for (const char *account : {"101.11.1", "205.02.1", "302.01.1"})
        rows.append({{"s_sbs", account}, {"s_dict", "Сотрудники"}, {"s_val", "5"},
                     {"teln_dict", "Таб.номер"}});
    // The last two rows are near misses. This one shares the value 5 but is of another kind; the
    // next is of the same kind but has the value 6. Applying to all accounts must leave both
    // alone, so kind and value have to match together.
    rows.append({{"s_sbs", "401.01.1"}, {"s_dict", "Договоры"}, {"s_val", "5"},
                 {"teln_dict", "Таб.номер"}});
    rows.append({{"s_sbs", "401.01.1"}, {"s_dict", "Сотрудники"}, {"s_val", "6"},
                 {"teln_dict", "Организация"}});
    // The rows have to be in the file before the next click on btnNext, which opens page 5 and
    // loads them.
    writeTable(src(QStringLiteral("1c_ap.dbf")),
               {dbfField("s_sbs", 'C', 30), dbfField("s_dict", 'C', 60), dbfField("s_val", 'C', 30),
                dbfField("s_name", 'C', 150), dbfField("teln_dict", 'C', 60),
                dbfField("dict_val", 'C', 30), dbfField("dict_name", 'C', 150),
                dbfField("dict_code", 'C', 20)},
               rows);
    // The link ties a tab number to a person: T-1 is 9002, Иванов. T-2 goes in first but is
    // expected second, so the picker must sort, and it builds the name from the three name fields.
    exec(QStringLiteral("INSERT INTO person (link, fm, im, ot) VALUES (9001, 'Петров', 'Петр', "
                        "'Петрович'), (9002, 'Иванов', 'Иван', 'Иванович')"));
    exec(QStringLiteral("INSERT INTO empl (tab, pers_link) VALUES ('T-2', 9001), ('T-1', 9002)"));
    w.btnNext->click();
    prompt.verifyDone();
    ASSERT_EQ(w.shownPage(), 5);
    wizard::TableGrid &grid = w.gridMolPort();
    ASSERT_EQ(grid.Rows(), 6);
    // The grid keeps the file's order, so rows 1 to 3 are the three matching accounts.
    ASSERT_EQ(grid.TextMatrix(3, 1), QStringLiteral("302.01.1"));

    // Option 1: every account of the kind and value, and the count.
    w.gridMol->setCurrentCell(1, 6);  // grid row 2: 205.02.1
    pickers = {{0}};
    options = {1};
    // The 3 counts the rows with kind Сотрудники and value 5, including the current one.
    prompt.expect({QStringLiteral("Сопоставлено 3 исходных значений"), QStringLiteral("Мастер"),
                   PromptIcon::Information, PromptButtons::Ok},
                  PromptAnswer::Ok);
    w.btnChangeMol->click();
    prompt.verifyDone();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].info, QStringLiteral("Справочник Таб.номер комплекса Телнира. Выберите "
                                            "необходимое значение и нажмите кнопку 'ОК'"));
    EXPECT_EQ(shown[0].rows, (QList<QStringList>{{"T-1", "Иванов Иван Иванович"},
                                                 {"T-2", "Петров Петр Петрович"}}));
    EXPECT_EQ(optInfo, QStringList({"Cопоставление значений для аналитики 'Сотрудники':",
                                    "исходное: 5 - новое: T-1", "Применить ко всем субсчетам",
                                    "Применить только к субсчету 205.02.1"}));
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(grid.TextMatrix(r, 6), QStringLiteral("T-1")) << r;
        EXPECT_EQ(grid.TextMatrix(r, 7), QStringLiteral("Иванов Иван Иванович")) << r;
    }
    EXPECT_EQ(grid.TextMatrix(4, 6), QString());  // another kind
    EXPECT_EQ(grid.TextMatrix(5, 6), QString());

    // Option 2: only the current row and its name cell.
    pickers = {{1}};
    // No count message is queued here, since this option changes a single row. The neighbours keep
    // T-1 from the previous step, which shows that the choice stayed in row 2.
    options = {2};
    w.btnChangeMol->click();
    EXPECT_EQ(grid.TextMatrix(2, 6), QStringLiteral("T-2"));
    EXPECT_EQ(grid.TextMatrix(2, 7), QStringLiteral("Петров Петр Петрович"));
    EXPECT_EQ(grid.TextMatrix(1, 6), QStringLiteral("T-1"));
    EXPECT_EQ(grid.TextMatrix(3, 6), QStringLiteral("T-1"));

    // Cancel in the option dialog, or in the picker: nothing changes.
    pickers = {{0}, {-1}};
    options = {0};
    w.btnChangeMol->click();
    w.btnChangeMol->click();
    EXPECT_EQ(grid.TextMatrix(2, 6), QStringLiteral("T-2"));
    EXPECT_EQ(grid.TextMatrix(1, 6), QStringLiteral("T-1"));

    // The departments list for "Организация"; a column left of the value column: nothing.
    exec(QStringLiteral("INSERT INTO departments (code, name) VALUES ('D9', 'Ясли')"));
    // Table row 4 is the near miss with teln_dict Организация: the list offered depends on that
    // field and not on the source kind, which is Сотрудники here as well.
    w.gridMol->setCurrentCell(4, 6);
    pickers = {{-1}};
    w.btnChangeMol->click();
    ASSERT_EQ(shown.size(), 5);
    // Only the last entry is compared, so departments already in the database do not matter.
    EXPECT_EQ(shown[4].rows.last(), QStringList({"D9", "Ясли"}));
    w.gridMol->setCurrentCell(4, 5);
    w.btnChangeMol->click();
    EXPECT_EQ(shown.size(), 5);

    // "Далее" writes the grid.
    w.btnNext->click();
    prompt.verifyDone();
    // File rows count from 0: table[1] is grid row 2, the one given T-2 alone. The test never sets
    // dict_code, so EMP has to come from the wizard.
    const auto table = readTable(src(QStringLiteral("1c_ap.dbf")));
    EXPECT_EQ(table[0]["dict_val"], "T-1");
    EXPECT_EQ(table[1]["dict_val"], "T-2");
    EXPECT_EQ(table[1]["dict_code"], "EMP");
}
