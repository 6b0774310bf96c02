// A prompt for tests: answers boxes from a script, records every box shown,
// and fails the running test on a box it did not expect.
//
//   ScriptedPrompt prompt;                     // installs itself
//   prompt.expect({"Удалить объект 'A'", "", PromptIcon::Question,
//                  PromptButtons::YesNo}, PromptAnswer::No);
//   ... code under test ...
//   prompt.verifyDone();                       // every scripted box was shown
#pragma once

#include "platform/prompt.h"

#include <QList>
#include <QString>
#include <functional>

class ScriptedPrompt final : public platform::Prompt {
public:
    ScriptedPrompt();
    ~ScriptedPrompt() override;

    ScriptedPrompt(const ScriptedPrompt &) = delete;
    ScriptedPrompt &operator=(const ScriptedPrompt &) = delete;

    // The next box must equal request (text, title, icon, buttons); it is answered with answer.
    void expect(const platform::PromptRequest &request, platform::PromptAnswer answer);
    // The next box may be any box; it is answered with answer (its details are recorded).
    void expectAny(platform::PromptAnswer answer);

    platform::PromptAnswer ask(const platform::PromptRequest &request) override;

    const QList<platform::PromptRequest> &shown() const { return m_shown; }
    // Runs while each box is open, before it is answered (an operator who
    // takes his time, say).
    std::function<void(const platform::PromptRequest &)> whileOpen;
    // Fails the test when scripted boxes were not shown; clears the script.
    void verifyDone();

private:
    struct Step {
        bool any = false;
        platform::PromptRequest request;
        platform::PromptAnswer answer = platform::PromptAnswer::Ok;
    };
    QList<Step> m_script;
    QList<platform::PromptRequest> m_shown;
    platform::Prompt *m_previous = nullptr;
};

// Prints a request in a form that reads well in a failed expectation.
QString describe(const platform::PromptRequest &request);
