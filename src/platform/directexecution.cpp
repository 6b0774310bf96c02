// The state of a DirectExecution is the thread's own: the wrappers act only on
// the statement handle prepared on the same thread while one lives, so no lock
// is needed and statements of other threads pass through untouched.
#include "platform/directexecution.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <dlfcn.h>
#include <vector>

namespace platform {

namespace {

struct Deferred {
    SQLHSTMT statement = nullptr;   // the statement whose preparing was skipped
    std::vector<SQLWCHAR> text;     // its text, without a terminator
    Deferred *enclosing = nullptr;  // the one this replaced on the thread
};

thread_local Deferred *current = nullptr;

template <typename Function>
Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

DirectExecution::DirectExecution()
{
    auto *state = new Deferred;
    state->enclosing = current;
    current = state;
}

DirectExecution::~DirectExecution()
{
    Deferred *state = current;
    current = state->enclosing;
    delete state;
}

}  // namespace platform

// The driver manager's entry points, wrapped. Exported from every program that
// links this unit (see CMakeLists.txt), so the Qt driver plugin calls these.
extern "C" SQLRETURN SQL_API SQLPrepareW(SQLHSTMT statement, SQLWCHAR *text, SQLINTEGER length)
{
    using Function = SQLRETURN(SQL_API *)(SQLHSTMT, SQLWCHAR *, SQLINTEGER);
    static const auto real = platform::next<Function>("SQLPrepareW");
    platform::Deferred *state = platform::current;
    if (!state || !statement || !text || (state->statement && state->statement != statement))
        return real(statement, text, length);
    // Prepared afresh on the same handle: the earlier text is replaced.
    SQLINTEGER size = length;
    if (size == SQL_NTS) {
        size = 0;
        while (text[size] != 0)
            ++size;
    }
    if (size < 0)
        return real(statement, text, length);
    state->statement = statement;
    state->text.assign(text, text + size);
    return SQL_SUCCESS;
}

extern "C" SQLRETURN SQL_API SQLExecute(SQLHSTMT statement)
{
    using Function = SQLRETURN(SQL_API *)(SQLHSTMT);
    using Direct = SQLRETURN(SQL_API *)(SQLHSTMT, SQLWCHAR *, SQLINTEGER);
    static const auto real = platform::next<Function>("SQLExecute");
    static const auto direct = platform::next<Direct>("SQLExecDirectW");
    platform::Deferred *state = platform::current;
    if (!state || !statement || state->statement != statement)
        return real(statement);
    // The bound values stay bound: they go with the statement text.
    return direct(statement, state->text.data(), SQLINTEGER(state->text.size()));
}
