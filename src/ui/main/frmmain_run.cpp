// The run command (mnuStart, toolbar "Start") with its pre-checks, the one
// start of every run (the run command's and the wizard's), and the stop entry
// (mnuStop, toolbar "Stop"). The checks end a start before anything is
// written; then the protocol header goes into "report.txt" (a wizard's run
// only names that file for the driver's opening line), the progress window
// opens, the commands are switched off and the run driver takes over. The
// regional-settings checks are left out: values become text without the
// operator's locale.
#include "ui/main/frmmain.h"

#include "engine/cprotokol.h"
#include "engine/enginestate.h"
#include "engine/runconversion.h"
#include "engine/runheader.h"
#include "engine/scriptrunner.h"
#include "engine/shemacheck.h"
#include "engine/sourcereader.h"
#include "platform/errortext.h"
#include "platform/prompt.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/objectlistmodel.h"
#include "schema/objects.h"
#include "ui/main/frmprocess.h"
#include "ui/main/objectlistview.h"

#include <QAction>
#include <QApplication>
#include <QTextEdit>
#include <QTimer>
#include <exception>
#include <initializer_list>

using platform::MsgBox;
using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

constexpr int kProtocolNote = 4;

// The hidden template note's text box, into which a script file is loaded.
class TemplateNoteText final : public ScriptTextPort {
public:
    explicit TemplateNoteText(QTextEdit *body) : m_body(body) {}
    void setText(const QString &text) override
    {
        if (m_body)
            m_body->setPlainText(text);
        else
            m_text = text;
    }
    QString text() const override { return m_body ? m_body->toPlainText() : m_text; }

private:
    QTextEdit *m_body;
    QString m_text;
};

const QString kServerPartTitle = QStringLiteral("Проверка серверной части");

// The command state of the schema as it stands: no schema, no objects, objects.
int schemaMenuMode()
{
    const SchemaState &schema = state::schema();
    return schema.strShemaName == kNoSchemaName ? 1 : schema.nIObjectCount < 1 ? 2 : 6;
}

bool askToInstall(const QString &text)
{
    return MsgBox(text + QStringLiteral("\nУстановить?"), PromptButtons::YesNo,
                  PromptIcon::Information, kServerPartTitle)
           == PromptAnswer::Yes;
}

}  // namespace

bool frmMain::RunPreChecks()
{
    const SchemaState &schema = state::schema();
    if (NotCheked()) {
        MsgBox(QStringLiteral("Необходимо установить флажки у тех объектов, которые будут "
                              "конвертированы"),
               PromptButtons::Ok, PromptIcon::Information, QStringLiteral("Конвертирование"));
        return false;
    }
    SortByProirity();
    if (MsgBox(QStringLiteral("Начать ковертирование данных по схеме: ") + schema.strShemaName
                   + QStringLiteral("\nВ приемник: ") + DestTypeCaption(schema.nDestType)
                   + QStringLiteral("\nТех объектов, которые отмечены галочкой"),
               PromptButtons::YesNo, PromptIcon::Question, QStringLiteral("Подтверждение"))
        != PromptAnswer::Yes)
        return false;

    if (CheckSchema().blocking) {
        MsgBox(QStringLiteral("Схема конвертирования содержит ошибки. Конвертирование "
                              "невозможно."),
               PromptButtons::Ok, PromptIcon::Critical, QStringLiteral("Конвертирование"));
        return false;
    }
    return true;
}

// The checks every run passes, in this order; each one that refuses has told
// the operator why.
bool frmMain::RunStartChecks()
{
    if (!ObjectNamesStorable())
        return false;
    // The run starts only on a live connection: a dead one is closed first.
    TestDestConnection();
    if (!state::connections().bDestConnected && !OfferToConnect())
        return false;
    return ServerPartReady();
}

// Every object checked to run has a name the key map can store; the first
// that has not refuses the run.
bool frmMain::ObjectNamesStorable()
{
    const SchemaState &schema = state::schema();
    const ObjectListModel &list = schema.objectList();
    for (int row = 0; row < list.rowCount(); ++row) {
        if (!list.isChecked(row))
            continue;
        const QString name = schema.object(list.objectIndex(row)).ObjectName();
        const QString problem = ObjectNameProblem(name);
        if (problem.isEmpty())
            continue;
        MsgBox(QStringLiteral("Объект '") + name + QStringLiteral("': ") + problem
                   + QStringLiteral(".\nКонвертирование невозможно."),
               PromptButtons::Ok, PromptIcon::Critical, QStringLiteral("Конвертирование"));
        return false;
    }
    return true;
}

