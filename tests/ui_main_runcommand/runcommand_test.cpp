// The run command: its pre-checks and their messages, the protocol header,
// the progress window, the commands switched off during a run and restored,
// and stopping from the progress window.
#include "seams.h"
#include "eventlooppass.h"
#include "../ui_main/mainwinfixture.h"

#include "app/demobuilder.h"
#include "engine/preparecommands.h"

#include "engine/cprotokol.h"
#include "engine/runheader.h"
#include "engine/scriptrunner.h"
#include "dbf/dbffile.h"
#include "platform/programfolder.h"
#include "schema/decl.h"
#include "schema/objects.h"
#include "scaledfont.h"
#include "scratchdestination.h"
#include "ui/main/frmprocess.h"
#include "ui/main/notewindow.h"
#include "ui/main/objectlistview.h"
#include "ui/main/twips.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>

#include <optional>

using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;
using platform::PromptRequest;

namespace {

// Records what the windows looked like whenever a box was shown, then lets
// the scripted prompt answer it.
class WatchingPrompt final : public platform::Prompt {
public:
    // Installs itself as the application's prompt and keeps the one it displaces, which setPrompt
    // returns. Members are initialised in declaration order, so the scripted prompt and the look
    // function are in place before any box can arrive here.
    WatchingPrompt(ScriptedPrompt &inner, std::function<QString()> look)
        : m_inner(inner), m_look(std::move(look)), m_previous(platform::setPrompt(this))
    {
    }
    // Puts the displaced prompt back. Watchers must therefore end in the reverse order of their
    // making, which locals of a test body do by themselves.
    ~WatchingPrompt() override { platform::setPrompt(m_previous); }
    PromptAnswer ask(const PromptRequest &request) override
    {
        // The look is taken before the answer is given, so an entry describes the windows while
        // the question is up. Entries follow the order of the boxes: in a run test looks[0]
        // belongs to the confirmation and looks[1] to the box after it.
        looks.append(m_look());
        return m_inner.ask(request);
    }
    QStringList looks;

private:
    // Held by reference, so the scripted prompt has to outlive the watcher.
    ScriptedPrompt &m_inner;
    std::function<QString()> m_look;
    platform::Prompt *m_previous;
};

const QString kFaceMap = QStringLiteral("Физические лица (FACE_MAP)");
// The closing text of a run of the one object "Лица" (two rows, nothing written).
const QString kFinished = QStringLiteral("Процесс конвертирования завершен\n"
                                         "Лица: прочитано 2, записано 0, отказано 0 "
                                         "(в приемник не пишется)");

// The schema, server and database names in this text are the ones SetUp stores. A test that
// changes them has to build its own request, as the reconnecting test does.
PromptRequest confirmation()
{
    return {QStringLiteral("Начать ковертирование данных по схеме: Перенос\nВ приемник: "
                           "[Сервер - srv] , [База данных - db]\n"
                           "Тех объектов, которые отмечены галочкой"),
            QStringLiteral("Подтверждение"), PromptIcon::Question, PromptButtons::YesNo};
}

// The offer to install a missing server part.
PromptRequest serverPartOffer()
{
    return {QStringLiteral("Не установлена серверная часть конвертера.\nУстановить?"),
            QStringLiteral("Проверка серверной части"), PromptIcon::Information,
            PromptButtons::YesNo};
}

}  // namespace

