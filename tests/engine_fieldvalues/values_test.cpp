// Field values as text, type names and type checks, field positions by name.
#include "engine/fieldvalues.h"
#include "testutil.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>
#include <gtest/gtest.h>

using namespace platform;

// Numbers without a name give an empty text. The array value 8192 has a name only by itself: 8195
// is 8192 + 3, and although 3 is adInteger, the sum is looked up whole and has none.
TEST(GetADOTypeName, EveryNamedTypeAndUnknownNumbers)
{
    const struct {
        int type;
        const char *name;
    } cases[] = {
        {0, "adEmpty"}, {2, "adSmallInt"}, {3, "adInteger"}, {4, "adSingle"},
        {5, "adDouble"}, {6, "adCurrency"}, {7, "adDate"}, {8, "adBSTR"},
        {9, "adIDispatch"}, {10, "adError"}, {11, "adBoolean"}, {12, "adVariant"},
        {13, "adIUnknown"}, {14, "adDecimal"}, {16, "adTinyInt"}, {17, "adUnsignedTinyInt"},
        {18, "adUnsignedSmallInt"}, {19, "adUnsignedInt"}, {20, "adBigInt"},
        {21, "adUnsignedBigInt"}, {72, "adGUID"}, {128, "adBinary"}, {129, "adChar"},
        {130, "adWChar"}, {131, "adNumeric"}, {132, "adUserDefined"}, {133, "adDBDate"},
        {134, "adDBTime"}, {135, "adDBTimeStamp"}, {200, "adVarChar"},
        {201, "adLongVarChar"}, {202, "adVarWChar"}, {203, "adLongVarWChar"},
        {204, "adVarBinary"}, {205, "adLongVarBinary"}, {8192, "adArray"},
        // No name:
        {1, ""}, {15, ""}, {22, ""}, {71, ""}, {136, ""}, {206, ""}, {-1, ""},
        {8195, ""}, {8192 + 200, ""},
    };
    // Counts the rows that carry a name, so that a row dropped from the table by mistake fails the
    // test instead of quietly narrowing it.
    int named = 0;
    for (const auto &c : cases) {
        EXPECT_EQ(GetADOTypeName(c.type), QString::fromLatin1(c.name)) << c.type;
        // An empty name begins with the terminating zero, so it adds nothing to the count.
        named += *c.name ? 1 : 0;
    }
    EXPECT_EQ(named, 36);
}

namespace {

// Type and value are set separately because the text depends on both: the same midnight of 1
// January 1900 is empty as adDate but kept as adDBTimeStamp.
struct TextCase {
    const char *name;
    int type;
    QVariant value;
    QString expected;
};

// The list is built once, on the first call, and serves both FieldText tests. Its expected texts
// are fixed literals, so changing the locale between runs cannot change them too.
const std::vector<TextCase> &textCases()
{
    // For adDate and adDBDate, a day up to 1 January 1900 counts as no date, unless that day has a
    // time: 10:30 is kept. Midnight is left out of the text, so a date and time at 00:00 shows the
    // date only. Date text in ISO form follows the same rule. Trimming removes blanks but not
    // tabs, and numbers use a point and no trailing zeros, so 100.0 becomes 100, whereas a decimal
    // held as text keeps its 12.50.
    static const std::vector<TextCase> cases = {
        {"null_text", adVarChar, QVariant(QMetaType::fromType<QString>()), QString()},
        {"empty_variant", adVarChar, QVariant(), QString()},
        {"null_date", adDBDate, QVariant(QMetaType::fromType<QDate>()), QString()},
        {"blanks_only", adChar, QStringLiteral("     "), QString()},
        {"blanks_trimmed", adChar, QStringLiteral("  Иванов И.И.  "),
         QStringLiteral("Иванов И.И.")},
        {"tab_is_not_a_blank", adChar, QStringLiteral("\tA "), QStringLiteral("\tA")},
        {"date_1900_01_01_is_empty", adDBDate, QDate(1900, 1, 1), QString()},
        {"date_before_1900_is_empty", adDate, QDate(1899, 12, 31), QString()},
        {"datetime_1900_01_01_midnight_is_empty", adDate,
         QDateTime(QDate(1900, 1, 1), QTime(0, 0)), QString()},
        {"datetime_1900_01_01_later_is_kept", adDate,
         QDateTime(QDate(1900, 1, 1), QTime(10, 30)), QStringLiteral("01.01.1900 10:30:00")},
        {"date_1900_01_02_is_kept", adDBDate, QDate(1900, 1, 2), QStringLiteral("02.01.1900")},
        {"iso_text_date", adDBDate, QStringLiteral("2024-03-05"), QStringLiteral("05.03.2024")},
        {"iso_text_date_1900_is_empty", adDBDate, QStringLiteral("1900-01-01"), QString()},
        {"timestamp_of_1900_is_kept", adDBTimeStamp,
         QDateTime(QDate(1900, 1, 1), QTime(0, 0)), QStringLiteral("01.01.1900")},
        {"timestamp_with_time", adDBTimeStamp, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)),
         QStringLiteral("05.03.2024 14:07:09")},
        {"time", adDBTime, QTime(8, 5), QStringLiteral("08:05:00")},
        {"zero", adInteger, 0, QStringLiteral("0")},
        {"negative_integer", adSmallInt, -12, QStringLiteral("-12")},
        {"big_integer", adBigInt, qlonglong(9007199254740993LL),
         QStringLiteral("9007199254740993")},
        {"double_fraction", adDouble, 1234.5, QStringLiteral("1234.5")},
        {"double_tenth", adDouble, 0.1, QStringLiteral("0.1")},
        {"double_negative", adNumeric, -0.25, QStringLiteral("-0.25")},
        {"double_whole", adDouble, 100.0, QStringLiteral("100")},
        {"single", adSingle, 2.25f, QStringLiteral("2.25")},
        {"decimal_as_text", adNumeric, QStringLiteral(" 12.50 "), QStringLiteral("12.50")},
        {"boolean_true", adBoolean, true, QStringLiteral("True")},
        {"boolean_false", adBoolean, false, QStringLiteral("False")},
    };
    return cases;
}

