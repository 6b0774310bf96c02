// Every closing count is what the destination holds: rows a procedure refused
// with its failure code are refused, a posting kept without the analytic whose
// step failed is written in part, and one kept without an analytic that was not
// found is counted as such; the first line says "с ошибками".
#include "runtruthfixture.h"

#include <QDate>

namespace {

platform::DbfField field(const char *name, char type, int length, int decimals = 0)
{
    platform::DbfField f;
    f.name = QLatin1String(name);
    f.type = type;
    f.length = length;
    f.decimals = decimals;
    return f;
}

}  // namespace

TEST_F(RunTruthTest, ClosingCountsAreWhatTheDestinationHolds)
{
    // Staff: the second cell has no subdivision, the procedure answers with step 1.
    const QVector<Column> staff = {
        {field("OTD", 'C', 6), "SUBDIV"},          {field("OTDN", 'C', 30), "SUBDIVNAME"},
        {field("DOL", 'C', 6), "POST"},            {field("DOLN", 'C', 30), "POSTNAME"},
        {field("OKLAD", 'N', 10, 2), "OKLAD"},     {field("ETS", 'N', 3), "ETS"},
        {field("STAV", 'N', 5, 2), "NUM_STAKE"},   {field("DBEG", 'D', 8), "DATE_BEGIN"},
        {field("DEND", 'D', 8), "DATE_END"}};
    writeTable("STAFF", staff,
               {{"01", "Бухгалтерия", "12", "Бухгалтер", 15000.5, 7, 1.5, QDate(2024, 1, 1), QVariant()},
                {"", "Бухгалтерия", "12", "Бухгалтер", 15000.5, 7, 1.5, QDate(2024, 1, 1), QVariant()},
                {"02", "Касса", "13", "Кассир", 12000, 7, 1, QDate(2024, 1, 1), QVariant()}});
    addMapped("Штат", "Штатное расписание (STAFF)", "STAFF", 1, "STAFF", staff);

    // Balances: an unknown account (-1) and a balance of nothing (0).
    exec("INSERT INTO s_accounts (code) VALUES ('1.302.11')");
    const QVector<Column> rest = {{field("SBS", 'C', 8), "SBS"},
                                  {field("MON", 'C', 10), "MON"},
                                  {field("SD", 'N', 12, 2), "SUM_D"},
                                  {field("SK", 'N', 12, 2), "SUM_K"},
                                  {field("KOL", 'N', 10, 3), "KOL"}};
    writeTable("REST", rest,
               {{"1.302.11", "01.01.2024", 100, 0, 0},
                {"9.999.99", "01.01.2024", 50, 0, 0},
                {"1.302.11", "01.01.2024", 0, 0, 0}});
    addMapped("Остатки", "Остатки по счетам (REST)", "Аналитические остатки", 1, "REST", rest);

    // Update mode: the second employee is not found.
    exec("INSERT INTO empl (link, tab, org_link) VALUES (500, '7', 1)");
    const QVector<Column> employees = {{field("TN", 'C', 10), "CODE", prCode},
                                       {field("SHORT", 'C', 10), "REF_POST_SHORT"}};
    writeTable("SOTR", employees, {{"7", "Кр."}, {"99", "Нет"}});
    const qint16 update =
        addMapped("Сотрудники", "Cправочники подсистемы Брастин", "REF_POST", 2, "SOTR", employees);
    object(update).setOptions(4, true);

    // Postings: the debit analytic has no relation on the diagram (its step
    // fails, the posting stays); the credit one is not found in its dictionary.
    const QVector<Column> postings = {
        {field("NUM", 'C', 8), "NUMBER"},        {field("DAT", 'D', 8), "DATE"},
        {field("VID", 'C', 20), "OBJECT"},       {field("DATP", 'D', 8), "DATE_PROV"},
        {field("OPER", 'C', 20), "NAME_OPER"},   {field("SUMMA", 'N', 12, 2), "SUMMA"},
        {field("KOL", 'N', 10, 3), "QUANTITY"},  {field("STORNO", 'N', 1), "STORNO"},
        {field("DT", 'C', 10), "DEBIT"},         {field("OSGUD", 'C', 3), "OSGU_D"},
        {field("KT", 'C', 10), "CREDIT"},        {field("OSGUK", 'C', 3), "OSGU_K"},
        {field("ECON", 'C', 10), "ECON_OPER"},   {field("NAME", 'C', 20), "NAME"},
        {field("KBK", 'C', 20), "KBKDT", prFK, "Дт КБК"},
        {field("EKR", 'C', 20), "EKRKT", prFK, "Кт ЭКР"}};
    writeTable("PROV", postings,
               {{"1", QDate(2024, 1, 10), "Прочие", QDate(2024, 1, 10), "Оплата", 100.5, 1, 0,
                 "1.302.11", "211", "1.201.11", "610", "", "Проводка", "0701", "999"}});
    const qint16 prov = addMapped("Проводки", "Операции (проводки)", "G_PROV", 1, "PROV", postings);
    const qint16 ekr = addObject("ЭКР", "Cправочники подсистемы Зентра", "REF_KOSGU", false, 1);
    addRelation(prov, ekr, 1, 16, 1);

    run();

    EXPECT_EQ(count("staff_head"), 2);
    EXPECT_EQ(count("saldo"), 1);
    EXPECT_EQ(count("diction_app WHERE link_up = 500"), 1);
    EXPECT_EQ(count("g_prov"), 1);
    EXPECT_EQ(count("g_prov_ap"), 0);
    EXPECT_EQ(closing().toStdString(),
              "Процесс конвертирования завершен с ошибками: объектов с отказанными записями - 3, "
              "объектов с записями, записанными не полностью - 1, не найдено ни одной ссылки - "
              "объект 'Проводки'\n"
              "Штат: прочитано 3, записано 2, отказано 1\n"
              "Остатки: прочитано 3, записано 1, отказано 2\n"
              "Сотрудники: прочитано 2, записано 1, отказано 1\n"
              "Проводки: прочитано 1, записано 0, записано не полностью 1, "
              "без найденной ссылки 1, отказано 0");
    const QString file = contentOf("Проводки.txt");
    EXPECT_TRUE(file.contains("Сбой при добавлении аналитики проводки.Нет связи на схеме для поля 15 "
                              "объекта Проводки\n"))
        << file.toStdString();
}
