// The run protocol: exact file contents, naming (deleting an earlier run's
// file), the protocol window's text, names that try to leave the program
// folder, and a file that cannot be written.
#include "protocolfixture.h"

#include "engine/enginestate.h"

#include "platform/apperror.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

// The rule lines go into both the added lines and the expected text, so a case checks that they
// pass through unchanged, whatever their length.
const QString kDashes = QString(80, QLatin1Char('-'));
const QString kStars = QString(80, QLatin1Char('*'));

// One AddText call: the text and its flag. A case is a sequence of these, replayed in order on a
// single file.
struct Line {
    QString text;
    // True puts an empty line before the text, even at the top of a new file: ("A", true) gives
    // "\nA\n", ("A", false) gives "A\n".
    bool newArticle;
};

struct ContentCase {
    // Becomes the suffix of the generated test's name, so it must be unique within the suite and
    // hold only letters, digits and underscores.
    const char *name;
    QList<Line> lines;
    // The whole file after the last call, not just its end, so stray text before or between the
    // lines fails the case too.
    QString expected;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of the row type;
// without it a failure would dump the row's raw bytes.
void PrintTo(const ContentCase &row, std::ostream *os) { *os << row.name; }

// ProtocolTest is already a ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ProtocolContentTest : public ProtocolTest,
                            public ::testing::WithParamInterface<ContentCase> {};

}  // namespace

TEST_P(ProtocolContentTest, FileHoldsExactlyTheLinesAdded)
{
    const ContentCase &row = GetParam();
    protocol.setFileName(QStringLiteral("Банки.txt"));
    for (const Line &line : row.lines)
        protocol.AddText(line.text, line.newArticle);
    // Compared as text first, because a mismatch in Cyrillic is readable that way. The byte
    // comparison after it also catches what decoding would drop, such as a leading byte order
    // mark.
    EXPECT_EQ(QString::fromUtf8(contentOf(QStringLiteral("Банки.txt"))), row.expected);
    EXPECT_EQ(contentOf(QStringLiteral("Банки.txt")), row.expected.toUtf8());
    EXPECT_EQ(box.text(), QString());  // AddText leaves the box alone
}

// In BlanksAndEmptyLinesKept the empty line with the flag set adds two breaks, one for the flag
// and one to end its own empty text. With the break that ends the line before, that makes
// "\n\n\n". Blanks at either end of a text are kept, while a "\r\n" inside one becomes a single
// "\n".
INSTANTIATE_TEST_SUITE_P(
    Lines, ProtocolContentTest,
    ::testing::Values(
        ContentCase{"NewArticleOnNewFileStartsWithEmptyLine",
                    {{QStringLiteral("Получение набора записей из источника"), true}},
                    QStringLiteral("\nПолучение набора записей из источника\n")},
        ContentCase{"RunHeader",
                    {{kStars, false},
                     {QStringLiteral("Конвертирование по схеме 'Кадры'"), false},
                     {QStringLiteral("(начало 09:05, 17-дек-2026)"), false},
                     {kStars, false},
                     {QString(), false},
                     {QStringLiteral("КОНВЕРТИРОВАНИЕ ОБЪЕКТОВ (3)"), false}},
                    kStars + QStringLiteral("\nКонвертирование по схеме 'Кадры'\n"
                                            "(начало 09:05, 17-дек-2026)\n") +
                        kStars + QStringLiteral("\n\nКОНВЕРТИРОВАНИЕ ОБЪЕКТОВ (3)\n")},
        ContentCase{"ObjectHeader",
                    {{kDashes, true},
                     {QStringLiteral("1. Банки: объект конв."), false},
                     {kDashes, false},
                     {QStringLiteral("Получение набора записей из источника"), true},
                     {QStringLiteral(" OK! (12 зап.)"), false},
                     {QStringLiteral("Запись № 1"), false},
                     {QStringLiteral(" * Код: 01"), false},
                     {QStringLiteral(" OK! "), false}},
                    QStringLiteral("\n") + kDashes +
                        QStringLiteral("\n1. Банки: объект конв.\n") + kDashes +
                        QStringLiteral("\n\nПолучение набора записей из источника\n"
                                       " OK! (12 зап.)\nЗапись № 1\n * Код: 01\n OK! \n")},
        ContentCase{"BlanksAndEmptyLinesKept",
                    {{QStringLiteral("  !!! не найдено  "), false},
                     {QString(), true},
                     {QStringLiteral("Сбой при добавлении в DICTION.нет"), false}},
                    QStringLiteral("  !!! не найдено  \n\n\nСбой при добавлении в DICTION.нет\n")},
        ContentCase{"LineBreaksInsideTextAreLf",
                    {{QStringLiteral("Ошибка:первая\r\nвторая"), false}},
                    QStringLiteral("Ошибка:первая\nвторая\n")}),
    [](const ::testing::TestParamInfo<ContentCase> &info) { return info.param.name; });

