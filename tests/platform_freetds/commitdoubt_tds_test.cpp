// A COMMIT whose answer never came, on SQL Server through FreeTDS, is resolved
// as on PostgreSQL: a new connection names the lost session by its id and start,
// ends it (a commit that never arrived can no longer land; the server rolls its
// transaction back) and asks what the destination holds. Another session never
// reads the lost session's uncommitted work, so a clearing whose COMMIT never
// arrived is not taken for done.
#include "engine/conversiondispatch.h"
#include "engine/convertsupport.h"
#include "platform/errortext.h"
#include "../engine_diction/dictionfixture.h"
#include "tdsfixture.h"

#include <QJsonArray>

using namespace platform;

namespace {

struct DoubtCase {
    const char *label;
    const char *fault;     // "lost_answers": the server commits, its answer is lost;
                           // "lost_commits": the COMMIT never reaches the server
    engine::CommitFate fate;
    QString told;
    int rowsLeft;          // rows of POSTS afterwards
};

}  // namespace

using TdsCommitDoubt = TdsEndpointFixture;

TEST_F(TdsCommitDoubt, AClearingsUnansweredCommitIsAskedOfTheDestination)
{
    const DoubtCase cases[] = {
        {"answer lost", "lost_answers", engine::CommitFate::Committed,
         "приемник проверен: очистка выполнена", 0},
        {"commit lost", "lost_commits", engine::CommitFate::Unknown,
         "не известно, выполнена ли очистка: проверьте в приемнике записи, которые удаляет "
         "очистка (удалении из POSTS)",
         2},
    };
    for (const DoubtCase &c : cases) {
        SCOPED_TRACE(c.label);
        const QJsonObject answers{
            {"tables",
             QJsonObject{{"POSTS", QJsonObject{{"columns", QJsonArray{QJsonArray{"CODE", "varchar(10)"},
                                                                      QJsonArray{"NAME", "varchar(20)"}}},
                                               {"rows", QJsonArray{QJsonArray{"o1", "старая"},
                                                                   QJsonArray{"o2", "старая"}}}}}}},
            {"transactions", QJsonObject{{QLatin1String(c.fault), QJsonArray{1}}}}};
        if (!start(answers))
            GTEST_SKIP() << endpoint->skipReason().toStdString();
        cnn->setCommandTimeout(1);
        state::connections().strDestPassword = QStringLiteral("x");
        auto obj = makeObject(QStringLiteral("Таблица"), ObjectGroup::SqlTables,
                              QStringLiteral("POSTS"), {{"CODE", 1, prNone}, {"NAME", 2, prNone}},
                              0);
        auto rec = rows({"code", "name"}, {});
        RecordingBar bar;
        try {
            CallConversionRoutine(*state::engine().objConvert, *rec, *obj, bar);
            ADD_FAILURE() << "the lost commit was not reported";
        } catch (const engine::CommitUnanswered &unanswered) {
            EXPECT_EQ(unanswered.fate(), c.fate);
            const QString text = errorText(unanswered);
            EXPECT_TRUE(text.endsWith(QStringLiteral(". Ответ на COMMIT не получен; ") + c.told))
                << text.toStdString();
        }

        // The clearing's transaction became what the destination holds, and the
        // lost session was asked after by its id and its start.
        QString clearing;
        for (const QJsonObject &outcome : endpoint->outcomes()) {
            for (const QJsonValue &item : outcome.value("work").toArray())
                if (item.toString().startsWith(QStringLiteral("DELETE FROM [POSTS]")))
                    clearing = outcome.value("result").toString();
        }
        EXPECT_EQ(clearing, c.rowsLeft == 0 ? QStringLiteral("committed")
                                            : QStringLiteral("rolled back"));
        int askedByKey = 0;
        for (const QJsonObject &entry : endpoint->received("rpc")) {
            if (entry.value("statement").toString().contains(
                    QStringLiteral("FROM sys.dm_exec_sessions s WHERE s.session_id = @P1 AND")))
                askedByKey += entry.value("parameters").toArray().size() >= 4 ? 1 : 0;
        }
        EXPECT_GE(askedByKey, 1);
        // What a new session reads is what the destination holds.
        auto other = endpoint->open();
        auto left = other->openRecordset(QStringLiteral("SELECT COUNT(*) FROM [POSTS]"));
        EXPECT_EQ(left->value(0).toInt(), c.rowsLeft);
    }
}

// Sessions of the endpoint are isolated as a server's are: another session
// reads the committed rows of a table while one holds uncommitted writes of it,
// and its own write waits for them.
TEST_F(TdsCommitDoubt, AnotherSessionReadsOnlyCommittedRows)
{
    const QJsonObject answers{
        {"tables", QJsonObject{{"POSTS", QJsonObject{{"columns", QJsonArray{QJsonArray{"CODE", "varchar(10)"}}},
                                                     {"rows", QJsonArray{QJsonArray{"o1"}}}}}}}};
    if (!start(answers))
        GTEST_SKIP() << endpoint->skipReason().toStdString();
    auto other = endpoint->open();
    const auto rowsSeen = [](OdbcConnection &by) {
        return by.openRecordset(QStringLiteral("SELECT COUNT(*) FROM [POSTS]"))->value(0).toInt();
    };
    const auto begin = [this] {
        if (cnn->transactionState() == 0)
            cnn->beginWork();
    };
    cnn->setAutoCommit(false);
    begin();
    cnn->execute(QStringLiteral("DELETE FROM [POSTS]"));
    EXPECT_EQ(rowsSeen(*cnn), 0);
    EXPECT_EQ(rowsSeen(*other), 1);
    cnn->rollbackWork();
    EXPECT_EQ(rowsSeen(*other), 1);
    begin();
    cnn->execute(QStringLiteral("INSERT INTO [POSTS] ([CODE]) VALUES (?)"), {QStringLiteral("n1")});
    EXPECT_EQ(rowsSeen(*other), 1);
    cnn->commitWork();
    EXPECT_EQ(rowsSeen(*other), 2);
    cnn->setAutoCommit(true);
}
