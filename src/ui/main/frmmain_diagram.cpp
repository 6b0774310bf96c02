// The main window's diagram command: shows the schema diagram, modeless and
// owned by the main window; an open diagram is brought forward.
#include "ui/main/frmmain.h"

#include "ui/main/frmshema.h"

void frmMain::mnuDiagramm_Click()
{
    frmShema::showDiagram(this);
}
