/*
 * Holds the engine's one state object and the list of registered resets, both created on first
 * use, and resets schema, connections, registered state and engine in that order.
 */
#include "engine/enginestate.h"

#include "schema/decl.h"

#include <vector>

namespace state {

namespace {

std::vector<std::function<void()>> &addedResets()
{
    static std::vector<std::function<void()>> resets;
    return resets;
}

}  // namespace

EngineState &engine()
{
    static EngineState instance;
    return instance;
}

void resetAll()
{
    schema().reset();
    connections().reset();
    for (const auto &reset : addedResets())
        reset();
    engine().reset();
}

void addStateReset(std::function<void()> reset)
{
    addedResets().push_back(std::move(reset));
}

}  // namespace state
