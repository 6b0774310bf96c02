/*
 * Carries a signal from its handler to the Qt event loop through file-wide state, a socket pair
 * and a flag. onSignal raises the flag and writes a byte; the notifier then runs readPipe, which
 * asks the callback and lowers the flag if it declines. An object made while another holds the
 * pair stays inert.
 */
#include "app/terminationsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The pipe's ends: the handler writes into [1], the event loop reads [0].
int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_received = 0;

// Only async-signal-safe calls here.
void onSignal(int number)
{
    if (g_received != 0) {
        // The second one ends the program now.
        ::signal(number, SIG_DFL);
        ::raise(number);
        // The raised signal stays blocked while its own handler runs, so the default action
        // strikes on this return.
        return;
    }
    g_received = 1;
    const int saved = errno;
    const char byte = char(number);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void restoreDefaults()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int number : kSignals)
        ::sigaction(number, &action, nullptr);
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<bool()> received, QObject *parent)
    : QObject(parent), m_received(std::move(received))
{
    if (g_pipe[0] >= 0)
        return;  // one at a time
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    // Must precede the handlers: a 1 left by an earlier object would make the first signal fatal.
    g_received = 0;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Reads and writes of the program go on when a signal comes between.
    action.sa_flags = SA_RESTART;
    m_installed = true;
    // sigaction stands left of &&, so a failure for SIGINT still lets SIGTERM and SIGHUP be set.
    for (int number : kSignals)
        m_installed = ::sigaction(number, &action, nullptr) == 0 && m_installed;
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    // Handlers go first, so none writes to a closed descriptor.
    restoreDefaults();
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void TerminationSignals::readPipe()
{
    char bytes[16];
    // Non-blocking: once drained, read gives -1 and the loop ends.
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    if (m_received && !m_received())
        g_received = 0;
}
