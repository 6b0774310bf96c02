// The server part's procedures on the PostgreSQL destination, called through the
// engine's prepared commands exactly as the conversion routines call them: inputs by
// name, outputs read back by name, wherever they stand in the parameter list; and
// statements as text, whose one-off runs with values answer and fail as prepared ones.
#include "engine/cconvert.h"
#include "engine/enginestate.h"
#include "engine/preparecommands.h"
#include "platform/apperror.h"
#include "schema/decl.h"
#include "scratchdestination.h"
#include "statementoutcome.h"
#include "testutil.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Runs the server procedures through the engine's Command objects on a scratch PostgreSQL
// destination, and checks both the outputs read back and the rows left in the tables. SetUp()
// makes the scratch destination current before the engine prepares its commands. A test then takes
// a command from convert(), fills and executes it with run(), and compares its outputs with what
// scalar() reads by plain SQL. A command keeps its parameter values between runs, so many second
// runs name just the inputs that change. Several tests count whole tables or read their first row,
// so they need a destination that holds no such rows yet.
class DestinationContract : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP leaves SetUp() at once and the test body is not run, so nothing below may be
        // needed for a clean skip.
        if (!dest.available())
            GTEST_SKIP() << dest.skipReason().toStdString();
        // This has to come before PrepareConvertOnce() and the tests. run() sends commands over
        // state::connections().cnnDest while scalar() asks dest.connection, and the checks mean
        // something only if both reach the same database.
        dest.makeCurrent();
        state::engine().objConvert = std::make_shared<cConvert>();
        PrepareConvertOnce();
        // A fatal failure in SetUp() also keeps the test body from running, so no test works with
        // unprepared commands.
        ASSERT_TRUE(state::engine().bCommandsPrepared);
    }

    // Dereferences the object SetUp() has just put into the engine state, so it is valid only
    // after SetUp() got past its skip. References to its commands must not be kept beyond the
    // test.
    cConvert &convert() { return *state::engine().objConvert; }

    // Sets the connection as every use does, then the inputs, and executes.
    Command &run(Command &cmd, const QList<std::pair<QString, QVariant>> &inputs)
    {
        // Inputs left out of the list keep the value of the last run, and an empty list repeats
        // the last call as it was. The result is cmd itself, not a copy: the next run of the same
        // command replaces the outputs, so read them first.
        cmd.activeConnection = state::connections().cnnDest;
        for (const auto &[name, value] : inputs)
            cmd.setValue(name, value);
        cmd.execute();
        return cmd;
    }

    // Gives the first column of the first row, with params filling the question marks in order. No
    // row gives an invalid QVariant, whose toInt() is 0, so a check against 0 cannot tell a
    // missing row from a stored zero.
    QVariant scalar(const QString &sql, const QVariantList &params = {})
    {
        auto rs = dest.connection->openRecordset(sql, params);
        return rs->eof() ? QVariant() : rs->value(0);
    }

    // Adds one dictionary record through the procedure and returns its LINK output. The start date
    // goes in as day.month.year text and the invalid QVariant sends the end date as Null, which
    // leaves the record open-ended.
    int addRecord(const QString &dictionary, const QString &code, const QString &name)
    {
        Command &cmd = run(convert().cmdInsertToDiction(),
                           {{"NAME", name}, {"OBJECT", dictionary}, {"CODE", code},
                            {"BEGINDATE", QString("01.01.2024")}, {"ENDDATE", QVariant()}});
        return cmd.value("LINK").toInt();
    }

    ScratchDestination dest;
};

}  // namespace

