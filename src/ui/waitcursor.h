// The windows' wait pointer: each busy step pushes Qt's wait cursor onto the
// application's override-cursor stack and pops exactly that one again, so
// cursors set by other owners stay as they were.
#pragma once

#include "platform/busy.h"

class WaitCursorIndicator final : public platform::BusyIndicator {
public:
    void busyOn() override;
    void busyOff() override;
};
