// FoxPro statements of the kind operators type as an object's SELECT, run on a small
// fixture folder: each row is a statement and the rows (typed values) it must give,
// or the exact message it must be refused with.
#include "dbffixtures.h"
#include "testutil.h"

#include "platform/apperror.h"
#include "dbf/dbffile.h"
#include "dbf/dbffolderconnection.h"
#include "platform/recordset.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

using platform::AppError;
using platform::DbfFolderConnection;
using namespace dbffix;

namespace {

// Gives each test a fresh folder of small DBF tables and turns a statement's result into
// comparable text. SetUp() writes the tables before the test body runs; a test then opens its own
// DbfFolderConnection on that folder and passes statements to rows(), which hands back one string
// per row. Two tests add a table of their own to the folder first, and one of them writes to it,
// which no other test can see. An AppError from a statement passes through rows() to the test,
// which either reports it or compares its text.
class FoxProStatementsTest : public ::testing::Test {
protected:
    // googletest builds a new fixture object for each test, so this folder is not shared between
    // them. The connections are locals of the test bodies and are gone before this member removes
    // the folder and its files.
    QTemporaryDir dir;

    // The values are picked so that the cases below tell close behaviours apart, and changing one
    // shifts several expected results. Codes a1 and A1 differ only in case, so grouping by CODE
    // must give three groups from four rows. 0.1 + 0.2 must come out as 0.3, which plain double
    // addition misses. 31 January and 29 February are there for month arithmetic that runs past
    // the end of a month. Row b2 is the one with an empty date, and A1 the one with a blank
    // logical.
    void SetUp() override
    {
        // people: letter case and Ё in codes and names, N(8,2) sums, an empty date,
        // a blank logical
        writeTable(dir.filePath(QStringLiteral("people.dbf")),
                   {field("CODE", 'C', 6), field("NAME", 'C', 12), field("SUMMA", 'N', 8, 2),
                    field("DAT", 'D', 8), field("OK", 'L', 1)},
                   {{QStringLiteral("a1"), QStringLiteral("ёлкин"), 0.1, QDate(2024, 1, 31), true},
                    {QStringLiteral("A1"), QStringLiteral("Ежов"), 0.2, QDate(2024, 2, 29),
                     QVariant()},
                    {QStringLiteral("b2"), QStringLiteral("Жуков"), 1, QVariant(), false},
                    {QStringLiteral("c3"), QStringLiteral("алексеев"), 2.35, QDate(2024, 3, 7),
                     true}},
                   0x65);
        // kw: fields named like SQL words
        writeTable(dir.filePath(QStringLiteral("kw.dbf")),
                   {field("ORDER", 'N', 3), field("GROUP", 'C', 5), field("SELECT", 'C', 5),
                    field("FROM", 'C', 3), field("WHERE", 'N', 2), field("DATE", 'D', 8)},
                   {{1, QStringLiteral("g1"), QStringLiteral("s1"), QStringLiteral("f1"), 10,
                     QDate(2024, 1, 1)},
                    {2, QStringLiteral("g2"), QStringLiteral("s2"), QStringLiteral("f2"), 20,
                     QVariant()}});
        // staff: a birth and a hiring date
        writeTable(dir.filePath(QStringLiteral("staff.dbf")),
                   {field("BIRTH", 'D', 8), field("HIRED", 'D', 8)},
                   {{QDate(1970, 1, 15), QDate(2001, 3, 1)}});
        // emp: three numbered rows
        writeTable(dir.filePath(QStringLiteral("emp.dbf")), {field("ID", 'N', 3)},
                   {{1}, {2}, {3}});
    }