// Gives a test a temporary folder with a "program" part, where the run leaves its protocol files,
// and a "source" part with a two-record table. SetUp makes no destination connection, so a test
// that needs to get past the connection question creates a ScratchDestination and makes it
// current.
class RunCommandTest : public MainWindowTest {
protected:
    ScopedProgramFolder m_programFolder;  // reset when the test ends

    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        QDir root(m_dir.path());
        root.mkdir(QStringLiteral("program"));
        root.mkdir(QStringLiteral("source"));
        m_programFolder.set(root.filePath(QStringLiteral("program")));
        // Comes after the mkdir calls, because the table is created inside the "source" folder.
        writeSource();
        form();
        SchemaState &schema = state::schema();
        schema.strShemaName = QStringLiteral("Перенос");
        schema.nDestType = 1;
        ConnectionState &connections = state::connections();
        connections.strDestServer = QStringLiteral("srv");
        connections.strDestDatabase = QStringLiteral("db");
        form().CreateNoteWindows();
        form().DrawMenu(6);
    }

    // The progress window stays in existence, hidden, after a run, so it is deleted here.
    // Otherwise a later test that expects existing() to be null could find the window of an
    // earlier one. It goes before the base class is torn down, because it is made with the main
    // form as its owner.
    void TearDown() override
    {
        if (frmProcess *process = frmProcess::existing())
            delete process;
        MainWindowTest::TearDown();
    }

    QString programFile(const QString &name) const
    {
        return QDir(m_dir.filePath(QStringLiteral("program"))).filePath(name);
    }

    // Gives "<missing>" for a file that cannot be opened, so a test can tell a protocol that was
    // not written from one that was written empty.
    QString contentOf(const QString &name) const
    {
        QFile file(programFile(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                              : QStringLiteral("<missing>");
    }

    // Creates T.dbf with one character column, CODE, and two records, "1" and "2". The number of
    // records shows up in the expected texts, as "прочитано 2" in kFinished and "(2 зап.)" in the
    // object's protocol, so they have to change together.
    void writeSource()
    {
        const QString path = QDir(m_dir.filePath(QStringLiteral("source"))).filePath("T.dbf");
        platform::DbfField code;
        code.name = QStringLiteral("CODE");
        code.type = 'C';
        code.length = 10;
        platform::DbfFile::create(path, {code}, 0xC9);
        platform::DbfFile file;
        file.open(path);
        file.appendRecords({file.encodeRecord({QStringLiteral("1")}, {true}),
                            file.encodeRecord({QStringLiteral("2")}, {true})});
    }

    // A FACE_MAP object reading T.dbf (read and counted, nothing written).
    qint16 addObject(const QString &name, qint16 priority, bool checked, bool readable = true)
    {
        // The new object goes to the end, so the count after the call is its index. Object indexes
        // start at 1 while list rows start at 0: the first object added is object 1 in row 0.
        AddObject(name, state::schema().objectList(), priority, QStringLiteral("Local"));
        const qint16 index = state::schema().nIObjectCount;
        cIObject &obj = state::schema().object(index);
        obj.setDestProperty(pcDestGroup, kFaceMap);
        obj.setDestProperty(pcDestCode, QStringLiteral("FM"));
        // The table count is set before tableRef(1) is taken, and likewise the property count
        // before fieldRef(1), so that the slot being filled exists. Both are numbered from 1.
        obj.setCount(1);
        SourceTableRec &table = obj.tableRef(1);
        table.SOURCE_PATH = QDir(m_dir.filePath(QStringLiteral("source"))).filePath("T.dbf");
        table.SOURCE_ITEM = QStringLiteral("T");
        table.SOURCE_TYPE = stDbf;
        obj.setPropertyCount(1);
        DestFieldRec &field = obj.fieldRef(1);
        field.DEST_FNAME = QStringLiteral("Табельный номер");
        field.CODE = QStringLiteral("TAB_NUM");
        field.SOURCE_TNAME = QStringLiteral("T");
        field.SOURCE_FNAME = QStringLiteral("CODE");
        field.SOURCE_FPOS = 1;
        field.PRIZNAK = prPK;
        // An object added with readable set to false gets no query text. That alone makes the
        // check before the run report an error, which is how a test obtains a schema that is
        // refused.
        obj.setSQL(readable ? QStringLiteral("SELECT T.CODE FROM T") : QString());
        ObjectListModel &list = state::schema().objectList();
        // The tick is set by list row, so the object's index is first turned into its present row.
        list.setChecked(list.rowOf(index), checked);
        return index;
    }

    // Object names from the top row down, for seeing how a command has rearranged the list.
    QStringList listOrder()
    {
        QStringList order;
        ObjectListModel &list = state::schema().objectList();
        for (int row = 0; row < list.rowCount(); ++row)
            order.append(list.name(row));
        return order;
    }

    // True needs both the menu entry and the toolbar button enabled. A false result means that at
    // least one of the two is off.
    bool commandsOn()
    {
        return form().menuAction(QStringLiteral("mnuStart"))->isEnabled()
               && form().toolButton(QStringLiteral("Start"))->isEnabled();
    }

    // Describes the commands and the progress window in one line, for example "menus on, start on,
    // window hidden". It asks existing() and not instance(), so that looking does not create the
    // window; a window not made yet counts as hidden.
    QString look()
    {
        const frmProcess *process = frmProcess::existing();
        return QStringLiteral("menus ")
               + (form().menuAction(QStringLiteral("mnuSave"))->isEnabled() ? "on" : "off")
               + QStringLiteral(", start ") + (commandsOn() ? "on" : "off")
               + QStringLiteral(", window ")
               + (process && process->isVisible() ? "shown" : "hidden");
    }

    // Acts once on the progress window as soon as the run driver works on an object.
    void whenRunning(std::function<void(frmProcess &)> action)
    {
        // Has to be set up before mnuStart_Click, which returns only when the run is over. With an
        // interval of 0 the timer fires whenever the run lets events in, and so gets its chance in
        // the middle of the conversion.
        auto *timer = new QTimer(&form());
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
            frmProcess *process = frmProcess::existing();
            // The window may not exist yet, may not be shown yet, or may be shown before an object
            // is named in it. In these cases the timer just keeps firing until the next pass.
            if (!process || !process->isVisible() || process->lblObject().isEmpty())
                return;
            // Stopped before the action runs, because the action may itself let events in and
            // would then be started a second time. The timer is deleted later, not at once, since
            // this code runs inside the timer's own signal.
            timer->stop();
            timer->deleteLater();
            action(*process);
        });
        timer->start();
    }

    QTemporaryDir m_dir;
};

// The ticks are looked at before anything else: no confirmation is scripted here, so the
// information box is the whole conversation.
TEST_F(RunCommandTest, NothingCheckedOnlyTellsSo)
{
    addObject(QStringLiteral("Девять"), 9, false);
    addObject(QStringLiteral("Десять"), 10, false);
    prompt.expect({QStringLiteral("Необходимо установить флажки у тех объектов, которые будут "
                                  "конвертированы"),
                   QStringLiteral("Конвертирование"), PromptIcon::Information, PromptButtons::Ok},
                  PromptAnswer::Ok);

    form().mnuStart_Click();

    EXPECT_EQ(contentOf("report.txt"), QStringLiteral("<missing>"));
}

// The list is sorted before the question is asked, so the new order stays even though the answer
// is No. The objects are added as 9 and 10 and end up with 10 first, because priorities are
// compared as text.
TEST_F(RunCommandTest, ConfirmationNoEndsAfterSortingByPriorityText)
{
    addObject(QStringLiteral("Девять"), 9, true);
    addObject(QStringLiteral("Десять"), 10, true);
    prompt.expect(confirmation(), PromptAnswer::No);

    form().mnuStart_Click();

    // Priority text order: "10" before "9".
    EXPECT_EQ(listOrder(), QStringList({"Десять", "Девять"}));
    EXPECT_EQ(contentOf("report.txt"), QStringLiteral("<missing>"));
    EXPECT_TRUE(commandsOn());
}

// The schema is checked after the confirmation but before the connection. No destination is
// connected here, and still no connection question is expected, because the error in the schema
// ends the start first.
TEST_F(RunCommandTest, ReportWithErrorRefusesTheRun)
{
    addObject(QStringLiteral("Сломанный"), 1, true, false);
    prompt.expect(confirmation(), PromptAnswer::Yes);
    prompt.expect({QStringLiteral("Схема конвертирования содержит ошибки. Конвертирование "
                                  "невозможно."),
                   QStringLiteral("Конвертирование"), PromptIcon::Critical, PromptButtons::Ok},
                  PromptAnswer::Ok);

    form().mnuStart_Click();

    EXPECT_EQ(contentOf("report.txt"), QStringLiteral("<missing>"));
    // The refusal comes before the progress window is made, so there is none, not even a hidden
    // one.
    EXPECT_EQ(frmProcess::existing(), nullptr);
    EXPECT_TRUE(commandsOn());
    EXPECT_TRUE(state::schema().objectList().isChecked(0));
}

