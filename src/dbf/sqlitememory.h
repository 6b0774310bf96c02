#pragma once

namespace platform {

// Gives SQLite an allocator whose database pages sit in huge-page regions. Must run before
// SQLite is first used; returns false (and changes nothing) otherwise.
// Returns whether it is installed (the first call's answer on every call).
bool installSqliteMemory();

// Regions now held (each 32 MB of address space); 0 once every database is closed.
int sqliteMemoryRegions();

}  // namespace platform
