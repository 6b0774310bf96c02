// Pages 4 and 5 of the wizard window: the analytics list, the value table
// built on "Далее" only, its write-back, and mode 1 showing only its texts.
#include "wizardfixture.h"

#include "engine/cconvert.h"
#include "engine/enginestate.h"
#include "engine/preparecommands.h"
#include "schema/ciobject.h"
#include "schema/objects.h"
#include "wizards/wizardgrid.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

namespace {

// One mapped destination field: its code and SELECT position (0: not read).
struct ObjectField {
    const char *code;
    qint16 column;
};

// Row 0 holds the captions and column 0 is hidden, so the returned list starts with the text of
// column 1.
QStringList rowTexts(const wizard::TableGrid &grid, int row)
{
    QStringList texts;
    for (int c = 1; c < grid.Cols(); ++c)
        texts << grid.TextMatrix(row, c);
    return texts;
}

}  // namespace

class ValuePagesTest : public DestinationWizardTest {
protected:
    // A priority-99 object of kind group/code on one transfer file.
    void addTransferObject(const QString &name, const QString &group, const QString &code,
                           const QString &file, const QString &sql,
                           std::initializer_list<ObjectField> fields)
    {
        SchemaState &schema = state::schema();
        // AddObject puts the new object last, so the object count read right after it is the new
        // object's index. Nothing may add another object in between.
        AddObject(name, state::schema().objectList(), 99, QStringLiteral("Local"));
        cIObject &obj = schema.object(schema.nIObjectCount);
        obj.setDestProperty(pcDestGroup, group);
        obj.setDestProperty(pcDestCode, code);
        obj.setCMode(1);
        obj.setCount(1);
        SourceTableRec &table = obj.tableRef(1);
        table.SOURCE_ITEM = file;
        // This is not the test's source folder, yet the run still reads the files built there, so
        // the folder stored in the schema does not decide where they are read from.
        table.SOURCE_PATH = QStringLiteral("/old/place/") + file + QStringLiteral(".dbf");
        table.SOURCE_TYPE = stDbf;
        // The number of fields is set before fieldRef is used. Fields are numbered from 1, hence
        // the increment before each access.
        obj.setPropertyCount(qint16(fields.size()));
        qint16 i = 0;
        for (const ObjectField &f : fields) {
            DestFieldRec &field = obj.fieldRef(++i);
            field.CODE = QString::fromLatin1(f.code);
            field.DEST_FNAME = field.CODE;
            field.SOURCE_FPOS = f.column;
            // A field with column 0 has no source column in the SELECT, and it is marked not
            // visible as well.
            field.VISIBLE = f.column > 0;
        }
        obj.setSQL(sql);
    }

    // The schema of a 1С pass: balances from 1c_rest, postings from 1c_prov.
    void build1CSchema()
    {
        form();
        // The converter object is created before the commands are prepared.
        state::engine().objConvert = std::make_shared<cConvert>();
        PrepareConvertOnce();
        // A failed ASSERT leaves only this helper and the calling test goes on, so a failure here
        // can be followed by others that it caused.
        ASSERT_TRUE(state::engine().bCommandsPrepared);
        state::schema().strShemaName = QStringLiteral("Схема 1С");
        // The column numbers follow the SELECT list: teln_sbs is 1 and kol is 5. Changing the
        // order of one means changing the other.
        addTransferObject(QStringLiteral("Остатки 1С"), ObjectGroup::Rest,
                          QStringLiteral("Аналитические остатки"), QStringLiteral("1c_rest"),
                          QStringLiteral("SELECT R.teln_sbs, R.dat, R.sum_d, R.sum_k, R.kol "
                                         "FROM 1c_rest R"),
                          {{"SBS", 1}, {"MON", 2}, {"SUM_D", 3}, {"SUM_K", 4}, {"KOL", 5}});
        // Fields with 0 take no place in the SELECT, so the numbering continues past them: STORNO
        // is 0 and DEBIT is 8, which is P.debet. P.data is selected twice because DATE reads
        // position 2 and DATE_PROV position 4.
        addTransferObject(
            QStringLiteral("Проводки 1С"), ObjectGroup::Postings,
            QStringLiteral("G_PROV"), QStringLiteral("1c_prov"),
            QStringLiteral("SELECT P.nom_doc, P.data, P.type_doc, P.data AS dat_prov, "
                           "P.oper_name, P.sum, P.kol_vo, P.debet, P.kredit, P.econ_oper, "
                           "P.prov_name FROM 1c_prov P"),
            {{"NUMBER", 1}, {"DATE", 2}, {"OBJECT", 3}, {"DATE_PROV", 4}, {"NAME_OPER", 5},
             {"SUMMA", 6}, {"QUANTITY", 7}, {"STORNO", 0}, {"DEBIT", 8}, {"OSGU_D", 0},
             {"CREDIT", 9}, {"OSGU_K", 0}, {"ECON_OPER", 10}, {"NAME", 11}});
        form().DrawMenu(6);
    }