    // Rows as "typed|typed" texts, in the order the statement gives them.
    QStringList rows(DbfFolderConnection &cnn, const QString &sql)
    {
        // A refused statement leaves as an AppError, either here or while the rows are read.
        // Nothing is caught, so callers need their own try block.
        auto rs = cnn.openRecordset(sql);
        QStringList out;
        // The end is tested before the first read, so a statement that finds nothing gives an
        // empty list, which is what the case 'ЛЕК' $ NAME expects.
        for (; !rs->eof(); rs->moveNext()) {
            QStringList cells;
            // typedCell() puts the type in front of the value, so the comparison covers types too:
            // a count must be "i:2", and "d:2" would fail. An SQL null shows as "null", distinct
            // from the empty text "s:".
            for (int i = 0; i < rs->fieldCount(); ++i)
                cells << typedCell(rs->value(i));
            // A bar inside a text value would look like a column break; the fixture texts and the
            // expected results contain none.
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
};

// These statements only read, so the cases don't depend on one another's order. Some results need
// working out. In ID = 2 --1 the right side is 2 - (-1) = 3, so together with ID = 1 the rows are
// 1 and 3. HIRED - BIRTH is 11368 days, and the reverse gives the same number negated. Taking 3725
// seconds (1 h 2 min 5 s) from 03:04:05 gives 02:02:00. The span of 97445 seconds is one day,
// 86400, plus 11045 for 03:04:05.
TEST_F(FoxProStatementsTest, StatementsGiveTheRowsAFoxProUserExpects)
{
    // The rows are compared as an ordered list, so a statement expected to give several rows needs
    // an ORDER BY or must rely on the order of the table. Texts with Cyrillic letters are built
    // with QStringLiteral.
    struct Case {
        const char *sql;
        QStringList rows;
    };
    // Case is ignored and ё sorts next to е, before ж. Sorting by character code would give Ежов,
    // Жуков, алексеев, ёлкин instead. The WHERE case between 'Е' and 'Ж' leans on the same order:
    // it must let ЁЛКИН through, although the code of Ё is below that of Е.
    const QStringList russianOrder = {QStringLiteral("s:алексеев"), QStringLiteral("s:Ежов"),
                                      QStringLiteral("s:ёлкин"), QStringLiteral("s:Жуков")};
    // STR() gives up decimals to keep the width: 2.35 in width 3 becomes "2.4", 1 with 40 decimals
    // in width 6 becomes "1.0000", and a negative count of decimals acts as none. GOMONTH() stops
    // at the month's last day, so 31 January plus one month is 29 February 2024. INT() of -2^63
    // still fits 64 bits and stays an integer, while 9.3e18 does not and stays a double. The long
    // texts sit at the limit: 1024 × 1024 = 1048576 characters, and 349525 × 3 = 1048575, one
    // below it.
    const QVector<Case> cases = {
        // Russian order and case-insensitive grouping for expressions too
        {"SELECT ALLTRIM(NAME) AS N FROM people ORDER BY ALLTRIM(NAME)", russianOrder},
        {"SELECT ALLTRIM(NAME) AS N FROM people ORDER BY UPPER(NAME)", russianOrder},
        {"SELECT ALLTRIM(NAME) AS N FROM people ORDER BY N", russianOrder},
        {"SELECT ALLTRIM(NAME) FROM people ORDER BY 1", russianOrder},
        {"SELECT NAME FROM people ORDER BY NAME", russianOrder},
        {"SELECT NAME FROM people UNION SELECT NAME FROM people ORDER BY 1", russianOrder},
        {"SELECT UPPER(CODE) AS C, COUNT(*) AS K FROM people GROUP BY CODE ORDER BY 1",
         {"s:A1|i:2", "s:B2|i:1", "s:C3|i:1"}},
        {"SELECT COUNT(*) AS K FROM people GROUP BY ALLTRIM(CODE) ORDER BY 1 DESC",
         {"i:2", "i:1", "i:1"}},
        {"SELECT COUNT(DISTINCT RTRIM(CODE)) FROM people", {"i:3"}},
        {"SELECT NAME FROM people WHERE ALLTRIM(CODE) = 'A1' ORDER BY NAME",
         {QStringLiteral("s:Ежов"), QStringLiteral("s:ёлкин")}},
        {"SELECT NAME FROM people WHERE UPPER(NAME) > 'Е' AND UPPER(NAME) < 'Ж' ORDER BY 1",
         {QStringLiteral("s:Ежов"), QStringLiteral("s:ёлкин")}},
        // "--" is two minus signs, as in FoxPro; && begins the comment
        {"SELECT ID FROM EMP WHERE ID = 1 OR ID = 2 --1", {"i:1", "i:3"}},
        {"SELECT ID FROM EMP WHERE ID = 2 && OR ID = 1", {"i:2"}},
        {"SELECT ID FROM EMP WHERE ID = 4--1 ;\n OR ID = 1", {"i:1"}},
        // fields named like SQL words
        {"SELECT ORDER, GROUP, SELECT, FROM FROM kw WHERE ORDER = 1", {"i:1|s:g1|s:s1|s:f1"}},
        {"SELECT k.ORDER FROM kw k WHERE k.GROUP = 'g2'", {"i:2"}},
        {"SELECT WHERE FROM kw WHERE DATE = {^2024-01-01}", {"i:10"}},
        {"SELECT kw.[GROUP], kw.\"SELECT\" FROM kw ORDER BY ORDER DESC", {"s:g2|s:s2", "s:g1|s:s1"}},
        {"SELECT GROUP, COUNT(*) FROM kw GROUP BY GROUP ORDER BY GROUP", {"s:g1|i:1", "s:g2|i:1"}},
        {"SELECT ORDER AS WHERE FROM kw ORDER BY ORDER", {"i:1", "i:2"}},
        {"SELECT [g] + \"1\" AS [GROUP] FROM kw WHERE GROUP = \"g1\"", {"s:g1"}},
        // empty dates and computed dates
        {"SELECT ORDER FROM kw WHERE DATE = {}", {"i:2"}},
        {"SELECT ORDER FROM kw WHERE DATE # {}", {"i:1"}},
        {"SELECT ORDER FROM kw WHERE {} = DATE", {"i:2"}},
        {"SELECT ORDER FROM kw WHERE {} <> DATE", {"i:1"}},
        {"SELECT NAME FROM people WHERE DAT = {  /  /    }", {QStringLiteral("s:Жуков")}},
        {"SELECT MAX(DAT) FROM people", {"date:2024-03-07"}},
        {"SELECT DAT + 1 FROM people WHERE CODE = 'c3'", {"date:2024-03-08"}},
        {"SELECT NVL(DAT, {^2000-01-01}) FROM people WHERE CODE = 'b2'", {"date:2000-01-01"}},
        {"SELECT IIF(OK, DAT, {^1999-12-31}) FROM people WHERE CODE = 'c3'", {"date:2024-03-07"}},
        {"SELECT GOMONTH(DAT, 1) FROM people WHERE NAME = 'ёлкин'", {"date:2024-02-29"}},
        {"SELECT GOMONTH(DAT, -12) FROM people WHERE NAME = 'Ежов'", {"date:2023-02-28"}},
        // "-" as in FoxPro: a date less days is a date, a date less a date the days
        // between them; a datetime counts in seconds; "+" the same way
        {"SELECT BIRTH - 1 B, HIRED - BIRTH DAYS, BIRTH - HIRED FROM staff",
         {"date:1970-01-14|i:11368|i:-11368"}},
        {"SELECT BIRTH + 1, 1 + BIRTH, BIRTH - -1, BIRTH - 1 + 2 FROM staff",
         {"date:1970-01-16|date:1970-01-16|date:1970-01-16|date:1970-01-16"}},
        {"SELECT DAT - 31, DAT - {^2024-01-01} + 1 FROM people WHERE CODE = 'c3'",
         {"date:2024-02-05|i:67"}},
        {"SELECT NAME FROM people WHERE DAT - 30 > {^2024-02-01}", {QStringLiteral("s:алексеев")}},
        {"SELECT MAX(DAT) - MIN(DAT) FROM people", {"i:36"}},
        {"SELECT DAT - 1, DAT - DAT FROM people WHERE CODE = 'b2'", {"null|null"}},
        {"SELECT {^2024-01-02 03:04:05} - 3725, {^2024-01-02 03:04:05} + 60, "
         "{^2024-01-02 03:04:05} - {^2024-01-01 00:00} FROM staff",
         {"dt:2024-01-02 02:02:00.000|dt:2024-01-02 03:05:05.000|i:97445"}},
        {"SELECT ID - 5 - 1, 'ab  ' - 'cd' FROM emp WHERE ID = 1", {"i:-5|s:abcd  "}},
        // sums exact to the decimals of the field
        {"SELECT SUM(SUMMA) FROM people WHERE UPPER(CODE) = 'A1'", {"d:0.3"}},
        {"SELECT AVG(SUMMA) FROM people WHERE UPPER(CODE) = 'A1'", {"d:0.15"}},
        {"SELECT SUM(SUMMA) FROM people", {"d:3.65"}},
        {"SELECT SUM(ORDER), SUM(WHERE) FROM kw WHERE ORDER > 5", {"null|null"}},
        {"SELECT SUM(ORDER) FROM kw", {"i:3"}},
        // a blank logical is false
        {"SELECT OK FROM people WHERE NAME = 'Ежов'", {"b:0"}},
        {"SELECT COUNT(*) FROM people WHERE !OK", {"i:2"}},
        // FoxPro functions and operators
        {"SELECT NAME FROM people WHERE ISNULL(DAT)", {QStringLiteral("s:Жуков")}},
        {"SELECT NAME FROM people WHERE INLIST(CODE, 'b2', 'C3') ORDER BY NAME",
         {QStringLiteral("s:алексеев"), QStringLiteral("s:Жуков")}},
        {"SELECT INLIST(ORDER, 3, 2) FROM kw ORDER BY ORDER", {"i:0", "i:1"}},
        {"SELECT NAME FROM people WHERE BETWEEN(SUMMA, 0.2, 1) ORDER BY SUMMA",
         {QStringLiteral("s:Ежов"), QStringLiteral("s:Жуков")}},
        {"SELECT NAME FROM people WHERE SUMMA BETWEEN 0.2 AND 1 ORDER BY SUMMA",
         {QStringLiteral("s:Ежов"), QStringLiteral("s:Жуков")}},
        {"SELECT NAME FROM people WHERE 'лек' $ NAME", {QStringLiteral("s:алексеев")}},
        {"SELECT NAME FROM people WHERE 'ЛЕК' $ NAME", {}},
        {"SELECT NAME FROM people WHERE 'л' + 'ек' $ NAME AND OK", {QStringLiteral("s:алексеев")}},
        {"SELECT NAME ;\nFROM people ;  \r\nWHERE CODE = 'b2'", {QStringLiteral("s:Жуков")}},
        {"SELECT STR(SUMMA, 6, 40) FROM people WHERE CODE = 'b2'", {"s:1.0000"}},
        {"SELECT STR(SUMMA, 6, -3) FROM people WHERE CODE = 'b2'", {"s:     1"}},
        {"SELECT STR(SUMMA, 3, 2) FROM people WHERE CODE = 'c3'", {"s:2.4"}},
        // INT() beyond the 64-bit range keeps the integer part as a double
        {"SELECT INT(1e20), INT(-1e20), INT(-1e20 - 0.5) FROM kw WHERE ORDER = 1",
         {"d:1e+20|d:-1e+20|d:-1e+20"}},
        {"SELECT INT(9.3e18), INT(-9223372036854775808.0), INT(-2.5), INT(SUMMA) FROM people "
         "WHERE CODE = 'c3'",
         {"d:9.3e+18|i:-9223372036854775808|i:-2|i:2"}},
        // text results up to 1 MB of characters are built whole
        {"SELECT LEN(REPLICATE('ab', 524288)), LEN(SPACE(1048576)), LEN(PADL('x', 1048576)) "
         "FROM emp WHERE ID = 1",
         {"i:1048576|i:1048576|i:1048576"}},
        {"SELECT LEN(STRTRAN(REPLICATE('a', 1024), 'a', REPLICATE('b', 1024))), "
         "LEN(STRTRAN(REPLICATE('ab', 349525), 'ab', 'xyz')) FROM emp WHERE ID = 1",
         {"i:1048576|i:1048575"}},
        {"SELECT REPLICATE('ab', -1), SPACE(-5) FROM emp WHERE ID = 1", {"s:|s:"}},
    };
    DbfFolderConnection cnn(dir.path());
    for (const Case &c : cases) {
        // The cases share one assertion, so a failure is told apart only by the statement printed
        // from here.
        SCOPED_TRACE(c.sql);
        // The try block is inside the loop so that a refused statement fails its own case and the
        // remaining ones still run.
        try {
            EXPECT_EQ(rows(cnn, QString::fromUtf8(c.sql)), c.rows);
        } catch (const AppError &e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// The whole message is compared, including the table list at its end, so rewording a message means
// changing it here as well. The cases also fix how a word is read. ORDER followed by a parenthesis
// is a function call, not the field. A bare [ORDER] is text and is refused because a field has
// that name, while kw.[GROUP] in the test above is a field and [g] is ordinary text.
TEST_F(FoxProStatementsTest, ErrorsAreInRussianAndNameTheTableOrFunction)
{
    struct Case {
        const char *sql;
        const char *message;
    };
    // For ORDER BY 5 the message says 1-й, the place of the term in the list, not the 5 that was
    // typed. The size cases cross the limit in different ways: 'ab' × 600000 is 1200000
    // characters, SPACE(1048577) is one too many, and REPLICATE(...) + 'b' joins two texts that
    // are each within the limit into 1048577. The count 9223372036854775807 is the largest 64-bit
    // integer, so a size check must not overflow on it.
    const Case cases[] = {
        {"SELECT TRANSFORM(SUMMA) FROM people",
         "Не поддерживается в запросах к таблицам DBF: функция TRANSFORM()"},
        {"SELECT ORDER(1) FROM people",
         "Не поддерживается в запросах к таблицам DBF: функция ORDER()"},
        {"SELECT NOSUCH FROM people", "Неизвестное поле NOSUCH (таблица people)"},
        {"SELECT ORDER FROM kw a, kw b",
         "Поле ORDER есть в нескольких таблицах запроса: укажите таблицу (таблица kw)"},
        {"SELECT NAME FROM people WHERE", "Запрос оборван: не хватает его окончания (таблица people)"},
        {"SELECT NAME FROM people WHERE CODE = = 1",
         "Синтаксическая ошибка или конструкция, не поддерживаемая в запросах к таблицам DBF, "
         "рядом с \"=\" (таблица people)"},
        {"SELECT NAME FROM people UNION SELECT ORDER, GROUP FROM kw",
         "Части объединения (UNION) дают разное число столбцов (таблицы people, kw)"},
        {"SELECT SUM(SUMMA) FROM people GROUP BY SUM(SUMMA)",
         "Итоговые функции недопустимы в GROUP BY (таблица people)"},
        {"SELECT MOD(ORDER, 0) FROM kw", "Деление на ноль в функции MOD() (таблица kw)"},
        {"SELECT NAME FROM people ORDER BY 5",
         "Номер столбца в ORDER BY или GROUP BY (1-й) больше числа столбцов (таблица people)"},
        {"SELECT UPPER(NAME, 1) FROM people", "Неверное число аргументов функции UPPER()"},
        {"SELECT NAME + 1 FROM people",
         "Несовместимые типы операндов оператора + (таблица people)"},
        {"SELECT 1 - DAT FROM people",
         "Несовместимые типы операндов оператора - (таблица people)"},
        {"SELECT DAT - {^2024-01-01 10:00} FROM people",
         "Несовместимые типы операндов оператора - (таблица people)"},
        {"SELECT [ORDER] FROM kw",
         "[ORDER] в запросе — текст, а не поле ORDER таблицы kw: поле пишите без кавычек "
         "(ORDER или kw.ORDER), текст — в апострофах"},
        {"SELECT NAME FROM people WHERE \"code\" = 'a1'",
         "\"code\" в запросе — текст, а не поле CODE таблицы people: поле пишите без кавычек "
         "(CODE или people.CODE), текст — в апострофах"},
        {"SELECT * FROM people WHERE NAME GLOB 'x'",
         "Не поддерживается в запросах к таблицам DBF: оператор GLOB"},
        // A text result over 1 MB of characters is refused before it is built, naming
        // the function; so are SQLite's own functions, which no FoxPro statement has.
        {"SELECT STRTRAN(REPLICATE('a', 100000), 'a', REPLICATE('b', 100000)) FROM emp",
         "Результат функции STRTRAN() длиннее 1048576 символов (таблица emp)"},
        {"SELECT REPLICATE('ab', 600000) FROM emp",
         "Результат функции REPLICATE() длиннее 1048576 символов (таблица emp)"},
        {"SELECT REPLICATE('a', 9223372036854775807) FROM emp",
         "Результат функции REPLICATE() длиннее 1048576 символов (таблица emp)"},
        {"SELECT SPACE(1048577) FROM emp",
         "Результат функции SPACE() длиннее 1048576 символов (таблица emp)"},
        {"SELECT PADR('x', 2000000, '*') FROM emp",
         "Результат функции PADR() длиннее 1048576 символов (таблица emp)"},
        {"SELECT REPLICATE('a', 1048576) + 'b' FROM emp",
         "Результат оператора + длиннее 1048576 символов (таблица emp)"},
        {"SELECT LEN(ZEROBLOB(1000000000)) FROM emp",
         "Не поддерживается в запросах к таблицам DBF: функция ZEROBLOB()"},
        {"SELECT ID FROM emp WHERE LENGTH(RANDOMBLOB(1000000000)) > 0",
         "Не поддерживается в запросах к таблицам DBF: функция LENGTH()"},
        {"SELECT printf('%.*c', 1000000000, 'x') FROM emp",
         "Не поддерживается в запросах к таблицам DBF: функция PRINTF()"},
        {"SELECT group_concat(NAME) FROM people",
         "Не поддерживается в запросах к таблицам DBF: функция GROUP_CONCAT()"},
    };
    // One connection takes the whole list, so a refused statement must leave it able to give the
    // next one its own message.
    DbfFolderConnection cnn(dir.path());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            // The rows are dropped, but they are read to the end, so an error that arises only
            // while computing a row, such as MOD(ORDER, 0), is caught as well.
            rows(cnn, QString::fromUtf8(c.sql));
            // Reached only when nothing was thrown. ADD_FAILURE() records the failure without
            // throwing, so the handler below is not entered.
            ADD_FAILURE() << "no error";
        } catch (const AppError &e) {
            EXPECT_EQ(e.description(), QString::fromUtf8(c.message));
        }
    }
}

// A statement that runs past the command time-out is stopped with a message.
TEST_F(FoxProStatementsTest, AStatementPastTheTimeOutIsStopped)
{
    DbfFolderConnection cnn(dir.path());
    // The limit is in seconds, as the expected message shows, and it still holds for the last
    // statement of the test, which counts just four rows.
    cnn.setCommandTimeout(1);
    QString sql = QStringLiteral("SELECT COUNT(*) FROM people p0");
    // With p0 this makes 16 copies of a four-row table and no join condition, so 4^16 = 4294967296
    // combinations to count. COUNT(*) gives a single row, so the time goes into the work before
    // that row exists, and the stop has to take effect there. Fewer copies could finish within the
    // second.
    for (int i = 1; i < 16; ++i)
        sql += QStringLiteral(", people p%1").arg(i);
    try {
        rows(cnn, sql);
        ADD_FAILURE() << "not stopped";
    } catch (const AppError &e) {
        // The table was named 16 times under different aliases but appears once in the message.
        EXPECT_EQ(e.description(),
                  QStringLiteral("Запрос к таблицам people выполнялся дольше 1 с и прерван"));
    }
    // the connection goes on working
    EXPECT_EQ(rows(cnn, QStringLiteral("SELECT COUNT(*) FROM people")), QStringList{"i:4"});
}

// A datetime inside a daylight-saving gap of the machine's zone (Moscow, 28 March 2010,
// 02:00 to 03:00) is read exactly, by the reader and through statements.
TEST_F(FoxProStatementsTest, DatetimesIgnoreTheLocalTimeZone)
{
    // A null result means the variable was not set, which differs from set but empty; the
    // restoring step below depends on that difference.
    const QByteArray oldZone = qgetenv("TZ");
    qputenv("TZ", "Europe/Moscow");
    // The C library keeps the zone it has read, so changing the variable must be followed by this
    // call. The setting belongs to the whole process, not just to this test.
    tzset();
    const QDate day(2010, 3, 28);
    // A datetime is stored as two 32-bit numbers: the Julian day and the milliseconds since
    // midnight. The first record has 2 × 3600000 + 30 × 60000 = 9000000 ms, which is 02:30, a time
    // the local clock skips that day. The second has 3600999 ms, or 01:00:00.999, and is expected
    // back as 01:00:01.000, rounded to the whole second.
    writeFile(dir.filePath(QStringLiteral("stamps.dbf")),
              rawTable(0x30, {field("ID", 'I', 4), field("T", 'T', 8)},
                       {le32(1) + le32(quint32(day.toJulianDay())) + le32(2 * 3600000 + 30 * 60000),
                        le32(2) + le32(quint32(day.toJulianDay())) + le32(3600000 + 999)}));
    // The table is read here without any statement, so a failure shows whether the time shifts in
    // the reader or on the way through SQL. Records and fields are numbered from 0, so (0, 1) is T
    // of the first record.
    platform::DbfFile file;
    file.open(dir.filePath(QStringLiteral("stamps.dbf")));
    const QString reader = typedCell(file.recordValue(0, 1));
    QStringList result;
    // The results and the error text are kept in variables and checked only after the zone has
    // been put back, so an AppError does not leave later tests running in Moscow time.
    QString error;
    try {
        DbfFolderConnection cnn(dir.path());
        // Each ID occurs once, so a group holds one row and MAX(T) must equal T. This takes the
        // datetime through an aggregate as well as a plain column.
        result = rows(cnn, QStringLiteral("SELECT T, MAX(T) FROM stamps GROUP BY ID ORDER BY ID"));
        result += rows(cnn, QStringLiteral("SELECT ID FROM stamps WHERE T = {^2010-03-28 02:30}"));
    } catch (const AppError &e) {
        error = e.description();
    }
    // An unset variable has to be removed again; writing back an empty value would leave it
    // defined.
    if (oldZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone);
    tzset();
    EXPECT_EQ(reader, QStringLiteral("dt:2010-03-28 02:30:00.000"));
    EXPECT_EQ(error, QString());
    EXPECT_EQ(result, (QStringList{"dt:2010-03-28 02:30:00.000|dt:2010-03-28 02:30:00.000",
                                   "dt:2010-03-28 01:00:01.000|dt:2010-03-28 01:00:01.000",
                                   "i:1"}));
}

// An INSERT into a Visual FoxPro table with currency, double, datetime and memo fields
// that the statement does not name.
TEST_F(FoxProStatementsTest, InsertIntoAVisualFoxProTableLeavesUnnamedFieldsEmpty)
{
    // The table has a memo field, so it needs a memo file beside it with the same base name. This
    // one is just a 512-byte header with no memo in it.
    QByteArray fpt(512, '\0');
    fpt[3] = 8;  // next free block
    // Both header numbers are big-endian, so small values go in the last byte of their field. With
    // blocks of 64 bytes, block 8 starts at 8 × 64 = 512, right after the header.
    fpt[7] = 64;
    writeFile(dir.filePath(QStringLiteral("vfp.fpt")), fpt);
    // The table starts with no records, so the inserted row is record 0. The order of the fields
    // matters below, where PRICE is read as field 1 and STAMP as field 3.
    writeFile(dir.filePath(QStringLiteral("vfp.dbf")),
              rawTable(0x30,
                       {field("ID", 'I', 4), field("PRICE", 'Y', 8), field("RATIO", 'B', 8),
                        field("STAMP", 'T', 8), field("NOTE", 'M', 4), field("NAME", 'C', 4)},
                       {}, 0xC9, 0x02));
    DbfFolderConnection cnn(dir.path());
    try {
        // execute() returns the number of rows changed, so 1 is expected here and again for the
        // update.
        EXPECT_EQ(cnn.execute(QStringLiteral("INSERT INTO vfp (ID, NAME) VALUES (7, 'x')")), 1);
        // Fills two of the fields the INSERT left out, so a currency and a datetime value are
        // written over empty ones. RATIO and NOTE stay untouched.
        EXPECT_EQ(cnn.execute(QStringLiteral("UPDATE vfp SET PRICE = 1.5, STAMP = "
                                             "{^2024-01-02 03:04:05} WHERE ID = 7")),
                  1);
        // The fields never given a value come back as 0 and as empty text, not as null. NAME is
        // four characters wide, yet the value returns as "x" without its padding.
        EXPECT_EQ(rows(cnn, QStringLiteral("SELECT ID, PRICE, RATIO, STAMP, NOTE, NAME FROM vfp")),
                  QStringList{"i:7|d:1.5|d:0|dt:2024-01-02 03:04:05.000|s:|s:x"});
    } catch (const AppError &e) {
        ADD_FAILURE() << e.what();
    }
    // Reads the table again with the plain reader while the connection is still open, which shows
    // that the changes reached the file itself and not just the connection's view of it.
    platform::DbfFile file;
    file.open(dir.filePath(QStringLiteral("vfp.dbf")));
    // ASSERT rather than EXPECT, because the reads below need record 0 to exist.
    ASSERT_EQ(file.recordCount(), 1u);
    EXPECT_EQ(typedCell(file.recordValue(0, 1)), QStringLiteral("d:1.5"));
    EXPECT_EQ(typedCell(file.recordValue(0, 3)), QStringLiteral("dt:2024-01-02 03:04:05.000"));
}

}  // namespace
