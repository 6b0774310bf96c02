// Program-wide state of the conversion engine: the engine object, its
// prepared-commands flag, the run's stop request and the run protocol.
#pragma once

#include <memory>

class cConvert;
class cProtokol;

struct EngineState {
    std::shared_ptr<cConvert> objConvert;
    std::shared_ptr<cProtokol> objProtokol;
    bool bCommandsPrepared = false;
    bool bStopRun = false;

    void reset() { *this = EngineState(); }
};

namespace state {
EngineState &engine();

// Resets every program-wide state object (schema, connections, dialogs, engine).
void resetAll();
}  // namespace state
