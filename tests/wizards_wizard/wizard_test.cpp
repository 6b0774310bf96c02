// The wizard's back end: step table, folder connection, template copies,
// grid write-back, look-ups and the three transfer-file builders, on small DBF
// fixtures written here and read back with a fresh reader.
#include "wizardbackend.h"

#include "busyrecorder.h"

using namespace wizardtest;

namespace {

// --- step table and connection ---

TEST_F(WizardTest, StepTableHoldsTheTextsOfModesOneAndTwoOnly)
{
    // A step is addressed by mode and step number, and its texts are read from the shared state
    // without a connection or a table being opened.
    const WizardState &s = state();
    EXPECT_EQ(s.step(1, 3).TableName, "s_sbs.dbf");
    EXPECT_EQ(s.step(1, 3).About, "nnn");
    EXPECT_EQ(s.step(1, 4).About, "Для ПК АКСИОК настройка не нужна. Нажмите кнопку 'ДАЛЕЕ'");
    EXPECT_EQ(s.step(1, 6).TableName, "s_prov.dbf");
    EXPECT_EQ(s.step(2, 5).TableName, "1c_ap.dbf");
    EXPECT_EQ(s.step(2, 6).TableName, "1c_rest.dbf");
    // The first page comes before the choice of the source program, so its title must be the same
    // in both modes.
    EXPECT_EQ(s.step(2, 1).Title, s.step(1, 1).Title);
    EXPECT_EQ(s.step(1, 1).Title,
              "Выберите тип исходной программы. Укажите  расположение файлов программы. Файлы "
              "должны находится в одном, заранее подготовленном, каталоге.");
    // Cyrillic "с" in the heading, Latin "c" in the file name.
    EXPECT_TRUE(s.step(2, 3).Title.contains(QStringLiteral("1\u0441_sbs.dbf")));
    // These modes are valid indexes whose steps are empty, so asking for them returns blank texts
    // and does not throw.
    for (int mode : {0, 3, 4, 5}) {
        for (int step = 0; step <= 10; ++step) {
            EXPECT_TRUE(s.step(mode, step).Title.isEmpty());
            EXPECT_TRUE(s.step(mode, step).TableName.isEmpty());
        }
    }
    // Valid modes run from 0 to 5 and steps from 0 to 10. One past either end throws; it does not
    // return an empty step.
    EXPECT_THROW(s.step(6, 1), platform::AppError);
    EXPECT_THROW(s.step(1, 11), platform::AppError);
}

TEST_F(WizardTest, ConnectionOnAMissingFolderIsReportedAndLeavesNone)
{
    // A working connection is opened first, so the test can show that a failed attempt also drops
    // the earlier one and does not leave the wizard on the old folder.
    openDbf();
    const QString missing = dir.filePath(QStringLiteral("no such folder"));
    // The box joins the wizard's own heading, with the path as it was passed, and the reason, with
    // the path in the platform's separators.
    prompt.expect({QStringLiteral("Ошибка подключения к к каталогу ") + missing + "\n"
                       + QStringLiteral("Каталог %1 не найден")
                             .arg(QDir::toNativeSeparators(missing)),
                   "", PromptIcon::None, PromptButtons::Ok},
                  PromptAnswer::Ok);
    EXPECT_EQ(OpenDbfConnection(missing), nullptr);
    EXPECT_EQ(state().cnnDbf, nullptr);
    prompt.verifyDone();
    // Written as try and catch because the error number is checked too. If dbf() returned
    // normally, FAIL() would end the test.
    try {
        dbf();
        FAIL() << "no connection";
    } catch (const platform::AppError &error) {
        EXPECT_EQ(error.number(), 3709);
    }
}

TEST_F(WizardTest, TemplateCopyReplacesTheFileWhateverItsLetterCase)
{
    // Where file names are case-sensitive, S_SBS.DBF and s_sbs.dbf are two files. The copy has to
    // remove the old spelling, or both would remain and a table name could match either.
    writeTable(src(QStringLiteral("S_SBS.DBF")), {C("old", 5)}, {{{"old", "x"}}});
    CopyTemplate(QStringLiteral("s_sbs.dbf"));
    EXPECT_FALSE(QFile::exists(src(QStringLiteral("S_SBS.DBF"))));
    DbfFile file;
    file.open(src(QStringLiteral("s_sbs.dbf")));
    // No records and the ten template fields show that the old one-field table was replaced and
    // not added to.
    EXPECT_EQ(file.recordCount(), 0u);
    EXPECT_EQ(file.fields().size(), 10);
    EXPECT_EQ(file.fields().at(0).name, "cnt");

    // The reference templates carry rows.
    CopyTemplate(QStringLiteral("teln_ap.dbf"));
    EXPECT_EQ(readBack(src(QStringLiteral("teln_ap.dbf"))).size(), analyticCodes().size());

    // The description must name the full path of the template looked for, which EXPECT_THROW alone
    // could not check.
    try {
        CopyTemplate(QStringLiteral("nothing.dbf"));
        FAIL() << "missing template copied";
    } catch (const platform::AppError &error) {
        EXPECT_EQ(error.description(),
                  QStringLiteral("Не найден шаблон ")
                      + QDir::toNativeSeparators(program + "/Source/nothing.dbf"));
    }
}

TEST_F(WizardTest, BuildWritesEveryTemplateBesideTheProgram)
{
    // Sets the program folder to a null string, so that the templates read are the ones under the
    // default program folder and not those of a folder set for a test.
    platform::setProgramFolder(QString());
    const QString folder = QDir(platform::programFolder()).filePath(QStringLiteral("Source"));
    for (const TemplateTable &table : wizardTemplates()) {
        DbfFile file;
        ASSERT_NO_THROW(file.open(QDir(folder).filePath(table.fileName)))
            << table.fileName.toStdString();
        // Compares the installed files with the list in wizardTemplates() by number of fields and
        // rows; the field names and their order are checked in the template tests.
        EXPECT_EQ(file.fields().size(), table.fields.size());
        EXPECT_EQ(int(file.recordCount()), table.rows.size());
    }
}

// --- look-ups ---

TEST_F(WizardTest, LookUps)
{
    // Three tables serve three look-ups: teln_ap.dbf the names and codes of analytics, 1c_vygr.dbf
    // the dictionary files, and 1c_ap.dbf the mapped values.
    CopyTemplate(QStringLiteral("teln_ap.dbf"));
    CopyTemplate(QStringLiteral("1c_vygr.dbf"));
    CopyTemplate(QStringLiteral("1c_ap.dbf"));
    // Value 5 stands twice to show which record wins. Value 8 has a blank record before the filled
    // one, and E'5 holds a quote that must come back as stored.
    appendRows(src(QStringLiteral("1c_ap.dbf")),
               {{{"s_sbs", "101.1"}, {"s_val", "5"}, {"dict_code", "EMP"}, {"dict_val", "E'5"}},
                {{"s_sbs", "101.1"}, {"s_val", "6"}, {"dict_code", "EMP"}, {"dict_val", ""}},
                {{"s_sbs", "101.1"}, {"s_val", "5"}, {"dict_code", "EMP"}, {"dict_val", "2nd"}},
                {{"s_sbs", "101.1"}, {"s_val", "8"}, {"dict_code", "EMP"}, {"dict_val", "  "}},
                {{"s_sbs", "101.1"}, {"s_val", "8"}, {"dict_code", "EMP"}, {"dict_val", " E8"}}});
    appendRows(src(QStringLiteral("1c_vygr.dbf")),
               {{{"Dict_name", "Склад 'А'"}, {"filename", "sklad"}}});
    openDbf();
    state().nWizardMode = 2;
    state().recApList = ReadApList(dbf());
    // The list stays owned by the shared state; this plain pointer is valid as long as recApList
    // is not replaced.
    const RowList *ap = state().recApList.get();
    // The look-ups depend on this column order, the name first and the code second, so the test
    // stops if it differs.
    ASSERT_EQ(ap->columnName(0), "Наименование аналитики");
    ASSERT_EQ(ap->columnName(1), "Код аналитики");

    struct Case {
        QString got;
        QString want;
    };
    // The results are computed while the array is built, so all the look-ups run while the
    // connection is open. Trailing blanks of a name are ignored, but a leading blank or another
    // letter case finds nothing, and a name that is not found gives an empty text.
    const Case cases[] = {
        {GetApCode(ap, QStringLiteral("Таб.номер")), "EMP"},
        {GetApCode(ap, QStringLiteral("Таб.номер  ")), "EMP"},
        {GetApCode(ap, QStringLiteral("таб.номер")), ""},
        {GetApCode(ap, QStringLiteral(" Таб.номер")), ""},
        {GetApCode(ap, QString()), ""},
        {GetApName(ap, QStringLiteral("DEP_ACC")), "Счет организации"},
        {GetApName(ap, QStringLiteral("XYZ")), ""},
        {GetDictFile(QStringLiteral("Контрагенты")), "kontr"},
        {GetDictFile(QStringLiteral("Склад 'А'")), "sklad"},
        {GetDictFile(QStringLiteral("Нет такого")), ""},
        {GetDictFile(QString()), ""},
        // mapped (first record wins), left without a destination value (passes
        // through), a blank record before a mapped one, unmapped, other account
        {GetDictValue("101.1", "5", "EMP"), "E'5"},
        {GetDictValue("101.1 ", "5  ", "EMP"), "E'5"},
        {GetDictValue("101.1", "6  ", "EMP"), "6"},
        {GetDictValue("101.1", "8", "EMP"), " E8"},
        {GetDictValue("101.1", "7  ", "EMP"), "7"},
        {GetDictValue("101.2", "5", "EMP"), "5"},
        {GetDictValue("101.1", "5", "DEP"), "5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.want);

    // A list that was not loaded and a closed connection are errors. They must not look like a
    // name that was simply not found, which gives an empty answer.
    EXPECT_THROW(GetApCode(nullptr, QStringLiteral("x")), platform::AppError);
    state().cnnDbf->close();
    EXPECT_THROW(GetDictFile(QStringLiteral("Контрагенты")), platform::AppError);
}

// --- grid write-back ---

TEST_F(WizardTest, MappingGridOfModeOneWritesFieldsFiveToTen)
{
    CopyTemplate(QStringLiteral("s_sbs.dbf"));
    const QString path = src(QStringLiteral("s_sbs.dbf"));
    // Two records share cnt 2, to show that a grid row changes just the first record with its
    // number.
    appendRows(path, {{{"cnt", 1}, {"sbs107_d", "40120"}},
                      {{"cnt", 2}, {"sbs107_d", "40130"}},
                      {{"cnt", 2}, {"sbs107_d", "dup"}}});
    openDbf();
    state().nWizardMode = 1;
    WizardGrid grid({"Ном", "Дб(107н)", "Кр(107н)", "ЭКР", "Дб(70н)", "осгу(дб)", "Кт(70н)",
                     "осгу(кт)", "Вид операции", "(Журнал ГК) Наименование операции"});
    // Column 0 finds the record and columns 4 to 9 are written. Trailing blanks go, so "1.401.20
    // " is stored as 1.401.20, while the leading blank of " 211" stays. The quotes must reach the
    // field unchanged.
    grid.addRow({"2", "40130", "", "", "1.401.20  ", " 211", "1.302.11", "", "E'1",
                 "Оплата \"труда\" 'x'"});
    // No record has number 9: the row is passed over without a message, and no record is added for
    // it.
    grid.addRow({"9", "", "", "", "1.111.11", "", "", "", "", ""});
    // Has to exist before the save, since it records the busy state from then on. One "on" and one
    // "off" mean that the save is marked busy as a whole and not row by row.
    BusyRecorder busy;
    EXPECT_TRUE(SaveMappingGrid(grid, QStringLiteral("s_sbs.dbf"), state().cnnDbf.get(), 3));
    prompt.verifyDone();
    EXPECT_EQ(busy.events, QStringList({"on", "off"}));

    const auto rows = readBack(path);
    ASSERT_EQ(rows.size(), 3);
    // Whole records are compared, so a value written to a field that is not listed here would fail
    // the test as well.
    EXPECT_EQ(rows[0], expected(path, {{"cnt", "1"}, {"sbs107_d", "40120"}}));
    EXPECT_EQ(rows[1], expected(path, {{"cnt", "2"},
                                       {"sbs107_d", "40130"},
                                       {"sbs70_d", "1.401.20"},
                                       {"osgu_d", " 211"},
                                       {"sbs70_k", "1.302.11"},
                                       {"econ_oper", "E'1"},
                                       {"oper_name", "Оплата \"труда\" 'x'"}}));
    // The second record with cnt 2 keeps its values. SaveValueGrid() differs in this: it changes
    // each record that matches.
    EXPECT_EQ(rows[2], expected(path, {{"cnt", "2"}, {"sbs107_d", "dup"}}));
}

TEST_F(WizardTest, MappingGridOfModeTwoWritesAccountAnalyticsAndTheirCodes)
{
    // The grid below holds just the second account, so its row number and the record number
    // differ; the record must be found by account.
    make1cSbs({{{"sbs", "101.11.1"}, {"teln_sbs", "1.101.11"}, {"s_a1", "Сотрудники"}},
               {{"sbs", "205.01.1"}}});
    const QString path = src(QStringLiteral("1c_sbs.dbf"));
    openDbf();
    state().nWizardMode = 2;
    // The save turns the names of analytics into codes through this list, so it has to be loaded
    // before SaveMappingGrid() is called in mode 2.
    state().recApList = ReadApList(dbf());
    QStringList captions{"[1C]Субсчет ", "(70н)"};
    // After the two account columns each level takes two, the source's name and then the
    // destination's, so the destination name of level n stands in column 2n + 1: column 3 for
    // level 1 and column 7 for level 3.
    for (int n = 1; n <= 5; ++n)
        captions << QStringLiteral("[1C]Аналитика %1").arg(n) << QStringLiteral("Аналитика %1").arg(n);
    WizardGrid grid(captions);
    // The row stops after level 3, and the fields of levels 4 and 5 stay blank. "Номенклатура "
    // has a trailing blank that must go before its code is looked up.
    grid.addRow({"205.01.1", "2.205.01", "", "Номенклатура ", "", "", "", "Чужая 'аналитика'"});
    EXPECT_TRUE(SaveMappingGrid(grid, QStringLiteral("1c_sbs.dbf"), state().cnnDbf.get(), 6));
    prompt.verifyDone();

    const auto rows = readBack(path);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], expected(path, {{"sbs", "101.11.1"},
                                       {"teln_sbs", "1.101.11"},
                                       {"s_a1", "Сотрудники"}}));
    // Level 1 gets both the name and the code NOMEN. The name on level 3 is not in the list of
    // analytics, so it is stored without a code and the save still succeeds.
    EXPECT_EQ(rows[1], expected(path, {{"sbs", "205.01.1"},
                                       {"teln_sbs", "2.205.01"},
                                       {"teln_dict1", "Номенклатура"},
                                       {"dict1_code", "NOMEN"},
                                       {"teln_dict3", "Чужая 'аналитика'"}}));
}

TEST_F(WizardTest, MappingGridFailureIsReportedAndKeepsTheRowsWritten)
{
    // Three accounts, with the bad value in the middle row, show what happens to the rows before
    // and after a failure.
    make1cSbs({{{"sbs", "A"}}, {{"sbs", "B"}}, {{"sbs", "C"}}});
    const QString path = src(QStringLiteral("1c_sbs.dbf"));
    openDbf();
    state().nWizardMode = 2;
    state().recApList = ReadApList(dbf());
    WizardGrid grid({"[1C]Субсчет ", "(70н)"});
    grid.addRow({"A", "1.1"});
    grid.addRow({"B", "123456789"});  // longer than the field: refused, not cut
    grid.addRow({"C", "3.3"});
    // The reason names the value, the field, the table and the width: 123456789 has nine
    // characters and teln_sbs takes eight.
    prompt.expect({QStringLiteral("Ошибка записи таблицы 1c_sbs.dbf.\n")
                       + QStringLiteral("Значение \"123456789\" нельзя записать в поле teln_sbs "
                                        "таблицы %1: длиннее поля (8)")
                             .arg(QDir::toNativeSeparators(path)),
                   "", PromptIcon::None, PromptButtons::Ok},
                  PromptAnswer::Ok);
    EXPECT_FALSE(SaveMappingGrid(grid, QStringLiteral("1c_sbs.dbf"), state().cnnDbf.get(), 6));
    prompt.verifyDone();
    const auto rows = readBack(path);
    ASSERT_EQ(rows.size(), 3);
    // Nothing is rolled back: A keeps its new value, B is unchanged and C is not reached, because
    // the save stops at the first error.
    EXPECT_EQ(rows[0]["teln_sbs"], "1.1");
    EXPECT_EQ(rows[1]["teln_sbs"], "");
    EXPECT_EQ(rows[2]["teln_sbs"], "");

    // No connection: the closed-connection error in the same box.
    prompt.expect({QStringLiteral("Ошибка записи таблицы 1c_sbs.dbf.\n")
                       + platform::defaultText(platform::Error::ConnectionClosed),
                   "", PromptIcon::None, PromptButtons::Ok},
                  PromptAnswer::Ok);
    // A null connection does not throw out of the save; the caller gets false and the operator
    // sees the same heading with another reason.
    EXPECT_FALSE(SaveMappingGrid(grid, QStringLiteral("1c_sbs.dbf"), nullptr, 6));
    prompt.verifyDone();
}

TEST_F(WizardTest, ValueGridUpdatesEveryMatchingRecord)
{
    CopyTemplate(QStringLiteral("teln_ap.dbf"));
    CopyTemplate(QStringLiteral("1c_ap.dbf"));
    const QString path = src(QStringLiteral("1c_ap.dbf"));
    // The first two records are identical in account, kind and value, the third differs in value
    // and the fourth in account, so each part of the key is tested except the kind.
    appendRows(path, {{{"s_sbs", "101"}, {"s_dict", "Сотр'удники"}, {"s_val", "5"}},
                      {{"s_sbs", "101"}, {"s_dict", "Сотр'удники"}, {"s_val", "5"}},
                      {{"s_sbs", "101"}, {"s_dict", "Сотр'удники"}, {"s_val", "6"}},
                      {{"s_sbs", "102"}, {"s_dict", "Сотр'удники"}, {"s_val", "5"}}});
    openDbf();
    state().nWizardMode = 2;
    state().recApList = ReadApList(dbf());
    WizardGrid grid({"Субсчет 1C", "[1c]аналитика", "значение аналитики", "расшифровка",
                     "аналитика Нолвар", "значение из Нолвар", "расшифровка"});
    // The account matches despite its trailing blank, and "E'05  " loses its blanks when it is
    // stored.
    grid.addRow({"101 ", "Сотр'удники", "5", "", "Таб.номер", "E'05  ", "Иванов И.И."});
    EXPECT_TRUE(SaveValueGrid(grid, QStringLiteral("1c_ap.dbf"), state().cnnDbf.get(), 1));
    prompt.verifyDone();
    const auto rows = readBack(path);
    ASSERT_EQ(rows.size(), 4);
    for (int i : {0, 1}) {
        // Таб.номер from the fifth column serves to find the code EMP. The name itself is not
        // written, so teln_dict stays blank in the record.
        EXPECT_EQ(rows[i], expected(path, {{"s_sbs", "101"},
                                           {"s_dict", "Сотр'удники"},
                                           {"s_val", "5"},
                                           {"dict_code", "EMP"},
                                           {"dict_val", "E'05"},
                                           {"dict_name", "Иванов И.И."}}));
    }
    EXPECT_EQ(rows[2]["dict_val"], "");
    EXPECT_EQ(rows[3]["dict_val"], "");
}

// --- balance transfer file ---

class RestFileTest : public WizardTest {
protected:
    // Prepares the sources that both 1C builders read: the account mapping, the value mapping and
    // the balances. A test that needs other balances or more accounts changes these tables after
    // this point.
    void SetUp() override
    {
        WizardTest::SetUp();
        state().nWizardMode = 2;
        state().nWizardStep = 6;
        // The balances carry no date of their own; the builder writes this one into dat of each
        // record.
        state().strRestDate = QStringLiteral("01.03.2006");
        // Four balance rows of which two can be transferred: 205.01.1 has a blank destination
        // account and 999.99.9 is not in the account mapping.
        writeTable(src(QStringLiteral("saldo.dbf")),
                   {C("schet", 20), C("subk1", 20), C("subk2", 20), C("subk3", 20),
                    C("subk4", 20), C("subk5", 20), N("sum_d", 15, 2), N("sum_k", 15, 2),
                    N("kol_vo", 12, 3)},
                   {{{"schet", "101.11.1"}, {"subk1", "5"}, {"subk2", "7"}, {"sum_d", 100.5},
                     {"kol_vo", 2}},
                    {{"schet", "205.01.1"}, {"subk1", "5"}, {"sum_k", 30}},
                    {{"schet", "101.11.1"}, {"subk1", "6"}, {"subk2", "8  "}, {"sum_d", 20}},
                    {{"schet", "999.99.9"}, {"subk1", "5"}, {"sum_d", 1}}});
        make1cSbs({{{"sbs", "101.11.1"},
                    {"teln_sbs", "1.101.11"},
                    {"dict1_code", "EMP"},
                    {"dict2_code", "NOMEN"}},
                   {{"sbs", "205.01.1"}, {"teln_sbs", ""}, {"dict1_code", "EMP"}}});
        CopyTemplate(QStringLiteral("1c_ap.dbf"));
        // The three records give the three outcomes: 5 becomes E-05, 6 has an empty destination
        // and passes as it is, and 7 becomes K'7 with a quote in it.
        appendRows(src(QStringLiteral("1c_ap.dbf")),
                   {{{"s_sbs", "101.11.1"}, {"s_val", "5"}, {"dict_code", "EMP"},
                     {"dict_val", "E-05"}},
                    {{"s_sbs", "101.11.1"}, {"s_val", "6"}, {"dict_code", "EMP"},
                     {"dict_val", ""}},
                    {{"s_sbs", "101.11.1"}, {"s_val", "7"}, {"dict_code", "NOMEN"},
                     {"dict_val", "K'7"}}});
        // An earlier build is replaced.
        writeTable(src(QStringLiteral("1c_rest.dbf")), {C("old", 3)}, {{{"old", "x"}}});
        openDbf();
    }
};

TEST_F(RestFileTest, BalancesOfMappedAccountsWithTranslatedValues)
{
    RecordingProgress progress;
    EXPECT_TRUE(MakeRestFile(progress));
    prompt.verifyDone();
    EXPECT_EQ(progress.caption, "Формирование файла 1c_rest.dbf");
    EXPECT_TRUE(progress.infoVisible);
    EXPECT_TRUE(progress.barVisible);
    EXPECT_EQ(progress.events, 1);
    // The maximum is one more than the rows to be transferred, 2 + 1 = 3, so it is not zero even
    // for an empty source. The last value is 2, the number of rows done.
    EXPECT_EQ(progress.max, 3);
    EXPECT_EQ(progress.value, 2);

    const QString path = src(QStringLiteral("1c_rest.dbf"));
    const auto rows = readBack(path);
    ASSERT_EQ(rows.size(), 2);
    // Level 1 has the code EMP, so subk1 = 5 goes through the value mapping into emp as E-05;
    // level 2 has NOMEN, so 7 becomes K'7 in nomen. Numbers that the balance lacks read as 0.
    EXPECT_EQ(rows[0], expected(path, {{"s_sbs", "101.11.1"},
                                       {"teln_sbs", "1.101.11"},
                                       {"sum_d", "100.5"},
                                       {"sum_k", "0"},
                                       {"kol", "2"},
                                       {"dat", "01.03.2006"},
                                       {"emp", "E-05"},
                                       {"nomen", "K'7"}}));
    // Value 6 is mapped to nothing and "8  " is not mapped at all. Both pass through, the second
    // without its trailing blanks.
    EXPECT_EQ(rows[1], expected(path, {{"s_sbs", "101.11.1"},
                                       {"teln_sbs", "1.101.11"},
                                       {"sum_d", "20"},
                                       {"sum_k", "0"},
                                       {"kol", "0"},
                                       {"dat", "01.03.2006"},
                                       {"emp", "6"},
                                       {"nomen", "8"}}));
}

// An unmapped analytic value passes as it is, however wide the balance's field: the
// analytic fields take the widest level of the balances.
TEST_F(RestFileTest, LongUnmappedValuesAreWrittenWhole)
{
    QFile::remove(src(QStringLiteral("saldo.dbf")));
    // Filled with asterisks up to exactly 60 characters, so that a cut at a smaller width shows.
    // Blanks would not do, because trailing blanks are dropped when a field is read.
    const QString longValue = QStringLiteral("Бумага офисная А4, 80 г/м2, 500 листов, белая ")
                                  .leftJustified(60, QLatin1Char('*'));
    // Only subk2 is widened to 60. The builder has to take the width from this table, and since
    // nomen is filled from level 2 the text must fit there.
    writeTable(src(QStringLiteral("saldo.dbf")),
               {C("schet", 20), C("subk1", 20), C("subk2", 60), C("subk3", 20), C("subk4", 20),
                C("subk5", 20), N("sum_d", 15, 2), N("sum_k", 15, 2), N("kol_vo", 12, 3)},
               {{{"schet", "101.11.1"}, {"subk1", "5"}, {"subk2", longValue}, {"sum_d", 1}}});
    RecordingProgress progress;
    EXPECT_TRUE(MakeRestFile(progress));
    prompt.verifyDone();
    const auto rows = readBack(src(QStringLiteral("1c_rest.dbf")));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("emp"), "E-05");
    EXPECT_EQ(rows[0].value("nomen"), longValue);
}

