// What the program reads back from a SQL Server through FreeTDS: a source's
// values of every kind exactly, a statement past its time-out cancelled by an
// attention, and a Null where a procedure owes the key of the record it added.
#include "engine/enginestate.h"
#include "engine/sourcereader.h"
#include "../engine_diction/dictionfixture.h"
#include "platform/apperror.h"
#include "platform/odbcconnection.h"
#include "platform/paramvalue.h"
#include "platform/recordset.h"
#include "platform/tableappender.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "scriptedprompt.h"
#include "tdsendpoint.h"
#include "tdsfixture.h"
#include "testutil.h"

#include <QJsonArray>
#include <QTime>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// A text of n Cyrillic characters.
QString cyrillic(int n)
{
    // The cycle is 42 letters, 33 small and 9 capital. A piece lost or repeated on the way shifts
    // the text that follows unless its length is a multiple of 42, so a comparison notices it. For
    // n = 40000 there are 952 whole cycles and 16 letters more, the last being 'о'.
    const QString letters = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗ");
    QString text;
    text.reserve(n);
    for (int i = 0; i < n; ++i)
        text += letters.at(i % letters.size());
    return text;
}

}  // namespace

TEST(SqlServerSource, ReadsEveryValueExactly)
{
    // 40000 characters is well past the 8000 bytes a varchar of declared length can hold, which is
    // why NOTE is varchar(max).
    const QString longText = cyrillic(40000);
    const QJsonArray columns = endpointColumns({{"TM", "time"}, {"FLAG", "bit"},
                                              {"SUMMA", "decimal(20,2)"}, {"CASH", "money"},
                                              {"NOTE", "varchar(max)"}});
    // The count and the rows are scripted apart, so the 3 has to be kept in step with the number
    // of rows below. The parentheses are escaped because "match" is a pattern. The last row is
    // Null in each of the five kinds.
    TdsEndpoint endpoint(QJsonObject{
        {"batches",
         QJsonArray{
             QJsonObject{{"match", "SELECT COUNT\\(\\*\\) FROM \\("},
                         {"results", QJsonArray{QJsonObject{
                                         {"columns", endpointColumns({{"N", "int"}})},
                                         {"rows", QJsonArray{QJsonArray{3}}}}}}},
             QJsonObject{
                 {"match", "FROM OPERATIONS"},
                 {"results",
                  QJsonArray{QJsonObject{
                      {"columns", columns},
                      {"rows",
                       QJsonArray{
                           QJsonArray{"13:45:30.1234567", true, "123456789012345678.91",
                                      "922337203685477.5807", longText},
                           QJsonArray{"00:00:00", false, "-0.05", "-1234.5600",
                                      QStringLiteral("Касса")},
                           QJsonArray{QJsonValue::Null, QJsonValue::Null, QJsonValue::Null,
                                      QJsonValue::Null, QJsonValue::Null}}}}}}}}}});
    // The skip stands before the program-wide state is touched, so a skipped run leaves nothing to
    // undo.
    SKIP_WITHOUT_ENDPOINT(endpoint);
    ScriptedPrompt prompt;
    // The connection settings are shared by the whole program. Resetting here as well as at the
    // end matters because a failed ASSERT returns at once and skips the closing reset.
    state::resetAll();
    ConnectionState &connections = state::connections();
    connections.strSrcServer = endpoint.server();
    connections.strSrcDatabase = QStringLiteral("BUDGET");
    connections.strSrcUser = QStringLiteral("sa");
    connections.strSrcPassword = QStringLiteral("secret");

    cIObject obj;
    obj.setObjectName(QStringLiteral("Операции"));
    // The count is set before the table is taken: tables are numbered from 1, so tableRef(1) is
    // the only one.
    obj.setCount(1);
    SourceTableRec &table = obj.tableRef(1);
    table.SOURCE_ITEM = QStringLiteral("OPERATIONS");
    table.SOURCE_TYPE = stSqlServer;
    obj.setSQL(QStringLiteral("SELECT TM, FLAG, SUMMA, CASH, NOTE FROM OPERATIONS"));

    std::unique_ptr<Recordset> rs;
    QString reason;
    // An ASSERT, because rs is dereferenced from here on. The reason the reader gave is printed
    // with the failure.
    ASSERT_TRUE(GetSourceRecordset(obj, rs, false, &reason)) << reason.toStdString();
    prompt.verifyDone();
    EXPECT_EQ(rs->recordCount(), 3);
    ASSERT_EQ(rs->fieldCount(), 5);
    EXPECT_EQ(rs->fieldType(0), adDBTime);
    EXPECT_EQ(rs->fieldType(1), adBoolean);
    EXPECT_EQ(rs->fieldType(2), adNumeric);
    // Money has to arrive as a numeric, not as a floating-point number: 922337203685477.5807 has
    // 19 significant digits, more than a double can keep.
    EXPECT_EQ(rs->fieldType(3), adNumeric);

    // Two texts differ from what was scripted. A "time" column without a scale is time(7), so
    // "00:00:00" reads back with seven zeros, and the money "-1234.5600" loses its trailing zeros.
    // The all-Null third row is checked apart, after the loop.
    struct Row {
        QString time;
        int flag;
        QString summa;
        QString cash;
        QString note;
    } expected[] = {
        {"13:45:30.1234567", 1, "123456789012345678.91", "922337203685477.5807", longText},
        {"00:00:00.0000000", 0, "-0.05", "-1234.56", QStringLiteral("Касса")},
    };
    for (const Row &row : expected) {
        SCOPED_TRACE(row.summa.toStdString());
        ASSERT_FALSE(rs->eof());
        EXPECT_EQ(rs->value(0).toString(), row.time);
        EXPECT_EQ(rs->value(1).toInt(), row.flag);
        EXPECT_EQ(rs->value(2).toString(), row.summa);
        EXPECT_EQ(rs->value(3).toString(), row.cash);
        const QString note = rs->value(4).toString();
        // Compared inside EXPECT_TRUE so that a mismatch prints the two lengths and not two texts
        // of 40000 characters.
        EXPECT_TRUE(note == row.note) << "read " << note.size() << " characters, expected "
                                      << row.note.size();
        // A sum goes on to a numeric parameter digit for digit.
        EXPECT_EQ(toParameterValue(rs->value(2), {"SUMMA", adNumeric, 0, 20, 2}).toString(),
                  row.summa);
        rs->moveNext();
    }
    // A row of nothing but Nulls is still a row and must not be taken for the end of the data.
    ASSERT_FALSE(rs->eof());
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(isNullValue(rs->value(i)));
    }
    rs->moveNext();
    EXPECT_TRUE(rs->eof());
    rs.reset();
    state::resetAll();
}

