// ShortPath keeps a path up to n characters and shortens a longer one to "..." and its tail.
#include "platform/shortpath.h"
#include "testutil.h"

#include <gtest/gtest.h>

// Compares ShortPath's result with the expected text for paths shorter than, equal to and longer
// than n, and for n of zero.
TEST(ShortPath, BelowAtAndAboveTheLength)
{
    // Exactly 67 characters; the closing y shows that the end of the path is kept.
    const QString tail67 = QString(66, QLatin1Char('x')) + QLatin1Char('y');
    const struct {
        const char *name;
        QString path;
        qint16 n;
        // The dots come on top of n: 68 characters cut at 67 give 70, and n of 0 leaves only
        // "...".
        QString expected;
    } cases[] = {
        {"below", QStringLiteral("/data/схема.mdb"), 67, QStringLiteral("/data/схема.mdb")},
        {"empty", QString(), 67, QString()},
        {"at", tail67, 67, tail67},
        {"one_above", QStringLiteral("/") + tail67, 67, QStringLiteral("...") + tail67},
        {"above", QStringLiteral("/home/operator") + tail67, 67, QStringLiteral("...") + tail67},
        {"short_n", QStringLiteral("/home/operator/a.mdb"), 5, QStringLiteral("...a.mdb")},
        {"zero_n", QStringLiteral("a"), 0, QStringLiteral("...")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShortPath(c.path, c.n), c.expected);
    }
}
