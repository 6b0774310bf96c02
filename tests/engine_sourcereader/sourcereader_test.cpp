// GetSourceRecordset and ConnectSqlServer: blank statements, the grouping
// conditions, the folder of the last source table, the source server opened once,
// and connection values that cannot add a property.
#include "busyrecorder.h"
#include "scriptedprompt.h"
#include "testutil.h"

#include "engine/cprotokol.h"
#include "engine/enginestate.h"
#include "engine/sourcereader.h"
#include "platform/connection.h"
#include "dbf/dbffile.h"
#include "platform/odbcconnection.h"
#include "platform/recordset.h"
#include "dbf/sourcecolumns.h"
#include "platform/apperror.h"
#include "schema/ciobject.h"
#include "schema/decl.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

// Sets just the name, type and length; whatever else a field descriptor holds keeps its default.
// The name goes through Latin-1, so it must be plain ASCII or Latin text.
platform::DbfField field(const char *name, char type, int length)
{
    platform::DbfField f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.length = length;
    return f;
}

// Each row must give two values, in the order CODE, NAME, because both columns are declared here
// as character fields ten wide. The table is created empty first and then opened again, since the
// records are encoded by the opened file.
void writeTable(const QString &path, const QVector<QVector<QVariant>> &rows)
{
    platform::DbfFile::create(path, {field("CODE", 'C', 10), field("NAME", 'C', 10)}, 0xC9);
    platform::DbfFile file;
    file.open(path);
    QVector<QByteArray> records;
    for (const auto &row : rows)
        records.append(file.encodeRecord(row, {true, true}));
    file.appendRecords(records);
}

// An object reading table T (CODE, NAME) with CODE marked as the code field.
std::unique_ptr<cIObject> makeObject(const QStringList &paths, quint8 sourceType, bool codeField)
{
    // Each path becomes one source table, and all of them are called T with the same type, so a
    // test can only tell two sources apart by folder and content.
    auto obj = std::make_unique<cIObject>();
    obj->setCount(qint16(paths.size()));
    for (int i = 0; i < paths.size(); ++i) {
        // Source tables are numbered from 1, hence the shift from the list index: paths[0] goes to
        // table 1.
        SourceTableRec &table = obj->tableRef(qint16(i + 1));
        table.SOURCE_PATH = paths[i];
        table.SOURCE_ITEM = QStringLiteral("T");
        table.SOURCE_TYPE = sourceType;
    }
    // The count is set before the fields are filled in. Fields are numbered from 1 like the
    // tables, so CODE is field 1 and NAME is field 2.
    obj->setPropertyCount(2);
    DestFieldRec &code = obj->fieldRef(1);
    code.SOURCE_TNAME = QStringLiteral("T");
    code.SOURCE_FNAME = QStringLiteral("CODE");
    code.SOURCE_FPOS = 1;
    // With codeField false no field carries prCode, which is the state in which a grouped
    // statement cannot be built.
    code.PRIZNAK = codeField ? prCode : prNone;
    DestFieldRec &name = obj->fieldRef(2);
    name.SOURCE_TNAME = QStringLiteral("T");
    name.SOURCE_FNAME = QStringLiteral("NAME");
    name.SOURCE_FPOS = 2;
    name.PRIZNAK = prName;
    // NAME is already wrapped in MAX so that the statement is ready for GROUP BY T.CODE. Run
    // without grouping it collapses the table into a single row, so tests that want the plain rows
    // put their own statement in.
    obj->setSQL(QStringLiteral("SELECT T.CODE  AS 'Код' , MAX(T.NAME)  AS 'Имя'  FROM T"));
    return obj;
}

// Counts from the current position and leaves the recordset at its end, so read any values and
// recordCount() before calling it.
int countRows(platform::Recordset &rs)
{
    int n = 0;
    for (; !rs.eof(); rs.moveNext())
        ++n;
    return n;
}

// Every test gets its own temporary folder with a fresh t.dbf, so a test may damage the file, as
// the code-page test does, without touching the others.
class SourceReaderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path;

    void SetUp() override
    {
        path = dir.filePath(QStringLiteral("t.dbf"));
        // The first two codes differ only in letter case and a trailing blank. Grouping treats
        // them as one, so these three rows give two groups, while a plain reading gives three
        // rows.
        writeTable(path, {{QStringLiteral("ИВАНОВ"), QStringLiteral("a")},
                          {QStringLiteral("иванов "), QStringLiteral("b")},
                          {QStringLiteral("2"), QStringLiteral("c")}});
    }
};

