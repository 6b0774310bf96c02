#include "scratchdestination.h"

#include "platform/apperror.h"
#include "platform/recordset.h"
#include "platform/variantvalue.h"
#include "engine/enginestate.h"
#include "schema/decl.h"
#include "testutil.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <QRandomGenerator>
#include <QThread>

namespace {

std::shared_ptr<platform::OdbcConnection> openAdmin(const QString &dsn)
{
    return platform::openDestination(dsn, QStringLiteral("postgres"), false, QString(), QString());
}

}  // namespace

ScratchDestination::ScratchDestination(const QString &templateName)
{
    dsn = testutil::destinationDsn();
    if (dsn.isEmpty()) {
        m_reason = QStringLiteral("no test destination (CONVERTER_TEST_DSN is empty)");
        m_missingUnderCi = testutil::destinationRequired();
        return;
    }
    databaseName = QStringLiteral("t_%1_%2")
                       .arg(QCoreApplication::applicationPid())
                       .arg(QRandomGenerator::global()->generate() % 1000000000u);
    {
        auto admin = openAdmin(dsn);
        // Copies of one template made at the same moment wait for each other.
        for (int attempt = 0;; ++attempt) {
            try {
                admin->execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2")
                                   .arg(databaseName, templateName));
                break;
            } catch (const platform::AppError &) {
                if (attempt >= 50)
                    throw;
                QThread::msleep(100);
            }
        }
    }
    connection = openAnother();
}

ScratchDestination::~ScratchDestination()
{
    // Failed here, when the test is over: a fixture that asks IsSkipped() after
    // a failure would go on without its destination.
    if (m_missingUnderCi)
        ADD_FAILURE() << "CI is set but " << m_reason.toStdString();
    if (databaseName.isEmpty() || dsn.isEmpty())
        return;
    // Program-wide state (cnnDest, the engine's commands) may still hold the
    // connection: it must go before the database does, and before the application.
    state::resetAll();
    if (connection)
        connection->close();
    connection.reset();
    try {
        openAdmin(dsn)->execute(
            QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(databaseName));
    } catch (const platform::AppError &) {
        // The cluster goes away with the test run.
    }
}

QStringList ScratchDestination::rows(const QString &sql, const QVariantList &params) const
{
    QStringList result;
    auto rs = connection->openRecordset(sql, params);
    for (; !rs->eof(); rs->moveNext()) {
        QStringList cells;
        for (int c = 0; c < rs->fieldCount(); ++c) {
            const QVariant v = rs->value(c);
            cells << (platform::isNullValue(v) ? QStringLiteral("NULL") : v.toString());
        }
        result << cells.join(QLatin1Char('|'));
    }
    return result;
}

void ScratchDestination::makeCurrent() const
{
    auto &connections = state::connections();
    connections.cnnDest = connection;
    connections.bDestConnected = true;
}

std::shared_ptr<platform::OdbcConnection> ScratchDestination::openAnother() const
{
    return platform::openDestination(dsn, databaseName, false, QString(), QString());
}
