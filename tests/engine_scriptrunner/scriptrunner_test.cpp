// The script runner: cutting scripts into batches, running them on the destination in
// verbose and silent mode, the server-part check and installing the server part.
#include "engine/scriptrunner.h"
#include "platform/apperror.h"
#include "platform/shortpath.h"
#include "schema/decl.h"
#include "scratchdestination.h"
#include "busyrecorder.h"
#include "scriptedprompt.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Exercises the script runner from cutting text into batches up to installing the server part from
// the repository's scripts. The fakes record what the runner sends to its log list, text box and
// status line, while prompts and the wait pointer are recorded by ScriptedPrompt and BusyRecorder.
// Splitting, decoding and the unconnected failures are tested without a database; the remaining
// tests use the ScriptOnDestination fixture, which makes a scratch destination the current
// connection. Expected prompts must be queued before the call that shows them.
class FakeLog final : public ScriptLogPort {
public:
    void addItem(const QString &line) override { lines << line; }
    // Counts everything in the list, including lines added before the runner was called.
    int count() const override { return int(lines.size()); }
    void setTopIndex(int index) override { topIndexes << index; }
    void doEvents() override { ++events; }

    QStringList lines;
    // Keeps every scroll request in order, so a test can tell no scrolling from scrolling to a
    // certain line.
    QList<int> topIndexes;
    int events = 0;
};

// Holds the current text like a real box and also keeps each value ever set, so a test can see a
// script that was shown and then cleared.
class FakeText final : public ScriptTextPort {
public:
    void setText(const QString &text) override
    {
        m_text = text;
        history << text;
    }
    QString text() const override { return m_text; }

    QStringList history;

private:
    QString m_text;
};

class FakeHost final : public ScriptRunnerHost {
public:
    // Registers itself for its own lifetime, so it must be alive during the calls whose status
    // texts are checked. The destructor sets the host to null rather than restoring an earlier
    // one, so two of these must not overlap.
    FakeHost() { setScriptRunnerHost(this); }
    ~FakeHost() override { setScriptRunnerHost(nullptr); }
    void setStatusText(const QString &text) override { status << text; }

    QStringList status;
};

struct SplitCase {
    const char *label;
    QString script;
    QStringList batches;
};

// First column of the first row, or an invalid QVariant when there are no rows. An invalid value
// turns into 0 or an empty string, so a test that expects 0 should use a count(*) query, which
// returns a row in any case.
QVariant scalar(const ScratchDestination &dest, const QString &sql)
{
    auto rs = dest.connection->openRecordset(sql);
    return rs->eof() ? QVariant() : rs->value(0);
}

// Points at the scripts in the repository itself, so the installation test runs the real files and
// not copies.
QString repoScript(const QString &name)
{
    return testutil::repoDir() + QStringLiteral("/Scripts/postgres/") + name;
}

}  // namespace

TEST(SplitScript, CutsAtLinesHoldingOnlyGo)
{
    // A separator is a line with nothing but GO, in any letter case and with blanks around it: "
    // go \t" cuts, while "GO x", "GOTO done" and "os_MANGO" do not. Inside a batch CRLF becomes LF
    // but indentation stays, so "SELECT 1,\r\n  2" gives "SELECT 1,\n  2". Blank batches are
    // dropped, and text after the last separator still forms a batch.
    const SplitCase cases[] = {
        {"LF file", "CREATE TABLE A (X int)\nGO\nCREATE TABLE B (X int)\nGO\n",
         {"CREATE TABLE A (X int)", "CREATE TABLE B (X int)"}},
        {"CRLF file", "CREATE TABLE A (X int)\r\nGO\r\nCREATE TABLE B (X int)\r\nGO\r\n",
         {"CREATE TABLE A (X int)", "CREATE TABLE B (X int)"}},
        {"any case and blanks", "SELECT 1\n  go \t\nSELECT 2\r\nGo\r\n", {"SELECT 1", "SELECT 2"}},
        {"trailing batch runs", "SELECT 1\r\nGO\r\nSELECT 2", {"SELECT 1", "SELECT 2"}},
        {"no separator at all", "SELECT 1\nSELECT 2\n", {"SELECT 1\nSELECT 2"}},
        {"GO inside a name", "CREATE TABLE CARGO (X int)\r\nGO\r\n", {"CREATE TABLE CARGO (X int)"}},
        {"line ending in GO", "EXEC dbo.os_MANGO\r\nGO\r\n", {"EXEC dbo.os_MANGO"}},
        {"GO inside a string", "SELECT 'GO'\nGO\nSELECT 'a\nGO x'\n", {"SELECT 'GO'", "SELECT 'a\nGO x'"}},
        {"GOTO is no separator", "GOTO done\ndone:\nGO\n", {"GOTO done\ndone:"}},
        {"blank batches dropped", "GO\n\nGO\nSELECT 1\nGO\n  \n", {"SELECT 1"}},
        {"multi-line batch keeps its lines", "SELECT 1,\r\n  2\r\nGO\r\n", {"SELECT 1,\n  2"}},
        {"empty script", "", {}},
        {"only separators", "GO\r\nGO\r\n", {}},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(SplitScript(c.script), c.batches);
    }
}

