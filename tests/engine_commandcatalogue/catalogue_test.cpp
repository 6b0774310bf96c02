// The command catalogue's rows and the commands that reach them, and the
// preparation of the commands (once per program run, failures, repetition).
#include "seams.h"
#include "engine/cconvert.h"
#include "engine/commandcatalogue.h"
#include "engine/enginestate.h"
#include "engine/preparecommands.h"
#include "platform/adotypes.h"
#include "platform/apperror.h"
#include "scriptedprompt.h"
#include "testutil.h"

#include <utility>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Each accessor of cConvert with its name: it must reach the row whose member it is.
using Accessor = Command &(cConvert::*)();
// The member name is used twice, as the pointer and as the text, so the name looked up in the
// catalogue cannot differ from the accessor that is called. A name that is not a member of
// cConvert fails to compile.
#define ACCESSOR(member) {&cConvert::member, #member}
const std::pair<Accessor, const char *> kAccessors[] = {
    ACCESSOR(cmdInsertToDiction),    ACCESSOR(cmdInsertToDictionApp),
    ACCESSOR(cmdAddEmpl),            ACCESSOR(cmdAddDictionRef),
    ACCESSOR(cmdAddStaffDictionRef), ACCESSOR(cmdGeDictionLink),
    ACCESSOR(cmdInsertToStaff),      ACCESSOR(cmdGetStaffLink),
    ACCESSOR(cmdGetTableLink),       ACCESSOR(cmdGetFaceLink),
    ACCESSOR(cmdFindEmployee),       ACCESSOR(cmdInsertToFaceMapApp),
    ACCESSOR(cmdAddFaceMapDictionRef), ACCESSOR(cmdInsertCollation),
    ACCESSOR(cmdGetPrimaryLink),     ACCESSOR(cmdInsertAccount),
    ACCESSOR(cmdInsertAccount1),     ACCESSOR(cmdMakeOrder),
    ACCESSOR(cmdInsertZTax),         ACCESSOR(cmdGetBuhDoc),
    ACCESSOR(cmdAddProv),            ACCESSOR(cmdAddProvAP),
    ACCESSOR(cmdAddProvFKR),         ACCESSOR(cmdAddProvDate),
    ACCESSOR(cmdAddSaldo),           ACCESSOR(cmdAddRest1_App),
    ACCESSOR(cmdAddRestFKR),         ACCESSOR(cmdAddRestData),
    ACCESSOR(cmdMakeDoc),            ACCESSOR(cmdMySelfDepartemnt),
};
#undef ACCESSOR

// The catalogue row (1..32) whose member is name; 0 when none is.
int rowOfMember(const char *name)
{
    const auto &catalogue = engine::commandCatalogue();
    // Rows count from 1 while the array counts from 0: a match at index 6 gives row 7. That leaves
    // 0 free to mean "not found", which callers must rule out before they use row - 1 as an index.
    for (size_t i = 0; i < catalogue.size(); ++i)
        if (qstrcmp(catalogue[i].member, name) == 0)
            return int(i) + 1;
    return 0;
}

}  // namespace

// The parameters are checked against the server part's scripts (serverpart_test.cpp);
// here the rows: their count, their names and the commands that reach them.
TEST(CommandCatalogue, EveryRowIsReachedByTheCommandNamedAfterIt)
{
    const auto &catalogue = engine::commandCatalogue();
    // The two rows beyond kEngineCommandCount are cmdGetPropertyValue and cmdGetCode, which the
    // engine state holds itself; the converter's command(row) is used only for the rows before
    // them.
    ASSERT_EQ(catalogue.size(), size_t(engine::kEngineCommandCount + 2));
    for (const engine::CatalogueCommand &entry : catalogue) {
        SCOPED_TRACE(entry.procedure);
        const QString procedure = QString::fromLatin1(entry.procedure);
        EXPECT_TRUE(procedure.startsWith(QLatin1String("os_")));
        // mid(3) drops the "os_" prefix, so os_GetCode must belong to the member cmdGetCode.
        EXPECT_EQ(QString::fromLatin1(entry.member), QStringLiteral("cmd") + procedure.mid(3));
        // A size is allowed only where the type needs one; for integers, dates and booleans the
        // type alone fixes the width, so their size stays 0.
        for (const auto &p : entry.parameters)
            EXPECT_TRUE(p.size == 0 || (p.type != adInteger && p.type != adSmallInt
                                        && p.type != adDate && p.type != adBoolean));
    }

    ScriptedPrompt prompt;
    // The converter has to be in the engine state before PrepareConvertOnce, which takes no
    // argument and fills the commands of the converter it finds there.
    state::engine().objConvert = std::make_shared<cConvert>();
    PrepareConvertOnce();
    cConvert &convert = *state::engine().objConvert;
    // Ties the hand-written list to the count: a command added to the catalogue but not to
    // kAccessors fails here instead of going untested.
    ASSERT_EQ(std::size(kAccessors), size_t(engine::kEngineCommandCount));
    for (const auto &[accessor, name] : kAccessors) {
        SCOPED_TRACE(name);
        const int row = rowOfMember(name);
        ASSERT_GE(row, 1);
        ASSERT_LE(row, engine::kEngineCommandCount);
        // Addresses are compared, not contents: an accessor that returned an equal copy, or the
        // command of a neighbouring row, would fail.
        EXPECT_EQ(&(convert.*accessor)(), &convert.command(row));
        EXPECT_EQ((convert.*accessor)().commandText, catalogue.at(row - 1).procedure);
    }
    const int propertyRow = rowOfMember("cmdGetPropertyValue");
    const int codeRow = rowOfMember("cmdGetCode");
    EXPECT_GT(propertyRow, engine::kEngineCommandCount);
    EXPECT_GT(codeRow, engine::kEngineCommandCount);
    ASSERT_TRUE(state::engine().cmdGetPropertyValue && state::engine().cmdGetCode);
    EXPECT_EQ(state::engine().cmdGetPropertyValue->commandText, catalogue.at(propertyRow - 1).procedure);
    EXPECT_EQ(state::engine().cmdGetCode->commandText, catalogue.at(codeRow - 1).procedure);
}