TEST_F(DestinationContract, InsertToDictionGivesTheNewLink)
{
    const int first = addRecord("REF_POST", "01", "Бухгалтер");
    const int second = addRecord("REF_POST", "02", "Кассир");
    EXPECT_GT(first, 0);
    // Later records get greater links, so the second link can neither repeat the first nor be a
    // stale output of the first call.
    EXPECT_GT(second, first);
    EXPECT_EQ(scalar("SELECT name FROM diction WHERE link = ?", {first}).toString(), "Бухгалтер");
    // The caller names the dictionary by its code, but the table stores a number: REF_POST becomes
    // 100.
    EXPECT_EQ(scalar("SELECT object FROM diction WHERE link = ?", {first}).toInt(), 100);
    EXPECT_EQ(scalar("SELECT begindate FROM diction WHERE link = ?", {first}).toDate(),
              QDate(2024, 1, 1));

    // An unknown dictionary is refused by the server, and the failure reaches the caller;
    // the failed call leaves no LINK of the earlier one to be read.
    Command &cmd = convert().cmdInsertToDiction();
    // Makes sure the command still holds the link of the last good call. Without that, the Null
    // check after the failure would pass even if nothing had been cleared.
    ASSERT_EQ(cmd.value("LINK").toInt(), second);
    // Only the dictionary changes. Name, code and dates stay those of the second record, so the
    // refusal can come from nothing else.
    cmd.setValue("OBJECT", "NO_SUCH_DICTION");
    EXPECT_THROW(cmd.execute(), AppError);
    EXPECT_TRUE(isNullValue(cmd.value("LINK")));
}

TEST_F(DestinationContract, DictionAppAndLookUpByField)
{
    const int record = addRecord("REF_POST", "07", "Экономист");
    run(convert().cmdInsertToDictionApp(),
        {{"LINK_UP", record}, {"OBJECT", "REF_POST_SHORT"}, {"VALUE", "Эк."}});
    EXPECT_EQ(scalar("SELECT value FROM diction_app WHERE link_up = ? AND object = 102", {record})
                  .toString(), "Эк.");

    // The same look-up runs three ways. With FIELDCODE set, LINK_CODE is matched against that
    // additional value, here the short name. With FIELDCODE empty it is matched against the
    // record's own code, \"07\". Code \"99\" belongs to no record and gives no positive link.
    Command &lookUp = convert().cmdGeDictionLink();
    run(lookUp, {{"OBJECTCODE", "REF_POST"}, {"LINK_CODE", "Эк."}, {"FIELDCODE", "REF_POST_SHORT"}});
    EXPECT_EQ(lookUp.value("LINK").toInt(), record);
    run(lookUp, {{"OBJECTCODE", "REF_POST"}, {"LINK_CODE", "07"}, {"FIELDCODE", ""}});
    EXPECT_EQ(lookUp.value("LINK").toInt(), record);
    run(lookUp, {{"OBJECTCODE", "REF_POST"}, {"LINK_CODE", "99"}, {"FIELDCODE", ""}});
    EXPECT_LE(lookUp.value("LINK").toInt(), 0);
}

TEST_F(DestinationContract, KeyMapRowsComeBackInInsertionOrder)
{
    Command &collation = convert().cmdInsertCollation();
    // The links are deliberately unsorted: an answer ordered by link would be 377, 501, 912 and
    // fail the comparison below.
    const int links[] = {501, 377, 912};
    for (int link : links)
        run(collation, {{"LINK", link}, {"OBJECT", "REF_POST"}, {"FIELDCODE1", "CODE"},
                        {"FIELDNEWVALUE", "5"}, {"FIELDORIGVALUE1", "5"}, {"FIELDCODE2", ""},
                        {"FIELDORIGVALUE2", ""}, {"I_OBJECT", "Должности"}});
    // Differs from the rows above only in its link and in I_OBJECT, so it shows that the look-up
    // filters by I_OBJECT: 600 must not turn up among the links found.
    run(collation, {{"LINK", 600}, {"OBJECT", "REF_POST"}, {"FIELDCODE1", "CODE"},
                    {"FIELDNEWVALUE", "5"}, {"FIELDORIGVALUE1", "5"}, {"FIELDCODE2", ""},
                    {"FIELDORIGVALUE2", ""}, {"I_OBJECT", "Другой объект"}});

    // This procedure answers with rows instead of outputs, so the inputs are set by hand and
    // openRecordset() is called where run() would call execute().
    Command &primary = convert().cmdGetPrimaryLink();
    primary.activeConnection = state::connections().cnnDest;
    primary.setValue("OBJECT", "REF_POST");
    primary.setValue("FIELDORIGVALUE1", "5");
    primary.setValue("FIELDORIGVALUE2", "");
    primary.setValue("I_OBJECT", "Должности");
    auto rows = primary.openRecordset();
    ASSERT_GE(rows->indexOf("LINK"), 0);
    QList<int> found;
    for (; !rows->eof(); rows->moveNext())
        found << rows->value("LINK").toInt();
    EXPECT_EQ(found, QList<int>({501, 377, 912}));

    // The other three inputs stay as set. No key-map row has the original value 6, and the answer
    // is then an empty recordset, not an error.
    primary.setValue("FIELDORIGVALUE1", "6");
    EXPECT_TRUE(primary.openRecordset()->eof());
}

