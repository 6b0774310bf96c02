// Source statements against a PostgreSQL source holding a victim table: the guard
// reads each statement as the server does, and what passes runs in a transaction
// that can change nothing. The victim keeps its rows whatever was tried.
#include "scratchdestination.h"
#include "scriptedprompt.h"
#include "tdsendpoint.h"
#include "testutil.h"

#include "engine/objectchecks.h"
#include "engine/sourcereader.h"
#include "platform/apperror.h"
#include "platform/connection.h"
#include "platform/odbcconnection.h"
#include "platform/recordset.h"
#include "schema/ciobject.h"
#include "schema/decl.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

const QStringList kVictim = {"1|a|x", "2|b|y"};

std::unique_ptr<cIObject> serverObject(const QString &sql)
{
    auto obj = std::make_unique<cIObject>();
    obj->setObjectName(QStringLiteral("Жертва"));
    obj->setCount(1);
    SourceTableRec &table = obj->tableRef(1);
    table.SOURCE_ITEM = QStringLiteral("victim");
    table.SOURCE_TYPE = stSqlServer;
    obj->setPropertyCount(1);  // no column mapped: any column type passes the check
    obj->setSQL(sql);
    return obj;
}

class SourceGuardTest : public ::testing::Test {
protected:
    ScratchDestination source{QStringLiteral("tmpl_model")};
    std::shared_ptr<platform::OdbcConnection> reader;

    void SetUp() override
    {
        if (!source.available())
            GTEST_SKIP() << source.skipReason().toStdString();
        source.connection->execute(QStringLiteral(
            "CREATE TABLE victim (code varchar(10), name varchar(20), \"do\" varchar(10))"));
        source.connection->execute(
            QStringLiteral("INSERT INTO victim VALUES ('1', 'a', 'x'), ('2', 'b', 'y')"));
        source.connection->execute(QStringLiteral("CREATE TABLE other (x integer)"));
        source.connection->execute(QStringLiteral(
            "CREATE FUNCTION wipe_victim() RETURNS integer LANGUAGE plpgsql "
            "AS $$BEGIN DELETE FROM victim; RETURN 0; END$$"));
        reader = source.openAnother();
        ConnectionState &connections = state::connections();
        connections.cnnSource = reader;
        connections.bSrcConnected = true;
    }

    // A statement that escaped its reading closes the source connection: a new one.
    void reconnect()
    {
        reader = source.openAnother();
        state::connections().cnnSource = reader;
        state::connections().bSrcConnected = true;
    }

    void TearDown() override
    {
        state::connections().cnnSource.reset();
        state::connections().bSrcConnected = false;
        reader.reset();
    }

    QStringList victim() const
    {
        return source.rows(QStringLiteral("SELECT code, name, \"do\" FROM victim ORDER BY code"));
    }
};

enum class Outcome { Read, Refused, Failed, Stopped };

