// The FoxPro translator's steps, each by the SQLite text it writes or the message it
// refuses with.
#include "dbf/foxprosql.h"
#include "platform/apperror.h"

#include <gtest/gtest.h>

using platform::FoxStatementKind;
using platform::translateFoxProSql;

namespace {

// Feeds FoxPro statements to translateFoxProSql and compares the returned text, or the refusal,
// character by character; no database is opened, so the SQLite text is not run. translated folds
// both outcomes into one string, which lets a single table of cases hold translations and refusals
// alike. The second test reads the translator's other results: the statement kind and the list of
// quoted texts.
struct Case {
    const char *step;
    const char *foxPro;
    const char *sqlite;  // or the message after "Не поддерживается ...: "
    bool refused = false;
};

QString translated(const char *foxPro)
{
    try {
        return translateFoxProSql(QString::fromUtf8(foxPro)).sql;
    } catch (const platform::AppError &e) {
        // The prefix keeps a refusal from matching an expected translation. Other exception types
        // are not caught here and fail the test.
        return QStringLiteral("refused: ") + e.description();
    }
}

TEST(FoxProTranslator, EachStepWritesWhatSqliteReads)
{
    // Spaces in the expected texts count, the doubled ones too. In d - 1 + x * 2 - -y the
    // operators group from the left: MINUS(d, 1) goes into PLUS with x * 2, and that into MINUS
    // with -y; the product and the unary minus stay as they are. SQLite takes -- as the start of a
    // comment, so 2--1 passed through unchanged would lose its end. A comparison with NULL by = is
    // never true in SQLite, hence IS NULL for d = {}.
    const Case cases[] = {
        {"statement kind", "CREATE TABLE x (y C(5))", "оператор CREATE", true},
        {"statement kind", "   ", "пустой оператор", true},
        {"terminators", "SELECT x FROM a;;  ", "SELECT x FROM a"},
        {"terminators", "SELECT 1; SELECT 2", "несколько операторов в одном запросе", true},
        {"terminators", "SELECT x FROM a WHERE 'a' $ x ;\n AND y # 2",
         "SELECT x FROM a WHERE 'a'  GLOB  x  \n AND y <> 2"},
        {"names", "SELECT RECNO(), RECNO(b) FROM a.dbf, b", "SELECT rowid, b.rowid FROM a, b"},
        {"reserved words as operands", "SELECT order, a.group FROM a WHERE order = 1",
         "SELECT \"order\", a.\"group\" FROM a WHERE \"order\" = 1"},
        {"reserved words as operands", "SELECT x FROM a WHERE ISNULL(x)",
         "SELECT x FROM a WHERE (FOX_ISNULL(x) COLLATE RUSSIAN )"},
        {"reserved words as operands", "SELECT order(x) FROM a", "функция ORDER()", true},
        {"date literals", "SELECT x FROM a WHERE d = {^2024-03-05} OR d = {05.03.2024}",
         "SELECT x FROM a WHERE d = '2024-03-05' OR d = '2024-03-05'"},
        {"Null comparisons", "SELECT x FROM a WHERE d = {}", "SELECT x FROM a WHERE d  IS NULL"},
        {"Null comparisons", "SELECT x FROM a WHERE {} # d",
         "SELECT x FROM a WHERE NULL  IS NOT  d"},
        {"logical words", "SELECT x FROM a WHERE .NOT. y .AND. z = .T.",
         "SELECT x FROM a WHERE  NOT  y  AND  z = 1"},
        {"top", "SELECT TOP 3 x FROM a", "SELECT  x FROM a LIMIT 3"},
        {"top", "SELECT TOP 3 PERCENT x FROM a", "TOP ... PERCENT", true},
        {"collation", "SELECT UPPER(x) FROM a ORDER BY 1",
         "SELECT (UPPER(x) COLLATE RUSSIAN ) FROM a ORDER BY 1 COLLATE RUSSIAN "},
        {"collation", "SELECT x FROM a GROUP BY x COLLATE BINARY",
         "SELECT x FROM a GROUP BY x COLLATE BINARY"},
        {"foreign clauses", "SELECT x FROM a INTO CURSOR c", "INTO CURSOR", true},
        {"foreign clauses", "INSERT INTO a FROM MEMVAR", "INSERT ... FROM ARRAY / MEMVAR / NAME",
         true},
        {"finish", "SELECT x FROM a WHERE y = 'a' + x", "SELECT x FROM a WHERE y = PLUS('a', x) "},
        {"finish", "SELECT d - 1 + x * 2 - -y FROM a",
         "SELECT MINUS(PLUS(MINUS(d, 1), x * 2), -y) FROM a"},
        {"finish", "SELECT d - 1 x, d + 1 y FROM a", "SELECT MINUS(d, 1) x, PLUS(d, 1) y FROM a"},
        // "--" is two minus signs, as in FoxPro; && is the comment.
        {"comments", "SELECT ID FROM EMP WHERE ID = 1 OR ID = 2 --1",
         "SELECT ID FROM EMP WHERE ID = 1 OR ID = MINUS(2, -1) "},
        {"comments", "SELECT ID FROM EMP WHERE ID=2--1", "SELECT ID FROM EMP WHERE ID= MINUS(2, -1) "},
        {"comments", "SELECT ID FROM EMP WHERE ID = 2 + ---1 && minus one",
         "SELECT ID FROM EMP WHERE ID = PLUS(2, - - -1) "},
        {"comments", "SELECT ID FROM EMP /* all */ WHERE ID > 1 && and more\n",
         "SELECT ID FROM EMP   WHERE ID > 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.step) + ": " + c.foxPro);
        // A refused row holds just the end of the message, so "TOP ... PERCENT" is compared with
        // the common beginning put before it.
        const QString expected =
            c.refused ? QStringLiteral("refused: Не поддерживается в запросах к таблицам DBF: ")
                            + QString::fromUtf8(c.sqlite)
                      : QString::fromUtf8(c.sqlite);
        EXPECT_EQ(translated(c.foxPro), expected);
    }
}

TEST(FoxProTranslator, KindAndQuotedTextsAreReported)
{
    // Leading spaces and lower case must not hide the kind.
    EXPECT_EQ(translateFoxProSql(QStringLiteral("  select x from a")).kind, FoxStatementKind::Select);
    EXPECT_EQ(translateFoxProSql(QStringLiteral("DELETE FROM a")).kind, FoxStatementKind::Delete);
    // "..." and [...] are text; after AS they name a column and are not reported.
    const auto t = translateFoxProSql(QStringLiteral("SELECT \"ab\" AS \"c\", [t] FROM a"));
    EXPECT_EQ(t.sql, QStringLiteral("SELECT 'ab' AS 'c', 't' FROM a"));
    // An ASSERT, since the lines below index the list and must not run on a shorter one.
    ASSERT_EQ(t.quotedTexts.size(), 2);
    EXPECT_EQ(t.quotedTexts[0].text, QStringLiteral("ab"));
    // text is the content alone, original the same piece with its delimiters as written in the
    // statement.
    EXPECT_EQ(t.quotedTexts[0].original, QStringLiteral("\"ab\""));
    // The list follows the order of the statement: [t] comes second because "c", standing between
    // the two, is left out.
    EXPECT_EQ(t.quotedTexts[1].original, QStringLiteral("[t]"));
}

}  // namespace
