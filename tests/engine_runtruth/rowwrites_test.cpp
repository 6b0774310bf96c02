// What each row wrote is what the closing counts say: a mode-1 dictionary
// record goes with its key-map row or not at all, every routine counts by its
// writes, a question left open inside a row does not cost the session, and a
// lost source session is named as such.
#include "runtruthfixture.h"

#include "engine/enginestate.h"
#include "schema/decl.h"
#include "seams.h"

#include <QDate>
#include <QElapsedTimer>
#include <QThread>

namespace {

platform::DbfField dbfField(const char *name, char type, int length, int decimals = 0)
{
    platform::DbfField f;
    f.name = QLatin1String(name);
    f.type = type;
    f.length = length;
    f.decimals = decimals;
    return f;
}

const QString kBrastin = QStringLiteral("Cправочники подсистемы Брастин");

}  // namespace

class RowWritesTest : public RunTruthTest {
protected:
    const QVector<Column> keyColumns = {{dbfField("CODE", 'C', 10), "CODE", prCode},
                                        {dbfField("NAME", 'C', 20), "NAME", prName},
                                        {dbfField("KEY2", 'C', 30), "REF_POST_SHORT", prPK}};

    // Twenty codes; row 2's second key is longer than the key map's column
    // when longKey.
    void writeKeys(bool longKey)
    {
        QVector<QVector<QVariant>> rows;
        for (int i = 1; i <= 20; ++i)
            rows.append({QString::number(i), QStringLiteral("Должность ") + QString::number(i),
                         i == 2 && longKey ? QString(25, QLatin1Char('x'))
                                           : QStringLiteral("к") + QString::number(i)});
        writeTable("KEYS", keyColumns, rows);
    }

    int records() { return count("diction d JOIN s_objects o ON o.link = d.object WHERE o.code = 'REF_POST'"); }
    int keyMapRows(const QString &object) { return count("convert_table WHERE i_object = ?", {object}); }
};

// The key-map step refused (a second key longer than its column): the row's
// record goes back with it, whether the operator goes on or not, so a later
// mode-1 run leaves one record per code and one key-map row per record.
TEST_F(RowWritesTest, AModeOneRecordGoesWithItsKeyMapRow)
{
    struct Case {
        const char *name;
        platform::PromptAnswer answer;
        int records;  // after the first run
        const char *objectLine;
    };
    const Case cases[] = {
        {"going on", platform::PromptAnswer::Yes, 19,
         "Должности: прочитано 20, записано 19, отказано 1"},
        {"stopping", platform::PromptAnswer::No, 1,
         "Должности: прочитано 20, записано 1, отказано 1, остановлен"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (IsSkipped())
            return;
        writeKeys(true);
        addEditorPosts("Должности", 1, "KEYS",
                       {{"DICT_CODE", "CODE", prCode},
                        {"DICT_NAME", "NAME", prName},
                        {"REF_POST_SHORT", "KEY2", prPK}});
        prompt.expectAny(c.answer);
        const qsizetype shownBefore = prompt.shown().size();
        run();

        ASSERT_EQ(prompt.shown().size(), shownBefore + 1);
        EXPECT_TRUE(prompt.shown().back().text.startsWith(
            QStringLiteral("Сбой при добавлении в DICTION.\n")))
            << prompt.shown().back().text.toStdString();
        EXPECT_TRUE(closing().endsWith(QString::fromUtf8(c.objectLine))) << closing().toStdString();
        EXPECT_EQ(records(), c.records);
        EXPECT_EQ(keyMapRows("Должности"), c.records);
        const QString file = contentOf("Должности.txt");
        const qsizetype row2 = file.indexOf(QStringLiteral("Запись № 2\n"));
        ASSERT_GE(row2, 0) << file.toStdString();
        const QString lines = file.mid(row2, file.indexOf(QStringLiteral("Запись № 3"), row2) - row2);
        EXPECT_TRUE(lines.contains(QStringLiteral(" * Запись в CONVERT_TABLE [2] --> [2] (отменено)\n")))
            << file.toStdString();
        EXPECT_FALSE(lines.contains(QStringLiteral(" OK! "))) << file.toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral(
            "!!! Запись № 2 отменена: её изменения в приемнике не сохранены\n")))
            << file.toStdString();

        // A clean run replaces what the first one made.
        writeKeys(false);
        list.setChecked(0, true);
        nameReport();
        run();
        EXPECT_EQ(closing().toStdString(), "Процесс конвертирования завершен\n"
                                           "Должности: прочитано 20, записано 20, отказано 0");
        EXPECT_EQ(records(), 20);
        EXPECT_EQ(keyMapRows("Должности"), 20);
        EXPECT_EQ(count("(SELECT DISTINCT d.code FROM diction d JOIN s_objects o "
                        "ON o.link = d.object WHERE o.code = 'REF_POST') codes"),
                  20);
    }
}

