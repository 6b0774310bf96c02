// On SQL Server the clearing is not undone by row 1: through FreeTDS against the
// test endpoint, row 1's first write ends its transaction as a server does
// (XACT_ABORT in a procedure); the clearing was committed in a transaction of
// its own before row 1, and row 1's transaction holds none of it; the lost
// row's later steps print no headings.
#include "seams.h"
#include "engine/cconvert.h"
#include "engine/conversiondispatch.h"
#include "engine/cprotokol.h"
#include "engine/enginestate.h"
#include "engine/preparecommands.h"
#include "engine/procbar.h"
#include "platform/odbcconnection.h"
#include "platform/programfolder.h"
#include "../engine_diction/dictionfixture.h"
#include "fakeports.h"
#include "scriptedprompt.h"
#include "tdsendpoint.h"
#include "tdsfixture.h"

#include <QDate>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// One kind of conversion with its own clearing and its own first write. The fields map names to
// 1-based column positions, so the row must list its values in that order.
struct TdsClearingCase {
    const char *label;
    QString group;
    QString code;
    QVector<FieldSpec> fields;
    QVector<QVariant> row;
    QString firstWrite;  // the procedure of row 1's first write
    QString cleared;     // the table the clearing deletes from
};

// Builds the source with columns C1, C2 and so on, each typed by the value held in the row: QDate
// gives adDBDate, double gives adDouble, the rest adVarChar. A date written as text, such as
// 01.01.2024 in the balances case, therefore stays text.
std::unique_ptr<MemoryRecordset> oneRow(const QVector<QVariant> &row)
{
    QVector<MemoryRecordset::Column> columns;
    for (int c = 0; c < row.size(); ++c) {
        const int type = row[c].metaType().id() == QMetaType::QDate     ? adDBDate
                         : row[c].metaType().id() == QMetaType::Double ? adDouble
                                                                         : adVarChar;
        columns.append({QStringLiteral("C%1").arg(c + 1), type});
    }
    // The row is given twice, so the run has a second record after the lost first one; its heading
    // in the protocol marks where the first record's part ends.
    return std::make_unique<MemoryRecordset>(columns, QVector<QVector<QVariant>>{row, row});
}

}  // namespace