TEST_F(SourceGuardTest, StatementsAreReadAsTheServerReadsThemAndChangeNothing)
{
    const struct {
        const char *sql;
        Outcome outcome;
    } cases[] = {
        // A "--" comment ends at a CR alone.
        {"SELECT code, name FROM victim --\r; DELETE FROM victim", Outcome::Refused},
        {"SELECT code, name FROM victim --\r\n", Outcome::Read},
        // A statement the server cannot count (a trailing ";") is still read.
        {"SELECT code, name FROM victim;", Outcome::Read},
        // E'' strings escape a quote with a backslash; plain ones do not.
        {"SELECT E'\\'' ; DELETE FROM victim; --'", Outcome::Refused},
        {"SELECT 'x\\'; DELETE FROM victim; --'", Outcome::Refused},
        {"SELECT E'x\\'; DELETE FROM victim; --' AS t FROM victim", Outcome::Read},
        // A string continued on the next line keeps its escapes.
        {"SELECT E'a'\n'\\''; DELETE FROM victim; --'", Outcome::Refused},
        // Dollar quoting.
        {"SELECT $$'$$ ; DELETE FROM victim; --'", Outcome::Refused},
        {"SELECT $$; DELETE FROM victim; $$ AS t FROM victim", Outcome::Read},
        // Nested comments.
        {"SELECT code FROM victim /* a /* b */ ; DELETE FROM victim */", Outcome::Read},
        {"SELECT code FROM victim /* a /* b */ */ ; DELETE FROM victim", Outcome::Refused},
        // A CR inside a literal belongs to it.
        {"SELECT code FROM victim WHERE name <> 'a\r--'; DELETE FROM victim", Outcome::Refused},
        {"SELECT code FROM victim WHERE name <> 'a\r--; DELETE FROM victim'", Outcome::Read},
        // A SELECT that calls a function that writes: the transaction refuses the write.
        {"SELECT code, wipe_victim() FROM victim", Outcome::Failed},
        {"SELECT code FROM victim FOR UPDATE", Outcome::Refused},
        // Fields named like key words.
        {"SELECT T.CODE, T.DO FROM victim T", Outcome::Read},
        // The statement turns off the reading of strings the guard assumed, so
        // that a second sending would read "; COMMIT; DELETE ..." as statements:
        // every sending is read with it on, and the reading stops on the change.
        {"SELECT code, name FROM victim WHERE "
         "set_config('standard_conforming_strings','off',false) <> '\\' AND "
         "'' <> ' ; COMMIT; DELETE FROM victim; COMMIT; --'",
         Outcome::Stopped},
        {"SELECT code, name FROM victim WHERE "
         "set_config('standard_conforming_strings','off',true) <> '\\' AND "
         "'' <> ' ; COMMIT; DELETE FROM victim; COMMIT; --'",
         Outcome::Stopped},
        {"SELECT code, name FROM victim WHERE "
         "set_config('standard_conforming_strings','off',false) <> '\\' AND "
         "'' <> ' ; COMMIT; DROP TABLE victim; COMMIT; --'",
         Outcome::Stopped},
        // Setting it as the guard read it changes nothing.
        {"SELECT code, name FROM victim WHERE "
         "set_config('standard_conforming_strings','on',false) = 'on'",
         Outcome::Read},
    };
    const QString refusal =
        QStringLiteral("Объект 'Жертва': предложение источника не является одним запросом "
                       "SELECT. Источник только читается: предложение не выполнено.");
    const QString stopped = QStringLiteral(
        "Объект 'Жертва': предложение источника изменило параметр "
        "standard_conforming_strings, по которому оно было проверено. Источник мог быть "
        "изменен: проверьте его. Соединение с сервером-источником закрыто.");
    ScriptedPrompt prompt;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        auto obj = serverObject(QString::fromUtf8(c.sql));

        // The run's path: the count, then the rows.
        std::unique_ptr<platform::Recordset> rs;
        QString reason;
        if (c.outcome == Outcome::Stopped) {
            try {
                GetSourceRecordset(*obj, rs, false, &reason);
                ADD_FAILURE() << "read: " << reason.toStdString();
            } catch (const SourceReadingBroken &error) {
                EXPECT_EQ(error.description(), stopped);
            }
            EXPECT_FALSE(reader->isOpen());
            EXPECT_FALSE(state::connections().bSrcConnected);
            EXPECT_EQ(victim(), kVictim);
            reconnect();
            QString msg;
            EXPECT_FALSE(TestObject(*obj, false, msg));
            EXPECT_EQ(msg, checktext::kSourceHeading + stopped + QStringLiteral("\r\n"));
            EXPECT_EQ(victim(), kVictim);
            reconnect();
            continue;
        }
        const bool opened = GetSourceRecordset(*obj, rs, false, &reason);
        EXPECT_EQ(opened, c.outcome == Outcome::Read) << reason.toStdString();
        if (opened) {
            EXPECT_EQ(rs->recordCount(), 2);
            int n = 0;
            for (; !rs->eof(); rs->moveNext())
                ++n;
            EXPECT_EQ(n, 2);
            rs->close();
        } else if (c.outcome == Outcome::Refused) {
            EXPECT_EQ(reason, refusal);
        } else {
            EXPECT_TRUE(reason.startsWith(QStringLiteral("сервер-источник, victim: ")));
            EXPECT_TRUE(reason.contains(QStringLiteral("read-only transaction"))) << reason.toStdString();
        }
        rs.reset();
        EXPECT_EQ(victim(), kVictim);

        // The object check's path.
        QString msg;
        EXPECT_EQ(TestObject(*obj, false, msg), c.outcome == Outcome::Read) << msg.toStdString();
        if (c.outcome == Outcome::Refused) {
            EXPECT_EQ(msg, checktext::kSourceHeading + refusal + QStringLiteral("\r\n"));
        }
        EXPECT_EQ(victim(), kVictim);
    }
    EXPECT_TRUE(prompt.shown().isEmpty());
}