TEST_F(RestFileTest, TwoLevelsWithOneCodeWriteOneFieldTheHigherLevelLast)
{
    QFile::remove(src(QStringLiteral("saldo.dbf")));
    // The values differ on purpose: 5 on level 1 and 9 on level 3 go to the same field, so the
    // result shows which one was written last.
    writeTable(src(QStringLiteral("saldo.dbf")),
               {C("schet", 20), C("subk1", 20), C("subk2", 20), C("subk3", 20), C("subk4", 20),
                C("subk5", 20), N("sum_d", 15, 2), N("sum_k", 15, 2), N("kol_vo", 12, 3)},
               {{{"schet", "301"}, {"subk1", "5"}, {"subk2", "x"}, {"subk3", "9"}}});
    // Account 301 is not in the value mapping, so its 5 stays 5 and would not turn into the E-05
    // of account 101.11.1.
    appendRows(src(QStringLiteral("1c_sbs.dbf")),
               {{{"sbs", "301"}, {"teln_sbs", "3.301"}, {"dict1_code", "DEP"},
                 {"dict3_code", "DEP"}}});
    RecordingProgress progress;
    EXPECT_TRUE(MakeRestFile(progress));
    const QString path = src(QStringLiteral("1c_rest.dbf"));
    const auto rows = readBack(path);
    ASSERT_EQ(rows.size(), 1);
    // Level 2 has no code: its value goes nowhere.
    EXPECT_EQ(rows[0], expected(path, {{"s_sbs", "301"},
                                       {"teln_sbs", "3.301"},
                                       {"sum_d", "0"},
                                       {"sum_k", "0"},
                                       {"kol", "0"},
                                       {"dat", "01.03.2006"},
                                       {"dep", "9"}}));
}

