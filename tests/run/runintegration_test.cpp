// A run against a scratch destination with the converter's server part: the
// engine's own routines, the workflow event and the protocol files together.
#include "runfixture.h"

#include "engine/cconvert.h"
#include "engine/preparecommands.h"
#include "engine/runheader.h"
#include "scratchdestination.h"

// Runs the engine against a scratch database and checks what a run leaves behind: destination
// rows, the workflow event, the protocol files and the text of the message box. The fixture adds a
// live destination and prepared conversion commands to RunTest; the tests that need no server use
// RunTest or no fixture. A destination test prepares its data, calls nameReport() and then run(),
// and reads the outcome back through scalar() and contentOf().
class RunDestinationTest : public RunTest {
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        m_routineOverride.set({});
        m_relateOverride.set({});
        // GTEST_SKIP returns from SetUp at once, so nothing below touches a missing server, and
        // the test body is not run either.
        if (!dest.available())
            GTEST_SKIP() << dest.skipReason().toStdString();
        dest.makeCurrent();
        state::engine().objConvert = std::make_shared<cConvert>();
        // Needs the destination current and a new converter in place. The fatal assertion after it
        // keeps a test from starting a run without prepared commands.
        PrepareConvertOnce();
        ASSERT_TRUE(state::engine().bCommandsPrepared);
    }

    QVariant scalar(const QString &sql, const QVariantList &params = {})
    {
        // A query without rows gives an invalid QVariant, which toInt() turns into 0, so a missing
        // row shows up as a failed comparison.
        auto rs = dest.connection->openRecordset(sql, params);
        return rs->eof() ? QVariant() : rs->value(0);
    }

    ScratchDestination dest;
};

TEST_F(RunDestinationTest, DictionaryObjectIsConvertedAndItsEventRaised)
{
    // The apostrophes would end an SQL literal early, so the checks below bind the name as a
    // parameter.
    const QString name = QStringLiteral("Должности 'основные'");
    const qint16 post = addObject(name, QStringLiteral("Cправочники подсистемы Брастин"),
                                  QStringLiteral("REF_POST"));
    object(post).setOptions(1, true);  // one record per code
    object(post).fieldRef(1).CODE = QStringLiteral("CODE");
    object(post).fieldRef(2).CODE = QStringLiteral("NAME");
    nameReport();

    run();

    EXPECT_EQ(object(post).Status(), 1);
    // Two records have to show up alike in diction, in convert_table and in the "(2 зап.)" of the
    // protocol file.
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
    EXPECT_EQ(box.text(), QStringLiteral("Процесс конвертирования завершен"));
}

TEST(RunHeaderTest, StartTimeIsWrittenWithTheRussianMonth)
{
    struct Case {
        QDateTime when;
        const char *text;
    };
    // Hours, minutes and days are padded to two digits: 7:04 on the 5th becomes "07:04, 05-".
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
        // PostgreSQL stores 'D' for a disabled trigger and 'O' for one enabled in the ordinary
        // way.
        return scalar("SELECT tgenabled FROM pg_trigger WHERE tgname = 's_accounts_changed'")
            .toString();
    };
    dest.connection->execute("ALTER TABLE s_accounts DISABLE TRIGGER ALL");
    // Were the trigger still on here, the "O" expected after the run would prove nothing.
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
    // Holds only if this run began its report anew, as the first run's notice names S_ACCOUNTS.
    EXPECT_FALSE(contentOf("report.txt").contains("S_ACCOUNTS"));
    EXPECT_EQ(triggers(), "O");
}