    // A 1C unload: two accounts with employees on level 1; the first posting's
    // operation named operName in an a3 field of a3Width.
    void write1C(const QString &operName = QStringLiteral("Выплата"), int a3Width = 100)
    {
        QVector<platform::DbfField> chart{dbfField("code", 'C', 20)};
        for (const char *name : {"subk1", "subk2", "subk3", "subk4", "subk5"})
            chart << dbfField(name, 'C', 40);
        chart << dbfField("Zabalans", 'N', 1);
        // All three accounts have employees on level 1, and 101.11.1 also has contracts on level
        // 2. They become rows 1 to 3 of the account grid, in this order.
        writeTable(src(QStringLiteral("ps01.dbf")), chart,
                   {{{"code", "101.11.1"}, {"subk1", "Сотрудники"}, {"subk2", "Договоры"},
                     {"Zabalans", 0}},
                    {{"code", "205.02.1"}, {"subk1", "Сотрудники"}, {"Zabalans", 0}},
                    {{"code", "302.11.1"}, {"subk1", "Сотрудники"}, {"Zabalans", 0}}});
        QVector<platform::DbfField> saldo{dbfField("schet", 'C', 20)};
        for (const char *name : {"subk1", "subk2", "subk3", "subk4", "subk5"})
            saldo << dbfField(name, 'C', 20);
        saldo << dbfField("sum_d", 'N', 15, 2) << dbfField("sum_k", 'N', 15, 2)
              << dbfField("kol_vo", 'N', 12, 3);
        // Each account has a balance for employee 5, so the same value occurs under several
        // accounts and a mapping has to be kept per account.
        writeTable(src(QStringLiteral("saldo.dbf")), saldo,
                   {{{"schet", "101.11.1"}, {"subk1", "5"}, {"sum_d", 10}},
                    {{"schet", "205.02.1"}, {"subk1", "5"}, {"sum_k", 10}},
                    {{"schet", "302.11.1"}, {"subk1", "5"}, {"sum_k", 4}}});
        QVector<platform::DbfField> prov{dbfField("data", 'D', 8), dbfField("debet", 'C', 20)};
        for (const char *name : {"d1", "d2", "d3", "d4", "d5"})
            prov << dbfField(name, 'C', 20);
        prov << dbfField("kredit", 'C', 20);
        for (const char *name : {"k1", "k2", "k3", "k4", "k5"})
            prov << dbfField(name, 'C', 20);
        prov << dbfField("sum_rur", 'N', 15, 2) << dbfField("nom_doc", 'C', 10)
             << dbfField("type_doc", 'C', 20) << dbfField("kol_vo", 'N', 12, 3)
             << dbfField("a1", 'C', 20) << dbfField("a2", 'C', 30)
             << dbfField("a3", 'C', a3Width);
        // Employee 6 occurs only as the debit analytic of the first posting. "Д-7  " has trailing
        // spaces to be trimmed, and the a2 text of 14 characters is longer than the 10 that
        // econ_oper holds. The second posting involves 302.11.1, which the run tests leave out.
        writeTable(src(QStringLiteral("prov_ki.dbf")), prov,
                   {{{"data", QDate(2006, 1, 5)}, {"nom_doc", "N1"}, {"debet", "101.11.1"},
                     {"d1", "6"}, {"d2", "Д-7  "}, {"kredit", "205.02.1"}, {"k1", "5"},
                     {"sum_rur", 3}, {"a2", "OPER-123456789"}, {"a3", operName}},
                    {{"data", QDate(2006, 1, 6)}, {"nom_doc", "N2"}, {"debet", "302.11.1"},
                     {"d1", "5"}, {"kredit", "101.11.1"}, {"k1", "5"}, {"sum_rur", 4}}});
        // The code is numeric here but a character value in balances and postings, so "5" must
        // still find Иванов.
        writeTable(src(QStringLiteral("sotr.dbf")),
                   {dbfField("code", 'N', 5), dbfField("name", 'C', 40)},
                   {{{"code", 5}, {"name", "Иванов"}}, {{"code", 6}, {"name", "Петров"}}});
    }
};

