// Rows whole or absent on SQL Server, through the FreeTDS driver and the test
// endpoint, which keeps transactions as a server does and can end one with an
// error: a dictionary object's rows, each in a transaction of its own, with
// texts the database's code page cannot hold, errors that end the transaction or
// only the statement, and a commit the server refuses; the endpoint itself; the
// S_ACCOUNTS triggers left off by an interrupted run; Unicode columns of an SQL
// table; what a row costs in requests (look-ups once per object, no cancels, no
// transaction question after a failure that sent nothing).
#include "seams.h"
#include "engine/cconvert.h"
#include "engine/conversiondispatch.h"
#include "engine/convertsupport.h"
#include "engine/cprotokol.h"
#include "engine/enginestate.h"
#include "engine/preparecommands.h"
#include "engine/procbar.h"
#include "engine/routinesteps.h"
#include "engine/runcontext.h"
#include "engine/runconversion.h"
#include "platform/apperror.h"
#include "platform/command.h"
#include "dbf/dbffile.h"
#include "platform/odbcconnection.h"
#include "platform/programfolder.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "../engine_diction/dictionfixture.h"
#include "fakeports.h"
#include "scriptedprompt.h"
#include "tdsendpoint.h"
#include "tdsfixture.h"
#include "testutil.h"

#include <QDate>
#include <QJsonArray>
#include <QSet>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iconv.h>

using namespace platform;

namespace {

const QString kFailure = QStringLiteral("Сбой при добавлении в DICTION.");
const QString kTitle = QStringLiteral("Добавление в DICTION");

// True when glibc's iconv (the conversion FreeTDS makes) takes the character into
// CP1251; Qt's windows-1251 codec, the earlier check, is not the driver's conversion.
bool iconvCarries(const QString &character)
{
    iconv_t cd = iconv_open("CP1251", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return true;
    QByteArray in = character.toUtf8();
    char out[16];
    char *inPtr = in.data();
    char *outPtr = out;
    size_t inLeft = size_t(in.size());
    size_t outLeft = sizeof out;
    const bool carried = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1);
    iconv_close(cd);
    return carried;
}

// The characters of the Basic Multilingual Plane that Qt's windows-1251 codec
// carries and iconv refuses.
QStringList passedByQtRefusedByIconv()
{
    QStringList found;
    for (char16_t c = 0x80; c < 0xD800; ++c) {
        const QString character(QChar{c});
        QStringEncoder encoder("windows-1251");
        const QByteArray bytes = encoder.encode(character);
        if (!encoder.hasError() && QStringDecoder("windows-1251").decode(bytes) == character
            && !iconvCarries(character))
            found << character;
    }
    return found;
}

// A dictionary object: key, name and one attribute, so each row makes three
// calls: os_InsertToDiction, os_InsertCollation, os_InsertToDictionApp.
std::shared_ptr<cIObject> postObject()
{
    return makeObject(QStringLiteral("Должности"), ObjectGroup::Brastin, QStringLiteral("REF_POST"),
                      {{"CODE", 1, prCode}, {"NAME", 2, prName}, {"REF_POST_SHORT", 3, prNone}},
                      1);
}

std::unique_ptr<MemoryRecordset> postRows(const QStringList &names)
{
    QVector<QVector<QVariant>> data;
    for (int i = 0; i < names.size(); ++i)
        data.append({QString::number(i + 1), names.at(i), QStringLiteral("Д%1").arg(i + 1)});
    return rows({"code", "name", "short"}, data);
}

QJsonObject withLink(QJsonObject answers)
{
    QJsonObject procedures = answers.value("procedures").toObject();
    QJsonObject insert = procedures.value("os_InsertToDiction").toObject();
    insert.insert("outputs", QJsonObject{{"6", 501}});
    procedures.insert("os_InsertToDiction", insert);
    answers.insert("procedures", procedures);
    return answers;
}

// The descriptor of the transaction each call ran in (0: none).
qint64 transactionOf(const QJsonObject &call)
{
    return qint64(call.value("transaction").toDouble());
}

class TdsRowsTest : public TdsEndpointFixture {
protected:
    void TearDown() override
    {
        prompt.verifyDone();
        TdsEndpointFixture::TearDown();
    }

    // Starts the endpoint and connects to it; false when this machine cannot.
    bool start(const QJsonObject &answers) { return TdsEndpointFixture::start(withLink(answers)); }

    // Converts rows of names through the routine dispatch (row transactions included).
    void convert(const QStringList &names)
    {
        auto obj = postObject();
        auto rec = postRows(names);
        RecordingBar bar;
        CallConversionRoutine(*state::engine().objConvert, *rec, *obj, bar);
    }

    // The transactions that were committed.
    QSet<qint64> committed() const
    {
        QSet<qint64> found;
        for (const QJsonObject &outcome : endpoint->outcomes())
            if (outcome.value("result").toString() == "committed")
                found.insert(qint64(outcome.value("descriptor").toDouble()));
        return found;
    }

    // The rows (by their CODE) whose DICTION record was committed, and the
    // transaction of each.
    QMap<QString, qint64> committedRecords() const
    {
        const QSet<qint64> done = committed();
        QMap<QString, qint64> found;
        for (const QJsonObject &call : endpoint->calls("os_InsertToDiction"))
            if (done.contains(transactionOf(call)))
                found.insert(call.value("parameters").toArray()[2].toObject().value("value").toString(),
                             transactionOf(call));
        return found;
    }

    // No write of the server part's procedures was committed on its own.
    void expectNothingOutsideTransactions() const
    {
        for (const QJsonObject &call : endpoint->received("rpc")) {
            if (call.value("procedure").toString().startsWith("os_")) {
                EXPECT_NE(transactionOf(call), 0)
                    << call.value("procedure").toString().toStdString()
                    << " ran outside a transaction";
            }
        }
    }

    ScriptedPrompt prompt;
};

}  // namespace

// ---- the endpoint is as strict as a server ----

