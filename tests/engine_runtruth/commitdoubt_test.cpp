// A commit whose answer never comes is in doubt, not lost: the run finds out from
// the destination whether it was committed and tells and counts it so. The
// answer is lost by a network that stops answering right after the COMMIT went
// out (a relay), or comes too late, a deferred trigger holding the COMMIT past
// the command time-out; for the clearing, a middle row and the last row.
#include "runtruthfixture.h"

#include "dbftables.h"
#include "seams.h"
#include "stallingrelay.h"

#include <QRegularExpression>

using platform::PromptAnswer;

namespace {

enum class Fault { AnswerLost, CommitSlow };

struct DoubtCase {
    const char *label;
    Fault fault;
    int row;            // the row whose commit is in doubt; 0: the clearing
    QString told;       // what the message says of it
    int objectRows;     // the object's DICTION records afterwards, the old one included
};

// Holds the lock a deferred trigger of DICTION waits for, on the insert of the
// record coded code (or on deleting the old records when code is empty); the
// trigger sits out the command time-out's cancel, so the COMMIT waits until its
// session is ended.
const QString kSlowTrigger = QStringLiteral(R"(
CREATE TABLE doubt_target (op text, code text);
CREATE FUNCTION doubt_wait() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF EXISTS (SELECT 1 FROM doubt_target t WHERE t.op = TG_OP
               AND (TG_OP = 'DELETE' OR t.code = NEW.code)) THEN
        LOOP
            BEGIN
                PERFORM pg_advisory_xact_lock(4141);
                EXIT;
            EXCEPTION WHEN query_canceled THEN
                NULL;
            END;
        END LOOP;
    END IF;
    RETURN NULL;
END $$;
CREATE CONSTRAINT TRIGGER doubt_wait AFTER INSERT OR DELETE ON diction
    DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION doubt_wait();
)");

}  // namespace

TEST_F(RunTruthTest, CommitWithoutAnswerIsResolvedByTheDestination)
{
    const QString name = QStringLiteral("Объект");
    const DoubtCase cases[] = {
        {"answer lost, clearing", Fault::AnswerLost, 0, "приемник проверен: очистка выполнена", 0},
        {"answer lost, middle row", Fault::AnswerLost, 2,
         "приемник проверен: запись № 2 сохранена", 2},
        {"answer lost, last row", Fault::AnswerLost, 3, "приемник проверен: запись № 3 сохранена",
         3},
        {"commit slow, clearing", Fault::CommitSlow, 0, "приемник проверен: очистка не выполнена",
         1},
        {"commit slow, middle row", Fault::CommitSlow, 2,
         "приемник проверен: запись № 2 не сохранена", 1},
        {"commit slow, last row", Fault::CommitSlow, 3,
         "приемник проверен: запись № 3 не сохранена", 2},
    };
    exec(kSlowTrigger);
    writeSource(QStringLiteral("T"), {{"1", "новая 1"}, {"2", "новая 2"}, {"3", "новая 3"}});
    auto lockHolder = dest.openAnother();
    for (const DoubtCase &c : cases) {
        SCOPED_TRACE(c.label);
        process = RecordingProcessWindow();
        list.setAllChecked(true);
        exec(QStringLiteral("DELETE FROM doubt_target"));
        exec(QStringLiteral("DELETE FROM convert_table"));
        exec(QStringLiteral("DELETE FROM diction"));
        exec(QStringLiteral("INSERT INTO diction (object, code, name) VALUES (100, 'o1', 'старая')"));
        state::schema().IObjects.resize(1);
        list.clear();
        addEditorPosts(name, 0);

        std::unique_ptr<StallingRelay> relay;
        std::shared_ptr<platform::OdbcConnection> victim;
        if (c.fault == Fault::AnswerLost) {
            relay = std::make_unique<StallingRelay>();
            if (!relay->available())
                GTEST_SKIP() << relay->skipReason().toStdString();
            victim = platform::openDestination(relay->dsn(), dest.databaseName, false, QString(),
                                               QString());
        } else {
            victim = dest.openAnother();
            exec(QStringLiteral("INSERT INTO doubt_target VALUES (?, ?)"),
                 {c.row == 0 ? QStringLiteral("DELETE") : QStringLiteral("INSERT"),
                  QString::number(c.row)});
            lockHolder->openRecordset(QStringLiteral("SELECT pg_advisory_lock(4141)"));
        }
        victim->setCommandTimeout(1);
        state::connections().cnnDest = victim;
        state::connections().bDestConnected = true;
        ScriptedPrompt asked;
        asked.expectAny(PromptAnswer::Ok);
        {
            // The relay stops after the next COMMIT, once the row in doubt is in work.
            bool armed = false;
            ScopedStatementProbe probe([&] {
                if (!relay || armed || process.bar1.value() != qMax(c.row - 1, 0))
                    return;
                armed = true;
                relay->stallAfterCommit(1);
            });
            run();
        }
        if (c.fault == Fault::CommitSlow)
            lockHolder->openRecordset(QStringLiteral("SELECT pg_advisory_unlock(4141)"));
        state::connections().cnnDest = dest.connection;
        victim.reset();
        relay.reset();

        const int rows = count(QStringLiteral("diction WHERE object = 100"));
        const int oldRows = count(QStringLiteral("diction WHERE object = 100 AND code = 'o1'"));
        EXPECT_EQ(rows, c.objectRows);
        // What the closing text counts is what the destination holds.
        const QRegularExpressionMatch written =
            QRegularExpression(QStringLiteral(": прочитано 3, записано (\\d+), отказано (\\d+),"))
                .match(closing());
        ASSERT_TRUE(written.hasMatch()) << closing().toStdString();
        EXPECT_EQ(written.captured(1).toInt(), rows - oldRows) << closing().toStdString();
        const int refused = c.row > 0 && c.told.endsWith(QStringLiteral("не сохранена")) ? 1 : 0;
        EXPECT_EQ(written.captured(2).toInt(), refused) << closing().toStdString();
        ASSERT_EQ(asked.shown().size(), 1);
        const QString shown = asked.shown().first().text;
        const QString where = c.row == 0 ? QStringLiteral("объект 'Объект', очистка.\n")
                                         : QStringLiteral("объект 'Объект', запись № ")
                                               + QString::number(c.row) + QStringLiteral(".\n");
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Потеряно соединение с сервером-приемником.\n")
                                     + where))
            << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral(". Ответ на COMMIT не получен; ") + c.told
                                   + QStringLiteral("\nПроцесс конвертирования остановлен.")))
            << shown.toStdString();
        // A row committed keeps its lines as done.
        if (c.row > 0 && !refused) {
            const QString file = contentOf(name + QStringLiteral(".txt"));
            EXPECT_FALSE(file.contains(QStringLiteral("!!! Запись № "))) << file.toStdString();
        }
    }
}

