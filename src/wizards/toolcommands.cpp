// The service tools' entries of the main window's menu.
#include "wizards/toolcommands.h"

#include "ui/main/frmmain.h"
#include "wizards/analytics1c.h"
#include "wizards/frmbatch.h"
#include "wizards/frmstable.h"

namespace wizard {

void mnuBatch_Click(frmMain &main)
{
    // The lambda captures nothing, so the modeless window can call it long after this handler has
    // returned; the text it stores in strBatchText() is what the next opening starts with.
    const auto keep = [](const QString &text) { strBatchText() = text; };
    frmBatch::showModeless(&main, {strBatchText(), keep});
}

void mnuCorrectAP_Click(frmMain &)
{
    Match1CAnalytics();
}

void mnuParus75_Click(frmMain &main)
{
    frmSTable::open(&main);
}

void InstallToolCommands()
{
    // The string is the lookup name, so it must match the menu entry's.
    frmMain::installCommand(QStringLiteral("mnuParus75"), &mnuParus75_Click);
    frmMain::installCommand(QStringLiteral("mnuCorrectAP"), &mnuCorrectAP_Click);
    frmMain::installCommand(QStringLiteral("mnuBatch"), &mnuBatch_Click);
}

}  // namespace wizard