TEST(TdsClearing, ClearingIsCommittedBeforeRowOneWhoseTransactionTheServerEnds)
{
    const QDate day(2024, 1, 10);
    const TdsClearingCase cases[] = {
        {"dictionary", ObjectGroup::Brastin, "REF_POST",
         {{"CODE", 1, prCode}, {"NAME", 2, prName}}, {"1", "Бухгалтер"}, "os_InsertToDiction",
         "DICTION"},
        {"staff", ObjectGroup::Staff, "STAFF",
         {{"SUBDIV", 1}, {"SUBDIVNAME", 2}, {"POST", 3}, {"POSTNAME", 4}, {"OKLAD", 5}, {"ETS", 6},
          {"NUM_STAKE", 7}, {"DATE_BEGIN", 8}, {"DATE_END", 9}},
         {"01", "Бухгалтерия", "12", "Бухгалтер", 15000.5, "7", 1.5, day, day},
         "os_InsertToStaff", "STAFF_HEAD"},
        {"balances", ObjectGroup::Rest, "Аналитические остатки",
         {{"SBS", 1}, {"MON", 2}, {"SUM_D", 3}, {"SUM_K", 4}, {"KOL", 5}},
         {"1.302.11", "01.01.2024", 100.0, 0.0, 0.0}, "os_AddSaldo", "SALDO"},
        {"postings", ObjectGroup::Postings, "G_PROV",
         {{"NUMBER", 1}, {"DATE", 2}, {"OBJECT", 3}, {"DATE_PROV", 4}, {"NAME_OPER", 5},
          {"SUMMA", 6}, {"QUANTITY", 7}, {"STORNO", 8}, {"DEBIT", 9}, {"OSGU_D", 10},
          {"CREDIT", 11}, {"OSGU_K", 12}, {"ECON_OPER", 13}, {"NAME", 14}},
         {"1", day, "Прочие", day, "Оплата", 100.5, 1.0, 0.0, "1.302.11", "211", "1.201.11", "610",
          "", "Проводка"},
         "os_GetBuhDoc", "G_PROV"},
    };
    for (const TdsClearingCase &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets a new folder, so test.txt read back at the end holds the protocol of this
        // case alone.
        QTemporaryDir folder;
        ScopedProgramFolder programFolder;
        programFolder.set(folder.path());
        // Engine state is shared by the whole process; resetting it first keeps a connection or
        // prepared commands of an earlier test out of this case.
        state::resetAll();
        // The script makes each DELETE report 5 rows, a number looked for in the protocol later.
        // The first write fails on call 1 only, and that error also ends the transaction on the
        // server side; later calls get the output value instead.
        const QJsonObject answers{
            {"batches", QJsonArray{QJsonObject{{"match", "^\\s*DELETE"}, {"count", 5}}}},
            {"procedures",
             QJsonObject{{c.firstWrite,
                          QJsonObject{{"outputs", QJsonObject{{"6", 501}}},
                                      {"fail", QJsonObject{{"calls", QJsonArray{1}},
                                                           {"number", 50000},
                                                           {"severity", 16},
                                                           {"message", "Запись отклонена"},
                                                           {"ends", "transaction"}}}}}}}};
        TdsEndpoint endpoint(answers);
        SKIP_WITHOUT_ENDPOINT(endpoint);
        auto cnn = endpoint.open();
        state::connections().cnnDest = cnn;
        state::connections().bDestConnected = true;
        state::engine().objConvert = std::make_shared<cConvert>();
        PrepareConvertOnce();
        state::engine().objProtokol = std::make_shared<cProtokol>();
        state::engine().objProtokol->setFileName("test.txt");

        // Up to four questions are answered Yes. How many are asked differs by routine, so this
        // test does not call verifyDone, as the orders test does.
        ScriptedPrompt asked;
        // The routines that ask go on (later rows may fail on the endpoint's answers).
        for (int i = 0; i < 4; ++i)
            asked.expectAny(PromptAnswer::Yes);
        auto obj = makeObject(QStringLiteral("Объект"), c.group, c.code, c.fields, 0);
        auto rec = oneRow(c.row);
        RecordingBar bar;
        CallConversionRoutine(*state::engine().objConvert, *rec, *obj, bar);

        // The clearing's transaction was committed and held nothing of row 1.
        int clearings = 0;
        // Each outcome is one transaction with its result and the list of work done in it. The
        // whole list is read before judging, since a write of row 1 may stand on either side of
        // the DELETE.
        for (const QJsonObject &outcome : endpoint.outcomes()) {
            const QJsonArray work = outcome.value("work").toArray();
            bool clears = false;
            bool writes = false;
            for (const QJsonValue &item : work) {
                // A DELETE is listed by its statement text and matched from the start with the
                // table name, while a procedure is listed by its name and matched in any letter
                // case.
                clears |= item.toString().startsWith(QStringLiteral("DELETE FROM ") + c.cleared);
                writes |= item.toString().compare(c.firstWrite, Qt::CaseInsensitive) == 0;
            }
            // Transactions without the clearing, among them the one row 1 lost, may end in any way
            // and are not judged here.
            if (!clears)
                continue;
            ++clearings;
            EXPECT_EQ(outcome.value("result").toString(), QStringLiteral("committed"));
            EXPECT_FALSE(writes);
        }
        // Exactly one is required: with none found, the checks inside the loop would have passed
        // without testing anything, and two would mean that the table was cleared again.
        EXPECT_EQ(clearings, 1);
        // Row 1's write went with its transaction, which held no clearing.
        EXPECT_GE(endpoint.calls(c.firstWrite).size(), 1);
        QFile file(QDir(folder.path()).filePath("test.txt"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString protocol = QString::fromUtf8(file.readAll());
        // The 5 is the scripted DELETE count, so the line shows that the engine reports what the
        // server answered.
        EXPECT_TRUE(protocol.contains(QStringLiteral(" OK! (5 зап. удалено)\n")))
            << protocol.toStdString();
        EXPECT_TRUE(protocol.contains(QStringLiteral("(запись № 1 не сохранена: сервер-приемник "
                                                     "отменил ее транзакцию, ничего из записи "
                                                     "не записано)")))
            << protocol.toStdString();
        // Nothing of the lost row follows its failure: no heading of a later step.
        const qsizetype lost = protocol.indexOf(QStringLiteral("ничего из записи не записано)"));
        // Cuts out the text between the loss message of record 1 and the heading of record 2. The
        // clearing's own OK line stands before this stretch and the second record's steps after
        // it, so neither can disturb the checks below.
        const QString after = protocol.mid(lost, protocol.indexOf(QStringLiteral("Запись № 2"), lost) - lost);
        EXPECT_FALSE(after.contains(QStringLiteral("Добавляем"))) << protocol.toStdString();
        EXPECT_FALSE(after.contains(QStringLiteral(" * "))) << protocol.toStdString();
        EXPECT_FALSE(after.contains(QStringLiteral(" OK! "))) << protocol.toStdString();
        // Lets go of the shared connection while its endpoint still exists; the endpoint is
        // destroyed at the end of this pass.
        state::resetAll();
    }
}

// The orders item row goes through the engine's step: a trigger error that ends
// the transaction is reported as such, its row (header included) is absent, and
// no refused COMMIT is reported in its place.
using TdsOrdersItems = TdsEndpointFixture;

TEST_F(TdsOrdersItems, RowWhoseTransactionTheTriggerEndsIsReportedAsLost)
{
    // The columns of the item table as the endpoint describes them. A query with WHERE 1 = 0
    // returns no rows but still gives column names and types, so its scripted answer has this list
    // and an empty row set.
    const QJsonArray itemColumns{QJsonArray{"LINK", "int"}, QJsonArray{"EMPL_LINK", "varchar(100)"},
                                 QJsonArray{"NOTE", "varchar(255)"}};
    // Here the header procedure succeeds, with 700 and 0 as its outputs, and the item's INSERT
    // then fails. The INSERT answer is not tied to a call number, so both rows fail, and each has
    // a header already made in the transaction that is ended.
    const QJsonObject answers{
        {"batches",
         QJsonArray{QJsonObject{{"match", "ITEM_MOVE.*WHERE 1 = 0"},
                                {"results", QJsonArray{QJsonObject{{"columns", itemColumns},
                                                                   {"rows", QJsonArray{}}}}}},
                    QJsonObject{{"match", "^\\s*INSERT INTO"},
                                {"error", "Триггер отклонил запись"},
                                {"number", 50000},
                                {"ends", "transaction"}}}},
        {"procedures", QJsonObject{{"os_MakeDoc", QJsonObject{{"outputs", QJsonObject{{"1", 700},
                                                                                      {"2", 0}}}}}}}};
    if (!start(answers))
        GTEST_SKIP() << endpoint->skipReason().toStdString();

    ScriptedPrompt asked;
    auto obj = makeObject(QStringLiteral("Приказы"), ObjectGroup::Orders, "ITEM_MOVE",
                          {{"ORDER_TYPE", 1}, {"NUMBER", 2}, {"DATE", 3}, {"COMMENT", 4},
                           {"EMPL_LINK", 5}, {"NOTE", 6}},
                          1);
    const QDate day(2024, 2, 1);
    QVector<MemoryRecordset::Column> columns;
    // One type for each of the six fields, in the order of their positions. They are written out
    // by hand, unlike in oneRow, because the first column is an integer.
    const int types[] = {adInteger, adVarChar, adDBDate, adVarChar, adVarChar, adVarChar};
    for (int c = 0; c < 6; ++c)
        columns.append({QStringLiteral("C%1").arg(c + 1), types[c]});
    MemoryRecordset rec(columns, {{2, "П-1", day, "к", "0042|Иванов|Иван|Иванович", "а"},
                                  {2, "П-2", day, "к", "0043|Петров|Пётр|Петрович", "б"}});
    RecordingBar bar;
    CallConversionRoutine(*state::engine().objConvert, rec, *obj, bar);
    // No answers were queued for this run, in contrast to the clearing test, where the routines
    // may ask whether to go on.
    asked.verifyDone();

    const QString protocol = TdsFixture::protocol();
    // Both rows must be reported, each with the server's own error text first and then its record
    // number. A run that stopped after the first loss would fail on the second pass.
    for (const char *row : {"1", "2"})
        EXPECT_TRUE(protocol.contains(
            QStringLiteral("Триггер отклонил запись (запись № ") + QLatin1String(row)
            + QStringLiteral(" не сохранена: сервер-приемник отменил ее транзакцию, ничего из "
                             "записи не записано)\n")))
            << protocol.toStdString();
    // The server has already ended the transaction, so a COMMIT sent afterwards would be refused;
    // that refusal must not hide the trigger's error.
    EXPECT_FALSE(protocol.contains(QStringLiteral("не принял COMMIT"))) << protocol.toStdString();
    // No header of the lost rows was committed.
    for (const QJsonObject &outcome : endpoint->outcomes()) {
        // A transaction that was not committed may well list the header procedure; only committed
        // ones would leave a header behind.
        if (outcome.value("result").toString() != QStringLiteral("committed"))
            continue;
        // The comparison is exact, so the procedure name has to be written here in the lower-case
        // form used in the work list.
        for (const QJsonValue &item : outcome.value("work").toArray())
            EXPECT_NE(item.toString(), QStringLiteral("os_makedoc"));
    }
    // Proves that the check above had something to find: both rows did reach their header call, so
    // its absence from committed work comes from the lost transactions and not from a step that
    // was skipped.
    EXPECT_EQ(endpoint->calls("os_MakeDoc").size(), 2);
}
