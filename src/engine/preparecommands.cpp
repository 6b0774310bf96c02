/*
 * Builds the destination commands ahead of use and keeps them in the shared engine state, whose
 * flag makes later calls return at once.
 */
#include "engine/preparecommands.h"

#include "engine/cconvert.h"
#include "engine/enginestate.h"
#include "platform/errortext.h"
#include "platform/prompt.h"

void PrepareProcCommands()
{
    EngineState &engineState = state::engine();
    engineState.cmdGetPropertyValue = std::make_shared<platform::Command>();
    engine::prepareFromCatalogue(*engineState.cmdGetPropertyValue, 31);
    engineState.cmdGetCode = std::make_shared<platform::Command>();
    engine::prepareFromCatalogue(*engineState.cmdGetCode, 32);
}

void PrepareConvertOnce()
{
    EngineState &engineState = state::engine();
    if (engineState.bCommandsPrepared)
        return;
    try {
        // An existing objConvert is kept, so a retry after a failure prepares the same object
        // again.
        if (!engineState.objConvert)
            engineState.objConvert = std::make_shared<cConvert>();
        engineState.objConvert->PrepareCommand();
        PrepareProcCommands();
        // Set last: an exception from either preparation skips it, and the next call starts over.
        engineState.bCommandsPrepared = true;
    } catch (const std::exception &error) {
        platform::MsgBox(platform::errorText(error), platform::PromptButtons::Ok,
                         platform::PromptIcon::Critical, QStringLiteral("Подготовка комманд"));
    }
}
