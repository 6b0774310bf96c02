#pragma once

namespace platform {

// Gives SQLite an allocator whose database pages sit in huge-page regions. Must run before
// SQLite is first used; returns false (and changes nothing) otherwise.
bool installSqliteMemory();

}  // namespace platform