// A time keeps its fractions of a second to the scale its column declares, from
// the source through to a destination column.
TEST(SqlServerSource, TimeKeepsItsFractionsToTheDeclaredScale)
{
    // The second statement returns no rows, only the description of its column. It is there for
    // the appender, which opens SHIFT_COPY further down and needs TM to be known as time(7).
    TdsEndpoint endpoint(QJsonObject{
        {"batches",
         QJsonArray{
             QJsonObject{{"match", "FROM SHIFTS"},
                         {"results", QJsonArray{QJsonObject{
                                         {"columns", endpointColumns({{"T7", "time(7)"},
                                                                      {"T3", "time(3)"},
                                                                      {"T0", "time(0)"}})},
                                         {"rows", QJsonArray{
                                                      QJsonArray{"23:59:59.9999999",
                                                                 "23:59:59.999", "23:59:59"},
                                                      QJsonArray{"00:00:00.0000001",
                                                                 "00:00:00.001", "00:00:01"},
                                                      QJsonArray{QJsonValue::Null,
                                                                 QJsonValue::Null,
                                                                 QJsonValue::Null}}}}}}},
             QJsonObject{{"match", "FROM \\[SHIFT_COPY\\] WHERE 1 = 0"},
                         {"results", QJsonArray{QJsonObject{
                                         {"columns", endpointColumns({{"TM", "time(7)"}})},
                                         {"rows", QJsonArray{}}}}}}}}});
    SKIP_WITHOUT_ENDPOINT(endpoint);
    auto cnn = endpoint.open();
    auto rs = cnn->openRecordset("SELECT T7, T3, T0 FROM SHIFTS");
    // The values sit at the edges of a day: rounding 23:59:59.9999999 to milliseconds would carry
    // it past midnight, and 00:00:00.0000001 would become zero. QTime holds only milliseconds, so
    // the values are compared as text.
    const QStringList expected[] = {{"23:59:59.9999999", "23:59:59.999", "23:59:59"},
                                    {"00:00:00.0000001", "00:00:00.001", "00:00:01"}};
    for (const QStringList &row : expected) {
        ASSERT_FALSE(rs->eof());
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(rs->fieldType(i), adDBTime);
            // The text has as many decimals as the scale: seven for T7, three for T3, and for T0
            // no decimal point at all.
            EXPECT_EQ(rs->value(i).toString(), row.at(i));
        }
        rs->moveNext();
    }
    ASSERT_FALSE(rs->eof());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(isNullValue(rs->value(i)));

    // Into a time(7) column of a destination table: all seven digits arrive.
    rs.reset();
    // The query is sent again because the first pass left its recordset on the Null row, and the
    // value wanted is in the first row.
    rs = cnn->openRecordset("SELECT T7, T3, T0 FROM SHIFTS");
    // The value is kept in its own QVariant, so the recordset can be closed before the appender
    // works on the same connection.
    const QVariant first = rs->value(0);
    rs.reset();
    TableAppender appender;
    appender.open(cnn, "SHIFT_COPY");
    appender.addNew();
    appender.setField("TM", first);
    appender.update();
    // The driver may send a statement with parameters through either procedure, so both names are
    // accepted. The loop keeps the last such call, which is the insert made by update().
    QJsonObject insert;
    for (const QJsonObject &call : endpoint.received("rpc"))
        if (call.value("procedure").toString() == "sp_prepexec"
            || call.value("procedure").toString() == "sp_executesql")
            insert = call;
    const QJsonArray params = insert.value("parameters").toArray();
    // If no call matched, insert is an empty object and the list is empty; stopping here keeps
    // last() from being called on an empty array.
    ASSERT_FALSE(params.isEmpty());
    // Both procedures take the statement and its declarations before the values. With one field
    // set, its value is therefore the last parameter, whichever procedure was used.
    EXPECT_EQ(params.last().toObject().value("value").toString(), "23:59:59.9999999");
}

