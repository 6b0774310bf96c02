// A clearing whose COMMIT reached the server but whose answer never came, while
// another session added a row the clearing's condition takes: the run asks the
// destination, and the other session's row is not taken for an old one. Where
// the old rows are keyed by a growing LINK, the clearing is found done; where
// they are not, nothing tells the rows apart, and the run says it does not know.
#include "runtruthfixture.h"

#include "engine/cconvert.h"
#include "engine/enginestate.h"
#include "stallingrelay.h"

using platform::PromptAnswer;

namespace {

struct WitnessCase {
    const char *label;
    QString kind;
    QString code;
    QString itemName;
    QList<EditorMapping> mappings;
    QStringList oldRows;  // statements adding the old rows
    QString old;          // the old rows the clearing takes ("diction WHERE ...")
    QString added;        // the other session's row, added once the old rows are taken
    QString addedRow;     // that row ("diction WHERE ...")
    QString told;         // what the message says of the clearing
};

}  // namespace

TEST_F(RunTruthTest, AClearingIsNotUndoneByARowAnotherSessionAdds)
{
    const QString name = QStringLiteral("Объект");
    const QString unknownPosts = QStringLiteral(
        "не известно, выполнена ли очистка: проверьте в приемнике записи, которые удаляет "
        "очистка (удалении из posts)");
    const WitnessCase cases[] = {
        {"dictionary", ObjectGroup::Brastin, "REF_POST", "Должности",
         {{"DICT_CODE", "CODE", prCode}, {"DICT_NAME", "NAME", prName}},
         {"INSERT INTO diction (object, code, name) VALUES (100, 'o1', 'старая'), "
          "(100, 'o2', 'старая')"},
         "diction WHERE object = 100 AND name = 'старая'",
         "INSERT INTO diction (object, code, name) VALUES (100, 'n1', 'чужая')",
         "diction WHERE object = 100 AND name = 'чужая'",
         "приемник проверен: очистка выполнена"},
        {"postings", ObjectGroup::Postings, "G_PROV", "Операции по бухгалтерскому учету",
         {{"NUMBER", "CODE"}},
         {"INSERT INTO g_prov (object, nameoper) VALUES (3, 'старая'), (3, 'старая')"},
         "g_prov WHERE nameoper = 'старая'",
         "INSERT INTO g_prov (object, nameoper) VALUES (3, 'чужая')",
         "g_prov WHERE nameoper = 'чужая'", "приемник проверен: очистка выполнена"},
        {"orders", ObjectGroup::Orders, "ITEM_MOVE", "ITEM_MOVE", {{"NUMBER", "CODE"}},
         {"INSERT INTO item_move (active, note) VALUES (1, 'старая'), (1, 'старая')"},
         "item_move WHERE active = 1 AND note = 'старая'",
         "INSERT INTO item_move (active, note) VALUES (1, 'чужая')",
         "item_move WHERE active = 1 AND note = 'чужая'", "приемник проверен: очистка выполнена"},
        {"SQL table", ObjectGroup::SqlTables, "posts", "posts",
         {{"CODE", "CODE"}, {"NAME", "NAME"}},
         {"INSERT INTO posts (code, name) VALUES ('o1', 'старая'), ('o2', 'старая')"},
         "posts WHERE name = 'старая'", "INSERT INTO posts (code, name) VALUES ('n1', 'чужая')",
         "posts WHERE name = 'чужая'", unknownPosts},
    };
    writeSource(QStringLiteral("T"), {});
    for (const WitnessCase &c : cases) {
        SCOPED_TRACE(c.label);
        process = RecordingProcessWindow();
        for (const char *table : {"convert_table", "diction", "g_prov", "posts", "item_move",
                                  "orders"})
            exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        for (const QString &sql : c.oldRows)
            exec(sql);
        state::schema().IObjects.resize(1);
        list.clear();
        const qint16 index = makeEditorObject(
            {name, {QDir(sourceFolder()).filePath(QStringLiteral("T.dbf"))}, c.kind, c.code, 0,
             c.itemName, c.mappings, {}});
        object(index).setCMode(0);

        StallingRelay relay;
        if (!relay.available())
            GTEST_SKIP() << relay.skipReason().toStdString();
        auto victim =
            platform::openDestination(relay.dsn(), dest.databaseName, false, QString(), QString());
        victim->setCommandTimeout(1);
        state::connections().cnnDest = victim;
        state::connections().bDestConnected = true;
        ScriptedPrompt asked;
        asked.expectAny(PromptAnswer::Ok);
        {
            // The next COMMIT, the clearing's, goes out and its answer is lost. Once
            // the clearing holds the old rows (a reader that skips locked rows finds
            // none of them), another session adds its row and commits.
            bool armed = false;
            bool added = false;
            bool inProbe = false;
            ScopedStatementProbe probe([&] {
                if (inProbe)
                    return;
                inProbe = true;
                if (!armed) {
                    armed = true;
                    relay.stallAfterCommit(1);
                } else if (!added
                           && count(QStringLiteral("(SELECT 1 FROM ") + c.old
                                    + QStringLiteral(" FOR UPDATE SKIP LOCKED) free"))
                                  == 0) {
                    added = true;
                    exec(c.added);
                }
                inProbe = false;
            });
            run();
            EXPECT_TRUE(added);
        }
        state::connections().cnnDest = dest.connection;
        victim.reset();

        // The old rows are gone, the other session's row stays.
        EXPECT_EQ(count(c.old), 0);
        EXPECT_EQ(count(c.addedRow), 1);
        ASSERT_EQ(asked.shown().size(), 1);
        const QString shown = asked.shown().first().text;
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Потеряно соединение с сервером-приемником.\n"
                                                    "объект 'Объект', очистка.\n")))
            << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral(". Ответ на COMMIT не получен; ") + c.told
                                   + QStringLiteral("\nПроцесс конвертирования остановлен.")))
            << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("не выполнена"))) << shown.toStdString();
        EXPECT_FALSE(closing().contains(QStringLiteral("не выполнена"))) << closing().toStdString();
        EXPECT_EQ(closing(), QStringLiteral("Процесс конвертирования остановлен: потеряно "
                                            "соединение с сервером-приемником\nОбъект: прочитано "
                                            "0, записано 0, отказано 0, остановлен: потеряно "
                                            "соединение с сервером-приемником"));
    }
}
