// One watchdog thread serves every watch; it looks at them four times a
// second. It is started on first use and never stopped.
#include "platform/answerwatch.h"

#include <QDir>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <memory>
#include <thread>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <sql.h>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// A cancel being sent on a thread of its own, so that a driver that blocks in
// it holds up neither the watchdog nor the other watches.
struct CancelCall {
    bool done = false;
};

// One registered connection. waiting, since and statement follow its calls; cancelled, cancelledAt
// and cancel follow the current time-out; fired is final, as nothing sets it back.
struct Watch {
    // Borrowed from the AnswerWatch, whose destructor removes the watch before its vector goes.
    const std::vector<WatchedSocket> *sockets = nullptr;
    int seconds = 0;
    bool fired = false;
    int waiting = 0;           // calls in progress
    Clock::time_point since {};  // when the outermost began
    bool serverCancels = false;  // CancelBy::Server
    const StatementHandle *statement = nullptr;  // of the innermost call that named one
    bool cancelled = false;    // the current call's statement was cancelled
    int waited = 0;            // the seconds the call was given before its sockets were shut
    Clock::time_point cancelledAt {};
    std::shared_ptr<CancelCall> cancel;  // the cancel being sent, if any
};

// A descriptor number is reused after a close; comparing the inode as well keeps a shutdown from
// hitting an unrelated socket.
bool sameSocket(const WatchedSocket &socket)
{
    struct stat info {};
    return ::fstat(socket.fd, &info) == 0 && S_ISSOCK(info.st_mode)
           && static_cast<unsigned long>(info.st_ino) == socket.inode;
}

class Watchdog {
public:
    static Watchdog &instance()
    {
        // Never destroyed: the detached thread may outlive static destruction.
        static Watchdog *watchdog = new Watchdog;
        return *watchdog;
    }

    unsigned long long add(const std::vector<WatchedSocket> *sockets, int seconds,
                           CancelBy cancelBy)
    {
        std::lock_guard lock(m_mutex);
        if (!m_started) {
            std::thread([this] { loop(); }).detach();
            m_started = true;
        }
        // Counting starts at 1, which leaves 0 free to mean no watch in AnswerWatch and Waiting.
        const unsigned long long id = ++m_next;
        Watch watch;
        watch.sockets = sockets;
        watch.seconds = seconds;
        watch.serverCancels = cancelBy == CancelBy::Server;
        m_watches.emplace(id, watch);
        // With no watches the loop sleeps without a time limit, so it has to be woken for the
        // first one.
        m_wake.notify_one();
        return id;
    }

    void remove(unsigned long long id)
    {
        std::lock_guard lock(m_mutex);
        m_watches.erase(id);
    }

    void setSeconds(unsigned long long id, int seconds)
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_watches.find(id); it != m_watches.end())
            it->second.seconds = seconds;
    }

    int seconds(unsigned long long id)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_watches.find(id);
        return it == m_watches.end() ? 0 : it->second.seconds;
    }

    // Gives the statement the watch named before this call.
    const StatementHandle *beginWaiting(unsigned long long id, const StatementHandle *statement)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_watches.find(id);
        if (it == m_watches.end())
            return nullptr;
        Watch &watch = it->second;
        // Only the outermost call starts the clock. With a 30-second limit, a nested call begun
        // after 20 seconds has 10 left, not a fresh 30.
        if (watch.waiting++ == 0) {
            watch.since = Clock::now();
            watch.cancelled = false;
        }
        const StatementHandle *outer = watch.statement;
        if (statement)
            watch.statement = statement;
        return outer;
    }

    // statement: the one this call named (null: none), outer: the one before it.
    void endWaiting(unsigned long long id, const StatementHandle *statement,
                    const StatementHandle *outer)
    {
        std::unique_lock lock(m_mutex);
        const auto it = m_watches.find(id);
        if (it == m_watches.end())
            return;
        Watch &watch = it->second;
        if (watch.waiting > 0)
            --watch.waiting;
        if (!statement)
            return;
        // Nested calls must end in reverse order of their start, or a pointer into a finished
        // Waiting would stay here.
        watch.statement = outer;
        // The statement's handle may be freed once this returns: a cancel still
        // being sent on it is let finish first, for as long as the server is given.
        if (const std::shared_ptr<CancelCall> cancel = watch.cancel) {
            // Six seconds from the start of the cancel, not from now; a finished cancel, or one
            // past that time, costs no wait. The wait releases the mutex, so watch is not used
            // after it: remove may erase the entry meanwhile.
            const Clock::time_point until = watch.cancelledAt
                + std::chrono::seconds(kCancelAnswerSeconds + 1);
            m_cancelDone.wait_until(lock, until, [&cancel] { return cancel->done; });
        }
    }

    int waited(unsigned long long id)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_watches.find(id);
        return it == m_watches.end() ? 0 : it->second.waited;
    }

    bool fired(unsigned long long id)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_watches.find(id);
        return it != m_watches.end() && it->second.fired;
    }

    // With CancelBy::Server the elapsed time is checked here as well: at a 30-second limit the
    // server's answer can arrive before the loop's next look, about a quarter second later. That
    // check holds only while a call is in progress, so ask before the Waiting ends.
    bool cancelled(unsigned long long id)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_watches.find(id);
        if (it == m_watches.end())
            return false;
        const Watch &watch = it->second;
        // The server's own limit may answer before the watch looked.
        return watch.cancelled
               || (watch.serverCancels && watch.waiting > 0 && watch.seconds > 0
                   && Clock::now() - watch.since >= std::chrono::seconds(watch.seconds));
    }

