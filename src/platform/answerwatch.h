// Command time-out and TCP keep-alive of network connections.
//
// The ODBC drivers wait for a server's answer without a limit that holds when
// the network is gone (the PostgreSQL driver's query time-out is only the
// server's statement_timeout), and they wait in more places than statements:
// a commit, freeing a prepared statement. So a network connection notes the
// sockets its driver opened (openSockets before and after the open call),
// gives them keep-alive, and has them watched by an AnswerWatch: every call
// that waits for the server (a statement, a fetch, a commit, freeing a
// statement, closing) runs inside a Waiting, and a watchdog thread shuts the
// sockets down when one has waited longer than the command time-out. The call
// fails at once, and the connection is lost (callers then raise
// ConnectionLostError with timedOutText).
#pragma once

#include <QString>
#include <set>
#include <vector>

namespace platform {

// The command time-out of a destination connection, in seconds, unless set otherwise.
constexpr int kDefaultCommandTimeout = 30;

// A socket of a connection, told apart from a later descriptor of the same number.
struct WatchedSocket {
    int fd = -1;
    unsigned long inode = 0;
};

// The descriptors of the process's open sockets.
std::set<int> openSockets();

// The sockets among descriptors, with their identity.
std::vector<WatchedSocket> watchedSockets(const std::set<int> &descriptors);

// TCP keep-alive on a connection's socket: the first probe after seconds
// without traffic, then every seconds / 3, the connection given up after 3
// unanswered probes; data not acknowledged within 2 × seconds also ends it.
// Other kinds of socket are left as they are.
void keepAlive(const WatchedSocket &socket, int seconds);

// The sockets of one connection, watched while a call waits for its server:
// when a call has waited longer than seconds (0: no limit), they are shut down.
// It must go (or be given no sockets) before the sockets are closed.
class AnswerWatch {
public:
    AnswerWatch(std::vector<WatchedSocket> sockets, int seconds);
    ~AnswerWatch();
    AnswerWatch(const AnswerWatch &) = delete;
    AnswerWatch &operator=(const AnswerWatch &) = delete;

    void setSeconds(int seconds);
    int seconds() const;
    const std::vector<WatchedSocket> &sockets() const { return m_sockets; }
    // True once the time-out passed and the sockets were shut down.
    bool expired() const;

    // While one lives, a call waits for the server (nested ones count once,
    // from the outermost).
    class Waiting {
    public:
        explicit Waiting(const AnswerWatch *watch);
        ~Waiting();
        Waiting(const Waiting &) = delete;
        Waiting &operator=(const Waiting &) = delete;

    private:
        unsigned long long m_id = 0;
    };

private:
    std::vector<WatchedSocket> m_sockets;
    unsigned long long m_id = 0;
};

// The text of a call that got no answer within seconds.
QString timedOutText(int seconds);

}  // namespace platform
