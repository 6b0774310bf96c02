// The SQL Server path as production runs it: Qt's ODBC driver, unixODBC and the
// FreeTDS driver, talking TDS 7.3 to the test endpoint on 127.0.0.1
// (tests/support/tdsendpoint.py). Each test checks what the endpoint received
// or what the program read back from it.
#include "seams.h"
#include "engine/cconvert.h"
#include "engine/cprotokol.h"
#include "engine/enginestate.h"
#include "engine/preparecommands.h"
#include "engine/procbar.h"
#include "platform/apperror.h"
#include "platform/command.h"
#include "platform/odbcconnection.h"
#include "platform/programfolder.h"
#include "platform/tableappender.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/objects.h"
#include "../engine_diction/dictionfixture.h"
#include "scriptedprompt.h"
#include "statementoutcome.h"
#include "tdsendpoint.h"
#include "tdsfixture.h"
#include "testutil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

using namespace platform;

namespace {

// A text of n characters, Cyrillic letters and "№" (three bytes in UTF-8).
QString cyrillicText(int n)
{
    // The cycle is 39 characters long: 38 letters of two bytes and one sign of three, 79 bytes in
    // UTF-8. Character and byte counts therefore differ, and a cut at a byte boundary would show
    // up in a comparison.
    const QString letters = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГД№");
    QString text;
    // Repeats the cycle as often as needed. For n = 4000 that is 102 full cycles (3978 characters)
    // and the first 22 letters; n = 0 gives an empty text.
    for (int i = 0; i < n; ++i)
        text += letters.at(i % letters.size());
    return text;
}

QJsonArray parameters(const QJsonObject &call)
{
    // A call without parameters gives an empty array, so callers check the size before they index
    // into it.
    return call.value("parameters").toArray();
}

// The values of the last statement the driver sent with parameters (through
// sp_prepexec or sp_executesql): its parameters after the statement text.
QVector<QJsonObject> lastStatementValues(const TdsEndpoint &endpoint)
{
    // Stays an empty object when no such call was received. Its parameter list is then empty too,
    // the loop below never runs, and the caller gets an empty vector.
    QJsonObject last;
    for (const QJsonObject &call : endpoint.received("rpc")) {
        const QString procedure = call.value("procedure").toString();
        // Later matches overwrite earlier ones. Calls of named procedures such as os_GetCode are
        // passed over, as their parameters have no statement text in front.
        if (procedure == "sp_prepexec" || procedure == "sp_executesql")
            last = call;
    }
    const QJsonArray params = parameters(last);
    // sp_prepexec is called with the handle, the declarations and the statement before the values,
    // so these start at index 3. sp_executesql has only the statement and the declarations, so
    // they start at 2.
    const int first = last.value("procedure").toString() == "sp_prepexec" ? 3 : 2;
    QVector<QJsonObject> values;
    for (int i = first; i < params.size(); ++i)
        values.append(params[i].toObject());
    return values;
}

}  // namespace

// ---- the driver on this machine ----

