// The test endpoint is as strict as a server where the program's promises are
// decided: an uncommittable transaction is rolled back when its batch ends (3998)
// and refuses writes (3930); an attention ends the transaction of a call that ran
// under XACT_ABORT; procedure calls stall as batches do; "deaf" leaves only the
// stalled request's attention unanswered; savepoints keep or undo work; decimals
// keep 38 digits; nvarchar lengths count UTF-16 units; a savepoint's rollback undoes
// kept rows; nchar, ntext, uniqueidentifier and datetime2 values are served; the
// catalogue answers SQLGetTypeInfo. Each is seen through the real FreeTDS driver.
#include "platform/apperror.h"
#include "platform/command.h"
#include "platform/odbcconnection.h"
#include "platform/recordset.h"
#include "tdsendpoint.h"

#include <QJsonArray>
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

using namespace platform;

namespace {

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
        SKIP_WITHOUT_ENDPOINT(endpoint);
        auto cnn = endpoint.open();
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
        SKIP_WITHOUT_ENDPOINT(endpoint);
        auto cnn = endpoint.open();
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
    SKIP_WITHOUT_ENDPOINT(endpoint);
    auto cnn = endpoint.open();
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
    SKIP_WITHOUT_ENDPOINT(endpoint);
    auto cnn = endpoint.open();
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
    SKIP_WITHOUT_ENDPOINT(endpoint);
    auto cnn = endpoint.open();
    auto rs = cnn->openRecordset("SELECT S FROM SUMS");
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value(0).toString(), wide);
    rs->moveNext();
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value(0).toString(), "-" + wide);
}