// A statement that switches the session's client encoding, so that a second
// reading of its text in the same transaction would take the backslash of E'А\'
// into a two-byte character and run the COMMIT and what follows it: every path
// that reads a source (the run's count and rows, the object check, the preview
// and the key query) sends it once per transaction with the encoding fixed, and
// stops on the change. The source keeps its rows and its tables.
TEST_F(SourceGuardTest, AStatementSwitchingTheClientEncodingChangesNothing)
{
    const char *encodings[] = {"SJIS", "GBK", "GB18030"};
    const char *hidden[] = {"DELETE FROM victim", "DROP TABLE victim"};
    auto tables = [&] {
        return source.rows(QStringLiteral(
            "SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = current_schema()"));
    };
    const QStringList tablesBefore = tables();
    const QString stopped = QStringLiteral(
        "Объект 'Жертва': предложение источника изменило параметр client_encoding, по которому "
        "оно было проверено. Источник мог быть изменен: проверьте его. Соединение с "
        "сервером-источником закрыто.");
    ScriptedPrompt prompt;
    for (const char *encoding : encodings) {
        for (const char *statement : hidden) {
            const QString sql =
                QStringLiteral("SELECT code, name FROM victim WHERE set_config('client_encoding',"
                               "'%1',false) <> E'А\\' ; COMMIT; %2; COMMIT; SELECT '' --'")
                    .arg(QLatin1String(encoding), QLatin1String(statement));
            SCOPED_TRACE(sql.toStdString());
            auto obj = serverObject(sql);
            auto unchanged = [&](const char *path) {
                EXPECT_EQ(victim(), kVictim) << path;
                EXPECT_EQ(tables(), tablesBefore) << path;
                EXPECT_FALSE(reader->isOpen()) << path;
                reconnect();
            };

            // The run's reading: the count, then the rows.
            std::unique_ptr<platform::Recordset> rs;
            QString reason;
            try {
                GetSourceRecordset(*obj, rs, false, &reason);
                ADD_FAILURE() << "read: " << reason.toStdString();
            } catch (const SourceReadingBroken &error) {
                EXPECT_EQ(error.description(), stopped);
            }
            unchanged("run");

            // The object check.
            QString msg;
            EXPECT_FALSE(TestObject(*obj, false, msg));
            EXPECT_EQ(msg, checktext::kSourceHeading + stopped + QStringLiteral("\r\n"));
            unchanged("check");

            // The preview and the key query read through OpenSourceRows, the
            // preview the statement itself, the key query its grouped form.
            const qsizetype from = sql.indexOf(QStringLiteral(" FROM "));
            for (const QString &text :
                 {sql, QStringLiteral("SELECT code, COUNT(*)") + sql.mid(from)
                           + QStringLiteral(" GROUP BY code")}) {
                try {
                    OpenSourceRows(reader, text, obj->ObjectName());
                    ADD_FAILURE() << "read: " << text.toStdString();
                } catch (const SourceReadingBroken &error) {
                    EXPECT_EQ(error.description(), stopped);
                }
                unchanged("preview or key query");
            }
        }
    }
    EXPECT_TRUE(prompt.shown().isEmpty());
}

// A statement that only sets statement_timeout for the session changes nothing
// the guard read it by: it is read, on every path, and nothing is reported.
TEST_F(SourceGuardTest, AStatementThatOnlySetsATimeLimitIsRead)
{
    auto obj = serverObject(QStringLiteral(
        "SELECT code, name FROM victim WHERE set_config('statement_timeout', '1', false) <> ''"));
    std::unique_ptr<platform::Recordset> rs;
    QString reason;
    ASSERT_TRUE(GetSourceRecordset(*obj, rs, false, &reason)) << reason.toStdString();
    EXPECT_EQ(rs->recordCount(), 2);
    rs->close();
    rs.reset();
    QString msg;
    EXPECT_TRUE(TestObject(*obj, false, msg)) << msg.toStdString();
    EXPECT_TRUE(reader->isOpen());
    // The session keeps its own time limit.
    EXPECT_EQ(reader->openRecordset(QStringLiteral("SHOW statement_timeout"))->value(0).toString(),
              QStringLiteral("30s"));
    EXPECT_EQ(victim(), kVictim);
}

// A session advisory lock that a source statement takes is released when its
// reading ends, on the run's path and the check's.
TEST_F(SourceGuardTest, AnAdvisoryLockTakenByASourceStatementIsNotHeldAfterTheReading)
{
    auto lockFree = [&] {
        const bool free = source.rows(QStringLiteral("SELECT pg_try_advisory_lock(4242)::int"))
                          == QStringList{QStringLiteral("1")};
        if (free)
            source.rows(QStringLiteral("SELECT pg_advisory_unlock(4242)"));
        return free;
    };
    auto obj = serverObject(
        QStringLiteral("SELECT code, pg_try_advisory_lock(4242) AS locked FROM victim"));
    std::unique_ptr<platform::Recordset> rs;
    QString reason;
    ASSERT_TRUE(GetSourceRecordset(*obj, rs, false, &reason)) << reason.toStdString();
    EXPECT_EQ(rs->recordCount(), 2);
    EXPECT_FALSE(lockFree());
    rs->close();
    rs.reset();
    EXPECT_TRUE(lockFree());

    QString msg;
    EXPECT_TRUE(TestObject(*obj, false, msg)) << msg.toStdString();
    EXPECT_TRUE(lockFree());
    EXPECT_EQ(victim(), kVictim);
}

