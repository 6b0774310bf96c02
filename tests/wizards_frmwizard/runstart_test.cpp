// The run the wizard's finish starts, through the main window's menu entry as
// an operator opens it: the same start as the run command (running state,
// close request, live connection with the offer to connect), and its opening
// line in "report.txt" without touching the files of an earlier run.
#include "wizardfixture.h"
#include "eventlooppass.h"

#include "app/demobuilder.h"
#include "engine/cconvert.h"
#include "engine/enginestate.h"
#include "engine/preparecommands.h"
#include "schema/ciobject.h"
#include "schema/objects.h"
#include "ui/main/frmprocess.h"
#include "ui/main/objectlistview.h"
#include "wizards/wizardcommands.h"

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using platform::PromptRequest;

namespace {

const PromptRequest kStopQuestion{QStringLiteral("Остановить процесс"),
                                  QStringLiteral("Подтверждение"), PromptIcon::Question,
                                  PromptButtons::YesNo};

}  // namespace

// The demo schema on the demo's sources; the wizard works on its АКСИОК folder.
class WizardRunStartTest : public DestinationWizardTest {
protected:
    void prepare() override
    {
        ASSERT_TRUE(m_demo.isValid());
        wizard::InstallWizardCommands();  // before the window builds its menus
        sources = m_demo.filePath(QStringLiteral("sources"));
        demo::writeSources(sources);
        aksiok = QDir(sources).filePath(demo::kAksiokFolder);
        folderChoice = aksiok;
        wizard::state().strSourcePath = aksiok;

        form();
        InitDestTypes();
        InitSourceTypes();
        SchemaState &schema = state::schema();
        schema.strShemaName = demo::kSchemaName;
        schema.nDestType = 1;
        ConnectionState &connections = state::connections();
        connections.strDestServer = QStringLiteral("srv");
        connections.strDestDatabase = QStringLiteral("db");
        state::engine().objConvert = std::make_shared<cConvert>();
        PrepareConvertOnce();
        ASSERT_TRUE(demo::buildObjects(sources));
        form().CreateNoteWindows();
        form().DrawMenu(6);
    }

    void TearDown() override
    {
        if (frmProcess *process = frmProcess::existing())
            delete process;
        DestinationWizardTest::TearDown();
    }

    // Only the named objects keep priority 99.
    void runsOnly(const QStringList &names)
    {
        SchemaState &schema = state::schema();
        for (qint16 k = 1; k <= schema.nIObjectCount; ++k) {
            cIObject &obj = schema.object(k);
            if (names.contains(obj.ObjectName()))
                obj.setCPriority(99);
            else if (obj.CPriority() == 99)
                obj.setCPriority(98);
        }
    }

    // The АКСИОК wizard from its menu entry: the pages with their defaults,
    // beforeFinish, then "Закончить" with "Начать конвертирование".
    void finishFromMenu(const std::function<void()> &beforeFinish = {})
    {
        bool shown = false;
        setModalRunner([&](QDialog &dialog) {
            auto *w = qobject_cast<frmWizard *>(&dialog);
            ASSERT_NE(w, nullptr);
            shown = true;
            w->fldYear->setText(QStringLiteral("2006"));
            for (int page = 1; page < 6; ++page)
                w->btnNext->click();
            ASSERT_EQ(w->shownPage(), 6);
            ASSERT_TRUE(w->OptStart->isChecked());
            if (beforeFinish)
                beforeFinish();
            w->btnNext->click();
        });
        form().menuAction(QStringLiteral("mnuAksiok"))->trigger();
        EXPECT_TRUE(shown);
    }

    QString programFile(const QString &name) const { return QDir(program).filePath(name); }