// The file is read back through a separate QFile while the protocol object is still alive, so a
// line left in a buffer of the process would show up as missing.
TEST_F(ProtocolTest, EachLineIsOnDiskWhenAddTextReturns)
{
    protocol.setFileName(QStringLiteral("report.txt"));
    protocol.AddText(QStringLiteral("первая"), false);
    EXPECT_EQ(contentOf(QStringLiteral("report.txt")), QStringLiteral("первая\n").toUtf8());
    protocol.AddText(QStringLiteral("вторая"), true);
    EXPECT_EQ(contentOf(QStringLiteral("report.txt")),
              QStringLiteral("первая\n\nвторая\n").toUtf8());
}

// SIGKILL cannot be caught: no destructor runs and no buffer is flushed, so the child's lines
// survive only if each AddText handed them to the system before returning.
TEST_F(ProtocolTest, LinesWrittenBeforeAKillAreOnDisk)
{
    protocol.setFileName(QStringLiteral("Банки.txt"));
    protocol.AddText(QStringLiteral("Запись № 1"), true);
    // The child gets a copy of the protocol with its file name already set and goes on appending
    // to the file the parent began.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        protocol.AddText(QStringLiteral("Запись № 2"), false);
        protocol.AddText(QStringLiteral(" OK! "), false);
        ::kill(::getpid(), SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    // The file may be read only after the child has ended, or the check would race with its
    // writes.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Shows that the kill ended the child; a normal exit would not prove that the lines survive
    // one.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(contentOf(QStringLiteral("Банки.txt")),
              QStringLiteral("\nЗапись № 1\nЗапись № 2\n OK! \n").toUtf8());
}

// With no name set, lines are dropped silently: no file, no change to the box, and no prompt,
// since this does not count as a failed write.
TEST_F(ProtocolTest, AddTextBeforeAnyFileNameCreatesNothing)
{
    box.setText(QStringLiteral("прежний текст"));
    protocol.AddText(QStringLiteral("Запись № 1"), true);
    protocol.AddText(QStringLiteral(" OK! "), false);
    EXPECT_EQ(protocol.FileName(), QString());
    EXPECT_EQ(filesIn(folder()), QStringList());
    // The root is listed as well, so a file created beside the program folder would be noticed.
    EXPECT_EQ(filesIn(root()), QStringList{QStringLiteral("program")});
    EXPECT_EQ(box.text(), QStringLiteral("прежний текст"));
    EXPECT_TRUE(prompt.shown().isEmpty());
}

// The old file goes when the name is set, not at the first write, so between the two calls there
// is no file of that name at all.
TEST_F(ProtocolTest, NamingDeletesAnEarlierRunsFileOnly)
{
    writeFile(pathOf(QStringLiteral("Банки.txt")), "old run\r\n");
    writeFile(pathOf(QStringLiteral("Кассы.txt")), "other object\r\n");

    protocol.setFileName(QStringLiteral("Банки.txt"));
    EXPECT_EQ(protocol.FileName(), QStringLiteral("Банки.txt"));
    EXPECT_EQ(filesIn(folder()), QStringList{QStringLiteral("Кассы.txt")});
    EXPECT_EQ(contentOf(QStringLiteral("Кассы.txt")), QByteArray("other object\r\n"));

    // The new file holds this line alone: nothing of the earlier run's text is carried over.
    protocol.AddText(QStringLiteral("новый"), false);
    EXPECT_EQ(contentOf(QStringLiteral("Банки.txt")), QStringLiteral("новый\n").toUtf8());
}

// Setting a name only reserves it; the file appears with the first line written, so an object that
// reports nothing leaves no empty file.
TEST_F(ProtocolTest, NamingAMissingFileDeletesNothingAndCreatesNothing)
{
    writeFile(pathOf(QStringLiteral("report.txt")), "header\n");
    protocol.setFileName(QStringLiteral("Банки.txt"));
    EXPECT_EQ(filesIn(folder()), QStringList{QStringLiteral("report.txt")});
    EXPECT_EQ(contentOf(QStringLiteral("report.txt")), QByteArray("header\n"));
}