// With a schema that passes its check, the next step is the connection. Declining to connect ends
// the command without a further box, writes no report and leaves the tick in place.
TEST_F(RunCommandTest, NotConnectedAndNoEndsSilently)
{
    addObject(QStringLiteral("Лица"), 1, true);
    prompt.expect(confirmation(), PromptAnswer::Yes);
    prompt.expect({QStringLiteral("Соединение с сервером не установлено. Попытаться установить "
                                  "соединение по текущим настройкам схемы"),
                   QStringLiteral("Проверка соединения"), PromptIcon::Question,
                   PromptButtons::YesNo},
                  PromptAnswer::No);

    form().mnuStart_Click();

    EXPECT_EQ(contentOf("report.txt"), QStringLiteral("<missing>"));
    EXPECT_TRUE(state::schema().objectList().isChecked(0));
}

TEST_F(RunCommandTest, MissingServerPartIsOfferedOnceAndNoEnds)
{
    // A destination made from this template has no server part, unlike the default one that the
    // conversion tests use, so the offer to install comes up.
    ScratchDestination dest(QStringLiteral("tmpl_model"));
    // Without a database to work on the test is skipped, not failed, and the reason is passed on
    // to the test output.
    if (!dest.available())
        GTEST_SKIP() << dest.skipReason().toStdString();
    // Makes this the program's connected destination, which is why the script below holds no
    // question about connecting.
    dest.makeCurrent();
    addObject(QStringLiteral("Лица"), 1, true);
    prompt.expect(confirmation(), PromptAnswer::Yes);
    prompt.expect(serverPartOffer(), PromptAnswer::No);

    form().mnuStart_Click();

    EXPECT_EQ(contentOf("report.txt"), QStringLiteral("<missing>"));
}

TEST_F(RunCommandTest, MissingServerPartInstalledTableFirstThenTheRunGoesOn)
{
    ScratchDestination dest(QStringLiteral("tmpl_model"));
    if (!dest.available())
        GTEST_SKIP() << dest.skipReason().toStdString();
    dest.makeCurrent();
    addObject(QStringLiteral("Лица"), 1, true);
    prompt.expect(confirmation(), PromptAnswer::Yes);
    prompt.expect(serverPartOffer(), PromptAnswer::Yes);
    // The installer's two boxes are accepted with any text here and looked at after the run, where
    // only the name of the script inside the text matters.
    prompt.expectAny(PromptAnswer::Ok);
    prompt.expectAny(PromptAnswer::Ok);

    form().mnuStart_Click();

    // The positions used below rely on this count: 0 is the confirmation, 1 the offer, 2 the
    // table's script and 3 the procedures' script. It is an assertion so that a shorter list ends
    // the test before it is indexed.
    ASSERT_EQ(prompt.shown().size(), 4);
    EXPECT_TRUE(prompt.shown()[2].text.contains(QStringLiteral("table.tab")))
        << prompt.shown()[2].text.toStdString();
    EXPECT_TRUE(prompt.shown()[3].text.contains(QStringLiteral("all.sql")))
        << prompt.shown()[3].text.toStdString();
    // The look-up now finds nothing lacking, and the same start command has gone on to convert the
    // object: its tick is gone and the closing text is there.
    EXPECT_EQ(CheckServerPart(), 0);
    EXPECT_FALSE(state::schema().objectList().isChecked(0));
    EXPECT_EQ(form().protocolSink().text(), kFinished);
}

// A server part that cannot be had ends the start before anything is
// written: the look-up fails (its own box, then the command's), or the
// installation of the table fails half-way (the procedures' script is then
// not run). The protocol window, report.txt, the rows and the commands stay.
TEST_F(RunCommandTest, AFailedServerPartCheckOrInstallationStartsNothing)
{
    ScratchDestination dest(QStringLiteral("tmpl_model"));
    if (!dest.available())
        GTEST_SKIP() << dest.skipReason().toStdString();
    const PromptRequest checkFailed{QStringLiteral("Сбой при определении серверной части конвертера"),
                                    QStringLiteral("Проверка серверной части"),
                                    PromptIcon::Critical, PromptButtons::Ok};
    struct Case {
        const char *name;
        bool lookUpFails;
    };
    // Added once for both cases. The second case can use the same object because the first must
    // leave its tick and the schema as they were.
    addObject(QStringLiteral("Лица"), 1, true);
    for (const Case &c : {Case{"look-up fails", true}, Case{"installation fails", false}}) {
        SCOPED_TRACE(c.name);
        // A known old text, so that the check below can tell an untouched protocol window from one
        // that was emptied or rewritten.
        form().protocolSink().setText(QStringLiteral("прежний протокол"));
        prompt.expect(confirmation(), PromptAnswer::Yes);
        if (c.lookUpFails) {
            // Marked connected with no connection there: the look-up fails.
            state::connections().cnnDest.reset();
            // The flag keeps the connection question away, so the start gets as far as the server
            // part look-up, which then has no connection to work with.
            state::connections().bDestConnected = true;
            prompt.expectAny(PromptAnswer::Ok);  // the look-up's own message
            prompt.expect(checkFailed, PromptAnswer::Ok);
        } else {
            // Brings back the connection that the first case dropped.
            dest.makeCurrent();
            // A view in the table's place: the table's script fails at its index.
            dest.connection->execute(
                QStringLiteral("CREATE OR REPLACE VIEW convert_table AS SELECT 1 AS link"));
            prompt.expect(serverPartOffer(), PromptAnswer::Yes);
            prompt.expectAny(PromptAnswer::Ok);  // the script runner's failure
        }

        form().mnuStart_Click();
        // Done inside the loop, so that a box that did not come is reported under the case it
        // belongs to and is not left for the next one.
        prompt.verifyDone();

        if (!c.lookUpFails) {
            EXPECT_TRUE(prompt.shown().last().text.startsWith(
                QStringLiteral("Ошибка при выполнении скрипта.\n")))
                << prompt.shown().last().text.toStdString();
            EXPECT_EQ(CheckServerPart(), 3);  // all.sql did not run
        }
        EXPECT_EQ(contentOf("report.txt"), QStringLiteral("<missing>"));
        // The object's own protocol is checked as well as the common report, since a run writes
        // both.
        EXPECT_EQ(contentOf("Лица.txt"), QStringLiteral("<missing>"));
        EXPECT_EQ(form().protocolSink().text(), QStringLiteral("прежний протокол"));
        EXPECT_TRUE(state::schema().objectList().isChecked(0));
        EXPECT_EQ(frmProcess::existing(), nullptr);
        EXPECT_TRUE(commandsOn());
        EXPECT_TRUE(form().menuAction(QStringLiteral("mnuExit"))->isEnabled());
    }
}

