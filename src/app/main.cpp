// The entry routine Main: the application, its prompt and its main window.
// The program runs as long as a window is open; it reads no command line.
#include "ui/editors/frmaddobject.h"
#include "ui/editors/frmprop.h"
#include "ui/main/frmmain.h"
#include "ui/messageboxprompt.h"
#include "wizards/wizardcommands.h"

#include <QApplication>

namespace {

// Creates the main window, keeps it as objMainForm and shows it.
void Main()
{
    InstallAddObjectDialog();
    frmProp::install();
    wizard::InstallWizardCommands();
    auto *form = new frmMain;
    form->setAttribute(Qt::WA_DeleteOnClose);
    setMainForm(form);
    form->show();
}

}  // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ворсент"));
    MessageBoxPrompt prompt;
    platform::setPrompt(&prompt);
    Main();
    const int result = app.exec();
    platform::setPrompt(nullptr);
    return result;
}
