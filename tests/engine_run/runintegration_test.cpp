// A run against a scratch destination with the converter's server part: the
// engine's own routines, the workflow event and the protocol files together.
#include "scratchrunfixture.h"

#include "engine/runheader.h"
#include "platform/odbcconnection.h"
#include "stallingrelay.h"

class RunDestinationTest : public ScratchRunTest {
protected:
    // The positions dictionary read straight from T (CODE, NAME), ticked.
    qint16 addPositions(const QString &name)
    {
        const qint16 post = addObject(name, QStringLiteral("Cправочники подсистемы Брастин"),
                                      QStringLiteral("REF_POST"));
        object(post).fieldRef(1).CODE = QStringLiteral("CODE");
        object(post).fieldRef(2).CODE = QStringLiteral("NAME");
        object(post).setSQL(QStringLiteral("SELECT T.CODE, T.NAME FROM T"));
        return post;
    }

    QVariant scalar(const QString &sql, const QVariantList &params = {})
    {
        auto rs = dest.connection->openRecordset(sql, params);
        return rs->eof() ? QVariant() : rs->value(0);
    }
};

TEST_F(RunDestinationTest, DictionaryObjectIsConvertedAndItsEventRaised)
{
    const QString name = QStringLiteral("Должности 'основные'");
    const qint16 post = addObject(name, QStringLiteral("Cправочники подсистемы Брастин"),
                                  QStringLiteral("REF_POST"));
    object(post).setOptions(1, true);  // one record per code
    object(post).fieldRef(1).CODE = QStringLiteral("CODE");
    object(post).fieldRef(2).CODE = QStringLiteral("NAME");
    nameReport();

    run();

    EXPECT_EQ(object(post).Status(), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM diction d JOIN s_objects o ON o.link = d.object "
                     "WHERE o.code = 'REF_POST'")
                  .toInt(),
              2);
    EXPECT_EQ(scalar("SELECT count(*) FROM convert_table WHERE i_object = ?", {name}).toInt(), 2);
    EXPECT_EQ(scalar("SELECT count(*) FROM wf_events WHERE event_name = ? AND object_name = ?",
                     {QStringLiteral("Конвертирование"), name})
                  .toInt(),
              1);
    const QString file = contentOf(name + ".txt");
    EXPECT_TRUE(file.startsWith(header(1, name) + " OK! (2 зап.)\n")) << file.toStdString();
    EXPECT_FALSE(file.contains(QStringLiteral("Ошибка:"))) << file.toStdString();
    EXPECT_EQ(box.text(), QStringLiteral("Процесс конвертирования завершен\n") + name
                              + QStringLiteral(": прочитано 2, записано 2, отказано 0"));
    // The run's session is bounded in time idle in a transaction.
    EXPECT_EQ(scalar("SHOW idle_in_transaction_session_timeout").toString(),
              QStringLiteral("10min"));
}