TEST(FreeTdsDriver, IsRegisteredAndLoads)
{
    // The machine's own driver list, as a production connection finds it.
    QProcess odbcinst;
    // Only the child's copy of the environment loses the two variables. With them, odbcinst would
    // read the ini files they point to instead of the system's; this process keeps its own
    // settings for the check further down.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("ODBCSYSINI");
    environment.remove("ODBCINI");
    odbcinst.setProcessEnvironment(environment);
    odbcinst.start("odbcinst", {"-q", "-d", "-n", "FreeTDS"});
    // False on a timeout and also when odbcinst could not be started. The test stops here, because
    // the exit code and output below would mean nothing.
    ASSERT_TRUE(odbcinst.waitForFinished(30000));
    EXPECT_EQ(odbcinst.exitCode(), 0) << odbcinst.readAllStandardError().toStdString();
    EXPECT_TRUE(odbcinst.readAllStandardOutput().startsWith("[FreeTDS]"));

    // And in this process's ODBC settings (the tests' private driver list).
    ASSERT_TRUE(odbcDriverKnown("FreeTDS"));

    // The driver manager loads the driver: a refused connection is the driver's
    // own error, not "driver not found / cannot load" (states IM...).
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)));
    // The version has to be set between the two allocations: ODBC refuses a connection handle on
    // an environment whose version has not been declared.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc)));
    // DRIVER names the driver directly, so no data source is needed. The address is the local
    // machine with a port where no server is expected, so the attempt ends in the driver's own
    // network error.
    SQLCHAR text[] = "DRIVER={FreeTDS};SERVER=127.0.0.1;PORT=1;TDS_Version=7.3;LoginTimeout=5";
    // With SQL_DRIVER_NOPROMPT the call fails when something is missing from the text, rather than
    // opening a dialog that would block the test.
    const SQLRETURN r = SQLDriverConnect(dbc, nullptr, text, SQL_NTS, nullptr, 0, nullptr,
                                         SQL_DRIVER_NOPROMPT);
    // A SQLSTATE has five characters; the sixth byte is for the terminating zero.
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[512] = {};
    SQLSMALLINT length = 0;
    // Read straight after the connect: the next ODBC call on this handle would discard its
    // diagnostic records, and freeing the handle would too.
    SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, message, sizeof message, &length);
    EXPECT_FALSE(SQL_SUCCEEDED(r));
    // Only the class, the first two characters, is compared. A state such as 08001 gives "08" and
    // passes; IM003 gives "IM" and fails.
    EXPECT_NE(QByteArray(reinterpret_cast<char *>(state), 2), "IM") << message;
    // The connection handle goes first, since an environment cannot be freed while it still has
    // connections.
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

// ---- connection ----

TEST(FreeTdsConnection, LoginPinsTds73AndSessionReadsDatesDayFirst)
{
    TdsEndpoint endpoint;
    SKIP_WITHOUT_ENDPOINT(endpoint);
    // The name as an operator may type it, with blanks around.
    auto cnn = endpoint.open("  " + endpoint.server() + " ", "s3cret;x");
    // The password holds a semicolon, which separates the keywords of an ODBC connection text.
    // Unless it is enclosed when the text is built, its tail would be taken for another keyword.
    ASSERT_TRUE(cnn->isOpen());
    EXPECT_EQ(cnn->dialect().kind(), DialectKind::SqlServer);

    // Exactly one login is expected for one open, so a hidden second attempt, for example with
    // another protocol version, would fail here. The lines below depend on there being an element
    // 0.
    const auto logins = endpoint.received("login");
    ASSERT_EQ(logins.size(), 1);
    EXPECT_EQ(logins[0].value("tds_version").toString(), "730B0003");
    EXPECT_EQ(logins[0].value("database").toString(), "BUDGET");
    EXPECT_EQ(logins[0].value("username").toString(), "sa");
    EXPECT_FALSE(logins[0].value("integrated").toBool());

    // Collects every batch of the session, because the driver sends setup statements of its own
    // and the position of the program's statement among them is not fixed.
    QStringList batches;
    for (const QJsonObject &batch : endpoint.received("batch"))
        batches << batch.value("text").toString();
    // The list is searched for a whole element, so the statement has to arrive as a batch of its
    // own with exactly this text. Day first matters for values like 01.02.2024, which month first
    // would turn into 2 January.
    EXPECT_TRUE(batches.contains("SET DATEFORMAT dmy")) << batches.join(" | ").toStdString();
}

