// The commit proof and the driver manager wrappers that feed it. The wrappers
// find the driver manager's own functions with dlsym(RTLD_NEXT) and keep, under
// one mutex, the connection of every live statement handle and a failure counter
// per watched connection.
#include "platform/commitproof.h"

#include <sql.h>
#include <sqlext.h>

#include <dlfcn.h>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace platform {

namespace {

using Counter = std::shared_ptr<std::atomic<std::uint64_t>>;

class Registry {
public:
    void noteStatement(void *statement, void *connection)
    {
        const std::lock_guard lock(m_mutex);
        m_owners[statement] = connection;
    }

    // The connection a statement was allocated on; the statement is forgotten.
    void *takeStatement(void *statement)
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_owners.find(statement);
        if (found == m_owners.end())
            return nullptr;
        void *connection = found->second;
        m_owners.erase(found);
        return connection;
    }

    void noteFailure(void *connection)
    {
        Counter counter;
        {
            const std::lock_guard lock(m_mutex);
            const auto found = m_counters.find(connection);
            if (found == m_counters.end())
                return;
            counter = found->second;
        }
        counter->fetch_add(1);
    }

    // A connection handle freed: its statements went with it.
    void forgetConnection(void *connection)
    {
        const std::lock_guard lock(m_mutex);
        std::erase_if(m_owners, [&](const auto &entry) { return entry.second == connection; });
    }

    Counter watch(void *connection)
    {
        const std::lock_guard lock(m_mutex);
        Counter &counter = m_counters[connection];
        if (!counter)
            counter = std::make_shared<std::atomic<std::uint64_t>>(0);
        return counter;
    }

    void unwatch(void *connection, const Counter &counter)
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_counters.find(connection);
        // Another proof of the same handle may still hold it.
        if (found != m_counters.end() && found->second == counter && counter.use_count() <= 2)
            m_counters.erase(found);
    }

private:
    std::mutex m_mutex;
    std::unordered_map<void *, void *> m_owners;
    std::unordered_map<void *, Counter> m_counters;
};

Registry &registry()
{
    static Registry *instance = new Registry;  // outlives every static handle's free
    return *instance;
}

template <typename Function>
Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

CommitProof::CommitProof(void *connectionHandle)
    : m_connection(connectionHandle), m_failures(registry().watch(connectionHandle))
{
    m_seen = m_failures->load();
}

CommitProof::~CommitProof()
{
    registry().unwatch(m_connection, m_failures);
}

void CommitProof::restart()
{
    m_seen = m_failures->load();
}

bool CommitProof::freeFailed() const
{
    return m_failures->load() != m_seen;
}

bool CommitProof::takeFreeFailed()
{
    const std::uint64_t now = m_failures->load();
    return std::exchange(m_seen, now) != now;
}

bool CommitProof::watching()
{
    return dlsym(RTLD_DEFAULT, "SQLFreeHandle") == reinterpret_cast<void *>(&::SQLFreeHandle)
           && dlsym(RTLD_DEFAULT, "SQLAllocHandle") == reinterpret_cast<void *>(&::SQLAllocHandle);
}

}  // namespace platform

// The driver manager's entry points, wrapped. Exported from every program that
// links this unit (see CMakeLists.txt), so the Qt driver plugin calls these.
extern "C" SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE *output)
{
    using Function = SQLRETURN(SQL_API *)(SQLSMALLINT, SQLHANDLE, SQLHANDLE *);
    static const auto real = platform::next<Function>("SQLAllocHandle");
    const SQLRETURN result = real(type, input, output);
    if (type == SQL_HANDLE_STMT && SQL_SUCCEEDED(result) && output && *output)
        platform::registry().noteStatement(*output, input);
    return result;
}

extern "C" SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle)
{
    using Function = SQLRETURN(SQL_API *)(SQLSMALLINT, SQLHANDLE);
    static const auto real = platform::next<Function>("SQLFreeHandle");
    if (type == SQL_HANDLE_DBC)
        platform::registry().forgetConnection(handle);
    if (type != SQL_HANDLE_STMT)
        return real(type, handle);
    void *connection = platform::registry().takeStatement(handle);
    const SQLRETURN result = real(type, handle);
    if (!SQL_SUCCEEDED(result) && connection)
        platform::registry().noteFailure(connection);
    return result;
}
