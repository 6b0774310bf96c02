// The program's life from start to end: the application object, the prompt,
// the main window (Main), the event loop, and the release of every
// program-wide connection before the application object and Qt SQL end.
#pragma once

#include <functional>

class frmMain;
namespace platform { class Prompt; }

struct ProgramHooks {
    // Called once the main window is shown (a driver of the whole program).
    std::function<void(frmMain &)> started;
    // The prompt to use instead of the message boxes (not owned).
    platform::Prompt *prompt = nullptr;
};

int RunProgram(int &argc, char **argv, const ProgramHooks &hooks = {});
