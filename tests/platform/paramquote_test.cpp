// A value refused as a command parameter is quoted in the message (and so in
// the run's question and protocol line) to at most 300 characters, with its
// length when it was longer.
#include "platform/paramvalue.h"
#include "platform/recordset.h"

#include <gtest/gtest.h>

using platform::ParameterType;

// Passes values that don't fit their declared parameter to toParameterValue and compares the whole
// text of the AppError it throws. The rows cover text over the declared size, a non-number and a
// non-date. An over-long text always has its length stated, while the other two messages give it
// only when the quote was cut.
TEST(ParameterMessages, LongValuesAreQuotedShortWithTheirLength)
{
    // The longest value still quoted whole. One more character, as in the 301 row, adds "..."
    // inside the quotes and the length after them.
    const QString x300(300, QLatin1Char('x'));
    const struct {
        const char *name;
        QVariant value;
        // Parameter name, type and, for the text rows, the size: 30 here, so even the 300
        // characters quoted whole are refused.
        ParameterType declared;
        QString message;
    } cases[] = {
        {"text too long", QString(100000, QLatin1Char('x')),
         {QStringLiteral("CODE"), platform::adVarChar, 30},
         QStringLiteral("Параметр CODE: значение длиннее 30 симв. (100000): \"") + x300 +
             QStringLiteral("...\"")},
        {"text too long, quoted whole", x300, {QStringLiteral("CODE"), platform::adVarChar, 30},
         QStringLiteral("Параметр CODE: значение длиннее 30 симв. (300): \"") + x300 +
             QLatin1Char('"')},
        {"not a number", x300 + QLatin1Char('x'), {QStringLiteral("N"), platform::adInteger},
         QStringLiteral("Параметр N: значение \"") + x300 +
             QStringLiteral("...\" (301 симв.) не является числом")},
        {"short value", QStringLiteral("abc"), {QStringLiteral("N"), platform::adInteger},
         QStringLiteral("Параметр N: значение \"abc\" не является числом")},
        {"not a date", QString(1000, QLatin1Char('x')), {QStringLiteral("D"), platform::adDate},
         QStringLiteral("Параметр D: значение \"") + x300 +
             QStringLiteral("...\" (1000 симв.) не является датой")},
    };
    for (const auto &c : cases) {
        try {
            platform::toParameterValue(c.value, c.declared);
            // Reached only if nothing was thrown; without it a value wrongly accepted would pass
            // the test unnoticed.
            ADD_FAILURE() << c.name << ": not refused";
        } catch (const platform::AppError &error) {
            EXPECT_EQ(error.description(), c.message) << c.name;
        }
    }
}
