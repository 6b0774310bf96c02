// The command catalogue against the documented table, row by row, and the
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

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Holds the expected table of stored procedures and compares the engine's catalogue with it, then
// tests how commands are built from that catalogue. A documented row gives the parameters as one
// string, and notation() renders a catalogue entry the same way, so a difference in name, type,
// size, direction or order shows up as a text difference. The preparation tests go through
// PrepareConvertOnce(), which fills the cConvert object in the engine state, then the two
// program-wide commands, and records success in bCommandsPrepared. Faults injected at a chosen row
// show which of these steps still happen after a failure.
struct DocumentedRow {
    // Counts from 1, while the catalogue is indexed from 0: row 1 is compared with entry 0.
    int number;
    // Name of the stored procedure, which also becomes the text of the prepared command.
    const char *procedure;
    // Compared with the catalogue entry's member text.
    const char *command;
    const char *parameters;  // "NAME adChar(254) in, ..."
};

// The catalogue as documented for the destination interface.
const DocumentedRow kDocumented[] = {
    {1, "os_InsertToDiction", "cmdInsertToDiction",
     "NAME adChar(254) in, OBJECT adVarChar(30) in, CODE adVarChar(20) in"
     ", BEGINDATE adDate in, ENDDATE adDate in, LINK adInteger out"},
    {2, "os_InsertToDictionApp", "cmdInsertToDictionApp",
     "LINK_UP adInteger in, OBJECT adVarChar(30) in"
     ", VALUE adVarChar(8000) in"},
    {3, "os_AddEmpl", "cmdAddEmpl",
     "LINK_EMPL adInteger out, TAB_NUM adVarChar(10) in"
     ", FM adVarChar(100) in, IM adVarChar(100) in, OT adVarChar(100) in"},
    {4, "os_AddDictionRef", "cmdAddDictionRef",
     "LINK_PRIMARY adInteger in, LINK_FOREIGN adInteger in"
     ", OBJECT adVarChar(30) in, DICTIONCODE adVarChar(30) in"
     ", FKVALUE adVarChar(20) in, RES adInteger out"},
    {5, "os_AddStaffDictionRef", "cmdAddStaffDictionRef",
     "ORGID adVarChar(20) in, OTDID adVarChar(20) in, DOLID adVarChar(20) in"
     ", FKVALUE adVarChar(20) in, FKCODE adVarChar(30) in"
     ", DICTIONCODE adVarChar(30) in, USETABLE adSmallInt in"
     ", RES adSmallInt out"},
    {6, "os_GeDictionLink", "cmdGeDictionLink",
     "OBJECTCODE adVarChar(30) in, LINK_CODE adVarChar(255) in"
     ", FIELDCODE adVarChar(30) in, LINK adInteger out"},
    {7, "os_InsertToStaff", "cmdInsertToStaff",
     "SUBDIV adVarChar(6) in, SUBDIVNAME adVarChar(255) in"
     ", POST adVarChar(6) in, POSTNAME adVarChar(255) in"
     ", OKLAD adNumeric(10,2) in, ETS adInteger in"
     ", NUM_STAKE adNumeric(5,2) in, DATE_BEGIN adDate in"
     ", DATE_END adDate in, RES adInteger out"},
    {8, "os_GetStaffLink", "cmdGetStaffLink",
     "STAFF_LINK adInteger out, SUBDIV adVarChar(6) in, POST adVarChar(6) in"
     ", OKLAD adNumeric(10,2) in, DATE_BEGIN adDate in"},
    {9, "os_GetTableLink", "cmdGetTableLink",
     "LINK adInteger out, TABLE_NAME adVarChar(30) in"
     ", F_NAME1 adVarChar(30) in, F_VAL1 adVarChar(255) in"
     ", F_TYPE1 adInteger in, F_NAME2 adVarChar(30) in"
     ", F_VAL2 adVarChar(255) in, F_TYPE2 adInteger in"
     ", F_NAME3 adVarChar(30) in, F_VAL3 adVarChar(255) in"
     ", F_TYPE3 adInteger in, F_NAME4 adVarChar(30) in"
     ", F_VAL4 adVarChar(255) in, F_TYPE4 adInteger in"
     ", F_NAME5 adVarChar(30) in, F_VAL5 adVarChar(255) in"
     ", F_TYPE5 adInteger in"},
    {10, "os_GetFaceLink", "cmdGetFaceLink",
     "ORGLINK adInteger in, TABNUM adVarChar(10) in, RES adInteger out"},
    {11, "os_FindEmployee", "cmdFindEmployee",
     "ORGLINK adInteger in, TABNUM adVarChar(10) in, EMPLLINK adInteger out"},
    {12, "os_InsertToFaceMapApp", "cmdInsertToFaceMapApp",
     "LINK_UP adInteger in, OBJECT adVarChar(30) in"
     ", VALUE adVarChar(8000) in, NUM adInteger in, RESNUM adInteger out"},
    {13, "os_AddFaceMapDictionRef", "cmdAddFaceMapDictionRef",
     "ORGID adInteger in, TABNUM adVarChar(10) in, FKLINK adInteger in"
     ", FKVALUE adVarChar(20) in, FKCODE adVarChar(30) in"
     ", DICTIONCODE adVarChar(30) in, NUM adInteger in, RES adSmallInt out"},
    {14, "os_InsertCollation", "cmdInsertCollation",
     "LINK adInteger in, OBJECT adVarChar(30) in"
     ", FIELDCODE1 adVarChar(30) in, FIELDNEWVALUE adVarChar(20) in"
     ", FIELDORIGVALUE1 adVarChar(20) in, FIELDCODE2 adVarChar(30) in"
     ", FIELDORIGVALUE2 adVarChar(20) in, I_OBJECT adVarChar(100) in"},
    {15, "os_GetPrimaryLink", "cmdGetPrimaryLink",
     "OBJECT adVarChar(30) in, FIELDORIGVALUE1 adVarChar(20) in"
     ", FIELDORIGVALUE2 adVarChar(20) in, I_OBJECT adVarChar(100) in"
     ", LINK adInteger out"},
    {16, "os_InsertAccount", "cmdInsertAccount",
     "CODE adChar(4) in, OBJECT_TASK adVarChar(30) in"
     ", NAME adVarChar(150) in, OBJECT_TYPE adVarChar(30) in"
     ", KSU adSmallInt in, ORDERS adSmallInt in, ZABALANS adSmallInt in"
     ", AP1 adVarChar(30) in, AP2 adVarChar(30) in, AP3 adVarChar(30) in"
     ", AP4 adVarChar(30) in, AP5 adVarChar(30) in, AP6 adVarChar(30) in"
     ", AP7 adVarChar(30) in"},
    {17, "os_InsertAccount1", "cmdInsertAccount1",
     "SBS adChar(4) in, CODE adVarChar(30) in, RES adInteger out"},
    {18, "os_MakeOrder", "cmdMakeOrder",
     "DOCOBJECT adVarChar(30) in, ORGLINK adInteger in"
     ", NUMBER adVarChar(15) in, DOCDATECHAR adVarChar(10) in"
     ", FACELINK adInteger in, FACEOBJECT adVarChar(30) in"
     ", VALUE adVarChar(7000) in, VALUE_OBJECT adVarChar(30) in"},
    {19, "os_InsertZTax", "cmdInsertZTax",
     "TABN adVarChar(10) in, NORG adVarChar(10) in, PAYTAX adVarChar(20) in"
     ", CALC adVarChar(30) in, DATAEXEC adVarChar(10) in"
     ", DATAPAY adVarChar(10) in, PAYDAY adInteger in"
     ", HOUR adNumeric(10,6) in, SUMMA adNumeric(13,2) in, RES adInteger out"},
    {20, "os_GetBuhDoc", "cmdGetBuhDoc",
     "CNUMBER adVarChar(8) in, CDATE adDate in, OBJECT adVarChar(100) in"
     ", CDATEPROV adDate in, DOCLINK adInteger out"},
    {21, "os_AddProv", "cmdAddProv",
     "DOCLINKUP adInteger in, NAMEOPER adVarChar(250) in"
     ", SUMMA adNumeric(20,2) in, QUANTITY adNumeric(13,3) in"
     ", STORNO adBoolean in, DEBIT adVarChar(10) in, OSGU_D adChar(3) in"
     ", CREDIT adVarChar(10) in, OSGU_K adChar(3) in"
     ", ECON_OPER adVarChar(10) in, NAMEPROV adChar(250) in"
     ", PROVLINK adInteger out"},
    {22, "os_AddProvAP", "cmdAddProvAP",
     "PROVLINKUP adInteger in, DICTIONCODE adVarChar(30) in"
     ", DB_KT adSmallInt in, DICTIONLINK adInteger in"},
    {23, "os_AddProvFKR", "cmdAddProvFKR",
     "PROVLINKUP adInteger in, DB_KT adSmallInt in, DICTIONLINK adInteger in"
     ", DICTIONLINK2 adInteger in, DICTIONLINK3 adInteger in"},
    {24, "os_AddProvDate", "cmdAddProvDate",
     "PROVLINKUP adInteger in, DB_KT adSmallInt in"
     ", PROVDATE adVarChar(10) in"},
    {25, "os_AddSaldo", "cmdAddSaldo",
     "SBS adChar(8) in, RESTDATE adVarChar(10) in, SUM_D adNumeric(20,2) in"
     ", SUM_K adNumeric(20,2) in, KOL adNumeric(20,3) in, DOS adSmallInt in"
     ", RES adInteger out"},
    {26, "os_AddRest1_App", "cmdAddRest1_App",
     "REST1_LINK adInteger in, DICTIONLINK adInteger in"},
    {27, "os_AddRestFKR", "cmdAddRestFKR",
     "REST1_LINK adInteger in, DICTIONLINK adInteger in"
     ", DICTIONLINK2 adInteger in, DICTIONLINK3 adInteger in"},
    {28, "os_AddRestData", "cmdAddRestData",
     "REST1_LINK adInteger in, RESTAPP_DATA adVarChar(10) in"},
    {29, "os_MakeDoc", "cmdMakeDoc",
     "LINK adInteger out, RES_TYPE adInteger out"
     ", TABLE_NAME adVarChar(30) in, TYPE adInteger in"
     ", NUMBER adVarChar(30) in, DATE adDate in, TAB_NUM adVarChar(6) in"
     ", IM_DATE adDate in, COMMENT adVarChar(255) in"},
    {30, "os_MySelfDepartemnt", "cmdMySelfDepartemnt",
     "RES adInteger out"},
    {31, "os_GetPropertyValue", "cmdGetPropertyValue",
     "CODE adVarChar(30) in, OBJECTCODE adVarChar(30) in"
     ", VALUE adVarChar(8000) out"},
    {32, "os_GetCode", "cmdGetCode",
     "CODE adVarChar(20) in, OBJECTCODE adVarChar(30) in"
     ", NewCode adVarChar(20) out"},
};

