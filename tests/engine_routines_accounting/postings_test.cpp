// Postings: document, posting and analytics per row, the analytic values
// resolved through diagram relations to a dictionary and to an SQL table.
#include "routinefixture.h"

#include "dbftables.h"
#include "destinationcopy.h"
#include "platform/odbcconnection.h"
#include "tdsendpoint.h"
#include "schema/objectlistmodel.h"
#include "editorobjects.h"
#include "schema/destkind.h"
#include "schema/fieldlookups.h"

#include <QDate>
#include <QDir>
#include <QJsonObject>

using platform::MemoryRecordset;

namespace {

// The tests feed rows to ConvertToGProv and follow each one through its stages: find or create the
// document, add the posting, then look up and store its analytics. The later stages depend on the
// links made by the earlier ones, so a failure in one stage shows as missing rows in the next.
// SetUp registers the dictionaries and relates the analytic fields to them, and some tests replace
// those relations to reach a particular case. The last suite repeats its run through a second
// server and expects the same records from both.
const QString kKind = QStringLiteral("Операции (проводки)");

// The position in this list is the field number that relations refer to, and here it equals the
// source column. An analytic's code ends in DT or KT: the ending becomes db_kt (0 or 1) and the
// rest the stored code, so EKRKT is written as EKR with 1. DEPDT has no key mark, so its value is
// never looked up.
QVector<Mapping> postingMappings()
{
    return {
        {"NUMBER", 1},        {"DATE", 2},           {"OBJECT", 3},         {"DATE_PROV", 4},
        {"NAME_OPER", 5},     {"SUMMA", 6},          {"QUANTITY", 7},       {"STORNO", 8},
        {"DEBIT", 9},         {"OSGU_D", 10},        {"CREDIT", 11},        {"OSGU_K", 12},
        {"ECON_OPER", 13},    {"NAME", 14},
        {"KBKDT", 15, prFK, "Дт КБК"},
        {"EKRKT", 16, prFK, "Кт ЭКР"},
        {"DEPDT", 17, prNone, "Дт Подразделение"},
        {"TMCKT", 18, prFK, "Кт ТМЦ"},
        {"INDATEDT", 19, prFK, "дт Дата"},
    };
}

MemoryRecordset postingRows(QVector<QVector<QVariant>> rows)
{
    QVector<MemoryRecordset::Column> columns;
    // These are the types of the first eight columns: dates in 2 and 4, amounts in 6 and 7, the
    // STORNO integer in 8. The later columns are all text.
    const int types[] = {platform::adVarChar, platform::adDate, platform::adVarChar,
                         platform::adDate, platform::adVarChar, platform::adDouble,
                         platform::adDouble, platform::adInteger};
    for (int c = 0; c < 19; ++c)
        columns.append({QStringLiteral("C%1").arg(c + 1), c < 8 ? types[c] : platform::adVarChar});
    // Values a test leaves out become null, which is how a row without the last analytics is
    // written. The list is a by-value copy, so the caller's rows keep their length.
    for (auto &row : rows)
        row.resize(19);
    return MemoryRecordset(columns, rows);
}

}  // namespace

class Postings : public RoutineTest {
protected:
    void SetUp() override
    {
        RoutineTest::SetUp();
        // A skip raised inside the base SetUp returns only from that function. Without this check
        // the statements below would run with no destination available.
        if (IsSkipped())
            return;
        // A КОСГУ record whose attribute no. 1 (REF_KOSGU_GROUP) is "0701"; a department.
        exec("INSERT INTO diction (link, object, code, name) VALUES (500, 130, '211', 'x')");
        // The attribute points to its record through link_up, so finding '0701' must yield 500,
        // the link of the record and not of the attribute row.
        exec("INSERT INTO diction_app (link_up, object, value) VALUES (500, 131, '0701')");
        // The link and link_up values differ so that the tests can tell them apart: looking up
        // 'D1' returns 77, which is link_up.
        exec("INSERT INTO subdiv (link, link_up, code, name) VALUES (7, 77, 'D1', 'Отдел')");
        // The order of these addObject calls matters, as later tests relate to the dictionaries by
        // number: 2 is REF_KOSGU and 3 is SUBDIV.
        postings = addObject("Проводки", kKind, "G_PROV", 0, postingMappings());
        const qint16 kosgu = addObject("КОСГУ", "Cправочники подсистемы Зентра", "REF_KOSGU", 1, {});
        const qint16 subdiv = addObject("Отделы", "Таблицы SQL Server", "SUBDIV", 1, {});
        const qint16 faces = addObject("Лица", "Физические лица (FACE_MAP)", "FACES", 1, {});
        // The arguments are the posting object, the dictionary, the field's position in the
        // mapping list and the key within the dictionary. Field 15 is KBKDT, 16 is EKRKT and 18 is
        // TMCKT.
        relate(postings, kosgu, 15, 1);
        relate(postings, subdiv, 16, 3);
        relate(postings, faces, 18, 1);
    }

