// A write session of a run on PostgreSQL is bounded in time idle in a
// transaction: when the program behind it is gone (a half-open network), the
// server ends the session and lets go of its locks, so the next run's clearing
// does not wait on them. Sessions that only read keep the server's setting.
#include "platform/apperror.h"
#include "platform/odbcconnection.h"
#include "scratchdestination.h"

#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

using namespace platform;

namespace {

QString scalarText(OdbcConnection &cnn, const QString &sql, const QVariantList &params = {})
{
    auto rows = cnn.openRecordset(sql, params);
    return rows->eof() ? QString() : rows->value(0).toString();
}

}  // namespace

TEST(IdleTransaction, AWriteSessionCarriesTheBound)
{
    ScratchDestination dest;
    if (!dest.available())
        GTEST_SKIP() << dest.skipReason().toStdString();
    struct Case {
        const char *label;
        bool writes;    // autocommit turned off, as a run's rows are written
        int limit;      // 0: the default
        QString shown;  // SHOW idle_in_transaction_session_timeout
    } cases[] = {
        {"reads only", false, 0, QStringLiteral("0")},
        {"writes", true, 0, QStringLiteral("10min")},
        {"writes, own limit", true, 3, QStringLiteral("3s")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        auto cnn = dest.openAnother();
        EXPECT_EQ(cnn->idleTransactionLimit(), kIdleTransactionLimit);
        if (c.limit > 0)
            cnn->setIdleTransactionLimit(c.limit);
        if (c.writes) {
            cnn->setAutoCommit(false);
            // Also after the work it bounded is committed and rolled back.
            cnn->execute(QStringLiteral("SELECT 1"));
            cnn->commitWork();
            cnn->rollbackWork();
        }
        EXPECT_EQ(scalarText(*cnn, QStringLiteral("SHOW idle_in_transaction_session_timeout")),
                  c.shown);
    }
}

// A session idle in a transaction longer than its bound is ended by the server:
// its row lock goes, and the session's next statement finds it lost.
TEST(IdleTransaction, TheServerEndsASessionIdleInATransactionPastItsBound)
{
    ScratchDestination dest;
    if (!dest.available())
        GTEST_SKIP() << dest.skipReason().toStdString();
    dest.connection->execute(
        QStringLiteral("INSERT INTO diction (object, code, name) VALUES (100, '01', 'Бухгалтер')"));
    const int link = scalarText(*dest.connection, QStringLiteral("SELECT max(link) FROM diction")).toInt();
    ASSERT_GT(link, 0);

    auto cnn = dest.openAnother();
    cnn->setIdleTransactionLimit(1);
    cnn->setAutoCommit(false);
    const QString pid = scalarText(*cnn, QStringLiteral("SELECT pg_backend_pid()"));
    cnn->execute(QStringLiteral("UPDATE diction SET name = 'Кассир' WHERE link = ?"), {link});

    // The server, not the program, ends it: wait for the session to go.
    auto other = dest.openAnother();
    const QString sessions = QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ?");
    QDeadlineTimer deadline(60000);
    while (scalarText(*other, sessions, {pid.toInt()}) != QStringLiteral("0")
           && !deadline.hasExpired())
        QThread::msleep(50);
    ASSERT_EQ(scalarText(*other, sessions, {pid.toInt()}), QStringLiteral("0"));

    // Its lock went with it, and so did its uncommitted work.
    other->execute(QStringLiteral("SET lock_timeout = 5000"));
    other->execute(QStringLiteral("UPDATE diction SET name = 'Экономист' WHERE link = ?"), {link});
    EXPECT_EQ(scalarText(*other, QStringLiteral("SELECT name FROM diction WHERE link = ?"), {link}),
              QStringLiteral("Экономист"));
    EXPECT_THROW(cnn->execute(QStringLiteral("SELECT 1")), ConnectionLostError);
}