// The check for a blank statement has to come before the folder or the server is touched, for both
// kinds of source.
TEST_F(SourceReaderTest, BlankStatementFailsWithoutOpeningAnything)
{
    ScriptedPrompt prompt;
    for (quint8 type : {quint8(stDbf), quint8(stSqlServer)}) {
        // The folder does not exist and no server connection is set up, so going on past the blank
        // check would have nothing valid to open. For the server type an attempt to connect would
        // also show a message, which the prompt would record.
        auto obj = makeObject({QStringLiteral("/no/such/folder/t.dbf")}, type, true);
        // Three blanks instead of an empty string: the statement has to be judged by its trimmed
        // text.
        obj->setSQL(QStringLiteral("   "));
        std::unique_ptr<platform::Recordset> rs;
        EXPECT_FALSE(GetSourceRecordset(*obj, rs, true));
        EXPECT_EQ(rs, nullptr);
    }
    EXPECT_FALSE(state::connections().bSrcConnected);
    EXPECT_EQ(state::connections().cnnSource, nullptr);
    EXPECT_TRUE(prompt.shown().isEmpty());
}

// Grouping only with bAllow, option 1 on and option 3 off; RUSSIAN collation groups the codes.
TEST_F(SourceReaderTest, GroupingFollowsOptionsOneAndThreeAndAllow)
{
    // The three low bits of the mask switch option 1, option 3 and bAllow, which covers all eight
    // combinations. Only mask 5 (1 + 4: option 1 and bAllow on, option 3 off) groups.
    for (int mask = 0; mask < 8; ++mask) {
        const bool option1 = mask & 1;
        const bool option3 = mask & 2;
        const bool allow = mask & 4;
        SCOPED_TRACE(QStringLiteral("option1 %1 option3 %2 allow %3")
                         .arg(option1).arg(option3).arg(allow).toStdString());
        auto obj = makeObject({path}, stDbf, true);
        obj->setOptions(1, option1);
        obj->setOptions(3, option3);
        const bool grouped = allow && option1 && !option3;
        // The clause is appended to the object's own text, which otherwise stays as it is, double
        // blanks included.
        const QString expected = obj->SQL() + (grouped ? QStringLiteral(" GROUP BY T.CODE") : QString());
        EXPECT_EQ(SourceStatement(*obj, allow), expected);
        // Done after the text has been compared: the MAX in the default statement would otherwise
        // return one row here, and the row count could not show that nothing was grouped.
        if (!grouped)
            obj->setSQL(QStringLiteral("SELECT T.CODE  AS 'Код' , T.NAME  AS 'Имя'  FROM T"));
        std::unique_ptr<platform::Recordset> rs;
        ASSERT_TRUE(GetSourceRecordset(*obj, rs, allow));
        ASSERT_NE(rs, nullptr);
        // Grouped, the two spellings of the same surname fall together and leave 2 rows;
        // ungrouped, all 3 records come back.
        EXPECT_EQ(countRows(*rs), grouped ? 2 : 3);
    }
}

TEST_F(SourceReaderTest, GroupingWithoutCodeFieldOrAfterOrderByFails)
{
    // No CODE field to group by: refused with the reason, nothing opened.
    auto obj = makeObject({path}, stDbf, false);
    obj->setObjectName(QStringLiteral("Без кода"));
    obj->setOptions(1, true);
    // Building the statement throws the refusal, while GetSourceRecordset below catches the same
    // condition and turns it into a false result with a reason.
    EXPECT_THROW(SourceStatement(*obj, true), SourceQueryRefused);
    // The code field matters only when grouping is asked for, so with bAllow off the same object
    // gives its statement unchanged.
    EXPECT_EQ(SourceStatement(*obj, false), obj->SQL());
    std::unique_ptr<platform::Recordset> rs;
    QString reason;
    EXPECT_FALSE(GetSourceRecordset(*obj, rs, true, &reason));
    EXPECT_EQ(reason, QStringLiteral("Объект 'Без кода': записи группируются по полю [CODE] "
                                     "(параметр 1 включен, параметр 3 выключен), но поле [CODE] "
                                     "не сопоставлено с полем источника."));
    auto ordered = makeObject({path}, stDbf, true);
    ordered->setOptions(1, true);
    // GROUP BY is appended at the very end, so the text becomes "... ORDER BY T.CODE GROUP BY
    // T.CODE", which is not valid SQL. The reading must fail and leave rs empty instead of
    // dropping one of the clauses.
    ordered->setSQL(ordered->SQL() + QStringLiteral(" ORDER BY T.CODE"));
    EXPECT_FALSE(GetSourceRecordset(*ordered, rs, true));
    EXPECT_EQ(rs, nullptr);
}