// A catalogue parameter in the documented notation: "OKLAD adNumeric(10,2) in".
QString notation(const engine::CatalogueParameter &p)
{
    QString text = QString::fromLatin1(p.name) + QLatin1Char(' ') + adoTypeName(p.type);
    // Numeric types show precision and scale, as in "SUMMA adNumeric(13,2) in"; other types show a
    // size if they have one, as in "CODE adChar(4) in". With size 0 there are no brackets, as in
    // "LINK adInteger out".
    if (p.type == adNumeric)
        text += QStringLiteral("(%1,%2)").arg(p.precision).arg(p.scale);
    else if (p.size > 0)
        text += QStringLiteral("(%1)").arg(p.size);
    // Direction 1 reads as in, and anything else as out.
    return text + (p.direction == 1 ? QStringLiteral(" in") : QStringLiteral(" out"));
}

}  // namespace

TEST(CommandCatalogue, EqualsTheDocumentedTableRowByRow)
{
    const auto &catalogue = engine::commandCatalogue();
    // Needed before the loop, which indexes the catalogue by row number. It also catches an extra
    // catalogue entry, which the loop over the documented rows would not notice.
    ASSERT_EQ(catalogue.size(), std::size(kDocumented));
    for (const DocumentedRow &row : kDocumented) {
        SCOPED_TRACE(row.procedure);
        const engine::CatalogueCommand &entry = catalogue.at(row.number - 1);
        // Both sides are C strings, so the text is compared and not the pointers.
        EXPECT_STREQ(entry.procedure, row.procedure);
        EXPECT_STREQ(entry.member, row.command);
        QStringList parameters;
        for (const auto &p : entry.parameters) {
            // Integers, dates and booleans have a fixed width and must carry size 0; text types
            // may carry a length.
            EXPECT_TRUE(p.size == 0 || (p.type != adInteger && p.type != adSmallInt
                                        && p.type != adDate && p.type != adBoolean));
            parameters << notation(p);
        }
        // Joined with the same separator as the documented string, so a missing, added or moved
        // parameter also makes the texts differ.
        EXPECT_EQ(parameters.join(QStringLiteral(", ")), QString::fromLatin1(row.parameters));
    }
}

