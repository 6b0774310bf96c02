// The wizard entries of the main window's menu.
#include "wizards/wizardcommands.h"

#include "ui/main/frmmain.h"
#include "wizards/frmwizard.h"
#include "wizards/wizard.h"

namespace wizard {

namespace {

// The mode goes into the shared state before the window opens because frmWizard::open receives
// just the main window, and the steps and write-backs read nWizardMode from that state.
void openWizard(frmMain &main, int mode)
{
    state().nWizardMode = mode;
    frmWizard::open(&main);
}

}  // namespace

void InstallWizardCommands()
{
    frmMain::installCommand(QStringLiteral("mnuAksiok"),
                            [](frmMain &main) { openWizard(main, 1); });
    frmMain::installCommand(QStringLiteral("mnuWizard1C"),
                            [](frmMain &main) { openWizard(main, 2); });
}

}  // namespace wizard