// The converter's server part is there, or installed on the operator's word.
// A refused offer, a failed installation or a failed look-up ends the start:
// the run would only meet the missing part row by row.
bool frmMain::ServerPartReady()
{
    TemplateNoteText templateText(m_notes.isEmpty() ? nullptr : m_notes.at(0)->body());
    const auto install = [&templateText](std::initializer_list<const char *> files) {
        for (const char *file : files) {
            if (!RunScriptFile(ServerPartScript(QLatin1String(file)), &templateText))
                return false;
        }
        return true;
    };
    switch (CheckServerPart()) {
    case 0:
        return true;
    case 1:
        return askToInstall(QStringLiteral("На сервере не установлена таблица CONVERT_TABLE, "
                                           "необходимая для конвертера."))
               && install({"table.tab"});
    case 2:
        return askToInstall(QStringLiteral("На сервере не установлены процедуры, необходимые для "
                                           "конвертера."))
               && install({"all.sql"});
    case 3:
        return askToInstall(QStringLiteral("Не установлена серверная часть конвертера."))
               && install({"table.tab", "all.sql"});
    default:
        MsgBox(QStringLiteral("Сбой при определении серверной части конвертера"),
               PromptButtons::Ok, PromptIcon::Critical, kServerPartTitle);
        return false;
    }
}

void frmMain::mnuStart_Click()
{
    try {
        if (!RunPreChecks())
            return;
    } catch (const std::exception &error) {
        MsgBox(platform::errorText(error), PromptButtons::Ok, PromptIcon::Critical,
               QStringLiteral("Start()"));
        return;
    }
    StartRun(RunOrigin::RunCommand);
    closeIfAskedDuringRun();
}

bool frmMain::StartRun(RunOrigin origin)
{
    const bool byCommand = origin == RunOrigin::RunCommand;
    bool started = false;
    bool running = false;
    try {
        if (!RunStartChecks())
            return false;
        started = true;
        EngineState &engine = state::engine();
        if (!engine.objProtokol)
            engine.objProtokol = std::make_shared<cProtokol>();
        if (byCommand) {
            showNoteInSight(kProtocolNote);
            WriteRunHeader(*engine.objProtokol, state::schema().strShemaName,
                           QDateTime::currentDateTime());
        } else {
            NameRunReport(*engine.objProtokol);
        }

        frmProcess &process = frmProcess::instance(this);
        process.Show();
        doEvents();
        running = true;
        setRunning(true);
        DrawMenu(5);
        RunConversion(state::schema().objectList(), process,
                      byCommand ? OpeningCount::ListRows : OpeningCount::CheckedRows);
        running = false;
        setRunning(false);
        growProtocolNote();
        if (byCommand) {
            DrawMenu(6);
            DrawInfo();
        } else {
            // The commands follow the schema, also when the wizard ran without one.
            DrawMenu(schemaMenuMode());
        }
        raiseProtocolNote();
    } catch (const std::exception &error) {
        if (running) {
            // The commands come back for the schema, the progress window goes.
            setRunning(false);
            if (frmProcess *process = frmProcess::existing())
                process->Unload();
            DrawMenu(schemaMenuMode());
        }
        MsgBox(platform::errorText(error), PromptButtons::Ok, PromptIcon::Critical,
               QStringLiteral("Start()"));
    }
    return started;
}

// The protocol window shows every line of the run's closing text (its first
// line, then one per object that ran); a protocol file shown there after a
// failure keeps the note's size and scrolls.
void frmMain::growProtocolNote()
{
    if (m_nNoteCount < kProtocolNote
        || !m_protocolSink.text().startsWith(QStringLiteral("Процесс конвертирования")))
        return;
    NoteWindow *protocol = note(kProtocolNote);
    protocol->growToText();
    if (!protocol->isHidden() && m_pbMain->isVisible())
        protocol->keepWithin(m_pbMain->size());
}

// The note a run has filled is read first: no other note covers it.
void frmMain::raiseProtocolNote()
{
    if (m_nNoteCount >= kProtocolNote)
        raiseNote(kProtocolNote);
}

void frmMain::closeIfAskedDuringRun()
{
    if (!m_closeAfterRun || m_running)
        return;
    m_closeAfterRun = false;
    QTimer::singleShot(0, this, &QWidget::close);
}

void frmMain::setRunning(bool running)
{
    m_running = running;
    // Besides the commands DrawMenu manages: no exit and no settings dialog
    // while the run uses the window, and nothing changes the schema elsewhere.
    for (const char *name : {"mnuExit", "mnuSQLSource"}) {
        if (QAction *entry = menuAction(QLatin1String(name)))
            entry->setEnabled(!running);
    }
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window != this && (window->inherits("frmShema") || window->inherits("frmProp")))
            window->setEnabled(!running);
    }
}

void frmMain::mnuStop_Click()
{
    state::engine().bStopRun = true;
}
