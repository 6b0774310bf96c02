#include "engine/convertsupport.h"

#include "engine/cprotokol.h"
#include "engine/enginestate.h"
#include "engine/procbar.h"
#include "engine/runcontext.h"
#include "platform/errortext.h"
#include "platform/odbcconnection.h"
#include "platform/prompt.h"
#include "platform/recordset.h"
#include "platform/variantvalue.h"
#include "schema/decl.h"
#include "schema/mainformport.h"

namespace engine {

namespace {

RunContext::RowTransaction &rowState()
{
    return RunContext::current().transaction;
}

}  // namespace

void protocolLine(const QString &text, bool newArticle)
{
    if (rowState().muted)
        return;
    if (const auto &protocol = state::engine().objProtokol)
        protocol->AddText(text, newArticle);
}

namespace {

int currentRow()
{
    return rowState().rowsEnded + 1;
}

// Makes sure the server holds an open transaction for what follows: an
// uncommittable one is rolled back (the driver then begins the next), a missing
// one is begun.
void reopenTransaction(platform::OdbcConnection &cnn, int state)
{
    if (state < 0)
        cnn.rollbackWork();
    else if (state == 0)
        cnn.beginWork();
}

// The transaction state, or a lost connection when the server cannot be asked.
int askTransactionState(platform::OdbcConnection &cnn)
{
    try {
        return cnn.transactionState();
    } catch (const platform::ConnectionLostError &) {
        throw;
    } catch (const std::exception &error) {
        throw platform::ConnectionLostError(
            QStringLiteral("Не удалось узнать состояние транзакции на сервере-приемнике: ")
            + platform::errorText(error));
    }
}

// A commit the server refused: the row's writes are gone. It is logged and shown;
// the next row gets a transaction of its own.
void commitRefused(platform::OdbcConnection &cnn, const std::exception &error,
                   const QString &what)
{
    const QString text = QStringLiteral("Сбой при сохранении ") + what
                         + QStringLiteral(": сервер-приемник не принял COMMIT: ")
                         + platform::errorText(error);
    protocolLine(text);
    platform::MsgBox(text, platform::PromptButtons::Ok, platform::PromptIcon::Critical,
                     QStringLiteral("Сохранение записи"));
    reopenTransaction(cnn, askTransactionState(cnn));
}

// Commits the open work of the row transactions; a refusal is reported as a
// failure of what: the work is gone, the next gets a transaction of its own.
// False when the server refused the commit.
bool commitWork(const QString &what)
{
    RunContext::RowTransaction &row = rowState();
    const auto cnn = row.connection;
    if (!cnn)
        return true;
    row.muted = false;
    if (row.lost) {
        // The row was lost; what is open now is the next row's empty transaction.
        row.lost = false;
        cnn->refuseStatements(QString());
    }
    try {
        cnn->commitWork();
    } catch (const platform::ConnectionLostError &) {
        throw;
    } catch (const std::exception &error) {
        // A connection closed or dead under the commit is lost, not a refusal.
        if (!cnn->isOpen() || cnn->isDead())
            throw platform::ConnectionLostError(platform::errorText(error));
        commitRefused(*cnn, error, what);
        return false;
    }
    return true;
}

QString rowText(int row)
{
    return QStringLiteral("записи № ") + QString::number(row);
}

}  // namespace

bool commitRow()
{
    return commitWork(QStringLiteral("изменений в приемнике"));
}

void commitClearing()
{
    const auto cnn = rowState().connection;
    if (!cnn)
        return;
    try {
        cnn->commitWork();
    } catch (const platform::ConnectionLostError &) {
        throw;
    } catch (const std::exception &error) {
        if (!cnn->isOpen() || cnn->isDead())
            throw platform::ConnectionLostError(platform::errorText(error));
        reopenTransaction(*cnn, askTransactionState(*cnn));
        throw platform::AppError(platform::Error::Provider, QStringLiteral("Connection"),
                                 QStringLiteral("сервер-приемник не принял COMMIT: ")
                                     + platform::errorText(error));
    }
}

void rollBackClearing()
{
    const auto cnn = rowState().connection;
    if (!cnn)
        return;
    try {
        cnn->rollbackWork();
    } catch (const platform::ConnectionLostError &) {
        throw;
    } catch (const std::exception &error) {
        // A transaction the server ended already is rolled back.
        if (!cnn->isOpen() || cnn->isDead())
            throw platform::ConnectionLostError(platform::errorText(error));
    }
}

bool endRow()
{
    const bool committed = commitWork(rowText(currentRow()));
    if (rowState().connection)
        ++rowState().rowsEnded;
    return committed;
}

RowTransactions::RowTransactions()
{
    auto odbc = std::dynamic_pointer_cast<platform::OdbcConnection>(state::connections().cnnDest);
    if (!odbc || !odbc->isOpen())
        return;
    odbc->setAutoCommit(false);
    // The first row gets an open transaction, whatever an earlier refusal left.
    try {
        reopenTransaction(*odbc, askTransactionState(*odbc));
    } catch (...) {
        odbc->setAutoCommit(true);
        throw;
    }
    RunContext::RowTransaction &row = rowState();
    row = RunContext::RowTransaction();
    row.connection = std::move(odbc);
}

RowTransactions::~RowTransactions()
{
    RunContext::RowTransaction &row = rowState();
    const auto cnn = std::exchange(row.connection, nullptr);
    const bool lost = std::exchange(row.lost, false);
    row.muted = false;
    row.rowsEnded = 0;
    if (!cnn)
        return;
    cnn->refuseStatements(QString());
    try {
        cnn->commitWork();
    } catch (const platform::ConnectionLostError &) {
        // A lost connection has taken the open row with it.
    } catch (const std::exception &error) {
        // The work after the last row (a lost row's empty transaction holds none);
        // a connection closed or dead under it is the driver's to report.
        try {
            if (!lost && cnn->isOpen() && !cnn->isDead())
                commitRefused(*cnn, error, QStringLiteral("изменений в приемнике"));
        } catch (...) {
        }
    }
    cnn->setAutoCommit(true);
}

bool rowLost()
{
    return rowState().lost;
}

void muteLostRow()
{
    if (rowState().lost)
        rowState().muted = true;
}

void endLostRow()
{
    RunContext::RowTransaction &row = rowState();
    row.muted = false;
    if (!std::exchange(row.lost, false) || !row.connection)
        return;
    row.connection->refuseStatements(QString());
}

bool rowTransactionEnded()
{
    RunContext::RowTransaction &row = rowState();
    if (!row.connection || row.lost)
        return row.lost;
    const int state = askTransactionState(*row.connection);
    if (state > 0)
        return false;
    row.lost = true;
    reopenTransaction(*row.connection, state);
    row.connection->refuseStatements(
        QStringLiteral("Запись № ") + QString::number(currentRow())
        + QStringLiteral(" не сохранена: сервер-приемник отменил ее транзакцию"));
    return true;
}

platform::AppError rowLostError(const std::exception &error)
{
    const QString text = platform::errorText(error) + QStringLiteral(" (запись № ")
                         + QString::number(currentRow())
                         + QStringLiteral(" не сохранена: сервер-приемник отменил ее "
                                          "транзакцию, ничего из записи не записано)");
    if (const auto *appError = dynamic_cast<const platform::AppError *>(&error))
        return platform::AppError(appError->number(), appError->source(), text);
    return platform::AppError(platform::Error::Provider, QStringLiteral("Connection"), text);
}

void passLostConnection(const std::exception &error)
{
    if (dynamic_cast<const platform::ConnectionLostError *>(&error))
        throw;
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