// No prompt is expected and no connection is opened, so this is the plain successful path: the
// commands are complete, yet bound to nothing.
TEST(PrepareCommands, PreparesAllCommandsOnceWithoutAConnection)
{
    ScriptedPrompt prompt;
    // The object has to be there first, as PrepareConvertOnce() fills the commands inside it.
    state::engine().objConvert = std::make_shared<cConvert>();
    PrepareConvertOnce();
    ASSERT_TRUE(state::engine().bCommandsPrepared);
    cConvert &convert = *state::engine().objConvert;
    // Covers the commands held by cConvert, addressed by their catalogue row from 1. The commands
    // of rows 31 and 32 live in the engine state and are looked at separately below.
    for (int row = 1; row <= engine::kEngineCommandCount; ++row) {
        const Command &cmd = convert.command(row);
        EXPECT_EQ(cmd.commandText, engine::commandCatalogue().at(row - 1).procedure);
        EXPECT_EQ(cmd.commandType, adCmdStoredProc);
        EXPECT_EQ(cmd.parameters().size(), int(engine::commandCatalogue().at(row - 1).parameters.size()));
        // Preparing must not need a connection, so none may be attached at this point.
        EXPECT_FALSE(cmd.activeConnection);
    }
    // Two samples show that direction and precision arrive in the command: RES is an output, and
    // SUM_D is declared as adNumeric(20,2).
    EXPECT_EQ(convert.cmdMySelfDepartemnt().parameter("RES").direction, adParamOutput);
    EXPECT_EQ(convert.cmdAddSaldo().parameter("SUM_D").declared.precision, 20);
    ASSERT_TRUE(state::engine().cmdGetCode);
    EXPECT_EQ(state::engine().cmdGetCode->commandText, "os_GetCode");
    EXPECT_EQ(state::engine().cmdGetPropertyValue->parameters().size(), 3);

    // A second schema prepares nothing and shows nothing.
    const auto codeCommand = state::engine().cmdGetCode;
    PrepareConvertOnce();
    // Compares the pointers: the second call must keep the very same command object, since an
    // equal but rebuilt one would mean that the preparation ran again.
    EXPECT_EQ(state::engine().cmdGetCode, codeCommand);
    EXPECT_TRUE(prompt.shown().isEmpty());
}