TEST(PrepareCommands, PreparesAllCommandsOnceWithoutAConnection)
{
    ScriptedPrompt prompt;
    state::engine().objConvert = std::make_shared<cConvert>();
    PrepareConvertOnce();
    ASSERT_TRUE(state::engine().bCommandsPrepared);
    cConvert &convert = *state::engine().objConvert;
    for (int row = 1; row <= engine::kEngineCommandCount; ++row) {
        const Command &cmd = convert.command(row);
        EXPECT_EQ(cmd.commandText, engine::commandCatalogue().at(row - 1).procedure);
        EXPECT_EQ(cmd.commandType, adCmdStoredProc);
        EXPECT_EQ(cmd.parameters().size(), int(engine::commandCatalogue().at(row - 1).parameters.size()));
        // Preparation only describes the commands; none of them is bound to a connection yet, so
        // no server is needed here.
        EXPECT_FALSE(cmd.activeConnection);
    }
    EXPECT_EQ(convert.cmdMySelfDepartemnt().parameter("RES").direction, adParamOutput);
    EXPECT_EQ(convert.cmdAddSaldo().parameter("SUM_D").declared.precision, 20);
    ASSERT_TRUE(state::engine().cmdGetCode);
    EXPECT_EQ(state::engine().cmdGetCode->commandText, "os_GetCode");
    EXPECT_EQ(state::engine().cmdGetPropertyValue->parameters().size(), 3);

    // A second schema prepares nothing and shows nothing.
    const auto codeCommand = state::engine().cmdGetCode;
    PrepareConvertOnce();
    // The pointer itself must be unchanged: building the command anew would give another object
    // even if its text and parameters were equal.
    EXPECT_EQ(state::engine().cmdGetCode, codeCommand);
    EXPECT_TRUE(prompt.shown().isEmpty());
}

TEST(PrepareCommands, RepeatedPreparationDoesNotDoubleParameters)
{
    cConvert convert;
    convert.PrepareCommand();
    // Calling PrepareCommand directly goes round the once-only flag. The second call must replace
    // the parameters, not append to them, or the counts below would be 34 and 12.
    convert.PrepareCommand();
    EXPECT_EQ(convert.cmdGetTableLink().parameters().size(), 17);
    EXPECT_EQ(convert.cmdInsertToDiction().parameters().size(), 6);
}

TEST(PrepareCommands, FailedRowStopsPreparationButFlagIsSet)
{
    ScriptedPrompt prompt;
    prompt.expect({"Сбой при подготовке комманд к серверу", "", PromptIcon::None,
                   PromptButtons::Ok}, PromptAnswer::Ok);
    state::engine().objConvert = std::make_shared<cConvert>();
    {
        // The fault lasts only for this block. Row 7 is one of the converter's own commands,
        // unlike row 32 in the last test.
        ScopedPrepareFault fault(7);
        PrepareConvertOnce();
    }
    prompt.verifyDone();

    cConvert &convert = *state::engine().objConvert;
    // The flag is set despite the failure, so the next PrepareConvertOnce does not try the
    // remaining rows again.
    EXPECT_TRUE(state::engine().bCommandsPrepared);
    EXPECT_EQ(convert.cmdGeDictionLink().parameters().size(), 4);   // row 6
    // The text is assigned before the parameters, so the failing row keeps its procedure name but
    // has no parameters, while row 8 has neither.
    EXPECT_EQ(convert.cmdInsertToStaff().commandText, "os_InsertToStaff");  // row 7, failed
    EXPECT_TRUE(convert.cmdInsertToStaff().parameters().isEmpty());
    EXPECT_TRUE(convert.cmdGetStaffLink().commandText.isEmpty());  // row 8, never reached
    // The program-wide commands are prepared apart from the converter's rows, so a stop at row 7
    // does not keep them from being completed.
    ASSERT_TRUE(state::engine().cmdGetCode);
    EXPECT_EQ(state::engine().cmdGetCode->parameters().size(), 3);

    // An unprepared command fails at the first parameter addressed by name.
    try {
        convert.cmdGetStaffLink().setValue("SUBDIV", "01");
        FAIL() << "no error";
    } catch (const AppError &error) {
        // 3265 is the ADO error for an item not found in a collection: the parameter list is
        // empty, so the name SUBDIV cannot be resolved.
        EXPECT_EQ(error.number(), 3265);
    }
}

TEST(PrepareCommands, FailureOfProgramWideCommandsLeavesFlagOff)
{
    ScriptedPrompt prompt;
    prompt.expect({"Preparation failure of row 32", "Подготовка комманд", PromptIcon::Critical,
                   PromptButtons::Ok}, PromptAnswer::Ok);
    state::engine().objConvert = std::make_shared<cConvert>();
    {
        // Row 32 is the last catalogue row, past the converter's 30, so the failure falls in the
        // program-wide commands and brings another message than row 7 does.
        ScopedPrepareFault fault(32);
        PrepareConvertOnce();
    }
    prompt.verifyDone();
    EXPECT_FALSE(state::engine().bCommandsPrepared);

    // The next schema prepares again.
    PrepareConvertOnce();
    EXPECT_TRUE(state::engine().bCommandsPrepared);
    // Exactly three parameters after the retry: the failed attempt left nothing behind that the
    // second one added to.
    EXPECT_EQ(state::engine().cmdGetCode->parameters().size(), 3);
}