// Only the file of the new name is deleted on a change of name. The header file of the same run
// therefore keeps its line while the object's file begins.
TEST_F(ProtocolTest, RenamingKeepsThePreviousFileAndAppendsToTheNewOne)
{
    protocol.setFileName(QStringLiteral("report.txt"));
    protocol.AddText(QStringLiteral("заголовок"), false);
    protocol.setFileName(QStringLiteral("Банки.txt"));
    protocol.AddText(QStringLiteral("объект"), false);
    EXPECT_EQ(contentOf(QStringLiteral("report.txt")), QStringLiteral("заголовок\n").toUtf8());
    EXPECT_EQ(contentOf(QStringLiteral("Банки.txt")), QStringLiteral("объект\n").toUtf8());
}

// Here the obstacle exists before the name is set, so the failure is an exception from
// setFileName. One that appears after naming is met by AddText and reported through the prompt
// instead.
TEST_F(ProtocolTest, NamingAFileThatCannotBeDeletedRaises)
{
    // The inner folder keeps the outer one from being empty, so neither a file removal nor a plain
    // folder removal can delete it.
    ASSERT_TRUE(QDir(folder()).mkpath(QStringLiteral("Банки.txt/inner")));
    try {
        protocol.setFileName(QStringLiteral("Банки.txt"));
        FAIL() << "no error raised";
    } catch (const platform::AppError &error) {
        EXPECT_EQ(error.number(), 75);
        EXPECT_FALSE(error.description().isEmpty());
    }
    // The failed deletion must not have emptied the folder on the way.
    EXPECT_TRUE(QFileInfo(pathOf(QStringLiteral("Банки.txt/inner"))).isDir());
}

// Clear touches the window only. The file name stays set, so the next AddText appends to the same
// file rather than starting it again.
TEST_F(ProtocolTest, ClearEmptiesTheWindowAndLeavesFiles)
{
    protocol.setFileName(QStringLiteral("Банки.txt"));
    protocol.AddText(QStringLiteral("строка"), false);
    box.setText(QStringLiteral("В файле: Банки.txt"));

    protocol.Clear();
    EXPECT_EQ(box.text(), QString());
    EXPECT_EQ(protocol.FileName(), QStringLiteral("Банки.txt"));
    EXPECT_EQ(filesIn(folder()), QStringList{QStringLiteral("Банки.txt")});
    EXPECT_EQ(contentOf(QStringLiteral("Банки.txt")), QStringLiteral("строка\n").toUtf8());

    protocol.AddText(QStringLiteral("дальше"), false);
    EXPECT_EQ(contentOf(QStringLiteral("Банки.txt")),
              QStringLiteral("строка\nдальше\n").toUtf8());
}

TEST_F(ProtocolTest, PrintStringReplacesTheTextPaintsItAndWritesNoFile)
{
    // Registers itself as the main form until the end of the test and notes the box's text
    // whenever the message loop is run.
    EventLoopForm form(box);
    protocol.Clear();
    protocol.setFileName(QStringLiteral("report.txt"));
    box.setText(QStringLiteral("строка 1\nстрока 2"));

    protocol.PrintString(QStringLiteral("report.txt"));
    EXPECT_EQ(box.text(), QStringLiteral("report.txt"));
    protocol.PrintString(QStringLiteral("В файле: Банки.txt"));
    EXPECT_EQ(box.text(), QStringLiteral("В файле: Банки.txt"));

    // The message loop ran once per call, with the new text already in the box.
    EXPECT_EQ(form.painted,
              (QStringList{QStringLiteral("report.txt"), QStringLiteral("В файле: Банки.txt")}));
    // PrintString was given the current file's name as its text, yet that file must not come into
    // being.
    EXPECT_EQ(filesIn(folder()), QStringList());
}

// The box's former text is replaced, not added to, and the file's leading and final line breaks
// are shown as they stand.
TEST_F(ProtocolTest, ShowTextLoadsTheWholeCurrentFile)
{
    protocol.setFileName(QStringLiteral("Банки.txt"));
    protocol.AddText(QStringLiteral("Получение набора записей из источника"), true);
    protocol.AddText(QStringLiteral("Ошибка:нет связи"), false);
    box.setText(QStringLiteral("В файле: Банки.txt"));

    protocol.ShowText();
    EXPECT_EQ(box.text(),
              QStringLiteral("\nПолучение набора записей из источника\nОшибка:нет связи\n"));
}