    qint16 postings = 0;
};

TEST_F(Postings, DocumentsPostingsAndAnalytics)
{
    // The two rows of kind 3 are to be cleared and the one of kind 99 must stay. They take links 1
    // to 3, so the first new posting gets 4.
    exec("INSERT INTO g_prov (object, nameoper) VALUES (3, 'old'), (3, 'old'), (99, 'kept')");
    MemoryRecordset rs = postingRows({
        {"N1", QDate(2024, 3, 1), "ДОК", QDate(2024, 3, 2), " Начисление ", 1500.505, 2.0, 0,
         "40120211", "211", "30211730", "211", "01", "Проводка 1", "0701", "D1", "ignored", "T"},
        // Same document; debit longer than ten characters is cut on purpose.
        {"N1", QDate(2024, 3, 1), "ДОК", QDate(2024, 3, 2), "Второй", QVariant(), QVariant(), 1,
         "401202110099", "2119", "30211730", "213", QVariant(), "Проводка 2", "9999", "none"},
    });
    convert().ConvertToGProv(rs, object(postings), bar);

    const QString dashes(40, QLatin1Char('-'));
    // The protocol shows the debit as it came, uncut, while the table holds the shortened value.
    // Both rows report document 1, because the second finds the one the first created. A value
    // that is not found, even an empty one, is logged and the run goes on.
    EXPECT_EQ(protocol(), QStringList({
                              "Очистка операций вида 'Прочие операции'",
                              " OK! (2 зап. удалено)",
                              dashes,
                              "",
                              "Запись № 1",
                              "",
                              "Поиск/Создание документа (№ N1, дата: 01.03.2024, вид: ДОК)",
                              " OK!  (1)",
                              "",
                              "Добавляем проводку (Дт: 40120211, Кт: 30211730)",
                              " OK!  (4)",
                              " * Поиск ссылки для [KBK] = '0701' в таблице 'REF_KOSGU'",
                              " Ссылка найдена - 500",
                              " * Поиск ссылки для [EKR] = 'D1' в таблице 'SUBDIV'",
                              " Ссылка найдена - 77",
                              " * Поиск ссылки для [TMC] = 'T' в таблице 'FACES'",
                              " !!! Не найдено",
                              dashes,
                              "",
                              "Запись № 2",
                              "",
                              "Поиск/Создание документа (№ N1, дата: 01.03.2024, вид: ДОК)",
                              " OK!  (1)",
                              "",
                              "Добавляем проводку (Дт: 401202110099, Кт: 30211730)",
                              " OK!  (5)",
                              " * Поиск ссылки для [KBK] = '9999' в таблице 'REF_KOSGU'",
                              " !!! Не найдено",
                              " * Поиск ссылки для [EKR] = 'none' в таблице 'SUBDIV'",
                              " !!! Не найдено",
                              " * Поиск ссылки для [TMC] = '' в таблице 'FACES'",
                              " !!! Не найдено",
                          }));
    // Two source rows with the same number, date and kind leave a single document.
    EXPECT_EQ(rows("SELECT link, cnumber, cdate, object, cdateprov FROM buh_doc"),
              QStringList({"1|N1|2024-03-01T00:00:00.000|ДОК|2024-03-02T00:00:00.000"}));
    // The expected rows also show the conversions: blanks around the operation name are removed,
    // 1500.505 is stored as 1500.51, the debit is cut to ten characters and OSGU_D from 2119 to
    // 211.
    EXPECT_EQ(rows("SELECT link, object, doc_link, nameoper, summa, quantity, storno, debit, "
                   "osgu_d, credit, osgu_k, econ_oper, rtrim(nameprov) FROM g_prov ORDER BY link"),
              QStringList({"3|99|NULL|kept|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL",
                           "4|3|1|Начисление|1500.51|2|0|40120211|211|30211730|211|01|Проводка 1",
                           "5|3|1|Второй|NULL|NULL|1|4012021100|211|30211730|213|NULL|Проводка 2"}));
    // Only analytics whose reference was found are written. Posting 4 gets two of its three, and
    // posting 5 gets none.
    EXPECT_EQ(rows("SELECT prov_link, dictioncode, db_kt, diction_link FROM g_prov_ap ORDER BY link"),
              QStringList({"4|KBK|0|500", "4|EKR|1|77"}));
    EXPECT_EQ(bar.value(), 2);
}