TEST_F(SourceReaderTest, TheLastSourceTablesFolderIsRead)
{
    QTemporaryDir other;
    // A single row whose name, "y", does not occur in the first folder, so the value read below
    // shows which folder was used.
    writeTable(other.filePath(QStringLiteral("T.DBF")), {{QStringLiteral("x"), QStringLiteral("y")}});
    // the first table's folder holds a T as well, with other rows
    auto obj = makeObject({path, other.filePath(QStringLiteral("T.DBF"))}, stDbf, true);
    obj->setSQL(QStringLiteral("SELECT T.NAME  AS 'Имя'  FROM T"));
    std::unique_ptr<platform::Recordset> rs;
    ASSERT_TRUE(GetSourceRecordset(*obj, rs, false));
    ASSERT_FALSE(rs->eof());
    // The first folder would have given "a" here and two more rows after it; "y" followed by the
    // end of the rows can only come from the second one.
    EXPECT_EQ(rs->value(0).toString(), QStringLiteral("y"));
    rs->moveNext();
    EXPECT_TRUE(rs->eof());
    // a missing folder fails silently
    auto missing = makeObject({path, QStringLiteral("/no/such/folder/T.DBF")}, stDbf, true);
    // Created with no expected messages, so that shown() reveals whether the failed reading put up
    // a message box.
    ScriptedPrompt prompt;
    EXPECT_FALSE(GetSourceRecordset(*missing, rs, false));
    EXPECT_TRUE(prompt.shown().isEmpty());
}

