// A lost session is ended by its id and the moment it began: a session that has
// the id but began at another moment (the id reused by the server) is another
// session and stays; the one named is gone, so its commit can no longer land.
#include "platform/apperror.h"
#include "platform/odbcconnection.h"
#include "scratchdestination.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(SessionEnd, OnlyTheSessionThatBeganThenIsEnded)
{
    ScratchDestination dest;
    if (!dest.available())
        GTEST_SKIP() << dest.skipReason().toStdString();
    struct Case {
        const char *label;
        qint64 startedShift;  // added to the session's own start
        bool ended;
    };
    const Case cases[] = {
        {"the session itself", 0, true},
        {"its id, begun a second earlier", -1000, false},
        {"its id, begun a millisecond later", 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        auto victim = dest.openAnother();
        const SessionKey own = victim->sessionKey();
        ASSERT_TRUE(own.known());
        auto ender = dest.openAnother();
        // Either way the session named is not there afterwards.
        EXPECT_TRUE(ender->endSession({own.id, own.started + c.startedShift}, 2));
        const QString present = dest.rows(QStringLiteral("SELECT count(*) FROM pg_stat_activity "
                                                         "WHERE pid = ?"),
                                          {own.id})
                                    .value(0);
        EXPECT_EQ(present, c.ended ? QStringLiteral("0") : QStringLiteral("1"));
        if (c.ended)
            EXPECT_THROW(victim->execute(QStringLiteral("SELECT 1")), ConnectionLostError);
        else
            EXPECT_NO_THROW(victim->execute(QStringLiteral("SELECT 1")));
    }
}