void expectTextCases()
{
    for (const TextCase &c : textCases()) {
        SCOPED_TRACE(c.name);
        // The null strings expected for empty values also match an empty result, as Qt compares
        // the two as equal.
        EXPECT_EQ(FieldText(Field{QStringLiteral("F"), c.type, c.value}), c.expected);
    }
}

}  // namespace

TEST(FieldText, ValuesBecomeTrimmedText)
{
    expectTextCases();
}

// German and Russian write a decimal comma, so a conversion that followed the default locale would
// turn 1234.5 into 1234,5 and fail the shared cases.
TEST(FieldText, LocaleChangesNothing)
{
    // Copies the default locale before the loop replaces it.
    const QLocale previous;
    for (QLocale::Language language : {QLocale::German, QLocale::Russian}) {
        QLocale::setDefault(QLocale(language));
        SCOPED_TRACE(QLocale().name().toStdString());
        // Makes sure the language really brings the comma; with a decimal point the cases would
        // pass without proving anything.
        ASSERT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
        expectTextCases();
    }
    // The default locale holds for the whole process, so it is put back for the tests that run
    // later.
    QLocale::setDefault(previous);
}

// A type name of blanks only, an empty text or an empty variant fits any field. Any other name has
// to match exactly, with case and outer blanks counting.
TEST(TestType, BlankNameFitsAnyFieldOtherwiseTheExactName)
{
    const Field integer{QStringLiteral("ID"), adInteger, 5};
    // The last row differs from the two before it: a null variant of text type fits nothing,
    // although an empty text and a variant without a type fit everything.
    const struct {
        const char *name;
        QVariant typeName;
        bool expected;
    } cases[] = {
        {"exact", QStringLiteral("adInteger"), true},
        {"leading_blank", QStringLiteral(" adInteger"), false},
        {"trailing_blank", QStringLiteral("adInteger "), false},
        {"other_case", QStringLiteral("adinteger"), false},
        {"other_type", QStringLiteral("adSmallInt"), false},
        {"blanks_only", QStringLiteral("   "), true},
        {"empty_text", QString(), true},
        {"empty_variant", QVariant(), true},
        {"null", QVariant(QMetaType::fromType<QString>()), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TestType(integer, c.typeName), c.expected);
    }
    // The blank name fits whatever the field holds, here a date field without a value.
    EXPECT_TRUE(TestType(Field{QStringLiteral("D"), adDBDate, QVariant()}, QStringLiteral(" ")));
    // Type 999 is not among the named types, so a real type name cannot match it.
    EXPECT_FALSE(TestType(Field{QStringLiteral("X"), 999, 1}, QStringLiteral("adInteger")));
}

// Indexes start at 0 here, so nothing found is -1 and not 0, which is the valid index of ID.
TEST(FieldIndexByName, FindsTheFirstFieldIgnoringCase)
{
    // CODE and code differ only in case, so a search for either has to stop at the first, index 1,
    // even though index 3 is the exact spelling. No rows are needed, since only the field list is
    // searched.
    MemoryRecordset rs({{QStringLiteral("ID"), adInteger},
                        {QStringLiteral("CODE"), adChar},
                        {QStringLiteral("Name"), adVarChar},
                        {QStringLiteral("code"), adChar}},
                       {});
    EXPECT_EQ(FieldIndexByName(rs, QStringLiteral("code")), 1);
    EXPECT_EQ(FieldIndexByName(rs, QStringLiteral("NAME")), 2);
    EXPECT_EQ(FieldIndexByName(rs, QStringLiteral("id")), 0);
    // The beginning of a name is not enough: NAM does not find Name.
    EXPECT_EQ(FieldIndexByName(rs, QStringLiteral("NAM")), -1);
    EXPECT_EQ(FieldIndexByName(rs, QString()), -1);
    // A recordset without fields gives -1 as well.
    EXPECT_EQ(FieldIndexByName(MemoryRecordset(), QStringLiteral("ID")), -1);
}
