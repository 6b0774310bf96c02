/*
 * Stands in for the program's message boxes: the constructor installs the object as the prompt and
 * the destructor puts the previous one back, so prompts must nest. expect() and expectAny() queue
 * steps, ask() uses them up in order, and verifyDone() reports those left over.
 */
#include "scriptedprompt.h"

#include <gtest/gtest.h>

using namespace platform;

ScriptedPrompt::ScriptedPrompt()
{
    m_previous = setPrompt(this);
}

ScriptedPrompt::~ScriptedPrompt()
{
    setPrompt(m_previous);
}

void ScriptedPrompt::expect(const PromptRequest &request, PromptAnswer answer)
{
    m_script.append(Step{false, request, answer});
}

void ScriptedPrompt::expectAny(PromptAnswer answer)
{
    m_script.append(Step{true, PromptRequest{}, answer});
}

PromptAnswer ScriptedPrompt::ask(const PromptRequest &request)
{
    m_shown.append(request);
    // Runs before the script is looked at, so the callback can still add the step that answers
    // this very box.
    if (whileOpen)
        whileOpen(request);
    if (m_script.isEmpty()) {
        ADD_FAILURE() << "unexpected message box: " << qPrintable(describe(request));
        return request.buttons == PromptButtons::YesNo || request.buttons == PromptButtons::YesNoCancel
                   ? PromptAnswer::No
                   : PromptAnswer::Cancel;
    }
    // The step is used up even when the box differs, so the code under test still gets its
    // scripted answer.
    const Step step = m_script.takeFirst();
    if (!step.any && !(step.request == request)) {
        ADD_FAILURE() << "message box differs from the script\n  expected: "
                      << qPrintable(describe(step.request)) << "\n  shown:    "
                      << qPrintable(describe(request));
    }
    return step.answer;
}

void ScriptedPrompt::verifyDone()
{
    for (const Step &step : m_script)
        ADD_FAILURE() << "scripted message box not shown: "
                      << (step.any ? std::string("<any>") : describe(step.request).toStdString());
    m_script.clear();
}

QString describe(const PromptRequest &request)
{
    return QStringLiteral("text=\"%1\" title=\"%2\" icon=%3 buttons=%4")
        .arg(request.text, request.title, promptIconName(request.icon),
             promptButtonsName(request.buttons));
}