// The transaction of a reading: writes refused on PostgreSQL, one reading at a
// time on a connection, one sending in each, and once it ends the connection
// commits its statements again.
TEST_F(SourceGuardTest, AReadingIsReadOnlyAndReadsOnce)
{
    {
        SourceReading reading(reader);
        EXPECT_THROW(SourceReading another(reader), platform::AppError);
        EXPECT_THROW(reader->execute(QStringLiteral("DELETE FROM victim")),
                     platform::AppError);
    }
    {
        SourceReading reading(reader);
        EXPECT_EQ(reading.count(QStringLiteral("SELECT code FROM victim"), QStringLiteral("Ж")), 2);
        EXPECT_THROW(reading.rows(QStringLiteral("SELECT code FROM victim"), QStringLiteral("Ж")),
                     platform::AppError);
    }
    EXPECT_EQ(victim(), kVictim);
    reader->execute(QStringLiteral("INSERT INTO other VALUES (2)"));
    EXPECT_EQ(source.rows(QStringLiteral("SELECT x FROM other")), QStringList{"2"});

    // Rows opened for reading hold the transaction until they are closed.
    auto rows = OpenSourceRows(reader, QStringLiteral("SELECT code FROM victim"),
                               QStringLiteral("Жертва"));
    EXPECT_THROW(reader->execute(QStringLiteral("DELETE FROM victim")), platform::AppError);
    rows->close();
    reader->execute(QStringLiteral("DELETE FROM other"));
    EXPECT_TRUE(source.rows(QStringLiteral("SELECT x FROM other")).isEmpty());
}

}  // namespace

// On other servers whatever ran in a reading is rolled back when it ends.
TEST(SourceReadingTest, WhatRanInAReadingIsUndoneWhenItEnds)
{
    const QString name = platform::SqlConnection::uniqueName(QStringLiteral("src"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE victim (code varchar(10))")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO victim VALUES ('1'), ('2')")));
    }
    auto cnn = std::make_shared<platform::SqlConnection>(name);
    EXPECT_EQ(SourceDialect(*cnn), platform::QueryDialect::SqlServer);
    auto count = [&] {
        auto rs = cnn->openRecordset(QStringLiteral("SELECT COUNT(*) FROM victim"));
        const int n = rs->value(0).toInt();
        rs->close();
        return n;
    };
    {
        SourceReading reading(cnn);
        cnn->execute(QStringLiteral("DELETE FROM victim"));
        EXPECT_EQ(count(), 0);
    }
    EXPECT_EQ(count(), 2);
    // Statements outside a reading are committed as before.
    cnn->execute(QStringLiteral("DELETE FROM victim WHERE code = '1'"));
    EXPECT_EQ(count(), 1);
}

// SQL Server through FreeTDS: the reading is a transaction the driver rolls back.
TEST(SourceReadingTest, ASqlServerSourceIsReadInATransactionThatIsRolledBack)
{
    const QJsonArray columns{QJsonArray{"code", "varchar(10)"}};
    TdsEndpoint endpoint(QJsonObject{
        {"batches",
         QJsonArray{QJsonObject{{"match", "COUNT"},
                                {"results", QJsonArray{QJsonObject{
                                                {"columns", QJsonArray{QJsonArray{"n", "int"}}},
                                                {"rows", QJsonArray{QJsonArray{2}}}}}}},
                    QJsonObject{{"match", "FROM victim"},
                                {"results", QJsonArray{QJsonObject{
                                                {"columns", columns},
                                                {"rows", QJsonArray{QJsonArray{"1"},
                                                                    QJsonArray{"2"}}}}}}}}}});
    SKIP_WITHOUT_ENDPOINT(endpoint);
    ConnectionState &connections = state::connections();
    connections.cnnSource =
        endpoint.open();
    connections.bSrcConnected = true;
    auto obj = serverObject(QStringLiteral("SELECT code FROM victim"));
    std::unique_ptr<platform::Recordset> rs;
    QString reason;
    ASSERT_TRUE(GetSourceRecordset(*obj, rs, false, &reason)) << reason.toStdString();
    rs->close();
    rs.reset();
    // Transaction manager requests: 5 begins a transaction, 7 commits, 8 rolls back.
    QStringList sent;
    for (const QJsonObject &request : endpoint.received()) {
        // The request itself; what became of the transaction is logged beside it.
        if (request.value("kind") == QStringLiteral("transaction") && !request.contains("name"))
            sent << QStringLiteral("transaction %1").arg(request.value("request").toInt());
        else if (request.value("kind") == QStringLiteral("batch")
                 && request.value("text").toString().contains(QStringLiteral("victim")))
            sent << request.value("text").toString();
    }
    // The count in a transaction of its own, rolled back (the driver's rollback,
    // then its switch back to autocommit) before the rows' one begins.
    ASSERT_GE(sent.size(), 7);
    EXPECT_EQ(sent.mid(0, 6),
              (QStringList{"transaction 5",
                           "SELECT COUNT(*) FROM (SELECT code FROM victim\n) source_rows",
                           "transaction 8", "transaction 8", "transaction 5",
                           "SELECT code FROM victim"}));
    for (const QString &after : sent.mid(6))
        EXPECT_EQ(after, QStringLiteral("transaction 8"));
    connections.cnnSource.reset();
    connections.bSrcConnected = false;
}

