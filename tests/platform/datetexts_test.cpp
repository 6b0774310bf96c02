// Date texts as SQL Server reads them day first: every form it takes names the
// moment it would read, a two-digit year by the server's cutoff; a text it would
// refuse names no moment, so it is refused before anything is sent.
#include "platform/paramvalue.h"
#include "platform/recordset.h"
#include "platform/variantvalue.h"

#include <gtest/gtest.h>

TEST(DateTexts, EveryDayFirstFormNamesTheMomentTheServerReads)
{
    const struct {
        const char *text;
        const char *moment;  // as sent for a datetime; nullptr: no date
    } cases[] = {
        {"01.03.2024", "2024-03-01T00:00:00.000"},
        {"1.3.2024", "2024-03-01T00:00:00.000"},
        {"01.03.2024 12:34", "2024-03-01T12:34:00.000"},
        {"01.03.2024 7:05:09", "2024-03-01T07:05:09.000"},
        {"01.03.2024 12:34:56.1234567", "2024-03-01T12:34:56.123"},
        {"01/03/2024", "2024-03-01T00:00:00.000"},
        {"01-03-2024 23:59", "2024-03-01T23:59:00.000"},
        {"20240301", "2024-03-01T00:00:00.000"},
        {"20240301 12:34", "2024-03-01T12:34:00.000"},
        {"2024-03-01", "2024-03-01T00:00:00.000"},
        {"2024-03-01T12:34", "2024-03-01T12:34:00.000"},
        {"  01.03.24  ", "2024-03-01T00:00:00.000"},
        {"31.12.49", "2049-12-31T00:00:00.000"},
        {"01.01.50", "1950-01-01T00:00:00.000"},
        {"01/01/00", "2000-01-01T00:00:00.000"},
        {"29.02.24", "2024-02-29T00:00:00.000"},
        // Not dates: the server would refuse them too.
        {"29.02.23", nullptr},
        {"32.01.2024", nullptr},
        {"01.13.24", nullptr},
        {"01.03/2024", nullptr},
        {"01.03.124", nullptr},
        {"20241301", nullptr},
        {"2024030", nullptr},
        {"01.03.2024 24:00", nullptr},
        {"01.03.2024 12:60", nullptr},
        {"01.03.2024 12:34:60", nullptr},
        {"01.03.2024T12:34", nullptr},
        {"", nullptr},
    };
    const platform::ParameterType datetime{QStringLiteral("D"), platform::adDate};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        if (!c.moment) {
            EXPECT_FALSE(platform::readMoment(text).has_value());
            EXPECT_THROW(platform::sqlServerDateText(text, datetime), platform::AppError);
            continue;
        }
        ASSERT_TRUE(platform::readMoment(text).has_value());
        EXPECT_EQ(platform::sqlServerDateText(text, datetime), QString::fromLatin1(c.moment));
    }
}