// Opens through a DSN instead of a server address. The ini file sets neither protocol version nor
// character set, so the TDS 7.3 login and the intact Cyrillic text must come from what the program
// adds to the connection.
TEST(FreeTdsConnection, DataSourceAlsoExchangesUtf8)
{
    TdsEndpoint endpoint;
    SKIP_WITHOUT_ENDPOINT(endpoint);
    // A data source of its own, naming the endpoint the way an operator's odbc.ini would.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile ini(dir.filePath("odbc.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[tds_budget]\nDriver=FreeTDS\nServer=127.0.0.1\nPort=%1\n")
                  .arg(endpoint.port()).toUtf8());
    // Closing flushes the buffered text to disk; until then the driver manager could find the file
    // empty.
    ini.close();
    // ODBCINI tells unixODBC which file holds the user's data sources, so it must be set before
    // the name is looked up and opened.
    qputenv("ODBCINI", dir.filePath("odbc.ini").toUtf8());
    ASSERT_TRUE(isOdbcDataSource("tds_budget"));

    auto cnn = openDestination("tds_budget", "BUDGET", false, "sa", "x");
    cnn->execute("UPDATE T SET NAME = ?", {QStringLiteral("Бухгалтерия №1")});
    const auto logins = endpoint.received("login");
    ASSERT_EQ(logins.size(), 1);
    EXPECT_EQ(logins[0].value("tds_version").toString(), "730B0003");
    // Works whether the statement went prepared or in one call, since the helper finds the first
    // value in both forms.
    const QVector<QJsonObject> values = lastStatementValues(endpoint);
    ASSERT_EQ(values.size(), 1);
    EXPECT_EQ(values[0].value("value").toString(), QStringLiteral("Бухгалтерия №1"));
}