TEST(ExecuteScript, NotConnectedIsAFailureInTheList)
{
    // The empty script gives the same message as the full one: with no connection, that is the
    // error reported, not the lack of commands.
    for (const QString &script : {QString("SELECT 1\nGO\n"), QString()}) {
        FakeLog log;
        EXPECT_FALSE(ExecuteScript(script, true, &log));
        // The error is the only line; no batch is announced with "exec:" before it.
        EXPECT_EQ(log.lines, QStringList({"Error! Соединение с сервером не установлено"}));
    }
}

TEST(ExecuteScript, NotConnectedSilentShowsTheMessage)
{
    // In silent mode the failure goes to a message box, so no log is needed and null is passed.
    ScriptedPrompt prompt;
    prompt.expect({"Ошибка при выполнении скрипта.\nСоединение с сервером не установлено",
                   "Выполнение скрипта", PromptIcon::Critical, PromptButtons::Ok},
                  PromptAnswer::Ok);
    EXPECT_FALSE(ExecuteScript("SELECT 1\nGO\n", false, nullptr));
    prompt.verifyDone();
}

class ScriptOnDestination : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so the tests below
        // may use dest.connection without checking it.
        if (!dest.available())
            GTEST_SKIP() << dest.skipReason().toStdString();
        // The runner's functions take no connection argument; they work on the current one, which
        // has to be set before each test.
        dest.makeCurrent();
    }

    ScratchDestination dest{QStringLiteral("tmpl_model")};
};

TEST_F(ScriptOnDestination, VerboseTwoBatchesGiveFourLines)
{
    FakeLog log;
    BusyRecorder busy;
    const QString longBatch =
        "INSERT INTO pays (code, name) VALUES ('P1', 'Оклад по должности основной ставки работника')";
    // The batch must be longer than 67 characters, or the shortened log line expected below would
    // not show any cutting.
    ASSERT_GT(longBatch.size(), 67);
    EXPECT_TRUE(ExecuteScript("SELECT 1\r\nGO\r\n" + longBatch + "\r\nGO\r\n", true, &log));
    // The wait pointer for each batch.
    EXPECT_EQ(busy.events, QStringList({"on", "off", "on", "off"}));
    // Each batch gives a line before it runs and one after. The dots are added to a short batch as
    // well, as "SELECT 1..." shows.
    EXPECT_EQ(log.lines, QStringList({"exec: SELECT 1...", "OK!",
                                      "exec: " + longBatch.left(67) + "...", "OK!"}));
    // Events are processed once per batch, not once per line.
    EXPECT_EQ(log.events, 2);
    // Four lines do not scroll the list; the six lines of the next test do.
    EXPECT_TRUE(log.topIndexes.isEmpty());
    // Only the log line is shortened: the stored name is complete, so the whole batch reached the
    // server.
    EXPECT_EQ(scalar(dest, "SELECT name FROM pays WHERE code = 'P1'").toString(),
              "Оклад по должности основной ставки работника");
}

