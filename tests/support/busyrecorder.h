// Records the wait pointer's steps: "on" and "off" in the order the code
// turned it on and off. Installed for its lifetime.
#pragma once

#include "platform/busy.h"

#include <QStringList>

class BusyRecorder final : public platform::BusyIndicator {
public:
    BusyRecorder() : m_previous(platform::setBusyIndicator(this)) {}
    ~BusyRecorder() override { platform::setBusyIndicator(m_previous); }
    BusyRecorder(const BusyRecorder &) = delete;
    BusyRecorder &operator=(const BusyRecorder &) = delete;

    void busyOn() override { events << QStringLiteral("on"); }
    void busyOff() override { events << QStringLiteral("off"); }

    QStringList events;

private:
    platform::BusyIndicator *m_previous;
};