TEST_F(RunCommandTest, RunWritesTheHeaderSwitchesCommandsOffAndRestoresThem)
{
    ScratchDestination dest;
    if (!dest.available())
        GTEST_SKIP() << dest.skipReason().toStdString();
    dest.makeCurrent();
    addObject(QStringLiteral("Лица"), 1, true);
    // Left unticked on purpose. It is counted in the header, which says "(2)", but has no line in
    // the closing text, which names just the object that ran.
    addObject(QStringLiteral("Прочие"), 2, false);
    // Sits in front of the scripted prompt, which still gives the answers. Two boxes come, the
    // confirmation before the run and the stop question during it, so the two looks show the
    // commands before and in the middle of the run.
    WatchingPrompt watch(prompt, [this] { return look(); });
    prompt.expect(confirmation(), PromptAnswer::Yes);
    // "Отмена" while the run goes: the stop question comes after the object.
    whenRunning([](frmProcess &process) { process.Command1()->click(); });
    prompt.expect({QStringLiteral("Остановить процесс"), QStringLiteral("Подтверждение"),
                   PromptIcon::Question, PromptButtons::YesNo},
                  PromptAnswer::No);

    // The header carries the start time as text, and the clock may move on between the reading
    // here and the one in the run. The time is therefore taken on both sides, and the report may
    // match either of the two texts.
    const QDateTime before = QDateTime::currentDateTime();
    form().mnuStart_Click();
    const QDateTime after = QDateTime::currentDateTime();

    const QString stars(80, '*');
    const QString report = contentOf("report.txt");
    EXPECT_TRUE(report == stars + "\nКонвертирование по схеме 'Перенос'\n(начало "
                              + RunStartText(before) + ")\n" + stars
                              + "\n\nКОНВЕРТИРОВАНИЕ ОБЪЕКТОВ (2)\n\n" + kFinished + "\n"
                || report == stars + "\nКонвертирование по схеме 'Перенос'\n(начало "
                                 + RunStartText(after) + ")\n" + stars
                                 + "\n\nКОНВЕРТИРОВАНИЕ ОБЪЕКТОВ (2)\n\n" + kFinished + "\n")
        << report.toStdString();
    const QString dashes(80, '-');
    // The object's own protocol is named after the object and holds its number and name between
    // rules of 80 dashes, then the reading step with its two records. No writing step follows,
    // because nothing goes to the destination for this object.
    EXPECT_EQ(contentOf("Лица.txt"), "\n" + dashes + "\n1. Лица: объект конв.\n" + dashes
                                         + "\n\nПолучение набора записей из источника\n"
                                           " OK! (2 зап.)\n");
    // During the run every managed command was off and the window was shown.
    EXPECT_EQ(watch.looks,
              QStringList({"menus on, start on, window hidden", "menus off, start off, window shown"}));
    // The run is over: the start commands are back, the stop entry is off, and the progress window
    // is hidden but still exists, which is why it can be asked for its visibility.
    EXPECT_TRUE(commandsOn());
    EXPECT_FALSE(form().menuAction(QStringLiteral("mnuStop"))->isEnabled());
    EXPECT_FALSE(frmProcess::existing()->isVisible());
    EXPECT_FALSE(state::schema().objectList().isChecked(0));
    EXPECT_FALSE(form().note(4)->isHidden());
    EXPECT_EQ(form().protocolSink().text(), kFinished);
    // The flag is up after the run although the stop question was answered No, so it cannot be
    // read as a sign that the run was cut short.
    EXPECT_TRUE(state::engine().bStopRun);
}

// The protocol note grows to show every line of the closing text, the line of
// the last object that ran included, without scrolling.
TEST_F(RunCommandTest, TheProtocolNoteShowsEveryClosingLine)
{
    ScratchDestination dest;
    if (!dest.available())
        GTEST_SKIP() << dest.skipReason().toStdString();
    dest.makeCurrent();
    QString closing = QStringLiteral("Процесс конвертирования завершен");
    // Eight objects give nine lines with the heading. The priorities 1 to 8 are single digits, so
    // sorting them as text keeps the order of adding, and the expected text can be built in the
    // same loop. With ten objects "10" would come before "2".
    for (int i = 1; i <= 8; ++i) {
        const QString name = QStringLiteral("Лица ") + QString::number(i);
        addObject(name, qint16(i), true);
        closing += QLatin1Char('\n') + name
                   + QStringLiteral(": прочитано 2, записано 0, отказано 0 (в приемник не пишется)");
    }
    // Taken before the run, so that growth can be told from a note that was tall enough from the
    // start.
    const double before = form().note(4)->heightTwips();
    prompt.expect(confirmation(), PromptAnswer::Yes);

    form().mnuStart_Click();

    prompt.verifyDone();
    EXPECT_EQ(form().protocolSink().text(), closing);
    const QTextEdit *body = form().note(4)->body();
    EXPECT_GT(form().note(4)->heightTwips(), before);
    // The laid-out text has to be no taller than the visible part of the note. A scroll bar
    // maximum of 0 says the same from the other side: there is nowhere to scroll to.
    EXPECT_LE(body->document()->size().height(), body->viewport()->height());
    EXPECT_EQ(body->verticalScrollBar()->maximum(), 0);
}