TEST_F(DestinationContract, FindEmployeeAndAddEmployee)
{
    Command &find = convert().cmdFindEmployee();
    // Looks before adding: the number must be unknown now, so that the match found later can only
    // come from the employee added in between.
    run(find, {{"ORGLINK", 1}, {"TABNUM", "1234"}});
    EXPECT_LE(find.value("EMPLLINK").toInt(), 0);

    // LINK_EMPL stands first.
    Command &add = run(convert().cmdAddEmpl(),
                       {{"TAB_NUM", "1234"}, {"FM", "Иванов"}, {"IM", "Иван"}, {"OT", "Иванович"}});
    const int employee = add.value("LINK_EMPL").toInt();
    EXPECT_GT(employee, 0);
    run(find, {{"ORGLINK", 1}, {"TABNUM", "1234"}});
    EXPECT_EQ(find.value("EMPLLINK").toInt(), employee);

    // Takes no inputs. The answer 1 is the same number the look-ups above pass as ORGLINK.
    Command &own = run(convert().cmdMySelfDepartemnt(), {});
    EXPECT_EQ(own.value("RES").toInt(), 1);
}

TEST_F(DestinationContract, DictionReferences)
{
    const int post = addRecord("REF_POST", "01", "Бухгалтер");
    const int kind = addRecord("REF_SUBDIV_KIND", "K1", "Отдел");
    // Both links are given here, so the reference is written straight from them. Above zero in RES
    // means that something was written.
    Command &ref = run(convert().cmdAddDictionRef(),
                       {{"LINK_PRIMARY", post}, {"LINK_FOREIGN", kind},
                        {"OBJECT", "REF_POST_CATEGORY"}, {"DICTIONCODE", "REF_SUBDIV_KIND"},
                        {"FKVALUE", "K1"}});
    EXPECT_GT(ref.value("RES").toInt(), 0);
    EXPECT_EQ(scalar("SELECT link_foreign FROM diction_ref WHERE link_primary = ?", {post}).toInt(),
              kind);
    // LINK_FOREIGN 0: the record of dictionary DICTIONCODE whose code is FKVALUE;
    // a code that dictionary does not hold writes nothing.
    dest.connection->execute("DELETE FROM diction_ref");
    // OBJECT and DICTIONCODE are still those of the first run. The table was emptied just before,
    // so the count of 0 speaks for this call alone.
    run(ref, {{"LINK_PRIMARY", post}, {"LINK_FOREIGN", 0}, {"FKVALUE", "K7"}});
    EXPECT_LE(ref.value("RES").toInt(), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM diction_ref").toInt(), 0);
    run(ref, {{"LINK_PRIMARY", post}, {"LINK_FOREIGN", 0}, {"FKVALUE", "K1"}});
    EXPECT_GT(ref.value("RES").toInt(), 0);
    EXPECT_EQ(scalar("SELECT link_foreign FROM diction_ref WHERE link_primary = ?", {post}).toInt(),
              kind);
    // Swapped, the existing record is the referencing one.
    run(ref, {{"LINK_PRIMARY", 0}, {"LINK_FOREIGN", post}, {"FKVALUE", "K1"}});
    EXPECT_GT(ref.value("RES").toInt(), 0);
    // The roles have changed places: the record found by code K1 is now the primary side and the
    // post the foreign one, so the query starts from kind.
    EXPECT_EQ(scalar("SELECT link_foreign FROM diction_ref WHERE link_primary = ?", {kind}).toInt(),
              post);
    // Both sides existing records: nothing to write.
    run(ref, {{"LINK_PRIMARY", 0}, {"LINK_FOREIGN", -1}, {"FKVALUE", "K1"}});
    EXPECT_LE(ref.value("RES").toInt(), 0);
}

TEST_F(DestinationContract, StaffScheduleAndStaffCell)
{
    Command &staff = run(convert().cmdInsertToStaff(),
                         {{"SUBDIV", "010"}, {"SUBDIVNAME", "Бухгалтерия"}, {"POST", "005"},
                          {"POSTNAME", "Бухгалтер"}, {"OKLAD", 15000.5}, {"ETS", 10},
                          {"NUM_STAKE", 1.5}, {"DATE_BEGIN", QString("01.02.2024")},
                          {"DATE_END", QVariant()}});
    // Here 0 is the good result, unlike the reference procedure, where a positive RES means
    // success.
    EXPECT_EQ(staff.value("RES").toInt(), 0);
    EXPECT_DOUBLE_EQ(scalar("SELECT oklad FROM staff_head").toDouble(), 15000.5);

    // STAFF_LINK stands first; codes arrive as whole numbers.
    Command &cell = run(convert().cmdGetStaffLink(),
                        {{"SUBDIV", 10}, {"POST", 5}, {"OKLAD", 15000.5},
                         {"DATE_BEGIN", QDate(2024, 3, 1)}});
    // Subdivision 10 and post 5 must find the row stored as \"010\" and \"005\", so leading zeros
    // do not count. The date, 1 March 2024, lies after the start on 1 February, and the row has no
    // end date.
    EXPECT_EQ(cell.value("STAFF_LINK").toInt(), scalar("SELECT link FROM staff_head").toInt());
    // Only the subdivision changes, and with no matching row the link is below 1.
    run(cell, {{"SUBDIV", 11}});
    EXPECT_LT(cell.value("STAFF_LINK").toInt(), 1);

    Command &staffRef = run(convert().cmdAddStaffDictionRef(),
                            {{"ORGID", "1"}, {"OTDID", "010"}, {"DOLID", "005"}, {"FKVALUE", "K1"},
                             {"FKCODE", "REF_POST_CATEGORY"}, {"DICTIONCODE", "REF_SUBDIV_KIND"},
                             {"USETABLE", 0}});
    // Checks only that the output came back with a value, not which one.
    EXPECT_TRUE(staffRef.value("RES").isValid());
}

TEST_F(DestinationContract, TableLinkByKeyColumns)
{
    dest.connection->execute("INSERT INTO pays (code, name) VALUES ('P1', 'Оклад'), ('P2', 'Премия')");
    Command &table = convert().cmdGetTableLink();
    // The key is given as column name, value and type. The value travels as text and F_TYPE1 tells
    // how to compare it; the table and column names may be in upper case although the table was
    // written as pays.
    run(table, {{"TABLE_NAME", "PAYS"}, {"F_NAME1", "CODE"}, {"F_VAL1", "P2"}, {"F_TYPE1", adVarChar}});
    EXPECT_EQ(table.value("LINK").toInt(), scalar("SELECT link FROM pays WHERE code = 'P2'").toInt());
    // A value with a quote is a value, not statement text.
    run(table, {{"F_VAL1", "P2' OR '1'='1"}});
    // Pasted into the statement, this text would make the condition true for every row and give a
    // positive link. As a plain value it equals no code.
    EXPECT_LE(table.value("LINK").toInt(), 0);
    // The same procedure can search by the link column itself: the text \"1\" is compared as an
    // integer and finds the first row of the table.
    run(table, {{"F_NAME1", "LINK"}, {"F_VAL1", "1"}, {"F_TYPE1", adInteger}});
    EXPECT_EQ(table.value("LINK").toInt(), 1);
}

TEST_F(DestinationContract, ChartOfAccountsAndBalances)
{
    run(convert().cmdInsertAccount(),
        {{"CODE", "2011"}, {"OBJECT_TASK", "ZENTRA"}, {"NAME", "Денежные средства"},
         {"OBJECT_TYPE", "A"}, {"KSU", 1}, {"ORDERS", 1}, {"ZABALANS", 0}, {"AP1", "REF_KOSGU"},
         {"AP2", ""}, {"AP3", ""}, {"AP4", ""}, {"AP5", ""}, {"AP6", ""}, {"AP7", ""}});
    Command &attribute = run(convert().cmdInsertAccount1(), {{"SBS", "2011"}, {"CODE", "KPS"}});
    EXPECT_NE(attribute.value("RES").toInt(), 0);
    run(attribute, {{"SBS", "9999"}});
    // For an account that is not in the chart the attribute call reports 0, while the balance call
    // below reports -1 for the same case.
    EXPECT_EQ(attribute.value("RES").toInt(), 0);

    Command &saldo = convert().cmdAddSaldo();
    // RES has three outcomes, tried in turn: -1 for an unknown account, 0 when the account exists
    // but all amounts are zero, and a positive number once a balance is written.
    run(saldo, {{"SBS", "9999"}, {"RESTDATE", "01.01.2024"}, {"SUM_D", 10}, {"SUM_K", 0},
                {"KOL", 0}, {"DOS", 0}});
    EXPECT_EQ(saldo.value("RES").toInt(), -1);
    run(saldo, {{"SBS", "2011"}, {"SUM_D", 0}});
    EXPECT_EQ(saldo.value("RES").toInt(), 0);
    run(saldo, {{"SBS", "2011"}, {"SUM_D", 1234.567}, {"KOL", 2.5}});
    EXPECT_GT(saldo.value("RES").toInt(), 0);
    // 1234.567 is stored rounded to two decimals. Comparing as text also catches extra digits that
    // a comparison of doubles might let through.
    EXPECT_EQ(scalar("SELECT sum_d FROM saldo").toString(), "1234.57");
}

TEST_F(DestinationContract, PostingsWithDocumentAndAnalytics)
{
    Command &doc = run(convert().cmdGetBuhDoc(),
                       {{"CNUMBER", "15"}, {"CDATE", QDate(2024, 2, 1)}, {"OBJECT", "DOCUMENTS_OPER"},
                        {"CDATEPROV", QDate(2024, 2, 1)}});
    const int document = doc.value("DOCLINK").toInt();
    EXPECT_GT(document, 0);
    // Repeats the call with the same number, dates and object. The existing document must be found
    // again, not a second one created.
    run(doc, {});
    EXPECT_EQ(doc.value("DOCLINK").toInt(), document);

    Command &prov = run(convert().cmdAddProv(),
                        {{"DOCLINKUP", document}, {"NAMEOPER", "Начислено"}, {"SUMMA", 100.25},
                         {"QUANTITY", 1}, {"STORNO", 0}, {"DEBIT", "40120211"}, {"OSGU_D", "211"},
                         {"CREDIT", "30211730"}, {"OSGU_K", "730"}, {"ECON_OPER", "01"},
                         {"NAMEPROV", "Зарплата"}});
    const int posting = prov.value("PROVLINK").toInt();
    EXPECT_GT(posting, 0);
    EXPECT_EQ(scalar("SELECT object FROM g_prov WHERE link = ?", {posting}).toInt(), 3);
    run(convert().cmdAddProvAP(),
        {{"PROVLINKUP", posting}, {"DICTIONCODE", "REF_KOSGU"}, {"DB_KT", 1}, {"DICTIONLINK", 5}});
    // One analytic row hangs on the posting by its link, so the link that came back as an output
    // is usable as an input of the next procedure.
    EXPECT_EQ(scalar("SELECT count(*) FROM g_prov_ap WHERE prov_link = ?", {posting}).toInt(), 1);
}

TEST_F(DestinationContract, OrderHeaderOutputsStandFirst)
{
    Command &doc = run(convert().cmdMakeDoc(),
                       {{"TABLE_NAME", "ITEM_MOVE"}, {"TYPE", 1}, {"NUMBER", "12-к"},
                        {"DATE", QDate(2024, 4, 1)}, {"TAB_NUM", "777"},
                        {"IM_DATE", QDate(2024, 4, 2)}, {"COMMENT", "Прием"}});
    const int header = doc.value("LINK").toInt();
    EXPECT_GT(header, 0);
    EXPECT_EQ(doc.value("RES_TYPE").toInt(), 1);
    // Only TYPE changes from 1 to 3. The different LINK and the RES_TYPE of 0 show that both
    // leading outputs are replaced by the second call, not left over from the first.
    run(doc, {{"TYPE", 3}});
    EXPECT_NE(doc.value("LINK").toInt(), header);
    EXPECT_EQ(doc.value("RES_TYPE").toInt(), 0);

    // Goes through the engine's own method instead of a bare command, so the only evidence is the
    // row it leaves in orders.
    convert().MakeOrder("ORDER_DOC", 1, "5", "02.05.2024", 0, "FACE", "x", "VAL");
    EXPECT_EQ(scalar("SELECT count(*) FROM orders WHERE number = '5'").toInt(), 1);
}

TEST_F(DestinationContract, ProgramWideCommandsOutputLast)
{
    addRecord("REF_POST", "12", "Юрист");
    Command &code = *state::engine().cmdGetCode;
    // Code 13 is free and comes back unchanged. Code 12 is taken by the record added above, so the
    // next run answers with the following free one, again 13.
    run(code, {{"CODE", "13"}, {"OBJECTCODE", "REF_POST"}});
    EXPECT_EQ(code.value("NewCode").toString(), "13");
    run(code, {{"CODE", "12"}});
    EXPECT_EQ(code.value("NewCode").toString(), "13");

    Command &property = *state::engine().cmdGetPropertyValue;
    run(property, {{"CODE", "12"}, {"OBJECTCODE", "REF_POST_SHORT"}});
    // The record with code 12 was given no short name, and a missing property reads as empty text
    // rather than failing.
    EXPECT_EQ(property.value("VALUE").toString(), "");
}

TEST_F(DestinationContract, ValueLongerThanParameterIsRefusedBeforeSending)
{
    Command &cmd = convert().cmdInsertToDiction();
    cmd.activeConnection = state::connections().cnnDest;
    cmd.setValue("NAME", "Х");
    cmd.setValue("OBJECT", "REF_POST");
    // 21 characters are more than the parameter was declared to hold. The empty table checked
    // below shows that the value was not cut to fit and stored.
    cmd.setValue("CODE", QString(21, QLatin1Char('1')));
    EXPECT_THROW(cmd.execute(), AppError);
    EXPECT_EQ(scalar("SELECT count(*) FROM diction").toInt(), 0);
}

TEST_F(DestinationContract, ListProceduresAsStatementText)
{
    const DestDialect &dialect = dest.connection->dialect();
    // The second argument is the number of placeholders the dialect writes into the call, so it
    // must equal the number of values passed with it: 1 here, 0 or 2 further down.
    auto list = dest.connection->openRecordset(dialect.procedureStatement("os_SelectDictionList", 1),
                                               {"CATALOG_DICTION_KADR"});
    QStringList codes;
    for (; !list->eof(); list->moveNext())
        codes << list->value("CODE").toString();
    // The lists are compared with their order, so the procedure must return the dictionaries in
    // this sequence, not just the right set.
    EXPECT_EQ(codes, QStringList({"REF_POST", "REF_SUBDIV_KIND", "REF_SUBDIV"}));
    ASSERT_GE(list->indexOf("LINK"), 0);

    auto faces = dest.connection->openRecordset(dialect.procedureStatement("os_FaceMapObjects", 0));
    ASSERT_FALSE(faces->eof());
    EXPECT_GE(faces->indexOf("PRIZNAK"), 0);

    auto osgu = dest.connection->openRecordset(dialect.procedureStatement("dbo.os_GetOSGU", 1),
                                               {"20111000"});
    ASSERT_FALSE(osgu->eof());
    EXPECT_EQ(osgu->value(0).toString(), "211");
    auto econ = dest.connection->openRecordset(dialect.procedureStatement("dbo.os_GetEconOper", 2),
                                               {"40120211", "30211730"});
    ASSERT_FALSE(econ->eof());
    EXPECT_EQ(econ->value(0).toString(), "01");

    // Run for its effect alone: the event is checked in the table, where the second value is the
    // object's name.
    dest.connection->execute(dialect.procedureStatement("WF_GENERATEEVENT", 2),
                             {"Конвертирование", "Должности"});
    EXPECT_EQ(scalar("SELECT object_name FROM wf_events").toString(), "Должности");
}

TEST_F(DestinationContract, ClosedConnectionFailsTheCall)
{
    dest.connection->close();
    Command &cmd = convert().cmdMySelfDepartemnt();
    // The closed connection is assigned explicitly, so the failure belongs to executing on it and
    // not to a command that has no connection at all.
    cmd.activeConnection = dest.connection;
    try {
        cmd.execute();
        FAIL() << "executed";
    } catch (const AppError &error) {
        // Callers can tell this failure by its number, so the number is checked and not only the
        // type of the exception.
        EXPECT_EQ(error.number(), 3709);
    }
}

// Outputs are bound where they stand: first, in the middle and last, of every type.
TEST_F(DestinationContract, OutputsInAnyPositionComeBack)
{
    // Inputs and outputs alternate, and the names differ from those of the command below (p_first
    // against FIRST). The two lists therefore have to agree in order, not in names.
    dest.connection->execute(
        "CREATE FUNCTION t_positions(OUT p_first integer, p_a integer, OUT p_middle varchar, "
        "p_b numeric, OUT p_flag smallint, p_c timestamp, OUT p_last varchar) "
        "LANGUAGE plpgsql AS $$ BEGIN p_first := p_a + 1; "
        "p_middle := CAST(p_b AS text); p_flag := 7; p_last := to_char(p_c, 'DD.MM.YYYY'); "
        "END $$");
    Command cmd;
    cmd.commandText = "t_positions";
    cmd.commandType = adCmdStoredProc;
    cmd.append("FIRST", adInteger, adParamOutput, 0);
    cmd.append("A", adInteger, adParamInput, 0);
    cmd.append("MIDDLE", adVarChar, adParamOutput, 40);
    // Precision 10 and scale 2 are applied on the client side: the function's p_b is a plain
    // numeric, yet 3.14159 comes back as 3.14.
    cmd.append("B", adNumeric, adParamInput, 0, 10, 2);
    cmd.append("FLAG", adSmallInt, adParamOutput, 0);
    cmd.append("C", adDate, adParamInput, 0);
    cmd.append("LAST", adVarChar, adParamOutput, 10);
    // The date is given as year-month-day text for a date parameter, and the function formats it
    // back as 29.02.2024, which shows it arrived as a real date.
    run(cmd, {{"A", 41}, {"B", 3.14159}, {"C", QString("2024-02-29")}});
    EXPECT_EQ(cmd.value("FIRST").toInt(), 42);
    EXPECT_EQ(cmd.value("MIDDLE").toString(), "3.14");
    EXPECT_EQ(cmd.value("FLAG").toInt(), 7);
    EXPECT_EQ(cmd.value("LAST").toString(), "29.02.2024");
}

// Direct statements: rows-affected counts, and the accounts load's trigger switch as the
// dialect writes it.
TEST_F(DestinationContract, StatementsGiveRowsAffectedAndSwitchTriggers)
{
    const DestDialect &dialect = dest.connection->dialect();
    EXPECT_EQ(dest.connection->execute(
                  "INSERT INTO s_accounts (code, name) VALUES ('1', 'a'), ('2', 'b'), ('3', 'c')"),
              3);
    // The insert does not name the column changed, so a value in it comes from the trigger. This
    // is the baseline for the Null expected once triggers are off.
    EXPECT_FALSE(scalar("SELECT changed FROM s_accounts WHERE code = '1'").isNull());
    dest.connection->execute(dialect.triggerSwitch("S_ACCOUNTS", false));
    dest.connection->execute("INSERT INTO s_accounts (code, name) VALUES ('4', 'd')");
    EXPECT_TRUE(scalar("SELECT changed FROM s_accounts WHERE code = '4'").isNull());
    dest.connection->execute(dialect.triggerSwitch("S_ACCOUNTS", true));
    // Three rows from the first insert and one from the second make 4. Deleting again affects 0
    // rows, which is a normal result and not an error.
    EXPECT_EQ(dest.connection->execute("DELETE FROM S_ACCOUNTS"), 4);
    EXPECT_EQ(dest.connection->execute("DELETE FROM S_ACCOUNTS"), 0);
}

// A one-off statement with values answers (values and their types, rows affected)
// and fails as the same statement prepared and then executed: on PostgreSQL the
// server types its parameters (run directly, psqlODBC would type them by the values
// bound: the last two cases would fail). A lost session is a lost connection.
TEST_F(DestinationContract, OneOffStatementsAnswerAndFailAsPreparedOnes)
{
    OdbcConnection &cnn = *dest.connection;
    // Rebuilds the table before each of the two runs of a case. Otherwise the insert of key 3
    // would succeed the first time and hit a duplicate key the second, and the outcomes would
    // differ for the wrong reason.
    const auto seed = [&] {
        cnn.execute("DROP TABLE IF EXISTS one_off");
        cnn.execute("CREATE TABLE one_off (n int PRIMARY KEY, t varchar(10), d date, "
                    "x numeric(12, 2))");
        cnn.execute("INSERT INTO one_off VALUES (1, 'а', '2024-02-29', 1.5), (2, 'б', NULL, NULL)");
    };
    struct Case {
        const char *label;
        StatementCase statement;
        // Equal outcomes alone would also pass if both ways failed alike, so each case names text
        // that its expected answer or error must contain.
        QString shows;  // a part of the outcome
    };
    const Case cases[] = {
        {"a look-up", {"SELECT n, t, d, x FROM one_off WHERE t = ?", {QStringLiteral("а")}, true},
         "QDate=2024-02-29"},
        {"typed values",
         {"SELECT ? + 1 AS a, ? AS b, ? AS c, ? AS d",
          {41, QStringLiteral("текст"), QDate(2024, 3, 1), 2.25}, true},
         "=42"},
        {"a Null",
         {"SELECT count(*) FROM one_off WHERE d IS NOT DISTINCT FROM ?",
          {QVariant(QMetaType::fromType<QDate>())}, true},
         "=1"},
        {"an insert",
         {"INSERT INTO one_off VALUES (?, ?, ?, ?)",
          {3, QStringLiteral("в"), QDate(2024, 3, 1), 1.25}, false},
         "1"},
        {"an update of no row",
         {"UPDATE one_off SET t = ? WHERE n = ?", {QStringLiteral("г"), 99}, false}, "0"},
        {"a duplicate key",
         {"INSERT INTO one_off (n, t) VALUES (?, ?)", {1, QStringLiteral("а")}, false},
         "one_off_pkey"},
        {"a value of another type",
         {"SELECT n FROM one_off WHERE n = ?::int", {QStringLiteral("abc")}, true}, "abc"},
        {"an unknown column", {"SELECT missing FROM one_off WHERE n = ?", {1}, true}, "missing"},
        {"a Null of no type",
         {"INSERT INTO one_off (n, x) VALUES (?, ?)", {5, QVariant()}, false}, "1"},
        {"a number looked up in a text column",
         {"SELECT n FROM one_off WHERE t = ?", {7}, true}, "n:"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        seed();
        const QString prepared = preparedOutcome(cnn.database(), c.statement);
        seed();
        const QString direct = oneOffOutcome(cnn, c.statement);
        EXPECT_EQ(direct, prepared);
        EXPECT_TRUE(direct.contains(c.shows)) << direct.toStdString();
    }

    // The session ended by the server: the next one-off statement finds it lost.
    const QString pid = cnn.openRecordset("SELECT pg_backend_pid()")->value(0).toString();
    // A second connection ends the session, so cnn has no sign of it until it sends its next
    // statement.
    dest.openAnother()->execute("SELECT pg_terminate_backend(?)", {pid.toInt()});
    EXPECT_THROW(cnn.execute("INSERT INTO one_off (n) VALUES (?)", {4}), ConnectionLostError);
}
