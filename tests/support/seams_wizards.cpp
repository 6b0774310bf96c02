// The wizards' seams, watched in every test program that links the wizards:
// linked as an object file, so this registration always runs.
#include "seams.h"
#include "wizards/analytics1c.h"
#include "wizards/frmstable.h"
#include "wizards/frmwizard.h"
#include "wizards/stockanalysis.h"

namespace {

const bool registered = [] {
    seams::watch(seams::watchFunction("wizard folder dialog", &wizard::frmWizard::folderDialog));
    seams::watch(seams::watchFunction("tool folder dialog", &wizard::toolFolderDialog));
    seams::watch(seams::watchFunction("report opener", &wizard::reportOpener));
    seams::watch(seams::watchFunction("editor launcher", &wizard::editorLauncher));
    return true;
}();

}  // namespace
