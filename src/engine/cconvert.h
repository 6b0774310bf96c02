// The conversion engine object (one instance, objConvert): its statement
// buffer and its thirty stored-procedure commands, prepared once per program
// run (PrepareCommand), and the conversion operations. The conversion
// routines and look-ups are added beside this file (cconvert_*.cpp), each in
// its own file.
//
// Using a command, everywhere the same way:
//     auto &cmd = cmdInsertToDiction();
//     cmd.activeConnection = state::connections().cnnDest;
//     cmd.setValue("NAME", ...);              // inputs by name, values as read
//     cmd.execute();                          // or openRecordset() for rows
//     cmd.value("LINK");                      // outputs by name
// A command that was never prepared fails (error 3265) at the first parameter
// addressed by name.
//
// The conversion routines and RelateObjects follow the contract in
// progressport.h; the run driver calls a routine once it has its row
// {kind, mode, name, member} in the table kRoutines of conversiondispatch.cpp.
//
// The run of the object in work (engine::RunContext) is handed to cConvert for
// the call of a routine (Handing, made by the dispatch): the routines and
// look-ups read it as run() and hand it on to every step they call. A routine
// or look-up called with none handed (a test, a tool) makes one of its own for
// the call (RunForCall); nothing of it outlives the call.
#pragma once

#include "engine/progressport.h"  // the conversion routine contract
#include "platform/command.h"

#include <QString>
#include <array>
#include <memory>

class cIObject;
class ProcBar;
namespace platform { class Recordset; }
namespace engine { class RunContext; }

class cConvert {
public:
    cConvert() = default;
    cConvert(const cConvert &) = delete;
    cConvert &operator=(const cConvert &) = delete;

    // The run of the object in work, handed for the call in work.
    engine::RunContext &run() { return *m_run; }

    // While it lives, run is handed to the routines and look-ups called on
    // convert (the one handed before comes back after).
    class Handing {
    public:
        Handing(cConvert &convert, engine::RunContext &run);
        ~Handing();
        Handing(const Handing &) = delete;
        Handing &operator=(const Handing &) = delete;

    private:
        cConvert &m_convert;
        engine::RunContext *m_previous;
    };

    // The engine's statement buffer.
    QString strConvSQL;

    // Builds the thirty commands in catalogue order; on a failure shows
    // "Сбой при подготовке комманд к серверу" and stops there.
    void PrepareCommand();

    // Executes os_MakeOrder with the eight values; no error trap.
    void MakeOrder(const QString &strDocObject, qint32 lngOrgLink, const QString &strDocNum,
                   const QString &strDocDate, qint32 lngFaceLink, const QString &strFaceObject,
                   const QString &strValue, const QString &strValueObject);

    // Dictionary conversion, modes 0 and 1 (cconvert_diction.cpp), and update
    // mode (cconvert_update.cpp).
    void ConvertToDiction(platform::Recordset &rec, const cIObject &iObject, ProcBar &ProcBar);
    void UpdateDiction(platform::Recordset &rec, const cIObject &iObject, ProcBar &ProcBar);

    // Staff schedule through os_InsertToStaff (cconvert_staff.cpp).
    void ConvertToStaff(platform::Recordset &rec, const cIObject &iObject, ProcBar &ProcBar);
    // Personnel orders: headers through os_MakeDoc, rows of the item table
    // (cconvert_orders.cpp).
    void ConvertToDoc(platform::Recordset &rec, const cIObject &iObject, ProcBar &ProcBar);
    // Payroll tables, row by row into the table of the item code (cconvert_payroll.cpp).
    void ConvertToZTax(platform::Recordset &rec, const cIObject &iObject, ProcBar &ProcBar);

    // Realises one diagram relation over the left object's rows (relations.cpp).
    void RelateObjects(platform::Recordset &rec, const cIObject &obj1, const cIObject &obj2,
                       const QString &nObjectGroup1, const QString &nObjectGroup2, qint16 nFK,
                       qint16 nPK, ProcBar &ProcBar);

    // Destination link look-ups (linklookups.cpp). 0 stands for no record.
    // GetLinkForKey hands the key-map rows to rec (positioned on the first) when
    // the key is known, and leaves rec alone otherwise.
    qint32 GetLinkForKey(const QString &cCODE, const QString &strObject, const QString &cCODE2,
                         const QString &cObjectName, std::unique_ptr<platform::Recordset> &rec);
    qint32 FindEmpl(qint32 nOrgValue, const QString &strTN, qint32 LINK);
    qint32 GetFromDICTION(const QString &cCODE, const QString &strObject,
                          const QString &strFieldCode);
    // sourceColumn: the source column of strValue, named when its value is refused.
    qint32 GetLinkFromSQLTable(const QString &strValue, const QString &strTable,
                               qint16 nFieldNum, const QString &strFKCode,
                               const QString &sourceColumn = QString());
    // The same with the key column named rather than placed (found by name).
    qint32 GetLinkFromSQLTable(const QString &strValue, const QString &strTable,
                               const QString &keyColumn, const QString &strFKCode,
                               const QString &sourceColumn = QString());
    qint32 OurDepartment();