TEST_F(ProtocolTest, ShowTextWithoutAFileRaises)
{
    box.setText(QStringLiteral("прежний текст"));
    // An empty name and a name whose file was never written must fail alike, with the same number
    // and description.
    for (const QString &name : {QString(), QStringLiteral("Банки.txt")}) {
        protocol.setFileName(name);
        try {
            protocol.ShowText();
            // Not FAIL(), which would return from the test and leave the second name untried.
            ADD_FAILURE() << "no error raised for '" << name.toStdString() << "'";
        } catch (const platform::AppError &error) {
            EXPECT_EQ(error.number(), 53);
            EXPECT_EQ(error.description(), QStringLiteral("File not found"));
        }
        // The error must come before the box is touched, so the operator keeps the text shown
        // earlier.
        EXPECT_EQ(box.text(), QStringLiteral("прежний текст"));
    }
}

// No box is ever set on this object, so Clear, PrintString and ShowText must each cope with its
// absence without raising, and the file must hold just the added line afterwards.
TEST_F(ProtocolTest, AProtocolWithoutABoxStillWritesItsFile)
{
    cProtokol own;  // as the wizard's file builders use it
    own.setFileName(QStringLiteral("tabnums.txt"));
    own.AddText(QStringLiteral("Табельный номер 17"), false);
    own.Clear();
    own.PrintString(QStringLiteral("tabnums.txt"));
    own.ShowText();
    EXPECT_EQ(contentOf(QStringLiteral("tabnums.txt")),
              QStringLiteral("Табельный номер 17\n").toUtf8());
    // The fixture's box belongs to the other protocol object and must not be reached through any
    // shared state.
    EXPECT_EQ(box.text(), QString());
}

// A file that cannot be written is reported once while it is named: its title,
// the file and the reason; the lines are lost and the caller goes on.
TEST_F(ProtocolTest, AFileThatCannotBeWrittenIsReportedOnceAndTheCallerGoesOn)
{
    // The name must be set before the folder is made; in the other order setFileName would raise,
    // as the test of the undeletable file shows.
    protocol.setFileName(QStringLiteral("Банки.txt"));
    // A folder in the file's place: opening it for appending fails.
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("Банки.txt")));
    QFile probe(pathOf(QStringLiteral("Банки.txt")));
    // Confirms the precondition independently of the protocol: if a folder could be opened here,
    // the prompt expected below would never come.
    ASSERT_FALSE(probe.open(QIODevice::WriteOnly | QIODevice::Append));
    const QString error = QStringLiteral("на месте файла находится папка");

    // A single prompt is scripted for the three AddText calls that follow, which is how "once" is
    // checked.
    prompt.expect({QStringLiteral("Не удалось записать протокол в файл ")
                       + pathOf(QStringLiteral("Банки.txt")) + QStringLiteral(":\n") + error
                       + QStringLiteral("\nПротокол в этом файле будет неполным."),
                   QStringLiteral("Протокол конвертирования"), PromptIcon::Exclamation,
                   PromptButtons::Ok},
                  PromptAnswer::Ok);
    protocol.AddText(QStringLiteral("Запись № 1"), true);
    protocol.AddText(QStringLiteral(" OK! "), false);
    protocol.AddText(QStringLiteral("Запись № 2"), false);
    prompt.verifyDone();

    // The lines are lost; the next line goes to the file once it can be written.
    ASSERT_TRUE(QDir(folder()).rmdir(QStringLiteral("Банки.txt")));
    protocol.AddText(QStringLiteral("Запись № 3"), false);
    // The three lines lost earlier are not made up for: the file starts with the first line that
    // could be written.
    EXPECT_EQ(contentOf(QStringLiteral("Банки.txt")), QStringLiteral("Запись № 3\n").toUtf8());
}