TEST_F(ValuePagesTest, AksiokShowsOnlyTheTextsAndWritesNothing)
{
    writeJournal({{{"deb", "401"}, {"deb_d", "20"}, {"kre", "302"}, {"kre_d", "11"},
                   {"kek", "211"}}});
    frmWizard &w = toPage3(1);
    w.btnNext->click();
    EXPECT_EQ(w.shownPage(), 4);
    EXPECT_EQ(w.lblInfo->text(),
              QStringLiteral("Для ПК АКСИОК настройка не нужна. Нажмите кнопку 'ДАЛЕЕ'"));
    // isHidden reports whether the widget itself was hidden, so the check does not depend on the
    // window being visible on the screen.
    EXPECT_TRUE(w.List1->isHidden());
    EXPECT_TRUE(w.OptNewMol->isHidden());
    w.btnNext->click();
    EXPECT_EQ(w.shownPage(), 5);
    EXPECT_TRUE(w.gridMol->isHidden());
    w.btnNext->click();
    prompt.verifyDone();
    EXPECT_EQ(w.shownPage(), 6);
    // These files belong to the other mode; passing through pages 4 and 5 in this mode must not
    // create them.
    for (const char *name : {"1c_ap.dbf", "1c_dict.dbf", "1c_vygr.dbf"})
        EXPECT_FALSE(QFile::exists(src(QString::fromLatin1(name)))) << name;
}

