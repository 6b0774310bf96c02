// Requests per source row on SQL Server: a dictionary object, a posting with two
// analytics (two dictionaries; a dictionary and an SQL table) and an SQL-table
// object converted through the FreeTDS driver into the test endpoint
// (tests/support/tdsendpoint.py), which logs every request it receives (SQL
// batches, RPC calls, transaction requests, attentions). Prints, per routine,
// the requests of the whole routine, of its first row and of each later row.
//
//   requests_bench [rows]       (default 50 rows per routine)
//
// Every request is a round trip: at 1 ms each way a posting row waits 2 ms per
// request for the network alone.
#include "engine/cconvert.h"
#include "engine/conversiondispatch.h"
#include "engine/cprotokol.h"
#include "engine/enginestate.h"
#include "engine/preparecommands.h"
#include "engine/routinesteps.h"
#include "engine/runcontext.h"
#include "platform/odbcconnection.h"
#include "platform/programfolder.h"
#include "platform/prompt.h"
#include "platform/recordset.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/objects.h"
#include "failingprompt.h"
#include "fakeports.h"
#include "tdsendpoint.h"

#include <QCoreApplication>
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QTemporaryDir>
#include <cstdio>

namespace {

struct Field {
    const char *code;
    qint16 column;
    quint8 mark;
    const char *caption;
};

qint16 addObject(const QString &name, const QString &kind, const QString &itemCode, quint8 mode,
                 const QVector<Field> &fields)
{
    auto obj = std::make_shared<cIObject>();
    obj->setObjectName(name);
    obj->setLocation(kLocationLocal);
    obj->setDestProperty(pcDestGroup, kind);
    obj->setDestProperty(pcDestCode, itemCode);
    obj->setCMode(mode);
    obj->setPropertyCount(qint16(fields.size()));
    for (int i = 0; i < fields.size(); ++i) {
        DestFieldRec &field = obj->fieldRef(qint16(i + 1));
        field.CODE = QString::fromUtf8(fields[i].code);
        field.DEST_FNAME = fields[i].caption ? QString::fromUtf8(fields[i].caption) : field.CODE;
        field.SOURCE_FPOS = fields[i].column;
        field.PRIZNAK = fields[i].mark;
        field.VISIBLE = fields[i].column > 0;
    }
    SchemaState &schema = state::schema();
    if (schema.IObjects.empty())
        schema.IObjects.resize(1);
    schema.IObjects.push_back(obj);
    schema.nIObjectCount = qint16(schema.IObjects.size() - 1);
    return schema.nIObjectCount;
}

// A posting object of sixteen columns whose last two are its debit and credit analytics
// (foreign keys), to be related.
qint16 addPosting(const QString &name)
{
    return addObject(
        name, QStringLiteral("Операции (проводки)"), QStringLiteral("G_PROV"), 1,
        {{"NUMBER", 1, prNone, nullptr}, {"DATE", 2, prNone, nullptr}, {"OBJECT", 3, prNone, nullptr},
         {"DATE_PROV", 4, prNone, nullptr}, {"NAME_OPER", 5, prNone, nullptr},
         {"SUMMA", 6, prNone, nullptr}, {"QUANTITY", 7, prNone, nullptr},
         {"STORNO", 8, prNone, nullptr}, {"DEBIT", 9, prNone, nullptr},
         {"OSGU_D", 10, prNone, nullptr}, {"CREDIT", 11, prNone, nullptr},
         {"OSGU_K", 12, prNone, nullptr}, {"ECON_OPER", 13, prNone, nullptr},
         {"NAME", 14, prNone, nullptr}, {"KBKDT", 15, prFK, "Дт КБК"},
         {"KBKKT", 16, prFK, "Кт КБК"}});
}

void relate(qint16 left, qint16 right, qint16 fk, qint16 pk)
{
    SchemaState &schema = state::schema();
    if (schema.DiagrRelations.empty())
        schema.DiagrRelations.resize(1);
    DiagrRelation relation;
    relation.DGR_LOBJECT = left;
    relation.DGR_ROBJECT = right;
    relation.DGR_FK = fk;
    relation.DGR_PK = pk;
    schema.DiagrRelations.push_back(relation);
    schema.nDiagrRelCount = qint16(schema.DiagrRelations.size() - 1);
}

QJsonObject outputs(int position, int value)
{
    return QJsonObject{{"outputs", QJsonObject{{QString::number(position), value}}}};
}

// What each kind of request came to in the requests after index from.
QString breakdown(const TdsEndpoint &endpoint, int from)
{
    QMap<QString, int> kinds;
    int i = 0;
    for (const QJsonObject &entry : endpoint.received()) {
        if (!TdsEndpoint::isRequest(entry) || i++ < from)
            continue;
        const QString kind = entry.value("kind").toString();
        kinds[kind == "rpc" ? entry.value("procedure").toString() : kind] += 1;
    }
    QStringList parts;
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
        parts << it.key() + "=" + QString::number(it.value());
    return parts.join(' ');
}

// Converts rows through the routine of obj and prints the requests per row:
// of the whole routine, of its first row (where what is asked once per object
// falls) and of each later row.
void measure(const char *label, TdsEndpoint &endpoint, cIObject &obj,
             platform::MemoryRecordset &rows, int count)
{
    const int before = endpoint.requests();
    int afterFirst = -1;
    int afterLast = before;
    engine::RunContext context;
    context.rowEndCheck = [&] {
        afterLast = endpoint.requests();
        if (afterFirst < 0)
            afterFirst = afterLast;
    };
    RecordingBar bar;
    CallConversionRoutine(*state::engine().objConvert, context, rows, obj, bar);
    const int total = endpoint.requests() - before;
    std::printf("%s: %d rows, %d requests in all; first row %d, each later row %.2f\n", label,
                count, total, afterFirst - before,
                count > 1 ? double(afterLast - afterFirst) / (count - 1) : 0.0);
    std::printf("    %s\n", qPrintable(breakdown(endpoint, before)));
    if (qEnvironmentVariableIsSet("REQUESTS_BENCH_LOG")) {
        const QVector<QJsonObject> entries = endpoint.received();
        for (int i = qMax(0, int(entries.size()) - 40); i < entries.size(); ++i)
            std::printf("      %s\n", QJsonDocument(entries[i]).toJson(QJsonDocument::Compact)
                                           .left(300).constData());
    }
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 50;
    QTemporaryDir folder;
    FailingPrompt prompt;
    platform::setPrompt(&prompt);
    platform::setProgramFolder(folder.path());

    const QJsonObject answers{
        {"procedures", QJsonObject{{"os_InsertToDiction", outputs(6, 501)},
                                   {"os_GetBuhDoc", outputs(5, 11)},
                                   {"os_AddProv", outputs(12, 21)},
                                   {"os_GeDictionLink", outputs(4, 31)}}},
        {"batches", QJsonArray{QJsonObject{
                        {"match", "FROM S_OBJECTS"},
                        {"results", QJsonArray{QJsonObject{
                                        {"columns", endpointColumns({{"CODE", "varchar(30)"}})},
                                        {"rows", QJsonArray{QJsonArray{"REF_KOSGU_CODE"}}}}}}},
                               QJsonObject{
                        {"match", "FROM syscolumns"},
                        {"results", QJsonArray{QJsonObject{
                                        {"columns", endpointColumns({{"name", "varchar(128)"},
                                                                     {"type", "varchar(128)"}})},
                                        {"rows", QJsonArray{QJsonArray{"CODE", "varchar"}}}}}}}}},
        // The SQL table the second posting's analytic refers to, and the table an
        // SQL-table object writes.
        {"tables", QJsonObject{
                       {"KBK", QJsonObject{{"columns", QJsonArray{QJsonArray{"LINK", "int"},
                                                                  QJsonArray{"CODE", "varchar(20)"}}},
                                           {"rows", QJsonArray{QJsonArray{41, "0702"}}}}},
                       {"NAMES", QJsonArray{QJsonArray{"LINK", "int"},
                                            QJsonArray{"TITLE", "nvarchar(40)"},
                                            QJsonArray{"SHORT", "varchar(40)"}}}}}};
    TdsEndpoint endpoint(answers);
    if (!endpoint.available()) {
        std::fprintf(stderr, "no endpoint: %s\n", qPrintable(endpoint.skipReason()));
        return 2;
    }
    auto cnn = endpoint.open();
    state::connections().cnnDest = cnn;
    state::connections().bDestConnected = true;
    state::engine().objConvert = std::make_shared<cConvert>();
    PrepareConvertOnce();
    state::engine().objProtokol = std::make_shared<cProtokol>();
    state::engine().objProtokol->setFileName(QStringLiteral("bench.txt"));
    InstalledMainForm form;

    // A dictionary of three columns: code, name and one attribute.
    const qint16 posts = addObject(QStringLiteral("Должности"),
                                   QStringLiteral("Cправочники подсистемы Брастин"),
                                   QStringLiteral("REF_POST"), 1,
                                   {{"CODE", 1, prCode, nullptr}, {"NAME", 2, prName, nullptr},
                                    {"REF_POST_SHORT", 3, prNone, nullptr}});
    QVector<platform::MemoryRecordset::Column> dictColumns{
        {"code", platform::adVarChar}, {"name", platform::adVarChar}, {"short", platform::adVarChar}};
    QVector<QVector<QVariant>> dictRows;
    for (int i = 1; i <= count; ++i)
        dictRows.append({QString::number(i), QStringLiteral("Должность %1").arg(i),
                         QStringLiteral("Д%1").arg(i)});
    platform::MemoryRecordset dictionRows(dictColumns, dictRows);
    measure("dictionary row (3 columns)", endpoint, state::schema().object(posts), dictionRows,
            count);

    // A posting with a debit and a credit analytic, both from a dictionary.
    const qint16 postings = addPosting(QStringLiteral("Проводки"));
    const qint16 kosgu = addObject(QStringLiteral("КОСГУ"),
                                   QStringLiteral("Cправочники подсистемы Зентра"),
                                   QStringLiteral("REF_KOSGU"), 1, {});
    relate(postings, kosgu, 15, 1);
    relate(postings, kosgu, 16, 1);
    QVector<platform::MemoryRecordset::Column> postingColumns;
    const int types[] = {platform::adVarChar, platform::adDate, platform::adVarChar,
                         platform::adDate, platform::adVarChar, platform::adDouble,
                         platform::adDouble, platform::adInteger};
    for (int c = 0; c < 16; ++c)
        postingColumns.append({QStringLiteral("C%1").arg(c + 1), c < 8 ? types[c] : platform::adVarChar});
    QVector<QVector<QVariant>> postingData;
    for (int i = 1; i <= count; ++i)
        postingData.append({QStringLiteral("N%1").arg(i), QDate(2024, 3, 1), "ДОК", QDate(2024, 3, 2),
                            "Начисление", 100.5, 1.0, 0, "40120211", "211", "30211730", "211", "01",
                            "Проводка", "0701", "0702"});
    platform::MemoryRecordset postingRows(postingColumns, postingData);
    measure("posting row (two analytics)", endpoint, state::schema().object(postings),
            postingRows, count);

    // The same posting with its credit analytic from an SQL table (key column 2).
    const qint16 tablePostings = addPosting(QStringLiteral("Проводки по КБК"));
    const qint16 kbk = addObject(QStringLiteral("КБК"), QStringLiteral("Таблицы SQL Server"),
                                 QStringLiteral("KBK"), 1, {});
    relate(tablePostings, kosgu, 15, 1);
    relate(tablePostings, kbk, 16, 2);
    platform::MemoryRecordset tablePostingRows(postingColumns, postingData);
    measure("posting row (a dictionary and an SQL-table analytic)", endpoint,
            state::schema().object(tablePostings), tablePostingRows, count);

    // An SQL-table row of three columns, one of them Unicode.
    const qint16 names = addObject(QStringLiteral("Наименования"), QStringLiteral("Таблицы SQL Server"),
                                   QStringLiteral("NAMES"), 1,
                                   {{"LINK", 1, prPK, nullptr}, {"TITLE", 2, prNone, nullptr},
                                    {"SHORT", 3, prNone, nullptr}});
    QVector<QVector<QVariant>> nameData;
    for (int i = 1; i <= count; ++i)
        nameData.append({i, QStringLiteral("Площадь %1, м²").arg(i), QStringLiteral("П%1").arg(i)});
    platform::MemoryRecordset nameRows(
        {{"link", platform::adInteger}, {"title", platform::adVarChar}, {"short", platform::adVarChar}},
        nameData);
    measure("SQL-table row (3 columns)", endpoint, state::schema().object(names), nameRows, count);

    state::resetAll();
    platform::setPrompt(nullptr);
    return prompt.failed ? 1 : 0;
}
