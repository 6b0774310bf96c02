// A commit whose answer never comes is in doubt, not lost: the run finds out from
// the destination whether it was committed and tells and counts it so. The
// answer is lost by a network that stops answering right after the COMMIT went
// out (a relay), or comes too late, a deferred trigger holding the COMMIT past
// the command time-out; for the clearing, a middle row and the last row.
#include "runtruthfixture.h"

#include "dbftables.h"
#include "seams.h"
#include "stallingrelay.h"

#include <QDate>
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
        // The relay stops after the next COMMIT, once the row in doubt is in work.
        runLosingCommitOnceRowsDone(relay.get(), qMax(c.row - 1, 0));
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
// after it is told as what was left undone; the triggers then go on through a
// session of their own, and the text says what the catalogue shows.
TEST_F(RunTruthTest, TriggersSwitchedBackOnAreProved)
{
    const QString name = QStringLiteral("Счета");
    addEditorAccounts(name, 1);

    // The statements of a whole run, counted first.
    int statements = 0;
    {
        state::connections().cnnDest = dest.openAnother();
        ScopedStatementProbe probe([&] { ++statements; });
        run();
        state::connections().cnnDest = dest.connection;
    }
    ASSERT_EQ(disabledAccountTriggers(), 0);
    list.setAllChecked(true);

    const QList<platform::PromptRequest> asked = runEndingSessionAfter(statements);

    EXPECT_EQ(disabledAccountTriggers(), 0);
    ASSERT_EQ(asked.size(), 1);
    const QString shown = asked.first().text;
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Потеряно соединение с сервером-приемником.\n"
                                                "объект 'Счета', после последней записи.\n")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("приемник проверен: триггеры S_ACCOUNTS не "
                                              "включены. Включаем триггеры в S_ACCOUNTS: "
                                              "триггеры S_ACCOUNTS включены\n")))
        << shown.toStdString();
    EXPECT_TRUE(closing().contains(name + QStringLiteral(": прочитано 2, ")))
        << closing().toStdString();
    EXPECT_TRUE(closing().contains(QStringLiteral("остановлен: потеряно соединение")))
        << closing().toStdString();
}

// A lost answer to the commit of the switch-off (the second COMMIT, after the
// clearing's) or of a row's: the commit is resolved from the destination where
// it can be (a sub-account has no key to read back: it is named), the triggers
// go on through a session of their own, and what the text says of them is what
// the catalogue shows; only rows that were tried are counted.
TEST_F(RunTruthTest, AccountsNameTheStateOfTheirTriggersAfterALostAnswer)
{
    const QString name = QStringLiteral("Счета");
    struct Case {
        const char *label;
        int commit;          // the COMMIT whose answer is lost, counted from the run's start
        QString where;       // the place the message names
        QString told;        // what it says of the commit and the triggers
        QString objectLine;  // the object's closing line
        int accounts;        // S_ACCOUNTS rows afterwards
    };
    const QString stopped = QStringLiteral(", остановлен: потеряно соединение с сервером-приемником");
    const Case cases[] = {
        {"switch-off", 2, QStringLiteral("до первой записи"),
         QStringLiteral("приемник проверен: триггеры S_ACCOUNTS отключены. Включаем триггеры в "
                        "S_ACCOUNTS: триггеры S_ACCOUNTS включены"),
         name + QStringLiteral(": прочитано 3, записано 0, отказано 0") + stopped, 0},
        {"middle row", 4, QStringLiteral("запись № 2"),
         QStringLiteral("не известно, сохранена ли запись № 2: проверьте в приемнике субсчет 2 в "
                        "S_ACCOUNTS. Включаем триггеры в S_ACCOUNTS: триггеры S_ACCOUNTS включены"),
         name + QStringLiteral(": прочитано 3, записано 1, не известно 1, отказано 0") + stopped,
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        exec(QStringLiteral("DELETE FROM s_accounts"));
        exec(QStringLiteral("ALTER TABLE s_accounts ENABLE TRIGGER ALL"));
        state::schema().IObjects.resize(1);
        list.clear();
        process = RecordingProcessWindow();
        addEditorAccounts(name, 0, 3);

        StallingRelay relay;
        if (!relay.available())
            GTEST_SKIP() << relay.skipReason().toStdString();
        auto victim = platform::openDestination(relay.dsn(), dest.databaseName, false, QString(),
                                                QString());
        victim->setCommandTimeout(1);
        state::connections().cnnDest = victim;
        state::connections().bDestConnected = true;
        relay.stallAfterCommit(c.commit);
        ScriptedPrompt asked;
        asked.expectAny(PromptAnswer::Ok);
        run();
        state::connections().cnnDest = dest.connection;
        victim.reset();

        ASSERT_EQ(asked.shown().size(), 1);
        const QString shown = asked.shown().first().text;
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Потеряно соединение с сервером-приемником.\n"
                                                    "объект 'Счета', ")
                                     + c.where + QStringLiteral(".\n")))
            << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral(". Ответ на COMMIT не получен; ") + c.told
                                   + QStringLiteral("\nПроцесс конвертирования остановлен.")))
            << shown.toStdString();
        // What the text says of the triggers is what the catalogue holds.
        EXPECT_EQ(disabledAccountTriggers(), 0);
        EXPECT_EQ(count(QStringLiteral("s_accounts")), c.accounts);
        EXPECT_TRUE(closing().endsWith(c.objectLine)) << closing().toStdString();
        const QString file = contentOf(name + QStringLiteral(".txt"));
        EXPECT_TRUE(file.contains(c.told)) << file.toStdString();
        EXPECT_FALSE(file.contains(QStringLiteral("(отменено)\nВключаем"))) << file.toStdString();
    }
}