TEST_F(Postings, FailuresLeaveNothingOfTheRowBehind)
{
    // Row 1: no document date, so neither document nor posting nor analytics.
    // Row 2: a name longer than its parameter: the posting fails, no analytics.
    // Row 3: an analytic FK field without a relation fails alone.
    state::schema().DiagrRelations.resize(2);  // only the KBK relation is left
    // The vector is one longer than the count, because element 0 is not a relation. Both must
    // change together: size 2 goes with count 1, and size 1 with count 0.
    state::schema().nDiagrRelCount = 1;
    auto mappings = postingMappings();
    // This keeps fields 1 to 16, so KBKDT and EKRKT are the only analytics left.
    mappings.resize(16);
    const qint16 k = addObject("Проводки2", kKind, "G_PROV", 1, mappings);
    // The relation that was kept belongs to the fixture's own object. The new object needs one for
    // field 15, and field 16 is left without on purpose.
    relate(k, 2, 15, 1);
    // N1 has no document date, N2 has an operation name of 251 characters, N3 has text in place of
    // the posting date, and N4 is complete, so its only trouble is the unrelated EKRKT.
    MemoryRecordset rs = postingRows({
        {"N1", QVariant(), "ДОК", QDate(2024, 3, 2), "a", 1.0, 1.0, 0, "1", "2", "3", "4", "5",
         "n", "0701", "D1"},
        {"N2", QDate(2024, 3, 1), "ДОК", QDate(2024, 3, 2), QString(251, QLatin1Char('x')), 1.0,
         1.0, 0, "1", "2", "3", "4", "5", "n", "0701", "D1"},
        {"N3", QDate(2024, 3, 1), "ДОК", "bad", "b", 1.0, 1.0, 0, "1", "2", "3", "4", "5", "n",
         "0701", "D1"},
        {"N4", QDate(2024, 3, 1), "ДОК", QDate(2024, 3, 1), "c", 1.0, 1.0, 0, "1", "2", "3", "4",
         "5", "n", "0701", "D1"},
    });
    convert().ConvertToGProv(rs, object(k), bar);
    const QString dashes(40, QLatin1Char('-'));
    const QString fail = QStringLiteral("Сбой при добавлении в G_PROV.");
    // When the document fails, the posting line still appears but neither a result nor analytics
    // follow it. N2 fails one stage later, so its document 1 is created before the posting is
    // refused.
    EXPECT_EQ(protocol(), QStringList({
                              dashes, "", "Запись № 1",
                              fail + "Invalid use of Null",
                              "", "Поиск/Создание документа (№ N1, дата: , вид: ДОК)",
                              "", "Добавляем проводку (Дт: 1, Кт: 3)",
                              dashes, "", "Запись № 2",
                              "", "Поиск/Создание документа (№ N2, дата: 01.03.2024, вид: ДОК)",
                              " OK!  (1)",
                              "", "Добавляем проводку (Дт: 1, Кт: 3)",
                              fail + "Параметр NAMEOPER: значение длиннее 250 симв. (251): \""
                                  + QString(251, QLatin1Char('x')) + "\" (столбец источника C5)",
                              dashes, "", "Запись № 3",
                              fail + "Параметр date: значение \"bad\" не является датой",
                              "", "Поиск/Создание документа (№ N3, дата: 01.03.2024, вид: ДОК)",
                              "", "Добавляем проводку (Дт: 1, Кт: 3)",
                              dashes, "", "Запись № 4",
                              "", "Поиск/Создание документа (№ N4, дата: 01.03.2024, вид: ДОК)",
                              " OK!  (2)",
                              "", "Добавляем проводку (Дт: 1, Кт: 3)",
                              " OK!  (1)",
                              " * Поиск ссылки для [KBK] = '0701' в таблице 'REF_KOSGU'",
                              " Ссылка найдена - 500",
                              "Сбой при добавлении аналитики проводки.Нет связи на схеме для "
                              "поля 16 объекта Проводки2",
                          }));
    // The surviving posting has link 1 although others were tried before it, so the failed
    // attempts used up no number. Its document is number 2, after the one made for N2.
    EXPECT_EQ(rows("SELECT link, doc_link, nameoper FROM g_prov"), QStringList({"1|2|c"}));
    // KBK was stored before EKR failed, and it stays: a failing analytic undoes neither the
    // posting nor the analytics already written.
    EXPECT_EQ(rows("SELECT prov_link, dictioncode FROM g_prov_ap"), QStringList({"1|KBK"}));
}

