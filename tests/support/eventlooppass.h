// Calls check once on every pass of the event loop (every doEvents of a run)
// until it gives true.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <functional>

class EveryEventLoopPass final : public QObject {
public:
    explicit EveryEventLoopPass(std::function<bool()> check) : m_check(std::move(check))
    {
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        // Posted again from here, it waits for the next pass.
        if (!m_check())
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        return true;
    }

private:
    std::function<bool()> m_check;
};
