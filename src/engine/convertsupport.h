// Small helpers shared by the conversion routines and look-ups. What belongs to
// the run of the object in work (the row transactions, the protocol lines of a
// lost row) is handed to them as the RunContext the driver handed the routine.
#pragma once

#include "engine/commitresolution.h"
#include "platform/apperror.h"
#include "platform/command.h"
#include "platform/fieldvalues.h"
#include "platform/recordset.h"

#include <QString>
#include <exception>
#include <functional>

namespace engine {

class RunContext;

// Adds a line to the run protocol (objProtokol), when there is one, unless the
// lines of run's lost row are passed over (muteLostRow).
void protocolLine(const RunContext &run, const QString &text, bool newArticle = false);

// Commits what was written since the last commit (a clearing, say), inside
// RowTransactions; nothing outside. Throws platform::ConnectionLostError when the
// connection is gone. A commit the server refuses is logged and shown (the writes
// are gone, what follows gets a transaction of its own), and gives false.
bool commitRow(RunContext &run);

// Commits an object's clearing inside RowTransactions, proved as every commit
// is. A commit the server refused throws AppError (the clearing is gone); a lost
// connection throws platform::ConnectionLostError.
void commitClearing(RunContext &run);
// Rolls an object's failed clearing back whole. Throws
// platform::ConnectionLostError when the connection is gone.
void rollBackClearing(RunContext &run);

// The commit at the end of a source row: commits what the row wrote as
// commitRow does, the message naming the row ("записи № N"). False when the
// server refused the commit. The row itself ends with RunContext::endRow.
bool commitRowEnd(RunContext &run);

// What a commit saves, in the words its outcome is told with.
struct CommitSubject {
    QString saved;     // "запись № 9 сохранена"
    QString notSaved;  // "запись № 9 не сохранена"
    QString unknown;   // "не известно, сохранена ли запись № 9"
};

// A commit whose answer did not come, resolved (commitresolution.h): the
// connection is lost all the same, fate says what the destination holds, and
// note is the protocol line for the work's held lines (empty when committed).
class CommitUnanswered : public platform::ConnectionLostError {
public:
    CommitUnanswered(QString description, CommitFate fate, QString note)
        : platform::ConnectionLostError(std::move(description)), m_fate(fate),
          m_note(std::move(note))
    {
    }
    CommitFate fate() const { return m_fate; }
    const QString &note() const { return m_note; }

private:
    CommitFate m_fate;
    QString m_note;
};

// Gives the open work of the row transactions its witness, unless it has one:
// the work commits whole, so one write of it tells for all of it. No round trip.
void witnessWork(RunContext &run, CommitWitness witness);

// The witness of a row written to table with the key link in its column LINK;
// check names the row as "запись <shown> с LINK = <link>".
CommitWitness linkWitness(const QString &table, const QString &shown, qint64 link);

// Commits the work done after an object's last row, proved as a row's commit
// is; subject names it. A row the routine left unfinished (an answer No) is
// committed first, on its own, and ends by that commit (endUnfinishedRow). A
// lost commit throws CommitUnanswered (or ConnectionLostError when it was not
// sent), a refused one AppError.
void commitAfterLastRow(RunContext &run, const CommitSubject &subject);

// Commits the object's own work before its first row (the triggers of a table
// switched off), proved like the work after the last row; no row counts by it.
// Throws as commitAfterLastRow does.
void commitBeforeFirstRow(RunContext &run, const CommitSubject &subject);

// Commits what the row in work wrote, proved, and ends the row by what became
// of the commit (RunContext::endRow); a lost or refused commit leaves the row's
// number as the one in work for the message. True when the row is committed.
// ended, when given, learns the row's fate as soon as it is known, also when
// the commit throws.
bool commitAndEndRow(RunContext &run, const std::function<void(CommitFate)> &ended = {});

// The routine ended inside a row (an answer No): that row's writes are
// committed on their own and the row ends by that commit, so that whatever
// the routine commits afterwards carries none of them. Nothing when no row is
// unfinished or no row transaction is in force.
void endUnfinishedRow(RunContext &run);

// While it lives, the destination's writes are committed row by row (by
// finishRow and commitRow) in the row transaction of run instead of statement
// by statement, so a lost connection or a killed program never leaves half a row. Going away, it
// commits what is left and turns autocommit back on.
//
// On SQL Server an error can end the whole transaction (XACT_ABORT, conversion
// errors, deadlocks, errors in triggers): after a failed step the routines ask
// rowTransactionEnded(). A row whose transaction the server ended is lost: none
// of its writes stays, its later steps are passed over and any statement of it
// is refused before it is sent, until the row ends; the next row runs in a
// transaction of its own.
class RowTransactions {
public:
    explicit RowTransactions(RunContext &run);
    ~RowTransactions();
    // The routine has returned: what is left open is committed and proved as
    // the work after the last row. Throws as commitAfterLastRow does.
    void finish();
    RowTransactions(const RowTransactions &) = delete;
    RowTransactions &operator=(const RowTransactions &) = delete;

private:
    RunContext &m_run;
    bool m_finished = false;  // the work after the last row was committed
};

// Inside a catch handler: lets a lost connection pass on (rethrows it), so that
// no trap goes on, or asks, after the connection is gone.
void passLostConnection(const std::exception &error);

// After a failed step inside RowTransactions: true when the server has ended the
// row's transaction (the row is then lost, see RowTransactions). Asks the
// server once per failure; false on PostgreSQL, where a failed statement is
// undone alone. Throws platform::ConnectionLostError when the server cannot be
// asked.
bool rowTransactionEnded(RunContext &run);
// True while the current row is lost.
bool rowLost(const RunContext &run);
// After the failure that lost the row is reported: the row's later lines
// (headings of steps that are passed over) are not written until it ends.
void muteLostRow(RunContext &run);
// The routine ends inside a lost row: what it does from now on is sent again
// (into the transaction already open for the next row).
void endLostRow(RunContext &run);
// The failure that lost the row, its text followed by the row's number.
platform::AppError rowLostError(const RunContext &run, const std::exception &error);

// The command, given the destination connection current now.
platform::Command &onDestination(platform::Command &cmd);

// The destination connection (cnnDest); a missing or closed one is a failure.
platform::Connection &destination();

// Leading and trailing blanks removed (blanks only).
using platform::blanksTrimmed;
using platform::trailingBlanksTrimmed;

// A recordset value as text, the way the routines read keys and names: Null
// is a failure (invalid use of Null).
QString valueText(const QVariant &value);

// Column c of the current row as text, the way valueText reads it; a failure
// names the column.
QString columnText(const platform::Recordset &rec, int c);

// Column c of the current row; a column the recordset does not have is the
// subscript error.
platform::Field columnField(const platform::Recordset &rec, int c);
QVariant columnValue(const platform::Recordset &rec, int c);

// A value as text for a protocol line: Null gives empty text.
QString shownText(const QVariant &value);

}  // namespace engine