TEST(FreeTdsEndpoint, KeepsTransactionsAsServerDoes)
{
    TdsEndpoint endpoint;
    SKIP_WITHOUT_ENDPOINT(endpoint);
    auto cnn = endpoint.open();
    EXPECT_EQ(cnn->codePage(), 1251);
    EXPECT_EQ(cnn->transactionState(), 0);

    cnn->setAutoCommit(false);
    EXPECT_EQ(cnn->transactionState(), 1);
    EXPECT_EQ(cnn->openRecordset("SELECT @@TRANCOUNT")->value(0).toInt(), 1);
    cnn->execute("UPDATE T SET A = 1");
    cnn->commitWork();  // and the driver begins the next
    EXPECT_EQ(cnn->transactionState(), 1);

    // A transaction the server no longer has: commit and rollback are refused.
    cnn->execute("COMMIT");
    EXPECT_EQ(cnn->transactionState(), 0);
    try {
        cnn->commitWork();
        ADD_FAILURE() << "a commit without a transaction was accepted";
    } catch (const ConnectionLostError &) {
        ADD_FAILURE() << "a refused commit is not a lost connection";
    } catch (const AppError &error) {
        EXPECT_TRUE(error.description().contains(
            "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."))
            << error.description().toStdString();
    }
    EXPECT_THROW(cnn->rollbackWork(), AppError);
    cnn->beginWork();
    EXPECT_EQ(cnn->transactionState(), 1);
    cnn->setAutoCommit(true);
    EXPECT_EQ(cnn->transactionState(), 0);

    QStringList outcomes;
    for (const QJsonObject &outcome : endpoint.outcomes())
        outcomes << outcome.value("name").toString() + ":" + outcome.value("result").toString();
    EXPECT_EQ(outcomes.join(' ').toStdString(),
              "begin:begun commit:committed begin:begun commit:committed commit:refused "
              "rollback:refused begin:begun rollback:rolled back");
    // Every request inside a transaction carried its descriptor.
    for (const QJsonObject &batch : endpoint.received("batch")) {
        if (batch.value("transaction").toDouble() != 0) {
            EXPECT_EQ(batch.value("header").toDouble(), batch.value("transaction").toDouble())
                << batch.value("text").toString().toStdString();
        }
    }
}

TEST(FreeTdsEndpoint, RefusesParametersThatDifferFromTheCatalogue)
{
    TdsEndpoint endpoint;
    SKIP_WITHOUT_ENDPOINT(endpoint);
    Command cmd;
    cmd.commandText = "os_GetCode";
    cmd.commandType = adCmdStoredProc;
    cmd.append("CODE", adInteger, adParamInput, 0);  // varchar(20) in the server part
    cmd.append("OBJECTCODE", adVarChar, adParamInput, 30);
    cmd.append("NewCode", adVarChar, adParamOutput, 20);
    cmd.activeConnection = endpoint.open();
    cmd.setValue("CODE", 7);
    cmd.setValue("OBJECTCODE", "REF_POST");
    try {
        cmd.execute();
        ADD_FAILURE() << "a parameter of another type was accepted";
    } catch (const AppError &error) {
        EXPECT_TRUE(error.description().contains("Operand type clash: parameter @CODE of "
                                                 "os_getcode is varchar(20), the call declares int"))
            << error.description().toStdString();
    }
}

// ---- texts outside the database's code page ----

TEST_F(TdsRowsTest, TextOutsideTheCodePageFailsItsRowAndTheNextIsWritten)
{
    struct Case {
        std::string label;
        QString name;
        QString character;
    };
    std::vector<Case> cases = {
        {"superscript two", QStringLiteral("Площадь, м²"), QStringLiteral("²")},
        {"CJK", QStringLiteral("Должность 中"), QStringLiteral("中")},
        {"CP866 box character", QStringLiteral("╬ Кассир"), QStringLiteral("╬")},
        // A stray 0x98 byte of a CP1251 file decodes to it; CP1251 has no such character.
        {"U+0098", QStringLiteral("Кас\u0098са"), QStringLiteral("\u0098")},
    };
    // Every character the codec check let through and the driver's conversion refuses.
    const QStringList slipped = passedByQtRefusedByIconv();
    EXPECT_TRUE(slipped.contains(QStringLiteral("\u0098")));
    for (const QString &character : slipped) {
        if (character == QStringLiteral("\u0098"))
            continue;
        cases.push_back({"U+" + QString::number(character.at(0).unicode(), 16).toUpper().toStdString(),
                         QStringLiteral("Кассир ") + character, character});
    }
    for (const Case &c : cases) {
        ScriptedPrompt asked;
        SCOPED_TRACE(c.label);
        if (!start({}))
            GTEST_SKIP() << endpoint->skipReason().toStdString();
        // A character that does not show is named by its code point.
        const QString shown = c.character.at(0).isPrint()
            ? "'" + c.character + "'"
            : QStringLiteral("U+%1").arg(c.character.at(0).unicode(), 4, 16, QLatin1Char('0')).toUpper();
        const QString text = QStringLiteral("Параметр NAME: символ ") + shown
                             + QStringLiteral(" не представим в кодировке базы данных (CP1251) "
                                              "(столбец источника name)");
        asked.expect({kFailure + '\n' + text + QStringLiteral("\nПродолжить?"), kTitle,
                       PromptIcon::Critical, PromptButtons::YesNo},
                      PromptAnswer::Yes);
        convert({QStringLiteral("Бухгалтер"), c.name, QStringLiteral("Кассир")});
        asked.verifyDone();

        EXPECT_EQ(committedRecords().keys(), QStringList({"1", "3"}));
        EXPECT_EQ(endpoint->calls("os_InsertToDiction").size(), 2);
        EXPECT_TRUE(protocol().contains(kFailure + text + '\n')) << protocol().toStdString();
        EXPECT_TRUE(cnn->isOpen());
        EXPECT_TRUE(state::connections().bDestConnected);
        expectNothingOutsideTransactions();
        state::connections().cnnDest.reset();
        cnn.reset();
    }
}

TEST_F(TdsRowsTest, DriverThatLeavesTheConnectionUnusableIsALostConnection)
{
    if (!start({}))
        GTEST_SKIP() << endpoint->skipReason().toStdString();
    // Past the program's own check (as UTF-8), the driver's conversion fails ...
    cnn->setCodePage(65001);
    try {
        cnn->execute("UPDATE T SET NAME = ?", {QStringLiteral("中")});
    } catch (const AppError &) {
    }
    // ... and what follows on the connection is a lost connection, not one more
    // failure of a row.
    EXPECT_THROW(cnn->execute("UPDATE T SET NAME = ?", {QStringLiteral("Касса")}),
                 ConnectionLostError);
}

