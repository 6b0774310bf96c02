// Opening a schema while connected to a destination: a connection to another
// destination than the schema names is closed and the schema's own is offered.
#include "fixture.h"

#include "engine/sourcereader.h"
#include "platform/connection.h"
#include "platform/prompt.h"
#include "schema/decl.h"
#include "schema/shemaload.h"
#include "scratchdestination.h"
#include "scriptedprompt.h"

using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;
using platform::PromptRequest;

namespace {

// Asks the server which database the connection is attached to, so the test compares the real
// connection with the settings. A null connection gives a null string.
QString databaseOf(const std::shared_ptr<platform::Connection> &cnn)
{
    if (!cnn)
        return QString();
    auto rs = cnn->openRecordset(QStringLiteral("SELECT current_database()"));
    return rs->value(0).toString();
}

}  // namespace

TEST_F(SchemaFileTest, SchemaOfAnotherDestinationDropsTheOpenConnection)
{
    ScratchDestination a(QStringLiteral("tmpl_model"));
    ScratchDestination b(QStringLiteral("tmpl_model"));
    // Both databases are needed: with one alone there is no other destination to switch from.
    if (!a.available() || !b.available())
        GTEST_SKIP() << a.skipReason().toStdString();
    ConnectionState &c = state::connections();
    // Changes the settings in memory only; c.cnnDest stays as it was until a connect or a load
    // touches it.
    auto useDatabase = [&](const ScratchDestination &dest) {
        c.strDestServer = dest.dsn;
        c.strDestDatabase = dest.databaseName;
        c.bDestWinAuth = false;
        c.strDestUser.clear();
        c.strDestPassword.clear();
    };
    const QString path = file(QStringLiteral("b.mdb"));
    buildFixtureSchema(QStringLiteral("Схема Б"));
    // B's settings must be in place before the save, because the saved schema takes its
    // destination from them.
    useDatabase(b);
    saveAsNew(path);
    // The settings are read when the hook runs, not when it is set. During LoadShema they are
    // already those of the opened schema, so a Yes connects to B although memory held A before.
    hooks.onConnect = [&] {
        return ConnectSqlServer(c.strDestServer, c.strDestDatabase, c.bDestWinAuth, c.cnnDest,
                                c.strDestUser, c.strDestPassword);
    };
    const PromptRequest question{
        QStringLiteral("Соединение с сервером не установлено. Попытаться установить соединение "
                       "по текущим настройкам схемы"),
        QStringLiteral("Проверка соединения"), PromptIcon::Question, PromptButtons::YesNo};

    // The two answers share the file but not the state: the second pass puts A's settings and an
    // open A connection back first.
    for (const PromptAnswer answer : {PromptAnswer::Yes, PromptAnswer::No}) {
        // Connected to database A with A's settings in memory.
        useDatabase(a);
        c.cnnDest = a.openAnother();
        c.bDestConnected = true;
        ASSERT_EQ(databaseOf(c.cnnDest), a.databaseName);
        ScriptedPrompt prompt;
        prompt.expect(question, answer);
        dialog.answers = {path};
        chooser.choose = QStringLiteral("Схема Б");
        ASSERT_TRUE(LoadShema(dialog));
        prompt.verifyDone();
        EXPECT_EQ(c.strDestDatabase, b.databaseName);
        if (answer == PromptAnswer::Yes) {
            EXPECT_TRUE(c.bDestConnected);
            EXPECT_EQ(databaseOf(c.cnnDest), b.databaseName);
        } else {
            // With No the connection to A must be gone as well. Kept open, it would leave B's
            // settings paired with A's database.
            EXPECT_FALSE(c.bDestConnected);
            EXPECT_EQ(c.cnnDest, nullptr);
        }
    }
}