// Sources are only read: a statement that is not a single query is refused by the
// guard of its source where it is opened, before it is sent, and the reason names
// the object.
TEST_F(SourceReaderTest, AChangingStatementIsRefusedAndTheSourceStaysWhole)
{
    // The whole file is kept as bytes and compared at the end, so even a rewritten header would be
    // noticed, not just changed records.
    const QByteArray before = [&] {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    // The server is played by an in-memory SQLite database. The local handles go out of scope
    // before SqlConnection takes the connection over by its name; Qt keeps the named connection
    // registered meanwhile, and the tables live as long as it stays open.
    const QString name = platform::SqlConnection::uniqueName(QStringLiteral("src"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE T (CODE varchar(10), NAME varchar(10))")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO T VALUES ('1', 'a'), ('2', 'b')")));
    }
    auto server = std::make_shared<platform::SqlConnection>(name);
    state::connections().cnnSource = server;
    // With the flag set and a connection in place the reader uses this one and does not try to
    // connect.
    state::connections().bSrcConnected = true;
    ScriptedPrompt prompt;
    const QString refusal = QStringLiteral("Объект 'Кадры': предложение источника не является "
                                           "одним запросом SELECT. Источник только читается: "
                                           "предложение не выполнено.");
    // Both source types get the same refusal text. The DBF path adds a second line only for
    // several statements in one text, since there the translator also says what it does not
    // support.
    const struct {
        const char *sql;
        quint8 type;
        const char *why;  // the DBF translator's line after the refusal
    } cases[] = {
        {"DELETE FROM T", stDbf, ""},
        {"DELETE FROM T", stSqlServer, ""},
        {"UPDATE T SET NAME = 'x'", stDbf, ""},
        {"UPDATE T SET NAME = 'x'", stSqlServer, ""},
        {"SELECT T.CODE FROM T; DELETE FROM T", stSqlServer, ""},
        {"SELECT T.CODE FROM T; DELETE FROM T", stDbf,
         "\nНе поддерживается в запросах к таблицам DBF: несколько операторов в одном запросе"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        SCOPED_TRACE(int(c.type));
        auto obj = makeObject({path}, c.type, true);
        obj->setObjectName(QStringLiteral("Кадры"));
        obj->setSQL(QString::fromLatin1(c.sql));
        std::unique_ptr<platform::Recordset> rs;
        // Declared inside the loop, so a reason left from an earlier case cannot pass for this
        // one's.
        QString reason;
        EXPECT_FALSE(GetSourceRecordset(*obj, rs, false, &reason));
        EXPECT_EQ(rs, nullptr);
        EXPECT_EQ(reason, refusal + QString::fromUtf8(c.why));
    }
    // Nothing was sent: the server's table keeps its rows, and nothing was shown.
    EXPECT_TRUE(prompt.shown().isEmpty());
    // The count would drop after the DELETE cases, and MIN(NAME) would turn from "a" into "x"
    // after the UPDATE, so one query covers both kinds of change.
    auto rows = server->openRecordset(QStringLiteral("SELECT COUNT(*), MIN(NAME) FROM T"));
    EXPECT_EQ(rows->value(0).toInt(), 2);
    EXPECT_EQ(rows->value(1).toString(), QStringLiteral("a"));
    rows->close();
    // The shared state outlives the test, so its reference to the connection is dropped here.
    state::connections().cnnSource.reset();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

// The reason of a source that cannot be read names the folder or the tables and what failed.
TEST_F(SourceReaderTest, AFailedReadingSaysWhereAndWhy)
{
    std::unique_ptr<platform::Recordset> rs;
    QString reason;
    auto obj = makeObject({path}, stDbf, true);
    // The folder holds only t.dbf, so table X cannot be found. The reason names the folder twice,
    // and one arg() call fills both %1 marks.
    obj->setSQL(QStringLiteral("SELECT X.CODE FROM X"));
    EXPECT_FALSE(GetSourceRecordset(*obj, rs, false, &reason));
    EXPECT_EQ(reason, QStringLiteral("каталог %1: Не найдена таблица X: в каталоге %1 нет файла "
                                     "X.dbf").arg(dir.path()));
    auto blank = makeObject({path}, stDbf, true);
    blank->setSQL(QString());
    // The same reason string is passed again: the new text must replace the earlier one, not be
    // added to it.
    EXPECT_FALSE(GetSourceRecordset(*blank, rs, false, &reason));
    EXPECT_EQ(reason, QStringLiteral("нет SQL предложения"));
}

TEST_F(SourceReaderTest, UnreachableSourceServerShowsBothMessagesAndTriesAgainNextTime)
{
    ConnectionState &connections = state::connections();
    // The .invalid domain is reserved and does not resolve, so the driver fails on the host name
    // without reaching any server.
    connections.strSrcServer = QStringLiteral("no-such-server.invalid");
    connections.strSrcDatabase = QStringLiteral("db");
    connections.strSrcUser = QStringLiteral("user");
    connections.strSrcPassword = QStringLiteral("secret-password");
    auto obj = makeObject({QStringLiteral("T")}, stSqlServer, true);
    ScriptedPrompt prompt;
    // The first message comes from the attempt to connect and carries the driver's text; the
    // second comes from the reading that needed the connection. The loop expects them in this
    // order.
    const platform::PromptRequest connect{
        QStringLiteral("Не удалось соединениться с сервером по текущим настройкам схемы:\n"
                       "Настройте приемник (меню 'Cвойства схемы') и сохраните схему.\n"
                       "[FreeTDS][SQL Server]Unable to connect to data source "
                       "[FreeTDS][SQL Server]Unknown host machine name."),
        QStringLiteral("Свойства соединения"), PromptIcon::Exclamation, PromptButtons::Ok};
    const platform::PromptRequest source{
        QStringLiteral("Соединение с сервером-источником не установлено"),
        QStringLiteral("Ворсент 1.06"), PromptIcon::Critical, PromptButtons::Ok};
    // The second pass must show both messages again: a failed attempt leaves bSrcConnected false
    // and no connection, so the next object tries from the beginning.
    for (int attempt = 0; attempt < 2; ++attempt) {
        prompt.expect(connect, PromptAnswer::Ok);
        prompt.expect(source, PromptAnswer::Ok);
        std::unique_ptr<platform::Recordset> rs;
        EXPECT_FALSE(GetSourceRecordset(*obj, rs, true));
        prompt.verifyDone();
        EXPECT_FALSE(connections.bSrcConnected);
        EXPECT_EQ(connections.cnnSource, nullptr);
    }
    // The driver's error text is shown to the user, so it is checked that the password set above
    // does not appear in any message.
    for (const auto &shown : prompt.shown())
        EXPECT_FALSE(shown.text.contains(QStringLiteral("secret-password")));
}

// A second object uses the source connection opened for the first.
TEST_F(SourceReaderTest, OpenSourceConnectionIsUsedWithoutReconnecting)
{
    const QString name = platform::SqlConnection::uniqueName(QStringLiteral("src"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE T (CODE varchar(10), NAME varchar(10))")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO T VALUES ('1', 'a'), ('1', 'b'), ('2', 'c')")));
    }
    ConnectionState &connections = state::connections();
    connections.cnnSource = std::make_shared<platform::SqlConnection>(name);
    connections.bSrcConnected = true;
    // An unreachable name, so a needless reconnection would fail and show a message instead of
    // passing unnoticed.
    connections.strSrcServer = QStringLiteral("no-such-server.invalid");
    ScriptedPrompt prompt;
    for (int i = 0; i < 2; ++i) {
        auto obj = makeObject({QStringLiteral("T")}, stSqlServer, true);
        // Only the second object groups, which also shows that the two statements are built
        // separately over the one connection.
        obj->setOptions(1, i == 1);
        std::unique_ptr<platform::Recordset> rs;
        ASSERT_TRUE(GetSourceRecordset(*obj, rs, true));
        // Without GROUP BY the MAX folds the three rows into 1; with it the codes '1', '1', '2'
        // give 2 groups.
        EXPECT_EQ(countRows(*rs), i == 1 ? 2 : 1);
    }
    EXPECT_TRUE(prompt.shown().isEmpty());
    connections.cnnSource.reset();
}

