#include "engine/convertsupport.h"

#include "engine/cprotokol.h"
#include "engine/enginestate.h"
#include "engine/procbar.h"
#include "platform/odbcconnection.h"
#include "platform/recordset.h"
#include "platform/variantvalue.h"
#include "schema/decl.h"
#include "schema/mainformport.h"

namespace engine {

void protocolLine(const QString &text, bool newArticle)
{
    if (const auto &protocol = state::engine().objProtokol)
        protocol->AddText(text, newArticle);
}

namespace {

// The connection whose writes RowTransactions holds open; none outside.
std::shared_ptr<platform::OdbcConnection> &rowConnection()
{
    static std::shared_ptr<platform::OdbcConnection> connection;
    return connection;
}

}  // namespace

void commitRow()
{
    if (const auto &cnn = rowConnection())
        cnn->commitWork();
}

RowTransactions::RowTransactions()
{
    auto odbc = std::dynamic_pointer_cast<platform::OdbcConnection>(state::connections().cnnDest);
    if (!odbc || !odbc->isOpen())
        return;
    odbc->setAutoCommit(false);
    rowConnection() = std::move(odbc);
}

RowTransactions::~RowTransactions()
{
    auto cnn = std::exchange(rowConnection(), nullptr);
    if (!cnn)
        return;
    try {
        cnn->commitWork();
    } catch (const std::exception &) {
        // A lost connection has taken the open row with it.
    }
    cnn->setAutoCommit(true);
}

void passLostConnection(const std::exception &error)
{
    if (dynamic_cast<const platform::ConnectionLostError *>(&error))
        throw;
}

void letEventsRun()
{
    commitRow();
    objMainForm().doEvents();
}

platform::Command &onDestination(platform::Command &cmd)
{
    cmd.activeConnection = state::connections().cnnDest;
    return cmd;
}

platform::Connection &destination()
{
    const auto &cnn = state::connections().cnnDest;
    if (!cnn || !cnn->isOpen())
        throw platform::AppError(platform::Error::ConnectionClosed,
                                 QStringLiteral("ADODB.Connection"));
    return *cnn;
}

QString valueText(const QVariant &value)
{
    if (platform::isNullValue(value))
        throw platform::AppError(platform::Error::InvalidUseOfNull);
    return platform::toText(value);
}

QString columnText(const platform::Recordset &rec, int c)
{
    const platform::Field field = columnField(rec, c);
    return platform::columnNamed(field.name, [&] { return valueText(field.value); });
}

platform::Field columnField(const platform::Recordset &rec, int c)
{
    if (c < 0 || c >= rec.fieldCount())
        throw platform::AppError(platform::Error::Subscript);
    return rec.field(c);
}

QVariant columnValue(const platform::Recordset &rec, int c)
{
    return columnField(rec, c).value;
}

QString shownText(const QVariant &value)
{
    return platform::isNullValue(value) ? QString() : platform::toText(value);
}

qint32 SourceRowCount(const platform::Recordset &rec)
{
    const int count = rec.recordCount();
    return count < 0 ? 0 : count;
}

void StartProcBar(ProcBar &bar, const platform::Recordset &rec)
{
    bar.setMin(0);
    bar.setValue(0);
    bar.setMax(SourceRowCount(rec) + 1);
}

}  // namespace engine
