// The TDS 7.3 test endpoint (tdsendpoint.py beside this file) run as a child
// process on 127.0.0.1 for one test: canned answers in, a record of every
// request it received out. Tests reach it through the real FreeTDS driver.
//
//   TdsEndpoint endpoint(answers);           // JSON object, see tdsendpoint.py
//   SKIP_WITHOUT_ENDPOINT(endpoint);         // skips the test when it cannot run here
//   auto cnn = endpoint.open();              // a destination connection to it
//   endpoint.received("rpc")                 // what the driver sent
//
// The endpoint knows the T-SQL server part (Scripts/all.sql): a call of one of its
// procedures must pass the declared parameter types. With TDS_STATEMENTS_LOG set in
// the environment, every statement text it receives is appended to that file.
#pragma once

#include "platform/odbcconnection.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVector>
#include <initializer_list>
#include <memory>
#include <utility>

// Skips the calling test when the endpoint cannot run on this machine.
#define SKIP_WITHOUT_ENDPOINT(endpoint) \
    if (!(endpoint).available())        \
    GTEST_SKIP() << (endpoint).skipReason().toStdString()

// The "columns" of a scripted result set: name and SQL Server type of each.
inline QJsonArray endpointColumns(
    std::initializer_list<std::pair<const char *, const char *>> list)
{
    QJsonArray result;
    for (const auto &[name, type] : list)
        result.append(QJsonArray{QString::fromUtf8(name), QString::fromUtf8(type)});
    return result;
}

class TdsEndpoint {
public:
    explicit TdsEndpoint(const QJsonObject &answers = {});
    ~TdsEndpoint();

    TdsEndpoint(const TdsEndpoint &) = delete;
    TdsEndpoint &operator=(const TdsEndpoint &) = delete;

    // False when python3 or the FreeTDS driver is missing on this machine.
    bool available() const { return m_port > 0; }
    QString skipReason() const { return m_reason; }

    int port() const { return m_port; }
    // The server name of a production connection to it: "127.0.0.1,PORT".
    QString server() const;
    // A new destination connection to it as production opens one: database
    // "BUDGET", SQL Server login "sa" with password (server(): this endpoint).
    // Throws AppError when the open is refused.
    std::shared_ptr<platform::OdbcConnection> open(
        const QString &server = QString(), const QString &password = QStringLiteral("x")) const;

    // The requests received so far, in order; of one kind ("login", "batch",
    // "rpc", "transaction") or all when kind is empty.
    QVector<QJsonObject> received(const QString &kind = QString()) const;
    // The last RPC request to a procedure (compared ignoring case); empty when none.
    QJsonObject lastCall(const QString &procedure) const;
    // Every RPC request to a procedure, in order.
    QVector<QJsonObject> calls(const QString &procedure) const;
    // What became of each transaction (begun, committed, rolled back, ended by an
    // error, refused), in order: the "transaction" entries that carry a "result".
    QVector<QJsonObject> outcomes() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    QString m_reason;
};

// True when unixODBC knows a driver of that name.
bool odbcDriverKnown(const QString &name);