TEST_F(ValuePagesTest, ValueTableIsBuiltOnNextOnlyAndItsEditsWrittenOnNext)
{
    write1C();
    frmWizard &w = toPage3(2);
    prompt.verifyDone();
    wizard::TableGrid &accounts = w.gridTablePort();
    // The caption row and three accounts. The edits below address accounts by row, so the count is
    // asserted first.
    ASSERT_EQ(accounts.Rows(), 4);
    // Column 4 is the destination analytic of level 1. It is set for 101.11.1 and 205.02.1, while
    // 302.11.1 in row 3 stays unmapped and so adds no rows to the value table.
    accounts.setTextMatrix(1, 4, QStringLiteral("Таб.номер"));
    accounts.setTextMatrix(2, 4, QStringLiteral("Таб.номер"));
    w.btnNext->click();
    EXPECT_EQ(w.shownPage(), 4);
    EXPECT_TRUE(w.lblInfo->text().isEmpty());
    QStringList items;
    for (int i = 0; i < w.List1->count(); ++i)
        items << w.List1->item(i)->text();
    // The names are in alphabetical order, and index 5, counted from 0, is "Таб.номер".
    EXPECT_EQ(items, QStringList({"КАУ", "Номенклатура", "Организация", "Подразделение",
                                  "Счет организации", "Таб.номер", "ТМЦ"}));
    EXPECT_EQ(w.List1->item(5)->data(Qt::UserRole).toInt(), 5);
    EXPECT_TRUE(w.OptNewMol->isChecked());

    w.btnNext->click();
    prompt.verifyDone();
    EXPECT_EQ(w.shownPage(), 5);
    wizard::TableGrid &values = w.gridMolPort();
    EXPECT_TRUE(w.gridMol->isColumnHidden(0));
    // Three values are listed. 101.11.1 has 5 from its balance and 6 from a posting, and 205.02.1
    // has 5. Repeated values are listed once, and contract "Д-7" is absent because level 2 is not
    // mapped.
    ASSERT_EQ(values.Rows(), 4);
    EXPECT_EQ(rowTexts(values, 1), QStringList({"101.11.1", "Сотрудники", "5", "Иванов",
                                                "Таб.номер", "", ""}));
    EXPECT_EQ(rowTexts(values, 2), QStringList({"101.11.1", "Сотрудники", "6", "Петров",
                                                "Таб.номер", "", ""}));
    EXPECT_EQ(rowTexts(values, 3), QStringList({"205.02.1", "Сотрудники", "5", "Иванов",
                                                "Таб.номер", "", ""}));

    // "Назад" loses an unsaved edit; "Далее" writes one.
    values.setTextMatrix(1, 6, QStringLiteral("T-01"));
    w.btnPrev->click();
    EXPECT_EQ(w.shownPage(), 4);
    // The file exists already, as it was built on the way from page 4 to page 5. Its empty
    // dict_val shows that going back did not write the edit.
    EXPECT_EQ(readTable(src(QStringLiteral("1c_ap.dbf")))[0]["dict_val"], "");
    // This option opens the existing table and does not build a new one, so the empty cell that
    // follows is what the file holds.
    w.OptChangeMol->setChecked(true);
    w.btnNext->click();
    EXPECT_EQ(values.TextMatrix(1, 6), QString());
    values.setTextMatrix(2, 6, QStringLiteral("T-02"));
    values.setTextMatrix(2, 7, QStringLiteral("Петров П."));
    w.btnNext->click();
    prompt.verifyDone();
    EXPECT_EQ(w.shownPage(), 6);
    const auto table = readTable(src(QStringLiteral("1c_ap.dbf")));
    ASSERT_EQ(table.size(), 3);
    // Grid row 2 is record 1. Column 6 is stored in dict_val and column 7 in dict_name, and EMP
    // stands for the analytic chosen on page 3.
    EXPECT_EQ(table[1]["dict_val"], "T-02");
    EXPECT_EQ(table[1]["dict_name"], "Петров П.");
    EXPECT_EQ(table[1]["dict_code"], "EMP");

    // "Назад" from page 6 with the new-table option still chosen keeps the table.
    w.OptNewMol->setChecked(true);
    // The table is built only on the move forward from page 4. Coming back from page 6 just shows
    // it, otherwise the new-table option would wipe the mappings already saved.
    w.btnPrev->click();
    EXPECT_EQ(w.shownPage(), 5);
    EXPECT_EQ(values.TextMatrix(2, 6), QStringLiteral("T-02"));
    EXPECT_EQ(readTable(src(QStringLiteral("1c_ap.dbf")))[1]["dict_val"], "T-02");
}