private:
    // The waiting call returns at once with a failure; it was given waited seconds.
    static void shutDown(Watch &watch, int waited)
    {
        for (const WatchedSocket &socket : *watch.sockets)
            if (sameSocket(socket))
                ::shutdown(socket.fd, SHUT_RDWR);
        watch.fired = true;
        watch.waited = waited;
    }

    // Called with m_mutex held. SQLCancel runs on the new thread without the lock, which is taken
    // afterwards just to report the end. The thread holds its own share of cancel, so the watch
    // may be erased before SQLCancel returns.
    void startCancel(Watch &watch, void *statement)
    {
        auto cancel = std::make_shared<CancelCall>();
        watch.cancel = cancel;
        watch.cancelled = true;
        watch.cancelledAt = Clock::now();
        std::thread([this, cancel, statement] {
            SQLCancel(static_cast<SQLHSTMT>(statement));
            std::lock_guard lock(m_mutex);
            cancel->done = true;
            m_cancelDone.notify_all();
        }).detach();
    }

    // m_mutex is held for a whole pass and released only inside the waits, so no watch is added,
    // changed or erased while the map is walked.
    void loop()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_watches.empty()) {
                m_wake.wait(lock);
                continue;
            }
            const Clock::time_point now = Clock::now();
            for (auto &[id, watch] : m_watches) {
                if (watch.fired || watch.seconds <= 0 || watch.waiting == 0)
                    continue;
                // With a 30-second limit and no answer, the cancel goes out at about 30 seconds
                // and the sockets are shut at about 35, which is also the figure recorded in
                // waited.
                if (watch.cancelled) {
                    // No answer to the cancel: the server or the network is gone.
                    if (now - watch.cancelledAt >= std::chrono::seconds(kCancelAnswerSeconds))
                        shutDown(watch, watch.seconds + kCancelAnswerSeconds);
                    continue;
                }
                if (now - watch.since < std::chrono::seconds(watch.seconds))
                    continue;
                if (watch.serverCancels) {
                    // The server stops the statement itself; its answer is awaited.
                    watch.cancelled = true;
                    watch.cancelledAt = now;
                    continue;
                }
                // The callable runs with m_mutex held, so it must not use a registered
                // AnswerWatch: the mutex is not recursive and the thread would block on itself. No
                // callable, an empty one and a null handle all lead to the shutdown.
                void *statement = watch.statement && *watch.statement ? (*watch.statement)()
                                                                       : nullptr;
                if (statement)
                    startCancel(watch, statement);
                else
                    shutDown(watch, watch.seconds);
            }
            // A time-out is thus noticed up to about a quarter second late; the notify in add only
            // shortens this pause.
            m_wake.wait_for(lock, std::chrono::milliseconds(250));
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_cancelDone;
    std::map<unsigned long long, Watch> m_watches;
    unsigned long long m_next = 0;
    bool m_started = false;
};

}  // namespace

