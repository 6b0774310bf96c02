// Every conversion routine of the dispatch table (one row per routine and
// mode), the destination look-ups, the relation realisation and the database
// list, each once through the FreeTDS driver into the test endpoint. The tests
// send nothing of their own here, so every statement text the endpoint receives
// was made by the program. With TDS_ROUTINES_LOG set, the texts each routine sent
// are appended there as JSON lines, with the dispatch table's routine names, for
// the T-SQL parse check (check_sent_statements.py).
#include "seams.h"
#include "engine/cconvert.h"
#include "engine/conversiondispatch.h"
#include "engine/runcontext.h"
#include "engine/cprotokol.h"
#include "engine/enginestate.h"
#include "engine/linklookups.h"
#include "engine/preparecommands.h"
#include "platform/odbcconnection.h"
#include "platform/programfolder.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "../engine_diction/dictionfixture.h"
#include "fakeports.h"
#include "scriptedprompt.h"
#include "tdsendpoint.h"
#include "tdsfixture.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;

namespace {

QJsonObject outputs(int position, const QJsonValue &value)
{
    return QJsonObject{{"outputs", QJsonObject{{QString::number(position), value}}}};
}

QJsonObject oneRow(const char *match, const char *column, const char *type, const QJsonValue &value)
{
    return QJsonObject{
        {"match", QString::fromUtf8(match)},
        {"results", QJsonArray{QJsonObject{{"columns", endpointColumns({{column, type}})},
                                           {"rows", QJsonArray{QJsonArray{value}}}}}}};
}

// Answers under which each routine goes its whole way: every procedure gives a
// key, the look-ups find their rows, the tables the routines write are kept.
QJsonObject answers()
{
    QJsonObject procedures{
        {"os_InsertToDiction", outputs(6, 501)}, {"os_GeDictionLink", outputs(4, 31)},
        {"os_GetBuhDoc", outputs(5, 11)},        {"os_AddProv", outputs(12, 21)},
        {"os_GetTableLink", outputs(1, 7)},      {"os_FindEmployee", outputs(3, 41)},
        {"os_GetStaffLink", outputs(1, 51)},     {"os_AddEmpl", outputs(1, 61)},
        {"os_InsertToStaff", outputs(10, 0)},    {"os_InsertAccount1", outputs(3, 1)},
        {"os_AddSaldo", outputs(7, 1)},          {"os_AddDictionRef", outputs(6, 1)},
        {"os_AddStaffDictionRef", outputs(8, 1)}, {"os_MySelfDepartemnt", outputs(1, 81)},
        {"os_GetCode", outputs(3, "7")},
        {"os_MakeDoc", QJsonObject{{"outputs", QJsonObject{{"1", 91}, {"2", 1}}}}},
        {"os_GetPrimaryLink",
         QJsonObject{{"results", QJsonArray{QJsonObject{
                                     {"columns", endpointColumns({{"LINK", "int"}})},
                                     {"rows", QJsonArray{QJsonArray{71}}}}}}}},
    };
    QJsonArray batches{
        oneRow("FROM syscolumns", "name", "varchar(128)", "CODE"),
        oneRow("SELECT CODE FROM S_OBJECTS", "CODE", "varchar(30)", "REF_POST_SHORT"),
        oneRow("FROM S_OBJECTS", "LINK", "int", 130),
        oneRow("FROM CONVERT_TABLE", "LINK", "int", 501),
        oneRow("FROM PAYS WHERE", "LINK", "int", 17),
        oneRow("FROM master\\.dbo\\.sysdatabases", "name", "varchar(128)", "BUDGET"),
        oneRow("FROM \\[SUBDIV\\] WHERE", "LINK_UP", "int", 77),
        oneRow("FROM \\[EMPL\\] WHERE", "LINK", "int", 42),
    };
    QJsonObject tables{
        {"NAMES", QJsonObject{{"columns", QJsonArray{QJsonArray{"LINK", "int"},
                                                     QJsonArray{"TITLE", "nvarchar(40)"},
                                                     QJsonArray{"SHORT", "varchar(40)"},
                                                     QJsonArray{"REF", "int"}}},
                              {"rows", QJsonArray{QJsonArray{7, "старое", "старое", 0}}}}},
        {"PAYS_EMPL", QJsonArray{QJsonArray{"LINK_EMPL", "int"}, QJsonArray{"LINK_PAYS", "int"},
                                 QJsonArray{"SUMMA", "varchar(40)"}}},
        {"ITEM_MOVE", QJsonArray{QJsonArray{"LINK", "int"},
                                 QJsonArray{"EMPL_LINK", "int"}, QJsonArray{"STAFF_LINK", "int"},
                                 QJsonArray{"ORDER_LINK", "int"}, QJsonArray{"NEW_FACE", "int"},
                                 QJsonArray{"ACTIVE", "int"}, QJsonArray{"DATE_BEGIN", "datetime"},
                                 QJsonArray{"NOTE", "varchar(40)"}}},
    };
    return QJsonObject{{"procedures", procedures}, {"batches", batches}, {"tables", tables}};
}

// One row of a routine: the object (index 1 of the schema) and its source row.
struct RoutineCase {
    const char *label;
    QString kind;
    QString item;
    quint8 mode;
    QVector<FieldSpec> fields;
    QVector<QVariant> row;
    QVector<int> types;  // ADO types of the row's columns, adVarChar when absent
    QList<int> options = {};
};

QString ap(int k)
{
    return QStringLiteral("A\u041F") + QString::number(k);
}

QVector<RoutineCase> routineCases()
{
    const QDate date(2024, 3, 1);
    QVector<FieldSpec> accountFields = {{"CODE", 1},   {"OBJECT_TASK", 2}, {"NAME", 3},
                                        {"OBJECT_TYPE", 4}, {"KSU", 5}, {"ORDERS", 6},
                                        {"ZABALANS", 7}};
    QVector<QVariant> accountRow = {"0101", "TASK", QStringLiteral("Касса"), "A", 0, 1, 0};
    for (int k = 1; k <= 7; ++k) {
        accountFields.append({ap(k), qint16(7 + k)});
        accountRow.append(k == 1 ? QVariant("REF_KOSGU") : QVariant(""));
    }
    const QVector<FieldSpec> postingFields = {
        {"NUMBER", 1},    {"DATE", 2},   {"OBJECT", 3},    {"DATE_PROV", 4}, {"NAME_OPER", 5},
        {"SUMMA", 6},     {"QUANTITY", 7}, {"STORNO", 8},  {"DEBIT", 9},     {"OSGU_D", 10},
        {"CREDIT", 11},   {"OSGU_K", 12}, {"ECON_OPER", 13}, {"NAME", 14},
        {"KBKDT", 15, prFK}, {"EKRKT", 16, prFK}};
    const QVector<QVariant> postingRow = {"N1", date, QStringLiteral("ДОК"), date, "Начисление",
                                          100.5, 1.0, 0, "40120211", "211", "30211730", "211",
                                          "01", "Проводка", "0701", "D1"};
    const QVector<int> postingTypes = {adVarChar, adDate, adVarChar, adDate, adVarChar, adDouble,
                                       adDouble, adInteger};
    const QVector<FieldSpec> dictionFields = {{"CODE", 1, prCode}, {"NAME", 2, prName},
                                              {"REF_POST_SHORT", 3}, {"REF_POST_LINK", 4, prFK}};
    const QVector<QVariant> dictionRow = {"01", QStringLiteral("Бухгалтер"), QStringLiteral("Бух"),
                                          "0701"};
    const QVector<FieldSpec> staffFields = {{"SUBDIV", 1}, {"SUBDIVNAME", 2}, {"POST", 3},
                                            {"POSTNAME", 4}, {"OKLAD", 5}, {"ETS", 6},
                                            {"NUM_STAKE", 7}, {"DATE_BEGIN", 8}, {"DATE_END", 9}};
    const QVector<QVariant> staffRow = {"01", QStringLiteral("Бухгалтерия"), "12",
                                        QStringLiteral("Бухгалтер"), 15000.5, 7, 1.5, date,
                                        QVariant()};
    const QVector<int> staffTypes = {adVarChar, adVarChar, adVarChar, adVarChar, adDouble,
                                     adInteger, adDouble, adDBDate, adDBDate};
    const QVector<FieldSpec> orderFields = {{"ORDER_TYPE", 1}, {"NUMBER", 2}, {"DATE", 3},
                                            {"COMMENT", 4}, {"EMPL_LINK", 5, prFK},
                                            {"STAFF_LINK", 6}, {"ORDER_LINK", 7}, {"NEW_FACE", 8},
                                            {"DATE_BEGIN", 9}, {"NOTE", 10}};
    const QVector<QVariant> orderRow = {1, "15", date, QStringLiteral("Комментарий"),
                                        QStringLiteral("0042|Иванов|Иван|Иванович"),
                                        "005|010|12000", "", "", date, QStringLiteral("Примечание")};
    const QVector<int> orderTypes = {adInteger, adVarChar, adDBDate, adVarChar, adVarChar,
                                     adVarChar, adVarChar, adVarChar, adDBDate, adVarChar};
    const QVector<FieldSpec> payFields = {{"LINK_EMPL", 1, prFK}, {"LINK_PAYS", 2, prFK},
                                          {"SUMMA", 3}};
    const QVector<QVariant> payRow = {"0042", "P1", 1500.25};
    const QVector<FieldSpec> restFields = {{"SBS", 1}, {"MON", 2}, {"SUM_D", 3}, {"SUM_K", 4},
                                           {"KOL", 5}};
    const QVector<QVariant> restRow = {"1.302.11", date, 10.5, 0.0, 1.0};
    const QVector<int> restTypes = {adVarChar, adDate, adDouble, adDouble, adDouble};
    const QVector<FieldSpec> tableFields = {{"LINK", 1, prPK}, {"TITLE", 2}, {"SHORT", 3},
                                            {"REF", 4, prFK}};
    const QVector<QVariant> tableRow = {7, QStringLiteral("Площадь, м²"), QStringLiteral("Касса"),
                                        "D1"};
    const QVector<int> tableTypes = {adInteger, adVarChar, adVarChar, adVarChar};

    QVector<RoutineCase> cases;
    for (quint8 mode : {0, 1})
        cases.append({"dictionary", ObjectGroup::Brastin, "REF_POST", mode, dictionFields,
                      dictionRow, {}});
    // Employee mode: the record is found by the tab number of column "tn".
    QVector<FieldSpec> updateFields = dictionFields;
    updateFields[0].source = QStringLiteral("tn");
    cases.append({"dictionary update", ObjectGroup::Zentra, "REF_POST", 2, updateFields,
                  dictionRow, {}, {4}});
    for (quint8 mode : {0, 1}) {
        cases.append({"staff", ObjectGroup::Staff, "STAFF", mode, staffFields, staffRow, staffTypes});
        cases.append({"accounts", ObjectGroup::Accounts, QStringLiteral("Субсчета"), mode,
                      accountFields, accountRow, {}});
        cases.append({"payroll", ObjectGroup::Tables, "PAYS_EMPL", mode, payFields, payRow, {}});
        cases.append({"postings", ObjectGroup::Postings, "G_PROV", mode, postingFields, postingRow,
                      postingTypes});
        cases.append({"balances", ObjectGroup::Rest, QStringLiteral("Аналитические остатки"), mode,
                      restFields, restRow, restTypes});
        cases.append({"orders", ObjectGroup::Orders, "ITEM_MOVE", mode, orderFields, orderRow,
                      orderTypes});
    }
    for (quint8 mode : {0, 1, 2})
        cases.append({"SQL table", ObjectGroup::SqlTables, "NAMES", mode, tableFields, tableRow,
                      tableTypes});
    return cases;
}

// The schema: the routine's object (1), a dictionary (2) and two SQL tables
// (3: SUBDIV, 4: EMPL) that its foreign-key fields refer to.
std::shared_ptr<cIObject> schemaOf(const RoutineCase &c)
{
    auto obj = makeObject(QStringLiteral("Объект"), c.kind, c.item, c.fields, c.mode, c.options);
    for (int i = 0; i < c.fields.size(); ++i) {
        // Analytics of postings are named by their captions.
        if (c.fields[i].code.endsWith("DT") || c.fields[i].code.endsWith("KT"))
            obj->fieldRef(qint16(i + 1)).DEST_FNAME =
                (c.fields[i].code.endsWith("DT") ? QStringLiteral("Дт ") : QStringLiteral("Кт "))
                + c.fields[i].code.left(3);
    }
    auto dictionary = makeObject(QStringLiteral("КОСГУ"), ObjectGroup::Zentra,
                                 QStringLiteral("REF_KOSGU"), {}, 1);
    auto subdiv = makeObject(QStringLiteral("Отделы"), ObjectGroup::SqlTables,
                             QStringLiteral("SUBDIV"), {}, 1);
    auto employees = makeObject(QStringLiteral("Сотрудники"), ObjectGroup::SqlTables,
                                QStringLiteral("EMPL"), {}, 1);
    SchemaState &schema = state::schema();
    schema.IObjects = {nullptr, obj, dictionary, subdiv, employees};
    schema.nIObjectCount = 4;
    schema.DiagrRelations = {DiagrRelation()};
    for (int i = 0; i < c.fields.size(); ++i) {
        if (c.fields[i].mark != prFK)
            continue;
        DiagrRelation relation;
        relation.DGR_LOBJECT = 1;
        relation.DGR_FK = qint16(i + 1);
        const QString code = c.fields[i].code;
        relation.DGR_ROBJECT = code == "EKRKT" || code == "REF" ? 3
                               : code.startsWith("LINK_EMPL") || code == "EMPL_LINK" ? 4
                                                                                     : 2;
        relation.DGR_PK = 1;
        schema.DiagrRelations.push_back(relation);
    }
    schema.nDiagrRelCount = qint16(schema.DiagrRelations.size() - 1);
    return obj;
}

// The statement texts (batches and the texts of statement calls) the endpoint
// received from index from on.
QStringList statementTexts(const TdsEndpoint &endpoint, int from)
{
    QStringList texts;
    const QVector<QJsonObject> entries = endpoint.received();
    for (int i = from; i < entries.size(); ++i) {
        const QJsonObject &entry = entries[i];
        if (entry.value("kind").toString() == "batch")
            texts << entry.value("text").toString();
        else if (entry.contains("statement") && !entry.value("statement").toString().isEmpty())
            texts << entry.value("statement").toString();
    }
    return texts;
}

// Appends a JSON line to the routines log, when there is one.
void logRoutine(const QJsonObject &line)
{
    const QString path = qEnvironmentVariable("TDS_ROUTINES_LOG");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (file.open(QIODevice::Append))
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

class FreeTdsStatements : public TdsEndpointFixture {
protected:
    bool start() { return TdsEndpointFixture::start(answers()); }

    void finish()
    {
        for (const QJsonObject &fault : endpoint->received("fault"))
            ADD_FAILURE() << "endpoint fault: "
                          << fault.value("error").toString().toStdString();
        state::connections().cnnDest.reset();
        cnn.reset();
        endpoint.reset();
    }
};

}  // namespace

TEST_F(FreeTdsStatements, EveryRoutineSendsItsStatementsOnce)
{
    QMap<QString, int> sent;  // routine -> statement texts it sent
    for (const RoutineCase &c : routineCases()) {
        SCOPED_TRACE(QStringLiteral("%1, mode %2").arg(c.label).arg(c.mode).toStdString());
        ScriptedPrompt prompt;
        prompt.expectAny(PromptAnswer::Yes);
        if (!start())
            GTEST_SKIP() << endpoint->skipReason().toStdString();
        auto obj = schemaOf(c);
        QStringList columns;
        QVector<int> types = c.types;
        for (int i = 0; i < c.row.size(); ++i) {
            columns << QStringLiteral("c%1").arg(i + 1);
            if (types.size() <= i)
                types.append(adVarChar);
        }
        QVector<MemoryRecordset::Column> typed;
        for (int i = 0; i < columns.size(); ++i)
            typed.append({columns[i], types[i]});
        auto rec = std::make_unique<MemoryRecordset>(typed, QVector<QVector<QVariant>>{c.row});
        const QString routine = ConversionRoutineName(c.kind, c.mode);
        const int from = endpoint->received().size();
        RecordingBar bar;
        EXPECT_EQ(CallConversionRoutine(*state::engine().objConvert, *rec, *obj, bar),
                  RoutineCall::Called);
        const QStringList texts = statementTexts(*endpoint, from);
        sent[routine] += texts.size();
        logRoutine(QJsonObject{{"routine", routine}, {"mode", c.mode},
                               {"texts", QJsonArray::fromStringList(texts)}});
        EXPECT_TRUE(cnn->isOpen());
        finish();
    }
    const QStringList names = ConversionRoutineNames();
    logRoutine(QJsonObject{{"dispatch", QJsonArray::fromStringList(names)}});
    for (const QString &name : names)
        EXPECT_GT(sent.value(name), 0) << name.toStdString() << " sent no statement";
}

TEST_F(FreeTdsStatements, LookUpsRelationsAndTheDatabaseList)
{
    ScriptedPrompt prompt;
    prompt.expectAny(PromptAnswer::Yes);
    if (!start())
        GTEST_SKIP() << endpoint->skipReason().toStdString();
    cConvert &convert = *state::engine().objConvert;
    std::unique_ptr<Recordset> found;
    EXPECT_EQ(convert.GetLinkForKey("01", "REF_POST", "", QStringLiteral("Должности"), found), 71);
    EXPECT_EQ(convert.FindEmpl(1, "0042", 0), 41);
    EXPECT_EQ(convert.GetFromDICTION("01", "REF_POST", "REF_POST_SHORT"), 31);
    EXPECT_EQ(convert.GetLinkFromSQLTable("D1", "SUBDIV", 1, "REF"), 77);
    EXPECT_EQ(convert.OurDepartment(), 81);
    EXPECT_EQ(FindOperationLink("P1"), 17);
    EXPECT_EQ(GetPKNameExt("REF_POST", 1), QStringLiteral("REF_POST_SHORT"));

    // A dictionary relation and a staff relation, one row each.
    auto left = makeObject(QStringLiteral("Должности"), ObjectGroup::Brastin,
                           QStringLiteral("REF_POST"), {{"CODE", 1, prCode}, {"REF_KOSGU", 2, prFK}});
    auto right = makeObject(QStringLiteral("КОСГУ"), ObjectGroup::Zentra,
                            QStringLiteral("REF_KOSGU"), {{"CODE", 1, prCode}});
    auto staff = makeObject(QStringLiteral("Штат"), ObjectGroup::Staff, QStringLiteral("STAFF"), {});
    SchemaState &schema = state::schema();
    schema.IObjects = {nullptr, left, right, staff};
    schema.nIObjectCount = 3;
    for (cIObject *second : {right.get(), staff.get()}) {
        auto rec = rows({"code", "kosgu"}, {{"01", "0701"}});
        RecordingBar bar;
        engine::RunContext context;
        CallRelateObjects(convert, context, *rec, *left, *second,
                          left->DestProperty(pcDestGroup).toString(),
                          second->DestProperty(pcDestGroup).toString(), 2, 1, bar);
    }
    // Realised: a dictionary and a staff schedule referring to a dictionary, one
    // row each; each replaces the references it writes.
    auto kinds = makeObject(QStringLiteral("Виды"), ObjectGroup::Brastin,
                            QStringLiteral("REF_SUBDIV_KIND"), {{"CODE", 1, prCode}});
    // Many-to-one: the posts are not unique, the kinds are.
    kinds->setOptions(1, true);
    auto cells = makeObject(QStringLiteral("Ячейки"), ObjectGroup::Staff, QStringLiteral("STAFF"),
                            {{"SUBDIV", 1}, {"POST", 2, prFK}});
    for (cIObject *first : {left.get(), cells.get()}) {
        auto rec = rows({"code", "kosgu"}, {{"01", "0701"}});
        RecordingBar bar;
        engine::RunContext context;
        CallRelateObjects(convert, context, *rec, *first, *kinds,
                          first->DestProperty(pcDestGroup).toString(),
                          kinds->DestProperty(pcDestGroup).toString(), 2, 0, bar);
    }

    // The databases of the server, as the connection dialog lists them.
    const auto databases = cnn->openRecordset(cnn->dialect().databaseListQuery());
    ASSERT_FALSE(databases->eof());
    EXPECT_EQ(databases->value(0).toString(), "BUDGET");

    const QStringList texts = statementTexts(*endpoint, 0);
    logRoutine(QJsonObject{{"routine", "look-ups"}, {"texts", QJsonArray::fromStringList(texts)}});
    EXPECT_GE(texts.size(), 5) << texts.join(" | ").toStdString();
    finish();
}