// Source rows are read as the routine asks for them, their number known first; a
// statement the server cannot count is copied to the client instead.
TEST_F(SourceReaderTest, SourceRowsComeCountedFromTheFolderAndTheServer)
{
    auto dbf = makeObject({path}, stDbf, true);
    dbf->setSQL(QStringLiteral("SELECT T.CODE, T.NAME FROM T WHERE T.NAME <> 'b'"));
    std::unique_ptr<platform::Recordset> rs;
    ASSERT_TRUE(GetSourceRecordset(*dbf, rs, false));
    // Checked before countRows moves through the rows: the number has to be known at the start.
    // The filter drops the row named "b", so 2 of 3 remain.
    EXPECT_EQ(rs->recordCount(), 2);
    EXPECT_EQ(countRows(*rs), 2);

    const QString name = platform::SqlConnection::uniqueName(QStringLiteral("src"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE T (CODE varchar(10), NAME varchar(10))")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO T VALUES ('1', 'a'), ('1', 'b'), ('2', 'c')")));
    }
    ConnectionState &connections = state::connections();
    connections.cnnSource = std::make_shared<platform::SqlConnection>(name);
    connections.bSrcConnected = true;
    // The count query puts the statement in brackets as a subquery. The trailing "--" comment
    // still works because a line break precedes the closing bracket; the trailing ";" is a syntax
    // error inside the brackets, so the count is -1 although the statement itself runs.
    const struct {
        const char *sql;
        int countQuery;  // what the count query gives
        int rows;
    } cases[] = {
        {"SELECT CODE, NAME FROM T", 3, 3},
        {"SELECT CODE FROM T WHERE CODE = '1' ORDER BY NAME", 2, 2},
        {"SELECT CODE FROM T -- all of them", 3, 3},
        {"SELECT CODE, NAME FROM T;", -1, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        // Opened directly, without the fallback to a client copy, so that the bare result of the
        // count query can be seen: 3, 2, 3 and then -1.
        auto counted = OpenSourceRows(connections.cnnSource, QString::fromLatin1(c.sql),
                                      QStringLiteral("T"), true);
        EXPECT_EQ(counted->recordCount(), c.countQuery);
        // Open rows hold the reading on their connection, and a connection takes one reading at a
        // time, so these must be closed before GetSourceRecordset uses it.
        counted->close();
        auto obj = makeObject({QStringLiteral("T")}, stSqlServer, true);
        obj->setSQL(QString::fromLatin1(c.sql));
        ASSERT_TRUE(GetSourceRecordset(*obj, rs, false));
        // For the statement ending in ";" this is 3 where the direct opening gave -1: the rows
        // were copied to the client and counted there.
        EXPECT_EQ(rs->recordCount(), c.rows);
        EXPECT_EQ(countRows(*rs), c.rows);
        // Lets go of the rows before the next case opens another reading on the same connection.
        rs.reset();
    }
    connections.cnnSource.reset();
}