// Every routine counts a row by what it wrote: a committed INSERT whose
// look-up failed is written in part, an update that finds no record is
// refused, and only a value that was not found (not an empty one) counts as
// a reference not found.
TEST_F(RowWritesTest, EveryRoutineCountsWhatItWrote)
{
    // SQL tables: the posts' key 9 names no field and their CODE field no
    // column, so every look-up in it fails with a box; the second object finds 'P1', not 'X', and
    // looks nothing up for an empty value.
    exec("INSERT INTO posts (code, name) VALUES ('P1', 'Бухгалтер')");
    const QVector<Column> subdiv = {{dbfField("CODE", 'C', 6), "CODE"},
                                    {dbfField("NAME", 'C', 20), "NAME"},
                                    {dbfField("UP", 'C', 6), "LINK_UP", prFK}};
    writeTable("SUBDIV", subdiv, {{"01", "Бухгалтерия", "P1"}});
    const qint16 failing = addMapped("Отделы", "Таблицы SQL Server", "subdiv", 1, "SUBDIV", subdiv);
    const qint16 posts = addObject("Посты", "Таблицы SQL Server", "posts", false, 1);
    // Its second field is the table's column CODE, as the editor lists the table.
    object(posts).fieldRef(2).CODE = QStringLiteral("CODE");
    addRelation(failing, posts, 1, 3, 9);
    const QVector<Column> staff = {{dbfField("POST", 'C', 6), "POST_LINK", prFK},
                                   {dbfField("OKLAD", 'N', 10, 2), "OKLAD"}};
    writeTable("CELLS", staff, {{"", 100}, {"X", 200}, {"P1", 300}});
    const qint16 cells = addMapped("Ячейки", "Таблицы SQL Server", "staff_head", 1, "CELLS", staff);
    addRelation(cells, posts, 1, 1, 2);

    // Update mode: with employees, 7 is found and 99 is not; 8's second value
    // is refused after its first was written; without them no record is found.
    exec("INSERT INTO empl (link, tab, org_link) VALUES (500, '7', 1), (501, '8', 1)");
    const QVector<Column> employees = {{dbfField("TN", 'C', 10), "CODE", prCode},
                                       {dbfField("SHORT", 'C', 10), "REF_POST_SHORT"}};
    writeTable("SOTR", employees, {{"7", "Кр."}, {"99", "Нет"}});
    object(addMapped("Сотрудники", kBrastin, "REF_POST", 2, "SOTR", employees)).setOptions(4, true);
    const QVector<Column> twoValues = {{dbfField("TN", 'C', 10), "CODE", prCode},
                                       {dbfField("SHORT", 'C', 10), "REF_POST_SHORT"},
                                       {dbfField("BAD", 'C', 10), "NOPE"}};
    writeTable("SOTR2", twoValues, {{"8", "Кр.", "x"}});
    object(addMapped("Сотрудники 2", kBrastin, "REF_POST", 2, "SOTR2", twoValues))
        .setOptions(4, true);
    addMapped("Должности", kBrastin, "REF_POST", 2, "SOTR", employees);

    // Payroll: 7 is found, 99 is not, an empty tab number names no one.
    const QVector<Column> pays = {{dbfField("TN", 'C', 10), "LINK_EMPL", prFK},
                                  {dbfField("SUMMA", 'N', 12, 2), "SUMMA"}};
    writeTable("PAY", pays, {{"7", 10}, {"99", 20}, {"", 30}});
    addMapped("Начисления", "Таблицы ", "PAYS_EMPL", 1, "PAY", pays);

    // Postings: both analytics are looked up; only '999' names a code that
    // the dictionary does not hold.
    const QVector<Column> postings = {
        {dbfField("NUM", 'C', 8), "NUMBER"},        {dbfField("DAT", 'D', 8), "DATE"},
        {dbfField("VID", 'C', 20), "OBJECT"},       {dbfField("DATP", 'D', 8), "DATE_PROV"},
        {dbfField("OPER", 'C', 20), "NAME_OPER"},   {dbfField("SUMMA", 'N', 12, 2), "SUMMA"},
        {dbfField("KOL", 'N', 10, 3), "QUANTITY"},  {dbfField("STORNO", 'N', 1), "STORNO"},
        {dbfField("DT", 'C', 10), "DEBIT"},         {dbfField("OSGUD", 'C', 3), "OSGU_D"},
        {dbfField("KT", 'C', 10), "CREDIT"},        {dbfField("OSGUK", 'C', 3), "OSGU_K"},
        {dbfField("ECON", 'C', 10), "ECON_OPER"},   {dbfField("NAME", 'C', 20), "NAME"},
        {dbfField("KBK", 'C', 20), "KBKDT", prFK, "Дт КБК"},
        {dbfField("EKR", 'C', 20), "EKRKT", prFK, "Кт ЭКР"}};
    const QDate day(2024, 1, 10);
    writeTable("PROV", postings,
               {{"1", day, "Прочие", day, "Оплата", 100.5, 1, 0, "1.302.11", "211", "1.201.11",
                 "610", "", "Проводка", "", ""},
                {"2", day, "Прочие", day, "Оплата", 50, 1, 0, "1.302.11", "211", "1.201.11",
                 "610", "", "Проводка", "", "999"}});
    const qint16 prov = addMapped("Проводки", "Операции (проводки)", "G_PROV", 1, "PROV", postings);
    const qint16 ekr = addObject("ЭКР", "Cправочники подсистемы Зентра", "REF_KOSGU", false, 1);
    addRelation(prov, ekr, 1, 15, 1);
    addRelation(prov, ekr, 1, 16, 1);

    prompt.expectAny(platform::PromptAnswer::Ok);  // the failed look-up in posts

    run();

    EXPECT_EQ(count("subdiv"), 1);
    EXPECT_EQ(count("staff_head"), 3);
    EXPECT_EQ(count("staff_head WHERE post_link IS NOT NULL"), 1);
    EXPECT_EQ(count("diction_app WHERE link_up = 500"), 1);
    EXPECT_EQ(count("diction_app WHERE link_up = 501"), 1);
    EXPECT_EQ(count("pays_empl"), 3);
    EXPECT_EQ(count("g_prov"), 2);
    EXPECT_EQ(closing().toStdString(),
              "Процесс конвертирования завершен с ошибками: объектов с отказанными записями - 2, "
              "объектов с записями, записанными не полностью - 2, остановлено объектов - 1, "
              "не найдено ни одной ссылки - объект 'Отделы', объект 'Проводки'\n"
              "Отделы: прочитано 1, записано 0, записано не полностью 1, без найденной ссылки 1, "
              "отказано 0\n"
              "Ячейки: прочитано 3, записано 3, без найденной ссылки 1, отказано 0\n"
              "Сотрудники: прочитано 2, записано 1, отказано 1\n"
              "Сотрудники 2: прочитано 1, записано 0, записано не полностью 1, отказано 0, "
              "остановлен\n"
              "Должности: прочитано 2, записано 0, отказано 2\n"
              "Начисления: прочитано 3, записано 3, без найденной ссылки 1, отказано 0\n"
              "Проводки: прочитано 2, записано 2, без найденной ссылки 1, отказано 0");
    // The empty analytic is still looked up, and its line stays.
    const QString file = contentOf("Проводки.txt");
    EXPECT_TRUE(file.contains(" * Поиск ссылки для [KBK] = '' в таблице 'REF_KOSGU'\n"))
        << file.toStdString();
}