TEST_F(ValuePagesTest, OneCPassBuildsTransferFilesWithTranslatedValuesAndRunsThem)
{
    write1C();
    build1CSchema();
    // Both destination accounts must exist, because the saldo rows are read back below through a
    // join on the account link.
    exec(QStringLiteral("INSERT INTO s_accounts (code, name) VALUES (?, ?), (?, ?)"),
         {QStringLiteral("1.101.11"), QStringLiteral("Касса"), QStringLiteral("1.205.02"),
          QStringLiteral("Расчеты")});
    frmWizard &w = toPage3(2);
    prompt.verifyDone();
    wizard::TableGrid &accounts = w.gridTablePort();
    ASSERT_EQ(accounts.Rows(), 4);
    // Rows 1 and 2 get the employee analytic on level 1, and column 6 of row 1 is level 2 of
    // 101.11.1. The level 2 value goes to d_kbk without a translation of its own.
    accounts.setTextMatrix(1, 4, QStringLiteral("Таб.номер"));
    accounts.setTextMatrix(1, 6, QStringLiteral("КБК"));  // passed through, not mapped
    accounts.setTextMatrix(2, 4, QStringLiteral("Таб.номер"));
    // An empty destination account drops the source account from both files: its balance and the
    // second posting, where it is the debit.
    accounts.setTextMatrix(3, 2, QString());  // 302.11.1 not transferred
    w.btnNext->click();
    w.btnNext->click();
    prompt.verifyDone();
    ASSERT_EQ(w.shownPage(), 5);
    wizard::TableGrid &values = w.gridMolPort();
    // Still three values, although level 2 is now mapped to "КБК": values of that analytic are not
    // offered for translation.
    ASSERT_EQ(values.Rows(), 4);
    // Makes sure that row 1 is employee 5 before the edits, which address the values by row.
    EXPECT_EQ(values.TextMatrix(1, 3), QStringLiteral("5"));
    values.setTextMatrix(1, 6, QStringLiteral("T-05"));   // 101.11.1 / 5
    // 101.11.1 / 6 left unmapped: passed through
    values.setTextMatrix(3, 6, QStringLiteral("T-205"));  // 205.02.1 / 5
    w.btnNext->click();
    ASSERT_EQ(w.shownPage(), 6);
    EXPECT_TRUE(w.OptStart->isChecked());
    // econ_oper keeps the first 10 characters of a2: the operator is told once.
    prompt.expect({QStringLiteral("В таблице 1c_prov.dbf значений, обрезанных по ширине поля: 1"),
                   QString(), PromptIcon::None, PromptButtons::Ok},
                  PromptAnswer::Ok);
    // On page 6 this button starts the run, so the notice about cut values had to be expected
    // before the click.
    w.btnNext->click();
    prompt.verifyDone();

    const auto rest = readTable(src(QStringLiteral("1c_rest.dbf")));
    // Two of the three balances remain, in the order of saldo.dbf.
    ASSERT_EQ(rest.size(), 2);
    EXPECT_EQ(rest[0]["s_sbs"], "101.11.1");
    EXPECT_EQ(rest[0]["teln_sbs"], "1.101.11");
    EXPECT_EQ(rest[0]["sum_d"], "10");
    EXPECT_EQ(rest[0]["dat"], "01.01.2006");
    // Employee 5 becomes T-05 here and T-205 in the next record: the translation is looked up by
    // account and value together, not by value alone.
    EXPECT_EQ(rest[0]["emp"], "T-05");
    EXPECT_EQ(rest[1]["s_sbs"], "205.02.1");
    EXPECT_EQ(rest[1]["sum_k"], "10");
    EXPECT_EQ(rest[1]["emp"], "T-205");

    const auto prov = readTable(src(QStringLiteral("1c_prov.dbf")));
    ASSERT_EQ(prov.size(), 1);  // the posting of 302.11.1 is left out
    EXPECT_EQ(prov[0]["nom_doc"], "N1");
    EXPECT_EQ(prov[0]["data"], "05.01.2006");
    EXPECT_EQ(prov[0]["debet"], "1.101.11");
    EXPECT_EQ(prov[0]["kredit"], "1.205.02");
    // Employee 6 of 101.11.1 was left without a translation, so its source code is written as it
    // is.
    EXPECT_EQ(prov[0]["d_emp"], "6");
    EXPECT_EQ(prov[0]["k_emp"], "T-205");
    EXPECT_EQ(prov[0]["d_kbk"], "Д-7");
    // The first 10 characters of "OPER-123456789". This is the one cut value counted in the
    // notice.
    EXPECT_EQ(prov[0]["econ_oper"], "OPER-12345");
    EXPECT_EQ(prov[0]["oper_name"], "Выплата");
    EXPECT_EQ(prov[0]["sum"], "3");

    // The run converted both files into the destination.
    EXPECT_EQ(destinationRows(QStringLiteral(
                  "SELECT a.code, s.restdate, s.sum_d, s.sum_k, s.kol FROM saldo s "
                  "JOIN s_accounts a ON a.link = s.account_link ORDER BY s.link")),
              QStringList({"1.101.11|01.01.2006|10|0|0", "1.205.02|01.01.2006|0|10|0"}));
    // The cast to date removes any time part, so the document date can be compared as a plain day.
    EXPECT_EQ(destinationRows(QStringLiteral(
                  "SELECT d.cnumber, d.cdate::date, p.nameoper, p.summa, p.debit, p.credit, "
                  "p.econ_oper FROM g_prov p JOIN buh_doc d ON d.link = p.doc_link "
                  "ORDER BY p.link")),
              QStringList({"N1|2006-01-05|Выплата|3|1.101.11|1.205.02|OPER-12345"}));
    // Objects are numbered from 1 in the order build1CSchema adds them: balances first, then
    // postings. Both end with status 1, and the run is no longer marked active.
    EXPECT_EQ(state::schema().object(1).Status(), 1);
    EXPECT_EQ(state::schema().object(2).Status(), 1);
    EXPECT_FALSE(state::engine().bRunActive);
}