// Connection-string values cannot add properties; the password is never in the text.
TEST(ConnectSqlServerTest, ValuesCannotAddConnectionProperties)
{
    // Every pair carries a ";" or a "}" that would end its value early if it were written as it
    // stands, and some text after it that would then read as a property of its own.
    struct Case {
        const char *server;
        const char *database;
    };
    const Case cases[] = {
        {"host;UID=sa", "db"},
        {"host}", "db;Trusted_Connection=yes"},
        {"host", "db};PWD={x"},
    };
    // The text is split here by hand as a driver would read it, because a plain search for "UID="
    // would also find the harmless copy inside a braced value.
    for (const Case &c : cases) {
        const QString text = platform::buildConnectionString(
            QString::fromUtf8(c.server), QString::fromUtf8(c.database), false, false);
        SCOPED_TRACE(text.toStdString());
        // splitting on ";" outside braces gives only the builder's own keys
        QStringList keys;
        // Either 0 or 1: braces do not nest in a connection string, so a "{" inside a braced value
        // is an ordinary character.
        int depth = 0;
        QString current;
        for (int i = 0; i < text.size(); ++i) {
            const QChar ch = text.at(i);
            if (ch == QLatin1Char('{') && depth == 0) {
                depth = 1;
            } else if (ch == QLatin1Char('}') && depth == 1) {
                // Inside braces "}}" stands for one "}" and does not close the value. For {host}}}
                // the first two braces are the literal one and the third is the end.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('}'))
                    ++i;
                else
                    depth = 0;
            } else if (ch == QLatin1Char(';') && depth == 0) {
                // Keys are trimmed and put in upper case so that the checks below do not depend on
                // how the builder or a value spells them.
                keys << current.section(QLatin1Char('='), 0, 0).trimmed().toUpper();
                current.clear();
                continue;
            }
            current += ch;
        }
        // The last property may have no ";" after it, so what is left is taken as one more key.
        if (!current.trimmed().isEmpty())
            keys << current.section(QLatin1Char('='), 0, 0).trimmed().toUpper();
        EXPECT_FALSE(keys.contains(QStringLiteral("UID")));
        EXPECT_FALSE(keys.contains(QStringLiteral("PWD")));
        EXPECT_FALSE(keys.contains(QStringLiteral("TRUSTED_CONNECTION")));
        // removeDuplicates returns how many entries it took out, so 0 means each key occurs once;
        // a value that managed to repeat the server or database key would be caught here.
        EXPECT_EQ(keys.removeDuplicates(), 0);
    }
    // With the third argument true neither a user nor a password key may appear. A plain search is
    // enough, since "host" and "db" contain neither word.
    const QString windows = platform::buildConnectionString(QStringLiteral("host"),
                                                            QStringLiteral("db"), true, false);
    EXPECT_FALSE(windows.contains(QStringLiteral("UID"), Qt::CaseInsensitive));
    EXPECT_FALSE(windows.contains(QStringLiteral("PWD"), Qt::CaseInsensitive));
}