// The operator answers a row's question after the session's idle bound: the
// bound is an hour while the question is open, so the row is kept, and the
// run's own bound is back after it.
TEST_F(RowWritesTest, AQuestionOpenPastTheIdleBoundKeepsTheRow)
{
    auto odbc = std::dynamic_pointer_cast<platform::OdbcConnection>(state::connections().cnnDest);
    ASSERT_TRUE(odbc);
    odbc->setIdleTransactionLimit(1);
    const QVector<Column> columns = {{dbfField("CODE", 'C', 10), "CODE", prCode},
                                     {dbfField("NAME", 'C', 20), "NAME", prName},
                                     {dbfField("BAD", 'C', 10), "NOPE"}};
    writeTable("KEYS", columns, {{"1", "Бухгалтер", "x"}, {"2", "Кассир", ""}});
    addMapped("Должности", kBrastin, "REF_POST", 1, "KEYS", columns);
    prompt.expectAny(platform::PromptAnswer::Yes);
    // While the question is open the session stays bounded, for an hour.
    QString boundWhileOpen;
    prompt.whileOpen = [&](const platform::PromptRequest &) {
        boundWhileOpen = odbc->openRecordset(QStringLiteral(
                                                 "SHOW idle_in_transaction_session_timeout"))
                             ->value(0)
                             .toString();
        QThread::msleep(2500);
    };

    run();

    EXPECT_EQ(boundWhileOpen, QStringLiteral("1h"));
    EXPECT_EQ(odbc->openRecordset(QStringLiteral("SHOW idle_in_transaction_session_timeout"))
                  ->value(0)
                  .toString(),
              QStringLiteral("1s"));
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_TRUE(prompt.shown().front().text.endsWith(QStringLiteral("\nПродолжить?")));
    EXPECT_EQ(closing().toStdString(),
              "Процесс конвертирования завершен с ошибками: объектов с записями, записанными не "
              "полностью - 1\n"
              "Должности: прочитано 2, записано 1, записано не полностью 1, отказано 0");
    EXPECT_EQ(records(), 2);
    EXPECT_EQ(keyMapRows("Должности"), 2);
}