    // Conversion routines of the chart of accounts (cconvert_accounts.cpp), SQL
    // Server tables (cconvert_sqltables.cpp), postings (cconvert_postings.cpp)
    // and account balances (cconvert_rest.cpp).
    void ConvertToAccounts(platform::Recordset &rec, const cIObject &iObject, ProcBar &ProcBar);
    void ConvertToSQL(platform::Recordset &rec, const cIObject &iObject, ProcBar &ProcBar);
    void ConvertToGProv(platform::Recordset &rec, const cIObject &iObject, ProcBar &ProcBar);
    void ConvertToSaldo(platform::Recordset &rec, const cIObject &iObject, ProcBar &ProcBar);

    // The command of catalogue row 1..30.
    platform::Command &command(int row) { return m_commands.at(row - 1); }

    platform::Command &cmdInsertToDiction() { return command(1); }
    platform::Command &cmdInsertToDictionApp() { return command(2); }
    platform::Command &cmdAddEmpl() { return command(3); }
    platform::Command &cmdAddDictionRef() { return command(4); }
    platform::Command &cmdAddStaffDictionRef() { return command(5); }
    platform::Command &cmdGeDictionLink() { return command(6); }
    platform::Command &cmdInsertToStaff() { return command(7); }
    platform::Command &cmdGetStaffLink() { return command(8); }
    platform::Command &cmdGetTableLink() { return command(9); }
    platform::Command &cmdGetFaceLink() { return command(10); }
    platform::Command &cmdFindEmployee() { return command(11); }
    platform::Command &cmdInsertToFaceMapApp() { return command(12); }
    platform::Command &cmdAddFaceMapDictionRef() { return command(13); }
    platform::Command &cmdInsertCollation() { return command(14); }
    platform::Command &cmdGetPrimaryLink() { return command(15); }
    platform::Command &cmdInsertAccount() { return command(16); }
    platform::Command &cmdInsertAccount1() { return command(17); }
    platform::Command &cmdMakeOrder() { return command(18); }
    platform::Command &cmdInsertZTax() { return command(19); }
    platform::Command &cmdGetBuhDoc() { return command(20); }
    platform::Command &cmdAddProv() { return command(21); }
    platform::Command &cmdAddProvAP() { return command(22); }
    platform::Command &cmdAddProvFKR() { return command(23); }
    platform::Command &cmdAddProvDate() { return command(24); }
    platform::Command &cmdAddSaldo() { return command(25); }
    platform::Command &cmdAddRest1_App() { return command(26); }
    platform::Command &cmdAddRestFKR() { return command(27); }
    platform::Command &cmdAddRestData() { return command(28); }
    platform::Command &cmdMakeDoc() { return command(29); }
    platform::Command &cmdMySelfDepartemnt() { return command(30); }

private:
    // The key column of an SQL-table look-up: by its position or by its name.
    struct KeyColumn {
        enum { ByOrder, ByName } by;
        QString name;
        qint16 order;
    };
    qint32 linkFromSqlTable(const QString &strValue, const QString &strTable,
                            const KeyColumn &keyColumn, const QString &strFKCode,
                            const QString &sourceColumn);

    void RelateDiction(platform::Recordset &rec, const cIObject &obj1, const cIObject &obj2,
                       qint16 nFK, qint16 nPK, ProcBar &ProcBar);
    void RelateStaff(platform::Recordset &rec, const cIObject &obj1, const cIObject &obj2,
                     qint16 nFK, qint16 nPK, ProcBar &ProcBar);

    // A routine or look-up called with no run handed: a run of its own for the
    // call, handed while it lives.
    class RunForCall {
    public:
        explicit RunForCall(cConvert &convert);
        ~RunForCall();
        RunForCall(const RunForCall &) = delete;
        RunForCall &operator=(const RunForCall &) = delete;

    private:
        cConvert &m_convert;
        std::unique_ptr<engine::RunContext> m_own;
    };

    std::array<platform::Command, 30> m_commands;
    engine::RunContext *m_run = nullptr;  // handed for the call in work
};

namespace engine {
// Test seam: the preparation of catalogue row n (1..32) fails; 0 turns it off.
// Returns the row it replaces.
int setPrepareFaultRow(int row);
// Throws when the fault row is the given row.
void checkPrepareFault(int row);
// Builds one command from its catalogue row (1..32): text, type, parameters,
// starting from no parameters.
void prepareFromCatalogue(platform::Command &command, int row);
}  // namespace engine
