// The failure policy: what attemptStep gives back, which failures reach the
// handler, and what the silent and the showing handlers do with them.
#include "platform/apperror.h"
#include "platform/failurepolicy.h"
#include "scriptedprompt.h"

#include <gtest/gtest.h>

using platform::AppError;
using platform::attemptStep;
using platform::Error;

namespace {

struct EndOfSequence {};

}  // namespace

TEST(FailurePolicy, TheStepsResultAndWhatTheHandlerSees)
{
    QStringList seen;
    const auto record = [&seen](const std::exception &error) {
        seen << QString::fromLocal8Bit(error.what());
    };
    EXPECT_TRUE(attemptStep([] {}, record));
    EXPECT_TRUE(seen.isEmpty());

    EXPECT_FALSE(attemptStep([] { throw std::runtime_error("first"); }, record));
    EXPECT_FALSE(attemptStep([] { throw AppError(Error::Subscript); }, record));
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0], QStringLiteral("first"));
}

TEST(FailurePolicy, AHandlerEndsTheSequenceByThrowingAndOtherThrowsPassOn)
{
    int after = 0;
    const auto end = [](const std::exception &) { throw EndOfSequence(); };
    EXPECT_THROW(attemptStep([] { throw std::runtime_error("x"); }, end), EndOfSequence);
    // What is not an error of the program is never the handler's.
    EXPECT_THROW(attemptStep([] { throw EndOfSequence(); }, [&after](const std::exception &) {
                     ++after;
                 }),
                 EndOfSequence);
    EXPECT_EQ(after, 0);
}

TEST(FailurePolicy, IgnoreSaysNothingShowShowsTheErrorsText)
{
    ScriptedPrompt prompt;
    EXPECT_FALSE(attemptStep([] { throw AppError(Error::Subscript); }, platform::ignoreFailure()));
    EXPECT_TRUE(prompt.shown().isEmpty());

    prompt.expect({QStringLiteral("Subscript out of range"), QString(), platform::PromptIcon::None,
                   platform::PromptButtons::Ok},
                  platform::PromptAnswer::Ok);
    EXPECT_FALSE(attemptStep([] { throw AppError(Error::Subscript); }, platform::showFailure()));
    prompt.verifyDone();
}
