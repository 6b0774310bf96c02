#include "engine/commitresolution.h"

#include "platform/odbcconnection.h"
#include "platform/recordset.h"
#include "schema/decl.h"

namespace engine {

CommitFate resolveUnansweredCommit(const platform::OdbcConnection &lost,
                                   const platform::SessionKey &session,
                                   const std::optional<CommitWitness> &witness)
{
    // A witness of no query only names what to look at.
    if (!witness || witness->query.isEmpty())
        return CommitFate::Unknown;
    try {
        const auto probe = lost.openAlike(state::connections().strDestPassword);
        // The lost session's commit may still be under way: it gets the command
        // time-out to end, then the session is ended, so nothing lands later.
        const bool over = session.known() && probe->endSession(session, lost.commandTimeout());
        const auto rows = platform::MemoryRecordset::readAll(
            *probe->openRecordset(witness->query, witness->params));
        const qint64 value = rows->eof() ? 0 : rows->value(0).toLongLong();
        if (witness->committedWhenZero ? value == 0 : value != 0)
            return CommitFate::Committed;
        return over && witness->showsAbsence ? CommitFate::Absent : CommitFate::Unknown;
    } catch (const std::exception &) {
        return CommitFate::Unknown;
    }
}

}  // namespace engine