TEST(ConnectSqlServerTest, OpensTheTestSourceAndFailsCleanly)
{
    // Starts out non-null on purpose, so that the failed call can be seen to clear the pointer and
    // not merely leave it empty.
    std::shared_ptr<platform::Connection> cnn =
        std::make_shared<platform::SqlConnection>(QStringLiteral("unused"));
    ScriptedPrompt prompt;
    prompt.expectAny(PromptAnswer::Ok);
    BusyRecorder busy;
    EXPECT_FALSE(ConnectSqlServer(QStringLiteral("no-such-server.invalid"), QStringLiteral("db"),
                                  false, cnn, QStringLiteral("u"), QStringLiteral("pw-xyz")));
    EXPECT_EQ(cnn, nullptr);  // the earlier connection is gone too
    // The wait pointer while connecting, back also after a failure.
    EXPECT_EQ(busy.events, QStringList({"on", "off"}));
    prompt.verifyDone();
    // One message for one failure: ConnectSqlServer called directly does not add the second
    // message that a source reading shows.
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_FALSE(prompt.shown().first().text.contains(QStringLiteral("pw-xyz")));

    const QString dsn = testutil::destinationDsn();
    // Stands after the failure half, which needs no server, so that part is checked even where no
    // test destination is configured.
    SKIP_OR_FAIL_WITHOUT_DESTINATION(dsn);
    // Clears the events of the failed attempt; otherwise the comparison after the next call would
    // see two pairs.
    busy.events.clear();
    EXPECT_TRUE(ConnectSqlServer(dsn, QString(), false, cnn, QString(), QString()));
    EXPECT_EQ(busy.events, QStringList({"on", "off"}));
    ASSERT_NE(cnn, nullptr);
    EXPECT_TRUE(cnn->isOpen());

    // the column list of a server table, by its name given as a parameter
    cnn->execute(QStringLiteral(
        "CREATE TEMP TABLE srccols_test (id integer, name varchar(20), note text, d date, "
        "ts timestamp, amount numeric(10,2), flag boolean)"));
    // The table was created with an unquoted lower-case name and is asked for in capitals, so the
    // lookup has to ignore case.
    const auto columns = platform::sqlTableColumns(*cnn, QStringLiteral("SRCCOLS_TEST"));
    QStringList names;
    QVector<int> types;
    for (const auto &column : columns) {
        names << column.name.toLower();
        types << column.adoType;
    }
    EXPECT_EQ(names, (QStringList{"id", "name", "note", "d", "ts", "amount", "flag"}));
    // In the order of the columns above: the unlimited text column is told apart from varchar, and
    // a date from a timestamp.
    EXPECT_EQ(types, (QVector<int>{platform::adInteger, platform::adVarChar,
                                   platform::adLongVarChar, platform::adDBDate,
                                   platform::adDBTimeStamp, platform::adNumeric,
                                   platform::adBoolean}));
    // The name is treated as a value, so this text must end in an error and not in the columns of
    // other tables.
    EXPECT_THROW(platform::sqlTableColumns(*cnn, QStringLiteral("x' OR '1'='1")),
                 platform::AppError);
}

}  // namespace

namespace {

// A source table with a code-page mark the program does not know is read as CP1251,
// and the run protocol says so, naming the file and the mark.
TEST_F(SourceReaderTest, AnUnknownCodePageMarkIsWrittenToTheProtocol)
{
    QByteArray bytes;
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        bytes = file.readAll();
        // Changes only the code-page byte and keeps the file's length, so the table stays readable
        // apart from the unknown mark.
        bytes[29] = char(0x7B);
        // readAll left the position at the end; without going back the bytes would be appended as
        // a second copy and the mark would stay as it was.
        file.seek(0);
        file.write(bytes);
    }
    auto protocol = std::make_shared<cProtokol>();
    protocol->setFileName(QStringLiteral("sourcereader_test.txt"));
    state::engine().objProtokol = protocol;
    auto obj = makeObject({path}, stDbf, true);
    obj->setSQL(QStringLiteral("SELECT T.NAME  AS 'Имя'  FROM T"));
    std::unique_ptr<platform::Recordset> rs;
    const bool opened = GetSourceRecordset(*obj, rs, false);
    // The protocol is taken out of the shared engine state before the result is asserted, because
    // a failing ASSERT leaves the test at once and would leave the protocol behind for later
    // tests.
    state::engine().objProtokol.reset();
    ASSERT_TRUE(opened);
    QFile written(protocol->filePath());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    written.close();
    // The text is already in memory, so the protocol file is removed before the comparison and
    // does not stay behind when that fails.
    written.remove();
    // The whole file is compared, so the warning has to be the only line, written once for the
    // table.
    EXPECT_EQ(text, QStringLiteral("Файл %1: неизвестная кодовая страница (байт 29 = 0x7b), "
                                   "текст прочитан как CP1251\n")
                        .arg(QDir::toNativeSeparators(path)));
}

}  // namespace

