// The proof of a commit on one ODBC connection, beyond what SQLEndTran says:
// whether a statement of that connection failed to free since the proof last
// started anew.
//
// Qt's ODBC driver frees statement handles in its own code and only warns when
// a free fails; after such a failure psqlODBC can believe its session to be
// outside a transaction and report a COMMIT as done without sending it. So the
// driver manager's SQLAllocHandle and SQLFreeHandle are wrapped in this unit
// (the program exports its own definitions, which come first in symbol lookup,
// the Qt driver plugin's included): each statement handle is tied to the
// connection handle it was allocated on, and a free that fails is counted for
// that connection alone, atomically. Logging rules and message handlers play no
// part, and a failed free on one connection never touches another's proof.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace platform {

class CommitProof {
public:
    // Watches the connection handle (SQLHDBC) from now on.
    explicit CommitProof(void *connectionHandle);
    ~CommitProof();
    CommitProof(const CommitProof &) = delete;
    CommitProof &operator=(const CommitProof &) = delete;

    // Starts anew (at a commit or rollback): earlier failures no longer count.
    void restart();
    // True when a statement of the connection failed to free since the last restart.
    bool freeFailed() const;
    // freeFailed(), then restart().
    bool takeFreeFailed();

    // True when the wrappers are in effect in this program, so frees are seen.
    static bool watching();

private:
    void *m_connection;
    std::shared_ptr<std::atomic<std::uint64_t>> m_failures;
    std::uint64_t m_seen = 0;
};

}  // namespace platform
