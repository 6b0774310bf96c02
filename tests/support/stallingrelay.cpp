/*
 * Puts a TCP relay between ODBC clients and the PostgreSQL test server, so that a test can delay
 * the traffic or freeze it with the sockets still open. The first relay makes listener() open a
 * loopback port and write a copy of odbc.ini with a data source that leads there. Each
 * StallingRelay forks a child that runs relayLoop() on that shared port. Commands go to the child
 * over the control pipe, and a one-byte answer on the ack pipe tells that they took effect.
 * Killing the child ends its connections, while the listening socket stays open in the test
 * process for the next relay.
 */
#include "stallingrelay.h"

#include "testutil.h"

#include <QFile>
#include <QList>
#include <QPair>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The [dsn] section of an odbc.ini as key=value lines.
QList<QPair<QString, QString>> dsnSection(const QString &iniPath, const QString &dsn)
{
    QList<QPair<QString, QString>> result;
    QFile file(iniPath);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    bool inside = false;
    for (const QString &raw : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Cuts off both brackets: "[test]" has 6 characters, so mid(1, 4) gives "test".
            inside = line.mid(1, line.size() - 2).compare(dsn, Qt::CaseInsensitive) == 0;
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // Splits at the first '=', so a value may contain more of them; a line with nothing before
        // the '=' is left out.
        if (inside && eq > 0)
            result.append({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    return result;
}

// The first match wins. A missing key gives an empty string, which listener() treats like a
// setting left blank.
QString valueOf(const QList<QPair<QString, QString>> &section, const QString &key)
{
    for (const auto &[name, value] : section)
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return value;
    return QString();
}

// Where the relay connects for each client: the server's unix socket, or host:port.
struct Target {
    QByteArray unixPath;
    QByteArray host;
    int port = 0;
};

// Returns a connected socket that the caller owns, or -1. The socket is still blocking here, so
// the connection is complete on return. A host must be a numeric IPv4 address, since inet_pton
// looks up no names.
int connectTarget(const Target &target)
{
    if (!target.unixPath.isEmpty()) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", target.unixPath.constData());
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            return fd;
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(target.port));
    ::inet_pton(AF_INET, target.host.constData(), &address.sin_addr);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

using Clock = std::chrono::steady_clock;

// One socket of a forwarded pair and what waits to be written to it.
struct Link {
    // The other socket's descriptor, which is also its key in the relay's map.
    int peer = -1;
    bool client = false;  // the client's side (what it reads goes to the server)
    std::deque<std::pair<Clock::time_point, QByteArray>> pending;  // due time, bytes
    bool peerEnded = false;  // the peer's side ended: close the pair once pending is out
    bool stallWhenSent = false;  // once pending is out, the pair stops
    bool stalled = false;        // nothing more is read from or written to it
};

// Control bytes: stop everything, or stop the connection of the nth COMMIT.
constexpr char kStallAll = 1;
// Followed on the pipe by the count as an int; kStallAll is sent alone.
constexpr char kStallAtCommit = 2;

// A PostgreSQL simple query "COMMIT": 'Q', its length (4 + 7), the text and its end.
const QByteArray kCommitMessage("Q\0\0\0\x0b" "COMMIT\0", 12);

// The relay process: forwards between each accepted client and a new connection to
// the target, every chunk delay after it arrived, until a byte on control stalls it
// for good. Sockets are non-blocking; a side that cannot take more keeps its chunks.
[[noreturn]] void relayLoop(int listener, int control, int ack, const Target &target,
                            std::chrono::milliseconds delay)
{
    // Keyed by descriptor. The two entries of a pair are added and removed together, so a peer can
    // be looked up without a check.
    std::map<int, Link> links;
    int commitToStall = 0;  // 0: none
    int commitsSeen = 0;
    auto closePair = [&](int fd) {
        const int peer = links[fd].peer;
        links.erase(fd);
        links.erase(peer);
        ::close(fd);
        ::close(peer);
    };
    for (;;) {
        // Write what is due; note the next due time.
        const auto now = Clock::now();
        // The earliest time among chunks not yet due; when empty, the poll below waits without a
        // limit.
        std::optional<Clock::time_point> next;
        // Collected first and closed after the loop, since erasing entries would upset the
        // iteration.
        std::vector<int> finished;
        for (auto &[fd, link] : links) {
            if (link.stalled)
                continue;
            // The delay is the same for each chunk, so the queue is in order of due time: with 50
            // ms, chunks read at 0 and 20 ms leave at 50 and 70 ms.
            while (!link.pending.empty() && link.pending.front().first <= now) {
                QByteArray &bytes = link.pending.front().second;
                const ssize_t n = ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
                // The socket is full for now: the chunk stays at the front and POLLOUT is asked
                // for below.
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    break;
                if (n <= 0) {
                    link.pending.clear();
                    link.peerEnded = true;
                    break;
                }
                // A send may take only part: of 65536 bytes with 40000 sent, 25536 stay at the
                // front of the queue.
                bytes.remove(0, qsizetype(n));
                if (bytes.isEmpty())
                    link.pending.pop_front();
            }
            // The COMMIT has now gone to the server. Both sides stop in this same pass, before
            // anything more is read, so the server's answer to it never reaches the client.
            if (link.pending.empty() && link.stallWhenSent) {
                link.stalled = true;
                links[link.peer].stalled = true;
                continue;
            }
            if (link.pending.empty() && link.peerEnded)
                finished.push_back(fd);
            else if (!link.pending.empty() && link.pending.front().first > now
                     && (!next || link.pending.front().first < *next))
                next = link.pending.front().first;
        }
        // Both sides of a pair may be in the list; closing the first removes the second as well.
        for (int fd : finished)
            if (links.count(fd))
                closePair(fd);

        // The listener and the control pipe keep places 0 and 1; the sockets follow from 2, where
        // the reading loop starts.
        std::vector<pollfd> watched{{listener, POLLIN, 0}, {control, POLLIN, 0}};
        for (const auto &[fd, link] : links) {
            if (link.stalled)
                continue;
            short events = 0;
            // A side that has ended would stay readable, and polling it for input would make the
            // loop spin.
            if (!links.at(link.peer).peerEnded)
                events |= POLLIN;  // this side has not ended
            // Asked for only while due bytes wait, because an idle socket is nearly always
            // writable and would wake the poll at once.
            if (!link.pending.empty() && link.pending.front().first <= now)
                events |= POLLOUT;
            if (events)
                watched.push_back({fd, events, 0});
        }
        timespec wait{};
        if (next) {
            // Time may have passed since the due time was noted; a negative wait would be refused,
            // so it is cut to zero. 1.5 s becomes 1 s and 500000000 ns.
            const auto left = std::max(Clock::duration::zero(), *next - Clock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            wait.tv_sec = time_t(ns / 1000000000);
            wait.tv_nsec = long(ns % 1000000000);
        }
        if (::ppoll(watched.data(), watched.size(), next ? &wait : nullptr, nullptr) < 0)
            continue;
        if (watched[1].revents) {
            char byte = 0;
            (void)!::read(control, &byte, 1);
            if (byte == kStallAtCommit) {
                int n = 0;
                (void)!::read(control, &n, sizeof n);
                commitToStall = n;
                // Counting starts afresh with each command and runs over all clients together.
                commitsSeen = 0;
                (void)!::write(ack, &byte, 1);
                continue;
            }
            (void)!::write(ack, &byte, 1);
            for (;;)
                ::pause();  // sockets stay open; nothing more is read or sent
        }
        if (watched[0].revents & POLLIN) {
            const int client = ::accept(listener, nullptr, nullptr);
            const int server = client >= 0 ? connectTarget(target) : -1;
            // Without a server connection the client is closed, so it sees the connection end
            // rather than waiting.
            if (client >= 0 && server >= 0) {
                const int one = 1;
                ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                // One side that cannot take or give data must not hold up the other pairs.
                for (int fd : {client, server})
                    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
                links[client].peer = server;
                links[client].client = true;
                links[server].peer = client;
            } else if (client >= 0) {
                ::close(client);
            }
        }
        for (size_t i = 2; i < watched.size(); ++i) {
            const int from = watched[i].fd;
            if (!(watched[i].revents & (POLLIN | POLLHUP | POLLERR)) || !links.count(from))
                continue;
            if (!(watched[i].events & POLLIN))
                continue;
            Link &to = links.at(links.at(from).peer);
            char buffer[65536];
            const ssize_t n = ::read(from, buffer, sizeof buffer);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                continue;
            if (n <= 0) {
                // Set on the other side's link, which first sends what it still holds and then has
                // the pair closed.
                to.peerEnded = true;
                continue;
            }
            const QByteArray bytes(buffer, qsizetype(n));
            to.pending.emplace_back(Clock::now() + delay, bytes);
            if (commitToStall > 0 && links.at(from).client) {
                // One chunk may hold several COMMITs. With a count of 2, one COMMIT on each of two
                // connections stalls only the second connection.
                for (qsizetype at = bytes.indexOf(kCommitMessage); at >= 0;
                     at = bytes.indexOf(kCommitMessage, at + 1))
                    if (++commitsSeen == commitToStall)
                        to.stallWhenSent = true;
            }
        }
    }
}

}  // namespace

namespace {

// The listening socket and the data source, made once per process: the driver
// manager keeps what it read of odbc.ini, so the data source's port never changes.
struct Listener {
    // Stays -1 when the setup fails, and reason then says why.
    int fd = -1;
    Target target;
    QString reason;
    QTemporaryDir folder;
};

Listener &listener(const QString &relayDsn)
{
    // Made by the first call, whose relayDsn counts, and never deleted, so the port and the
    // odbc.ini copy last as long as the process.
    static Listener *made = [&] {
        auto *result = new Listener;
        const QString dsn = testutil::destinationDsn();
        const QString ini = qEnvironmentVariable("ODBCINI");
        const auto section = dsnSection(ini, dsn);
        const QString server = valueOf(section, QStringLiteral("Servername"));
        const QString port = valueOf(section, QStringLiteral("Port"));
        if (dsn.isEmpty() || server.isEmpty() || port.isEmpty()) {
            result->reason = QStringLiteral("no PostgreSQL test destination in odbc.ini");
            return result;
        }
        if (server.startsWith(QLatin1Char('/'))) {
            // With Servername /tmp and Port 5432 this gives /tmp/.s.PGSQL.5432, the server's
            // socket file.
            result->target.unixPath =
                QFile::encodeName(server + QStringLiteral("/.s.PGSQL.") + port);
        } else {
            result->target.host = server.toLatin1();
            result->target.port = port.toInt();
        }
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port is left at 0, so the system picks a free one; getsockname() then reads it back
        // for the data source.
        if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(fd, 64) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            ::close(fd);
            result->reason = QStringLiteral("the relay cannot listen on 127.0.0.1");
            return result;
        }
        // The destination's odbc.ini with the relay's data source added.
        QFile original(ini);
        QFile copy(result->folder.filePath(QStringLiteral("odbc.ini")));
        if (!original.open(QIODevice::ReadOnly) || !copy.open(QIODevice::WriteOnly)) {
            ::close(fd);
            result->reason = QStringLiteral("cannot write the relay's odbc.ini");
            return result;
        }
        QTextStream out(&copy);
        out << QString::fromUtf8(original.readAll()) << "\n[" << relayDsn << "]\n";
        // Only the address changes; the other settings are copied, so the relay's data source
        // otherwise behaves like the direct one.
        for (const auto &[key, value] : section) {
            if (key.compare(QLatin1String("Servername"), Qt::CaseInsensitive) == 0)
                out << key << "=127.0.0.1\n";
            else if (key.compare(QLatin1String("Port"), Qt::CaseInsensitive) == 0)
                out << key << '=' << ntohs(address.sin_port) << '\n';
            else
                out << key << '=' << value << '\n';
        }
        out.flush();
        copy.close();
        qputenv("ODBCINI", QFile::encodeName(copy.fileName()));
        result->fd = fd;
        return result;
    }();
    return *made;
}

}  // namespace

StallingRelay::StallingRelay(int delayMs)
{
    const Listener &shared = listener(dsn());
    if (shared.fd < 0) {
        m_reason = shared.reason;
        return;
    }
    int control[2] = {-1, -1};
    int ack[2] = {-1, -1};
    if (::pipe(control) != 0 || ::pipe(ack) != 0) {
        m_reason = QStringLiteral("the relay cannot start");
        return;
    }
    const pid_t child = ::fork();
    // relayLoop() never returns, so the child runs none of the test's code. The death signal ends
    // it if the test process dies without running the destructor.
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        relayLoop(shared.fd, control[0], ack[1], shared.target,
                  std::chrono::milliseconds(delayMs));
    }
    ::close(control[0]);
    ::close(ack[1]);
    if (child < 0) {
        ::close(control[1]);
        ::close(ack[0]);
        m_reason = QStringLiteral("the relay cannot start");
        return;
    }
    // A positive m_child marks a running relay; the other methods do nothing without one.
    m_child = child;
    m_control = control[1];
    m_ack = ack[0];
}

// SIGKILL also ends a relay that is paused in a full stall, and waitpid() then collects the child.
StallingRelay::~StallingRelay()
{
    if (m_child <= 0)
        return;
    ::kill(m_child, SIGKILL);
    ::waitpid(m_child, nullptr, 0);
    ::close(m_control);
    ::close(m_ack);
}

// Returns once the relay has begun to count. It must not follow stall(): the relay then reads no
// more commands, and the wait for an answer would not end.
void StallingRelay::stallAfterCommit(int n)
{
    if (m_child <= 0)
        return;
    // Command and count go out in one write, so the relay finds the count ready right after the
    // command byte.
    char message[1 + sizeof n] = {kStallAtCommit};
    std::memcpy(message + 1, &n, sizeof n);
    char answer = 0;
    (void)!::write(m_control, message, sizeof message);
    (void)!::read(m_ack, &answer, 1);
}

// Once the answer is in, the relay forwards nothing more on any connection. Call it once at most,
// as a second call would get no answer.
void StallingRelay::stall()
{
    if (m_child <= 0)
        return;
    const char byte = kStallAll;
    char answer = 0;
    (void)!::write(m_control, &byte, 1);
    (void)!::read(m_ack, &answer, 1);
}
