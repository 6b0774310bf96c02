#include "engine/runcontext.h"

#include "engine/cprotokol.h"
#include "engine/enginestate.h"
#include "platform/odbcconnection.h"

namespace engine {

cProtokol *heldProtocol()
{
    const auto &protocol = state::engine().objProtokol;
    return protocol && protocol->holdingLines() ? protocol.get() : nullptr;
}

void RunContext::startObject()
{
    counting = Counting();
    clearing = false;
    afterLastRow = false;
    beforeFirstRow = false;
    lookups.reset();
    relation = RelationTally();
}

RowCounts RunContext::endCounts()
{
    // A row a failed step left unfinished when the routine ended, where no
    // commit of its own ended it (endUnfinishedRow): what it wrote stays with
    // the routine's end.
    if (counting.rowFailed)
        endRow(CommitFate::Committed);
    return counting.counts;
}

qint32 RunContext::rowInWork() const
{
    return counting.failedCommit > 0 ? counting.failedCommit : counting.row;
}

void RunContext::endRow(CommitFate fate, const QString &unknownNote)
{
    RowCounts &counts = counting.counts;
    switch (fate) {
    case CommitFate::Committed:
        if (cProtokol *protocol = heldProtocol())
            protocol->releaseHeld();
        // A row is written by what it wrote: one that wrote nothing is refused,
        // whatever its steps said.
        if (!counting.rowWrote)
            ++counts.refused;
        else if (counting.rowFailed)
            ++counts.partial;
        else
            ++counts.written;
        if (counting.rowWrote && counting.rowNotFound)
            ++counts.notFound;
        break;
    case CommitFate::Absent:
        rollBackHeldLines();
        ++counts.refused;
        break;
    case CommitFate::Unknown:
        if (cProtokol *protocol = heldProtocol())
            protocol->releaseHeldRolledBack(unknownNote);
        ++counts.unknown;
        break;
    }
    counting.rowFailed = false;
    counting.rowWrote = false;
    if (counting.rowFound)
        ++counts.found;
    counting.rowNotFound = false;
    counting.rowFound = false;
    ++counting.row;
}

void RunContext::rollBackHeldLines() const
{
    cProtokol *protocol = heldProtocol();
    if (!protocol)
        return;
    if (clearing)
        protocol->releaseHeldRolledBack(
            QStringLiteral("!!! Очистка не выполнена: её изменения в приемнике не сохранены"));
    else if (beforeFirstRow || afterLastRow)
        protocol->releaseHeldRolledBack(
            QStringLiteral("!!! Изменения объекта вне записей в приемнике не сохранены"));
    else
        protocol->releaseHeldRolledBack(QStringLiteral("!!! Запись № ")
                                        + QString::number(rowInWork())
                                        + QStringLiteral(" отменена: её изменения в приемнике "
                                                         "не сохранены"));
}

void RunContext::endWithConnectionLost()
{
    rollBackHeldLines();
    // A clearing is the object's, no row's; so is its work before the first
    // row and after the last. A row lost at its commit was counted there.
    if (!clearing && !beforeFirstRow && !afterLastRow && counting.failedCommit == 0)
        endRow(CommitFate::Absent);
}

}  // namespace engine
