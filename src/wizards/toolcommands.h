// The service tools' entries of the main window's menu: mnuBatch (disabled in
// the layout), mnuCorrectAP (hidden), mnuParus75, installed by the program's entry routine like the wizard's.
#pragma once

class frmMain;

namespace wizard {

void InstallToolCommands();

// The entries' handlers (the tests call them directly).
void mnuBatch_Click(frmMain &main);
void mnuCorrectAP_Click(frmMain &main);
void mnuParus75_Click(frmMain &main);

}  // namespace wizard
