// An object's clearing is done whole before row 1 or not at all: another session
// holds a row lock on one old record, so a statement of the clearing is
// cancelled by the command time-out. The whole clearing is rolled back, the
// object stops without adding a row, and the protocol and the closing text say
// so; once the lock is gone the clearing is done and no old row stays.
#include "runtruthfixture.h"

using platform::PromptAnswer;

namespace {

// The 2 in this text is the time-out in seconds that the test sets with setCommandTimeout(2), so
// the two have to change together.
const QString kCancelled = QStringLiteral("Время ожидания команды истекло (2 сек.)");

struct ClearingCase {
    const char *label;
    QString kind;
    QString code;
    quint8 mode;
    // Run in the order listed: in the dictionary cases the second statement takes its LINK values
    // from the DICTION rows the first one added.
    QStringList oldRows;  // statements adding the old rows
    QString locked;       // the table one old record of which is locked
    // Each entry is the tail of a query, a table name with an optional WHERE. It must match
    // exactly two old rows, since the test expects 2 after the failed clearing and 0 after the
    // successful one.
    QStringList counted;  // the old rows, each counted
    // Used in both the protocol line and the question, so one value checks both texts.
    QString failedStep;   // "удалении из G_PROV"
    // Also decides whether an answer is scripted. The title can differ from the failed step: the
    // accounts case fails on S_ACCOUNTS but asks under "Добавление в ACCOUNTS".
    QString title;        // the title of the question asked; empty: none
};

}  // namespace

