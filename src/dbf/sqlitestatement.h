// A prepared SQLite statement owned by one holder and finalized when the holder
// goes (or is reset), so that no path out of a function leaks or forgets one.
#pragma once

#include <sqlite3.h>
#include <utility>

namespace platform {

class SqliteStatement {
public:
    SqliteStatement() = default;
    explicit SqliteStatement(sqlite3_stmt *stmt) : m_stmt(stmt) {}
    ~SqliteStatement() { sqlite3_finalize(m_stmt); }

    SqliteStatement(SqliteStatement &&other) noexcept : m_stmt(std::exchange(other.m_stmt, nullptr)) {}
    SqliteStatement &operator=(SqliteStatement &&other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_stmt, nullptr));
        return *this;
    }
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    sqlite3_stmt *get() const { return m_stmt; }
    explicit operator bool() const { return m_stmt != nullptr; }

    // Finalizes the statement held, if any, and holds stmt instead.
    void reset(sqlite3_stmt *stmt = nullptr) { sqlite3_finalize(std::exchange(m_stmt, stmt)); }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

}  // namespace platform