TEST(RunHeaderTest, StartTimeIsWrittenWithTheRussianMonth)
{
    struct Case {
        QDateTime when;
        const char *text;
    };
    const QList<Case> cases = {
        {QDateTime(QDate(2026, 3, 5), QTime(7, 4)), "07:04, 05-мар-2026"},
        {QDateTime(QDate(2026, 12, 17), QTime(23, 59)), "23:59, 17-дек-2026"},
        {QDateTime(QDate(2007, 5, 1), QTime(0, 0)), "00:00, 01-май-2007"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RunStartText(c.when), QString::fromUtf8(c.text));
}

TEST_F(RunTest, RunHeaderStartsReportAfresh)
{
    QFile old(QDir(folder()).filePath(QStringLiteral("report.txt")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old run\n");
    old.close();
    box.setText(QStringLiteral("прежний текст"));

    WriteRunHeader(*state::engine().objProtokol, QStringLiteral("Схема 1"),
                   QDateTime(QDate(2026, 1, 9), QTime(8, 30)));

    const QString stars(80, '*');
    EXPECT_EQ(contentOf("report.txt"), stars + "\nКонвертирование по схеме 'Схема 1'\n"
                                               "(начало 08:30, 09-янв-2026)\n" + stars + "\n");
    EXPECT_EQ(box.text(), QStringLiteral("report.txt"));
}

// Triggers of the chart of accounts left off by a run that was cut off are
// switched on again when the next run starts, whatever it converts.
TEST_F(RunDestinationTest, AccountTriggersLeftOffAreSwitchedOnAtTheStart)
{
    auto triggers = [&] {
        return scalar("SELECT tgenabled FROM pg_trigger WHERE tgname = 's_accounts_changed'")
            .toString();
    };
    dest.connection->execute("ALTER TABLE s_accounts DISABLE TRIGGER ALL");
    ASSERT_EQ(triggers(), "D");
    nameReport();
    run();
    EXPECT_EQ(triggers(), "O");
    EXPECT_TRUE(contentOf("report.txt")
                    .startsWith("Триггеры S_ACCOUNTS были отключены прерванным прогоном: "
                                "включены снова\n"))
        << contentOf("report.txt").toStdString();

    // With the triggers on, nothing is said.
    nameReport();
    run();
    EXPECT_FALSE(contentOf("report.txt").contains("S_ACCOUNTS"));
    EXPECT_EQ(triggers(), "O");
}

// A connection lost in the middle of a row, by a terminated server session or
// by a network that stops answering (a relay that stops forwarding, with a
// command time-out of 1 second): the run stops at once with one message naming
// the object and the row, the object keeps its tick and is not processed, the
// later object is not started, the closing text says why, the dead connection
// is let go, and the rows already committed are whole.
TEST_F(RunDestinationTest, ALostConnectionStopsTheRunAtOnce)
{
    enum class Cause { Terminated, Stalled };
    const struct {
        const char *label;
        Cause cause;
    } cases[] = {{"session terminated", Cause::Terminated}, {"network stalled", Cause::Stalled}};
    writeSource(QStringLiteral("T"), {{"1", "один"}, {"2", "два"}, {"3", "три"}, {"4", "четыре"}});
    const QString name = QStringLiteral("Должности");
    const qint16 post = addPositions(name);
    const qint16 later = addObject(QStringLiteral("Позже"),
                                   QStringLiteral("Cправочники подсистемы Брастин"),
                                   QStringLiteral("REF_POST"));
    auto other = dest.openAnother();

    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        process = RecordingProcessWindow();
        list.setAllChecked(true);
        std::unique_ptr<StallingRelay> relay;
        if (c.cause == Cause::Stalled) {
            relay = std::make_unique<StallingRelay>();
            if (!relay->available())
                GTEST_SKIP() << relay->skipReason().toStdString();
            auto cnn = platform::openDestination(relay->dsn(), dest.databaseName, false,
                                                 QString(), QString());
            cnn->setCommandTimeout(1);
            state::connections().cnnDest = cnn;
        } else {
            state::connections().cnnDest = dest.openAnother();
        }
        state::connections().bDestConnected = true;
        const int pid = state::connections()
                            .cnnDest->openRecordset(QStringLiteral("SELECT pg_backend_pid()"))
                            ->value(0)
                            .toInt();
        // Lost after the first statement of row 2 (its DICTION record).
        bool lost = false;
        ScopedStatementProbe probe([&] {
            if (lost || process.bar1.value() != 1)
                return;
            lost = true;
            if (relay)
                relay->stall();
            else
                other->execute(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid});
        });
        prompt.expectAny(platform::PromptAnswer::Ok);
        const auto shownBefore = prompt.shown().size();
        nameReport();

        run();
        probe.set({});

        ASSERT_EQ(prompt.shown().size(), shownBefore + 1);
        const platform::PromptRequest &box1 = prompt.shown().back();
        EXPECT_EQ(box1.icon, platform::PromptIcon::Critical);
        EXPECT_EQ(box1.title, QStringLiteral("Внимание!"));
        EXPECT_TRUE(box1.text.startsWith(QStringLiteral(
            "Потеряно соединение с сервером-приемником.\nобъект 'Должности', запись № 2.\n")))
            << box1.text.toStdString();
        EXPECT_TRUE(box1.text.endsWith(QStringLiteral("\nПроцесс конвертирования остановлен.")));
        const QString file = contentOf(name + ".txt");
        const QString line = QStringLiteral("Ошибка:Потеряно соединение с сервером-приемником "
                                            "(объект 'Должности', запись № 2): ");
        EXPECT_TRUE(file.contains(line)) << file.toStdString();
        if (c.cause == Cause::Stalled) {
            EXPECT_TRUE(file.endsWith(line + QStringLiteral("Сервер не ответил за 6 сек.: время "
                                                            "ожидания команды истекло, "
                                                            "соединение закрыто\n")))
                << file.toStdString();
        }
        EXPECT_TRUE(list.isChecked(0));
        EXPECT_TRUE(list.isChecked(1));
        EXPECT_EQ(object(post).Status(), 0);
        EXPECT_EQ(contentOf(QStringLiteral("Позже.txt")), QStringLiteral("<missing>"));
        EXPECT_EQ(object(later).Status(), 0);
        EXPECT_EQ(box.text(), QStringLiteral("Процесс конвертирования остановлен: потеряно "
                                             "соединение с сервером-приемником\n"
                                             "Должности: прочитано 4, записано 1, отказано 1, "
                                             "остановлен: потеряно соединение с "
                                             "сервером-приемником"));
        EXPECT_FALSE(state::connections().bDestConnected);
        EXPECT_FALSE(state::connections().cnnDest->isOpen());
        // Row 1 whole, row 2 absent.
        EXPECT_EQ(scalar("SELECT count(*) FROM diction d JOIN s_objects o ON o.link = d.object "
                         "WHERE o.code = 'REF_POST'")
                      .toInt(),
                  1);
        EXPECT_EQ(scalar("SELECT count(*) FROM convert_table WHERE i_object = ?", {name}).toInt(),
                  1);
        prompt.verifyDone();
    }
}

// The destination connection closed in the middle of the run (after row 1 was
// committed) is a lost connection where the routine meets it: one message
// naming row 2, no "Продолжить?" question, the object not marked and ticked.
TEST_F(RunDestinationTest, AConnectionClosedMidRunIsLostAndAskedOnce)
{
    writeSource(QStringLiteral("T"), {{"1", "один"}, {"2", "два"}, {"3", "три"}});
    const qint16 post = addPositions(QStringLiteral("Должности"));
    state::connections().cnnDest = dest.openAnother();
    form.onLoop = [&] {
        if (process.bar1.value() == 1 && state::connections().cnnDest->isOpen())
            state::connections().cnnDest->close();
    };
    prompt.expectAny(platform::PromptAnswer::Ok);
    nameReport();

    run();

    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_TRUE(prompt.shown().front().text.startsWith(QStringLiteral(
        "Потеряно соединение с сервером-приемником.\nобъект 'Должности', запись № 2.\n")))
        << prompt.shown().front().text.toStdString();
    EXPECT_EQ(object(post).Status(), 0);
    EXPECT_TRUE(list.isChecked(0));
    EXPECT_TRUE(box.text().startsWith(QStringLiteral(
        "Процесс конвертирования остановлен: потеряно соединение с сервером-приемником\n"
        "Должности: прочитано 3, записано 1, отказано 1, остановлен: ")))
        << box.text().toStdString();
    EXPECT_EQ(scalar("SELECT count(*) FROM convert_table WHERE i_object = 'Должности'").toInt(), 1);
}

// The connection lost at the commit of row 2 (the server session ends after the
// row's last statement): the message and the protocol name row 2, the row's
// lines carry no " OK! " and say it was rolled back, and row 2 is absent.
TEST_F(RunDestinationTest, AConnectionLostAtARowsCommitNamesThatRow)
{
    writeSource(QStringLiteral("T"), {{"1", "один"}, {"2", "два"}, {"3", "три"}});
    const QString name = QStringLiteral("Должности");
    const qint16 post = addPositions(name);
    auto other = dest.openAnother();
    state::connections().cnnDest = dest.openAnother();
    const int pid = state::connections()
                        .cnnDest->openRecordset(QStringLiteral("SELECT pg_backend_pid()"))
                        ->value(0)
                        .toInt();
    // Row 2 is in work while the bar shows 1; its second statement is its last.
    int statements = 0;
    ScopedStatementProbe probe([&] {
        if (process.bar1.value() == 1 && ++statements == 2)
            other->execute(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid});
    });
    prompt.expectAny(platform::PromptAnswer::Ok);
    nameReport();

    run();
    probe.set({});

    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_TRUE(prompt.shown().front().text.startsWith(QStringLiteral(
        "Потеряно соединение с сервером-приемником.\nобъект 'Должности', запись № 2.\n")))
        << prompt.shown().front().text.toStdString();
    const QString file = contentOf(name + ".txt");
    const int row2 = file.indexOf(QStringLiteral("Запись № 2\n"));
    ASSERT_GT(row2, 0) << file.toStdString();
    const QString rest = file.mid(row2);
    EXPECT_FALSE(rest.contains(QStringLiteral(" OK! "))) << file.toStdString();
    EXPECT_TRUE(rest.contains(QStringLiteral(
        "\n!!! Запись № 2 отменена: её изменения в приемнике не сохранены\n"
        "Ошибка:Потеряно соединение с сервером-приемником (объект 'Должности', запись № 2): ")))
        << file.toStdString();
    EXPECT_FALSE(file.contains(QStringLiteral("Запись № 3")));
    // Row 1 is whole, with its " OK! " lines; row 2 is absent.
    EXPECT_TRUE(file.left(row2).contains(QStringLiteral(" * Запись в CONVERT_TABLE [1] --> [1]\n OK! \n")));
    EXPECT_EQ(scalar("SELECT count(*) FROM convert_table WHERE i_object = ?", {name}).toInt(), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM diction d JOIN s_objects o ON o.link = d.object "
                     "WHERE o.code = 'REF_POST'")
                  .toInt(),
              1);
    EXPECT_EQ(object(post).Status(), 0);
}
