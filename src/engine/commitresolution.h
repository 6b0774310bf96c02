// A commit whose answer did not come is in doubt, not lost: the server may have
// committed it before the network or the time-out took the answer. The engine
// then opens a connection like the lost one (bounded by the command time-out),
// lets the lost session's commit finish or ends that session, and asks the
// destination the work's witness: one query of what the work wrote. Only the
// failure path pays for this; a commit that is answered costs nothing more.
#pragma once

#include "platform/sessionkey.h"

#include <QString>
#include <QVariantList>
#include <optional>

namespace platform { class OdbcConnection; }

namespace engine {

// What tells, after the fact, whether the open work was committed: a query of
// one number, non-zero when the work's write is there (zero when
// committedWhenZero: a deletion, a switch). Since the work commits whole, one
// write of it tells for all of it. check names what to look at for the operator;
// a witness without a query (a write whose key is not known) only names it.
// showsAbsence false: what it counts may be another writer's too, so a count
// that does not show the work tells nothing.
struct CommitWitness {
    QString query;
    QVariantList params;
    bool committedWhenZero = false;
    QString check;
    bool showsAbsence = true;
};

enum class CommitFate { Committed, Absent, Unknown };

// Finds out what became of the open work of lost, whose commit got no answer.
// session: the server's session of lost (id 0: unknown). Committed when the
// witness shows the write; Absent when it does not and the lost session is
// over (so its commit can no longer land); Unknown otherwise (no witness, no
// new connection, the lost session still there). Never throws.
CommitFate resolveUnansweredCommit(const platform::OdbcConnection &lost,
                                   const platform::SessionKey &session,
                                   const std::optional<CommitWitness> &witness);

}  // namespace engine
