// Preparation of the destination commands, once per program run: the engine
// object's thirty commands and the two program-wide ones (cmdGetPropertyValue,
// cmdGetCode in state::engine()). Nothing is sent to the server.
#pragma once

// Prepares everything when bCommandsPrepared is False, then sets it. A failure
// is shown with the critical icon and the title "Подготовка комманд" and
// leaves bCommandsPrepared False.
void PrepareConvertOnce();

// Makes new cmdGetPropertyValue and cmdGetCode commands; no error trap.
void PrepareProcCommands();
