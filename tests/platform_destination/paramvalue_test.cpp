// Values turned into declared parameter types: one table of cases.
#include "platform/apperror.h"
#include "platform/paramvalue.h"
#include "platform/recordset.h"
#include "testutil.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// A case has one of three outcomes: a converted value, a Null, or a failure. An invalid expected
// value means failure unless expectNull is set, so Null cases must set the flag.
struct ConversionCase {
    const char *label;
    ParameterType declared;
    QVariant input;
    QVariant expected;  // invalid: a failure is expected
    bool expectNull = false;
};

// These builders fill only what their type uses: size for text, precision and scale for numeric,
// and zeros elsewhere. The name P is the same throughout because the table of cases does not look
// at it.
ParameterType text(int size) { return {"P", adVarChar, size, 0, 0}; }
ParameterType fixedText(int size) { return {"P", adChar, size, 0, 0}; }
ParameterType integer() { return {"P", adInteger, 0, 0, 0}; }
ParameterType smallInt() { return {"P", adSmallInt, 0, 0, 0}; }
ParameterType numeric(int p, int s) { return {"P", adNumeric, 0, p, s}; }
ParameterType date() { return {"P", adDate, 0, 0, 0}; }
ParameterType boolean() { return {"P", adBoolean, 0, 0, 0}; }

QDateTime at(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0)
{
    return QDateTime(QDate(y, m, d), QTime(hh, mm, ss));
}

// Left default-constructed on purpose: an invalid QVariant is what the loop tests for to expect an
// exception.
const QVariant kFails;

}  // namespace

TEST(ParameterValue, ConvertsOrRefusesByDeclaredType)
{
    // Numeric results are text with exactly the declared number of decimals. -2.675 is stored as a
    // double slightly nearer zero, yet -2.68 is expected, so rounding must not follow the binary
    // value. Precision is checked after rounding: 999.995 in numeric(5,2) becomes 1000.00, six
    // digits, and fails, while 999.99 fits. In numeric(10,2) eight digits remain before the point,
    // so 123456789 fails. A value rounded to zero loses its minus sign. Blank text is Null for
    // integers and dates, not an error.
    const ConversionCase cases[] = {
        {"text fits", text(5), QString("abcde"), QString("abcde")},
        {"text one too long", text(5), QString("abcdef"), kFails},
        {"fixed text too long", fixedText(4), QString("20111"), kFails},
        {"cyrillic counts characters", text(3), QString("абв"), QString("абв")},
        {"number to text", text(10), 12.5, QString("12.5")},
        {"integer to text", text(10), 42, QString("42")},
        {"date to text", text(10), QDate(2024, 3, 5), QString("05.03.2024")},
        {"null text", text(5), QVariant(), QVariant(), true},
        {"integer from text", integer(), QString(" 17 "), 17},
        {"integer from double", integer(), 17.0, 17},
        {"integer overflow", integer(), 3e9, kFails},
        {"integer from words", integer(), QString("abc"), kFails},
        {"blank text gives null integer", integer(), QString("  "), QVariant(), true},
        {"smallint in range", smallInt(), 32767, QVariant::fromValue<qint16>(32767)},
        {"smallint low bound", smallInt(), -32768, QVariant::fromValue<qint16>(-32768)},
        {"smallint too big", smallInt(), 32768, kFails},
        {"smallint too small", smallInt(), QString("-40000"), kFails},
        {"numeric rounded to scale", numeric(10, 2), 12.345, QString("12.35")},
        {"numeric half away from zero", numeric(10, 2), -2.675, QString("-2.68")},
        {"numeric padded", numeric(13, 3), 7, QString("7.000")},
        {"numeric from text", numeric(10, 2), QString("1234.5"), QString("1234.50")},
        {"numeric carry", numeric(10, 2), 99.999, QString("100.00")},
        {"numeric fits precision", numeric(5, 2), 999.99, QString("999.99")},
        {"numeric overflow after rounding", numeric(5, 2), 999.995, kFails},
        {"numeric overflow", numeric(10, 2), 123456789.0, kFails},
        {"numeric scale 6", numeric(10, 6), 0.1234567, QString("0.123457")},
        {"numeric comma is not a decimal point", numeric(10, 2), QString("1,5"), kFails},
        {"numeric negative zero", numeric(10, 2), -0.001, QString("0.00")},
        {"date from dd.MM.yyyy", date(), QString("31.01.2024"), at(2024, 1, 31)},
        {"date from ISO", date(), QString("2024-01-31"), at(2024, 1, 31)},
        {"date and time from ISO", date(), QString("2024-01-31 10:20:30"),
         at(2024, 1, 31, 10, 20, 30)},
        {"date value", date(), QDate(2023, 12, 1), at(2023, 12, 1)},
        {"impossible date", date(), QString("31.02.2024"), kFails},
        {"date from number", date(), 45000, kFails},
        {"blank date gives null", date(), QString(""), QVariant(), true},
        {"boolean from 1", boolean(), 1, true},
        {"boolean from -1", boolean(), -1, true},
        {"boolean from 0", boolean(), 0, false},
        {"boolean from text 0", boolean(), QString("0"), false},
        {"boolean from True", boolean(), QString("True"), true},
        {"boolean from words", boolean(), QString("yes"), kFails},
    };
    for (const ConversionCase &c : cases) {
        SCOPED_TRACE(c.label);
        // Both failure and Null cases carry an invalid expected value, so the flag has to be
        // checked here too; otherwise Null cases would be run as failures.
        if (!c.expected.isValid() && !c.expectNull) {
            EXPECT_THROW(toParameterValue(c.input, c.declared), AppError);
            continue;
        }
        const QVariant result = toParameterValue(c.input, c.declared);
        if (c.expectNull) {
            EXPECT_TRUE(isNullValue(result));
            continue;
        }
        // QVariant treats equal numbers of different types as equal, so comparing values alone
        // would let an int pass where a qint16 is expected. The type is therefore compared first.
        EXPECT_EQ(result.metaType(), c.expected.metaType());
        EXPECT_EQ(result, c.expected);
    }
}

TEST(ParameterValue, FailureNamesTheParameter)
{
    try {
        // Six characters against a size of 5. The name differs from the P used above, so finding
        // it in the message shows that it came from the declaration.
        toParameterValue(QString("123456"), {"TAB_NUM", adVarChar, 5, 0, 0});
        FAIL() << "no failure";
    } catch (const AppError &error) {
        EXPECT_TRUE(error.description().contains("TAB_NUM"));
    }
}
