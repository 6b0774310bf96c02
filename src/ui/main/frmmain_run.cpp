// The run command (mnuStart, toolbar "Start") with its pre-checks, and the
// stop entry (mnuStop, toolbar "Stop"). The checks end the command before
// anything is written; then the protocol header goes into "report.txt", the
// progress window opens, the commands are switched off and the run driver
// takes over. The regional-settings checks are left out: values become text
// without the operator's locale.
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
#include "schema/decl.h"
#include "schema/objects.h"
#include "ui/main/frmprocess.h"
#include "ui/main/objectlistview.h"

#include <QAction>
#include <QApplication>
#include <QTextEdit>
#include <QTimer>
#include <exception>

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

bool askToInstall(const QString &text)
{
    return MsgBox(text + QStringLiteral("\nУстановить?"), PromptButtons::YesNo,
                  PromptIcon::Information, kServerPartTitle)
           == PromptAnswer::Yes;
}

}  // namespace

bool frmMain::RunPreChecks()
{
    SchemaState &schema = state::schema();
    ConnectionState &connections = state::connections();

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

    if (CheckShema().blocking) {
        MsgBox(QStringLiteral("Схема конвертирования содержит ошибки. Конвертирование "
                              "невозможно."),
               PromptButtons::Ok, PromptIcon::Critical, QStringLiteral("Конвертирование"));
        return false;
    }

    // The run starts only on a live connection: a dead one is closed first.
    TestDestConnection();
    if (!connections.bDestConnected && !OfferToConnect())
        return false;

    TemplateNoteText templateText(m_notes.isEmpty() ? nullptr : m_notes.at(0)->body());
    switch (CheckServerPart()) {
    case 1:
        if (!askToInstall(QStringLiteral("На сервере не установлена таблица CONVERT_TABLE, "
                                         "необходимая для конвертера.")))
            return false;
        RunScriptFile(ServerPartScript(QStringLiteral("table.tab")), &templateText);
        break;
    case 2:
        if (!askToInstall(QStringLiteral("На сервере не установлены процедуры, необходимые для "
                                         "конвертера.")))
            return false;
        RunScriptFile(ServerPartScript(QStringLiteral("all.sql")), &templateText);
        break;
    case 3:
        if (!askToInstall(QStringLiteral("Не установлена серверная часть конвертера.")))
            return false;
        RunScriptFile(ServerPartScript(QStringLiteral("table.tab")), &templateText);
        RunScriptFile(ServerPartScript(QStringLiteral("all.sql")), &templateText);
        break;
    case 4:
        MsgBox(QStringLiteral("Сбой при определении серверной части конвертера"),
               PromptButtons::Ok, PromptIcon::Critical, kServerPartTitle);
        break;
    default:
        break;
    }
    return true;
}

void frmMain::mnuStart_Click()
{
    bool running = false;
    try {
        if (!RunPreChecks())
            return;
        DisplayNote(kProtocolNote, true, 0, 0);
        EngineState &engine = state::engine();
        if (!engine.objProtokol)
            engine.objProtokol = std::make_shared<cProtokol>();
        WriteRunHeader(*engine.objProtokol, state::schema().strShemaName,
                       QDateTime::currentDateTime());

        frmProcess &process = frmProcess::instance(this);
        process.Show();
        doEvents();
        running = true;
        setRunning(true);
        DrawMenu(5);
        RunConversion(*m_lvObjects, process);
        running = false;
        setRunning(false);
        DrawMenu(6);
        DrawInfo();
    } catch (const std::exception &error) {
        if (running) {
            // The commands come back for the schema, the progress window goes.
            setRunning(false);
            if (frmProcess *process = frmProcess::existing())
                process->Unload();
            DrawMenu(state::schema().nIObjectCount < 1 ? 2 : 6);
        }
        MsgBox(platform::errorText(error), PromptButtons::Ok, PromptIcon::Critical,
               QStringLiteral("Start()"));
    }
    if (m_closeAfterRun) {
        // The window was asked to close while the run used it.
        m_closeAfterRun = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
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
