// A relay on 127.0.0.1 between a test (or a benchmark) and the PostgreSQL test
// destination. It can hold every chunk back delayMs each way, as a distant network
// does (bench/conversion_bench.cpp --latency-ms), and it can stop forwarding at once,
// as a network that stops answering: its sockets stay open and acknowledge what they
// get, but nothing more arrives on either side. It can also stop answering on the
// connection that carries the Nth COMMIT, right after forwarding it (the server
// commits, its answer never arrives), while new connections are still forwarded. It runs in a child process of its
// own, so that its sockets are not the caller's. dsn() names an ODBC data source that
// reaches the destination through the relay (from the first relay on, ODBCINI points
// at a copy of the destination's odbc.ini with that data source added). One relay
// at a time.
//
//   StallingRelay relay;
//   if (!relay.available()) GTEST_SKIP() << relay.skipReason().toStdString();
//   auto cnn = platform::openDestination(relay.dsn(), database, false, {}, {});
//   relay.stall();
#pragma once

#include <QByteArray>
#include <QString>

class StallingRelay {
public:
    explicit StallingRelay(int delayMs = 0);
    ~StallingRelay();

    StallingRelay(const StallingRelay &) = delete;
    StallingRelay &operator=(const StallingRelay &) = delete;

    bool available() const { return m_child > 0; }
    QString skipReason() const { return m_reason; }
    QString dsn() const { return QStringLiteral("relay_dest"); }

    // From now on nothing is forwarded; returns once the relay has stopped.
    void stall();
    // Counting from now, the connection that carries the nth COMMIT (a simple
    // query "COMMIT") stops after forwarding it: nothing more is sent or read on
    // it. Other and later connections go on. Returns once the relay has it.
    void stallAfterCommit(int n);

private:
    int m_child = -1;
    int m_control = -1;  // a byte written here stalls the relay
    int m_ack = -1;      // the relay answers with a byte here
    QString m_reason;
};
