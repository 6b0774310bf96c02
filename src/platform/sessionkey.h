// A server session as the engine names it to the server.
#pragma once

#include <QtGlobal>

namespace platform {

// A server session: its id and the moment it began, in milliseconds since
// 2000-01-01 as the server counts them (its clock, no time zone), so that a later
// session given the same id is never taken for it.
struct SessionKey {
    qint64 id = 0;  // 0: unknown
    qint64 started = 0;
    bool known() const { return id > 0; }
};

}  // namespace platform
