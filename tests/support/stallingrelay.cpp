#include "stallingrelay.h"

#include "testutil.h"

#include <QFile>
#include <QList>
#include <QPair>
#include <QTemporaryDir>
#include <QTextStream>

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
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
            inside = line.mid(1, line.size() - 2).compare(dsn, Qt::CaseInsensitive) == 0;
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (inside && eq > 0)
            result.append({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    return result;
}

QString valueOf(const QList<QPair<QString, QString>> &section, const QString &key)
{
    for (const auto &[name, value] : section)
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return value;
    return QString();
}

// The relay process: forwards between each accepted client and a new connection
// to the server's unix socket, until a byte on control stalls it for good.
[[noreturn]] void relayLoop(int listener, int control, int ack, const char *serverPath)
{
    std::vector<int> peer(1024, -1);  // peer[fd]: the other side of a pair
    for (;;) {
        std::vector<pollfd> watched{{listener, POLLIN, 0}, {control, POLLIN, 0}};
        for (int fd = 0; fd < int(peer.size()); ++fd)
            if (peer[fd] >= 0)
                watched.push_back({fd, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), -1) < 0)
            continue;
        if (watched[1].revents) {
            char byte = 0;
            (void)!::read(control, &byte, 1);
            (void)!::write(ack, &byte, 1);
            for (;;)
                ::pause();  // sockets stay open; nothing more is read or sent
        }
        if (watched[0].revents & POLLIN) {
            const int client = ::accept(listener, nullptr, nullptr);
            const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", serverPath);
            if (client >= 0 && client < int(peer.size()) && server < int(peer.size())
                && ::connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address)
                       == 0) {
                peer[client] = server;
                peer[server] = client;
            } else {
                ::close(client);
                ::close(server);
            }
        }
        for (size_t i = 2; i < watched.size(); ++i) {
            if (!watched[i].revents)
                continue;
            const int from = watched[i].fd;
            const int to = peer[from];
            if (to < 0)
                continue;
            char buffer[65536];
            const ssize_t n = ::read(from, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(from);
                ::close(to);
                peer[from] = peer[to] = -1;
                continue;
            }
            for (ssize_t sent = 0; sent < n;) {
                const ssize_t w = ::write(to, buffer + sent, size_t(n - sent));
                if (w <= 0)
                    break;
                sent += w;
            }
        }
    }
}

}  // namespace

namespace {

// The listening socket and the data source, made once per process: the driver
// manager keeps what it read of odbc.ini, so the data source's port never changes.
struct Listener {
    int fd = -1;
    QByteArray serverPath;
    QString reason;
    QTemporaryDir folder;
};

Listener &listener(const QString &relayDsn)
{
    static Listener *made = [&] {
        auto *result = new Listener;
        const QString dsn = testutil::destinationDsn();
        const QString ini = qEnvironmentVariable("ODBCINI");
        const auto section = dsnSection(ini, dsn);
        const QString folder = valueOf(section, QStringLiteral("Servername"));
        const QString port = valueOf(section, QStringLiteral("Port"));
        if (dsn.isEmpty() || !folder.startsWith(QLatin1Char('/')) || port.isEmpty()) {
            result->reason = QStringLiteral("no PostgreSQL test destination on a local socket");
            return result;
        }
        result->serverPath = QFile::encodeName(folder + QStringLiteral("/.s.PGSQL.") + port);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(fd, 16) != 0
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

StallingRelay::StallingRelay()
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
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        relayLoop(shared.fd, control[0], ack[1], shared.serverPath.constData());
    }
    ::close(control[0]);
    ::close(ack[1]);
    if (child < 0) {
        ::close(control[1]);
        ::close(ack[0]);
        m_reason = QStringLiteral("the relay cannot start");
        return;
    }
    m_child = child;
    m_control = control[1];
    m_ack = ack[0];
}

StallingRelay::~StallingRelay()
{
    if (m_child <= 0)
        return;
    ::kill(m_child, SIGKILL);
    ::waitpid(m_child, nullptr, 0);
    ::close(m_control);
    ::close(m_ack);
}

void StallingRelay::stall()
{
    if (m_child <= 0)
        return;
    const char byte = 1;
    char answer = 0;
    (void)!::write(m_control, &byte, 1);
    (void)!::read(m_ack, &answer, 1);
}