std::set<int> openSockets()
{
    std::set<int> sockets;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // QDir::System is needed because sockets are not regular files and QDir::Files alone leaves
    // them out.
    for (const QString &entry : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int fd = entry.toInt(&ok);
        struct stat info {};
        if (ok && ::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode))
            sockets.insert(fd);
    }
    return sockets;
}

std::vector<WatchedSocket> watchedSockets(const std::set<int> &descriptors)
{
    std::vector<WatchedSocket> sockets;
    for (const int fd : descriptors) {
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode))
            sockets.push_back({fd, static_cast<unsigned long>(info.st_ino)});
    }
    return sockets;
}

void keepAlive(const WatchedSocket &socket, int seconds)
{
    if (seconds <= 0 || !sameSocket(socket))
        return;
    // The TCP options below have a meaning only for IPv4 and IPv6 sockets; a local Unix socket
    // ends here.
    int domain = 0;
    socklen_t length = sizeof domain;
    if (::getsockopt(socket.fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0
        || (domain != AF_INET && domain != AF_INET6))
        return;
    const int on = 1;
    const int idle = seconds;
    // For 30 seconds: first probe after 30, then every 10, so three unanswered probes end at 60,
    // the same as the 60000 milliseconds below. For 2 seconds the division would give 0, hence the
    // floor of 1.
    const int interval = seconds >= 3 ? seconds / 3 : 1;
    const int count = 3;
    const unsigned int unacknowledged = static_cast<unsigned int>(seconds) * 2000u;
    ::setsockopt(socket.fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(socket.fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(socket.fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(socket.fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    ::setsockopt(socket.fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledged,
                 sizeof unacknowledged);
}

// Without sockets nothing is registered and m_id stays 0: seconds() and waitedSeconds() then give
// 0, expired() and cancelled() false, and a Waiting does nothing. The watchdog keeps the address
// of m_sockets, which stays good because the class can be neither copied nor moved.
AnswerWatch::AnswerWatch(std::vector<WatchedSocket> sockets, int seconds, CancelBy cancelBy)
    : m_sockets(std::move(sockets))
{
    if (!m_sockets.empty())
        m_id = Watchdog::instance().add(&m_sockets, seconds, cancelBy);
}

AnswerWatch::~AnswerWatch()
{
    if (m_id)
        Watchdog::instance().remove(m_id);
}

// Applies to a call already waiting too, since the loop compares with the current value: lowering
// 60 to 10 after 20 seconds makes the call overdue at the next look.
void AnswerWatch::setSeconds(int seconds)
{
    if (m_id)
        Watchdog::instance().setSeconds(m_id, seconds);
}

int AnswerWatch::seconds() const
{
    return m_id ? Watchdog::instance().seconds(m_id) : 0;
}

bool AnswerWatch::expired() const
{
    return m_id && Watchdog::instance().fired(m_id);
}

int AnswerWatch::waitedSeconds() const
{
    return m_id ? Watchdog::instance().waited(m_id) : 0;
}

bool AnswerWatch::cancelled() const
{
    return m_id && Watchdog::instance().cancelled(m_id);
}

// m_statement is filled before its address is handed out; the address stays good because a Waiting
// cannot be copied or moved.
AnswerWatch::Waiting::Waiting(const AnswerWatch *watch, StatementHandle statement)
    : m_statement(std::move(statement))
{
    if (watch && watch->m_id) {
        m_id = watch->m_id;
        m_outer = Watchdog::instance().beginWaiting(m_id, m_statement ? &m_statement : nullptr);
    }
}

AnswerWatch::Waiting::~Waiting()
{
    if (m_id)
        Watchdog::instance().endWaiting(m_id, m_statement ? &m_statement : nullptr, m_outer);
}

QString cancelledText(int seconds)
{
    return QStringLiteral("Время ожидания команды истекло (%1 сек.)").arg(seconds);
}

QString timedOutText(int seconds)
{
    return QStringLiteral("Сервер не ответил за %1 сек.: время ожидания команды истекло, "
                          "соединение закрыто")
        .arg(seconds);
}

}  // namespace platform
