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

    ScratchDestination dest;
};