TEST_F(ScriptOnDestination, ThirdOfFiveFailsAndEndsTheScript)
{
    FakeLog log;
    // Present before the call, to show that the runner appends to the list and leaves older lines
    // out of its own count.
    log.addItem("earlier line");
    const QString script =
        "CREATE TABLE s1 (x int)\nGO\n"
        "CREATE TABLE s2 (x int)\nGO\n"
        "INSERT INTO no_such_table VALUES (1)\nGO\n"
        "CREATE TABLE s4 (x int)\nGO\n"
        "CREATE TABLE s5 (x int)\n";
    BusyRecorder busy;
    EXPECT_FALSE(ExecuteScript(script, true, &log));
    // The failing batch turns the pointer back too.
    EXPECT_EQ(busy.events, QStringList({"on", "off", "on", "off", "on", "off"}));
    // The earlier line, then two batches with two lines each and the failing one with its "exec:"
    // and "Error!" lines: 1 + 2 + 2 + 2 = 7. The third batch therefore starts at index 5. ASSERT
    // protects the indexing below.
    ASSERT_EQ(log.lines.size(), 1 + 6);
    EXPECT_EQ(log.lines[1], "exec: CREATE TABLE s1 (x int)...");
    EXPECT_EQ(log.lines[5], "exec: INSERT INTO no_such_table VALUES (1)...");
    EXPECT_TRUE(log.lines.last().startsWith("Error! "));
    EXPECT_TRUE(log.lines.last().contains("no_such_table"));
    // Lines are counted per call: the list's earlier line does not move the scroll.
    EXPECT_EQ(log.topIndexes, QList<int>({3}));
    // Batches before the failure keep their effect, as nothing rolls the script back. The lookup
    // with capitals finds tables created in lower case.
    EXPECT_EQ(scalar(dest, "SELECT count(*) FROM sysobjects WHERE name IN ('S1', 'S2')").toInt(), 2);
    // Neither batch after the failing one was run.
    EXPECT_EQ(scalar(dest, "SELECT count(*) FROM sysobjects WHERE name IN ('S4', 'S5')").toInt(), 0);
}

TEST_F(ScriptOnDestination, TrailingBatchRunsAndEmptyScriptFails)
{
    ScriptedPrompt prompt;
    // The second batch has no GO after it and must still run. Success in silent mode shows no
    // message, so no prompt is queued yet.
    EXPECT_TRUE(ExecuteScript("CREATE TABLE t1 (x int)\r\ngo\r\nCREATE TABLE t2 (x int)", false,
                              nullptr));
    EXPECT_EQ(scalar(dest, "SELECT count(*) FROM sysobjects WHERE name IN ('T1', 'T2')").toInt(), 2);

    // A script of separators alone yields no batches, and that counts as a failure rather than as
    // an empty success.
    prompt.expect({"Ошибка при выполнении скрипта.\nСкрипт не содержит команд",
                   "Выполнение скрипта", PromptIcon::Critical, PromptButtons::Ok},
                  PromptAnswer::Ok);
    EXPECT_FALSE(ExecuteScript("\r\nGO\r\n", false, nullptr));
    prompt.verifyDone();
}

TEST_F(ScriptOnDestination, CheckServerPartForEachState)
{
    ScriptedPrompt prompt;
    // The result tells which half is present: 3 for neither, 2 for convert_table alone, 1 for the
    // procedure alone, 0 for both, and 4 when the check itself fails. The steps below bring about
    // each state in turn.
    EXPECT_EQ(CheckServerPart(), 3);
    // The query stays in the shared schema state after the call, so its exact text, spacing
    // included, is visible to other code.
    EXPECT_EQ(state::schema().strSQL,
              "SELECT name FROM   sysobjects  WHERE  name = N'os_AddDictionRef' AND type = 'P'");

    dest.connection->execute("CREATE TABLE convert_table (link integer)");
    EXPECT_EQ(CheckServerPart(), 2);

    // Removes the table again so that the next state has the procedure alone.
    dest.connection->execute("DROP TABLE convert_table");
    // A plain function is enough: the check looks for type 'P', and the destination lists
    // functions under it.
    dest.connection->execute("CREATE FUNCTION os_AddDictionRef() RETURNS integer LANGUAGE sql "
                             "AS 'SELECT 1'");
    EXPECT_EQ(CheckServerPart(), 1);

    dest.connection->execute("CREATE TABLE convert_table (link integer)");
    EXPECT_EQ(CheckServerPart(), 0);
    EXPECT_TRUE(prompt.shown().isEmpty());

    prompt.expectAny(PromptAnswer::Ok);
    // Closing the connection makes the query fail, which must give 4 and one message, not be
    // mistaken for a part that is absent.
    dest.connection->close();
    EXPECT_EQ(CheckServerPart(), 4);
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_TRUE(prompt.shown()[0].text.startsWith("Ошибка при проверке серверной части."));
    // The message has to stay on one line, although the script failure message puts its reason on
    // a second one.
    EXPECT_FALSE(prompt.shown()[0].text.contains("\n"));
    EXPECT_EQ(prompt.shown()[0].icon, PromptIcon::Critical);
    EXPECT_EQ(prompt.shown()[0].title, "Внимание");
}

