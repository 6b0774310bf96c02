// The wait pointer of long steps (connecting, creating a schema file, running
// a script, the wizard's table work). The core marks such a step with a
// BusyScope; the windows install an indicator that shows Qt's wait cursor,
// tests install a recorder. Until one is installed nothing is shown.
#pragma once

namespace platform {

class BusyIndicator {
public:
    virtual ~BusyIndicator() = default;
    // A step begins; steps may nest. Every busyOn is followed by one busyOff.
    virtual void busyOn() = 0;
    virtual void busyOff() = 0;
};

// Installs an indicator (not owned) and returns the previous one; nullptr
// restores the silent default.
BusyIndicator *setBusyIndicator(BusyIndicator *indicator);

// Busy for its lifetime: on when made, off when left, also by an exception.
// The indicator of the moment the scope was made is the one turned off.
class BusyScope {
public:
    BusyScope();
    ~BusyScope();
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    BusyIndicator *m_indicator;
};

}  // namespace platform