TEST_F(Postings, NoRowsStillClearsOnlyOperations)
{
    // One row is of the kind being cleared and one is not, so a delete without the kind filter
    // would show in the count and in the rows left.
    exec("INSERT INTO g_prov (object) VALUES (3), (99)");
    MemoryRecordset rs = postingRows({});
    convert().ConvertToGProv(rs, object(postings), bar);
    EXPECT_EQ(protocol(), QStringList({"Очистка операций вида 'Прочие операции'",
                                       " OK! (1 зап. удалено)"}));
    EXPECT_EQ(rows("SELECT object FROM g_prov"), QStringList({"99"}));
}

// Fields that are not output take no SELECT column: every later analytic is
// read from its own column, with its own key mark and relation, under its own code.
TEST_F(Postings, AnalyticsAreReadFromTheirOwnSelectColumns)
{
    // A column number of 0 means the field is not output. QUANTITY, KBKDT and EKRKT have none, so
    // the fields after them read earlier columns: STORNO moves from 8 to 7, and DEPDT, the 17th
    // field, reads column 14.
    const QVector<Mapping> mappings = {
        {"NUMBER", 1},        {"DATE", 2},      {"OBJECT", 3},     {"DATE_PROV", 4},
        {"NAME_OPER", 5},     {"SUMMA", 6},     {"QUANTITY", 0},   {"STORNO", 7},
        {"DEBIT", 8},         {"OSGU_D", 9},    {"CREDIT", 10},    {"OSGU_K", 11},
        {"ECON_OPER", 12},    {"NAME", 13},
        {"KBKDT", 0, prFK, "Дт КБК"},
        {"EKRKT", 0, prFK, "Кт ЭКР"},
        {"DEPDT", 14, prFK, "Дт Подразделение"},
        {"SUBKT", 15, prNone, "Кт Субсчет"},
        {"KAUKT", 16, prFK, "Кт КАУ"},
    };
    const qint16 k = addObject("Проводки3", kKind, "G_PROV", 1, mappings);
    // Relations use the position in the mapping list and not the source column: DEPDT is field 17
    // with column 14, and KAUKT is field 19 with column 16. KBKDT and EKRKT get no relation, which
    // does no harm because they are not output.
    relate(k, 3, 17, 3);  // SUBDIV by its third column
    relate(k, 2, 19, 1);  // REF_KOSGU by attribute no. 1
    QVector<MemoryRecordset::Column> columns;
    // The index counts from 0, so the dates are columns 2 and 4, the sum is column 6 and STORNO is
    // column 7, right after the sum because QUANTITY is absent.
    for (int c = 0; c < 16; ++c)
        columns.append({QStringLiteral("C%1").arg(c + 1),
                        c == 1 || c == 3 ? platform::adDate
                        : c == 5         ? platform::adDouble
                        : c == 6         ? platform::adInteger
                                         : platform::adVarChar});
    // The last three values belong to DEPDT, SUBKT and KAUKT. "X" has no key mark and must cause
    // no lookup, while mixing up the columns would send it to one of the dictionaries.
    MemoryRecordset rs(columns, {{"N1", QDate(2024, 3, 1), "ДОК", QDate(2024, 3, 2), "a", 10.0, 0,
                                  "401", "211", "302", "211", "01", "n", "D1", "X", "0701"}});
    convert().ConvertToGProv(rs, object(k), bar);

    const QStringList lines = protocol();
    // The slice below counts back from the end, so a shorter protocol would give it a negative
    // start.
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.mid(lines.size() - 4),
              QStringList({" * Поиск ссылки для [DEP] = 'D1' в таблице 'SUBDIV'",
                           " Ссылка найдена - 77",
                           " * Поиск ссылки для [KAU] = '0701' в таблице 'REF_KOSGU'",
                           " Ссылка найдена - 500"}));
    // A field that is not output stays NULL, and the 0 meant for STORNO has not slipped into
    // QUANTITY.
    EXPECT_EQ(rows("SELECT p.quantity, p.storno FROM g_prov p"), QStringList({"NULL|0"}));
    EXPECT_EQ(rows("SELECT dictioncode, db_kt, diction_link FROM g_prov_ap ORDER BY link"),
              QStringList({"DEP|0|77", "KAU|1|500"}));
}