TEST_F(ScriptOnDestination, RunScriptFileInstallsTheServerPart)
{
    ScriptedPrompt prompt;
    FakeHost host;
    FakeText box;
    // Starts from a destination without the server part, so the 0 checked after the scripts is
    // their doing.
    ASSERT_EQ(CheckServerPart(), 3);
    for (const QString &name : {QString("table.tab"), QString("all.sql")}) {
        const QString path = repoScript(name);
        // One box serves both files; without clearing, the second pass would count the history of
        // the first.
        box.history.clear();
        prompt.expect({"Скрипт " + ShortPath(path, 67) + " выполнен успешно",
                       "Выполнение скрипта", PromptIcon::Information, PromptButtons::Ok},
                      PromptAnswer::Ok);
        EXPECT_TRUE(RunScriptFile(path, &box));
        EXPECT_TRUE(box.text().isEmpty());
        // The box is set exactly twice: to the script's text, then to empty after success.
        ASSERT_EQ(box.history.size(), 2);
        EXPECT_TRUE(box.history[0].contains("GO"));
    }
    prompt.verifyDone();
    EXPECT_EQ(CheckServerPart(), 0);
    // The status line names the first file when its run starts and is empty once the last one has
    // ended.
    EXPECT_EQ(host.status.first(), "Выполнение скрипта: " + ShortPath(repoScript("table.tab"), 67));
    EXPECT_EQ(host.status.last(), "");

    // The installed procedures answer.
    auto rs = dest.connection->openRecordset("SELECT * FROM os_MySelfDepartemnt()");
    // Guards the value() call below, which needs a current row.
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value(0).toInt(), 1);

    // Running the scripts again over an installed part succeeds as well.
    prompt.expectAny(PromptAnswer::Ok);
    EXPECT_TRUE(RunScriptFile(repoScript("all.sql"), &box));
    // expectAny accepts any box, so the icon is what tells success from the critical box of a
    // failure.
    EXPECT_EQ(prompt.shown().last().icon, PromptIcon::Information);
}

TEST_F(ScriptOnDestination, RunScriptFileFailuresAreReportedOnce)
{
    ScriptedPrompt prompt;
    QTemporaryDir dir;
    const QString path = dir.filePath("broken.sql");
    {
        // The inner scope closes the file, so its bytes are written out before RunScriptFile reads
        // it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The first batch is valid and the second has a syntax error, so the failure comes after
        // one success.
        file.write("CREATE TABLE ok1 (x int)\r\nGO\r\nCREATE TABLE (\r\nGO\r\n");
    }
    // The reason under the heading is the server's own wording, so any text is accepted here and
    // only the fixed start is compared below.
    prompt.expectAny(PromptAnswer::Ok);
    BusyRecorder busy;
    EXPECT_FALSE(RunScriptFile(path, nullptr));
    // Once for the file, inside it once per batch run; all off again.
    EXPECT_EQ(busy.events, QStringList({"on", "on", "off", "on", "off", "off"}));
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_TRUE(prompt.shown()[0].text.startsWith("Ошибка при выполнении скрипта.\n"));
    EXPECT_EQ(prompt.shown()[0].title, "Выполнение скрипта");

    // A file that cannot be read gets another message form and title than a batch that fails.
    const QString missing = dir.filePath("missing.sql");
    prompt.expect({"Ошибка при выполнении скрипта: Файл не найден: " + missing, "Внимание",
                   PromptIcon::Critical, PromptButtons::Ok},
                  PromptAnswer::Ok);
    // Drops the events of the first run so that only those of the missing file are compared.
    busy.events.clear();
    EXPECT_FALSE(RunScriptFile(missing, nullptr));
    // Just the pair for the file: no batch was reached.
    EXPECT_EQ(busy.events, QStringList({"on", "off"}));
    prompt.verifyDone();
}

// The bytes of text in an encoding, after its byte-order mark when it has one.
QByteArray encoded(const QString &text, QStringConverter::Encoding encoding, bool mark)
{
    QStringEncoder encoder(encoding, mark ? QStringConverter::Flag::WriteBom
                                          : QStringConverter::Flag::Default);
    // encode() returns a lazy proxy; the QByteArray return type makes the conversion happen here,
    // while encoder and text still exist.
    return encoder.encode(text);
}

