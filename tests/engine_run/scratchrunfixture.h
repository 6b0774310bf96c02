// Run driver tests against a scratch destination with the converter's server
// part: the engine's own routines and commands, prepared once per test.
#pragma once

#include "runfixture.h"

#include "engine/cconvert.h"
#include "engine/preparecommands.h"
#include "scratchdestination.h"

class ScratchRunTest : public RunTest {
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        m_routineOverride.set({});
        m_relateOverride.set({});
        if (!dest.available())
            GTEST_SKIP() << dest.skipReason().toStdString();
        dest.makeCurrent();
        state::engine().objConvert = std::make_shared<cConvert>();
        PrepareConvertOnce();
        ASSERT_TRUE(state::engine().bCommandsPrepared);
    }

    // Runs on a destination session of its own that the server ends right after
    // the run's statement number `after` (0: never); every prompt answered OK.
    // Gives the prompts shown.
    QList<platform::PromptRequest> runEndingSessionAfter(int after)
    {
        auto victim = dest.openAnother();
        const int pid =
            victim->openRecordset(QStringLiteral("SELECT pg_backend_pid()"))->value(0).toInt();
        state::connections().cnnDest = victim;
        state::connections().bDestConnected = true;
        ScriptedPrompt asked;
        asked.expectAny(platform::PromptAnswer::Ok);
        {
            int statements = 0;
            ScopedStatementProbe probe([&] {
                if (++statements == after)
                    dest.connection->execute(QStringLiteral("SELECT pg_terminate_backend(?)"),
                                             {pid});
            });
            run();
        }
        state::connections().cnnDest = dest.connection;
        return asked.shown();
    }

    ScratchDestination dest;
};
