// A private destination database for one test: made on the shared PostgreSQL test
// destination (CONVERTER_TEST_DSN) as a copy of one of its templates, opened over
// ODBC, and dropped when the object goes. Templates:
//   "tmpl_full"   the suite's tables and the converter's server part
//   "tmpl_model"  the suite's tables only
// When no destination was started, available() is false: the test skips, and
// fails as well when CI is set.
// Going away, it resets the program-wide state (which may hold its connection).
//
//   ScratchDestination dest;
//   if (!dest.available()) GTEST_SKIP() << dest.skipReason().toStdString();
//   dest.makeCurrent();          // cnnDest = dest.connection, bDestConnected = true
#pragma once

#include "platform/odbcconnection.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

class ScratchDestination {
public:
    explicit ScratchDestination(const QString &templateName = QStringLiteral("tmpl_full"));
    ~ScratchDestination();

    ScratchDestination(const ScratchDestination &) = delete;
    ScratchDestination &operator=(const ScratchDestination &) = delete;

    bool available() const { return connection != nullptr; }
    QString skipReason() const { return m_reason; }

    // Puts the connection into state::connections() as the destination.
    void makeCurrent() const;

    // Every row of a statement, columns joined by "|", Null as "NULL".
    QStringList rows(const QString &sql, const QVariantList &params = {}) const;

    // Opens one more connection to the same database.
    std::shared_ptr<platform::OdbcConnection> openAnother() const;

    QString dsn;
    QString databaseName;
    std::shared_ptr<platform::OdbcConnection> connection;

private:
    QString m_reason;
    bool m_missingUnderCi = false;  // no destination although CI is set: the test fails
};
