// The test endpoint is as strict as a server where the program's promises are
// decided: an uncommittable transaction is rolled back when its batch ends (3998)
// and refuses writes (3930); an attention ends the transaction of a call that ran
// under XACT_ABORT; procedure calls stall as batches do; "deaf" leaves only the
// stalled request's attention unanswered; savepoints keep or undo work; decimals
// keep 38 digits. Each is seen through the real FreeTDS driver.
#include "platform/apperror.h"
#include "platform/command.h"
#include "platform/odbcconnection.h"
#include "platform/recordset.h"
#include "tdsendpoint.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace platform;

namespace {

std::shared_ptr<OdbcConnection> openEndpoint(const TdsEndpoint &endpoint)
{
    return openDestination(endpoint.server(), "BUDGET", false, "sa", "x");
}

// The description of the failure of f, empty when it did not fail.
template <typename F>
QString failureOf(F &&f)
{
    try {
        f();
    } catch (const AppError &error) {
        return error.description();
    }
    return QString();
}

// The outcomes of transactions as "name:result" (and ":error" where there is one).
QStringList outcomeTexts(const TdsEndpoint &endpoint)
{
    QStringList texts;
    for (const QJsonObject &outcome : endpoint.outcomes()) {
        QString text = outcome.value("name").toString() + ":" + outcome.value("result").toString();
        if (outcome.contains("error"))
            text += ":" + QString::number(outcome.value("error").toInt());
        texts << text;
    }
    return texts;
}

QStringList workOf(const QJsonObject &outcome)
{
    QStringList work;
    for (const QJsonValue &item : outcome.value("work").toArray())
        work << item.toString();
    return work;
}

// A command of os_AddEmpl (its body sets XACT_ABORT ON) or os_GetCode (it does not).
std::unique_ptr<Command> procedureCall(const QString &procedure,
                                       const std::shared_ptr<OdbcConnection> &cnn)
{
    auto cmd = std::make_unique<Command>();
    cmd->commandText = procedure;
    cmd->commandType = adCmdStoredProc;
    if (procedure == "os_AddEmpl") {
        cmd->append("LINK_EMPL", adInteger, adParamOutput, 0);
        cmd->append("TAB_NUM", adVarChar, adParamInput, 10);
        cmd->append("FM", adVarChar, adParamInput, 100);
        cmd->append("IM", adVarChar, adParamInput, 100);
        cmd->append("OT", adVarChar, adParamInput, 100);
        cmd->setValue("TAB_NUM", "0001");
        cmd->setValue("FM", QStringLiteral("Иванов"));
        cmd->setValue("IM", QStringLiteral("Иван"));
        cmd->setValue("OT", QStringLiteral("Иванович"));
    } else {
        cmd->append("CODE", adVarChar, adParamInput, 20);
        cmd->append("OBJECTCODE", adVarChar, adParamInput, 30);
        cmd->append("NewCode", adVarChar, adParamOutput, 20);
        cmd->setValue("CODE", "01");
        cmd->setValue("OBJECTCODE", "REF_POST");
    }
    cmd->activeConnection = cnn;
    return cmd;
}

}  // namespace