// The grouping column is named as the generated statement names its table: a
// DBF table that is no plain identifier by its alias, a server table's parts
// in brackets; a column whose table is none of the object's, or a name with a
// control character, is refused.
TEST(GroupingColumn, NamesTheTableAsTheGeneratedStatementDoes)
{
    struct Case {
        const char *name;
        quint8 type;
        const char *item;
        const char *alias;
        const char *tableText;  // what the mapping grid shows for the CODE field
        const char *column;
        const char *expected;  // empty: refused
    };
    // A DBF name is made an identifier: "2006" gets a leading "_", the reserved ORDER a trailing
    // one, and hyphens and blanks become "_". Server names keep their text and only the parts that
    // need it are bracketed, with "]" doubled, so a]b becomes [a]]b]. An empty table text marks an
    // expression, which is taken as it stands.
    const QList<Case> cases = {
        {"plain", stDbf, "PODR", "", "PODR", "KOD", "PODR.KOD"},
        {"digits", stDbf, "2006", "", "2006", "KOD", "_2006.KOD"},
        {"reserved", stDbf, "ORDER", "", "ORDER", "KOD", "ORDER_.KOD"},
        {"hyphen", stDbf, "podr-2006", "", "podr-2006", "KOD", "podr_2006.KOD"},
        {"cyrillic_blank", stDbf, "Подразделения 2006", "", "Подразделения 2006", "KOD",
         "Подразделения_2006.KOD"},
        {"alias", stDbf, "2006", "2006_1", "2006_1", "KOD", "_2006_1.KOD"},
        {"server_blank", stSqlServer, "dbo.Order Details", "", "dbo.Order Details", "Код вида",
         "dbo.[Order Details].[Код вида]"},
        {"server_bracket", stSqlServer, "dbo.a]b", "", "dbo.a]b", "KOD", "dbo.[a]]b].KOD"},
        {"expression", stDbf, "PODR", "", "", "ALLTRIM(KOD)", "ALLTRIM(KOD)"},
        {"not_a_source", stDbf, "PODR", "", "OTHER", "KOD", ""},
        {"control_character", stDbf, "PODR", "", "PODR", "KOD\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cIObject obj;
        obj.setObjectName(QStringLiteral("Объект"));
        obj.setCount(1);
        SourceTableRec &table = obj.tableRef(1);
        table.SOURCE_ITEM = QString::fromUtf8(c.item);
        table.SOURCE_ALIAS = QString::fromUtf8(c.alias);
        table.SOURCE_TYPE = c.type;
        // Entry 0 stays unused, since fields are numbered from 1; position 1 here is what
        // SOURCE_FPOS of the code field refers to.
        table.Fields.resize(2);
        table.Fields[1].SF_POS = 1;
        table.Fields[1].SF_NAME = QString::fromUtf8(c.column);
        obj.setPropertyCount(1);
        DestFieldRec &code = obj.fieldRef(1);
        code.SOURCE_TNAME = QString::fromUtf8(c.tableText);
        code.SOURCE_FNAME = QString::fromUtf8(c.column);
        code.SOURCE_FPOS = 1;
        code.PRIZNAK = prCode;
        // The statement is not run in this test; it only gives a fixed text to which the grouping
        // clause is appended.
        obj.setSQL(QStringLiteral("SELECT 1 FROM X"));
        obj.setOptions(1, true);
        // An empty expectation stands for a refusal, which shows as an exception while the
        // statement is built, before any source is opened.
        if (QString::fromUtf8(c.expected).isEmpty()) {
            EXPECT_THROW(SourceStatement(obj, true), SourceQueryRefused);
        } else {
            // The column is checked on its own and then inside the statement, so a failure shows
            // whether the naming or the appending went wrong.
            EXPECT_EQ(GroupingColumn(obj), QString::fromUtf8(c.expected));
            EXPECT_EQ(SourceStatement(obj, true),
                      QStringLiteral("SELECT 1 FROM X GROUP BY ") + QString::fromUtf8(c.expected));
        }
    }
}