// A failed step of row 2 answered "Нет" ends the routine inside the row: the
// commit that then ends the routine carries that row's writes. Its answer lost
// (the server committed) or withheld (a deferred trigger holds the COMMIT past
// the time-out, and it is undone): the protocol names row 2, and the row counts
// by what the destination holds.
TEST_F(RunTruthTest, TheCommitEndingTheRoutineDecidesTheCountOfItsRow)
{
    const QString name = QStringLiteral("Должности");
    struct Case {
        const char *label;
        Fault fault;
        QString told;
        QString objectLine;
        int records;
    };
    const Case cases[] = {
        {"answer lost", Fault::AnswerLost, QStringLiteral("приемник проверен: запись № 2 сохранена"),
         name + QStringLiteral(": прочитано 3, записано 1, записано не полностью 1, отказано 0, "
                               "остановлен: потеряно соединение с сервером-приемником"),
         2},
        {"commit slow", Fault::CommitSlow,
         QStringLiteral("приемник проверен: запись № 2 не сохранена"),
         name + QStringLiteral(": прочитано 3, записано 1, отказано 1, остановлен: потеряно "
                               "соединение с сервером-приемником"),
         1},
    };
    exec(kSlowTrigger);
    exec(QStringLiteral(R"(
CREATE FUNCTION refuse_value() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF NEW.value = 'сбой' THEN
        RAISE EXCEPTION 'значение отклонено';
    END IF;
    RETURN NEW;
END $$;
CREATE TRIGGER refuse_value BEFORE INSERT ON diction_app
    FOR EACH ROW EXECUTE FUNCTION refuse_value();
)"));
    writeTable(QStringLiteral("POSTS"),
               {{dbfField("CODE", 'C', 10), "CODE", prCode},
                {dbfField("NAME", 'C', 20), "NAME", prName},
                {dbfField("SHORT", 'C', 10), "REF_POST_SHORT"}},
               {{"1", QStringLiteral("один"), QStringLiteral("к1")},
                {"2", QStringLiteral("два"), QStringLiteral("сбой")},
                {"3", QStringLiteral("три"), QStringLiteral("к3")}});
    auto lockHolder = dest.openAnother();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        process = RecordingProcessWindow();
        exec(QStringLiteral("DELETE FROM doubt_target"));
        exec(QStringLiteral("DELETE FROM convert_table"));
        exec(QStringLiteral("DELETE FROM diction_app"));
        exec(QStringLiteral("DELETE FROM diction"));
        state::schema().IObjects.resize(1);
        list.clear();
        addEditorPosts(name, 1, QStringLiteral("POSTS"),
                       {{QStringLiteral("DICT_CODE"), QStringLiteral("CODE"), prCode},
                        {QStringLiteral("DICT_NAME"), QStringLiteral("NAME"), prName},
                        {QStringLiteral("REF_POST_SHORT"), QStringLiteral("SHORT"), prNone}});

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
            exec(QStringLiteral("INSERT INTO doubt_target VALUES ('INSERT', '2')"));
            lockHolder->openRecordset(QStringLiteral("SELECT pg_advisory_lock(4141)"));
        }
        victim->setCommandTimeout(1);
        state::connections().cnnDest = victim;
        state::connections().bDestConnected = true;
        ScriptedPrompt asked;
        asked.expectAny(PromptAnswer::No);
        asked.expectAny(PromptAnswer::Ok);
        // The next COMMIT is lost once row 2 is in work.
        runLosingCommitOnceRowsDone(relay.get(), 1);
        if (c.fault == Fault::CommitSlow)
            lockHolder->openRecordset(QStringLiteral("SELECT pg_advisory_unlock(4141)"));
        state::connections().cnnDest = dest.connection;
        victim.reset();
        relay.reset();

        ASSERT_EQ(asked.shown().size(), 2);
        EXPECT_TRUE(asked.shown().first().text.startsWith(
            QStringLiteral("Сбой при добавлении в DICTION.\n")))
            << asked.shown().first().text.toStdString();
        const QString shown = asked.shown().last().text;
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Потеряно соединение с сервером-приемником.\n"
                                                    "объект 'Должности', запись № 2.\n")))
            << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral(". Ответ на COMMIT не получен; ") + c.told
                                   + QStringLiteral("\nПроцесс конвертирования остановлен.")))
            << shown.toStdString();
        EXPECT_EQ(count(QStringLiteral("diction WHERE object = 100")), c.records);
        EXPECT_TRUE(closing().endsWith(c.objectLine)) << closing().toStdString();
        const QString file = contentOf(name + QStringLiteral(".txt"));
        EXPECT_FALSE(file.contains(QStringLiteral("после последней записи"))) << file.toStdString();
    }
}

