/*
 * One process-wide pointer holds the current indicator; each scope copies it, so an installed
 * indicator must outlive the scopes that took it.
 */
#include "platform/busy.h"

namespace platform {

namespace {

BusyIndicator *currentIndicator = nullptr;

}  // namespace

BusyIndicator *setBusyIndicator(BusyIndicator *indicator)
{
    BusyIndicator *previous = currentIndicator;
    currentIndicator = indicator;
    return previous;
}

BusyScope::BusyScope() : m_indicator(currentIndicator)
{
    if (m_indicator)
        m_indicator->busyOn();
}

BusyScope::~BusyScope()
{
    if (m_indicator)
        m_indicator->busyOff();
}

}  // namespace platform
