/*
 * Runs steps under a caller-chosen failure handler and supplies two ready handlers.
 */
#include "platform/failurepolicy.h"

#include "platform/errortext.h"
#include "platform/prompt.h"

namespace platform {

// Only std::exception types are trapped; anything else passes through, and a failed step's partial
// effects remain.
bool attemptStep(const std::function<void()> &step, const FailureHandler &onFailure)
{
    try {
        step();
        return true;
    } catch (const std::exception &error) {
        onFailure(error);
        return false;
    }
}

FailureHandler ignoreFailure()
{
    return [](const std::exception &) {};
}

FailureHandler showFailure()
{
    return [](const std::exception &error) { MsgBox(errorText(error)); };
}

}  // namespace platform
