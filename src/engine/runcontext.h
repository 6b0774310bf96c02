// The run of the object (or relation) in work: its row transaction, its row
// counts, whether its clearing is in work, what its look-ups remembered, and
// the check made at the end of every row. The run driver keeps one and hands it
// to the routine it calls (CallConversionRoutine, CallRelateObjects hand it to
// cConvert for the call, cConvert::Handing); the routine hands it on to every
// step, look-up and relation helper it calls, as their RunContext & parameter.
// Nothing reaches it otherwise: a test, a bench or a tool that calls a routine
// makes one of its own and hands it in the same way. The protocol lines of the
// row in work are held by the protocol (cProtokol::holdLines) and written or
// rolled back at the row's end, endRow, the one place where a row ends.
#pragma once

#include "engine/commitresolution.h"
#include "engine/relationtally.h"
#include "platform/sessionkey.h"

#include <QHash>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

class cProtokol;
namespace platform { class OdbcConnection; }

namespace engine {

// The rows of the object in work, counted by what each row wrote (every routine
// notes its writes): written when it wrote and no step failed, written in part
// when a step failed beside a write that stayed, and refused when nothing of it
// stayed (nothing written, a procedure's failure code, a row lost with its
// transaction or the connection).
struct RowCounts {
    qint32 written = 0;
    qint32 partial = 0;
    qint32 refused = 0;
    qint32 notFound = 0;  // rows written without a reference whose value was not found
    qint32 found = 0;     // rows in which a reference was found by its value
    qint32 unknown = 0;   // rows whose commit got no answer and could not be checked
};

class RunContext {
public:
    // The row transactions in force: the connection whose writes they hold
    // open (none outside), whether the server has ended the current row's
    // transaction, whether the lost row's later lines are
    // passed over, the server's session and what tells whether the
    // open work was committed should its commit get no answer.
    struct RowTransaction {
        std::shared_ptr<platform::OdbcConnection> connection;
        bool lost = false;
        bool muted = false;
        platform::SessionKey session;
        std::optional<CommitWitness> witness;
        quint64 sentAtCommit = 0;  // requests the connection had sent at the last commit
    };

    // The counting of the rows (done by endRow).
    struct Counting {
        RowCounts counts;
        qint32 row = 1;            // the row in work
        qint32 failedCommit = 0;   // the row whose commit failed last, 0: none
        bool rowFailed = false;    // a step of the row in work failed
        bool rowWrote = false;     // a write of the row in work was done
        bool rowNotFound = false;  // a reference of the row in work was not found
        bool rowFound = false;     // a reference of the row in work was found
    };

    RowTransaction transaction;
    Counting counting;
    bool clearing = false;  // the object's clearing is in work (left set when it is lost)
    bool afterLastRow = false;  // the work after the object's last row is in work
    bool beforeFirstRow = false;  // the object's work before its first row is in work
    // While a routine converts the object: what the look-ups asked of the
    // destination that depends only on the referenced object (a key field's
    // code, a table's key column), by question; none outside.
    std::optional<QHash<QString, QString>> lookups;
    RelationTally relation;  // what the relation routine in work came to
    std::function<void()> rowEndCheck;  // at the end of every row; may throw to end the routine

    // A new object: counts, clearing and transaction state start afresh.
    void startObject();
    // The counts, the row a failed step left unfinished counted with them.
    RowCounts endCounts();
    // The number of the source row in work (from 1); after a failed commit, the
    // row whose commit failed.
    qint32 rowInWork() const;

    // The one end of the row in work, whatever ends it (its commit, a failure
    // that ends the routine, a lost connection), by what the destination holds
    // of it: committed, its held lines are written and it counts by what it
    // wrote; absent, its lines are written as rolled back and it is refused;
    // not known, its lines are written as rolled back followed by unknownNote
    // and it counts as unknown. The next row is then in work.
    void endRow(CommitFate fate, const QString &unknownNote = QString());
    // Writes the held protocol lines of the row (or the clearing) in work as
    // rolled back: its writes went with its transaction.
    void rollBackHeldLines() const;
    // The connection was lost with the work in work: the lines held for it are
    // rolled back, and a row in work (not the clearing or the work before the
    // first row or after the last) ends absent, once (a row lost at its commit
    // ended there).
    void endWithConnectionLost();
};

// The run protocol (objProtokol) while it holds the lines of the row (or the
// clearing) in work; none otherwise.
cProtokol *heldProtocol();

}  // namespace engine