// The notes a check and a run show lie within the work area, at the size of the
// first start (no settings file) and at the smallest window the program keeps.
TEST_F(RunCommandTest, CheckAndRunNotesLieWithinTheWorkArea)
{
    ScratchDestination dest;
    if (!dest.available())
        GTEST_SKIP() << dest.skipReason().toStdString();
    dest.makeCurrent();
    frmMain &main = form();
    // The sizes compared below come from a window that is really on the screen, so it is shown and
    // waited for first.
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    ASSERT_EQ(main.heightTwips(), 6500);  // the first start's height
    addObject(QStringLiteral("Лица"), 1, true);
    // A twip is 1/1440 of an inch, so at 96 dpi these 3000 twips come to 200 pixels a side.
    const QSize smallest(twips::toPixels(3000), twips::toPixels(3000));
    // The list is built once, before the first pass, so main.size() in it is the size at the first
    // start and is not affected by the resizing in the loop.
    for (const QSize size : {main.size(), smallest}) {
        SCOPED_TRACE(size.width());
        main.resize(size);
        // Lets the window finish the resize before the work area is measured.
        QCoreApplication::processEvents();
        const QRect workArea = main.pbMain()->rect();
        ASSERT_FALSE(workArea.isEmpty());
        // Ticks the object again: the run of the first pass took its tick away, and without one
        // the second pass would get the "nothing ticked" box in place of the confirmation.
        main.ChekedShema(true);
        main.mnuTestShema_Click();
        EXPECT_FALSE(main.note(3)->isHidden());
        // The whole rectangle of the note has to fit, not just its corner. On failure the two
        // bottom edges are printed, as a note that is too tall sticks out there.
        EXPECT_TRUE(workArea.contains(main.note(3)->geometry()))
            << main.note(3)->geometry().bottom() << " below " << workArea.bottom();
        prompt.expect(confirmation(), PromptAnswer::Yes);
        main.mnuStart_Click();
        prompt.verifyDone();
        EXPECT_FALSE(main.note(4)->isHidden());
        EXPECT_TRUE(workArea.contains(main.note(4)->geometry()))
            << main.note(4)->geometry().bottom() << " below " << workArea.bottom();
        EXPECT_EQ(main.protocolSink().text(), kFinished);
    }
}

// The window made at the first start under a font of the given scale (1.25:
// a 120 dpi screen), before anything is laid out.
class RunNoteScaleTest : public RunCommandTest, public ::testing::WithParamInterface<double> {
protected:
    // The font has to be in place before the base SetUp, since the main form is used there and its
    // sizes follow from the font.
    void SetUp() override
    {
        m_font.emplace(GetParam());
        RunCommandTest::SetUp();
    }
    // Undone in the opposite order: the windows go first and the former font comes back after
    // them.
    void TearDown() override
    {
        RunCommandTest::TearDown();
        m_font.reset();
    }
    // Optional so that the font can be set and taken back at chosen moments in SetUp and TearDown,
    // not with the life of the fixture object.
    std::optional<ScaledApplicationFont> m_font;
};

