// The DBF code-page tool: naming the mark, the report over a schema, the
// offer to write the mark of code page 866 and the write itself.
#include "servicefixture.h"

#include "engine/codepagetool.h"
#include "platform/apperror.h"
#include "ui/main/notewindow.h"

#include <QLabel>
#include <QTextEdit>

using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;
using platform::PromptRequest;

namespace {

const QString kErrorTitle = QStringLiteral("Определение кодовой страницы");
const QString kErrorText = QStringLiteral("Ошибка при определении кодовой страницы: \n");
const PromptRequest kOffer = {
    QStringLiteral("Обнружены файлы без маркера кодовой страницы. Установить маркер (866)"),
    QStringLiteral("Проверка маркера кодовой страницы"), PromptIcon::Question,
    PromptButtons::YesNo};

}  // namespace

// Each mark is named as the report names it; with bSet only 0 and unknown
// marks are rewritten, and only byte 29 changes.
TEST_F(ServiceToolTest, DbfCodePageNamesTheMarkAndRewritesOnlyBadMarks)
{
    struct Case {
        quint8 mark;
        QString name;
        bool rewritten;
    };
    const QList<Case> cases = {
        {0x00, QStringLiteral("Нет кодовой страницы"), true},
        {0x65, QStringLiteral("Russian DOS"), false},
        {0xC9, QStringLiteral("Russian Windows"), false},
        {0x03, QStringLiteral("Неизвестная кодовая страница"), true},
        {0x26, QStringLiteral("Неизвестная кодовая страница"), true},  // CP866 to the reader
        {0x57, QStringLiteral("Неизвестная кодовая страница"), true},  // CP1251 to the reader
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.mark));
        const QString file = makeDbf(QStringLiteral("t%1.dbf").arg(c.mark), c.mark);
        const QByteArray before = bytes(file);

        EXPECT_EQ(DbfCodePage(file, false, 101), c.name);
        EXPECT_EQ(bytes(file), before);

        EXPECT_EQ(DbfCodePage(file, true, 101), c.name);  // the mark as it was found
        QByteArray expected = before;
        if (c.rewritten)
            expected[29] = char(0x65);
        EXPECT_EQ(bytes(file), expected);  // the rest byte for byte

        platform::DbfFile fresh;
        fresh.open(file);
        EXPECT_EQ(fresh.codePageMark(), c.rewritten ? 0x65 : c.mark);
        EXPECT_EQ(fresh.recordValue(0, 0), QStringLiteral("A1"));
    }
    EXPECT_TRUE(prompt.shown().isEmpty());
}