// A full disk during a run: one question per file, with the reason; Yes
// requests the stop as chosen (the run ends at the next row without asking
// again), No lets the run go on.
TEST_F(ProtocolTest, AFullDiskDuringARunAsksOncePerFileWhetherToStop)
{
    // Linux's /dev/full opens normally but fails every write for lack of space, which gives a full
    // disk without filling one.
    QFile full(QStringLiteral("/dev/full"));
    // Unbuffered, so that write() itself returns -1; with a buffer the error would surface only at
    // a later flush.
    ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
    ASSERT_EQ(full.write("x\n"), -1);
    const QString reason = QStringLiteral("на диске нет места");
    full.close();
    for (const PromptAnswer answer : {PromptAnswer::No, PromptAnswer::Yes}) {
        SCOPED_TRACE(answer == PromptAnswer::Yes ? "Yes" : "No");
        // Clears the stop flags between the two answers, so that each round is judged by its own
        // answer alone.
        state::engine().reset();
        // An active run is what turns the plain notice with Ok into the question with Yes and No.
        state::engine().bRunActive = true;
        for (const QString &name : {QStringLiteral("А.txt"), QStringLiteral("Б.txt")}) {
            protocol.setFileName(name);
            // The link from the previous answer's round may still be in the way, and QFile::link
            // does not replace an existing name.
            QFile::remove(pathOf(name));
            // The protocol writes to its usual path in the program folder, but the link leads each
            // write to the full device.
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), pathOf(name)));
            prompt.expect({QStringLiteral("Не удалось записать протокол в файл ") + pathOf(name)
                               + QStringLiteral(":\n") + reason
                               + QStringLiteral("\nПротокол в этом файле будет неполным.\n"
                                                "Конвертирование продолжается. Остановить процесс?"),
                           QStringLiteral("Протокол конвертирования"), PromptIcon::Exclamation,
                           PromptButtons::YesNo},
                          answer);
            // Eight failing lines against one scripted question: after the first failure the rest
            // of this file's lines are lost quietly.
            for (int i = 1; i <= 8; ++i)
                protocol.AddText(QStringLiteral("Запись № ") + QString::number(i));
            prompt.verifyDone();
            // Checked after each file. In the Yes round the flag is already set when the second
            // file is named, yet that file still gets its own question.
            EXPECT_EQ(state::engine().bStopRun, answer == PromptAnswer::Yes);
            EXPECT_EQ(state::engine().bStopChosen, answer == PromptAnswer::Yes);
        }
    }
    // The engine state is global, so it is put back for whichever test runs next in this process.
    state::engine().reset();
}

// A line that fits only in part (the file reaches the process's file-size
// limit, as a disk that fills up mid-line): the reason is the file error's own,
// the part written is cut off again, so the file keeps whole lines only, and
// the failure is reported once.
TEST_F(ProtocolTest, AShortWriteGivesTheFilesOwnReasonAndLeavesWholeLines)
{
    protocol.setFileName(QStringLiteral("Банки.txt"));
    protocol.AddText(QStringLiteral("Запись № 1"));  // 15 bytes
    const QByteArray first = QStringLiteral("Запись № 1\n").toUtf8();
    ASSERT_EQ(contentOf(QStringLiteral("Банки.txt")), first);

    // Room for 5 more bytes: the next line is written in part only.
    struct sigaction ignore {}, saved {};
    // By default SIGXFSZ ends the process; ignored, it lets the write past the limit fail with an
    // ordinary error that the code under test can report.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &saved), 0);
    rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Kept for the restore. Only the soft limit is lowered, so an unprivileged process may raise
    // it again.
    const rlimit before = limit;
    // The first line is 18 bytes of UTF-8 and its line end, 19 in all, so the limit is 24. The
    // next line is equally long, and only 5 of its bytes fit.
    limit.rlim_cur = rlim_t(first.size() + 5);
    // From here the limit holds for every file this process writes. No ASSERT may stand before the
    // restore, since a fatal one returns from the test and would leave the limit in force.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    // The reason the file system gives for writing past the limit.
    QFile probe(pathOf(QStringLiteral("probe.txt")));
    QString reason;
    // Unbuffered again, so the failure is seen in write() and not at close.
    if (probe.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        probe.write(QByteArray(int(limit.rlim_cur), 'x'));
        // The probe is now exactly at the limit, so one more byte cannot be written even in part
        // and gives -1. Otherwise the reason stays empty, which is checked once the limit is
        // restored.
        if (probe.write("x") == -1)
            reason = QStringLiteral("файл больше, чем допускает система");
        probe.close();
    }
    prompt.expect({QStringLiteral("Не удалось записать протокол в файл ")
                       + pathOf(QStringLiteral("Банки.txt")) + QStringLiteral(":\n") + reason
                       + QStringLiteral("\nПротокол в этом файле будет неполным."),
                   QStringLiteral("Протокол конвертирования"), PromptIcon::Exclamation,
                   PromptButtons::Ok},
                  PromptAnswer::Ok);
    protocol.AddText(QStringLiteral("Запись № 2"));
    // This line fails as well, but one prompt is scripted for both: the second failure on the same
    // file must stay silent.
    protocol.AddText(QStringLiteral("Запись № 3"));
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::sigaction(SIGXFSZ, &saved, nullptr);

    EXPECT_FALSE(reason.isEmpty());
    prompt.verifyDone();
    // The 5 bytes of the second line that did fit must be gone; left in place, they would run into
    // the next line written.
    EXPECT_EQ(contentOf(QStringLiteral("Банки.txt")), first);
    // With room again, the next line follows the whole ones.
    protocol.AddText(QStringLiteral("Запись № 4"));
    EXPECT_EQ(contentOf(QStringLiteral("Банки.txt")),
              first + QStringLiteral("Запись № 4\n").toUtf8());
}

