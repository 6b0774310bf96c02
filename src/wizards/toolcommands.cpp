// The service tools' entries of the main window's menu.
#include "wizards/toolcommands.h"

#include "ui/main/frmmain.h"
#include "wizards/frmbatch.h"

namespace wizard {

void mnuBatch_Click(frmMain &main)
{
    frmBatch::showModeless(&main);
}

void InstallToolCommands()
{
    frmMain::installCommand(QStringLiteral("mnuBatch"), &mnuBatch_Click);
}

}  // namespace wizard