// Tables with what viewers leave after their records are read and marked, the tail
// kept; a count short of the records the file holds is refused and never written.
TEST_F(ServiceToolTest, DbfCodePageTakesHarmlessTailsAndRefusesCountsShort)
{
    const struct {
        const char *name;
        QByteArray tail;  // after the one record and its end mark
        bool refused;
    } cases[] = {
        {"two end marks", QByteArray("\x1a"), false},
        {"NULs", QByteArray(40, '\0'), false},
        {"a stray byte", QByteArray("x"), false},
        {"a record the count leaves out", QByteArray(" B2        7.50"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = makeDbf(QStringLiteral("tail.dbf"), 0);
        writeBytes(file, bytes(file) + c.tail);
        const QByteArray before = bytes(file);
        if (c.refused) {
            prompt.expectAny(PromptAnswer::Ok);
            EXPECT_EQ(DbfCodePage(file, true, 101), QString());
            ASSERT_FALSE(prompt.shown().isEmpty());
            EXPECT_EQ(prompt.shown().last().text,
                      kErrorText + QStringLiteral("Файл %1 повреждён: записей в заголовке 1, а в "
                                                  "файле целых записей 2")
                                       .arg(QDir::toNativeSeparators(file)));
            EXPECT_EQ(bytes(file), before);
            continue;
        }
        EXPECT_EQ(DbfCodePage(file, true, 101), QStringLiteral("Нет кодовой страницы"));
        QByteArray expected = before;
        expected[29] = char(0x65);
        EXPECT_EQ(bytes(file), expected);
    }
    prompt.verifyDone();
}

// Files that cannot be examined give a message and empty text, and are never
// written: a missing file is not created, a file that is no DBF table (too
// short, or a wrong header) keeps every byte, a folder is not a file.
TEST_F(ServiceToolTest, DbfCodePageLeavesFilesThatAreNoTablesAlone)
{
    const QString missing = path(QStringLiteral("absent.dbf"));
    const QString shortFile = path(QStringLiteral("short.dbf"));
    writeBytes(shortFile, QByteArray("\x03\x7c\x01\x01", 4));
    const QString text = path(QStringLiteral("notes.dbf"));
    writeBytes(text, QByteArray(64, 'x'));
    const QString folder = path(QStringLiteral("folder.dbf/"));
    QDir().mkpath(folder);
    const QString damaged = makeDbf(QStringLiteral("damaged.dbf"), 0);
    QByteArray cut = bytes(damaged);
    cut.chop(20);  // the header promises a record that is not there
    writeBytes(damaged, cut);

    for (const QString &file : {missing, shortFile, text, folder, damaged}) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray before = bytes(file);
        prompt.expectAny(PromptAnswer::Ok);
        EXPECT_EQ(DbfCodePage(file, true, 101), QString());
        ASSERT_FALSE(prompt.shown().isEmpty());
        const PromptRequest shown = prompt.shown().last();
        EXPECT_TRUE(shown.text.startsWith(kErrorText)) << shown.text.toStdString();
        EXPECT_GT(shown.text.size(), kErrorText.size());
        EXPECT_EQ(shown.title, kErrorTitle);
        EXPECT_EQ(shown.icon, PromptIcon::Critical);
        EXPECT_EQ(shown.buttons, PromptButtons::Ok);
        EXPECT_EQ(bytes(file), before);
    }
    EXPECT_FALSE(QFileInfo::exists(missing));
    prompt.verifyDone();
}

// The report: one line per source table in object and table order, an empty
// line after each object (also one without tables); a file that cannot be
// examined gets its error on its line, no box, and does not raise the bad flag.
TEST_F(ServiceToolTest, TestCodePageReportsEveryTableOfEveryObject)
{
    const QString none = makeDbf(QStringLiteral("a/none.dbf"), 0);
    const QString windows = makeDbf(QStringLiteral("a/win.DBF"), 0xC9);
    const QString dos = makeDbf(QStringLiteral("dos.dbf"), 0x65);
    const QString gone = path(QStringLiteral("gone.dbf"));
    addObject(QStringLiteral("Сотрудники"), {{QStringLiteral("none.dbf"), none},
                                             {QStringLiteral("win.DBF"), windows}});
    addObject(QStringLiteral("Пустой"), {});
    addObject(QStringLiteral("Внешний"),
              {{QStringLiteral("dos.dbf"), dos},
               {QStringLiteral("gone.dbf"), gone},
               {QStringLiteral("dbo.PERSON"), QStringLiteral("[Сервер - s] , [База данных - d]"),
                stSqlServer}},
              kLocationExternal);

    auto failed = [](const QString &file) {
        platform::DbfFile dbf;
        try {
            dbf.openHeader(file);
        } catch (const platform::AppError &error) {
            return QStringLiteral("Ошибка при определении кодовой страницы: ")
                   + error.description();
        }
        return QString();
    };
    bool bBad = false;
    EXPECT_EQ(TestCodePage(false, bBad, 0),
              QStringLiteral("Сотрудники (none.dbf) - Нет кодовой страницы\n"
                             "Сотрудники (win.DBF) - Russian Windows\n"
                             "\n"
                             "\n"
                             "Внешний (dos.dbf) - Russian DOS\n"
                             "Внешний (gone.dbf) - ")
                  + failed(gone)
                  + QStringLiteral("\nВнешний (dbo.PERSON) - ")
                  + failed(QStringLiteral("[Сервер - s] , [База данных - d]"))
                  + QStringLiteral("\n\n"));
    EXPECT_TRUE(bBad);
    EXPECT_FALSE(failed(gone).isEmpty());

    // Without a bad mark the flag stays down; missing files do not raise it.
    state::schema().object(1).tableRef(1).SOURCE_PATH = dos;
    bBad = true;
    TestCodePage(false, bBad, 0);
    EXPECT_FALSE(bBad);
    prompt.verifyDone();  // no box at all
}

// A table location that is a folder (as the wizard's run leaves it) stands for
// the table's file in that folder, found whatever its letter case.
TEST_F(ServiceToolTest, ATableLocationThatIsAFolderNamesTheFileInIt)
{
    const QString file = makeDbf(QStringLiteral("1c/1C_REST.dbf"), 0xC9);
    const QString folder = QFileInfo(file).absolutePath();
    const struct {
        QString location;
        QString fileName;
        QString expected;
    } cases[] = {
        {folder + "/", "1c_rest.dbf", file},
        {folder, "1c_rest.dbf", file},
        {folder + "/", "1c_rest", file},
        {file, "1c_rest.dbf", file},
        {folder + "/", "1c_prov.dbf", folder + "/1c_prov.dbf"},
        {"D:\\old\\", "person.dbf", "D:\\old\\person.dbf"},
        {"", "person.dbf", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.location.toStdString() + " " + c.fileName.toStdString());
        EXPECT_EQ(SourceTableFile(c.location, c.fileName), c.expected);
    }

    addObject(QStringLiteral("Остатки 1С"), {{QStringLiteral("1c_rest.dbf"), folder + "/"}});
    bool bBad = true;
    EXPECT_EQ(TestCodePage(false, bBad, 0),
              QStringLiteral("Остатки 1С (1c_rest.dbf) - Russian Windows\n\n"));
    EXPECT_FALSE(bBad);
    prompt.verifyDone();
}

// The menu command: report in note 3 with its new title, the offer, and after
// Yes the files rewritten and the report shown again (marks as found). A file
// serving two tables shows "Russian DOS" from its second line on.
TEST_F(ServiceToolTest, CommandOffersAndWritesTheMarkOfCodePage866)
{
    frmMain &main = form();
    main.CreateNoteWindows();
    const QString none = makeDbf(QStringLiteral("none.dbf"), 0);
    const QString odd = makeDbf(QStringLiteral("odd.dbf"), 3);
    const QString windows = makeDbf(QStringLiteral("win.dbf"), 0xC9);
    addObject(QStringLiteral("А"), {{QStringLiteral("none.dbf"), none},
                                    {QStringLiteral("win.dbf"), windows}});
    addObject(QStringLiteral("Б"), {{QStringLiteral("odd.dbf"), odd},
                                    {QStringLiteral("none.dbf"), none}});
    const QByteArray windowsBefore = bytes(windows);
    const QByteArray noneBefore = bytes(none);

    const QString first = QStringLiteral("А (none.dbf) - Нет кодовой страницы\n"
                                         "А (win.dbf) - Russian Windows\n"
                                         "\n"
                                         "Б (odd.dbf) - Неизвестная кодовая страница\n"
                                         "Б (none.dbf) - Нет кодовой страницы\n"
                                         "\n");
    prompt.expect(kOffer, PromptAnswer::Yes);
    main.mnuTestCodePage_Click();
    prompt.verifyDone();

    NoteWindow *note = main.note(3);
    EXPECT_EQ(note->title()->text(), QStringLiteral("Проверка кодовых станиц"));
    EXPECT_TRUE(note->isVisibleTo(&main));
    QString second = first;
    second.replace(QStringLiteral("Б (none.dbf) - Нет кодовой страницы"),
                   QStringLiteral("Б (none.dbf) - Russian DOS"));
    EXPECT_EQ(note->body()->toPlainText(), second);

    for (const QString &file : {none, odd}) {
        platform::DbfFile fresh;
        fresh.open(file);
        EXPECT_EQ(fresh.codePageMark(), 0x65);
    }
    QByteArray expected = noneBefore;
    expected[29] = char(0x65);
    EXPECT_EQ(bytes(none), expected);
    EXPECT_EQ(bytes(windows), windowsBefore);
}

TEST_F(ServiceToolTest, CommandChangesNothingOnNoAndAsksNothingWhenAllAreMarked)
{
    frmMain &main = form();
    main.CreateNoteWindows();
    const QString none = makeDbf(QStringLiteral("none.dbf"), 0);
    const QString dos = makeDbf(QStringLiteral("dos.dbf"), 0x65);
    const QString windows = makeDbf(QStringLiteral("win.dbf"), 0xC9);
    addObject(QStringLiteral("А"), {{QStringLiteral("none.dbf"), none}});
    const QByteArray before = bytes(none);

    prompt.expect(kOffer, PromptAnswer::No);
    main.mnuTestCodePage_Click();
    prompt.verifyDone();
    EXPECT_EQ(bytes(none), before);
    EXPECT_EQ(main.note(3)->body()->toPlainText(),
              QStringLiteral("А (none.dbf) - Нет кодовой страницы\n\n"));

    // All marked: the report only.
    state::schema().object(1).tableRef(1).SOURCE_PATH = dos;
    addObject(QStringLiteral("Б"), {{QStringLiteral("win.dbf"), windows}});
    main.mnuTestCodePage_Click();
    EXPECT_EQ(main.note(3)->body()->toPlainText(),
              QStringLiteral("А (none.dbf) - Russian DOS\n\nБ (win.dbf) - Russian Windows\n\n"));
    // No further box: the scripted prompt fails the test on one it did not expect.
}

// An unexpected failure: a plain box, an empty report and no bad flag, so
// nothing is offered for writing.
TEST_F(ServiceToolTest, TestCodePageFailureGivesAnEmptyReport)
{
    addObject(QStringLiteral("А"), {{QStringLiteral("none.dbf"),
                                     makeDbf(QStringLiteral("none.dbf"), 0)}});
    state::schema().nIObjectCount = 2;  // names an object that is not there
    prompt.expect({QStringLiteral("Subscript out of range"), QString(), PromptIcon::None,
                   PromptButtons::Ok},
                  PromptAnswer::Ok);
    bool bBad = true;
    EXPECT_EQ(TestCodePage(false, bBad, 0), QString());
    EXPECT_FALSE(bBad);
}