// Held lines wait for their row's commit: released as written, or, for a row
// rolled back, without their confirmations, the rest marked undone, and with
// the note after them.
TEST_F(ProtocolTest, HeldLinesAreWrittenWhenReleased)
{
    protocol.setFileName(QStringLiteral("Отделы.txt"));
    protocol.AddText(QStringLiteral("Добавление записей в приемник"));
    // From here lines are kept in memory, so a row's report can still be changed if the row is
    // rolled back.
    protocol.holdLines(true);
    protocol.AddText(QStringLiteral("Запись № 1"));
    protocol.AddText(QStringLiteral(" OK! "));
    // Only the line added before holding began is on disk; both lines of the row are still
    // waiting.
    EXPECT_EQ(contentOf(QStringLiteral("Отделы.txt")),
              QStringLiteral("Добавление записей в приемник\n").toUtf8());
    // Writes the waiting lines but does not end the holding: the next row's lines are held without
    // another holdLines(true).
    protocol.releaseHeld();
    // Every line of the row rolled back reads as undone: the confirmations go,
    // what tells of work done is marked, failures and separators stay.
    protocol.AddText(QStringLiteral("Запись № 2"), true);
    protocol.AddText(QStringLiteral(" * Добавление в DICTION [2], [два]"));
    // A bare confirmation is dropped completely, not marked, because the row it confirms no longer
    // stands.
    protocol.AddText(QStringLiteral(" OK! "));
    protocol.AddText(QStringLiteral(" * Запись в CONVERT_TABLE [7] --> [7]"));
    protocol.AddText(QStringLiteral("Заголовок приказа создан"));
    // The escapes spell Cyrillic letters that look just like the Latin "OK". The confirmation must
    // be recognised in this spelling too, and the whole line goes, including the text after it.
    protocol.AddText(QStringLiteral(" \u041E\u041A! Ссылка найдена. [5]"));
    protocol.AddText(QStringLiteral("ОК. Запись добавлена успешно"));
    // A separator tells of no work done, so it stays without the mark. So do the row's own heading
    // and the two failure lines that follow.
    protocol.AddText(QString(30, QLatin1Char('-')));
    protocol.AddText(QStringLiteral("Сбой при добавлении в DICTION.отказ"));
    protocol.AddText(QStringLiteral(" !!! Не найдено"));
    // The empty line asked for by the flag survives the marking: the result is "\nОчистка
    // приемника (отменено)\n".
    protocol.AddText(QStringLiteral("Очистка приемника"), true);
    protocol.releaseHeldRolledBack(QStringLiteral("!!! Запись № 2 отменена"));
    // Nothing is held at this point, so the note is not written at all; a rollback without lines
    // leaves no trace in the file.
    protocol.releaseHeldRolledBack(QStringLiteral("!!! ничего не держится"));
    protocol.AddText(QStringLiteral("Запись № 3"));
    // The line added just before must reach the file once holding is switched off, even though no
    // release was called for it.
    protocol.holdLines(false);
    EXPECT_EQ(contentOf(QStringLiteral("Отделы.txt")),
              QStringLiteral("Добавление записей в приемник\nЗапись № 1\n OK! \n\nЗапись № 2\n"
                             " * Добавление в DICTION [2], [два] (отменено)\n"
                             " * Запись в CONVERT_TABLE [7] --> [7] (отменено)\n"
                             "Заголовок приказа создан (отменено)\n"
                             "------------------------------\n"
                             "Сбой при добавлении в DICTION.отказ\n"
                             " !!! Не найдено\n"
                             "\nОчистка приемника (отменено)\n"
                             "!!! Запись № 2 отменена\n"
                             "Запись № 3\n")
                  .toUtf8());
}

