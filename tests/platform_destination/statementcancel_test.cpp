// A statement past its command time-out on a server that is alive but busy (here
// waiting on a lock another session holds): the statement is cancelled on the
// server, the call fails with the time-out text as an ordinary failure, and the
// connection goes on. The limit comes from the program's settings file.
#include "engine/cconvert.h"
#include "engine/enginestate.h"
#include "engine/preparecommands.h"
#include "platform/apperror.h"
#include "platform/command.h"
#include "platform/odbcconnection.h"
#include "schema/decl.h"
#include "scratchdestination.h"
#include "testutil.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace platform;

namespace {

// The program's settings file, in a scratch folder, with CommandTimeout set.
class ScratchSettings {
public:
    explicit ScratchSettings(const QString &commandTimeout)
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
        QSettings settings(QSettings::IniFormat, QSettings::UserScope,
                           QCoreApplication::applicationName());
        settings.beginGroup(QStringLiteral("Settings"));
        if (!commandTimeout.isNull())
            settings.setValue(QStringLiteral("CommandTimeout"), commandTimeout);
        settings.sync();
    }

private:
    QTemporaryDir m_dir;
};

QString scalarText(OdbcConnection &cnn, const QString &sql, const QVariantList &params = {})
{
    auto rows = cnn.openRecordset(sql, params);
    return rows->eof() ? QString() : rows->value(0).toString();
}

}  // namespace

TEST(StatementCancel, CommandTimeoutComesFromTheSettingsFile)
{
    struct Case {
        const char *label;
        QString stored;  // null: no key
        int expected;
    } cases[] = {
        {"no key", QString(), kDefaultCommandTimeout},
        {"raised", "120", 120},
        {"blanks around", " 600 ", 600},
        {"not a number", "long", kDefaultCommandTimeout},
        {"zero", "0", kDefaultCommandTimeout},
        {"negative", "-5", kDefaultCommandTimeout},
        {"fraction", "2.5", kDefaultCommandTimeout},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ScratchSettings settings(c.stored);
        EXPECT_EQ(configuredCommandTimeout(), c.expected);
    }
}

TEST(StatementCancel, AStepPastTheLimitIsCancelledAndTheConnectionGoesOn)
{
    ScratchDestination dest;
    if (!dest.available())
        GTEST_SKIP() << dest.skipReason().toStdString();
    ScratchSettings settings(QStringLiteral("2"));

    state::engine().objConvert = std::make_shared<cConvert>();
    PrepareConvertOnce();
    ASSERT_TRUE(state::engine().bCommandsPrepared);
    dest.connection->execute("INSERT INTO diction (object, code, name) VALUES (100, '01', 'Бухгалтер')");
    const int link = scalarText(*dest.connection, "SELECT max(link) FROM diction").toInt();
    ASSERT_GT(link, 0);

    // Each case: what the other session locks, and the step that then waits for it.
    struct Case {
        const char *label;
        QString lock;
        std::function<void(const std::shared_ptr<OdbcConnection> &, const QString &)> step;
        QString written;  // a statement counting what the step wrote, given its name
    } cases[] = {
        {"statement on a locked row",
         QStringLiteral("SELECT link FROM diction WHERE link = %1 FOR UPDATE").arg(link),
         [link](const std::shared_ptr<OdbcConnection> &cnn, const QString &name) {
             cnn->execute("UPDATE diction SET name = ? WHERE link = ?", {name, link});
         },
         QStringLiteral("SELECT count(*) FROM diction WHERE link = %1 AND name = ?").arg(link)},
        {"procedure command on a locked table", "LOCK TABLE diction IN EXCLUSIVE MODE",
         [](const std::shared_ptr<OdbcConnection> &cnn, const QString &name) {
             Command &cmd = state::engine().objConvert->cmdInsertToDiction();
             cmd.activeConnection = cnn;
             cmd.setValue("NAME", name);
             cmd.setValue("OBJECT", "REF_POST");
             cmd.setValue("CODE", "02");
             cmd.setValue("BEGINDATE", QVariant());
             cmd.setValue("ENDDATE", QVariant());
             cmd.execute();
         },
         "SELECT count(*) FROM diction WHERE code = '02' AND name = ?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        auto cnn = dest.openAnother();
        ASSERT_EQ(cnn->commandTimeout(), 2);
        // As a run writes rows: each row's writes in a transaction of their own.
        cnn->setAutoCommit(false);

        auto blocker = dest.openAnother();
        blocker->setAutoCommit(false);
        blocker->execute(c.lock);
        try {
            c.step(cnn, QStringLiteral("Кассир"));
            ADD_FAILURE() << "the step did not fail";
        } catch (const ConnectionLostError &error) {
            ADD_FAILURE() << "the connection was given up: " << error.description().toStdString();
        } catch (const AppError &error) {
            EXPECT_EQ(error.description(), QStringLiteral("Время ожидания команды истекло (2 сек.)"));
        }
        EXPECT_FALSE(cnn->timedOut());
        EXPECT_TRUE(cnn->isOpen());
        EXPECT_FALSE(cnn->isDead());
        // The server no longer runs the statement: nothing waits for the lock.
        EXPECT_EQ(scalarText(*blocker, "SELECT count(*) FROM pg_stat_activity "
                                       "WHERE datname = current_database() "
                                       "AND wait_event_type = 'Lock'"),
                  "0");
        blocker->commitWork();
        blocker->setAutoCommit(true);

        // The next row goes through on the same connection and is committed.
        c.step(cnn, QStringLiteral("Экономист"));
        cnn->commitWork();
        EXPECT_EQ(scalarText(*blocker, c.written, {QStringLiteral("Кассир")}), "0");
        EXPECT_EQ(scalarText(*blocker, c.written, {QStringLiteral("Экономист")}), "1");
    }
}
