// The value mapping of the 1С wizard without windows: the analytics list of
// page 4, 1c_dict.dbf per account and level, the value table from balances and
// postings (with and without a dictionary file) and page 5's preparation.
#include "wizardbackend.h"
#include "wizards/valuemapping.h"

using namespace wizardtest;

namespace {

class ValueMappingTest : public WizardTest {
protected:
    // Mode and step are set after the base set-up, so they stand whatever it leaves in the shared
    // state. Mode 2 is needed here because DoStep5() does nothing in mode 1.
    void SetUp() override
    {
        WizardTest::SetUp();
        state().nWizardMode = 2;
        state().nWizardStep = 5;
    }

    // Writes the balances with five analytic levels, subk1 to subk5. A row names just the fields
    // its test depends on.
    void writeSaldo(const QList<Row> &rows)
    {
        writeTable(src(QStringLiteral("saldo.dbf")),
                   {C("schet", 20), C("subk1", 20), C("subk2", 20), C("subk3", 20),
                    C("subk4", 20), C("subk5", 20), N("sum_d", 15, 2), N("sum_k", 15, 2),
                    N("kol_vo", 12, 3)},
                   rows);
    }
    // Writes the postings with a debit and a credit side, each an account followed by its own five
    // levels: debet, d1 to d5, kredit, k1 to k5.
    void writePostings(const QList<Row> &rows)
    {
        QVector<DbfField> fields{D("data"), C("debet", 20)};
        for (int n = 1; n <= 5; ++n)
            fields << C(qPrintable(QStringLiteral("d%1").arg(n)), 20);
        fields << C("kredit", 20);
        for (int n = 1; n <= 5; ++n)
            fields << C(qPrintable(QStringLiteral("k%1").arg(n)), 20);
        fields << N("sum_rur", 15, 2);
        writeTable(src(QStringLiteral("prov_ki.dbf")), fields, rows);
    }
    // 1c_dict.dbf with one row and fresh 1c_ap.dbf, 1c_vygr.dbf from templates.
    void prepareValueTable(const QString &account, const QString &kind, int level)
    {
        // The level decides which columns supply the values: with level 2 Make1C_AP() takes subk2
        // of the balances and d2 or k2 of the postings. The account and kind are the caller's,
        // while the destination analytic is fixed at Таб.номер.
        CopyTemplate(QStringLiteral("1c_dict.dbf"));
        appendRows(src(QStringLiteral("1c_dict.dbf")),
                   {{{"s_sbs", account}, {"s_dict", kind}, {"teln_dict", "Таб.номер"},
                     {"lev", level}}});
        CopyTemplate(QStringLiteral("1c_ap.dbf"));
        CopyTemplate(QStringLiteral("1c_vygr.dbf"));
    }
    // Returns the records in file order, so the tests also check the order of writing. The last
    // three values are the destination's and stay empty until the operator maps them.
    QList<QStringList> valueRows()
    {
        QList<QStringList> out;
        for (const auto &rec : readBack(src(QStringLiteral("1c_ap.dbf"))))
            out.append({rec["s_sbs"], rec["s_dict"], rec["s_val"], rec["s_name"], rec["teln_dict"],
                        rec["dict_val"], rec["dict_name"], rec["dict_code"]});
        return out;
    }
};

TEST_F(ValueMappingTest, PageFourListsOnlyTheAnalyticsWithValueMappingByName)
{
    CopyTemplate(QStringLiteral("teln_ap.dbf"));
    openDbf();
    QStringList names;
    QList<int> numbers;
    for (const DictionItem &item : ReadDictionList(dbf())) {
        names << item.name;
        numbers << item.num_ap;
    }
    // Seven of the template's eleven analytics are marked. The order is alphabetical without
    // regard to letter case: by plain character codes ТМЦ would come before Таб.номер, since
    // capital М has a lower code than small а.
    EXPECT_EQ(names, QStringList({"КАУ", "Номенклатура", "Организация", "Подразделение",
                                  "Счет организации", "Таб.номер", "ТМЦ"}));
    EXPECT_EQ(numbers, QList<int>({8, 6, 3, 4, 9, 5, 10}));
}

TEST_F(ValueMappingTest, NoAnalyticMarkedGivesAnEmptyListAndAnEmptyValueTable)
{
    // Written by hand instead of copied, because the template has marked analytics and this case
    // needs a list where prizn_sop is 0 throughout.
    writeTable(src(QStringLiteral("teln_ap.dbf")),
               {N("num_ap", 4), C("name_Ap", 60), C("code_ap", 20), N("prizn_sop", 1)},
               {{{"num_ap", 1}, {"name_Ap", "КБК"}, {"code_ap", "KBK"}, {"prizn_sop", 0}}});
    CopyTemplate(QStringLiteral("1c_sbs.dbf"));
    appendRows(src(QStringLiteral("1c_sbs.dbf")),
               {{{"sbs", "101.11.1"}, {"s_a1", "Сотрудники"}, {"teln_dict1", "КБК"}}});
    writeSaldo({{{"schet", "101.11.1"}, {"subk1", "5"}}});
    writePostings({});
    openDbf();
    EXPECT_TRUE(ReadDictionList(dbf()).isEmpty());
    int binds = 0;
    MappingGridRows shown;
    EXPECT_TRUE(DoStep5(true, [&](const MappingGridRows &rows) {
        ++binds;
        shown = rows;
    }));
    prompt.verifyDone();
    // DoStep5() hands rows to the grid twice in a successful rebuild, and shown keeps what the
    // second call brought.
    EXPECT_EQ(binds, 2);
    EXPECT_TRUE(shown.rows.isEmpty());
    // The columns must be there even without rows, so that the grid still has its headings.
    ASSERT_EQ(shown.columns.size(), 7);
    EXPECT_TRUE(readBack(src(QStringLiteral("1c_ap.dbf"))).isEmpty());
    // The account does have a level mapped to КБК, but that analytic is not marked for value
    // mapping, so it gives no record.
    EXPECT_TRUE(readBack(src(QStringLiteral("1c_dict.dbf"))).isEmpty());
}

TEST_F(ValueMappingTest, OneAnalyticOnTwoLevelsOfAnAccountGivesTwoDictRows)
{
    CopyTemplate(QStringLiteral("teln_ap.dbf"));
    CopyTemplate(QStringLiteral("1c_sbs.dbf"));
    appendRows(src(QStringLiteral("1c_sbs.dbf")),
               {{{"sbs", "101.11.1"}, {"s_a1", "Сотрудники"}, {"teln_dict1", "Таб.номер"},
                 {"s_a2", "Договоры"}, {"teln_dict2", "КБК"}, {"s_a3", "Работники"},
                 {"teln_dict3", "Таб.номер"}},
                {{"sbs", "205.01.1"}, {"s_a1", "Подразделения"}, {"teln_dict1", "Организация"}}});
    // An earlier 1c_dict.dbf is replaced.
    writeTable(src(QStringLiteral("1c_dict.dbf")), {C("old", 3)}, {{{"old", "x"}}});
    openDbf();
    Make1C_Dict(dbf());
    const auto rows = readBack(src(QStringLiteral("1c_dict.dbf")));
    QList<QStringList> got;
    for (const auto &rec : rows)
        got.append({rec["s_sbs"], rec["s_dict"], rec["teln_dict"], rec["lev"]});
    // The records do not follow 1c_sbs.dbf: Организация comes before Таб.номер, as in the list by
    // name, and within Таб.номер level 1 comes before level 3. Level 2 of 101.11.1 is absent
    // because КБК is not marked.
    EXPECT_EQ(got, (QList<QStringList>{{"205.01.1", "Подразделения", "Организация", "1"},
                                       {"101.11.1", "Сотрудники", "Таб.номер", "1"},
                                       {"101.11.1", "Работники", "Таб.номер", "3"}}));
}

TEST_F(ValueMappingTest, WithADictionaryFileBalanceAndPostingValuesAreListedOnceWithNames)
{
    writeSaldo({{{"schet", "101.11.1"}, {"subk2", "  12"}},
                {{"schet", "101.11.1"}, {"subk2", "7"}},
                {{"schet", "101.11.1"}, {"subk2", "  12"}},
                {{"schet", "205.01.1"}, {"subk2", "8"}}});
    // The account stands once on each side. From the first posting its value is d2 = 7, already
    // known from the balances; from the second it is k2 = 40, which is new. The values 55 and 66
    // belong to the other account and must not appear.
    writePostings({{{"debet", "101.11.1"}, {"d2", "7"}, {"kredit", "205.01.1"}, {"k2", "55"}},
                   {{"debet", "205.01.1"}, {"d2", "66"}, {"kredit", "101.11.1"}, {"k2", "40"}}});
    // The codes are numbers here while the values are texts, so code 12 has to match the padded
    // value "  12". Code 99 is not used by the account and must not add a row.
    writeTable(src(QStringLiteral("sotr.dbf")), {N("code", 5), C("name", 40)},
               {{{"code", 12}, {"name", "Иванов И.И."}},
                {{"code", 99}, {"name", "Петров"}},
                {{"code", 40}, {"name", "Сидоров"}}});
    prepareValueTable(QStringLiteral("101.11.1"), QStringLiteral("Сотрудники"), 2);
    openDbf();
    Make1C_AP(dbf());
    // The order is that of first appearance, balances before postings; sorted as text, 40 would
    // come before 7. The value 7 has no entry in sotr.dbf and keeps an empty name, and "  12"
    // keeps its leading blanks.
    EXPECT_EQ(valueRows(),
              (QList<QStringList>{
                  {"101.11.1", "Сотрудники", "  12", "Иванов И.И.", "Таб.номер", "", "", ""},
                  {"101.11.1", "Сотрудники", "7", "", "Таб.номер", "", "", ""},
                  {"101.11.1", "Сотрудники", "40", "Сидоров", "Таб.номер", "", "", ""}}));
}

TEST_F(ValueMappingTest, WithoutADictionaryFileTheUnionIsListedOnceWithEmptyNames)
{
    writeSaldo({{{"schet", "101.11.1"}, {"subk1", "A"}}, {{"schet", "101.11.1"}, {"subk1", "B"}}});
    // B repeats a balance value on the debit side, C is found on the credit side alone, and the
    // second posting repeats A and has no credit account. The union is therefore A, B, C.
    writePostings({{{"debet", "101.11.1"}, {"d1", "B"}, {"kredit", "101.11.1"}, {"k1", "C"}},
                   {{"debet", "101.11.1"}, {"d1", "A"}}});
    prepareValueTable(QStringLiteral("101.11.1"), QStringLiteral("Договоры"), 1);
    openDbf();
    Make1C_AP(dbf());
    EXPECT_EQ(valueRows(),
              (QList<QStringList>{{"101.11.1", "Договоры", "A", "", "Таб.номер", "", "", ""},
                                  {"101.11.1", "Договоры", "B", "", "Таб.номер", "", "", ""},
                                  {"101.11.1", "Договоры", "C", "", "Таб.номер", "", "", ""}}));
}

TEST_F(ValueMappingTest, ADictionaryFileOutsideTheFolderFailsStepFive)
{
    // The template names a path instead of a file of the folder.
    const QString templ = QDir(program).filePath(QStringLiteral("Source/1c_vygr.dbf"));
    // The row goes into the template and not into the source folder, because step 5 itself makes
    // the working copy of 1c_vygr.dbf from it.
    writeTable(templ, {C("Dict_name", 60), C("filename", 60)},
               {{{"Dict_name", "Сотрудники"}, {"filename", "..\\sotr"}}});
    QDir(dir.path()).mkpath(QStringLiteral("outside"));
    // This sotr.dbf holds code 5, the value of the balance below, under another name. The expected
    // message is about the table name and not about a file that could not be found.
    writeTable(QDir(dir.path()).filePath(QStringLiteral("sotr.dbf")),
               {N("code", 5), C("name", 40)}, {{{"code", 5}, {"name", "Чужой"}}});
    CopyTemplate(QStringLiteral("teln_ap.dbf"));
    CopyTemplate(QStringLiteral("1c_sbs.dbf"));
    appendRows(src(QStringLiteral("1c_sbs.dbf")),
               {{{"sbs", "101.11.1"}, {"s_a1", "Сотрудники"}, {"teln_dict1", "Таб.номер"}}});
    writeSaldo({{{"schet", "101.11.1"}, {"subk1", "5"}}});
    writePostings({});
    openDbf();
    // The box has to be announced before the call that raises it; verifyDone() afterwards confirms
    // that it was shown.
    prompt.expect({QStringLiteral("Недопустимое имя таблицы: ..\\sotr"),
                   QStringLiteral("Сбой в шаге 5"), PromptIcon::Critical, PromptButtons::Ok},
                  PromptAnswer::Ok);
    MappingGridRows shown;
    // A leftover row makes the clearing visible: after the failure the grid must be empty and not
    // show the previous table.
    shown.rows.append({QStringLiteral("stale")});
    EXPECT_FALSE(DoStep5(true, [&](const MappingGridRows &rows) { shown = rows; }));
    prompt.verifyDone();
    EXPECT_TRUE(shown.rows.isEmpty());
    // The balance value 5 was there to be listed, so the empty table shows that the step stopped
    // before it wrote a record.
    EXPECT_TRUE(readBack(src(QStringLiteral("1c_ap.dbf"))).isEmpty());
}

TEST_F(ValueMappingTest, PageFiveShowsTheTableByAccountAndKindAndModeOneDoesNothing)
{
    // The records are stored out of order on purpose, and each fills different fields, so that
    // both the sorting and the column of each value can be seen.
    CopyTemplate(QStringLiteral("1c_ap.dbf"));
    appendRows(src(QStringLiteral("1c_ap.dbf")),
               {{{"s_sbs", "205"}, {"s_dict", "Б"}, {"s_val", "1"}, {"dict_val", "X"}},
                {{"s_sbs", "101"}, {"s_dict", "Б"}, {"s_val", "2"}, {"s_name", "два"}},
                {{"s_sbs", "101"}, {"s_dict", "А"}, {"s_val", "3"}, {"dict_name", "три"}}});
    openDbf();
    MappingGridRows shown;
    // With false the existing 1c_ap.dbf is shown as it is; with true the step would rebuild it
    // first and these records would be lost.
    EXPECT_TRUE(DoStep5(false, [&](const MappingGridRows &rows) { shown = rows; }));
    QStringList captions;
    QList<int> widths;
    for (const GridColumn &column : shown.columns) {
        captions << column.caption;
        widths << column.width;
    }
    EXPECT_EQ(captions, QStringList({"Субсчет 1C", "[1c]аналитика", "значение аналитики",
                                     "расшифровка", "аналитика Нолвар", "значение из Нолвар",
                                     "расшифровка"}));
    EXPECT_EQ(widths, QList<int>({700, 1500, 1000, 1500, 1500, 1000, 2000}));
    // Sorted by account and then by kind, so 101 with А comes before 101 with Б. Two columns share
    // the caption расшифровка: the fourth holds s_name and the last dict_name.
    EXPECT_EQ(shown.rows, (QVector<QStringList>{{"101", "А", "3", "", "", "", "три"},
                                                {"101", "Б", "2", "два", "", "", ""},
                                                {"205", "Б", "1", "", "", "X", ""}}));

    // Mode 1: nothing read, nothing shown, nothing written.
    state().nWizardMode = 1;
    // With the table removed, a step that read it would fail and one that rebuilt it would leave a
    // new file behind.
    QFile::remove(src(QStringLiteral("1c_ap.dbf")));
    bool bound = false;
    EXPECT_TRUE(DoStep5(true, [&](const MappingGridRows &) { bound = true; }));
    EXPECT_FALSE(bound);
    EXPECT_FALSE(QFile::exists(src(QStringLiteral("1c_ap.dbf"))));
}

TEST_F(ValueMappingTest, ValueTableReadOnceAnswersAsTheLookUpDoes)
{
    CopyTemplate(QStringLiteral("1c_ap.dbf"));
    // The records cover a key stored twice with different values (5), a key with just an empty
    // destination (6), an empty record before a filled one (8), a value with leading blanks, and
    // letters whose case or form may compare in different ways.
    appendRows(src(QStringLiteral("1c_ap.dbf")),
               {{{"s_sbs", "101.11.1"}, {"s_val", "5"}, {"dict_code", "EMP"}, {"dict_val", "E-05"}},
                {{"s_sbs", "101.11.1"}, {"s_val", "5"}, {"dict_code", "EMP"}, {"dict_val", "E-2"}},
                {{"s_sbs", "101.11.1"}, {"s_val", "6"}, {"dict_code", "EMP"}, {"dict_val", ""}},
                {{"s_sbs", "101.11.1"}, {"s_val", "8"}, {"dict_code", "EMP"}, {"dict_val", ""}},
                {{"s_sbs", "101.11.1"}, {"s_val", "8"}, {"dict_code", "EMP"}, {"dict_val", "E-8"}},
                {{"s_sbs", "101.11.1"}, {"s_val", "  7"}, {"dict_code", "EMP"},
                 {"dict_val", "lead"}},
                {{"s_sbs", "101.11.1"}, {"s_val", "Ёлка"}, {"dict_code", "NOMEN"},
                 {"dict_val", "N'1"}},
                {{"s_sbs", "205"}, {"s_val", "5"}, {"dict_code", "EMP"}, {"dict_val", "E-205"}}});
    openDbf();
    const DictValueMap map = DictValueMap::read(dbf());
    // These queries vary trailing and leading blanks, the letter case of code and value, Ё against
    // Е, an unknown account and empty arguments.
    const struct {
        const char *account, *value, *code;
    } cases[] = {
        {"101.11.1", "5", "EMP"},       {"101.11.1 ", "5  ", "EMP "}, {"101.11.1", "5", "emp"},
        {"101.11.1", "6", "EMP"},       {"101.11.1", "8", "EMP"},     {"101.11.1", "7", "EMP"},     {"101.11.1", "  7", "EMP"},
        {"101.11.1", "ёЛКА", "NOMEN"},  {"101.11.1", "Елка", "NOMEN"}, {"205", "5", "EMP"},
        {"205", "5", "NOMEN"},          {"999", "x  ", "EMP"},        {"", "", ""},
    };
    for (const auto &c : cases) {
        const QString account = QString::fromUtf8(c.account);
        const QString value = QString::fromUtf8(c.value);
        const QString code = QString::fromUtf8(c.code);
        // The look-up in the table gives the expected answer, so the map has to follow it in each
        // doubtful comparison. A change of the matching rules in one of them must be made in the
        // other.
        EXPECT_EQ(map.value(account, value, code), GetDictValue(account, value, code))
            << c.account << "/" << c.value << "/" << c.code;
    }
    // Agreement alone would also hold if both were wrong, so four answers are fixed here: the
    // first of two records wins, unmapped "x  " returns without its trailing blanks, "6" with an
    // empty destination returns itself, and for 8 the empty record is passed over.
    EXPECT_EQ(map.value("101.11.1", "5", "EMP"), "E-05");
    EXPECT_EQ(map.value("999", "x  ", "EMP"), "x");
    EXPECT_EQ(map.value("101.11.1", "6  ", "EMP"), "6");
    EXPECT_EQ(map.value("101.11.1", "8", "EMP"), "E-8");
}

}  // namespace
