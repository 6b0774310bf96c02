// The SQL generator's cases: source tables, joins and mappings with the exact
// statement and the SELECT column of each field afterwards.
#pragma once

#include "sqlfixture.h"

#include <ostream>

namespace sqlfixture {

// A table is given as name, alias and columns; an empty alias means that the name itself qualifies
// its columns. The three tables share a NAME column, so only the qualifier tells which one a
// mapping means. Joins refer to tables and columns by their 1-based numbers.
const Table kA{QStringLiteral("A"), QString(), {QStringLiteral("X"), QStringLiteral("NAME")}};
const Table kB{QStringLiteral("B"), QString(), {QStringLiteral("Y"), QStringLiteral("NAME")}};
const Table kC{QStringLiteral("C"), QString(), {QStringLiteral("Z"), QStringLiteral("NAME")}};
// A mapping is caption, source expression and table, with an optional last flag that is false for
// a field not to be output. This one yields "A.NAME  AS 'Наименование'" and keeps the SELECT part
// constant where a case is about joins.
const Mapping kNameOfA{QStringLiteral("Наименование"), QStringLiteral("NAME"), QStringLiteral("A")};

// One run of the generator: the first three lists go in, the statement and the positions are
// expected out.
struct GeneratorCase {
    // Should stay unique and free of spaces and punctuation, so that it can serve as a test name.
    const char *name;
    // The order matters: a join names a table by its place in this list, starting at 1.
    QList<Table> tables;
    // Left table, right table, a column number for each and the join type: 1 gives INNER, 2 LEFT,
    // 3 RIGHT. With tables A and B, {1, 2, 1, 1, 2} reads "A LEFT JOIN B ON A.X = B.Y".
    QList<Join> joins;
    QList<Mapping> mappings;
    // Compared as a whole, so spacing counts as well: two blanks stand before AS and before FROM,
    // and one before each comma.
    QString sql;
    // One entry per mapping, 0 for a field that is hidden or has no source. Output fields are
    // counted without gaps, so four mappings with the middle two left out give 1, 0, 0, 2.
    QList<qint16> positions;  // SOURCE_FPOS of each field afterwards
};

// Inline because it is defined in a header, and in the namespace of GeneratorCase so that
// GoogleTest finds it.
inline void PrintTo(const GeneratorCase &c, std::ostream *os)
{
    *os << c.name;
}

// clang-format off
inline QList<GeneratorCase> generatorCases()
{
    // The join cases fix how the nest grows. Normally the part built so far is put in parentheses
    // on the left: (A LEFT JOIN B) INNER JOIN C. If a join names the new table first, as {3, 2, 1,
    // 1, 1} does, C stands on the left and the parentheses move to the right. Joins leaving the
    // same table are taken by the number of the table they reach, so listing 1-3 before 1-2 still
    // joins B first. Mappings go on using the original table name even where the statement needs
    // another one: "my table" is selected as my_table.X.
    return {
    GeneratorCase{"OneTableWithAlias",
        {{QStringLiteral("KADRY"), QStringLiteral("KADRY_1"), {QStringLiteral("SUM")}}}, {},
        {{QStringLiteral("Сумма"), QStringLiteral("SUM"), QStringLiteral("KADRY_1")}},
        QStringLiteral("SELECT KADRY_1.SUM  AS 'Сумма'  FROM KADRY AS KADRY_1"), {1}},
    GeneratorCase{"OneTableWithoutAliasOrTableCell",
        {kA}, {},
        {{QStringLiteral("Код"), QStringLiteral("X"), QString()},
         {QStringLiteral("Имя"), QStringLiteral("TRIM(NAME)"), QString()}},
        QStringLiteral("SELECT X  AS 'Код' , TRIM(NAME)  AS 'Имя'  FROM A"), {1, 2}},
    GeneratorCase{"LeftJoin",
        {kA, kB}, {{1, 2, 1, 1, 2}}, {kNameOfA},
        QStringLiteral("SELECT A.NAME  AS 'Наименование'  FROM A LEFT JOIN B ON A.X = B.Y"),
        {1}},
    GeneratorCase{"ThreeTableNest",
        {kA, kB, kC}, {{1, 2, 1, 1, 2}, {2, 3, 1, 1, 1}}, {kNameOfA},
        QStringLiteral("SELECT A.NAME  AS 'Наименование'  FROM (A LEFT JOIN B ON A.X = B.Y) "
                       "INNER JOIN C ON B.Y = C.Z"), {1}},
    GeneratorCase{"ReversedJoin",
        {kA, kB, kC}, {{1, 2, 1, 1, 2}, {3, 2, 1, 1, 1}}, {kNameOfA},
        QStringLiteral("SELECT A.NAME  AS 'Наименование'  FROM C INNER JOIN "
                       "(A LEFT JOIN B ON A.X = B.Y) ON C.Z = B.Y"), {1}},
    GeneratorCase{"RootIsNotTableOne",
        {kA, kB}, {{2, 1, 1, 1, 3}}, {kNameOfA},
        QStringLiteral("SELECT A.NAME  AS 'Наименование'  FROM B RIGHT JOIN A ON B.Y = A.X"),
        {1}},
    GeneratorCase{"TwoJoinsFromTableOneJoinInTableOrder",
        {kA, kB, kC}, {{1, 3, 1, 1, 1}, {1, 2, 1, 1, 1}}, {kNameOfA},
        QStringLiteral("SELECT A.NAME  AS 'Наименование'  FROM (A INNER JOIN B ON A.X = B.Y) "
                       "INNER JOIN C ON A.X = C.Z"), {1}},
    GeneratorCase{"NoOutputField",
        {kA}, {},
        {{QStringLiteral("Код"), QString(), QString()},
         {QStringLiteral("Имя"), QStringLiteral("NAME"), QStringLiteral("A"), false}},
        QStringLiteral("SELECT  FROM A"), {0, 0}},
    GeneratorCase{"OutputFieldsNumberedWithoutGaps",
        {kA}, {},
        {{QStringLiteral("Код"), QStringLiteral("X"), QStringLiteral("A")},
         {QStringLiteral("Скрыто"), QStringLiteral("NAME"), QStringLiteral("A"), false},
         {QStringLiteral("Пусто"), QString(), QStringLiteral("A")},
         {QStringLiteral("Имя"), QStringLiteral("NAME"), QStringLiteral("A")}},
        QStringLiteral("SELECT A.X  AS 'Код' , A.NAME  AS 'Имя'  FROM A"), {1, 0, 0, 2}},
    GeneratorCase{"CaptionWithApostrophe",
        {kA}, {},
        {{QStringLiteral("Кол-во 'шт'"), QStringLiteral("X"), QStringLiteral("A")}},
        QStringLiteral("SELECT A.X  AS 'Кол-во ''шт'''  FROM A"), {1}},
    // FoxPro qualifies columns only by identifiers: a DBF table whose name is none is
    // quoted in FROM and goes by an identifier alias.
    GeneratorCase{"DbfNameThatIsNoPlainIdentifierIsQuoted",
        {{QStringLiteral("my table"), QString(), {QStringLiteral("X")}},
         {QStringLiteral("ORDER"), QStringLiteral("ORDER_1"), {QStringLiteral("Y")}},
         {QStringLiteral("1c_sbs"), QString(), {QStringLiteral("Z")}},
         {QStringLiteral("group"), QString(), {QStringLiteral("W")}}},
        {{1, 2, 1, 1, 1}, {2, 3, 1, 1, 1}, {3, 4, 1, 1, 1}},
        {{QStringLiteral("Код"), QStringLiteral("X"), QStringLiteral("my table")},
         {QStringLiteral("Код2"), QStringLiteral("Y"), QStringLiteral("ORDER_1")},
         {QStringLiteral("Код3"), QStringLiteral("Z"), QStringLiteral("1c_sbs")},
         {QStringLiteral("Код4"), QStringLiteral("W"), QStringLiteral("group")}},
        QStringLiteral("SELECT my_table.X  AS 'Код' , ORDER_1.Y  AS 'Код2' , _1c_sbs.Z  AS 'Код3' , "
                       "group_.W  AS 'Код4'  FROM ((\"my table\" AS my_table INNER JOIN \"ORDER\" "
                       "AS ORDER_1 ON my_table.X = ORDER_1.Y) INNER JOIN \"1c_sbs\" AS _1c_sbs "
                       "ON ORDER_1.Y = _1c_sbs.Z) INNER JOIN \"group\" AS group_ "
                       "ON _1c_sbs.Z = group_.W"), {1, 2, 3, 4}},
    GeneratorCase{"SqlServerNamesStayAsTheyAre",
        {{QStringLiteral("dbo.Сотрудники"), QString(), {QStringLiteral("ID")}, stSqlServer},
         {QStringLiteral("dbo.Отделы"), QStringLiteral("dbo.Отделы_1"), {QStringLiteral("ID")},
          stSqlServer}},
        {{1, 2, 1, 1, 2}},
        {{QStringLiteral("Код"), QStringLiteral("ID"), QStringLiteral("dbo.Сотрудники")}},
        QStringLiteral("SELECT dbo.Сотрудники.ID  AS 'Код'  FROM dbo.Сотрудники LEFT JOIN "
                       "dbo.Отделы AS dbo.Отделы_1 ON dbo.Сотрудники.ID = dbo.Отделы_1.ID"), {1}},
    // Server names that are no plain identifiers are bracketed.
    GeneratorCase{"SqlServerNamesThatAreNoIdentifiersAreBracketed",
        {{QStringLiteral("dbo.Order Details"), QString(),
          {QStringLiteral("Order ID"), QStringLiteral("NAME")}, stSqlServer},
         {QStringLiteral("dbo.Orders"), QStringLiteral("Key]s"), {QStringLiteral("Order ID")},
          stSqlServer}},
        {{1, 2, 1, 1, 1}},
        {{QStringLiteral("Код"), QStringLiteral("Order ID"), QStringLiteral("dbo.Order Details")},
         {QStringLiteral("Ключ"), QStringLiteral("Order ID"), QStringLiteral("Key]s")}},
        QStringLiteral("SELECT dbo.[Order Details].[Order ID]  AS 'Код' , "
                       "[Key]]s].[Order ID]  AS 'Ключ'  "
                       "FROM dbo.[Order Details] INNER JOIN dbo.Orders AS [Key]]s] "
                       "ON dbo.[Order Details].[Order ID] = [Key]]s].[Order ID]"), {1, 2}}
    };
}
// clang-format on

}  // namespace sqlfixture
