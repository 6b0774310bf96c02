// The one way a sequence traps a failing step: attemptStep runs the step and
// hands a failure to a handler that decides what follows (log it, ask, show
// it, pass it over). A handler ends the sequence by throwing.
#pragma once

#include <exception>
#include <functional>

namespace platform {

// Handles a failed step; whatever it throws leaves attemptStep.
using FailureHandler = std::function<void(const std::exception &)>;

// Runs one step; true when it succeeded, false when it failed and onFailure
// let the caller go on.
bool attemptStep(const std::function<void()> &step, const FailureHandler &onFailure);

// A failure handler that passes the failure over without a word.
FailureHandler ignoreFailure();

// A failure handler that shows the error's text in a message box.
FailureHandler showFailure();

}  // namespace platform
