#include "app/program.h"

#include "app/terminationsignals.h"

#include "engine/enginestate.h"
#include "platform/prompt.h"
#include "schema/shemafile.h"
#include "ui/editors/frmaddobject.h"
#include "ui/editors/frmprop.h"
#include "ui/main/frmmain.h"
#include "ui/messageboxprompt.h"
#include "ui/qttranslation.h"
#include "ui/waitcursor.h"
#include "wizards/wizard.h"
#include "wizards/toolcommands.h"
#include "wizards/wizardcommands.h"

#include <QApplication>
#include <QPointer>

namespace {

// Creates the main window, keeps it as objMainForm and shows it.
frmMain *Main()
{
    InstallAddObjectDialog();
    frmProp::install();
    wizard::InstallWizardCommands();
    wizard::InstallToolCommands();
    auto *form = new frmMain;
    form->setAttribute(Qt::WA_DeleteOnClose);
    setMainForm(form);
    form->show();
    return form;
}

// Connections, prepared commands and recordsets held program-wide go while
// Qt SQL and its drivers are still there.
void releaseProgramState()
{
    wizard::state().reset();
    state::resetAll();
}

}  // namespace

int RunProgram(int &argc, char **argv, const ProgramHooks &hooks)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ворсент"));
    installQtTranslation(app);
    MessageBoxPrompt messageBoxes;
    platform::setPrompt(hooks.prompt ? hooks.prompt : &messageBoxes);
    WaitCursorIndicator waitCursor;
    platform::setBusyIndicator(&waitCursor);
    // What a Save As killed on the way left beside its file.
    shemafile::removeLeftAsides();
    QPointer<frmMain> form = Main();
    // Ctrl+C in the terminal, a closed terminal or a request to end: as the
    // close box.
    TerminationSignals terminations([form] { return !form || form->closeOnSignal(); });
    if (hooks.started)
        hooks.started(*form);
    const int result = app.exec();
    // A window not deleted yet goes first: it may still hold a command or a recordset.
    delete form.data();
    setMainForm(nullptr);
    QList<QPointer<QWidget>> windows;
    for (QWidget *window : QApplication::topLevelWidgets())
        windows.append(window);
    for (const QPointer<QWidget> &window : windows)
        delete window.data();
    releaseProgramState();
    platform::setBusyIndicator(nullptr);
    platform::setPrompt(nullptr);
    return result;
}