// The accounts routine switches the triggers of S_ACCOUNTS back on after its last
// row: that work is committed and proved like a row, and a session ended right
// after it is told as what was left undone.
TEST_F(RunTruthTest, TriggersSwitchedBackOnAreProved)
{
    const QString name = QStringLiteral("Счета");
    // The sub-accounts' fields, each read from a column of its own; the
    // analytic signs (AП1..AП7) left empty.
    QVector<Column> columns = {{dbfField("CODE", 'C', 10), "CODE", prCode},
                               {dbfField("TASK", 'C', 10), "OBJECT_TASK"},
                               {dbfField("NAME", 'C', 20), "NAME", prName},
                               {dbfField("TYPE", 'C', 1), "OBJECT_TYPE"},
                               {dbfField("KSU", 'N', 1), "KSU"},
                               {dbfField("ORD", 'N', 3), "ORDERS"},
                               {dbfField("ZAB", 'N', 1), "ZABALANS"}};
    QVector<QVariant> first = {"1", "T", QStringLiteral("один"), "A", 0, 1, 0};
    QVector<QVariant> second = {"2", "T", QStringLiteral("два"), "A", 0, 2, 0};
    for (int k = 1; k <= 7; ++k) {
        const QByteArray number = QByteArray::number(k);
        columns.append({dbfField(QByteArray("AP" + number).constData(), 'C', 10),
                        QByteArray("A\xD0\x9F" + number).constData()});
        first.append(QString());
        second.append(QString());
    }
    writeTable(QStringLiteral("ACC"), columns, {first, second});
    QList<EditorMapping> mappings;
    for (const Column &column : columns)
        mappings.append({column.code, column.field.name, quint8(column.role)});
    const qint16 index = makeEditorObject(
        {name, {QDir(sourceFolder()).filePath(QStringLiteral("ACC.dbf"))}, ObjectGroup::Accounts,
         QStringLiteral("Субсчета"), 1, QStringLiteral("Субсчета"), mappings, {}});
    object(index).setCMode(1);
    const QString disabled = QStringLiteral(
        "pg_trigger WHERE tgrelid = to_regclass('s_accounts') AND tgenabled = 'D'");

    // The statements of a whole run, counted first.
    int statements = 0;
    {
        state::connections().cnnDest = dest.openAnother();
        ScopedStatementProbe probe([&] { ++statements; });
        run();
        state::connections().cnnDest = dest.connection;
    }
    ASSERT_EQ(count(disabled), 0);
    list.setAllChecked(true);

    const QList<platform::PromptRequest> asked = runEndingSessionAfter(statements);

    EXPECT_GT(count(disabled), 0);
    ASSERT_EQ(asked.size(), 1);
    const QString shown = asked.first().text;
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Потеряно соединение с сервером-приемником.\n"
                                                "объект 'Счета', после последней записи.\n")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("триггеры S_ACCOUNTS не включены\n")))
        << shown.toStdString();
    EXPECT_TRUE(closing().contains(name + QStringLiteral(": прочитано 2, ")))
        << closing().toStdString();
    EXPECT_TRUE(closing().contains(QStringLiteral("остановлен: потеряно соединение")))
        << closing().toStdString();
    // The next run switches them on again.
    exec(QStringLiteral("ALTER TABLE s_accounts ENABLE TRIGGER ALL"));
}
