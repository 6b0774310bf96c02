// Connection text of the destination and opening the test destination over ODBC.
#include "platform/apperror.h"
#include "platform/odbcconnection.h"
#include "testutil.h"

#include <gtest/gtest.h>

using namespace platform;

// The server field holds a host name, or a data source name when dataSource is set; that flag
// decides between the DRIVER and SERVER pair and a single DSN property.
struct ConnectionStringCase {
    const char *label;
    QString server;
    QString database;
    bool winAuth;
    bool dataSource;
    QString expected;
};

TEST(ConnectionString, ValuesCannotAddProperties)
{
    // A semicolon ends a property in connection text, so a value holding one must be enclosed in
    // braces: DB;UID=sa stays a database name and does not become a login. Inside braces a closing
    // brace is doubled, which turns a}b;x=1 into {a}}b;x=1}. An empty database leaves the DATABASE
    // property out.
    const ConnectionStringCase cases[] = {
        {"host", "srv01", "BUDGET", false, false,
         "DRIVER={FreeTDS};SERVER=srv01;TDS_Version=7.3;ClientCharset=UTF-8;DATABASE=BUDGET"},
        {"windows auth", "srv01", "BUDGET", true, false,
         "DRIVER={FreeTDS};SERVER=srv01;TDS_Version=7.3;ClientCharset=UTF-8;DATABASE=BUDGET;"
         "Trusted_Connection=Yes"},
        {"data source", "dest_dsn", "BUDGET", false, true,
         "DSN=dest_dsn;TDS_Version=7.3;ClientCharset=UTF-8;DATABASE=BUDGET"},
        {"no database", "dest_dsn", "", false, true,
         "DSN=dest_dsn;TDS_Version=7.3;ClientCharset=UTF-8"},
        {"semicolon in database", "srv", "DB;UID=sa", false, false,
         "DRIVER={FreeTDS};SERVER=srv;TDS_Version=7.3;ClientCharset=UTF-8;DATABASE={DB;UID=sa}"},
        {"brace in server", "a}b;x=1", "D", false, false,
         "DRIVER={FreeTDS};SERVER={a}}b;x=1};TDS_Version=7.3;ClientCharset=UTF-8;DATABASE=D"},
        {"outer blanks trimmed", " srv ", "D", false, false,
         "DRIVER={FreeTDS};SERVER=srv;TDS_Version=7.3;ClientCharset=UTF-8;DATABASE=D"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(buildConnectionString(c.server, c.database, c.winAuth, c.dataSource), c.expected);
    }
}

TEST(ConnectionString, BraceQuote)
{
    EXPECT_EQ(braceQuote(""), "");
    EXPECT_EQ(braceQuote("plain value"), "plain value");
    // Both rules at once: the semicolon calls for the enclosing braces, and the inner closing
    // brace is doubled so that it does not end the value early. A blank alone, as in the line
    // above, needs no quoting.
    EXPECT_EQ(braceQuote("p;w}d"), "{p;w}}d}");
    EXPECT_EQ(braceQuote("a=b"), "{a=b}");
}

TEST(DestDialect, StatementsPerEngine)
{
    auto sqlServer = DestDialect::create(DialectKind::SqlServer);
    auto postgres = DestDialect::create(DialectKind::PostgreSql);
    // The count becomes that many question marks, so 3 gives three placeholders and 0 gives empty
    // parentheses.
    EXPECT_EQ(sqlServer->callText("os_GetCode", 3), "{call os_GetCode(?, ?, ?)}");
    EXPECT_EQ(postgres->callText("os_GetCode", 0), "{call os_GetCode()}");
    EXPECT_EQ(sqlServer->procedureStatement("dbo.os_GetEconOper", 2), "EXEC dbo.os_GetEconOper ?, ?");
    // PostgreSQL reads a procedure's rows by selecting from a function, and the dbo. prefix is
    // dropped on the way; SQL Server keeps the prefix and uses EXEC.
    EXPECT_EQ(postgres->procedureStatement("dbo.os_GetEconOper", 2),
              "SELECT * FROM os_GetEconOper(?, ?)");
    EXPECT_EQ(postgres->procedureStatement("os_FaceMapObjects", 0), "SELECT * FROM os_FaceMapObjects()");
    EXPECT_EQ(sqlServer->quoteIdentifier("A]B"), "[A]]B]");
    // PostgreSQL folds unquoted names to lower case but takes quoted ones as written, so the name
    // is lowered before quoting to match a table created without quotes. The inner quote is
    // doubled, as the closing bracket is for SQL Server.
    EXPECT_EQ(postgres->quoteIdentifier("ITEM_\"MOVE"), "\"item_\"\"move\"");
    EXPECT_EQ(sqlServer->triggerSwitch("S_ACCOUNTS", false), "ALTER TABLE S_ACCOUNTS DISABLE TRIGGER ALL");
    EXPECT_EQ(DestDialect::forDbmsName("PostgreSQL")->kind(), DialectKind::PostgreSql);
    EXPECT_EQ(DestDialect::forDbmsName("Microsoft SQL Server")->kind(), DialectKind::SqlServer);
}

TEST(OdbcConnection, OpensTheTestDestinationByDataSource)
{
    const QString dsn = testutil::destinationDsn();
    SKIP_OR_FAIL_WITHOUT_DESTINATION(dsn);
    EXPECT_TRUE(isOdbcDataSource(dsn));
    EXPECT_FALSE(isOdbcDataSource("no_such_data_source_here"));
    auto cnn = openDestination(dsn, QString(), false, QString(), QString());
    ASSERT_TRUE(cnn->isOpen());
    EXPECT_EQ(cnn->dialect().kind(), DialectKind::PostgreSql);
    // PostgreSQL has no sysobjects of its own, so this query also shows that the test destination
    // supplies one under the SQL Server name.
    auto rs = cnn->openRecordset("SELECT name FROM sysobjects WHERE name = N'S_OBJECTS' AND type = 'U'");
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value(0).toString(), "S_OBJECTS");
}

TEST(OdbcConnection, FailedOpenThrowsWithoutThePassword)
{
    const QString dsn = testutil::destinationDsn();
    SKIP_OR_FAIL_WITHOUT_DESTINATION(dsn);
    try {
        // The password carries a semicolon and a PWD property of its own, so a message quoting the
        // connection text, whole or cut at the semicolon, would show the word Secret looked for
        // below.
        openDestination(dsn, "no_such_database", false, "postgres", "Secret;PWD=1");
        FAIL() << "opened";
    } catch (const AppError &error) {
        EXPECT_FALSE(error.description().isEmpty());
        EXPECT_FALSE(error.description().contains("Secret"));
    }
}