// The check follows the code page the database reports: CP1251 as iconv converts
// it, UTF-8 as UTF-8; a code page it cannot check is named for the run's header.
TEST_F(TdsRowsTest, TextCheckFollowsTheDatabaseCodePage)
{
    if (!start({}))
        GTEST_SKIP() << endpoint->skipReason().toStdString();
    const QString loneSurrogate(QChar(char16_t(0xD800)));
    const QString refused = QStringLiteral("Параметр NAME: символ %1 не представим в кодировке "
                                           "базы данных (%2)");
    const QString asciiOnly = QStringLiteral("кодовая страница %1 не проверяется, проходят "
                                             "только символы ASCII");
    const QString uncheckedNote = QStringLiteral("Кодовая страница базы данных-приемника %1: ее "
                                                 "нельзя проверить, принимаются только тексты из "
                                                 "символов ASCII");
    const QString utf8Note = QStringLiteral("Кодовая страница базы данных-приемника 65001 "
                                            "(UTF-8): тексты проверяются как UTF-8");
    struct Case {
        const char *label;
        int codePage;
        QString text;
        QString failure;  // empty: accepted
        QString note;
    } cases[] = {
        {"CP1251 letters", 1251, QStringLiteral("Касса №1"), QString(), QString()},
        // An invisible character is named by its code point.
        {"CP1251, U+0098", 1251, QStringLiteral("Ка\u0098сса"), refused.arg("U+0098", "CP1251"),
         QString()},
        {"CP1251, CJK", 1251, QStringLiteral("中"), refused.arg("'中'", "CP1251"), QString()},
        {"UTF-8, CJK", 65001, QStringLiteral("Касса 中 м²"), QString(), utf8Note},
        {"UTF-8, lone surrogate", 65001, QStringLiteral("Касса") + loneSurrogate,
         refused.arg("U+D800", "UTF-8"), utf8Note},
        {"code page 0, ASCII", 0, QStringLiteral("Cashier 1"), QString(), uncheckedNote.arg("0")},
        {"code page 0", 0, QStringLiteral("Касса"), refused.arg("'К'", asciiOnly.arg("0")),
         uncheckedNote.arg("0")},
        {"Null", -1, QStringLiteral("中"), refused.arg("'中'", asciiOnly.arg("Null")),
         QStringLiteral("Кодовая страница базы данных-приемника не указана (Null): ее нельзя "
                        "проверить, принимаются только тексты из символов ASCII")},
        {"unknown to iconv", 77777, QStringLiteral("a\U0001F600"),
         refused.arg(QStringLiteral("'\U0001F600'"), asciiOnly.arg("77777")),
         uncheckedNote.arg("77777")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        cnn->setCodePage(c.codePage);
        QString failure;
        try {
            cnn->checkText(c.text, "NAME");
        } catch (const AppError &error) {
            failure = error.description();
        }
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(cnn->textCheckNote(), c.note);
    }
}

// A code page the program cannot check is named once, in the run's header.
TEST_F(TdsRowsTest, UncheckedCodePageIsNamedOnceInTheRunHeader)
{
    struct Case {
        const char *label;
        QJsonValue codePage;
        QString line;
    } cases[] = {
        {"CP1251", 1251, QString()},
        {"code page 0", 0,
         QStringLiteral("Кодовая страница базы данных-приемника 0: ее нельзя проверить, "
                        "принимаются только тексты из символов ASCII\n")},
        {"Null", QJsonValue::Null,
         QStringLiteral("Кодовая страница базы данных-приемника не указана (Null): ее нельзя "
                        "проверить, принимаются только тексты из символов ASCII\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(QDir(programFolder()).filePath("test.txt"));
        if (!start(QJsonObject{{"code_page", c.codePage}}))
            GTEST_SKIP() << endpoint->skipReason().toStdString();
        RecordingProcessWindow process;
        RunConversion(state::schema().objectList(), process);
        const QString header = protocol();
        EXPECT_TRUE(header.contains(QStringLiteral("КОНВЕРТИРОВАНИЕ ОБЪЕКТОВ"))) << header.toStdString();
        const QString prefix = QStringLiteral("Кодовая страница базы данных-приемника");
        EXPECT_EQ(header.count(prefix), c.line.isEmpty() ? 0 : 1) << header.toStdString();
        if (!c.line.isEmpty()) {
            EXPECT_TRUE(header.contains(c.line)) << header.toStdString();
            EXPECT_LT(header.indexOf(c.line), header.indexOf(QStringLiteral("КОНВЕРТИРОВАНИЕ")));
        }
        state::connections().cnnDest.reset();
        cnn.reset();
    }
}

// ---- errors that end the row's transaction ----

TEST_F(TdsRowsTest, ErrorEndingTheTransactionLeavesItsRowAbsent)
{
    struct Case {
        const char *label;
        int number;
        const char *ends;
        const char *message;
    } cases[] = {
        {"XACT_ABORT", 50000, "transaction", "Запись отклонена процедурой"},
        {"conversion error", 245, "transaction",
         "Conversion failed when converting the varchar value 'x' to data type int."},
        {"deadlock", 1205, "transaction",
         "Transaction (Process ID 57) was deadlocked on lock resources with another process "
         "and has been chosen as the deadlock victim. Rerun the transaction."},
        {"uncommittable", 50000, "doom", "Запись отклонена триггером"},
    };
    for (const Case &c : cases) {
        ScriptedPrompt asked;
        SCOPED_TRACE(c.label);
        // Row 2's second call fails.
        if (!start(QJsonObject{{"procedures",
                                QJsonObject{{"os_InsertCollation",
                                             QJsonObject{{"fail", QJsonObject{{"calls", QJsonArray{2}},
                                                                              {"number", c.number},
                                                                              {"severity", 13},
                                                                              {"message", c.message},
                                                                              {"ends", c.ends}}}}}}}}))
            GTEST_SKIP() << endpoint->skipReason().toStdString();
        asked.expectAny(PromptAnswer::Yes);
        convert({QStringLiteral("Бухгалтер"), QStringLiteral("Экономист"), QStringLiteral("Кассир")});
        asked.verifyDone();

        // No further call of row 2 reached the endpoint.
        EXPECT_EQ(endpoint->calls("os_InsertToDiction").size(), 3);
        EXPECT_EQ(endpoint->calls("os_InsertCollation").size(), 3);
        EXPECT_EQ(endpoint->calls("os_InsertToDictionApp").size(), 2);
        // Rows 1 and 3 are committed, each in a transaction of its own; row 2 is absent.
        const QMap<QString, qint64> records = committedRecords();
        EXPECT_EQ(records.keys(), QStringList({"1", "3"}));
        EXPECT_NE(records.value("1"), records.value("3"));
        for (const QJsonObject &call : endpoint->calls("os_InsertToDictionApp"))
            EXPECT_TRUE(committed().contains(transactionOf(call)));
        expectNothingOutsideTransactions();

        // The question and the protocol name row 2.
        ASSERT_EQ(asked.shown().size(), 1);
        const QString lost = QStringLiteral(" (запись № 2 не сохранена: сервер-приемник отменил ее "
                                            "транзакцию, ничего из записи не записано)");
        const PromptRequest &question = asked.shown().first();
        EXPECT_TRUE(question.text.startsWith(kFailure + '\n')) << question.text.toStdString();
        EXPECT_TRUE(question.text.contains(QString::fromUtf8(c.message)));
        EXPECT_TRUE(question.text.endsWith(lost + QStringLiteral("\nПродолжить?")))
            << question.text.toStdString();
        EXPECT_TRUE(protocol().contains(lost + '\n')) << protocol().toStdString();
        state::connections().cnnDest.reset();
        cnn.reset();
    }
}

// An error that ends only its statement keeps the row's earlier steps; but
// the key map's failure takes the row's record back, since a mode-1 record
// without its key-map row would never be cleared again.
TEST_F(TdsRowsTest, ErrorEndingOnlyTheStatementKeepsTheRowsEarlierSteps)
{
    struct Case {
        const char *failing;
        QStringList records;
        bool rowGoesBack;
    };
    const Case cases[] = {
        {"os_InsertToDictionApp", {"1", "2", "3"}, false},
        {"os_InsertCollation", {"1", "3"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failing);
        if (!start(QJsonObject{
                {"procedures",
                 QJsonObject{{QLatin1String(c.failing),
                              QJsonObject{{"fail", QJsonObject{{"calls", QJsonArray{2}},
                                                               {"message", "Дубль ключа"},
                                                               {"ends", "statement"}}}}}}}}))
            GTEST_SKIP() << endpoint->skipReason().toStdString();
        const qsizetype shownBefore = prompt.shown().size();
        prompt.expectAny(PromptAnswer::Yes);
        convert({QStringLiteral("Бухгалтер"), QStringLiteral("Экономист"), QStringLiteral("Кассир")});
        prompt.verifyDone();

        EXPECT_EQ(committedRecords().keys(), c.records);
        ASSERT_EQ(prompt.shown().size(), shownBefore + 1);
        EXPECT_EQ(prompt.shown().last().text.contains(QStringLiteral("не сохранена")),
                  c.rowGoesBack)
            << prompt.shown().last().text.toStdString();
        expectNothingOutsideTransactions();
        state::connections().cnnDest.reset();
        cnn.reset();
    }
}

TEST_F(TdsRowsTest, RefusedCommitFailsItsRowAndLaterRowsCommit)
{
    // Commits: the clearing, rows 1, 2 and 3, the end; the third is row 2's.
    if (!start(QJsonObject{{"transactions", QJsonObject{{"refuse_commits", QJsonArray{3}}}}}))
        GTEST_SKIP() << endpoint->skipReason().toStdString();
    const QString text = QStringLiteral(
        "Сбой при сохранении записи № 2: сервер-приемник не принял COMMIT: ");
    prompt.expectAny(PromptAnswer::Ok);
    convert({QStringLiteral("Бухгалтер"), QStringLiteral("Экономист"), QStringLiteral("Кассир")});
    prompt.verifyDone();

    ASSERT_EQ(prompt.shown().size(), 1);
    const PromptRequest &shown = prompt.shown().first();
    EXPECT_TRUE(shown.text.startsWith(text)) << shown.text.toStdString();
    EXPECT_TRUE(shown.text.contains(
        "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."));
    EXPECT_EQ(shown.title, QStringLiteral("Сохранение записи"));
    EXPECT_TRUE(protocol().contains(shown.text + '\n')) << protocol().toStdString();
    EXPECT_EQ(committedRecords().keys(), QStringList({"1", "3"}));
    expectNothingOutsideTransactions();
}

// ---- triggers left off by an interrupted run ----

TEST_F(TdsRowsTest, TriggersLeftOffAreSwitchedOnWhenARunStarts)
{
    const QString enable = QStringLiteral("ALTER TABLE S_ACCOUNTS ENABLE TRIGGER ALL");
    const QString refusal = QStringLiteral("Cannot alter table 'S_ACCOUNTS' because it is being "
                                           "used by another process.");
    for (const bool refused : {false, true}) {
        ScriptedPrompt asked;
        SCOPED_TRACE(refused ? "switch refused" : "switch accepted");
        QJsonArray batches{QJsonObject{
            {"match", "FROM sys\\.triggers"},
            {"results", QJsonArray{QJsonObject{{"columns", QJsonArray{QJsonArray{"", "int"}}},
                                               {"rows", QJsonArray{QJsonArray{1}}}}}}}};
        if (refused)
            batches.append(QJsonObject{{"match", "ENABLE TRIGGER ALL"}, {"error", refusal},
                                       {"number", 5061}});
        if (!start(QJsonObject{{"batches", batches}}))
            GTEST_SKIP() << endpoint->skipReason().toStdString();
        const QString failure = QStringLiteral("Не удалось проверить или включить триггеры "
                                               "S_ACCOUNTS, отключенные прерванным прогоном: ");
        if (refused)
            asked.expectAny(PromptAnswer::Ok);
        RecordingProcessWindow process;
        RunConversion(state::schema().objectList(), process);
        asked.verifyDone();

        QStringList texts;
        for (const QJsonObject &batch : endpoint->received("batch"))
            texts << batch.value("text").toString();
        EXPECT_TRUE(texts.contains(enable)) << texts.join(" | ").toStdString();
        if (refused) {
            ASSERT_EQ(asked.shown().size(), 1);
            const PromptRequest &shown = asked.shown().first();
            EXPECT_TRUE(shown.text.startsWith(failure)) << shown.text.toStdString();
            EXPECT_TRUE(shown.text.contains(refusal));
            EXPECT_EQ(shown.icon, PromptIcon::Exclamation);
            EXPECT_TRUE(protocol().contains(shown.text + '\n')) << protocol().toStdString();
        } else {
            EXPECT_TRUE(protocol().contains(QStringLiteral(
                "Триггеры S_ACCOUNTS были отключены прерванным прогоном: включены снова\n")))
                << protocol().toStdString();
            EXPECT_FALSE(protocol().contains(failure));
        }
        state::connections().cnnDest.reset();
        cnn.reset();
    }
}

// ---- a whole run ----

TEST_F(TdsRowsTest, RunWithATextOutsideTheCodePageEndsNormally)
{
    if (!start({}))
        GTEST_SKIP() << endpoint->skipReason().toStdString();
    // A CP866 source whose second row holds a box character.
    QTemporaryDir sources;
    ASSERT_TRUE(sources.isValid());
    const QString path = QDir(sources.path()).filePath("T.dbf");
    DbfField code, name;
    code.name = "CODE";
    code.type = 'C';
    code.length = 10;
    name.name = "NAME";
    name.type = 'C';
    name.length = 20;
    DbfFile::create(path, {code, name}, 0x65);
    {
        DbfFile file;
        file.open(path);
        QVector<QByteArray> records;
        for (const auto &[key, text] : {std::pair{"1", "Бухгалтер"}, std::pair{"2", "╬ Касса"},
                                        std::pair{"3", "Кассир"}})
            records.append(file.encodeRecord({QString::fromUtf8(key), QString::fromUtf8(text)},
                                             {true, true}));
        file.appendRecords(records);
    }
    auto obj = makeObject(QStringLiteral("Должности"), ObjectGroup::Brastin,
                          QStringLiteral("REF_POST"), {{"CODE", 1, prCode}, {"NAME", 2, prName}}, 1);
    obj->setCount(1);
    SourceTableRec &table = obj->tableRef(1);
    table.SOURCE_PATH = path;
    table.SOURCE_ITEM = "T";
    table.SOURCE_TYPE = stDbf;
    obj->setSQL("SELECT T.CODE, T.NAME FROM T");
    SchemaState &schema = state::schema();
    schema.IObjects.resize(1);
    schema.IObjects.push_back(obj);
    schema.nIObjectCount = 1;
    appendObjectRow(1, true);
    ObjectListModel &list = state::schema().objectList();
    RecordingProcessWindow process;
    StringSink box;
    state::engine().objProtokol->setRichTextBox(&box);

    prompt.expect({kFailure + QStringLiteral("\nПараметр NAME: символ '╬' не представим в "
                                             "кодировке базы данных (CP1251) (столбец источника "
                                             "NAME)\nПродолжить?"),
                   kTitle, PromptIcon::Critical, PromptButtons::YesNo},
                  PromptAnswer::Yes);
    RunConversion(list, process);
    prompt.verifyDone();

    EXPECT_EQ(committedRecords().keys(), QStringList({"1", "3"}));
    EXPECT_TRUE(box.text().contains(QStringLiteral("Процесс конвертирования завершен")))
        << box.text().toStdString();
    EXPECT_TRUE(state::connections().bDestConnected);
    EXPECT_FALSE(endpoint->calls("sp_executesql").isEmpty());
    expectNothingOutsideTransactions();
    state::engine().objProtokol->setRichTextBox(nullptr);
}

TEST_F(TdsRowsTest, StoppingInALostRowStillSwitchesTheTriggersOn)
{
    // The first sub-account's call ends the transaction; the operator stops.
    if (!start(QJsonObject{{"procedures",
                            QJsonObject{{"os_InsertAccount",
                                         QJsonObject{{"fail", QJsonObject{{"calls", QJsonArray{1}},
                                                                          {"message", "Сбой триггера"},
                                                                          {"ends", "transaction"}}}}}}}}))
        GTEST_SKIP() << endpoint->skipReason().toStdString();
    QVector<FieldSpec> fields;
    QStringList columns;
    QVector<QVariant> values;
    for (const char *code : {"CODE", "OBJECT_TASK", "NAME", "OBJECT_TYPE", "KSU", "ORDERS",
                             "ZABALANS"}) {
        fields.append({QString::fromUtf8(code), qint16(fields.size() + 1), prNone});
        columns << QString::fromUtf8(code).toLower();
    }
    for (int k = 1; k <= 7; ++k) {
        fields.append({QStringLiteral("A\u041F%1").arg(k), qint16(fields.size() + 1), prNone});
        columns << QStringLiteral("ap%1").arg(k);
    }
    values = {"0101", "TASK", QStringLiteral("Касса"), "A", "0", "1", "0", "", "", "", "", "",
              "", ""};
    auto obj = makeObject(QStringLiteral("План"), ObjectGroup::Accounts, QStringLiteral("Субсчета"),
                          fields, 1);
    auto rec = rows(columns, {values, values});
    prompt.expectAny(PromptAnswer::No);
    RecordingBar bar;
    CallConversionRoutine(*state::engine().objConvert, *rec, *obj, bar);
    prompt.verifyDone();

    QStringList texts;
    for (const QJsonObject &batch : endpoint->received("batch"))
        texts << batch.value("text").toString();
    EXPECT_EQ(texts.filter("TRIGGER ALL"),
              QStringList({"ALTER TABLE S_ACCOUNTS DISABLE TRIGGER ALL",
                           "ALTER TABLE S_ACCOUNTS ENABLE TRIGGER ALL"}));
    EXPECT_EQ(endpoint->calls("os_InsertAccount").size(), 1);
    EXPECT_TRUE(protocol().endsWith(QStringLiteral("Включаем триггеры в S_ACCOUNTS\n")))
        << protocol().toStdString();
    // Both switches were committed: the first before the lost row, the second after it.
    for (const QJsonObject &batch : endpoint->received("batch")) {
        if (batch.value("text").toString().contains("TRIGGER ALL")) {
            EXPECT_TRUE(committed().contains(transactionOf(batch)))
                << batch.value("text").toString().toStdString();
        }
    }
}

// ---- Unicode columns ----

namespace {

// An SQL table with a Unicode and a code-page column, kept by the endpoint.
QJsonObject unicodeTable()
{
    return QJsonObject{{"tables", QJsonObject{{"NAMES", QJsonArray{QJsonArray{"LINK", "int"},
                                                                  QJsonArray{"TITLE", "nvarchar(20)"},
                                                                  QJsonArray{"SHORT", "varchar(20)"}}}}}};
}

// The rows the endpoint keeps in NAMES, read back through the connection.
QVector<QStringList> storedNames(OdbcConnection &cnn)
{
    QVector<QStringList> found;
    auto rs = cnn.openRecordset("SELECT * FROM [NAMES]");
    for (; !rs->eof(); rs->moveNext())
        found.append({rs->value(0).toString(), rs->value(1).toString(),
                      isNullValue(rs->value(2)) ? QStringLiteral("<null>") : rs->value(2).toString()});
    return found;
}

}  // namespace

TEST_F(TdsRowsTest, UnicodeColumnTakesEveryCharacterAndCodePageColumnRefusesWithItsName)
{
    const QStringList texts = {QStringLiteral("中"), QStringLiteral("м²"), QStringLiteral("Касса")};
    struct Case {
        const char *label;
        int mode;
    } cases[] = {{"adding", 1}, {"update", 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const qsizetype from = protocol().size();
        const auto lines = [&] { return protocol().mid(from); };
        QJsonObject answers = unicodeTable();
        if (c.mode == 2)
            answers.insert("procedures", QJsonObject{{"os_GetTableLink",
                                                      QJsonObject{{"outputs", QJsonObject{{"1", 7}}}}}});
        if (!start(answers))
            GTEST_SKIP() << endpoint->skipReason().toStdString();
        if (c.mode == 2)
            cnn->execute("INSERT INTO [NAMES] ([LINK], [TITLE], [SHORT]) VALUES (?, ?, ?)",
                         {7, QStringLiteral("старое"), QStringLiteral("старое")});
        const QString failure = QStringLiteral("Сбой при добавлении в таблицу NAMES.\n");
        const auto refusal = [](const QString &character) {
            return QStringLiteral("Поле SHORT: символ '") + character
                   + QStringLiteral("' не представим в кодировке базы данных (CP1251) "
                                    "(столбец источника short)");
        };

        // The Unicode column alone: every text is stored exactly.
        {
            auto obj = makeObject(QStringLiteral("Названия"), ObjectGroup::SqlTables,
                                  QStringLiteral("NAMES"),
                                  c.mode == 2 ? QVector<FieldSpec>{{"LINK", 1, prPK}, {"TITLE", 2, prNone}}
                                              : QVector<FieldSpec>{{"TITLE", 1, prNone}},
                                  quint8(c.mode));
            for (const QString &text : texts) {
                auto rec = c.mode == 2 ? rows({"link", "title"}, {{7, text}})
                                       : rows({"title"}, {{text}});
                RecordingBar bar;
                CallConversionRoutine(*state::engine().objConvert, *rec, *obj, bar);
                const QVector<QStringList> stored = storedNames(*cnn);
                ASSERT_FALSE(stored.isEmpty());
                EXPECT_EQ(stored.last().at(1), text);
            }
            EXPECT_FALSE(lines().contains(QStringLiteral("Сбой"))) << lines().toStdString();
        }
        const int before = storedNames(*cnn).size();

        // The code-page column: what CP1251 cannot hold is refused, naming both columns;
        // the next row is written.
        {
            auto obj = makeObject(QStringLiteral("Названия"), ObjectGroup::SqlTables,
                                  QStringLiteral("NAMES"),
                                  c.mode == 2 ? QVector<FieldSpec>{{"LINK", 1, prPK}, {"SHORT", 2, prNone}}
                                              : QVector<FieldSpec>{{"SHORT", 1, prNone}},
                                  quint8(c.mode));
            QVector<QVector<QVariant>> data;
            for (const QString &text : texts)
                data.append(c.mode == 2 ? QVector<QVariant>{7, text} : QVector<QVariant>{text});
            auto rec = c.mode == 2 ? rows({"link", "short"}, data) : rows({"short"}, data);
            RecordingBar bar;
            CallConversionRoutine(*state::engine().objConvert, *rec, *obj, bar);
            EXPECT_TRUE(lines().contains(failure + refusal(QStringLiteral("中")) + '\n'))
                << lines().toStdString();
            EXPECT_TRUE(lines().contains(failure + refusal(QStringLiteral("²")) + '\n'))
                << lines().toStdString();
            EXPECT_FALSE(lines().contains(QStringLiteral("Параметр")));
            const QVector<QStringList> stored = storedNames(*cnn);
            ASSERT_EQ(stored.size(), c.mode == 2 ? before : before + 1);
            EXPECT_EQ(stored.last().at(2), QStringLiteral("Касса"));
        }
        // Closing count: count(*) in the destination.
        EXPECT_EQ(cnn->openRecordset("SELECT COUNT(*) FROM [NAMES]")->value(0).toInt(),
                  c.mode == 2 ? 1 : 4);
        EXPECT_TRUE(cnn->isOpen());
        expectNothingOutsideTransactions();
        state::connections().cnnDest.reset();
        cnn.reset();
    }
}

// ---- round trips of a row ----

namespace {

// A posting object with a dictionary analytic and an SQL-table analytic.
std::shared_ptr<cIObject> postingSchema()
{
    QVector<FieldSpec> fields = {
        {"NUMBER", 1},  {"DATE", 2},     {"OBJECT", 3},    {"DATE_PROV", 4}, {"NAME_OPER", 5},
        {"SUMMA", 6},   {"QUANTITY", 7}, {"STORNO", 8},    {"DEBIT", 9},     {"OSGU_D", 10},
        {"CREDIT", 11}, {"OSGU_K", 12},  {"ECON_OPER", 13}, {"NAME", 14},
        {"KBKDT", 15, prFK}, {"EKRKT", 16, prFK}};
    auto postings = makeObject(QStringLiteral("Проводки"), ObjectGroup::Postings,
                               QStringLiteral("G_PROV"), fields, 1);
    postings->fieldRef(15).DEST_FNAME = QStringLiteral("Дт КБК");
    postings->fieldRef(16).DEST_FNAME = QStringLiteral("Кт ЭКР");
    auto kosgu = makeObject(QStringLiteral("КОСГУ"), ObjectGroup::Zentra, QStringLiteral("REF_KOSGU"),
                            {}, 1);
    auto subdiv = makeObject(QStringLiteral("Отделы"), ObjectGroup::SqlTables,
                             QStringLiteral("SUBDIV"), {}, 1);
    // Both are the destination's own items put on the diagram: keyed by the
    // attribute's order number and the column's position.
    kosgu->setLocation(kLocationExternal);
    subdiv->setLocation(kLocationExternal);
    SchemaState &schema = state::schema();
    schema.IObjects = {nullptr, postings, kosgu, subdiv};
    schema.nIObjectCount = 3;
    DiagrRelation toKosgu;
    toKosgu.DGR_LOBJECT = 1;
    toKosgu.DGR_ROBJECT = 2;
    toKosgu.DGR_FK = 15;
    toKosgu.DGR_PK = 1;
    DiagrRelation toSubdiv = toKosgu;
    toSubdiv.DGR_ROBJECT = 3;
    toSubdiv.DGR_FK = 16;
    schema.DiagrRelations = {DiagrRelation(), toKosgu, toSubdiv};
    schema.nDiagrRelCount = 2;
    return postings;
}

std::unique_ptr<MemoryRecordset> postingRows(const QVector<QVariant> &postingDates)
{
    QVector<MemoryRecordset::Column> columns;
    const int types[] = {adVarChar, adDate, adVarChar, adDate, adVarChar, adDouble, adDouble,
                         adInteger};
    for (int c = 0; c < 16; ++c)
        columns.append({QStringLiteral("c%1").arg(c + 1), c < 8 ? types[c] : adVarChar});
    QVector<QVector<QVariant>> data;
    for (const QVariant &date : postingDates)
        data.append({"N1", QDate(2024, 3, 1), QStringLiteral("ДОК"), date, "Начисление", 100.5,
                     1.0, 0, "40120211", "211", "30211730", "211", "01", "Проводка", "0701", "D1"});
    return std::make_unique<MemoryRecordset>(columns, data);
}

QJsonObject postingAnswers()
{
    const auto row = [](const char *match, const char *column, const char *type,
                        const QJsonValue &value) {
        return QJsonObject{
            {"match", QString::fromUtf8(match)},
            {"results", QJsonArray{QJsonObject{{"columns", endpointColumns({{column, type}})},
                                               {"rows", QJsonArray{QJsonArray{value}}}}}}};
    };
    return QJsonObject{
        {"procedures",
         QJsonObject{{"os_GetBuhDoc", QJsonObject{{"outputs", QJsonObject{{"5", 11}}}}},
                     {"os_AddProv", QJsonObject{{"outputs", QJsonObject{{"12", 21}}}}},
                     {"os_GeDictionLink", QJsonObject{{"outputs", QJsonObject{{"4", 31}}}}}}},
        {"batches", QJsonArray{row("SELECT CODE FROM S_OBJECTS", "CODE", "varchar(30)", "KBK_CODE"),
                               row("FROM syscolumns", "name", "varchar(128)", "CODE"),
                               row("FROM \\[SUBDIV\\] WHERE", "LINK_UP", "int", 77)}}};
}

// The statement texts the endpoint received, batches and statement calls.
QStringList sentTexts(const TdsEndpoint &endpoint)
{
    QStringList texts;
    for (const QJsonObject &entry : endpoint.received()) {
        if (entry.value("kind").toString() == "batch")
            texts << entry.value("text").toString();
        else if (entry.contains("statement"))
            texts << entry.value("statement").toString();
    }
    return texts;
}

}  // namespace

TEST_F(TdsRowsTest, LookUpsOfTheReferencedObjectAreAskedOncePerObject)
{
    if (!start(postingAnswers()))
        GTEST_SKIP() << endpoint->skipReason().toStdString();
    const QDate date(2024, 3, 2);
    auto rec = postingRows({date, date, date});
    RecordingBar bar;
    CallConversionRoutine(*state::engine().objConvert, *rec, *postingSchema(), bar);

    const QStringList texts = sentTexts(*endpoint);
    EXPECT_EQ(texts.filter("FROM S_OBJECTS").size(), 1) << texts.join(" | ").toStdString();
    EXPECT_EQ(texts.filter("FROM syscolumns").size(), 1);
    EXPECT_EQ(texts.filter("FROM [SUBDIV]").size(), 3);
    // Every result was read to its end: the driver never had to cancel one.
    EXPECT_TRUE(endpoint->received("attention").isEmpty());
    EXPECT_EQ(endpoint->calls("os_GeDictionLink").size(), 3);
    EXPECT_EQ(endpoint->calls("os_AddProvAP").size(), 6);
    // Each row: its two analytics as the look-ups found them.
    for (const QJsonObject &call : endpoint->calls("os_AddProvAP")) {
        const int link = call.value("parameters").toArray()[3].toObject().value("value").toInt();
        EXPECT_TRUE(link == 31 || link == 77) << link;
    }
    EXPECT_EQ(committed().size(), 3 + 1);  // the rows and the end of the routine
}

// Every later row costs one request per statement: a look-up in an SQL table and
// an SQL-table row's INSERT, run once each, go as one sp_executesql call each,
// never as a prepare, an execute and an unprepare.
TEST_F(TdsRowsTest, EachOneOffStatementOfARowIsOneRequest)
{
    const QDate date(2024, 3, 2);
    struct Case {
        const char *label;
        std::function<std::shared_ptr<cIObject>()> schema;
        std::function<std::unique_ptr<MemoryRecordset>()> rows;
        int perLaterRow;
    };
    const Case cases[] = {
        // The document, the posting, its two analytics, the dictionary's and the SQL
        // table's look-ups, the commit.
        {"a posting with a dictionary and an SQL-table analytic", postingSchema,
         [&] { return postingRows({date, date, date}); }, 7},
        // The INSERT and the commit.
        {"an SQL-table row",
         [] {
             auto names = makeObject(QStringLiteral("Наименования"), ObjectGroup::SqlTables,
                                     QStringLiteral("NAMES"),
                                     {{"LINK", 1, prPK}, {"TITLE", 2}, {"SHORT", 3}}, 1);
             state::schema().IObjects = {nullptr, names};
             state::schema().nIObjectCount = 1;
             return names;
         },
         [] {
             return rows({"link", "title", "short"},
                         {{1, QStringLiteral("Площадь, м²"), "S1"}, {2, "Hall", "S2"},
                          {3, "Room", "S3"}});
         },
         2},
    };
    QJsonObject answers = postingAnswers();
    answers.insert("tables", QJsonObject{{"NAMES", QJsonArray{QJsonArray{"LINK", "int"},
                                                              QJsonArray{"TITLE", "nvarchar(40)"},
                                                              QJsonArray{"SHORT", "varchar(40)"}}}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        state::connections().cnnDest.reset();
        cnn.reset();
        if (!start(answers))
            GTEST_SKIP() << endpoint->skipReason().toStdString();
        auto obj = c.schema();
        auto rec = c.rows();
        QVector<int> atRowEnd;
        engine::RunContext context;
        context.rowEndCheck = [&] { atRowEnd.append(endpoint->requests()); };
        RecordingBar bar;
        CallConversionRoutine(*state::engine().objConvert, context, *rec, *obj, bar);

        ASSERT_EQ(atRowEnd.size(), 3) << protocol().toStdString();
        EXPECT_EQ(atRowEnd[1] - atRowEnd[0], c.perLaterRow);
        EXPECT_EQ(atRowEnd[2] - atRowEnd[1], c.perLaterRow);
        for (const char *procedure : {"sp_prepare", "sp_prepexec", "sp_execute", "sp_unprepare"})
            EXPECT_TRUE(endpoint->calls(procedure).isEmpty()) << procedure;
        EXPECT_GE(endpoint->calls("sp_executesql").size(), 3);
        EXPECT_EQ(committed().size(), 3 + 1);  // the rows and the end of the routine
    }
}

TEST_F(TdsRowsTest, StepThatFailedBeforeReachingTheServerAsksNothingOfIt)
{
    // Row 2's posting date is no date: refused before anything of the row is sent.
    // Row 3's posting fails on the server: its transaction state is asked.
    QJsonObject answers = postingAnswers();
    QJsonObject procedures = answers.value("procedures").toObject();
    QJsonObject prov = procedures.value("os_AddProv").toObject();
    prov.insert("fail", QJsonObject{{"calls", QJsonArray{2}}, {"message", "Сбой проводки"}});
    procedures.insert("os_AddProv", prov);
    answers.insert("procedures", procedures);
    if (!start(answers))
        GTEST_SKIP() << endpoint->skipReason().toStdString();
    const QDate date(2024, 3, 2);
    auto rec = postingRows({date, QStringLiteral("bad"), date});
    RecordingBar bar;
    CallConversionRoutine(*state::engine().objConvert, *rec, *postingSchema(), bar);

    // Once as the routine starts, once after row 3's failed call; none for row 2.
    EXPECT_EQ(sentTexts(*endpoint).filter("XACT_STATE").size(), 2)
        << sentTexts(*endpoint).join(" | ").toStdString();
    EXPECT_TRUE(protocol().contains(QStringLiteral(
        "Сбой при добавлении в G_PROV.Параметр date: значение \"bad\" не является датой\n")))
        << protocol().toStdString();
    EXPECT_TRUE(protocol().contains(QStringLiteral("Сбой проводки"))) << protocol().toStdString();
    EXPECT_EQ(endpoint->calls("os_GetBuhDoc").size(), 2);
}

// What the server did not tell is not taken for an answer: with a code page that
// cannot be checked only ASCII texts are sent (a row with any other is refused
// before it is sent), and an empty answer to the transaction-state question is an
// unknown state, never "no transaction". Either way the rows counted written are
// the rows the endpoint committed.
TEST_F(TdsRowsTest, UncheckedCodePageOrUnknownStateCountsOnlyWhatTheServerHolds)
{
    struct Case {
        const char *label;
        QJsonObject answers;
        int written;
    } cases[] = {
        {"code page 0", QJsonObject{{"code_page", 0}}, 2},
        {"empty XACT_STATE answer",
         QJsonObject{{"batches", QJsonArray{QJsonObject{
                                     {"match", "XACT_STATE"},
                                     {"results", QJsonArray{QJsonObject{
                                                     {"columns", endpointColumns({{"", "int"}})},
                                                     {"rows", QJsonArray{}}}}}}}}},
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ScriptedPrompt asked;
        asked.expectAny(PromptAnswer::Yes);
        if (!start(c.answers))
            GTEST_SKIP() << endpoint->skipReason().toStdString();
        // Names the key map is kept by are ASCII too.
        auto obj = makeObject("Posts", ObjectGroup::Brastin, QStringLiteral("REF_POST"),
                              {{"CODE", 1, prCode}, {"NAME", 2, prName}, {"REF_POST_SHORT", 3, prNone}},
                              1);
        auto rec = rows({"code", "name", "short"}, {{"1", "Cashier", "C1"},
                                                    {"2", QStringLiteral("Бухгалтер"), "B2"},
                                                    {"3", "Clerk", "K3"}});
        RecordingBar bar;
        engine::RunContext context;
        context.startObject();
        try {
            CallConversionRoutine(*state::engine().objConvert, context, *rec, *obj, bar);
        } catch (const ConnectionLostError &) {
            // As the run driver does with a lost connection.
            context.endWithConnectionLost();
        }
        const engine::RowCounts counts = context.endCounts();
        EXPECT_EQ(committedRecords().size(), c.written) << protocol().toStdString();
        EXPECT_EQ(counts.written, c.written);
        state::connections().cnnDest.reset();
        cnn.reset();
    }
}
