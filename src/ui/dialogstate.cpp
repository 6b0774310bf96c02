/*
 * Keeps the one DialogState, created on first use and hooked once into the shared state reset.
 */
#include "ui/dialogstate.h"

#include "engine/enginestate.h"

namespace state {

DialogState &dialogs()
{
    static DialogState instance;
    static const bool resetWithTheRest = [] {
        addStateReset([] { instance.reset(); });
        return true;
    }();
    (void)resetWithTheRest;
    return instance;
}

}  // namespace state