// A posting and an SQL-table row whose commit got no answer: the row's own key
// (the posting's LINK, the LINK the table row got) tells from the destination
// whether it was committed; a session the server ended before the COMMIT was
// sent leaves the row refused.
TEST_F(RunTruthTest, PostingsAndTableRowsAreResolvedByTheirKeys)
{
    enum class Ending { AnswerLost, SessionEnded };
    struct Case {
        const char *label;
        bool postings;
        Ending ending;
        QString told;
        int rows;  // the object's rows in the destination afterwards
    };
    const Case cases[] = {
        {"posting, answer lost", true, Ending::AnswerLost,
         QStringLiteral("приемник проверен: запись № 1 сохранена"), 1},
        {"posting, session ended", true, Ending::SessionEnded,
         QStringLiteral("приемник проверен: запись № 1 не сохранена"), 0},
        {"table row, answer lost", false, Ending::AnswerLost,
         QStringLiteral("приемник проверен: запись № 1 сохранена"), 1},
        // Reading the LINK the row got finds the session gone.
        {"table row, session ended", false, Ending::SessionEnded,
         QStringLiteral("COMMIT не отправлен: соединение с сервером-приемником потеряно"), 0},
    };
    writeTable(QStringLiteral("PROV"),
               {{dbfField("NUM", 'C', 8), ""},   {dbfField("DAT", 'D', 8), ""},
                {dbfField("VID", 'C', 20), ""},  {dbfField("DATP", 'D', 8), ""},
                {dbfField("OPER", 'C', 20), ""}, {dbfField("SUMMA", 'N', 12, 2), ""},
                {dbfField("KOL", 'N', 10, 3), ""}, {dbfField("STORNO", 'N', 1), ""},
                {dbfField("DT", 'C', 10), ""},   {dbfField("KT", 'C', 10), ""},
                {dbfField("NAME", 'C', 20), ""}},
               {{"1", QDate(2024, 1, 10), QStringLiteral("Прочие"), QDate(2024, 1, 10),
                 QStringLiteral("Оплата"), 100.5, 1, 0, "1.302.11", "1.201.11",
                 QStringLiteral("Проводка")},
                {"2", QDate(2024, 1, 11), QStringLiteral("Прочие"), QDate(2024, 1, 11),
                 QStringLiteral("Оплата"), 7, 1, 0, "1.302.11", "1.201.11",
                 QStringLiteral("Проводка")}});
    writeTable(QStringLiteral("OTD"),
               {{dbfField("KOD", 'C', 6), ""}, {dbfField("NAIM", 'C', 20), ""}},
               {{"01", QStringLiteral("Бухгалтерия")}, {"02", QStringLiteral("Касса")}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        process = RecordingProcessWindow();
        exec(QStringLiteral("DELETE FROM g_prov"));
        exec(QStringLiteral("DELETE FROM subdiv"));
        state::schema().IObjects.resize(1);
        list.clear();
        const QString name = c.postings ? QStringLiteral("Проводки") : QStringLiteral("Отделы");
        const QString table = c.postings ? QStringLiteral("g_prov") : QStringLiteral("subdiv");
        qint16 index = 0;
        if (c.postings) {
            index = makeEditorObject(
                {name, {QDir(sourceFolder()).filePath(QStringLiteral("PROV.dbf"))},
                 ObjectGroup::Postings, QStringLiteral("G_PROV"), 0, QStringLiteral("Проводки"),
                 {{QStringLiteral("NUMBER"), QStringLiteral("NUM")},
                  {QStringLiteral("DATE"), QStringLiteral("DAT")},
                  {QStringLiteral("OBJECT"), QStringLiteral("VID")},
                  {QStringLiteral("DATE_PROV"), QStringLiteral("DATP")},
                  {QStringLiteral("NAME_OPER"), QStringLiteral("OPER")},
                  {QStringLiteral("SUMMA"), QStringLiteral("SUMMA")},
                  {QStringLiteral("QUANTITY"), QStringLiteral("KOL")},
                  {QStringLiteral("STORNO"), QStringLiteral("STORNO")},
                  {QStringLiteral("DEBIT"), QStringLiteral("DT")},
                  {QStringLiteral("CREDIT"), QStringLiteral("KT")},
                  {QStringLiteral("NAME"), QStringLiteral("NAME")}},
                 {}});
        } else {
            index = makeEditorObject(
                {name, {QDir(sourceFolder()).filePath(QStringLiteral("OTD.dbf"))},
                 ObjectGroup::SqlTables, QStringLiteral("SUBDIV"), 0, QStringLiteral("SUBDIV"),
                 {{QStringLiteral("CODE"), QStringLiteral("KOD")},
                  {QStringLiteral("NAME"), QStringLiteral("NAIM")}},
                 {}});
        }
        object(index).setCMode(1);

        std::unique_ptr<StallingRelay> relay;
        std::shared_ptr<platform::OdbcConnection> victim;
        if (c.ending == Ending::AnswerLost) {
            relay = std::make_unique<StallingRelay>();
            if (!relay->available())
                GTEST_SKIP() << relay->skipReason().toStdString();
            victim = platform::openDestination(relay->dsn(), dest.databaseName, false, QString(),
                                               QString());
            relay->stallAfterCommit(1);
        } else {
            victim = dest.openAnother();
        }
        const int pid =
            victim->openRecordset(QStringLiteral("SELECT pg_backend_pid()"))->value(0).toInt();
        victim->setCommandTimeout(1);
        state::connections().cnnDest = victim;
        state::connections().bDestConnected = true;
        ScriptedPrompt asked;
        asked.expectAny(PromptAnswer::Ok);
        {
            // The session is ended once the row has written to its table.
            bool inProbe = false;
            bool ended = c.ending != Ending::SessionEnded;
            ScopedStatementProbe probe([&] {
                if (inProbe || ended)
                    return;
                inProbe = true;
                if (count(QStringLiteral("pg_locks WHERE pid = ? AND relation = to_regclass(?) "
                                         "AND mode = 'RowExclusiveLock'"),
                          {pid, table})
                    > 0) {
                    exec(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid});
                    ended = true;
                }
                inProbe = false;
            });
            run();
        }
        state::connections().cnnDest = dest.connection;
        victim.reset();
        relay.reset();

        ASSERT_EQ(asked.shown().size(), 1);
        const QString shown = asked.shown().first().text;
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Потеряно соединение с сервером-приемником.\n"
                                                    "объект '")
                                     + name + QStringLiteral("', запись № 1.\n")))
            << shown.toStdString();
        EXPECT_TRUE(shown.contains(c.told + QStringLiteral("\nПроцесс конвертирования остановлен.")))
            << shown.toStdString();
        const int rows = count(table);
        EXPECT_EQ(rows, c.rows);
        EXPECT_TRUE(closing().endsWith(name + QStringLiteral(": прочитано 2, записано ")
                                       + QString::number(rows) + QStringLiteral(", отказано ")
                                       + QString::number(1 - rows)
                                       + QStringLiteral(", остановлен: потеряно соединение с "
                                                        "сервером-приемником")))
            << closing().toStdString();
    }
}