// An error that leaves the transaction uncommittable (XACT_STATE -1): later writes
// of the batch are refused, reads pass, and the batch's end rolls it back.
TEST(TdsEndpointStrict, UncommittableTransactionEndsWithItsBatch)
{
    const QString doomed = QStringLiteral("Запись отклонена триггером");
    struct Case {
        const char *label;
        bool procedure;  // the error comes from a procedure call, else from a batch
    } cases[] = {{"batch", false}, {"procedure", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TdsEndpoint endpoint(QJsonObject{
            {"batches", QJsonArray{QJsonObject{{"match", "^\\s*UPDATE A\\b"}, {"error", doomed},
                                               {"ends", "doom"}}}},
            {"procedures", QJsonObject{{"os_GetCode", QJsonObject{{"fail", QJsonObject{
                                                                           {"calls", QJsonArray{1}},
                                                                           {"message", doomed},
                                                                           {"ends", "doom"}}}}}}}});
        if (!endpoint.available())
            GTEST_SKIP() << endpoint.skipReason().toStdString();
        auto cnn = openEndpoint(endpoint);
        cnn->setAutoCommit(false);
        cnn->execute("UPDATE C SET Z = 3");
        const QString failure = c.procedure
            ? failureOf([&] { procedureCall("os_GetCode", cnn)->execute(); })
            : failureOf([&] {
                  cnn->execute("UPDATE A SET X = 1; SELECT XACT_STATE(); UPDATE B SET Y = 2");
              });
        EXPECT_TRUE(failure.contains(doomed)) << failure.toStdString();
        // The server ended the transaction; nothing of it was committed.
        EXPECT_EQ(cnn->transactionState(), 0);
        const QStringList expected = c.procedure
            ? QStringList{"begin:begun", "doom:uncommittable", "end:rolled back:3998"}
            : QStringList{"begin:begun", "doom:uncommittable", "write:refused:3930",
                          "end:rolled back:3998"};
        EXPECT_EQ(outcomeTexts(endpoint), expected);
        const QJsonObject end = endpoint.outcomes().last();
        EXPECT_EQ(workOf(end), QStringList{"UPDATE C SET Z = 3"});
        if (!c.procedure) {
            EXPECT_EQ(endpoint.outcomes().at(2).value("statement").toString(), "UPDATE B SET Y = 2");
        }
        // The session goes on in a new transaction.
        cnn->beginWork();
        cnn->execute("UPDATE D SET W = 4");
        cnn->commitWork();
        EXPECT_EQ(outcomeTexts(endpoint).mid(expected.size(), 2),
                  QStringList({"begin:begun", "commit:committed"}));
    }
}

// A stalled request (batch or procedure call) is cancelled by the driver's
// attention; the transaction ends with it only when the call ran under XACT_ABORT.
TEST(TdsEndpointStrict, AttentionEndsTheTransactionOnlyUnderXactAbort)
{
    struct Case {
        const char *label;
        QString stall;       // pattern of the stalled request
        QString procedure;   // the call that stalls; empty: a batch
        bool sessionAbort;   // SET XACT_ABORT ON first
        bool ends;
    } cases[] = {
        {"procedure under XACT_ABORT", "os_AddEmpl", "os_AddEmpl", false, true},
        {"procedure without it", "os_GetCode", "os_GetCode", false, false},
        {"batch", "WAITFOR", QString(), false, false},
        {"batch under the session's XACT_ABORT", "WAITFOR", QString(), true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TdsEndpoint endpoint(QJsonObject{{"stalls", QJsonArray{c.stall}}});
        if (!endpoint.available())
            GTEST_SKIP() << endpoint.skipReason().toStdString();
        auto cnn = openEndpoint(endpoint);
        if (c.sessionAbort)
            cnn->execute("SET XACT_ABORT ON");
        cnn->setAutoCommit(false);
        cnn->execute("UPDATE C SET Z = 3");
        cnn->setCommandTimeout(1);
        const QString failure = c.procedure.isEmpty()
            ? failureOf([&] { cnn->execute("WAITFOR DELAY '00:10:00'"); })
            : failureOf([&] { procedureCall(c.procedure, cnn)->execute(); });
        EXPECT_EQ(failure, QStringLiteral("Время ожидания команды истекло (1 сек.)"));
        EXPECT_FALSE(cnn->isDead());

        // The stalled request, then the attention that cancelled it, answered.
        const QVector<QJsonObject> entries = endpoint.received();
        qsizetype stalled = -1;
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (entries[i].value("stalled").toBool())
                stalled = i;
        ASSERT_GE(stalled, 0);
        EXPECT_EQ(entries[stalled].value("kind").toString(), c.procedure.isEmpty() ? "batch" : "rpc");
        ASSERT_LT(stalled + 1, entries.size());
        EXPECT_EQ(entries[stalled + 1].value("kind").toString(), "attention");
        EXPECT_FALSE(entries[stalled + 1].value("during").toString().isEmpty());
        EXPECT_TRUE(entries[stalled + 1].value("answered").toBool());

        EXPECT_EQ(cnn->transactionState(), c.ends ? 0 : 1);
        QStringList expected{"begin:begun"};
        if (c.ends)
            expected << "end:rolled back";
        EXPECT_EQ(outcomeTexts(endpoint), expected);
        if (c.ends) {
            EXPECT_EQ(endpoint.outcomes().last().value("reason").toString(),
                      "attention under XACT_ABORT");
            EXPECT_EQ(workOf(endpoint.outcomes().last()), QStringList{"UPDATE C SET Z = 3"});
        }
        cnn->setCommandTimeout(30);
        cnn->setAutoCommit(true);
    }
}

// "deaf": the attention FreeTDS sends while the connection opens is answered, so
// the open completes; the stalled call's attention is not, and the connection is lost.
TEST(TdsEndpointStrict, DeafLeavesOnlyTheStalledRequestUnanswered)
{
    TdsEndpoint endpoint(QJsonObject{{"stalls", QJsonArray{"os_GetCode"}}, {"deaf", true}});
    if (!endpoint.available())
        GTEST_SKIP() << endpoint.skipReason().toStdString();
    auto cnn = openEndpoint(endpoint);
    ASSERT_FALSE(cnn->isDead());
    cnn->execute("UPDATE C SET Z = 3");
    cnn->setCommandTimeout(1);
    EXPECT_THROW(procedureCall("os_GetCode", cnn)->execute(), ConnectionLostError);

    const QVector<QJsonObject> entries = endpoint.received();
    QStringList seen;
    for (const QJsonObject &entry : entries) {
        EXPECT_EQ(entry.value("session").toInt(), 1);
        const QString kind = entry.value("kind").toString();
        if (kind == "attention")
            seen << kind + (entry.value("answered").toBool() ? ":answered" : ":unanswered") + ":"
                        + entry.value("during").toString();
        else if (kind == "rpc" && entry.value("procedure").toString() == "os_GetCode")
            seen << "call:" + QString(entry.value("stalled").toBool() ? "stalled" : "answered");
        else if (kind == "batch" && entry.value("text").toString() == "UPDATE C SET Z = 3")
            seen << "update";
    }
    // Every attention before the stalled call was answered; the one after it was not.
    ASSERT_GE(seen.size(), 3) << seen.join(" | ").toStdString();
    const qsizetype update = seen.indexOf("update");
    ASSERT_GE(update, 0) << seen.join(" | ").toStdString();
    for (qsizetype i = 0; i < update; ++i)
        EXPECT_EQ(seen[i], "attention:answered:") << seen.join(" | ").toStdString();
    EXPECT_EQ(seen.mid(update).join(" | ").toStdString(),
              "update | call:stalled | attention:unanswered:os_GetCode");
}

TEST(TdsEndpointStrict, SavepointsKeepOrUndoWorkAsAServerDoes)
{
    TdsEndpoint endpoint;
    if (!endpoint.available())
        GTEST_SKIP() << endpoint.skipReason().toStdString();
    auto cnn = openEndpoint(endpoint);
    // Without a transaction there is nothing to save or roll back to.
    EXPECT_TRUE(failureOf([&] { cnn->execute("SAVE TRANSACTION s1"); })
                    .contains("Cannot issue SAVE TRANSACTION when there is no active transaction."));

    cnn->setAutoCommit(false);
    cnn->execute("UPDATE A SET X = 1");
    cnn->execute("SAVE TRANSACTION s1");
    cnn->execute("UPDATE B SET Y = 2");
    cnn->execute("ROLLBACK TRANSACTION s1");
    EXPECT_TRUE(failureOf([&] { cnn->execute("ROLLBACK TRANSACTION s2"); })
                    .contains("Cannot roll back s2. No transaction or savepoint of that name was "
                              "found."));
    // The transaction stays, with the work before the savepoint.
    EXPECT_EQ(cnn->transactionState(), 1);
    cnn->execute("UPDATE C SET Z = 3");
    cnn->commitWork();
    cnn->setAutoCommit(true);

    QJsonObject committed;
    for (const QJsonObject &outcome : endpoint.outcomes())
        if (outcome.value("result").toString() == "committed")
            committed = outcome;
    EXPECT_EQ(workOf(committed), QStringList({"UPDATE A SET X = 1", "UPDATE C SET Z = 3"}));
    EXPECT_EQ(outcomeTexts(endpoint).join(' ').toStdString(),
              "begin:begun save:saved rollback:rolled back to savepoint commit:committed "
              "begin:begun rollback:rolled back");
}

TEST(TdsEndpointStrict, DecimalsKeepThirtyEightDigits)
{
    const QString wide = QStringLiteral("123456789012345678901234567890123456.78");
    TdsEndpoint endpoint(QJsonObject{
        {"batches", QJsonArray{QJsonObject{
                        {"match", "FROM SUMS"},
                        {"results", QJsonArray{QJsonObject{
                                        {"columns", endpointColumns({{"S", "decimal(38,2)"}})},
                                        {"rows", QJsonArray{QJsonArray{wide},
                                                            QJsonArray{"-" + wide}}}}}}}}}});
    if (!endpoint.available())
        GTEST_SKIP() << endpoint.skipReason().toStdString();
    auto cnn = openEndpoint(endpoint);
    auto rs = cnn->openRecordset("SELECT S FROM SUMS");
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value(0).toString(), wide);
    rs->moveNext();
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value(0).toString(), "-" + wide);
}