// A source session lost after its statement was read: the source could not
// be read, the operator is asked as for any source, and nothing says the
// source may have been changed.
TEST_F(RowWritesTest, ALostSourceSessionIsNamedAndAsked)
{
    ScratchDestination source(QStringLiteral("tmpl_model"));
    if (!source.available())
        GTEST_SKIP() << source.skipReason().toStdString();
    source.connection->execute(QStringLiteral("CREATE TABLE victim (code varchar(10), name varchar(20))"));
    source.connection->execute(QStringLiteral("INSERT INTO victim VALUES ('1', 'a'), ('2', 'b')"));
    state::connections().cnnSource = source.openAnother();
    state::connections().bSrcConnected = true;
    const int pid = state::connections()
                        .cnnSource->openRecordset(QStringLiteral("SELECT pg_backend_pid()"))
                        ->value(0)
                        .toInt();
    // The server table chosen (from the source types the main window lists), its
    // columns mapped, and the statement typed on the SQL page: it marks its
    // reading with a lock of its transaction, and the session is ended once a
    // statement of that reading is done.
    InitSourceTypes();
    const qint16 obj = makeEditorObject(
        {QStringLiteral("Жертва"), {QStringLiteral("victim")}, ObjectGroup::Brastin,
         QStringLiteral("REF_POST"), 100, QStringLiteral("Должности"),
         {{QStringLiteral("DICT_CODE"), QStringLiteral("code"), prCode},
          {QStringLiteral("DICT_NAME"), QStringLiteral("name"), prName}},
         {}, kSourceTypeSqlServer});
    object(obj).setCMode(1);
    object(obj).setSQL(QStringLiteral(
        "SELECT code, name FROM victim WHERE pg_try_advisory_xact_lock(4242)"));
    const auto other = source.openAnother();
    bool inProbe = false;
    bool terminated = false;
    ScopedStatementProbe probe([&] {
        if (inProbe || terminated)
            return;
        inProbe = true;
        const bool marked =
            other->openRecordset(QStringLiteral("SELECT count(*) FROM pg_locks WHERE "
                                                "locktype = 'advisory' AND objid = 4242 AND pid = ?"),
                                 {pid})
                ->value(0)
                .toInt()
            > 0;
        if (marked) {
            other->execute(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid});
            terminated = true;
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < 10000
                   && other->openRecordset(QStringLiteral("SELECT count(*) FROM pg_stat_activity "
                                                          "WHERE pid = ?"),
                                           {pid})
                              ->value(0)
                              .toInt()
                          > 0)
                QThread::msleep(20);
        }
        inProbe = false;
    });
    prompt.expect({QStringLiteral("Ошибка:Ошибка при получении данных источника объекта Жертва"
                                  "\nОстановить процесс?"),
                   QStringLiteral("Внимание!"), platform::PromptIcon::Critical,
                   platform::PromptButtons::YesNo},
                  platform::PromptAnswer::No);

    run();
    probe.set({});

    EXPECT_TRUE(terminated);
    const QString file = contentOf("Жертва.txt");
    EXPECT_TRUE(file.contains(QStringLiteral(
        "Ошибка:Ошибка при получении данных источника объекта Жертва\n"
        "Причина: потеряно соединение с сервером-источником: ")))
        << file.toStdString();
    EXPECT_FALSE(file.contains(QStringLiteral("мог быть изменен"))) << file.toStdString();
    EXPECT_FALSE(state::connections().bSrcConnected);
    EXPECT_EQ(closing().toStdString(),
              "Процесс конвертирования завершен с ошибками: остановлено объектов - 1\n"
              "Жертва: прочитано 0, записано 0, отказано 0, остановлен: источник не получен");
    EXPECT_EQ(records(), 0);
}