// Returns an empty path if the file cannot be opened or written in full, which callers assert on.
// WriteOnly truncates, so a name can be used again for the next case.
QString writeScript(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// A byte-order mark names the encoding; without one UTF-8, else CP1251.
TEST(ScriptFile, ReadInTheEncodingItsMarkNames)
{
    // The CRLF pairs must come back unchanged: reading decodes the bytes but leaves line ends for
    // SplitScript to handle.
    const QString text = QStringLiteral("SELECT 'Привет, ёж'\r\nGO\r\n");
    struct Case {
        const char *label;
        QByteArray bytes;
    };
    // The CP1251 bytes are written out because they must not pass as UTF-8: CF opens a two-byte
    // sequence there, but F0 cannot continue it, so the reader falls back to CP1251.
    const Case cases[] = {
        {"CP1251", "SELECT '\xcf\xf0\xe8\xe2\xe5\xf2, \xb8\xe6'\r\nGO\r\n"},
        {"UTF-8", encoded(text, QStringConverter::Utf8, false)},
        {"UTF-8 with its mark", encoded(text, QStringConverter::Utf8, true)},
        {"UTF-16LE with its mark", encoded(text, QStringConverter::Utf16LE, true)},
        {"UTF-16BE with its mark", encoded(text, QStringConverter::Utf16BE, true)},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = writeScript(dir, QStringLiteral("s.sql"), c.bytes);
        ASSERT_FALSE(path.isEmpty());
        EXPECT_EQ(ReadScriptFile(path), text);
    }
    // A mark before bytes that are no text in its encoding: refused, not run as garbage.
    const struct {
        const char *encoding;
        // In the first case CF F0 after the mark is no valid UTF-8. In the second, five bytes less
        // the two of the mark leave three, so the last 16-bit unit lacks a half.
        QByteArray bytes;
    } broken[] = {
        {"UTF-8", "\xef\xbb\xbfSELECT '\xcf\xf0'\r\n"},
        {"UTF-16LE", QByteArray("\xff\xfeS\x00E", 5)},
    };
    for (const auto &c : broken) {
        SCOPED_TRACE(c.encoding);
        const QString path = writeScript(dir, QStringLiteral("broken.sql"), c.bytes);
        // Caught by hand instead of with EXPECT_THROW, because the description is checked as well:
        // it must name the file and the encoding its mark claims.
        try {
            ReadScriptFile(path);
            ADD_FAILURE() << "no error";
        } catch (const AppError &error) {
            EXPECT_EQ(error.description(), "Файл " + path + " не соответствует кодировке "
                                               + QString::fromLatin1(c.encoding)
                                               + ", указанной в его начале");
        }
    }
}

// A script saved as UTF-16 (either byte order) or as UTF-8 with its mark runs, and its
// Cyrillic texts reach the destination as written.
TEST_F(ScriptOnDestination, ScriptFilesWithAByteOrderMarkRun)
{
    // Each encoding has a table of its own, since all three scripts run on the same destination
    // and each creates its table.
    struct Case {
        const char *table;
        QStringConverter::Encoding encoding;
    };
    const Case cases[] = {
        {"bom_le", QStringConverter::Utf16LE},
        {"bom_be", QStringConverter::Utf16BE},
        {"bom_u8", QStringConverter::Utf8},
    };
    ScriptedPrompt prompt;
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        const QString table = QString::fromLatin1(c.table);
        const QString script = "CREATE TABLE " + table + " (t varchar(20))\r\nGO\r\n"
                               "INSERT INTO " + table + " VALUES ('Привет, ёж')\r\nGO\r\n";
        // The mark precedes CREATE in the file; if it stayed in the decoded text, it would become
        // part of the first batch.
        const QString path =
            writeScript(dir, table + ".sql", encoded(script, c.encoding, true));
        ASSERT_FALSE(path.isEmpty());
        prompt.expect({"Скрипт " + ShortPath(path, 67) + " выполнен успешно",
                       "Выполнение скрипта", PromptIcon::Information, PromptButtons::Ok},
                      PromptAnswer::Ok);
        EXPECT_TRUE(RunScriptFile(path, nullptr));
        // Reading the value back checks the whole path, from decoding the file to storing the
        // text. A script misread in another encoding could still run, so success alone would not
        // prove it.
        EXPECT_EQ(scalar(dest, "SELECT t FROM " + table).toString(), "Привет, ёж");
    }
    prompt.verifyDone();
}