    QByteArray bytesOf(const QString &name) const
    {
        QFile file(programFile(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    bool rowChecked(const QString &name)
    {
        return rowCheckedByName(state::schema().objectList(), name);
    }

    void check(const QStringList &names)
    {
        ObjectListModel &rows = state::schema().objectList();
        for (int row = 0; row < rows.rowCount(); ++row)
            rows.setChecked(row, names.contains(rows.name(row)));
    }

    QTemporaryDir m_demo;
    QString sources;
    QString aksiok;
};

// The operator closes the main window halfway through a long object of the
// wizard's run: the window stays while the run uses it (exit off), the run
// stops at the end of the row in work, the protocol window says where, and the
// window closes once the wizard's command has returned.
TEST_F(WizardRunStartTest, ClosingTheMainWindowStopsTheRunAtARowThenCloses)
{
    // A few thousand departments in the wizard's folder, read by a priority-99 object.
    {
        const QString path = QDir(aksiok).filePath(QStringLiteral("PODR.DBF"));
        const demo::SourceTable &podr = demo::sourceTables().at(1);
        ASSERT_EQ(podr.fileName, QStringLiteral("PODR.DBF"));
        platform::DbfFile::create(path, podr.fields, 0x65);
        platform::DbfFile file;
        file.open(path);
        QVector<QByteArray> records;
        for (int i = 1; i <= 3000; ++i)
            records.append(file.encodeRecord(
                {QString::number(i), QStringLiteral("Отдел %1").arg(i), QStringLiteral("01")},
                {true, true, true}));
        file.appendRecords(records);
    }
    runsOnly({demo::kDepartmentsObject, demo::kPositionsObject});
    form().show();

    EveryEventLoopPass halfway([this] {
        frmProcess *process = frmProcess::existing();
        if (!process || process->lblObject() != demo::kDepartmentsObject
            || process->ProgressBar1().value() < 1500)
            return false;
        form().close();
        return true;
    });
    QStringList looks;
    struct Watch final : platform::Prompt {
        Watch(ScriptedPrompt &inner, std::function<void()> look)
            : inner(inner), look(std::move(look)), previous(platform::setPrompt(this))
        {
        }
        ~Watch() override { platform::setPrompt(previous); }
        PromptAnswer ask(const PromptRequest &request) override
        {
            look();
            return inner.ask(request);
        }
        ScriptedPrompt &inner;
        std::function<void()> look;
        platform::Prompt *previous;
    } watch(prompt, [&] {
        looks << QStringLiteral("window %1, exit %2, settings %3")
                     .arg(form().isVisible() ? "shown" : "gone")
                     .arg(form().menuAction(QStringLiteral("mnuExit"))->isEnabled() ? "on" : "off")
                     .arg(form().menuAction(QStringLiteral("mnuSQLSource"))->isEnabled() ? "on"
                                                                                          : "off");
    });
    prompt.expect(kStopQuestion, PromptAnswer::Yes);

    finishFromMenu();
    prompt.verifyDone();

    EXPECT_EQ(looks, QStringList({"window shown, exit off, settings off"}));
    const QString departments = QString::fromUtf8(bytesOf(demo::kDepartmentsObject + ".txt"));
    EXPECT_TRUE(departments.contains(QStringLiteral(" OK! (3000 зап.)")));
    // The stop is taken at the end of the row in work.
    EXPECT_TRUE(departments.contains(QStringLiteral("Запись № 1500\n")));
    EXPECT_FALSE(departments.contains(QStringLiteral("Запись № 1501\n")));
    EXPECT_EQ(bytesOf(demo::kPositionsObject + ".txt"), QByteArray("<missing>"));
    EXPECT_TRUE(rowChecked(demo::kDepartmentsObject));
    EXPECT_TRUE(rowChecked(demo::kPositionsObject));
    EXPECT_EQ(form().protocolSink().text(),
              QStringLiteral("Процесс конвертирования остановлен на объекте 'Подразделения' после "
                             "записи № 1500\nПодразделения: прочитано 3000, записано 1500, "
                             "отказано 0, остановлен: по запросу оператора"));
    EXPECT_EQ(wizard::state().cnnDbf, nullptr);
    EXPECT_FALSE(state::engine().bRunActive);
    EXPECT_TRUE(form().menuAction(QStringLiteral("mnuExit"))->isEnabled());
    EXPECT_TRUE(form().menuAction(QStringLiteral("mnuStart"))->isEnabled());

    // The close comes from the event loop, once the wizard's dialog is gone.
    EXPECT_TRUE(form().isVisible());
    QCoreApplication::processEvents();
    EXPECT_FALSE(form().isVisible());
}

// The server ended the program's session before the finish: the finish says
// so, offers to connect, and on No starts nothing and writes no protocol.
TEST_F(WizardRunStartTest, ADeadDestinationIsOfferedToReconnectAndNothingStarts)
{
    runsOnly({demo::kAksiokPostingsObject});
    check({demo::kKindsObject});
    prompt.expect({QStringLiteral("Соединение с сервером-приемником потеряно."),
                   QStringLiteral("Проверка соединения"), PromptIcon::Exclamation,
                   PromptButtons::Ok},
                  PromptAnswer::Ok);
    prompt.expect({QStringLiteral("Соединение с сервером не установлено. Попытаться "
                                  "установить соединение по текущим настройкам схемы"),
                   QStringLiteral("Проверка соединения"), PromptIcon::Question,
                   PromptButtons::YesNo},
                  PromptAnswer::No);

    finishFromMenu([this] {
        dest().openAnother()->execute(QStringLiteral(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
            "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
    });
    prompt.verifyDone();

    EXPECT_FALSE(state::connections().bDestConnected);
    EXPECT_EQ(bytesOf(QStringLiteral("report.txt")), QByteArray("<missing>"));
    EXPECT_EQ(bytesOf(demo::kAksiokPostingsObject + ".txt"), QByteArray("<missing>"));
    EXPECT_TRUE(frmProcess::existing() == nullptr || !frmProcess::existing()->isVisible());
    // The wizard's rows stay checked for a later run; the others were unchecked.
    EXPECT_TRUE(rowChecked(demo::kAksiokPostingsObject));
    EXPECT_FALSE(rowChecked(demo::kKindsObject));
    EXPECT_TRUE(form().menuAction(QStringLiteral("mnuStart"))->isEnabled());
    EXPECT_EQ(wizard::state().cnnDbf, nullptr);
}

// A main-window run that ends with a relation, then a wizard run: the
// relation's file stays as the first run left it, and "report.txt" holds the
// wizard run's opening line, counting the one object that ran of six rows.
TEST_F(WizardRunStartTest, TheOpeningLineGoesToTheReportAndCountsTheObjectsThatRun)
{
    runsOnly({demo::kAksiokPostingsObject});
    check({demo::kKindsObject, demo::kDepartmentsObject});
    prompt.expect({QStringLiteral("Начать ковертирование данных по схеме: Демо\nВ приемник: "
                                  "[Сервер - srv] , [База данных - db]\n"
                                  "Тех объектов, которые отмечены галочкой"),
                   QStringLiteral("Подтверждение"), PromptIcon::Question, PromptButtons::YesNo},
                  PromptAnswer::Yes);
    form().mnuStart_Click();
    prompt.verifyDone();
    const QString relationFile = QStringLiteral("связь REF_SUBDIV - REF_SUBDIV_KIND.txt");
    const QByteArray relation = bytesOf(relationFile);
    ASSERT_TRUE(relation.startsWith("\nСоздание связи Подразделения - Виды подразделений\n"))
        << relation.toStdString();
    EXPECT_TRUE(QString::fromUtf8(bytesOf(QStringLiteral("report.txt")))
                    .contains(QStringLiteral("\n\nКОНВЕРТИРОВАНИЕ ОБЪЕКТОВ (6)\n")));

    finishFromMenu();
    prompt.verifyDone();

    EXPECT_EQ(bytesOf(relationFile), relation);
    EXPECT_EQ(QString::fromUtf8(bytesOf(QStringLiteral("report.txt"))),
              QStringLiteral("\nКОНВЕРТИРОВАНИЕ ОБЪЕКТОВ (1)\n\nПроцесс конвертирования завершен\n"
                             "Проводки АКСИОК: прочитано 0, записано 0, отказано 0\n"));
    EXPECT_EQ(state::schema().object(ObjectIndexByName(demo::kAksiokPostingsObject)).Status(), 1);
    EXPECT_FALSE(rowChecked(demo::kAksiokPostingsObject));
    EXPECT_EQ(form().protocolSink().text(),
              QStringLiteral("Процесс конвертирования завершен\n"
                             "Проводки АКСИОК: прочитано 0, записано 0, отказано 0"));
}

// A transfer object whose name the key map cannot store refuses the wizard's
// run before anything is written, as the run command's check does.
TEST_F(WizardRunStartTest, AnObjectNameTheKeyMapCannotStoreStartsNothing)
{
    runsOnly({});
    const QString name = QStringLiteral("Проводки ") + QString(92, QChar(u'х'));
    ASSERT_EQ(name.size(), 101);
    AddObject(name, state::schema().objectList(), 99, QStringLiteral("Local"));
    prompt.expect({QStringLiteral("Объект '") + name
                       + QStringLiteral("': Наименование объекта содержит 101 симв., допускается "
                                        "не более 100: столько хранит таблица соответствия "
                                        "ключей CONVERT_TABLE.\nКонвертирование невозможно."),
                   QStringLiteral("Конвертирование"), PromptIcon::Critical, PromptButtons::Ok},
                  PromptAnswer::Ok);

    finishFromMenu();
    prompt.verifyDone();

    EXPECT_TRUE(rowChecked(name));
    EXPECT_EQ(bytesOf(QStringLiteral("report.txt")), QByteArray("<missing>"));
    EXPECT_TRUE(frmProcess::existing() == nullptr || !frmProcess::existing()->isVisible());
    EXPECT_EQ(wizard::state().cnnDbf, nullptr);
}
