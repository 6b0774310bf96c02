// The prompt of the benchmarks: any message box is a failure of the bench. The box
// is printed to standard error and answered to stop (No to a question, else OK).
#pragma once

#include "platform/prompt.h"

#include <cstdio>

class FailingPrompt final : public platform::Prompt {
public:
    platform::PromptAnswer ask(const platform::PromptRequest &request) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(request.text));
        failed = true;
        return request.buttons == platform::PromptButtons::YesNo ? platform::PromptAnswer::No
                                                                 : platform::PromptAnswer::Ok;
    }
    bool failed = false;
};