namespace {

struct AnalyticKeyCase {
    // GoogleTest uses this as part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char *name;
    bool ownField;  // the departments' key: their own field (else the dialog's CODE field)
    QStringList analytics;  // dictioncode|the department's code, per analytic written
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// struct. Without it the parameter would be printed as raw bytes.
void PrintTo(const AnalyticKeyCase &c, std::ostream *os) { *os << c.name; }

class PostingAnalyticKeys : public Postings,
                            public ::testing::WithParamInterface<AnalyticKeyCase> {
protected:
    // The postings of rows once more, through FreeTDS into the test endpoint, whose
    // T-SQL server part works on a copy of the destination's dictionaries with no
    // documents or postings; then the rows of sql in that copy.
    std::optional<QStringList> byTsql(MemoryRecordset rows, qint16 postingsObject,
                                      const QString &sql)
    {
        const QString file = QDir(folder.path()).filePath(QStringLiteral("destination.sqlite"));
        // Each call starts from a new file, so nothing from an earlier copy can mix with the rows
        // read at the end.
        QFile::remove(file);
        // An empty string means the copy succeeded; any other text is the reason to skip. The
        // second list names the tables that are copied without their rows.
        m_tdsSkip = copyDestination(
            *dest.connection, file,
            {"s_objects", "diction", "diction_app", "subdiv", "buh_doc", "g_prov", "g_prov_ap"},
            {"buh_doc", "g_prov", "g_prov_ap"});
        if (!m_tdsSkip.isEmpty())
            return std::nullopt;
        TdsEndpoint endpoint(QJsonObject{{"bodies", file}});
        if (!endpoint.available()) {
            m_tdsSkip = endpoint.skipReason();
            return std::nullopt;
        }
        std::shared_ptr<platform::OdbcConnection> tds =
            platform::openDestination(endpoint.server(), "BUDGET", false, "sa", "x");
        // The destination connection is shared state, so it is swapped just for this one run and
        // put back straight after. The fixture's later queries and clean-up would otherwise meet
        // the wrong server.
        state::connections().cnnDest = tds;
        convert().ConvertToGProv(rows, object(postingsObject), bar);
        state::connections().cnnDest = dest.connection;
        tds.reset();
        // The endpoint's own faults are added as non-fatal failures, so the rows are still read
        // and compared and the report shows both.
        for (const QJsonObject &fault : endpoint.received("fault"))
            ADD_FAILURE() << "endpoint fault: " << fault.value("error").toString().toStdString();
        return sqliteRows(file, sql);
    }

    // Holds why the second run could not take place. It matters when byTsql returns no value,
    // which is different from an empty list, the result of a run that wrote no analytics.
    QString m_tdsSkip;
};

}  // namespace

// An analytic related to a departments dictionary of the schema (made as the
// object editor makes it, its records already converted) finds the record the
// relation's stored key names: by the dictionary's CODE field the record with
// that code, by its own field the record whose field holds the value; never
// the attribute whose order number happens to equal the key.
TEST_P(PostingAnalyticKeys, FindTheRecordTheKeyNames)
{
    const AnalyticKeyCase &c = GetParam();
    // The data is crossed on purpose: '002' is the code of record 602 and also the attribute value
    // of record 601. A search by the wrong key therefore finds the other department instead of
    // nothing, and the mistake shows in the result.
    exec("INSERT INTO diction (link, object, code, name) VALUES (601, 140, '001', 'Бухгалтерия'), "
         "(602, 140, '002', 'Склад')");
    exec("INSERT INTO diction_app (link_up, object, value) VALUES (601, 141, '002'), "
         "(602, 141, 'K1')");
    const QString path = folder.filePath(QStringLiteral("PODR.DBF"));
    // The table is written with its fields and no rows, since the department records are inserted
    // directly above.
    writeDbfRows(path, {dbfField("KOD", 'C', 6), dbfField("NAIM", 'C', 40), dbfField("VID", 'C', 6)},
                 {});
    const qint16 departments = makeEditorObject(
        {QStringLiteral("Подразделения"), {path}, ObjectGroup::Brastin, QStringLiteral("REF_SUBDIV"),
         140, QStringLiteral("Подразделения"),
         {{QStringLiteral("DICT_CODE"), QStringLiteral("KOD"), prCode},
          {QStringLiteral("DICT_NAME"), QStringLiteral("NAIM"), prName},
          {QStringLiteral("REF_SUBDIV_KIND_LINK"), QStringLiteral("VID"), prNone}},
         {1}});
    auto &schema = state::schema();
    // SetUp related fields 15 and 16 to other dictionaries. Those relations are dropped first, so
    // that each field has just the one to the departments.
    schema.DiagrRelations.resize(1);
    schema.nDiagrRelCount = 0;
    const cIObject &right = object(departments);
    // Both analytics get the same key, taken from the dictionary object itself: either the field
    // with the code role or the department's own field. No position is written by hand, so the
    // test follows the object's real layout.
    addEditorRelation(postings, departments, 15,
                      c.ownField ? destFieldByCode(right, QStringLiteral("REF_SUBDIV_KIND_LINK"))
                                 : PropIndexByRole(right, prCode),
                      0);
    addEditorRelation(postings, departments, 16,
                      c.ownField ? destFieldByCode(right, QStringLiteral("REF_SUBDIV_KIND_LINK"))
                                 : PropIndexByRole(right, prCode),
                      0);
    // Debit analytic "002", credit analytic "K1"; then "001" and a blank.
    const QVector<QVector<QVariant>> source = {
        {"N1", QDate(2024, 3, 1), "ДОК", QDate(2024, 3, 2), "a", 1.0, 1.0, 0, "1", "2", "3", "4",
         "5", "n", "002", "K1"},
        {"N2", QDate(2024, 3, 1), "ДОК", QDate(2024, 3, 2), "b", 1.0, 1.0, 0, "1", "2", "3", "4",
         "5", "n", "001", ""},
    };
    // The recordset is built from source again for the second run, so both servers get the same
    // rows from the start.
    MemoryRecordset rs = postingRows(source);
    convert().ConvertToGProv(rs, object(postings), bar);

    // The statement runs on PostgreSQL and on the SQLite copy, so it has to stay within the SQL
    // both accept. It returns the department's code instead of its link, which makes the expected
    // values readable.
    const QString analytics = QStringLiteral(
        "SELECT a.dictioncode || '|' || d.code FROM g_prov_ap a "
        "JOIN diction d ON d.link = a.diction_link ORDER BY a.link");
    EXPECT_EQ(rows(analytics), c.analytics);

    // The T-SQL server part, asked as the routine asks it, finds the same records.
    const std::optional<QStringList> tsql = byTsql(postingRows(source), postings, analytics);
    // The first comparison has already been made here, so skipping gives up only the second
    // server's half.
    if (!tsql)
        GTEST_SKIP() << m_tdsSkip.toStdString();
    EXPECT_EQ(*tsql, c.analytics);
}

// By code, "002" and "001" are found, while "K1" and the blank are not. By the own field, "002"
// leads to department 001 and "K1" to 002, while "001" and the blank match nothing. That is why
// each case expects two analytics.
INSTANTIATE_TEST_SUITE_P(
    Keys, PostingAnalyticKeys,
    ::testing::Values(AnalyticKeyCase{"ByTheDictionarysCode", false, {"KBK|002", "KBK|001"}},
                      AnalyticKeyCase{"ByItsOwnField", true, {"KBK|001", "EKR|002"}}),
    [](const auto &info) { return std::string(info.param.name); });
