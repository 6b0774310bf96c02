// The SQL generator: exact statements for the join shapes and edge cases, the
// numbering of output columns, and refusals that leave the object unchanged.
#include "generatorcases.h"

#include "platform/apperror.h"
#include "scriptedprompt.h"
#include "testutil.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace sqlfixture;

namespace {

// Each case brings tables, joins and mappings as input, and the expected SQL text and output
// positions as the result.
class SqlGenerator : public ::testing::TestWithParam<GeneratorCase> {};

TEST_P(SqlGenerator, BuildsTheStatementAndNumbersTheOutputFields)
{
    const GeneratorCase &c = GetParam();
    cIObject obj;
    addTables(obj, c.tables);
    addJoins(obj, c.joins);
    // Sets the fields of the object and the matching grid together. Row i of the grid belongs to
    // field i, with row 0 left over for the heading.
    MappingGrid grid = addMappings(obj, c.mappings);

    ScriptedPrompt prompt;  // any box fails the test
    obj.MakeStrSQL(grid);
    prompt.verifyDone();
    EXPECT_TRUE(prompt.shown().isEmpty());

    EXPECT_EQ(obj.SQL(), c.sql);
    // The loop below indexes positions by field number, so the two sizes must agree first. Fields
    // count from 1 and the list from 0, hence i - 1.
    ASSERT_EQ(obj.PropertyCount(), c.positions.size());
    for (qint16 i = 1; i <= obj.PropertyCount(); ++i) {
        SCOPED_TRACE(i);
        const DestFieldRec &rec = obj.field(i);
        EXPECT_EQ(rec.SOURCE_FPOS, c.positions.at(i - 1));
        // Position 0 marks a field without an output column. The names are compared with the grid
        // just for fields that did get a column.
        if (rec.SOURCE_FPOS != 0) {
            EXPECT_EQ(rec.SOURCE_FNAME, grid.TextMatrix(i, 1));
            EXPECT_EQ(rec.SOURCE_TNAME, grid.TextMatrix(i, 2));
        }
    }
}

// The name of the case becomes the suffix of the test name, so it has to be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, SqlGenerator, ::testing::ValuesIn(generatorCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// Two joins of one type that link the next table: one JOIN, both conditions.
// (With Count - 1 joins such a table leaves another one unjoined, so the FROM part
// is checked by itself.)
TEST(SqlGeneratorFrom, TwoJoinsToOneTableGiveBothConditions)
{
    cIObject obj;
    addTables(obj, {kA, kB, kC});
    // A join lists left table, right table, left field, right field and type. The last one, {1, 3,
    // 2, 2, 2}, links field 2 of A with field 2 of C as a LEFT JOIN, which gives A.NAME = C.NAME.
    // It shares its right table and type with the second join.
    addJoins(obj, {{1, 2, 1, 1, 1}, {2, 3, 1, 1, 2}, {1, 3, 2, 2, 2}});
    const std::optional<QString> from = obj.MakeStrFROM();
    ASSERT_TRUE(from.has_value());
    // The first join is put in brackets because the next one is applied to its result.
    EXPECT_EQ(*from, QStringLiteral("(A INNER JOIN B ON A.X = B.Y) LEFT JOIN C "
                                    "ON (B.Y = C.Z) AND (A.NAME = C.NAME)"));
}

TEST(SqlGeneratorFrom, JoinKeywords)
{
    // An empty object will do, since the keyword depends on the type number passed in.
    cIObject obj;
    EXPECT_EQ(obj.CJoinStr(1), QStringLiteral(" INNER JOIN "));
    EXPECT_EQ(obj.CJoinStr(2), QStringLiteral(" LEFT JOIN "));
    EXPECT_EQ(obj.CJoinStr(3), QStringLiteral(" RIGHT JOIN "));
    // Numbers on either side of the range 1 to 3 give an empty string, not an error.
    EXPECT_EQ(obj.CJoinStr(0), QString());
    EXPECT_EQ(obj.CJoinStr(4), QString());
}

// One input that the generator must turn down, with the exact box it shows for it.
struct RefusalCase {
    const char *name;
    QList<Table> tables;
    QList<Join> joins;
    PromptRequest box;
};

const PromptRequest kUnconnected{
    QStringLiteral("Недопустимо использование несвязанных таблиц источника"),
    QStringLiteral("Генератор SQL"), PromptIcon::Critical, PromptButtons::Ok};
// Unlike the box for unconnected tables, this one has neither title nor icon, although the error
// behind it names the generator as its source.
const PromptRequest kAmbiguous{
    QStringLiteral("Неоднозначность типов присоединений к одной таблице"), QString(),
    PromptIcon::None, PromptButtons::Ok};

// GoogleTest finds this overload through the namespace of its argument, so it must stay beside
// RefusalCase. Failures then print the name of the case instead of its raw bytes.
void PrintTo(const RefusalCase &c, std::ostream *os)
{
    *os << c.name;
}

class SqlGeneratorRefusal : public ::testing::TestWithParam<RefusalCase> {};

// A refused generation shows its message and keeps SQL and every field's mapping.
TEST_P(SqlGeneratorRefusal, ShowsTheMessageAndChangesNothing)
{
    const RefusalCase &c = GetParam();
    cIObject obj;
    addTables(obj, c.tables);
    addJoins(obj, c.joins);
    // One case has no tables, and first() must not be called on an empty list.
    const QString nameSource = c.tables.isEmpty() ? QString() : c.tables.first().item;
    MappingGrid grid = addMappings(
        obj, {{QStringLiteral("Код"), QStringLiteral("X"), nameSource},
              {QStringLiteral("Имя"), QStringLiteral("NAME"), nameSource},
              {QStringLiteral("Было"), QString(), QString()}});
    obj.setSQL(QStringLiteral("SELECT old FROM earlier"));
    // The old values differ from the grid and from field to field, so a single write shows up.
    // Field 2, for example, holds OLD2, T2 and position 12, while its grid row says NAME.
    for (qint16 i = 1; i <= 3; ++i) {
        obj.fieldRef(i).SOURCE_FNAME = QStringLiteral("OLD%1").arg(i);
        obj.fieldRef(i).SOURCE_TNAME = QStringLiteral("T%1").arg(i);
        obj.fieldRef(i).SOURCE_FPOS = static_cast<qint16>(10 + i);
    }

    ScriptedPrompt prompt;
    prompt.expect(c.box, PromptAnswer::Ok);
    obj.MakeStrSQL(grid);
    prompt.verifyDone();

    EXPECT_EQ(obj.SQL(), QStringLiteral("SELECT old FROM earlier"));
    for (qint16 i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(obj.field(i).SOURCE_FNAME, QStringLiteral("OLD%1").arg(i));
        EXPECT_EQ(obj.field(i).SOURCE_TNAME, QStringLiteral("T%1").arg(i));
        EXPECT_EQ(obj.field(i).SOURCE_FPOS, 10 + i);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, SqlGeneratorRefusal, ::testing::Values(
    RefusalCase{"NoSourceTable", {}, {}, kUnconnected},
    RefusalCase{"TwoTablesWithoutJoin", {kA, kB}, {}, kUnconnected},
    RefusalCase{"JoinsBothWaysAndAnUnjoinedTable",
        {kA, kB, kC}, {{1, 2, 1, 1, 1}, {2, 1, 1, 1, 1}}, kUnconnected},
    RefusalCase{"JoinTypesDifferForOneTable",
        {kA, kB, kC, {QStringLiteral("D"), QString(), {QStringLiteral("W")}}},
        {{1, 2, 1, 1, 2}, {2, 3, 1, 1, 1}, {1, 3, 2, 2, 2}}, kAmbiguous}
    ),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

TEST(SqlGeneratorFrom, AmbiguousJoinTypesRaiseError301)
{
    cIObject obj;
    addTables(obj, {kA, kB, kC});
    // Table 3 is the right side of two joins with different types, 1 from table 2 and 2 from table
    // 1, so no single keyword fits both.
    addJoins(obj, {{1, 2, 1, 1, 2}, {2, 3, 1, 1, 1}, {1, 3, 2, 2, 2}});
    try {
        // Called directly, the FROM builder throws. MakeStrSQL shows the same description in a box
        // instead, as the refusal cases check.
        obj.MakeStrFROM();
        FAIL() << "no error";
    } catch (const AppError &error) {
        EXPECT_EQ(error.number(), kObjectErrorBase + 301);
        EXPECT_EQ(error.source(), QStringLiteral("Генератор SQL"));
        EXPECT_EQ(error.description(),
                  QStringLiteral("Неоднозначность типов присоединений к одной таблице"));
    }
}

// A second generation after the output flag was cleared renumbers the fields.
TEST(SqlGeneratorFrom, ClearedOutputFlagLosesItsColumnNextTime)
{
    cIObject obj;
    addTables(obj, {kA});
    MappingGrid grid = addMappings(obj, {{QStringLiteral("Код"), QStringLiteral("X"),
                                          QStringLiteral("A")},
                                         {QStringLiteral("Имя"), QStringLiteral("NAME"),
                                          QStringLiteral("A")}});
    obj.MakeStrSQL(grid);
    EXPECT_EQ(obj.field(1).SOURCE_FPOS, 1);
    EXPECT_EQ(obj.field(2).SOURCE_FPOS, 2);
    // The grid stays as it was, so the flag on the field alone decides whether the column is
    // written.
    obj.fieldRef(1).VISIBLE = false;
    obj.MakeStrSQL(grid);
    EXPECT_EQ(obj.field(1).SOURCE_FPOS, 0);
    // The field loses its position but keeps its source name, so the mapping is still there if the
    // flag is set again. Field 2 moves up from 2 to 1.
    EXPECT_EQ(obj.field(1).SOURCE_FNAME, QStringLiteral("X"));
    EXPECT_EQ(obj.field(2).SOURCE_FPOS, 1);
    EXPECT_EQ(obj.SQL(), QStringLiteral("SELECT A.NAME  AS 'Имя'  FROM A"));
}

}  // namespace
