// Program-wide state of the conversion engine: the engine object, its
// program-wide commands and prepared-commands flag, the run's stop request and the run protocol.
#pragma once

#include <functional>
#include <memory>

class cConvert;
class cProtokol;
namespace platform { class Command; }

struct EngineState {
    std::shared_ptr<cConvert> objConvert;
    std::shared_ptr<cProtokol> objProtokol;
    // The two program-wide commands (os_GetPropertyValue, os_GetCode), made anew by
    // PrepareProcCommands.
    std::shared_ptr<platform::Command> cmdGetPropertyValue;
    std::shared_ptr<platform::Command> cmdGetCode;
    bool bCommandsPrepared = false;
    bool bStopRun = false;
    // The operator already chose to stop (at a protocol failure): the run ends
    // at the next row without asking again.
    bool bStopChosen = false;
    // True while RunConversion is running (it yields to the message loop).
    bool bRunActive = false;
    // True while a run writes its closing lines: nothing of it is left to stop.
    bool bRunClosing = false;

    void reset() { *this = EngineState(); }
};

namespace state {
EngineState &engine();

// Resets every program-wide state object (schema, connections, engine, and
// what the windows registered).
void resetAll();

// Registers the reset of state kept above the core (the windows' and the
// wizards'); resetAll runs it before resetting the engine.
void addStateReset(std::function<void()> reset);
}  // namespace state