// A statement that outlasts the time-out is cancelled with an attention; a server
// that answers it keeps the connection, one that does not costs it.
TEST(SqlServerTimeout, AStatementPastTheLimitIsCancelledByAnAttention)
{
    struct Case {
        const char *label;
        bool deaf;
    } cases[] = {{"the server answers the attention", false},
                 {"the server does not answer", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case has an endpoint of its own. "stalls" leaves a statement containing WAITFOR
        // unanswered, and "deaf" decides whether the attention is answered.
        TdsEndpoint endpoint(QJsonObject{{"stalls", QJsonArray{"WAITFOR"}}, {"deaf", c.deaf}});
        SKIP_WITHOUT_ENDPOINT(endpoint);
        auto cnn = endpoint.open();
        // The limit is set after the open, so it governs the statement below and not the opening.
        cnn->setCommandTimeout(1);
        QString failure;
        // Tells the two kinds of failure apart. If nothing is thrown, failure stays empty and the
        // comparison with the expected message fails.
        bool lost = false;
        try {
            cnn->execute("WAITFOR DELAY '00:10:00'");
        } catch (const ConnectionLostError &error) {
            lost = true;
            failure = error.description();
        } catch (const AppError &error) {
            failure = error.description();
        }
        // What the endpoint saw, in order, on the one connection: the open's requests
        // all answered (an attention FreeTDS sends while opening included, so the open
        // did not wait out a limit), then the statement, which stalled, then the cancel's
        // attention for it (FreeTDS may send one more closing the cancelled statement).
        const QVector<QJsonObject> entries = endpoint.received();
        qsizetype stalled = -1;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            // One session number throughout shows that no second connection was quietly opened in
            // place of the first.
            EXPECT_EQ(entries[i].value("session").toInt(), 1);
            if (entries[i].value("stalled").toBool())
                stalled = i;
        }
        // Still -1 if no statement stalled. Stopping here protects the indexing that follows.
        ASSERT_GE(stalled, 0);
        EXPECT_EQ(entries[stalled].value("text").toString(), "WAITFOR DELAY '00:10:00'");
        for (qsizetype i = 0; i < stalled; ++i) {
            if (entries[i].value("kind").toString() == "attention") {
                EXPECT_TRUE(entries[i].value("answered").toBool());
                // An attention from the opening belongs to no stalled statement, so its "during"
                // is null; the cancel's attention further down names the WAITFOR text.
                EXPECT_TRUE(entries[i].value("during").isNull());
            }
        }
        ASSERT_LT(stalled + 1, entries.size());
        EXPECT_EQ(entries[stalled + 1].value("kind").toString(), "attention");
        EXPECT_EQ(entries[stalled + 1].value("during").toString(), "WAITFOR DELAY '00:10:00'");
        EXPECT_EQ(entries[stalled + 1].value("answered").toBool(), !c.deaf);
        EXPECT_EQ(lost, c.deaf);
        if (c.deaf) {
            // The whole wait, not the 1-second limit: at least the limit and the
            // time the attention was given to be answered.
            const int waited = cnn->answerWatch()->waitedSeconds();
            EXPECT_GE(waited, 1 + kCancelAnswerSeconds);
            // The wait varies from run to run, so the expected text is built from the same
            // measured number that was checked above.
            EXPECT_EQ(failure, QStringLiteral("Сервер не ответил за %1 сек.: время ожидания "
                                              "команды истекло, соединение закрыто")
                                   .arg(waited));
            EXPECT_TRUE(cnn->timedOut());
            // The connection is closed in this case, so the checks below, which send another
            // statement on it, apply only to the server that answers.
            continue;
        }
        // Here the message names the limit that was set, 1 second, and not a measured wait.
        EXPECT_EQ(failure, QStringLiteral("Время ожидания команды истекло (1 сек.)"));
        EXPECT_FALSE(cnn->timedOut());
        // The connection goes on.
        cnn->execute("UPDATE T SET NAME = 'Касса'");
        // Returning from execute() is not enough: the statement has to be the last batch the
        // endpoint received, with its Cyrillic text intact.
        const auto batches = endpoint.received("batch");
        ASSERT_FALSE(batches.isEmpty());
        EXPECT_EQ(batches.last().value("text").toString(), QStringLiteral("UPDATE T SET NAME = 'Касса'"));
    }
}