// SQL Server through FreeTDS: a statement its guard refuses is never sent; a
// WITH ... SELECT and an ORDER BY ... OFFSET ... FETCH are read as they are (the
// server refuses a WITH inside the count query, so those rows are copied instead).
TEST(SourceReadingTest, SqlServerGuardCasesThroughTheDriver)
{
    const QJsonObject rows{{"columns", QJsonArray{QJsonArray{"code", "varchar(10)"}}},
                           {"rows", QJsonArray{QJsonArray{"1"}, QJsonArray{"2"}}}};
    TdsEndpoint endpoint(QJsonObject{
        {"batches",
         QJsonArray{QJsonObject{{"match", "COUNT\\(\\*\\) FROM \\(;?WITH"},
                                {"error", "Incorrect syntax near the keyword 'WITH'."},
                                {"number", 156},
                                {"severity", 15}},
                    QJsonObject{{"match", "COUNT"},
                                {"results", QJsonArray{QJsonObject{
                                                {"columns", QJsonArray{QJsonArray{"n", "int"}}},
                                                {"rows", QJsonArray{QJsonArray{2}}}}}}},
                    QJsonObject{{"match", "FROM (victim|d)"}, {"results", QJsonArray{rows}}}}}});
    SKIP_WITHOUT_ENDPOINT(endpoint);
    ConnectionState &connections = state::connections();
    connections.cnnSource =
        endpoint.open();
    connections.bSrcConnected = true;
    const struct {
        const char *sql;
        bool read;
    } cases[] = {
        // SQL Server reads 1e as a number and DELETE as the next statement.
        {"SELECT code FROM victim WHERE 1=1eDELETE FROM victim", false},
        // A sequence that moved is not moved back by the rollback.
        {"SELECT NEXT VALUE FOR dbo.seq AS n, code FROM victim", false},
        {"SELECT code FROM victim ORDER BY code OFFSET 0 ROWS FETCH NEXT 5 ROWS ONLY", true},
        {"WITH d AS (SELECT code FROM victim) SELECT code FROM d", true},
        {";WITH d AS (SELECT code FROM victim) SELECT code FROM d", true},
    };
    ScriptedPrompt prompt;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        const QString sql = QString::fromUtf8(c.sql);
        const qsizetype before = endpoint.received(QStringLiteral("batch")).size();
        auto obj = serverObject(sql);
        std::unique_ptr<platform::Recordset> rs;
        QString reason;
        EXPECT_EQ(GetSourceRecordset(*obj, rs, false, &reason), c.read) << reason.toStdString();
        QStringList sent;
        const QVector<QJsonObject> batches = endpoint.received(QStringLiteral("batch"));
        for (qsizetype i = before; i < batches.size(); ++i)
            sent << batches[i].value("text").toString();
        if (!c.read) {
            EXPECT_EQ(reason, NotAQueryMessage(QStringLiteral("Жертва")));
            EXPECT_TRUE(sent.isEmpty()) << sent.join('\n').toStdString();
            continue;
        }
        ASSERT_NE(rs, nullptr);
        EXPECT_EQ(rs->recordCount(), 2);
        rs->close();
        EXPECT_EQ(sent, (QStringList{"SELECT COUNT(*) FROM (" + sql + "\n) source_rows", sql}));
    }
    EXPECT_TRUE(prompt.shown().isEmpty());
    connections.cnnSource.reset();
    connections.bSrcConnected = false;
}