TEST_F(RunTruthTest, FailedClearingIsUndoneWholeAndStopsItsObject)
{
    // The dictionary cases repeat this name as a literal in their SQL, as i_object of the key map,
    // so a new name has to be put there too.
    const QString name = QStringLiteral("Объект");
    const ClearingCase cases[] = {
        {"dictionary, mode 0", "Cправочники подсистемы Брастин", "REF_POST", 0,
         {"INSERT INTO diction (object, code, name) VALUES (100, 'o1', 'старая'), "
          "(100, 'o2', 'старая')",
          "INSERT INTO convert_table (link, object_code, i_object) "
          "SELECT link, 'REF_POST', 'Объект' FROM diction WHERE object = 100"},
         "diction", {"diction WHERE object = 100", "convert_table WHERE object_code = 'REF_POST'"},
         "удалении из DICTION", "Добавление в DICTION"},
        {"dictionary, mode 1, its key map locked", "Cправочники подсистемы Брастин", "REF_POST", 1,
         {"INSERT INTO diction (object, code, name) VALUES (100, 'o1', 'старая'), "
          "(100, 'o2', 'старая')",
          "INSERT INTO convert_table (link, object_code, i_object) "
          "SELECT link, 'REF_POST', 'Объект' FROM diction WHERE object = 100"},
         "convert_table", {"diction WHERE object = 100", "convert_table WHERE i_object = 'Объект'"},
         "удалении из CONVERT_TABLE", "Добавление в DICTION"},
        {"postings", "Операции (проводки)", "G_PROV", 0,
         {"INSERT INTO g_prov (object, nameoper) VALUES (3, 'старая'), (3, 'старая')"}, "g_prov",
         {"g_prov"}, "удалении из G_PROV", ""},
        {"SQL table", "Таблицы SQL Server", "POSTS", 0,
         {"INSERT INTO posts (code, name) VALUES ('o1', 'старая'), ('o2', 'старая')"}, "posts",
         {"posts"}, "удалении из POSTS", ""},
        {"staff", "Штатное расписание (STAFF)", "STAFF_HEAD", 0,
         {"INSERT INTO staff_head (oklad) VALUES (1), (2)"}, "staff_head", {"staff_head"},
         "удалении из STAFF_HEAD", ""},
        {"balances", "Остатки по счетам (REST)", "Аналитические остатки", 0,
         {"INSERT INTO saldo (account_link) VALUES (1), (2)"}, "saldo", {"saldo"},
         "удалении из SALDO", "Добавление в SALDO"},
        {"payroll", "Таблицы ", "PAYS_EMPL", 0, {"INSERT INTO pays_empl (summa) VALUES (1), (2)"},
         "pays_empl", {"pays_empl"}, "удалении из PAYS_EMPL", ""},
        {"accounts", "План счетов (ACCOUNTS)", "Субсчета", 0,
         {"INSERT INTO s_accounts (code) VALUES ('a'), ('b')"}, "s_accounts", {"s_accounts"},
         "удалении из S_ACCOUNTS", "Добавление в ACCOUNTS"},
        {"orders, the headers locked", "Приказы Брастин", "ITEM_MOVE", 0,
         {"INSERT INTO item_move (active) VALUES (1), (1)",
          "INSERT INTO orders (type) VALUES (1), (1)"},
         "orders", {"item_move WHERE active = 1", "orders WHERE type = 1"}, "удалении из ORDERS",
         ""},
    };
    // The lock is released only after run() returns, so without a time-out the blocked statement
    // would wait for it forever.
    dest.connection->setCommandTimeout(2);
    for (const ClearingCase &c : cases) {
        SCOPED_TRACE(c.label);
        ScriptedPrompt asked;
        // The cases share one destination, so rows left by the previous case would spoil the
        // counts.
        exec("DELETE FROM convert_table");
        for (const char *table : {"diction", "g_prov", "posts", "staff_head", "saldo",
                                     "pays_empl", "s_accounts", "item_move", "orders"})
            exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        for (const QString &sql : c.oldRows)
            exec(sql);
        // Two new rows are there to be read, so "прочитано 2, записано 0" shows that the object
        // stopped before adding either.
        writeSource(QStringLiteral("T"), {{"1", "новая 1"}, {"2", "новая 2"}});
        // Slot 0 is kept, so the object added next takes index 1, the one whose Status() is read
        // below.
        state::schema().IObjects.resize(1);
        list.clear();
        addPlain(name, c.kind, c.code, c.mode);

        auto locker = dest.openAnother();
        // With auto-commit on, the row lock would end with the SELECT itself; here it lasts until
        // rollbackWork().
        locker->setAutoCommit(false);
        locker->openRecordset(QStringLiteral("SELECT link FROM ") + c.locked
                              + QStringLiteral(" ORDER BY link LIMIT 1 FOR UPDATE"));
        // Yes agrees to go on with the next object. There is none, so the run ends as "завершен с
        // ошибками" and not as stopped.
        if (!c.title.isEmpty())
            asked.expectAny(PromptAnswer::Yes);
        run();
        // Has to come before the second run, whose clearing would otherwise meet the same lock.
        locker->rollbackWork();
        locker.reset();

        for (const QString &counted : c.counted)
            EXPECT_EQ(count(counted), 2) << counted.toStdString();
        // This check and the next look for a half-done clearing from both sides: a DICTION record
        // without its key map row, then a key map row without its record. They matter for the
        // dictionary cases; in the others both tables are empty.
        EXPECT_EQ(count("diction d WHERE d.object = 100 AND NOT EXISTS "
                        "(SELECT 1 FROM convert_table c WHERE c.link = d.link)"),
                  0);
        EXPECT_EQ(count("convert_table c WHERE NOT EXISTS "
                        "(SELECT 1 FROM diction d WHERE d.link = c.link)"),
                  0);
        const QString file = contentOf(name + ".txt");
        // For the postings case this gives "Сбой при удалении из G_PROV: Время ожидания команды
        // истекло (2 сек.)".
        const QString failure = QStringLiteral("Сбой при ") + c.failedStep + QStringLiteral(": ")
                                + kCancelled;
        // Matching the end of the file also proves that nothing was written to the protocol after
        // the clearing was undone.
        EXPECT_TRUE(file.endsWith(failure + QStringLiteral(
                                                "\n!!! Очистка не выполнена: её изменения "
                                                "отменены, объект остановлен без добавления "
                                                "записей\n")))
            << file.toStdString();
        // The object is not processed: no relation of it runs on the old rows.
        EXPECT_EQ(state::schema().object(1).Status(), 0);
        // Nothing of the clearing reads as done.
        EXPECT_FALSE(file.contains(QStringLiteral("зап. удалено"))) << file.toStdString();
        EXPECT_FALSE(file.contains(QStringLiteral("зап. обновлено"))) << file.toStdString();
        EXPECT_FALSE(file.contains(QStringLiteral("Запись № "))) << file.toStdString();
        // The two source rows count as read but not as refused, because neither was tried.
        EXPECT_EQ(closing(), QStringLiteral("Процесс конвертирования завершен с ошибками: "
                                            "остановлено объектов - 1\n")
                                 + name
                                 + QStringLiteral(": прочитано 2, записано 0, отказано 0, "
                                                  "остановлен: очистка не выполнена"));
        if (!c.title.isEmpty()) {
            // An assertion, because first() below needs a non-empty list.
            ASSERT_EQ(asked.shown().size(), 1);
            // The same failure as in the protocol, but with a line break after the colon instead
            // of a space.
            EXPECT_EQ(asked.shown().first().text,
                      QStringLiteral("Сбой при ") + c.failedStep + QStringLiteral(":\n")
                          + kCancelled
                          + QStringLiteral("\nОчистка не выполнена, объект остановлен.\n"
                                           "Продолжить со следующего объекта?"));
            EXPECT_EQ(asked.shown().first().title, c.title);
        }
        asked.verifyDone();

        // Without the lock the clearing is done whole: no old row stays.
        writeSource(QStringLiteral("T"), {});
        // The source is now empty, so the zero counts below can't be disturbed by newly added
        // rows, which could match the same conditions.
        list.clear();
        state::schema().IObjects.resize(1);
        addPlain(name, c.kind, c.code, c.mode);
        run();
        for (const QString &counted : c.counted)
            EXPECT_EQ(count(counted), 0) << counted.toStdString();
        EXPECT_EQ(closing(), QStringLiteral("Процесс конвертирования завершен\n") + name
                                 + QStringLiteral(": прочитано 0, записано 0, отказано 0"));
    }
}