// An operation name longer than the posting procedure takes is cut in 1c_prov.dbf
// to that width and counted with the other cut values; the run writes the posting.
TEST_F(ValuePagesTest, ALongOperationNameIsCutToThePostingWidthAndThePostingWritten)
{
    // 252 characters fit the source field of 254 but exceed the 250 that the transfer file keeps,
    // so the cut happens while 1c_prov.dbf is built and not in the unload.
    const QString longName = QString(252, QChar(u'ш'));
    write1C(longName, 254);
    build1CSchema();
    exec(QStringLiteral("INSERT INTO s_accounts (code, name) VALUES (?, ?), (?, ?)"),
         {QStringLiteral("1.101.11"), QStringLiteral("Касса"), QStringLiteral("1.205.02"),
          QStringLiteral("Расчеты")});
    frmWizard &w = toPage3(2);
    prompt.verifyDone();
    // No analytics are mapped in this test, so the value page is passed without edits and only the
    // operation texts matter.
    wizard::TableGrid &accounts = w.gridTablePort();
    ASSERT_EQ(accounts.Rows(), 4);
    accounts.setTextMatrix(3, 2, QString());  // 302.11.1 not transferred
    w.btnNext->click();
    w.btnNext->click();
    prompt.verifyDone();
    ASSERT_EQ(w.shownPage(), 5);
    w.btnNext->click();
    ASSERT_EQ(w.shownPage(), 6);
    EXPECT_TRUE(w.OptStart->isChecked());
    // econ_oper cut to 10 and oper_name cut to 250: told once, both counted.
    prompt.expect({QStringLiteral("В таблице 1c_prov.dbf значений, обрезанных по ширине поля: 2"),
                   QString(), PromptIcon::None, PromptButtons::Ok},
                  PromptAnswer::Ok);
    w.btnNext->click();
    prompt.verifyDone();

    const auto prov = readTable(src(QStringLiteral("1c_prov.dbf")));
    ASSERT_EQ(prov.size(), 1);
    // The limit counts characters, not bytes: 250 Cyrillic letters are kept and the last 2 are
    // lost. The destination must hold the same 250.
    EXPECT_EQ(prov[0]["oper_name"], longName.left(250));
    EXPECT_EQ(destinationRows(QStringLiteral("SELECT p.nameoper, p.summa FROM g_prov p")),
              QStringList({longName.left(250) + QStringLiteral("|3")}));
    // The cut name does not affect the balances: those of 101.11.1 and 205.02.1 are both written.
    EXPECT_EQ(destinationRows(QStringLiteral("SELECT count(*) FROM saldo")), QStringList({"2"}));
    // The closing text at the end of the run's header file.
    QFile report(QDir(program).filePath(QStringLiteral("report.txt")));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QString header = QString::fromUtf8(report.readAll());
    // Only the end of the file is compared, as the text before it is not of interest here.
    // Postings are reported before balances although the schema adds them second. One posting is
    // read because the other never reached 1c_prov.dbf, and a cut value does not count as a
    // refusal.
    EXPECT_TRUE(header.endsWith(QStringLiteral("\n\nПроцесс конвертирования завершен\n"
                                                "Проводки 1С: прочитано 1, записано 1, отказано 0\n"
                                                "Остатки 1С: прочитано 2, записано 2, отказано 0\n")))
        << header.toStdString();
}