TEST_F(RestFileTest, AnAnalyticCodeWithoutAFieldStopsTheBuildKeepingEarlierRecords)
{
    // Maps the account that the set-up leaves without a mapping, so that its balance row now takes
    // part and brings the code ZZZ, for which the transfer file has no field.
    appendRows(src(QStringLiteral("1c_sbs.dbf")),
               {{{"sbs", "999.99.9"}, {"teln_sbs", "9.999.99"}, {"dict1_code", "ZZZ"}}});
    prompt.expect({QStringLiteral("Ошибка создания файла остатков.\n")
                       + QStringLiteral("В таблице 1c_rest.dbf нет поля ZZZ"),
                   "", PromptIcon::None, PromptButtons::Ok},
                  PromptAnswer::Ok);
    RecordingProgress progress;
    EXPECT_FALSE(MakeRestFile(progress));
    prompt.verifyDone();
    // The balance rows come in saldo order: the two rows of 101.11.1 before 999.99.9.
    EXPECT_EQ(readBack(src(QStringLiteral("1c_rest.dbf"))).size(), 2);
}

TEST_F(RestFileTest, EmptyBalancesGiveAnEmptyFileAndAMissingSourceIsReported)
{
    QFile::remove(src(QStringLiteral("saldo.dbf")));
    writeTable(src(QStringLiteral("saldo.dbf")),
               {C("schet", 20), C("subk1", 20), C("subk2", 20), C("subk3", 20), C("subk4", 20),
                C("subk5", 20), N("sum_d", 15, 2), N("sum_k", 15, 2), N("kol_vo", 12, 3)},
               {});
    RecordingProgress progress;
    // No balances is a success and not an error. The one-row file left by the set-up must still be
    // replaced by an empty one.
    EXPECT_TRUE(MakeRestFile(progress));
    // Zero rows plus one: the bar keeps a maximum above zero.
    EXPECT_EQ(progress.max, 1);
    EXPECT_TRUE(readBack(src(QStringLiteral("1c_rest.dbf"))).isEmpty());

    QFile::remove(src(QStringLiteral("saldo.dbf")));
    // The text for a missing table is taken from the connection itself by running a query that
    // must fail, so the test does not repeat wording that belongs to the database layer.
    QString description;
    try {
        dbf().openRecordset(QStringLiteral("SELECT * FROM saldo"));
    } catch (const std::exception &error) {
        description = platform::errorText(error);
    }
    // If the query did not fail, the expected box would consist of the heading alone and a later
    // mismatch would be hard to explain.
    ASSERT_FALSE(description.isEmpty());
    prompt.expect({QStringLiteral("Ошибка создания файла остатков.\n") + description, "",
                   PromptIcon::None, PromptButtons::Ok},
                  PromptAnswer::Ok);
    // The same progress object is used again, which shows that a builder can be run a second time
    // after a success.
    EXPECT_FALSE(MakeRestFile(progress));
    prompt.verifyDone();
}

