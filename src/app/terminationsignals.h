// SIGINT, SIGTERM and SIGHUP (Ctrl+C or a closed terminal) handed to the event
// loop: the handler only writes a byte into a pipe, and the loop calls received
// when it reads it. Once received has said the program is on its way out (true),
// a second signal ends it at once, by the signal's own default action; false
// (the program stays) lets the next signal be handed over again. The handlers
// stay until the object goes; then the defaults are back.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

class TerminationSignals final : public QObject {
public:
    explicit TerminationSignals(std::function<bool()> received, QObject *parent = nullptr);
    ~TerminationSignals() override;

    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // False when the pipe or a handler could not be set up (the signals then
    // keep their default action).
    bool installed() const { return m_installed; }

private:
    void readPipe();

    std::function<bool()> m_received;
    QSocketNotifier *m_notifier = nullptr;
    bool m_installed = false;
};