namespace {

// A kept table of the endpoint: its columns and rows.
QJsonObject keptTable(const QJsonArray &columns, const QJsonArray &rows = {})
{
    return QJsonObject{{"columns", columns}, {"rows", rows}};
}

// Every row of a statement, columns joined by "|", Null as "NULL".
QStringList rowsOf(const std::shared_ptr<OdbcConnection> &cnn, const QString &sql,
                   const QVariantList &params = {})
{
    QStringList rows;
    auto rs = cnn->openRecordset(sql, params);
    for (; !rs->eof(); rs->moveNext()) {
        QStringList values;
        for (int i = 0; i < rs->fieldCount(); ++i)
            values << (isNullValue(rs->value(i)) ? QStringLiteral("NULL") : rs->value(i).toString());
        rows << values.join('|');
    }
    return rows;
}

QByteArray utf16Bytes(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

const QString kUnicodeInsert = QStringLiteral(
    "INSERT INTO [T] ([LINK], [N]) VALUES (?, CAST(CAST(? AS varbinary(max)) AS nvarchar(max)))");

}  // namespace

// An nvarchar(n) column holds n UTF-16 units: a character outside the BMP takes two.
TEST(TdsEndpointStrict, NvarcharLengthsCountUtf16Units)
{
    struct Case {
        const char *label;
        QString text;
        bool kept;
    } cases[] = {
        {"five BMP letters", QStringLiteral("1234Қ"), true},
        {"four and one outside the BMP", QStringLiteral("1234\U0001F600"), false},
        {"two outside the BMP", QStringLiteral("\U0001F600\U0001F600"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TdsEndpoint endpoint(QJsonObject{{"tables", QJsonObject{{"T", keptTable(QJsonArray{
            QJsonArray{"LINK", "int"}, QJsonArray{"N", "nvarchar(5)"}})}}}});
        SKIP_WITHOUT_ENDPOINT(endpoint);
        auto cnn = endpoint.open();
        const QString failure =
            failureOf([&] { cnn->execute(kUnicodeInsert, {1, utf16Bytes(c.text)}); });
        EXPECT_EQ(failure.endsWith(QStringLiteral("String or binary data would be truncated.")),
                  !c.kept)
            << failure.toStdString();
        EXPECT_EQ(rowsOf(cnn, "SELECT * FROM [T]"),
                  c.kept ? QStringList{"1|" + c.text} : QStringList());
    }
}

// An odd byte count made text pads its last unit with a zero byte; the session goes on.
TEST(TdsEndpointStrict, OddByteCountMadeTextIsPadded)
{
    TdsEndpoint endpoint(QJsonObject{{"tables", QJsonObject{{"T", keptTable(QJsonArray{
        QJsonArray{"LINK", "int"}, QJsonArray{"N", "nvarchar(10)"}})}}}});
    SKIP_WITHOUT_ENDPOINT(endpoint);
    auto cnn = endpoint.open();
    cnn->execute(kUnicodeInsert, {1, QByteArray("ABC")});
    EXPECT_EQ(rowsOf(cnn, "SELECT * FROM [T]"),
              QStringList{"1|" + QString(QChar(0x4241)) + QStringLiteral("C")});
    EXPECT_TRUE(endpoint.received("fault").isEmpty());
}

// Result columns of every kind a destination table may have are served.
TEST(TdsEndpointStrict, ServesNcharNtextGuidAndDatetime2)
{
    const QString guid = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    const QJsonArray values{QStringLiteral("Қа"), QStringLiteral("Қазақ \U0001F600"), guid,
                            QStringLiteral("2024-03-01 12:34:56.1234567"), QStringLiteral("ab")};
    const QJsonArray nulls{QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue()};
    const QJsonObject result{{"columns", endpointColumns({{"NC", "nchar(4)"},
                                                          {"NT", "ntext"},
                                                          {"G", "uniqueidentifier"},
                                                          {"D", "datetime2(7)"},
                                                          {"C", "char(3)"}})},
                             {"rows", QJsonArray{values, nulls}}};
    TdsEndpoint endpoint(QJsonObject{
        {"batches", QJsonArray{QJsonObject{{"match", "FROM KINDS"},
                                           {"results", QJsonArray{result}}}}}});
    SKIP_WITHOUT_ENDPOINT(endpoint);
    auto cnn = endpoint.open();
    EXPECT_EQ(rowsOf(cnn, "SELECT NC, NT, G, D, C FROM KINDS"),
              (QStringList{QStringLiteral("Қа  |Қазақ \U0001F600|") + guid
                               + QStringLiteral("|2024-03-01 12:34:56.1234567|ab "),
                           "NULL|NULL|NULL|NULL|NULL"}));
    EXPECT_TRUE(endpoint.received("fault").isEmpty());
}

// ROLLBACK TRANSACTION savepoint undoes the rows written after the savepoint.
TEST(TdsEndpointStrict, RollbackToSavepointUndoesKeptRows)
{
    TdsEndpoint endpoint(QJsonObject{{"tables", QJsonObject{{"T", keptTable(QJsonArray{
        QJsonArray{"LINK", "int"}, QJsonArray{"N", "nvarchar(10)"}})}}}});
    SKIP_WITHOUT_ENDPOINT(endpoint);
    auto cnn = endpoint.open();
    cnn->setAutoCommit(false);
    cnn->execute(kUnicodeInsert, {1, utf16Bytes("a")});
    cnn->execute("SAVE TRANSACTION s1");
    cnn->execute(kUnicodeInsert, {2, utf16Bytes("b")});
    cnn->execute("DELETE FROM [T]");
    EXPECT_EQ(rowsOf(cnn, "SELECT COUNT(*) FROM [T]"), QStringList{"0"});
    cnn->execute("ROLLBACK TRANSACTION s1");
    EXPECT_EQ(rowsOf(cnn, "SELECT * FROM [T]"), QStringList{"1|a"});
    cnn->commitWork();
    cnn->setAutoCommit(true);
    EXPECT_EQ(rowsOf(cnn, "SELECT * FROM [T]"), QStringList{"1|a"});
}

// SELECT [COLUMN] FROM [TABLE] WHERE ... reads the table, not a table named like the
// column; the key compares as the collation compares (case and trailing blanks aside).
TEST(TdsEndpointStrict, SelectedColumnIsNotTakenForTheTable)
{
    struct Case {
        const char *label;
        QString sql;
        QVariant key;
        QStringList found;
    } cases[] = {
        {"column and key", "SELECT [LINK] FROM [T] WHERE [CODE] = ?", "02", {"12"}},
        {"case and blanks aside", "SELECT [LINK] FROM [T] WHERE [CODE] = ?", "ab  ", {"13"}},
        {"two columns", "SELECT [CODE], [LINK] FROM [T] WHERE [LINK] = ?", 11, {"01|11"}},
        {"key cast to text", "SELECT [LINK] FROM [T] WHERE CAST([LINK] AS varchar(8000)) = ?",
         "12", {"12"}},
        {"no such key", "SELECT [LINK] FROM [T] WHERE [CODE] = ?", "03", {}},
    };
    TdsEndpoint endpoint(QJsonObject{{"tables", QJsonObject{{"T", keptTable(
        QJsonArray{QJsonArray{"LINK", "int"}, QJsonArray{"CODE", "varchar(10)"}},
        QJsonArray{QJsonArray{11, "01"}, QJsonArray{12, "02"}, QJsonArray{13, "AB"}})}}}});
    SKIP_WITHOUT_ENDPOINT(endpoint);
    auto cnn = endpoint.open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(rowsOf(cnn, c.sql, {c.key}), c.found);
    }
}

// The catalogue procedure behind SQLGetTypeInfo answers with the server's types.
TEST(TdsEndpointStrict, DatatypeInfoAnsweredWithRows)
{
    TdsEndpoint endpoint;
    SKIP_WITHOUT_ENDPOINT(endpoint);
    auto cnn = endpoint.open();
    struct Case {
        int type;
        QStringList rows;  // TYPE_NAME|COLUMN_SIZE|MAXIMUM_SCALE
    } cases[] = {
        {SQL_TYPE_TIMESTAMP, {"datetime2|27|7", "datetime|23|3", "smalldatetime|16|0"}},
        {SQL_TYPE_DATE, {"date|10|NULL"}},
        {SQL_WVARCHAR, {"nvarchar|4000|NULL"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // As the driver asks it for SQLGetTypeInfo.
        QStringList rows;
        auto rs = cnn->openRecordset(
            QStringLiteral("EXEC sp_datatype_info_100 %1, @ODBCVer = 3").arg(c.type));
        for (; !rs->eof(); rs->moveNext())
            rows << QStringList{rs->value("TYPE_NAME").toString(),
                                rs->value("COLUMN_SIZE").toString(),
                                isNullValue(rs->value("MAXIMUM_SCALE"))
                                    ? QStringLiteral("NULL")
                                    : rs->value("MAXIMUM_SCALE").toString()}
                        .join('|');
        EXPECT_EQ(rows, c.rows);
    }
}