// --- postings transfer file ---

TEST_F(RestFileTest, PostingsOfMappedAccountPairs)
{
    // The source table has more fields than the set-up of the value mapping tests gives it:
    // document, quantity and the three texts a1 to a3.
    QVector<DbfField> fields{D("data"), C("nom_doc", 10), C("type_doc", 20), C("debet", 20)};
    for (int n = 1; n <= 5; ++n)
        fields << C(qPrintable(QStringLiteral("d%1").arg(n)), 20);
    fields << C("kredit", 20);
    for (int n = 1; n <= 5; ++n)
        fields << C(qPrintable(QStringLiteral("k%1").arg(n)), 20);
    fields << N("kol_vo", 12, 3) << N("sum_rur", 15, 2) << C("a1", 20) << C("a2", 30)
           << C("a3", 100);
    // A posting is transferred when both its accounts have a destination. N1 and N3 do. N2 fails
    // on 205.01.1, whose destination is blank, and N4 on 888, which is not in the mapping.
    writeTable(src(QStringLiteral("prov_ki.dbf")), fields,
               {{{"data", QDate(2006, 3, 5)}, {"nom_doc", "N1"}, {"type_doc", "Док"},
                 {"debet", "101.11.1"}, {"d1", "5"}, {"kredit", "205.02.1"}, {"k1", "K1"},
                 {"kol_vo", 1}, {"sum_rur", 10.25}, {"a1", "skip"}, {"a2", "ECON-OPER-LONG"},
                 {"a3", "Оплата 'x'"}},
                {{"data", QDate(2006, 3, 6)}, {"nom_doc", "N2"}, {"debet", "101.11.1"},
                 {"kredit", "205.01.1"}, {"sum_rur", 5}},
                {{"data", QDate(2006, 3, 7)}, {"nom_doc", "N3"}, {"debet", "101.11.1"},
                 {"d1", "6"}, {"kredit", "101.11.1"}, {"k1", "5"}, {"sum_rur", 7}},
                {{"data", QDate(2006, 3, 8)}, {"nom_doc", "N4"}, {"debet", "888"},
                 {"kredit", "101.11.1"}, {"sum_rur", 8}}});
    // Gives N1 its credit side. Without this record 205.02.1 would be unknown and N1 would be left
    // out as well.
    appendRows(src(QStringLiteral("1c_sbs.dbf")),
               {{{"sbs", "205.02.1"}, {"teln_sbs", "2.205.02"}, {"dict1_code", "EMP"}}});
    RecordingProgress progress;
    // econ_oper keeps the first 10 characters of a2: the operator is told once.
    prompt.expect({QStringLiteral("В таблице 1c_prov.dbf значений, обрезанных по ширине поля: 1"),
                   "", PromptIcon::None, PromptButtons::Ok},
                  PromptAnswer::Ok);
    EXPECT_TRUE(MakeProvFile(progress));
    prompt.verifyDone();
    EXPECT_EQ(progress.caption, "Формирование файла 1c_prov.dbf");
    // As with the balances, the maximum is the two transferable postings plus one; the two left
    // out are not counted.
    EXPECT_EQ(progress.max, 3);
    EXPECT_EQ(progress.value, 2);

    const QString path = src(QStringLiteral("1c_prov.dbf"));
    const auto rows = readBack(path);
    ASSERT_EQ(rows.size(), 2);
    // The text a2 goes to econ_oper and a3 to oper_name, while a1 is not transferred. The accounts
    // are already those of the destination. K1 has no mapping for account 205.02.1 and passes as
    // it is.
    EXPECT_EQ(rows[0], expected(path, {{"nom_doc", "N1"},
                                       {"data", "05.03.2006"},
                                       {"type_doc", "Док"},
                                       {"kol_vo", "1"},
                                       {"oper_name", "Оплата 'x'"},
                                       {"sum", "10.25"},
                                       {"econ_oper", "ECON-OPER-"},
                                       {"debet", "1.101.11"},
                                       {"kredit", "2.205.02"},
                                       {"d_emp", "E-05"},
                                       {"k_emp", "K1"}}));
    // Both sides have the same account, yet each is translated by itself: d1 = 6 has an empty
    // destination and stays 6, and k1 = 5 becomes E-05.
    EXPECT_EQ(rows[1], expected(path, {{"nom_doc", "N3"},
                                       {"data", "07.03.2006"},
                                       {"kol_vo", "0"},
                                       {"sum", "7"},
                                       {"debet", "1.101.11"},
                                       {"kredit", "1.101.11"},
                                       {"d_emp", "6"},
                                       {"k_emp", "E-05"}}));

    // Without postings: the error of the missing table in the builder's box.
    QFile::remove(src(QStringLiteral("prov_ki.dbf")));
    QString description;
    try {
        dbf().openRecordset(QStringLiteral("SELECT * FROM prov_ki"));
    } catch (const std::exception &error) {
        description = platform::errorText(error);
    }
    prompt.expect({QStringLiteral("Ошибка при создании файла\n") + description, "",
                   PromptIcon::None, PromptButtons::Ok},
                  PromptAnswer::Ok);
    // The failure is told in the box and by false, and no exception leaves the builder.
    EXPECT_FALSE(MakeProvFile(progress));
    prompt.verifyDone();
}

