// A destination that stops answering: every kind of call that waits for the
// server (a statement, a procedure command, a commit) fails after the command
// time-out with the time-out's message and a lost connection, never a hang.
// The network is a relay on 127.0.0.1 that stops forwarding.
#include "platform/apperror.h"
#include "platform/command.h"
#include "platform/odbcconnection.h"
#include "scratchdestination.h"
#include "stallingrelay.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

using namespace platform;

namespace {

struct StalledCall {
    const char *label;
    std::function<void(OdbcConnection &)> before;  // runs while the relay forwards
    std::function<void(OdbcConnection &)> call;    // runs after it stopped
};

void getCode(OdbcConnection &cnn, std::shared_ptr<Connection> self)
{
    Command command;
    command.commandText = QStringLiteral("os_GetCode");
    command.commandType = adCmdStoredProc;
    command.append(QStringLiteral("CODE"), 200, adParamInput, 20);
    command.append(QStringLiteral("OBJECTCODE"), 200, adParamInput, 30);
    command.append(QStringLiteral("NewCode"), 200, adParamOutput, 20);
    command.activeConnection = std::move(self);
    command.setValue(QStringLiteral("CODE"), QStringLiteral("7"));
    command.setValue(QStringLiteral("OBJECTCODE"), QStringLiteral("REF_POST"));
    (void)cnn;
    command.execute();
}

}  // namespace

TEST(CommandTimeout, AServerThatStopsAnsweringFailsTheCallAndLosesTheConnection)
{
    ScratchDestination dest;
    if (!dest.available())
        GTEST_SKIP() << dest.skipReason().toStdString();

    std::shared_ptr<OdbcConnection> current;
    const StalledCall cases[] = {
        {"statement", [](OdbcConnection &) {},
         [](OdbcConnection &cnn) { cnn.execute(QStringLiteral("SELECT count(*) FROM diction")); }},
        {"procedure command", [&](OdbcConnection &cnn) { getCode(cnn, current); },
         [&](OdbcConnection &cnn) { getCode(cnn, current); }},
        {"commit",
         [](OdbcConnection &cnn) {
             cnn.setAutoCommit(false);
             cnn.execute(QStringLiteral("DELETE FROM diction WHERE link = -1"));
         },
         [](OdbcConnection &cnn) { cnn.commitWork(); }},
    };
    for (const StalledCall &c : cases) {
        SCOPED_TRACE(c.label);
        StallingRelay relay;
        if (!relay.available())
            GTEST_SKIP() << relay.skipReason().toStdString();
        current = openDestination(relay.dsn(), dest.databaseName, false, QString(), QString());
        EXPECT_EQ(current->commandTimeout(), kDefaultCommandTimeout);
        current->setCommandTimeout(1);
        c.before(*current);
        relay.stall();
        try {
            c.call(*current);
            ADD_FAILURE() << "the call did not fail";
        } catch (const ConnectionLostError &error) {
            // The whole wait: the time-out, then the time the server is given to
            // answer its own cancel.
            EXPECT_EQ(error.description(),
                      QStringLiteral("Сервер не ответил за 6 сек.: время ожидания команды "
                                     "истекло, соединение закрыто"));
        }
        // What comes next fails at once as well.
        EXPECT_THROW(current->execute(QStringLiteral("SELECT 1")), ConnectionLostError);
        current.reset();
    }
}

// The socket the driver opened is found and gets keep-alive after the command
// time-out, so a dead network is noticed between calls too.
TEST(CommandTimeout, TheConnectionsSocketHasKeepAlive)
{
    ScratchDestination dest;
    if (!dest.available())
        GTEST_SKIP() << dest.skipReason().toStdString();
    StallingRelay relay;
    if (!relay.available())
        GTEST_SKIP() << relay.skipReason().toStdString();
    auto cnn = openDestination(relay.dsn(), dest.databaseName, false, QString(), QString());
    ASSERT_EQ(cnn->sockets().size(), 1u);
    const int fd = cnn->sockets().front().fd;
    auto option = [fd](int level, int name) {
        int value = 0;
        socklen_t length = sizeof value;
        EXPECT_EQ(::getsockopt(fd, level, name, &value, &length), 0);
        return value;
    };
    EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 30);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), 10);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), 3);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_USER_TIMEOUT), 60000);
    // Closing forgets the socket: its number may be reused by anything else.
    cnn->close();
    EXPECT_TRUE(cnn->sockets().empty());
}