namespace {

struct EscapeCase {
    const char *name;
    QString fileName;  // "{root}" stands for the scratch root
    QString kept;      // the file's name inside the program folder; "{flat}" is the root cleaned
};

void PrintTo(const EscapeCase &row, std::ostream *os) { *os << row.name; }

// The row is a file name to try; the fixture's scratch root gives it a real place outside the
// program folder to aim at.
class ProtocolEscapeTest : public ProtocolTest,
                           public ::testing::WithParamInterface<EscapeCase> {};

}  // namespace

TEST_P(ProtocolEscapeTest, NameFromOperatorTextStaysInsideTheFolder)
{
    const EscapeCase &row = GetParam();
    const QByteArray victim = "kept\n";
    // Lies in the program folder's parent, just where "../evil.txt" would lead. Setting a name
    // deletes and AddText appends, so a name that escaped would harm this file in one way or the
    // other.
    writeFile(QDir(root()).filePath(QStringLiteral("evil.txt")), victim);
    QString name = row.fileName;
    // Filled in here because the scratch root is created anew for each test and its path is
    // unknown when the cases are listed.
    name.replace(QStringLiteral("{root}"), root());
    QString kept = row.kept;
    // A root of "/tmp/x" becomes "_tmp_x", so the absolute path to evil.txt is expected as
    // "_tmp_x_evil.txt" inside the program folder.
    kept.replace(QStringLiteral("{flat}"), platform::plainFileName(root()));

    protocol.setFileName(name);
    protocol.AddText(QStringLiteral("строка"), false);

    // FileName() gives back the cleaned name, so what the program shows as the file's name matches
    // the file on disk.
    EXPECT_EQ(protocol.FileName(), kept);
    EXPECT_EQ(filesIn(folder()), QStringList{kept});
    EXPECT_EQ(contentOf(kept), QStringLiteral("строка\n").toUtf8());
    // No new file beside the program folder, and the one placed there has not been deleted.
    EXPECT_EQ(filesIn(root()), (QStringList{QStringLiteral("evil.txt"), QStringLiteral("program")}));
    QFile outside(QDir(root()).filePath(QStringLiteral("evil.txt")));
    ASSERT_TRUE(outside.open(QIODevice::ReadOnly));
    EXPECT_EQ(outside.readAll(), victim);
}

// A run of dots at the start and each separator give one "_" apiece: "..\evil.txt" becomes
// "__evil.txt", and two levels give four. The backslash counts as a separator even where the
// system allows it in names. The right-to-left override is replaced as well, so the name's real
// ending stays visible.
INSTANTIATE_TEST_SUITE_P(
    Names, ProtocolEscapeTest,
    ::testing::Values(
        EscapeCase{"BackslashParent", QStringLiteral("..\\evil.txt"), QStringLiteral("__evil.txt")},
        EscapeCase{"SlashParent", QStringLiteral("../evil.txt"), QStringLiteral("__evil.txt")},
        EscapeCase{"TwoLevels", QStringLiteral("..\\..\\evil.txt"),
                   QStringLiteral("____evil.txt")},
        EscapeCase{"SubFolder", QStringLiteral("Касса/Банк.txt"),
                   QStringLiteral("Касса_Банк.txt")},
        EscapeCase{"DotsOnly", QStringLiteral(".."), QStringLiteral("_")},
        EscapeCase{"AbsolutePath", QStringLiteral("{root}/evil.txt"),
                   QStringLiteral("{flat}_evil.txt")},
        // An object name that would show as "Касса.txt" while ending in ".exe".
        EscapeCase{"RightToLeftOverride",
                   QStringLiteral("Касса") + QChar(0x202E) + QStringLiteral("txt.exe.txt"),
                   QStringLiteral("Касса_txt.exe.txt")}),
    [](const ::testing::TestParamInfo<EscapeCase> &info) { return info.param.name; });