// --- АКСИОК postings file ---

class AksiokTest : public WizardTest {
protected:
    // Prepares mode 1, which has its own sources: the account table s_sbs.dbf and the journal
    // JOP.dbf. No 1C table is involved.
    void SetUp() override
    {
        WizardTest::SetUp();
        state().nWizardMode = 1;
        state().nWizardStep = 6;
        CopyTemplate(QStringLiteral("s_sbs.dbf"));
        // Records 1 and 2 have the same old accounts and ekr, so the first has to win; 2.222.22 in
        // a result would mean that the second was used. Record 3 lacks the credit account of the
        // destination.
        appendRows(src(QStringLiteral("s_sbs.dbf")),
                   {{{"cnt", 1}, {"sbs107_d", "40120"}, {"sbs107_k", "30211"}, {"ekr", "211"},
                     {"sbs70_d", "1.401.20"}, {"osgu_d", "211"}, {"sbs70_k", "1.302.11"},
                     {"econ_oper", "E'1"}},
                    {{"cnt", 2}, {"sbs107_d", "40120"}, {"sbs107_k", "30211"}, {"ekr", "211"},
                     {"sbs70_d", "2.222.22"}, {"sbs70_k", "2.222.22"}},
                    {{"cnt", 3}, {"sbs107_d", "40120"}, {"sbs107_k", "30212"}, {"ekr", "211"},
                     {"sbs70_d", "1.401.20"}}});
        QVector<DbfField> fields{N("docp_id", 10), N("zap_n", 10), C("vid_dok", 5),
                                 C("nm_dok", 50),  C("n_dok", 10), C("undok", 10),
                                 D("data_op"),     N("sum", 15, 2), C("sod", 255)};
        for (const char *name : {"kek", "deb", "deb_d", "kre", "kre_d", "k_fuk", "k_org",
                                 "k_urg", "k_vsd", "tabnum", "modp3", "ist"})
            fields << C(name, 10);
        // A journal row finds its mapping by joined texts: deb 401 and deb_d 20 give 40120, kre
        // 302 and kre_d 11 give 30211, and kek has to equal ekr. The blanks in "401  " must go
        // before the joining. Row 12 leads to 30212, whose destination is incomplete, and row 13
        // has a kek without a mapping.
        writeTable(src(QStringLiteral("JOP.dbf")), fields,
                   {{{"docp_id", 11}, {"zap_n", 1}, {"vid_dok", "ПП"}, {"nm_dok", "Платёж 'А'"},
                     {"n_dok", "15"}, {"data_op", QDate(2006, 2, 1)}, {"sum", 123.45},
                     {"sod", "Содержание"}, {"kek", "211"}, {"deb", "401  "}, {"deb_d", "20"},
                     {"kre", "302"}, {"kre_d", "11"}, {"k_fuk", "0104"}, {"tabnum", "77"},
                     {"ist", "1"}},
                    {{"docp_id", 12}, {"kek", "211"}, {"deb", "401"}, {"deb_d", "20"},
                     {"kre", "302"}, {"kre_d", "12"}},
                    {{"docp_id", 13}, {"kek", "999"}, {"deb", "401"}, {"deb_d", "20"},
                     {"kre", "302"}, {"kre_d", "11"}},
                    {{"docp_id", 14}, {"sod", QString(255, QChar(u'я'))}, {"kek", "211"},
                     {"deb", "401"}, {"deb_d", "20"}, {"kre", "302"}, {"kre_d", "11"}}});
        openDbf();
    }
};