// A server that goes away while the connection opens: the driver may still report
// the open as done; the program refuses the connection and says why.
TEST(FreeTdsConnection, OpenThatDidNotCompleteIsRefused)
{
    // The hangup text is part of the statement at which the endpoint drops the connection. The
    // first case strikes while the driver is still setting up its session, the second at the
    // program's own first setting.
    struct Case {
        const char *label;
        const char *hangup;
    } cases[] = {{"during the driver's open", "SET QUOTED_IDENTIFIER ON"},
                 {"during the session's setup", "SET DATEFORMAT"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TdsEndpoint endpoint(QJsonObject{{"hangups", QJsonArray{c.hangup}}});
        SKIP_WITHOUT_ENDPOINT(endpoint);
        // Stays empty if the open is wrongly reported as done, and an empty text fails the prefix
        // check below.
        QString failure;
        try {
            endpoint.open();
        } catch (const AppError &error) {
            failure = error.description();
        }
        // Only the prefix is fixed; what follows the colon is the reason, which differs with the
        // moment of the break.
        EXPECT_TRUE(failure.startsWith(QStringLiteral("Открытие соединения не завершено: ")))
            << failure.toStdString();
        // Shows that the endpoint really hung up once, so the refusal comes from the scripted
        // break and not from some other failure to connect.
        EXPECT_EQ(endpoint.received("hangup").size(), 1);
    }
}

TEST(FreeTdsConnection, ConnectionTextKeepsServerForms)
{
    // An instance stays behind its backslash and a port behind its comma inside SERVER; neither
    // becomes a keyword of its own, and outer blanks are dropped. A data source replaces DRIVER
    // and SERVER by DSN but still gets the protocol version and character set.
    struct Case {
        const char *label;
        QString server;
        bool dataSource;
        QString expected;
    } cases[] = {
        {"named instance", "SRV01\\BUDGET", false,
         "DRIVER={FreeTDS};SERVER=SRV01\\BUDGET;TDS_Version=7.3;ClientCharset=UTF-8;DATABASE=D"},
        {"port", " srv01.example.org,1533 ", false,
         "DRIVER={FreeTDS};SERVER=srv01.example.org,1533;TDS_Version=7.3;ClientCharset=UTF-8;"
         "DATABASE=D"},
        {"data source", "budget_dsn", true,
         "DSN=budget_dsn;TDS_Version=7.3;ClientCharset=UTF-8;DATABASE=D"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Only the text is built and no connection is made, so this test needs no endpoint.
        EXPECT_EQ(buildConnectionString(c.server, "D", false, c.dataSource), c.expected);
    }
}

// ---- output parameters ----

TEST(FreeTdsCommand, TextOutputsReadExactly)
{
    const QString cyrillic = QStringLiteral("Бухгалтерия основная");
    // Twenty characters fill the declared size of NewCode exactly, yet take 39 bytes in UTF-8. A
    // buffer counted in bytes would cut the text.
    ASSERT_EQ(cyrillic.size(), 20);
    struct Case {
        const char *label;
        QJsonValue answer;
        QVariant expected;
    } cases[] = {
        {"short code", "123", QStringLiteral("123")},
        {"twenty Cyrillic characters", cyrillic, cyrillic},
        {"trailing blanks kept", "12  ", QStringLiteral("12  ")},
        {"Null", QJsonValue::Null, QVariant()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Outputs are keyed by the parameter's position counted from 1: "3" is NewCode, the third
        // one appended below and params[2] in the received call.
        TdsEndpoint endpoint(QJsonObject{
            {"procedures", QJsonObject{{"os_GetCode", QJsonObject{
                               {"outputs", QJsonObject{{"3", c.answer}}}}}}}});
        SKIP_WITHOUT_ENDPOINT(endpoint);
        Command cmd;
        cmd.commandText = "os_GetCode";
        cmd.commandType = adCmdStoredProc;
        cmd.append("CODE", adVarChar, adParamInput, 20);
        cmd.append("OBJECTCODE", adVarChar, adParamInput, 30);
        cmd.append("NewCode", adVarChar, adParamOutput, 20);
        cmd.activeConnection = endpoint.open();
        cmd.setValue("CODE", QStringLiteral("01"));
        cmd.setValue("OBJECTCODE", QStringLiteral("REF_ПОСТ"));
        cmd.execute();
        const QVariant value = cmd.value("NewCode");
        // Null is compared first because a Null variant also converts to an empty text; comparing
        // texts alone could not tell the two apart.
        EXPECT_EQ(isNullValue(value), isNullValue(c.expected));
        if (!isNullValue(c.expected)) {
            EXPECT_EQ(value.toString(), c.expected.toString());
        }

        // Now the other direction: what the server was sent. The inputs must arrive in the order
        // of the append calls, and only the third may be marked as output.
        const QJsonArray params = parameters(endpoint.lastCall("os_GetCode"));
        ASSERT_EQ(params.size(), 3);
        EXPECT_EQ(params[0].toObject().value("value").toString(), "01");
        EXPECT_EQ(params[1].toObject().value("value").toString(), QStringLiteral("REF_ПОСТ"));
        EXPECT_FALSE(params[1].toObject().value("output").toBool());
        EXPECT_TRUE(params[2].toObject().value("output").toBool());
    }
}

// ---- long texts ----

TEST(FreeTdsRecordset, LongCyrillicTextsReadWhole)
{
    // In UTF-8 the 4000 characters take 8102 bytes and the 6000 below take 12153, so a read
    // limited to 8000 bytes would cut both.
    const QString maxText = cyrillicText(4000);
    const QString longText = cyrillicText(6000);
    const QString shortText = QStringLiteral("Касса");
    // The short columns N and D come after the long ones, so a long value read only in part could
    // not pass unnoticed if it disturbed the columns behind it. The second row puts a Null, an
    // empty text and a single letter where the first had long texts.
    TdsEndpoint endpoint(QJsonObject{
        {"batches", QJsonArray{QJsonObject{
                        {"match", "FROM LONG_TEXTS"},
                        {"results", QJsonArray{QJsonObject{
                                        {"columns", endpointColumns({{"A", "varchar(max)"},
                                                             {"B", "varchar(8000)"},
                                                             {"C", "text"},
                                                             {"N", "int"},
                                                             {"D", "varchar(10)"}})},
                                        {"rows", QJsonArray{
                                                     QJsonArray{maxText, longText, maxText, 7,
                                                                shortText},
                                                     QJsonArray{QJsonValue::Null, "", "б", 8,
                                                                QJsonValue::Null}}}}}}}}}});
    SKIP_WITHOUT_ENDPOINT(endpoint);
    auto cnn = endpoint.open();
    auto rs = cnn->openRecordset("SELECT A, B, C, N, D FROM LONG_TEXTS");
    ASSERT_FALSE(rs->eof());
    // Compared whole, reported by length (the texts are long).
    const auto sameText = [](const QVariant &value, const QString &expected) {
        const QString text = value.toString();
        return ::testing::AssertionResult(text == expected)
            << "read " << text.size() << " characters, expected " << expected.size();
    };
    EXPECT_TRUE(sameText(rs->value(0), maxText));
    EXPECT_TRUE(sameText(rs->value(1), longText));
    EXPECT_TRUE(sameText(rs->value(2), maxText));
    EXPECT_EQ(rs->value(3).toInt(), 7);
    EXPECT_EQ(rs->value(4).toString(), shortText);
    rs->moveNext();
    ASSERT_FALSE(rs->eof());
    EXPECT_TRUE(isNullValue(rs->value(0)));
    // An empty text must not turn into Null. The check on the next line would pass for both, so
    // this one is what separates them.
    EXPECT_FALSE(isNullValue(rs->value(1)));
    EXPECT_EQ(rs->value(1).toString(), "");
    EXPECT_EQ(rs->value(2).toString(), QStringLiteral("б"));
    EXPECT_EQ(rs->value(3).toInt(), 8);
    EXPECT_TRUE(isNullValue(rs->value(4)));
    rs->moveNext();
    EXPECT_TRUE(rs->eof());
}

// ---- typed Nulls and numbers by column type ----

TEST(FreeTdsAppender, NullsGoTypedAndNumbersByColumnType)
{
    // The match is a pattern, hence the escaped brackets. The condition 1 = 0 selects nothing, so
    // the answer carries the column types and no rows, which is all that is needed to type the
    // parameters.
    TdsEndpoint endpoint(QJsonObject{
        {"batches", QJsonArray{QJsonObject{
                        {"match", "FROM \\[AMOUNTS\\] WHERE 1 = 0"},
                        {"results", QJsonArray{QJsonObject{
                                        {"columns", endpointColumns({{"F", "float"},
                                                             {"R", "real"},
                                                             {"D", "date"},
                                                             {"DT", "datetime2"},
                                                             {"TM", "time"},
                                                             {"NOTE", "varchar(max)"},
                                                             {"G", "float"}})},
                                        {"rows", QJsonArray{}}}}}}}}});
    SKIP_WITHOUT_ENDPOINT(endpoint);
    auto cnn = endpoint.open();
    TableAppender appender;
    appender.open(cnn, "AMOUNTS");
    appender.addNew();
    // These variants are invalid, not just empty, and carry no type. The type sent with each Null
    // can only come from the column.
    for (const char *name : {"F", "R", "D", "DT", "TM"})
        appender.setField(name, QVariant());
    // The same kind of value, a double, goes to a text column here and to a float column on the
    // next line, so any difference in what is sent is due to the column.
    appender.setField("NOTE", 1.0 / 3);
    appender.setField("G", 1234567.891);
    appender.update();

    const QVector<QJsonObject> values = lastStatementValues(endpoint);
    // One value for each column, in the order F, R, D, DT, TM, NOTE, G; the indexes below rely on
    // it.
    ASSERT_EQ(values.size(), 7);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(values[i].value("value").isNull());
        // SQL Server does not convert varbinary to float, even for a Null, so an untyped Null sent
        // as varbinary would make the whole insert fail.
        EXPECT_FALSE(values[i].value("type").toString().startsWith("varbinary"))
            << values[i].value("type").toString().toStdString();
    }
    EXPECT_EQ(values[0].value("type").toString(), "float");
    // R is a real column, but its Null is expected as the wider float.
    EXPECT_EQ(values[1].value("type").toString(), "float");
    // Only the name is compared, as the reported type may carry a precision after it.
    EXPECT_EQ(values[4].value("type").toString().left(4), "time");
    // For the text column 1/3 is written with 15 significant digits; for G below the number stays
    // binary and is not turned into text.
    EXPECT_EQ(values[5].value("value").toString(), "0.333333333333333");
    EXPECT_EQ(values[6].value("type").toString(), "float");
    EXPECT_DOUBLE_EQ(values[6].value("value").toDouble(), 1234567.891);
}

// ---- a one-off statement is one request ----

namespace {

// The declarations and values of the parameters the last statement call carried.
QString sentParameters(const TdsEndpoint &endpoint)
{
    // Remains empty if no call carried a statement; the result is then an empty text.
    QJsonObject last;
    for (const QJsonObject &call : endpoint.received("rpc"))
        if (call.contains("statement"))
            last = call;
    const QJsonArray params = parameters(last);
    QStringList parts;
    // Index 1 holds the declarations in both forms: after the handle in sp_prepexec, after the
    // statement in sp_executesql. That is why the two can be compared as they are.
    if (params.size() > 1)
        parts << params[1].toObject().value("value").toString();
    // A JSON document cannot hold a bare value, so each is wrapped in an array: the number 8 in an
    // int gives int=[8], a Null gives [null]. Quotes keep the text "8" apart from the number.
    for (const QJsonObject &value : lastStatementValues(endpoint))
        parts << value.value("type").toString() + QLatin1Char('=')
                     + QJsonDocument(QJsonArray{value.value("value")}).toJson(QJsonDocument::Compact);
    return parts.join(QLatin1Char(' '));
}

}  // namespace

// A one-off statement with values goes as one sp_executesql call, never prepared:
// its parameters are declared and valued as the prepared statement's were, and its
// answer (values and their types, rows affected) and its refusal are the same.
TEST(FreeTdsStatement, OneOffStatementIsOneRequestAndAnswersAsPrepared)
{
    // The first batch answers with one row of four column types, the second always refuses, and
    // the table NAMES gives the inserts their column sizes. SHORT takes four characters, so "З"
    // fits and the six of "Зал №1" do not.
    TdsEndpoint endpoint(QJsonObject{
        {"batches",
         QJsonArray{QJsonObject{{"match", "FROM AMOUNTS WHERE"},
                                {"results", QJsonArray{QJsonObject{
                                                {"columns", endpointColumns({{"N", "int"},
                                                                             {"T", "nvarchar(20)"},
                                                                             {"X", "decimal(12,2)"},
                                                                             {"D", "datetime"}})},
                                                {"rows", QJsonArray{QJsonArray{
                                                             1, QStringLiteral("Площадь, м²"), "1.50",
                                                             "2024-02-29 10:00:00"}}}}}}},
                    QJsonObject{{"match", "FROM REFUSING"},
                                {"error", QStringLiteral("Отказ сервера")},
                                {"number", 50000}}}},
        {"tables", QJsonObject{{"NAMES", QJsonArray{QJsonArray{"LINK", "int"},
                                                    QJsonArray{"TITLE", "nvarchar(40)"},
                                                    QJsonArray{"SHORT", "varchar(4)"}}}}}});
    SKIP_WITHOUT_ENDPOINT(endpoint);
    auto cnn = endpoint.open();
    struct Case {
        const char *label;
        StatementCase statement;
        QString shows;  // a part of the outcome
    };
    const QString insert = QStringLiteral("INSERT INTO [NAMES] ([LINK], [TITLE], [SHORT]) VALUES (?, ?, ?)");
    // The Null among these values is built from the QString metatype: it has no value but is still
    // known to be text. The fragment in shows is looked for anywhere in the outcome.
    const Case cases[] = {
        {"a look-up",
         {"SELECT N, T, X, D FROM AMOUNTS WHERE T = ? AND N = ?", {QStringLiteral("Площадь"), 1},
          true},
         "QString=1.5"},
        {"values of every kind",
         {"SELECT N FROM AMOUNTS WHERE X = ? AND D = ? AND T = ?",
          {2.25, QStringLiteral("29.02.2024 10:00:00"), QVariant(QMetaType::fromType<QString>())},
          true},
         "int=1"},
        {"an insert", {insert, {8, QStringLiteral("Зал"), QStringLiteral("З")}, false}, "1"},
        {"a text longer than its column",
         {insert, {9, QStringLiteral("Зал"), QStringLiteral("Зал №1")}, false}, "error: "},
        {"a refusal", {"SELECT N FROM REFUSING WHERE N = ?", {1}, true},
         QStringLiteral("Отказ сервера")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The prepared run comes first and serves as the yardstick for the one-off run of the same
        // statement on the same connection.
        const QString prepared = preparedOutcome(cnn->database(), c.statement);
        // Makes sure the yardstick really went through sp_prepexec; otherwise the comparison would
        // set one one-off call against another.
        ASSERT_FALSE(endpoint.calls("sp_prepexec").isEmpty());
        // Has to be taken before the one-off run, because sentParameters looks only at the last
        // statement call received.
        const QString preparedSent = sentParameters(endpoint);

        // The endpoint counts all requests since it started, so the difference is what this one
        // statement cost. A separate prepare or release of a handle would make it more than 1.
        const int before = endpoint.requests();
        const QString direct = oneOffOutcome(*cnn, c.statement);
        EXPECT_EQ(endpoint.requests() - before, 1);
        EXPECT_EQ(endpoint.received("rpc").last().value("procedure").toString(), "sp_executesql");
        EXPECT_EQ(sentParameters(endpoint), preparedSent);
        EXPECT_EQ(direct, prepared);
        // Equal outcomes could still both be wrong; the expected fragment ties them to the
        // scripted answer or error.
        EXPECT_TRUE(direct.contains(c.shows)) << direct.toStdString();
        // Matters most after the two failing cases: a server error must end the statement, not the
        // connection, which the next case uses again.
        EXPECT_TRUE(cnn->isOpen());
    }
}

// ---- a dictionary conversion with key generation (option 1) ----

using FreeTdsDiction = TdsEndpointFixture;

// Follows one row through three procedures. The source code 01 goes to os_GetCode, which answers
// 123; os_InsertToDiction stores 123 and answers 501; os_InsertCollation then receives 501, the
// new key 123 and the old code 01 together.
TEST_F(FreeTdsDiction, GeneratedKeyIsStoredExactly)
{
    // The outputs are again keyed from 1: the third parameter of os_GetCode and the sixth, last
    // one of os_InsertToDiction. The key is scripted as text, the other answer as a number.
    if (!start(QJsonObject{
            {"procedures",
             QJsonObject{{"os_GetCode", QJsonObject{{"outputs", QJsonObject{{"3", "123"}}}}},
                         {"os_InsertToDiction",
                          QJsonObject{{"outputs", QJsonObject{{"6", 501}}}}}}}}))
        GTEST_SKIP() << endpoint->skipReason().toStdString();
    // No answers are scripted, so together with the checks after the conversion this demands that
    // it runs through without asking or showing anything.
    ScriptedPrompt prompt;
    ASSERT_TRUE(state::engine().bCommandsPrepared);

    auto obj = makeObject("Должности", ObjectGroup::Brastin, "REF_POST",
                          {{"CODE", 1, prCode}, {"NAME", 2, prName}}, 1, {1});
    // The blanks around 01 are deliberate: both os_GetCode and os_InsertCollation must receive the
    // code without them.
    auto rec = rows({"code", "name"}, {{" 01 ", QStringLiteral("Бухгалтер")}});
    RecordingBar bar;
    state::engine().objConvert->ConvertToDiction(*rec, *obj, bar);
    prompt.verifyDone();
    EXPECT_TRUE(prompt.shown().isEmpty());

    const QJsonArray getCode = parameters(endpoint->lastCall("os_GetCode"));
    ASSERT_EQ(getCode.size(), 3);
    EXPECT_EQ(getCode[0].toObject().value("value").toString(), "01");
    const QJsonArray insert = parameters(endpoint->lastCall("os_InsertToDiction"));
    ASSERT_EQ(insert.size(), 6);
    // The third parameter must be exactly the generated key, with no padding from the output's
    // declared size.
    EXPECT_EQ(insert[2].toObject().value("value").toString(), "123");
    // Blanks at the ends of the name are ignored here, unlike those of the key above.
    EXPECT_EQ(insert[0].toObject().value("value").toString().trimmed(), QStringLiteral("Бухгалтер"));
    const QJsonArray collation = parameters(endpoint->lastCall("os_InsertCollation"));
    ASSERT_EQ(collation.size(), 8);
    EXPECT_EQ(collation[0].toObject().value("value").toInt(), 501);
    EXPECT_EQ(collation[3].toObject().value("value").toString(), "123");
    EXPECT_EQ(collation[4].toObject().value("value").toString(), "01");

    // The line break in the expected text directly follows the key, so a padded or longer key in
    // the protocol would not match.
    const QString lines = protocol();
    EXPECT_TRUE(lines.contains(QStringLiteral(" новое значение ключа: 123\n"))) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral(" * Добавление в DICTION [123], [Бухгалтер]\n")));
}