// After a check and a run at the first start's size, every point of the
// protocol note shows the protocol note (the object note, up as well, is
// behind it), and its closing text shows whole. A press on a
// note brings that note in front.
TEST_P(RunNoteScaleTest, AfterARunNoNoteCoversTheProtocolNote)
{
    ScratchDestination dest;
    if (!dest.available())
        GTEST_SKIP() << dest.skipReason().toStdString();
    dest.makeCurrent();
    frmMain &main = form();
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    ASSERT_EQ(main.heightTwips(), 6500);  // the first start's height
    addObject(QStringLiteral("Лица"), 1, true);
    // Makes the object the current one, so that DrawInfo brings up its note, which is asserted to
    // be visible further down.
    state::schema().nCurIObject = 1;
    main.DrawInfo();
    main.ChekedShema(true);
    main.mnuTestShema_Click();
    prompt.expect(confirmation(), PromptAnswer::Yes);
    main.mnuStart_Click();
    prompt.verifyDone();
    ASSERT_EQ(main.protocolSink().text(), kFinished);

    const NoteWindow *protocol = main.note(4);
    ASSERT_FALSE(protocol->isHidden());
    ASSERT_FALSE(main.note(2)->isHidden());
    const QRect area = protocol->geometry();
    EXPECT_TRUE(main.pbMain()->rect().contains(area));
    // At this size the object note lies over part of the protocol note's place.
    EXPECT_TRUE(main.note(2)->geometry().intersects(area))
        << main.note(2)->geometry().right() << " left of " << area.left();
    // childAt returns the innermost visible widget at a point of the work area, which inside a
    // note is usually its text body. A point therefore counts when it hits the note itself or
    // anything inside it. Where there is no child at all the result is false.
    auto shownAt = [&](const QPoint &point) {
        const QWidget *at = main.pbMain()->childAt(point);
        return at == protocol || protocol->isAncestorOf(at);
    };
    // Goes over the note at every second pixel in both directions and adds up the misses, so a
    // failure gives one number and not thousands of messages.
    int covered = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2)
            covered += shownAt(QPoint(x, y)) ? 0 : 1;
    }
    EXPECT_EQ(covered, 0);
    const QTextEdit *body = protocol->body();
    EXPECT_LE(body->document()->size().height(), body->viewport()->height());
    EXPECT_EQ(body->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(body->horizontalScrollBar()->maximum(), 0);

    // Pressed, a note comes in front of the others: the object note, then the
    // protocol note again.
    auto stackedAbove = [&](const QWidget *upper, const QWidget *lower) {
        // Qt keeps children in stacking order and raising a widget moves it to the end of its
        // parent's list, so the one with the higher position is in front.
        const QObjectList &children = main.pbMain()->children();
        return children.indexOf(upper) > children.indexOf(lower);
    };
    // The click goes to the viewport of the text body, the widget that receives mouse events in a
    // QTextEdit, so the note must notice a press on its inside. The event is sent straight to that
    // widget and arrives even when another note lies over the spot.
    QTest::mouseClick(main.note(2)->body()->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(stackedAbove(main.note(2), protocol));
    QTest::mouseClick(protocol->body()->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(stackedAbove(protocol, main.note(2)));
    // A second look at the whole note, now that it has been brought back by a press. The grid is
    // coarser because a point that fails is reported with its own coordinates.
    for (int y = area.top(); y <= area.bottom(); y += 7) {
        for (int x = area.left(); x <= area.right(); x += 7)
            EXPECT_TRUE(shownAt(QPoint(x, y))) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(FontScale, RunNoteScaleTest, ::testing::Values(1.0, 1.25),
                         [](const ::testing::TestParamInfo<double> &info) {
                             // Test names may hold only letters, digits and underscores, so 1.25
                             // cannot be used as it is. The names give the resolution instead: 96
                             // times 1.25 is 120.
                             return info.param > 1.0 ? std::string("Dpi120") : std::string("Dpi96");
                         });

TEST_F(RunCommandTest, ClosingTheProgressWindowAsksAndYesEndsTheRun)
{
    ScratchDestination dest;
    if (!dest.available())
        GTEST_SKIP() << dest.skipReason().toStdString();
    dest.makeCurrent();
    addObject(QStringLiteral("Первый"), 1, true);
    addObject(QStringLiteral("Второй"), 2, true);
    prompt.expect(confirmation(), PromptAnswer::Yes);
    // Closing the window during the run counts as a request to stop, the same as the cancel
    // button. The question follows once the first object is finished.
    whenRunning([](frmProcess &process) { process.close(); });
    prompt.expect({QStringLiteral("Остановить процесс"), QStringLiteral("Подтверждение"),
                   PromptIcon::Question, PromptButtons::YesNo},
                  PromptAnswer::Yes);

    form().mnuStart_Click();

    // The first object was converted to its end and lost its tick. The second was not begun: it
    // keeps its tick, so a new start would take it up, and it has no protocol of its own.
    EXPECT_FALSE(state::schema().objectList().isChecked(0));
    EXPECT_TRUE(state::schema().objectList().isChecked(1));
    EXPECT_EQ(contentOf("Второй.txt"), QStringLiteral("<missing>"));
    EXPECT_TRUE(commandsOn());
    EXPECT_EQ(form().protocolSink().text(),
              QStringLiteral("Процесс конвертирования остановлен после объекта 'Первый'\n"
                             "Первый: прочитано 2, записано 0, отказано 0 (в приемник не "
                             "пишется)"));
}

TEST_F(RunCommandTest, StopEntryAndProgressButtonRequestAStop)
{
    // No run is going here. Both ways of stopping merely raise the shared flag, which a running
    // conversion then looks at.
    form().mnuStop_Click();
    EXPECT_TRUE(state::engine().bStopRun);
    // Lowered again, so that the check after the click shows the work of the button and not what
    // the menu entry left behind.
    state::engine().bStopRun = false;
    frmProcess &process = frmProcess::instance(&form());
    EXPECT_EQ(process.windowTitle(), QStringLiteral("Процесс конвертирования"));
    EXPECT_EQ(process.lblInfo(), QStringLiteral("Объект:"));
    EXPECT_EQ(process.Command1()->text(), QStringLiteral("Отмена"));
    process.Show();
    process.Command1()->click();
    EXPECT_TRUE(state::engine().bStopRun);
    EXPECT_TRUE(process.isVisible());  // "Отмена" leaves the window open
    process.Unload();
    EXPECT_TRUE(state::engine().bStopRun);
}

// A close request while the run converts: the window stays while the run uses
// it, the run is asked to stop at the next list row, the protocol window says
// after which object it stopped, and then the window closes.
TEST_F(RunCommandTest, ClosingTheMainWindowDuringARunStopsItThenCloses)
{
    ScratchDestination dest;
    if (!dest.available())
        GTEST_SKIP() << dest.skipReason().toStdString();
    dest.makeCurrent();
    const QString folder = m_dir.filePath(QStringLiteral("demo"));
    demo::writeSources(folder);
    // A few thousand departments, all of kind "01".
    {
        const QString path = QDir(folder).filePath(QStringLiteral("PODR.DBF"));
        // The demo table written a moment ago is replaced by a long one with the same fields, so
        // that the close request has time to arrive while the object is still being converted.
        QFile::remove(path);
        const demo::SourceTable &podr = demo::sourceTables().at(1);
        // The table is picked by position, so its name is checked before its field list is used
        // for the new file.
        ASSERT_EQ(podr.fileName, QStringLiteral("PODR.DBF"));
        platform::DbfFile::create(path, podr.fields, 0x65);
        platform::DbfFile file;
        file.open(path);
        QVector<QByteArray> records;
        // Records run from 1 to 3000, for example "1", "Отдел 1", "01". The shared kind "01"
        // refers to a department kind, an object that is converted before the departments.
        for (int i = 1; i <= 3000; ++i)
            records.append(file.encodeRecord({QString::number(i), QStringLiteral("Отдел %1").arg(i),
                                              QStringLiteral("01")},
                                             {true, true, true}));
        file.appendRecords(records);
    }
    InitDestTypes();
    InitSourceTypes();
    ASSERT_TRUE(demo::buildObjects(folder));
    PrepareConvertOnce();
    // Ticks the objects, so that the run would go through the whole list if it were not stopped.
    form().ChekedShema(true);
    form().DrawMenu(6);
    form().show();

    // Halfway through the departments the operator closes the main window; the
    // close request arrives while the run lets events in.
    EveryEventLoopPass halfway([this] {
        // Looks at the progress on each pass and returns false until the departments are at 1500
        // or beyond. It then closes the main window once and returns true.
        const frmProcess *process = frmProcess::existing();
        if (!process || process->lblObject() != demo::kDepartmentsObject
            || const_cast<frmProcess *>(process)->ProgressBar1().value() < 1500)
            return false;
        // This call does not end the window while the run uses it. It leads to the stop question,
        // which is answered Yes below.
        form().close();
        return true;
    });
    WatchingPrompt watch(prompt, [this] {
        return QStringLiteral("main window ")
               + (form().isVisible() ? QStringLiteral("shown") : QStringLiteral("gone"))
               + QStringLiteral(", exit ")
               + (form().menuAction(QStringLiteral("mnuExit"))->isEnabled() ? "on" : "off");
    });
    prompt.expect({QStringLiteral("Начать ковертирование данных по схеме: Перенос\nВ приемник: "
                                  "[Сервер - srv] , [База данных - db]\n"
                                  "Тех объектов, которые отмечены галочкой"),
                   QStringLiteral("Подтверждение"), PromptIcon::Question, PromptButtons::YesNo},
                  PromptAnswer::Yes);
    prompt.expect({QStringLiteral("Остановить процесс"), QStringLiteral("Подтверждение"),
                   PromptIcon::Question, PromptButtons::YesNo},
                  PromptAnswer::Yes);

    form().mnuStart_Click();

    // The question came while the window was there, with the exit entry off.
    EXPECT_EQ(watch.looks.value(1), QStringLiteral("main window shown, exit off"));
    ObjectListModel &list = state::schema().objectList();
    ASSERT_EQ(list.rowCount(), 6);  // with the wizard's three transfer-file objects
    // The department kinds in the first row were finished before the stop, so their tick is gone.
    EXPECT_FALSE(list.isChecked(0));
    // The stop is honoured at the end of the row in work: the object being
    // converted keeps its tick.
    for (int row = 1; row < 6; ++row)
        EXPECT_TRUE(list.isChecked(row)) << row;
    // The source is read in full before writing starts, so the protocol has 3000 records read
    // while the closing text below has 1500 written.
    EXPECT_TRUE(contentOf(demo::kDepartmentsObject + QStringLiteral(".txt"))
                    .contains(QStringLiteral(" OK! (3000 зап.)")))
        << contentOf(demo::kDepartmentsObject + QStringLiteral(".txt")).right(2000).toStdString();
    // The object after the departments was not started, so it left no protocol.
    EXPECT_EQ(contentOf(demo::kPositionsObject + QStringLiteral(".txt")),
              QStringLiteral("<missing>"));
    EXPECT_EQ(form().protocolSink().text(),
              QStringLiteral("Процесс конвертирования остановлен на объекте 'Подразделения' после "
                             "записи № 1500\n"
                             "Виды подразделений: прочитано 3, записано 3, отказано 0\n"
                             "Подразделения: прочитано 3000, записано 1500, отказано 0, "
                             "остановлен: по запросу оператора"));
    // When the command returns the window is still there. The close asked for during the run takes
    // effect in the next round of events, which processEvents provides.
    EXPECT_TRUE(form().isVisible());
    QCoreApplication::processEvents();
    EXPECT_FALSE(form().isVisible());  // closed once the run had returned
    EXPECT_TRUE(form().menuAction(QStringLiteral("mnuExit"))->isEnabled());
}

// A failure that escapes the run driver (here the prompt itself fails while
// the run asks its questions): the commands come back for the schema and the
// progress window goes.
TEST_F(RunCommandTest, AnErrorEscapingTheRunRestoresTheCommands)
{
    ScratchDestination dest;
    if (!dest.available())
        GTEST_SKIP() << dest.skipReason().toStdString();
    dest.makeCurrent();
    addObject(QStringLiteral("Лица"), 1, true);
    // Throws for the stop question and for boxes whose text begins with "Ошибка:". Other requests
    // go on to the scripted prompt, so the confirmation and the final "Start()" box can still be
    // answered.
    struct FailingQuestions final : platform::Prompt {
        explicit FailingQuestions(ScriptedPrompt &inner)
            : inner(inner), previous(platform::setPrompt(this))
        {
        }
        ~FailingQuestions() override { platform::setPrompt(previous); }
        PromptAnswer ask(const PromptRequest &request) override
        {
            if (request.text == QStringLiteral("Остановить процесс")
                || request.text.startsWith(QStringLiteral("Ошибка:")))
                throw platform::AppError(5, QStringLiteral("test"), QStringLiteral("сбой окна"));
            return inner.ask(request);
        }
        ScriptedPrompt &inner;
        platform::Prompt *previous;
    } failing(prompt);
    prompt.expect(confirmation(), PromptAnswer::Yes);
    whenRunning([](frmProcess &process) { process.Command1()->click(); });
    // The text of this box is the message of the thrown error and its title names the start
    // command, which shows that the error got as far as the command and was reported there.
    prompt.expect({QStringLiteral("сбой окна"), QStringLiteral("Start()"), PromptIcon::Critical,
                   PromptButtons::Ok},
                  PromptAnswer::Ok);

    form().mnuStart_Click();

    EXPECT_TRUE(commandsOn());
    EXPECT_TRUE(form().menuAction(QStringLiteral("mnuSave"))->isEnabled());
    EXPECT_TRUE(form().menuAction(QStringLiteral("mnuExit"))->isEnabled());
    // After the failure the window is hidden, not deleted, so the pointer from existing() can
    // still be used.
    EXPECT_FALSE(frmProcess::existing()->isVisible());
}

// A message box accepted with Return takes the key press; its release lands
// on the object list, which must not open the editor for it.
TEST_F(RunCommandTest, ReturnThatAcceptsABoxOpensNoEditor)
{
    ScratchDestination dest;
    if (!dest.available())
        GTEST_SKIP() << dest.skipReason().toStdString();
    dest.makeCurrent();
    // Starts without a tick, so the first start ends with the information box and the second,
    // after ticking, goes through a whole run.
    addObject(QStringLiteral("Лица"), 1, false);
    form().show();
    QTreeView *list = form().lvObjects()->reportView();
    form().lvObjects()->setFocus();
    state::schema().nCurIObject = 1;
    // Plays a person who accepts a box with Return: the scripted answer is given, then the release
    // of the key is left for the object list.
    struct ReturnAnswers final : platform::Prompt {
        ReturnAnswers(ScriptedPrompt &inner, QWidget *list)
            : inner(inner), list(list), previous(platform::setPrompt(this))
        {
        }
        ~ReturnAnswers() override { platform::setPrompt(previous); }
        PromptAnswer ask(const PromptRequest &request) override
        {
            const PromptAnswer answer = inner.ask(request);
            // Posted, not sent, so the release arrives after ask() has returned, when events are
            // next handled. The event queue takes over the event and deletes it, which is why it
            // is made with new.
            QCoreApplication::postEvent(
                list, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
            return answer;
        }
        ScriptedPrompt &inner;
        QWidget *list;
        platform::Prompt *previous;
    } returnKey(prompt, list);
    bool editorOpened = false;
    // Watches for the editor by the class name of the window that gets the focus. If it opens, it
    // is noted and closed at once, so that it does not wait for a user who is not there.
    QObject::connect(qApp, &QApplication::focusChanged, &form(), [&](QWidget *, QWidget *now) {
        if (now && now->window()->inherits("frmProp")) {
            editorOpened = true;
            now->window()->close();
        }
    });

    // Nothing ticked: the box is accepted, the release comes to the list.
    prompt.expect({QStringLiteral("Необходимо установить флажки у тех объектов, которые будут "
                                  "конвертированы"),
                   QStringLiteral("Конвертирование"), PromptIcon::Information, PromptButtons::Ok},
                  PromptAnswer::Ok);
    form().mnuStart_Click();
    // Delivers the posted key release. Without this pass the next check would be made before the
    // list had seen it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(editorOpened);

    // The confirmation answered with Enter: the run starts and does nothing else.
    state::schema().objectList().setChecked(0, true);
    prompt.expect(confirmation(), PromptAnswer::Yes);
    form().mnuStart_Click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(editorOpened);
    EXPECT_FALSE(state::schema().objectList().isChecked(0));
    EXPECT_EQ(form().protocolSink().text(), kFinished);
    // Shows that the run left the schema unchanged, and gives the starting value for the last
    // check of the test.
    EXPECT_FALSE(state::schema().bShemaChanged);

    // A whole key stroke in the list still opens the editor.
    QTimer::singleShot(0, [] {
        // Queued before the key stroke, because the editor is modal and keyClick does not return
        // while it is open. The timer fires in the editor's own event loop and closes it.
        if (QWidget *editor = QApplication::activeModalWidget())
            editor->close();
    });
    // Sends the press and the release together, unlike the lone release above, so the list has to
    // take it as a real stroke. The changed mark on the schema then shows that the editor was
    // opened.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(state::schema().bShemaChanged);
}

// The server ended the program's session: the run notices it before it
// starts, says so once, offers to connect, and converts after reconnecting.
TEST_F(RunCommandTest, ADeadDestinationIsNoticedAndReconnectingRunsTheConversion)
{
    ScratchDestination dest;
    if (!dest.available())
        GTEST_SKIP() << dest.skipReason().toStdString();
    dest.makeCurrent();
    ConnectionState &connections = state::connections();
    // The real address of the scratch database replaces the made-up names from SetUp, because the
    // offer connects with these settings. The confirmation text contains them too and is built
    // anew below.
    connections.strDestServer = dest.dsn;
    connections.strDestDatabase = dest.databaseName;
    state::schema().nDestType = 1;
    form().CreateNoteWindows();
    addObject(QStringLiteral("Лица"), 1, true);
    // A second connection ends the other sessions on this database and spares itself by leaving
    // out its own pid. The program's connection object is still there and still marked connected,
    // so the loss has to be found by trying it.
    dest.openAnother()->execute(QStringLiteral(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
        "WHERE datname = current_database() AND pid <> pg_backend_pid()"));

    const PromptRequest confirm{
        QStringLiteral("Начать ковертирование данных по схеме: Перенос\nВ приемник: [Сервер - ")
            + dest.dsn + QStringLiteral("] , [База данных - ") + dest.databaseName
            + QStringLiteral("]\nТех объектов, которые отмечены галочкой"),
        QStringLiteral("Подтверждение"), PromptIcon::Question, PromptButtons::YesNo};
    const PromptRequest offer{QStringLiteral("Соединение с сервером не установлено. Попытаться "
                                             "установить соединение по текущим настройкам схемы"),
                              QStringLiteral("Проверка соединения"), PromptIcon::Question,
                              PromptButtons::YesNo};
    prompt.expect(confirm, PromptAnswer::Yes);
    prompt.expect({QStringLiteral("Соединение с сервером-приемником потеряно."),
                   QStringLiteral("Проверка соединения"), PromptIcon::Exclamation,
                   PromptButtons::Ok},
                  PromptAnswer::Ok);
    prompt.expect(offer, PromptAnswer::No);

    form().mnuStart_Click();

    // Three boxes in all: the confirmation, one notice of the loss and the offer. The notice must
    // not be repeated.
    EXPECT_EQ(prompt.shown().size(), 3);
    // The dead connection is given up, not just reported: the flag is down, the object is
    // released, and the first note says that there is no connection.
    EXPECT_FALSE(connections.bDestConnected);
    EXPECT_EQ(connections.cnnDest, nullptr);
    EXPECT_TRUE(state::schema().objectList().isChecked(0));
    EXPECT_EQ(contentOf("report.txt"), QStringLiteral("<missing>"));
    EXPECT_TRUE(form().note(1)->body()->toPlainText().endsWith(
        QStringLiteral("Соединение: не установлено")))
        << form().note(1)->body()->toPlainText().toStdString();

    // Back again: the offer connects and the run converts.
    prompt.expect(confirm, PromptAnswer::Yes);
    // This time no notice of a loss comes before the offer, since the first start has already
    // marked the destination as not connected.
    prompt.expect(offer, PromptAnswer::Yes);
    form().mnuStart_Click();

    // One start command has both connected and converted: the tick is gone, the closing text is
    // there and the first note shows the new connection.
    EXPECT_TRUE(connections.bDestConnected);
    EXPECT_FALSE(state::schema().objectList().isChecked(0));
    EXPECT_EQ(form().protocolSink().text(), kFinished);
    EXPECT_TRUE(form().note(1)->body()->toPlainText().endsWith(
        QStringLiteral("Соединение: установлено")));
}

// The check command notices a dead connection too and offers to connect.
TEST_F(RunCommandTest, TheCheckNoticesADeadDestination)
{
    ScratchDestination dest;
    if (!dest.available())
        GTEST_SKIP() << dest.skipReason().toStdString();
    dest.makeCurrent();
    addObject(QStringLiteral("Лица"), 1, true);
    // Ends the program's session from a second connection, as in the test above.
    dest.openAnother()->execute(QStringLiteral(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
        "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
    prompt.expect({QStringLiteral("Соединение с сервером-приемником потеряно."),
                   QStringLiteral("Проверка соединения"), PromptIcon::Exclamation,
                   PromptButtons::Ok},
                  PromptAnswer::Ok);
    prompt.expect({QStringLiteral("Соединение с сервером не установлено. Попытаться "
                                  "установить соединение по текущим настройкам схемы"),
                   QStringLiteral("Проверка соединения"), PromptIcon::Question,
                   PromptButtons::YesNo},
                  PromptAnswer::No);

    // The check asks for no confirmation, so the notice of the loss is its first box.
    form().mnuTestShema_Click();

    EXPECT_FALSE(state::connections().bDestConnected);
    // Declining to connect does not end the check: its note is shown all the same.
    EXPECT_FALSE(form().note(3)->isHidden());
}
