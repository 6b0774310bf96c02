// Source statements must be single queries: what passes and what is refused.
#include "platform/querytext.h"

#include <gtest/gtest.h>

// Runs isSingleQuery over statements that should pass and statements that should be refused.
// Changing keywords and semicolons count only as code: inside a string, a quoted or bracketed name
// or a comment they are harmless. Opening with SELECT is not enough, since INTO, FOR UPDATE or a
// second statement, even one without a semicolon before it, gets the text refused.
TEST(SingleQuery, ReadingStatementsPassAndChangingOnesAreRefused)
{
    const struct {
        const char *sql;
        // True also for a closing semicolon followed only by a comment; false for empty text and
        // for a string or comment left open.
        bool query;
    } cases[] = {
        {"SELECT A.X  AS 'Код'  FROM A", true},
        {"  select x from t where name = 'DELETE FROM T; DROP'  ", true},
        {"SELECT [Order ID], \"update\" FROM dbo.[Insert Here]", true},
        {"(SELECT x FROM a) UNION (SELECT y FROM b)", true},
        {"SELECT x FROM a;  -- done\n", true},
        {"/* list */ SELECT x FROM a /* ; DELETE */", true},
        {"SELECT REPLICATE('x', 3), UPPER(name) FROM a GROUP BY name", true},
        {"DELETE FROM T", false},
        {"  delete from t", false},
        {"UPDATE T SET X = 1", false},
        {"INSERT INTO T (X) VALUES (1)", false},
        {"SELECT * INTO copy FROM T", false},
        {"SELECT 1; DELETE FROM T", false},
        {"SELECT 1 DELETE FROM T", false},
        {"SELECT x FROM t; SELECT y FROM u", false},
        {"WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d", false},
        {"EXEC os_Clear", false},
        {"SELECT x FROM t WHERE 1 = 1 EXEC('drop table t')", false},
        {"SELECT 'unclosed FROM t", false},
        {"SELECT x FROM t /* unclosed", false},
        {"", false},
        {"   ", false},
        {"-- only a comment", false},
        {"DROP TABLE T", false},
        {"TRUNCATE TABLE T", false},
        {"SELECT x FROM t FOR UPDATE", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(platform::isSingleQuery(QString::fromUtf8(c.sql)), c.query);
    }
}
