#include "engine/convertsupport.h"

#include "engine/cprotokol.h"
#include "engine/enginestate.h"
#include "engine/procbar.h"
#include "engine/runcontext.h"
#include "engine/commitresolution.h"
#include "platform/errortext.h"
#include "platform/odbcconnection.h"
#include "platform/prompt.h"
#include "platform/recordset.h"
#include "platform/variantvalue.h"
#include "schema/decl.h"
#include "schema/mainformport.h"

namespace engine {

void protocolLine(const RunContext &run, const QString &text, bool newArticle)
{
    if (run.transaction.muted)
        return;
    if (const auto &protocol = state::engine().objProtokol)
        protocol->AddText(text, newArticle);
}

namespace {

int currentRow(const RunContext &run)
{
    return run.counting.row;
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

// A failed end of a transaction (a commit or a rollback): true when the
// connection is lost with it (the driver said so, or the connection is closed
// or known dead), false when the server refused it.
bool endLost(const platform::OdbcConnection &cnn, const std::exception &error)
{
    return dynamic_cast<const platform::ConnectionLostError *>(&error) || !cnn.isOpen()
           || cnn.isDead();
}

// A commit the server refused: the row's writes are gone. It is logged and shown;
// the next row gets a transaction of its own.
void commitRefused(const RunContext &run, platform::OdbcConnection &cnn,
                   const std::exception &error, const QString &what)
{
    const QString text = QStringLiteral("Сбой при сохранении ") + what
                         + QStringLiteral(": сервер-приемник не принял COMMIT: ")
                         + platform::errorText(error);
    protocolLine(run, text);
    platform::MsgBox(text, platform::PromptButtons::Ok, platform::PromptIcon::Critical,
                     QStringLiteral("Сохранение записи"));
    reopenTransaction(cnn, askTransactionState(cnn));
}

QString capitalized(const QString &text)
{
    return text.left(1).toUpper() + text.mid(1);
}

// The commit of cnn got no answer (or was not proved): what the destination
// holds of the work is found out, and told as subject says.
[[noreturn]] void commitUnanswered(RunContext::RowTransaction &row, const std::exception &error,
                                   const CommitSubject &subject)
{
    const std::optional<CommitWitness> witness = std::exchange(row.witness, std::nullopt);
    const CommitFate fate = resolveUnansweredCommit(*row.connection, row.session, witness);
    const QString unanswered = platform::errorText(error)
                               + QStringLiteral(". Ответ на COMMIT не получен; ");
    switch (fate) {
    case CommitFate::Committed:
        throw CommitUnanswered(unanswered + QStringLiteral("приемник проверен: ") + subject.saved,
                               fate, QString());
    case CommitFate::Absent:
        throw CommitUnanswered(unanswered + QStringLiteral("приемник проверен: ")
                                   + subject.notSaved,
                               fate, QStringLiteral("!!! ") + capitalized(subject.notSaved));
    case CommitFate::Unknown:
        break;
    }
    const QString check = QStringLiteral(": проверьте в приемнике ")
                          + (witness && !witness->check.isEmpty()
                                 ? witness->check
                                 : QStringLiteral("данные объекта"));
    throw CommitUnanswered(unanswered + subject.unknown + check, fate,
                           QStringLiteral("!!! ") + capitalized(subject.unknown)
                               + QStringLiteral(": ответ на COMMIT не получен") + check);
}

// Commits the open work of the row transactions, proved. A commit that got no
// answer is resolved (CommitUnanswered); one refused is reported as a failure
// of what when report is set (the work is gone, what follows gets a
// transaction of its own) and gives false, else it is thrown.
bool commitProved(RunContext &run, const QString &what, const CommitSubject &subject,
                  bool report = true)
{
    RunContext::RowTransaction &row = run.transaction;
    const auto cnn = row.connection;
    if (!cnn)
        return true;
    row.muted = false;
    if (row.lost) {
        // The row was lost; what is open now is the next row's empty transaction.
        row.lost = false;
        cnn->refuseStatements(QString());
    }
    // Known gone before it was sent, the commit can have saved nothing.
    if (cnn->isDead()) {
        row.witness.reset();
        throw platform::ConnectionLostError(QStringLiteral("COMMIT не отправлен: соединение с "
                                                           "сервером-приемником потеряно"));
    }
    try {
        cnn->commitWork();
    } catch (const std::exception &error) {
        if (endLost(*cnn, error))
            commitUnanswered(row, error, subject);
        row.witness.reset();
        if (!report) {
            reopenTransaction(*cnn, askTransactionState(*cnn));
            throw platform::AppError(platform::Error::Provider, QStringLiteral("Connection"),
                                     QStringLiteral("сервер-приемник не принял COMMIT: ")
                                         + platform::errorText(error));
        }
        commitRefused(run, *cnn, error, what);
        return false;
    }
    row.witness.reset();
    row.sentAtCommit = cnn->requestsSent();
    return true;
}

QString rowText(int row)
{
    return QStringLiteral("записи № ") + QString::number(row);
}

CommitSubject rowSubject(int row)
{
    const QString number = QStringLiteral("запись № ") + QString::number(row);
    return {number + QStringLiteral(" сохранена"), number + QStringLiteral(" не сохранена"),
            QStringLiteral("не известно, сохранена ли ") + number};
}

const CommitSubject kWorkAfterLastRow{
    QStringLiteral("работа после последней записи сохранена"),
    QStringLiteral("работа после последней записи не сохранена"),
    QStringLiteral("не известно, сохранена ли работа после последней записи")};

}  // namespace

bool commitRow(RunContext &run)
{
    return commitProved(run, QStringLiteral("изменений в приемнике"),
                        rowSubject(currentRow(run)));
}

void commitClearing(RunContext &run)
{
    commitProved(run, QString(),
                 {QStringLiteral("очистка выполнена"), QStringLiteral("очистка не выполнена"),
                  QStringLiteral("не известно, выполнена ли очистка")},
                 false);
}

void rollBackClearing(RunContext &run)
{
    RunContext::RowTransaction &row = run.transaction;
    const auto cnn = row.connection;
    if (!cnn)
        return;
    row.witness.reset();
    try {
        cnn->rollbackWork();
    } catch (const std::exception &error) {
        // A transaction the server ended already is rolled back.
        if (endLost(*cnn, error))
            throw platform::ConnectionLostError(platform::errorText(error));
    }
}

bool commitRowEnd(RunContext &run)
{
    return commitProved(run, rowText(currentRow(run)), rowSubject(currentRow(run)));
}

void witnessWork(RunContext &run, CommitWitness witness)
{
    RunContext::RowTransaction &row = run.transaction;
    if (row.connection && !row.witness)
        row.witness = std::move(witness);
}

namespace {

// Commits work of the object that is no row's, proved; place marks it as in
// work meanwhile (left set when the connection is lost, so the driver names it).
void commitObjectWork(RunContext &run, const CommitSubject &subject, bool &place)
{
    // Nothing sent since the last commit: the work holds nothing to lose.
    const RunContext::RowTransaction &row = run.transaction;
    if (row.connection && row.connection->requestsSent() == row.sentAtCommit)
        witnessWork(run, {QStringLiteral("SELECT 1"), {}, false, QString()});
    place = true;
    try {
        commitProved(run, QString(), subject, false);
    } catch (const CommitUnanswered &unanswered) {
        // Its lines go as the destination holds them.
        if (const auto &protocol = state::engine().objProtokol) {
            if (unanswered.fate() == CommitFate::Committed)
                protocol->releaseHeld();
            else
                protocol->releaseHeldRolledBack(unanswered.note());
        }
        throw;
    }
    place = false;
}

}  // namespace

CommitWitness linkWitness(const QString &table, const QString &shown, qint64 link)
{
    return {QStringLiteral("SELECT count(*) FROM ") + table + QStringLiteral(" WHERE LINK = ?"),
            {link}, false,
            QStringLiteral("запись ") + shown + QStringLiteral(" с LINK = ")
                + QString::number(link)};
}

void commitAfterLastRow(RunContext &run, const CommitSubject &subject)
{
    endUnfinishedRow(run);
    commitObjectWork(run, subject, run.afterLastRow);
}

void commitBeforeFirstRow(RunContext &run, const CommitSubject &subject)
{
    commitObjectWork(run, subject, run.beforeFirstRow);
}

bool commitAndEndRow(RunContext &run, const std::function<void(CommitFate)> &ended)
{
    RunContext::Counting &current = run.counting;
    // A row whose transaction the server ended is absent, whatever its lines say.
    const bool lost = rowLost(run);
    bool committed = false;
    try {
        committed = commitRowEnd(run);
    } catch (const CommitUnanswered &unanswered) {
        // The row is counted and shown as the destination holds it.
        current.failedCommit = current.row;
        run.endRow(unanswered.fate(), unanswered.note());
        if (ended)
            ended(unanswered.fate());
        throw;
    } catch (const std::exception &) {
        // The row is absent: its lines say so, and it counts as refused.
        current.failedCommit = current.row;
        run.endRow(CommitFate::Absent);
        if (ended)
            ended(CommitFate::Absent);
        throw;
    }
    // The server refused the row's commit (said so already) or ended its
    // transaction: the row is absent.
    const CommitFate fate = committed && !lost ? CommitFate::Committed : CommitFate::Absent;
    run.endRow(fate);
    if (ended)
        ended(fate);
    current.failedCommit = 0;
    return fate == CommitFate::Committed;
}

void endUnfinishedRow(RunContext &run)
{
    const RunContext::Counting &current = run.counting;
    if ((current.rowFailed || current.rowWrote) && run.transaction.connection)
        commitAndEndRow(run);
}

RowTransactions::RowTransactions(RunContext &run) : m_run(run)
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
    RunContext::RowTransaction &row = m_run.transaction;
    row = RunContext::RowTransaction();
    // Asked once per object: a commit that gets no answer is resolved with it.
    try {
        row.session = odbc->sessionKey();
    } catch (const platform::ConnectionLostError &) {
        odbc->setAutoCommit(true);
        throw;
    } catch (const std::exception &) {
    }
    row.sentAtCommit = odbc->requestsSent();
    row.connection = std::move(odbc);
}

void RowTransactions::finish()
{
    RunContext::RowTransaction &row = m_run.transaction;
    if (!row.connection || row.lost)
        return;
    commitAfterLastRow(m_run, kWorkAfterLastRow);
    m_finished = true;
}

RowTransactions::~RowTransactions()
{
    RunContext::RowTransaction &row = m_run.transaction;
    const auto cnn = std::exchange(row.connection, nullptr);
    const bool lost = std::exchange(row.lost, false);
    row.muted = false;
    row.witness.reset();
    if (!cnn)
        return;
    cnn->refuseStatements(QString());
    if (m_finished) {
        // Nothing was sent after the proved commit of the last work.
        cnn->setAutoCommit(true);
        return;
    }
    // Left by a failure that passes on to the driver: what the rows before it
    // did stays (a lost row's empty transaction holds nothing).
    try {
        cnn->commitWork();
    } catch (const std::exception &error) {
        try {
            if (!lost && !endLost(*cnn, error))
                commitRefused(m_run, *cnn, error, QStringLiteral("изменений в приемнике"));
        } catch (...) {
        }
    }
    cnn->setAutoCommit(true);
}

bool rowLost(const RunContext &run)
{
    return run.transaction.lost;
}

void muteLostRow(RunContext &run)
{
    if (run.transaction.lost)
        run.transaction.muted = true;
}

void endLostRow(RunContext &run)
{
    RunContext::RowTransaction &row = run.transaction;
    row.muted = false;
    if (!std::exchange(row.lost, false) || !row.connection)
        return;
    row.connection->refuseStatements(QString());
}

bool rowTransactionEnded(RunContext &run)
{
    RunContext::RowTransaction &row = run.transaction;
    if (!row.connection || row.lost)
        return row.lost;
    const int state = askTransactionState(*row.connection);
    if (state > 0)
        return false;
    row.lost = true;
    reopenTransaction(*row.connection, state);
    row.connection->refuseStatements(
        QStringLiteral("Запись № ") + QString::number(currentRow(run))
        + QStringLiteral(" не сохранена: сервер-приемник отменил ее транзакцию"));
    return true;
}

platform::AppError rowLostError(const RunContext &run, const std::exception &error)
{
    const QString text = platform::errorText(error) + QStringLiteral(" (запись № ")
                         + QString::number(currentRow(run))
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
