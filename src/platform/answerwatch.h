// Command time-out and TCP keep-alive of network connections.
//
// The ODBC drivers wait for a server's answer without a limit that holds when
// the network is gone (the PostgreSQL driver's query time-out is only the
// server's statement_timeout), and they wait in more places than statements:
// a commit, freeing a prepared statement. So a network connection notes the
// sockets its driver opened (openSockets before and after the open call),
// gives them keep-alive, and has them watched by an AnswerWatch: every call
// that waits for the server (a statement, a fetch, a commit, freeing a
// statement, closing) runs inside a Waiting. When one has waited longer than
// the command time-out, its statement is cancelled on the server: a watchdog
// thread sends the cancel through the driver (SQLCancel: an attention on TDS),
// or the server stops the statement itself (PostgreSQL's statement_timeout,
// set to the same limit: the driver's cancel request there can block without
// limit, and the driver manager then touches a statement already freed). A
// server that answers within kCancelAnswerSeconds ends the call with a failure
// of that call alone (callers raise AppError with cancelledText); the
// connection stays usable. A call that has no statement to cancel, or a server
// that does not answer, gets its sockets shut down: the call fails at once and
// the connection is lost (callers raise ConnectionLostError with timedOutText).
#pragma once

#include <QString>
#include <functional>
#include <set>
#include <vector>

namespace platform {

// The command time-out of a destination connection, in seconds, unless set otherwise.
constexpr int kDefaultCommandTimeout = 30;

// How long a server is given to answer the cancel of a statement past its time-out.
constexpr int kCancelAnswerSeconds = 5;

// The driver's handle (SQLHSTMT) of the statement a call is running, or null.
// Asked on the watchdog's thread, once the call has passed its time-out.
using StatementHandle = std::function<void *()>;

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
// when a call has waited longer than seconds (0: no limit), its statement is
// cancelled, or the sockets are shut down (see above). It must go (or be given
// no sockets) before the sockets are closed.
// Who stops a statement that passed the time-out.
enum class CancelBy {
    Driver,  // the watch, through SQLCancel on the call's statement
    Server,  // the server, by a limit of its own equal to the time-out
};

class AnswerWatch {
public:
    AnswerWatch(std::vector<WatchedSocket> sockets, int seconds,
                CancelBy cancelBy = CancelBy::Driver);
    ~AnswerWatch();
    AnswerWatch(const AnswerWatch &) = delete;
    AnswerWatch &operator=(const AnswerWatch &) = delete;

    void setSeconds(int seconds);
    int seconds() const;
    const std::vector<WatchedSocket> &sockets() const { return m_sockets; }
    // True once the time-out passed and the sockets were shut down.
    bool expired() const;
    // Once expired: how long the call was let wait, in seconds (the time-out,
    // and kCancelAnswerSeconds more when a cancel went unanswered).
    int waitedSeconds() const;
    // True when the current (or last) call passed the time-out and its statement
    // was cancelled (with CancelBy::Server: the call has waited that long);
    // cleared when the next call begins.
    bool cancelled() const;

    // While one lives, a call waits for the server (nested ones count once,
    // from the outermost). statement, when given, names the statement that a
    // time-out cancels while this one lives; it must stay valid as long. Going
    // away, it waits for a cancel of that statement still being sent.
    class Waiting {
    public:
        explicit Waiting(const AnswerWatch *watch, StatementHandle statement = {});
        ~Waiting();
        Waiting(const Waiting &) = delete;
        Waiting &operator=(const Waiting &) = delete;

    private:
        unsigned long long m_id = 0;
        StatementHandle m_statement;
        const StatementHandle *m_outer = nullptr;
    };

private:
    std::vector<WatchedSocket> m_sockets;
    unsigned long long m_id = 0;
};

// The text of a call that got no answer within seconds (the whole wait, a
// cancel's included), whose connection is closed.
QString timedOutText(int seconds);
// The text of a statement cancelled after seconds; the connection stays open.
QString cancelledText(int seconds);

}  // namespace platform
