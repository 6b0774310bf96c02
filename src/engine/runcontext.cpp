#include "engine/runcontext.h"

#include "platform/odbcconnection.h"

namespace engine {

namespace {

RunContext *&installed()
{
    static RunContext *context = nullptr;
    return context;
}

}  // namespace

void RunContext::Counting::countCommitted()
{
    // A row is written by what it wrote: one that wrote nothing is refused,
    // whatever its steps said.
    if (!rowWrote)
        ++counts.refused;
    else if (rowFailed)
        ++counts.partial;
    else
        ++counts.written;
    if (rowWrote && rowNotFound)
        ++counts.notFound;
    nextRow();
}

void RunContext::Counting::countAbsent()
{
    ++counts.refused;
    nextRow();
}

void RunContext::Counting::nextRow()
{
    rowFailed = false;
    rowWrote = false;
    rowNotFound = false;
    ++row;
}

void RunContext::startObject()
{
    counting = Counting();
    clearing = false;
    afterLastRow = false;
    lookups.reset();
    relation = RelationTally();
}

RowCounts RunContext::endCounts()
{
    // A row a failed step left unfinished when the routine ended: what it wrote
    // is committed with the routine's end.
    if (counting.rowFailed)
        counting.countCommitted();
    return counting.counts;
}

qint32 RunContext::rowInWork() const
{
    return counting.failedCommit > 0 ? counting.failedCommit : counting.row;
}

void RunContext::countRowLostWithConnection()
{
    // A row lost at its commit was counted there.
    if (counting.failedCommit == 0)
        counting.countAbsent();
}

RunContext &RunContext::current()
{
    if (RunContext *context = installed())
        return *context;
    static RunContext outsideRuns;
    return outsideRuns;
}

RunContext::Use::Use(RunContext &context) : m_previous(std::exchange(installed(), &context)) {}

RunContext::Use::~Use()
{
    installed() = m_previous;
}

}  // namespace engine