TEST_F(AksiokTest, JournalRowsOfMappedOperations)
{
    RecordingProgress progress;
    // The one sod longer than a posting's name (250 characters) is stored cut, and
    // the operator told so.
    prompt.expect({QStringLiteral("В таблице s_prov.dbf значений, обрезанных по ширине поля: 1"),
                   "", PromptIcon::None, PromptButtons::Ok},
                  PromptAnswer::Ok);
    EXPECT_TRUE(MakeAksiokProv(progress));
    prompt.verifyDone();
    EXPECT_EQ(progress.caption, "Формирование файла s_prov.dbf");
    // Four journal rows give a maximum of 5 and a last value of 4, although just two postings are
    // written.
    EXPECT_EQ(progress.max, 5);
    EXPECT_EQ(progress.value, 4);
    // This builder hides its progress when it ends, whereas the balance builder leaves the text
    // and the bar visible.
    EXPECT_FALSE(progress.infoVisible);
    EXPECT_FALSE(progress.barVisible);

    const QString path = src(QStringLiteral("s_prov.dbf"));
    const auto rows = readBack(path);
    ASSERT_EQ(rows.size(), 2);
    // The accounts, their osgu parts and econ_oper come from mapping record 1, and the rest is
    // copied from the journal row. The mapping has no osgu_k, so kre_osgu stays blank.
    EXPECT_EQ(rows[0], expected(path, {{"docp_id", "11"},
                                       {"zap_n", "1"},
                                       {"vid_dok", "ПП"},
                                       {"nm_dok", "Платёж 'А'"},
                                       {"n_dok", "15"},
                                       {"data_op", "01.02.2006"},
                                       {"deb", "1.401.20"},
                                       {"deb_osgu", "211"},
                                       {"kre", "1.302.11"},
                                       {"econ_oper", "E'1"},
                                       {"sum", "123.45"},
                                       {"sod", "Содержание"},
                                       {"k_fuk", "0104"},
                                       {"kek", "211"},
                                       {"tabnum", "77"},
                                       {"ist", "1"}}));
    // The row names no zap_n or sum, and both come out as 0. The 255 characters of sod are stored
    // as the first 250, which is the one cut value reported above.
    EXPECT_EQ(rows[1], expected(path, {{"docp_id", "14"},
                                       {"zap_n", "0"},
                                       {"deb", "1.401.20"},
                                       {"deb_osgu", "211"},
                                       {"kre", "1.302.11"},
                                       {"econ_oper", "E'1"},
                                       {"sum", "0"},
                                       {"sod", QString(250, QChar(u'я'))},
                                       {"kek", "211"}}));
}