// A procedure that gives back no key for the record it added (SCOPE_IDENTITY()
// Null, as behind an INSTEAD OF trigger) fails the row: no key-map row or value
// is written under the key 0.
using SqlServerIdentity = TdsEndpointFixture;

TEST_F(SqlServerIdentity, ANullKeyFailsTheRowInsteadOfGivingLinkZero)
{
    // The procedure is scripted with an empty object, so it succeeds but gives no value for its
    // output key.
    if (!start(QJsonObject{{"procedures", QJsonObject{{"os_InsertToDiction", QJsonObject{}}}}}))
        GTEST_SKIP() << endpoint->skipReason().toStdString();
    ScriptedPrompt prompt;

    const QString failure =
        QStringLiteral("Процедура os_InsertToDiction не вернула ключ записи: LINK = Null");
    // The box puts the failure on a line of its own and asks whether to go on. Yes lets the
    // conversion run to its end, so the calls checked below are those of a finished run.
    prompt.expect({QStringLiteral("Сбой при добавлении в DICTION.\n") + failure
                       + QStringLiteral("\nПродолжить?"),
                   QStringLiteral("Добавление в DICTION"), PromptIcon::Critical,
                   PromptButtons::YesNo},
                  PromptAnswer::Yes);
    // The number beside each field is its column in the source row, counted from 1. The third
    // field has no role such as prCode, so the row also holds a value beyond its code and name.
    auto obj = makeObject("Должности", ObjectGroup::Brastin, "REF_POST",
                          {{"CODE", 1, prCode}, {"NAME", 2, prName}, {"REF_POST_SHORT", 3}});
    auto rec = rows({"code", "name", "short"}, {{"01", QStringLiteral("Бухгалтер"), "Бух."}});
    RecordingBar bar;
    state::engine().objConvert->ConvertToDiction(*rec, *obj, bar);
    prompt.verifyDone();

    // The first call must have been made; otherwise the absence of the next two would prove only
    // that the conversion never reached the row.
    EXPECT_FALSE(endpoint->lastCall("os_InsertToDiction").isEmpty());
    EXPECT_TRUE(endpoint->lastCall("os_InsertCollation").isEmpty());
    EXPECT_TRUE(endpoint->lastCall("os_InsertToDictionApp").isEmpty());
    // The protocol joins the heading and the failure without the line break that the box has
    // between them.
    EXPECT_TRUE(protocol().contains(QStringLiteral("Сбой при добавлении в DICTION.") + failure + "\n"))
        << protocol().toStdString();
}
