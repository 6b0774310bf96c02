#include "engine/enginestate.h"

#include "schema/decl.h"

namespace state {

EngineState &engine()
{
    static EngineState instance;
    return instance;
}

void resetAll()
{
    schema().reset();
    connections().reset();
    dialogs().reset();
    engine().reset();
}

}  // namespace state