// Journal texts wider than the template's fields (a 300-character document name, long
// numbers and codes) are written whole in every row: the transfer file's fields take the
// journal's widths. Only sod, whose width is fixed at the 250 characters a posting's name
// takes, is cut, and told once.
TEST_F(AksiokTest, LongJournalTextsAreWrittenWhole)
{
    // Here nm_dok, n_dok and k_org are wider than in the journal of the set-up, and the table
    // written below takes the place of that journal.
    QVector<DbfField> fields{N("docp_id", 10), N("zap_n", 10), C("vid_dok", 5),
                             C("nm_dok", 254), C("n_dok", 40), C("undok", 10),
                             D("data_op"),     N("sum", 15, 2), C("sod", 255), C("k_org", 60)};
    for (const char *name : {"kek", "deb", "deb_d", "kre", "kre_d", "k_fuk", "k_urg", "k_vsd",
                             "tabnum", "modp3", "ist"})
        fields << C(name, 10);
    // One copy of the phrase has 85 characters, so three give 255 and the cut to 254 removes just
    // the final blank. The text thus fills the field and ends in a letter, with nothing for
    // trimming to take away.
    const QString longName = QStringLiteral("Платёжное поручение на перечисление заработной "
                                            "платы работникам учреждения за январь ")
                                 .repeated(3)
                                 .left(254);
    QList<Row> journal;
    // The accounts and kek are the same in each row and match mapping record 1, so all 300 rows
    // are transferred. Rows 100, 200 and 300 have the long name, and rows 150 and 300 the long
    // sod.
    for (int i = 1; i <= 300; ++i) {
        journal.append({{"docp_id", i},
                        {"nm_dok", i % 100 == 0 ? longName : QStringLiteral("Док %1").arg(i)},
                        {"n_dok", QString::number(i).rightJustified(40, QLatin1Char('0'))},
                        {"sod", i % 150 == 0 ? QString(255, QChar(u'щ')) : QString()},
                        {"kek", "211"}, {"deb", "401"}, {"deb_d", "20"}, {"kre", "302"},
                        {"kre_d", "11"}, {"k_org", QString(60, QChar(u'о'))}});
    }
    writeTable(src(QStringLiteral("JOP.dbf")), fields, journal);
    RecordingProgress progress;
    // Two values of sod are cut, in rows 150 and 300, and one box gives the total. The long names
    // must not be counted, since they are not cut.
    prompt.expect({QStringLiteral("В таблице s_prov.dbf значений, обрезанных по ширине поля: 2"),
                   "", PromptIcon::None, PromptButtons::Ok},
                  PromptAnswer::Ok);
    EXPECT_TRUE(MakeAksiokProv(progress));
    prompt.verifyDone();

    const QString path = src(QStringLiteral("s_prov.dbf"));
    const auto rows = readBack(path);
    // Has to stop the test on a wrong count, because the loop below indexes the rows up to 299.
    ASSERT_EQ(rows.size(), 300);
    for (int i = 1; i <= 300; ++i) {
        SCOPED_TRACE(i);
        // The postings keep the journal's order, so the row with docp_id i is found at index i -
        // 1.
        const auto &row = rows[i - 1];
        EXPECT_EQ(row.value("docp_id"), QString::number(i));
        EXPECT_EQ(row.value("nm_dok"), i % 100 == 0 ? longName : QStringLiteral("Док %1").arg(i));
        EXPECT_EQ(row.value("n_dok"), QString::number(i).rightJustified(40, QLatin1Char('0')));
        EXPECT_EQ(row.value("k_org"), QString(60, QChar(u'о')));
        // The width of sod stays at 250 although the journal's field has 255, unlike the other
        // texts, which take the journal's width.
        EXPECT_EQ(row.value("sod"), i % 150 == 0 ? QString(250, QChar(u'щ')) : QString());
    }
}

TEST_F(AksiokTest, MissingJournalIsReportedAndTheProgressHidden)
{
    // The mapping table stays in place, so the journal is the one source the builder cannot open.
    QFile::remove(src(QStringLiteral("JOP.dbf")));
    QString description;
    try {
        dbf().openRecordset(QStringLiteral("SELECT * FROM JOP"));
    } catch (const std::exception &error) {
        description = platform::errorText(error);
    }
    ASSERT_FALSE(description.isEmpty());
    prompt.expect({QStringLiteral("Ошибка создания файла s_prov.dbf.\n") + description, "",
                   PromptIcon::None, PromptButtons::Ok},
                  PromptAnswer::Ok);
    RecordingProgress progress;
    EXPECT_FALSE(MakeAksiokProv(progress));
    prompt.verifyDone();
    // The progress must be hidden on the failing path too, or the page would keep showing a bar
    // for work that has ended.
    EXPECT_FALSE(progress.infoVisible);
    EXPECT_FALSE(progress.barVisible);
}

}  // namespace