// Calls PrepareCommand() directly on an object of its own, where the once-per-program flag plays
// no part. A repeated call has to replace the parameters; if it appended them, the counts would be
// 34 and 12.
TEST(PrepareCommands, RepeatedPreparationDoesNotDoubleParameters)
{
    cConvert convert;
    convert.PrepareCommand();
    convert.PrepareCommand();
    // LINK and TABLE_NAME, then five groups of name, value and type: 2 + 5 * 3 = 17.
    EXPECT_EQ(convert.cmdGetTableLink().parameters().size(), 17);
    EXPECT_EQ(convert.cmdInsertToDiction().parameters().size(), 6);
}

// A failure within cConvert's own commands is reported in a box and ends that part of the work.
// The program-wide commands are still prepared afterwards and the flag is set, so a later schema
// does not try again.
TEST(PrepareCommands, FailedRowStopsPreparationButFlagIsSet)
{
    ScriptedPrompt prompt;
    // Expected before the call that shows it. The box has a fixed text, an empty title and no
    // icon, unlike the one for a failure at row 32.
    prompt.expect({"Сбой при подготовке комманд к серверу", "", PromptIcon::None,
                   PromptButtons::Ok}, PromptAnswer::Ok);
    state::engine().objConvert = std::make_shared<cConvert>();
    {
        // The fault lasts as long as this object, so the inner block limits it to the one call.
        ScopedPrepareFault fault(7);
        PrepareConvertOnce();
    }
    prompt.verifyDone();

    cConvert &convert = *state::engine().objConvert;
    EXPECT_TRUE(state::engine().bCommandsPrepared);
    EXPECT_EQ(convert.cmdGeDictionLink().parameters().size(), 4);   // row 6
    // The name is set before the parameters are added, so the row that failed keeps its procedure
    // name but has no parameters. That sets it apart from row 8, which has neither.
    EXPECT_EQ(convert.cmdInsertToStaff().commandText, "os_InsertToStaff");  // row 7, failed
    EXPECT_TRUE(convert.cmdInsertToStaff().parameters().isEmpty());
    EXPECT_TRUE(convert.cmdGetStaffLink().commandText.isEmpty());  // row 8, never reached
    // Row 32 lies behind the failed row 7 and is complete all the same, because it is prepared in
    // a separate step.
    ASSERT_TRUE(state::engine().cmdGetCode);
    EXPECT_EQ(state::engine().cmdGetCode->parameters().size(), 3);

    // An unprepared command fails at the first parameter addressed by name.
    try {
        // The command of row 8 has no parameters, so the lookup by name has to throw; FAIL() on
        // the next line catches the case where it does not.
        convert.cmdGetStaffLink().setValue("SUBDIV", "01");
        FAIL() << "no error";
    } catch (const AppError &error) {
        // 3265 is ADO's error number for an item that is not found in a collection.
        EXPECT_EQ(error.number(), 3265);
    }
}

// Row 32 is one of the program-wide commands. A failure there leaves bCommandsPrepared unset, in
// contrast to a failure at row 7, so the next call repeats the preparation.
TEST(PrepareCommands, FailureOfProgramWideCommandsLeavesFlagOff)
{
    ScriptedPrompt prompt;
    // Here the box shows the text of the error itself, with a title and the critical icon.
    prompt.expect({"Preparation failure of row 32", "Подготовка комманд", PromptIcon::Critical,
                   PromptButtons::Ok}, PromptAnswer::Ok);
    state::engine().objConvert = std::make_shared<cConvert>();
    {
        ScopedPrepareFault fault(32);
        PrepareConvertOnce();
    }
    // Checked before the second attempt, so the one expected box is known to belong to the failed
    // call.
    prompt.verifyDone();
    EXPECT_FALSE(state::engine().bCommandsPrepared);

    // The next schema prepares again.
    PrepareConvertOnce();
    // The fault ended with the block above, so this attempt succeeds and sets the flag.
    EXPECT_TRUE(state::engine().bCommandsPrepared);
    // Three parameters as documented, so the attempt that failed left nothing behind that would be
    // added to these.
    EXPECT_EQ(state::engine().cmdGetCode->parameters().size(), 3);
}
