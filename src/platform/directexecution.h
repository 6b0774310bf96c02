// One-off statements with parameters as one request.
//
// Qt's ODBC driver runs a statement with bound values as SQLPrepare and then
// SQLExecute; FreeTDS turns that into a prepare-and-execute call followed by an
// unprepare call when the statement is let go: two requests for a statement that
// runs once. While a DirectExecution lives on a thread, the first statement that
// Qt prepares there is not prepared: its text is kept, the values are bound as
// usual, and its execution is SQLExecDirect of that text with those values (one
// sp_executesql call through FreeTDS, its parameters declared as for the prepared
// call). Results, diagnostics and the statement handle are the driver's as they
// were, so the recordset, the error checks, the answer watch and the commit proof
// read them unchanged. Used on SQL Server only (connection.cpp).
//
// The driver manager's SQLPrepareW and SQLExecute are wrapped for this in
// directexecution.cpp, exported from every program as the commit proof's
// wrappers are (commitproof.h). Where they are not in effect the statement is
// prepared and executed as before.
#pragma once

namespace platform {

class DirectExecution {
public:
    DirectExecution();
    ~DirectExecution();
    DirectExecution(const DirectExecution &) = delete;
    DirectExecution &operator=(const DirectExecution &) = delete;
};

}  // namespace platform
