// Source statements must be single queries, read as their server reads them:
// what passes and what is refused on SQL Server, on PostgreSQL and in a DBF folder.
#include "dbf/querytext.h"

#include <gtest/gtest.h>

using platform::QueryDialect;

TEST(SingleQuery, ServerStatementsAreReadAsEachServerReadsThem)
{
    const struct {
        const char *sql;
        bool sqlServer;
        bool postgreSql;
    } cases[] = {
        // Reading statements.
        {"SELECT A.X  AS 'Код'  FROM A", true, true},
        {"  select x from t where name = 'DELETE FROM T; DROP'  ", true, true},
        {"SELECT [Order ID], \"update\" FROM dbo.[Insert Here]", true, false},
        {"(SELECT x FROM a) UNION (SELECT y FROM b)", true, true},
        {"SELECT x FROM a UNION ALL SELECT y FROM b", true, true},
        {"SELECT x FROM a WHERE x IN (SELECT y FROM b)", true, true},
        {"SELECT x FROM a;  -- done\n", true, true},
        {"/* list */ SELECT x FROM a /* ; DELETE */", true, true},
        {"SELECT REPLICATE('x', 3), UPPER(name) FROM a GROUP BY name", true, true},
        {"SELECT x FROM t WITH (NOLOCK) OPTION (MAXDOP 1)", true, true},
        {"SELECT N'текст', x FROM t", true, true},
        {"SELECT code, name FROM victim --\r\n", true, true},
        // Fields named like key words: after "alias." or quoted they are names.
        {"SELECT T.CODE, T.DO FROM T", true, true},
        {"SELECT T.SET, T.LOCK, T.DELETE, T.INTO FROM T", true, true},
        {"SELECT [SET], \"DELETE\" FROM T", true, true},
        {"SELECT CODE, DO, LOCK FROM T", true, true},
        // PostgreSQL's own quoting.
        {"SELECT $$it's$$ FROM t", false, true},
        {"SELECT $a$ x $$ ; DELETE $a$ FROM t", false, true},
        {"SELECT E'it\\'s', E'\\\\' FROM t", false, true},
        {"SELECT 'a'\n'b', B'01', X'1F' FROM t", true, true},
        // A comment ended by CR alone: what follows is a second statement.
        {"SELECT code, name FROM victim --\r; DELETE FROM victim", false, false},
        {"SELECT code FROM victim --\rDELETE FROM victim", false, false},
        // Nested comments end where the server ends them.
        {"SELECT code FROM victim /* a /* b */ ; DELETE FROM victim */", true, true},
        {"SELECT code FROM victim /* a /* b */ */ ; DELETE FROM victim", false, false},
        {"SELECT code FROM victim /* a /* b */", false, false},
        // Escapes: a backslash escapes a quote in E'' only.
        {"SELECT E'x\\'' ; DELETE FROM victim; --'", true, false},
        {"SELECT 'x\\'; DELETE FROM victim; --'", false, false},
        {"SELECT E'x\\'; DELETE FROM victim; --'", false, true},
        // A string continued after a line break keeps its escapes.
        {"SELECT E'a'\n'\\''; DELETE FROM victim; --'", true, false},
        // Dollar quotes.
        {"SELECT $q$ $$ $q$; DELETE FROM victim", false, false},
        {"SELECT $$ x", false, false},
        {"SELECT $$; DELETE FROM victim; $$ FROM t", false, true},
        // A CR inside a literal is part of it.
        {"SELECT 'a\r-- '; DELETE FROM victim", false, false},
        {"SELECT 'a\r-- ; DELETE FROM victim' FROM t", true, true},
        // Changing statements.
        {"DELETE FROM T", false, false},
        {"  delete from t", false, false},
        {"UPDATE T SET X = 1", false, false},
        {"INSERT INTO T (X) VALUES (1)", false, false},
        {"SELECT * INTO copy FROM T", false, false},
        {"SELECT 1; DELETE FROM T", false, false},
        {"SELECT 1 DELETE FROM T", false, false},
        {"SELECT 1.DELETE FROM T", false, false},
        {"SELECT 0x1UPDATE victim SET code = 'z'", false, false},
        {"SELECT 0x1F, 1e5, .5, $12.50 FROM T", true, true},
        {"SELECT 1 COMMIT", false, true},
        {"SELECT x FROM t; SELECT y FROM u", false, false},
        {"SELECT x FROM t SELECT y FROM u", false, false},
        {"WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d", false, false},
        {"EXEC os_Clear", false, false},
        {"SELECT x FROM t WHERE 1 = 1 EXEC('drop table t')", false, true},
        {"SELECT x FROM t SET NOCOUNT ON", false, true},
        {"SELECT x FROM OPENQUERY(srv, 'DELETE FROM t')", false, true},
        {"SELECT 'unclosed FROM t", false, false},
        {"SELECT x FROM t /* unclosed", false, false},
        {"SELECT [unclosed FROM t", false, true},
        {"SELECT \"unclosed FROM t", false, false},
        {"SELECT x FROM t WHERE (a = 1", false, false},
        {"SELECT {fn NOW()} FROM t", false, false},
        {"SELECT x FROM t \\g", false, false},
        {"", false, false},
        {"   ", false, false},
        {"-- only a comment", false, false},
        {"DROP TABLE T", false, false},
        {"TRUNCATE TABLE T", false, false},
        {"SELECT x FROM t FOR UPDATE", false, false},
        {"SELECT x FROM t FOR SHARE", true, false},
        {"SELECT x FROM t FOR KEY SHARE", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        const QString sql = QString::fromUtf8(c.sql);
        EXPECT_EQ(platform::isSingleQuery(sql, QueryDialect::SqlServer), c.sqlServer);
        EXPECT_EQ(platform::isSingleQuery(sql, QueryDialect::PostgreSql), c.postgreSql);
    }
}

// What SQL Server reads differently from the first reading of the text: a number
// that runs into a word, a sequence moved by NEXT VALUE FOR; and the read-only
// forms a SELECT may take there: WITH ... SELECT and OFFSET ... FETCH.
TEST(SingleQuery, SqlServerGuardCases)
{
    const struct {
        const char *sql;
        bool sqlServer;
        bool postgreSql;
    } cases[] = {
        // SQL Server reads "1e" as 1e0 and goes on with the next word.
        {"SELECT code FROM victim WHERE 1=1eDELETE FROM victim", false, true},
        {"SELECT code FROM victim WHERE 1=1e+DELETE FROM victim", false, false},
        {"SELECT code FROM victim WHERE 1=1.eDELETE FROM victim", false, true},
        {"SELECT code FROM victim WHERE 1=$1eDELETE FROM victim", false, true},
        {"SELECT code FROM victim WHERE 1=0x1FDELETE FROM victim", false, true},
        {"SELECT code FROM victim WHERE 1=1AND code = 'a'", false, true},
        {"SELECT code FROM victim WHERE 1=1e0 AND x = 1.5e-3", true, true},
        {"SELECT code FROM victim WHERE 1=1e5", true, true},
        // A sequence moves, and no rollback takes it back.
        {"SELECT NEXT VALUE FOR dbo.seq, code FROM victim", false, true},
        {"SELECT code FROM victim WHERE code = NEXT  VALUE /* c */ FOR seq", false, true},
        {"SELECT [NEXT], [VALUE] FROM victim", true, true},
        // OFFSET ... FETCH ends a SELECT; FETCH elsewhere reads a cursor.
        {"SELECT code FROM victim ORDER BY code OFFSET 10 ROWS FETCH NEXT 5 ROWS ONLY", true, true},
        {"SELECT code FROM victim ORDER BY code OFFSET 1 ROW FETCH FIRST 1 ROW ONLY", true, true},
        {"SELECT code FROM victim ORDER BY code OFFSET 0 ROWS FETCH NEXT FROM c", false, true},
        {"SELECT code FROM victim FETCH NEXT 5 ROWS ONLY", false, true},
        {"SELECT code FROM victim FETCH NEXT FROM c", false, true},
        // WITH ... SELECT reads; WITH before anything else does not.
        {"WITH d AS (SELECT code FROM victim) SELECT code FROM d", true, true},
        {"WITH d (c) AS (SELECT code FROM victim), e AS (SELECT c FROM d) SELECT c FROM e "
         "ORDER BY c",
         true, true},
        {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3) "
         "SELECT i FROM n",
         true, true},
        {"WITH d AS (SELECT code FROM victim) SELECT code FROM d;", true, true},
        {"(WITH d AS (SELECT 1 AS x) SELECT x FROM d) UNION (SELECT 2)", true, true},
        {"WITH d AS (SELECT code FROM victim) DELETE FROM victim", false, false},
        {"WITH d AS (SELECT code FROM victim) UPDATE victim SET code = 'z'", false, false},
        {"WITH d AS (DELETE FROM victim RETURNING *) SELECT * FROM d", false, false},
        {"WITH d AS (SELECT code FROM victim)", false, false},
        {"WITH d AS (SELECT code FROM victim) TABLE d", false, false},
        {"WITH d AS (SELECT code FROM victim) SELECT code FROM d SELECT 1", false, false},
        {"WITH d AS (SELECT 1) SELECT * INTO copy FROM d", false, false},
        {"WITH d AS (SELECT 1); DELETE FROM victim", false, false},
        // T-SQL's leading ";" before WITH; nothing else may follow one.
        {";WITH d AS (SELECT 1) SELECT * FROM d", true, false},
        {"/* c */ ;\nWITH d AS (SELECT 1) SELECT * FROM d", true, false},
        {";WITH d AS (SELECT 1) DELETE FROM victim", false, false},
        {";WITH d AS (SELECT 1) SELECT * FROM d; DELETE FROM victim", false, false},
        {";;WITH d AS (SELECT 1) SELECT * FROM d", false, false},
        {";SELECT code FROM victim", false, false},
        {"SELECT 1 ;WITH d AS (SELECT 1) SELECT * FROM d", false, false},
        {"SELECT 1 WITH d AS (SELECT 1) SELECT * FROM d", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        const QString sql = QString::fromUtf8(c.sql);
        EXPECT_EQ(platform::isSingleQuery(sql, QueryDialect::SqlServer), c.sqlServer);
        EXPECT_EQ(platform::isSingleQuery(sql, QueryDialect::PostgreSql), c.postgreSql);
    }
}

// A DBF folder reads statements with its own translator.
TEST(SingleQuery, FoxProStatementsAreReadByTheFolderTranslator)
{
    const struct {
        const char *sql;
        bool query;
    } cases[] = {
        {"SELECT T.CODE, T.NAME FROM T", true},
        {"SELECT T.CODE, ;\r\n  T.NAME ;\n  FROM T", true},
        {"SELECT T.CODE, T.DO, T.SET FROM T  && all of them", true},
        // "--" is two minus signs: no comment hides what follows.
        {"SELECT T.CODE FROM T WHERE T.N = 2 --1", true},
        {"SELECT T.CODE FROM T --\n; DELETE FROM T", false},
        {"SELECT T.CODE FROM T && ; DELETE FROM T", true},
        {"SELECT T.CODE FROM T;", true},
        {"SELECT T.CODE FROM T; DELETE FROM T", false},
        {"DELETE FROM T", false},
        {"UPDATE T SET NAME = 'x'", false},
        {"INSERT INTO T (CODE) VALUES ('1')", false},
        {"SELECT T.CODE FROM T INTO CURSOR C", false},
        {"SELECT 'unclosed FROM T", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(platform::isSingleQuery(QString::fromUtf8(c.sql), QueryDialect::FoxPro),
                  c.query);
    }
}
