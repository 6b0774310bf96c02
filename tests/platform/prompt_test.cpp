// The prompt layer: the scripted prompt answers and records boxes; MsgBox passes
// text, title, icon and buttons through unchanged.
#include "scriptedprompt.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Prompt, MsgBoxPassesEveryPartThrough)
{
    ScriptedPrompt script;
    const PromptRequest request{QStringLiteral("Удалить объект 'A'"), QString(),
                                PromptIcon::Question, PromptButtons::YesNo};
    script.expect(request, PromptAnswer::No);
    EXPECT_EQ(MsgBox(request.text, PromptButtons::YesNo, PromptIcon::Question), PromptAnswer::No);
    script.verifyDone();
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown().first(), request);
}

TEST(Prompt, ScriptedPromptIsRemovedWithItsScope)
{
    {
        ScriptedPrompt script;
        script.expectAny(PromptAnswer::Yes);
        EXPECT_EQ(MsgBox(QStringLiteral("x"), PromptButtons::YesNo), PromptAnswer::Yes);
    }
    // The default prompt answers the first button and never fails a test.
    EXPECT_EQ(MsgBox(QStringLiteral("y"), PromptButtons::YesNo), PromptAnswer::Yes);
    EXPECT_EQ(MsgBox(QStringLiteral("z"), PromptButtons::OkCancel), PromptAnswer::Ok);
}
