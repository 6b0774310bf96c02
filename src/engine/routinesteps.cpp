/*
 * Gives the conversion routines their common steps: guarded execution of a step with a chosen way
 * to report failure, column lookup by destination code, clearing of an object, and the end of a
 * row. Failures are sorted by what they cost: a lost destination connection leaves as an
 * exception, a transaction ended by the server loses the row, and other errors go to the step's
 * handler. The state of the row lives in RunContext, shared by these functions through its flags
 * and its transaction. A clearing is committed or rolled back as a whole, and its held protocol
 * lines are released to match.
 */
#include "engine/routinesteps.h"

#include "engine/relationkey.h"

#include <QRegularExpression>

#include "engine/cconvert.h"
#include "engine/linklookups.h"
#include "platform/paramvalue.h"
#include "platform/variantvalue.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/destkind.h"
#include "schema/objects.h"
#include "engine/convertsupport.h"
#include "engine/fieldvalues.h"
#include "engine/cprotokol.h"
#include "engine/enginestate.h"
#include "engine/procbar.h"
#include "platform/errortext.h"
#include "platform/odbcconnection.h"
#include "platform/prompt.h"
#include "schema/mainformport.h"

#include <algorithm>
#include <utility>

namespace engine {

// A missing or closed connection is unusable. One that still counts as open is asked further only
// if it is an ODBC connection, which may be dead without having been closed.
bool destinationUnusable()
{
    const auto &cnn = state::connections().cnnDest;
    if (!cnn || !cnn->isOpen())
        return true;
    const auto *odbc = dynamic_cast<const platform::OdbcConnection *>(cnn.get());
    return odbc && odbc->isDead();
}

void passLostDestination(const std::exception &error)
{
    passLostConnection(error);
    // A "connection closed" error alone is not enough, since it may come from another connection.
    // It becomes a lost connection only during an active run and with the destination itself
    // unusable; otherwise the function returns and the caller treats the error as an ordinary one.
    if (state::engine().bRunActive && platform::isError(error, platform::Error::ConnectionClosed)
        && destinationUnusable())
        throw platform::ConnectionLostError(platform::errorText(error));
}

namespace {

// Requests sent on the destination connection so far.
quint64 destinationRequests()
{
    const auto &cnn = state::connections().cnnDest;
    return cnn ? cnn->requestsSent() : 0;
}

}  // namespace

// Runs the step and sends its exception through the checks below before onFailure sees it. For a
// row already lost the step is not run and the result is false, so callers can go on through their
// steps without checking for that themselves.
bool attemptStep(RunContext &run, const std::function<void()> &step,
                 const FailureHandler &onFailure)
{
    // Nothing more of a row whose transaction the server ended is done.
    if (rowLost(run))
        return false;
    // Taken before the step to be compared after a failure. With 40 before and 40 after, nothing
    // was sent and the transaction is not examined; with 41 rowTransactionEnded() has to decide.
    const quint64 sent = destinationRequests();
    return platform::attemptStep(step, [&run, &onFailure, sent](const std::exception &error) {
        // Has to come first: a lost connection leaves through here as an exception, so it is
        // neither counted as a failure of this row nor reported by onFailure.
        passLostDestination(error);
        // A step around the one that lost the row: the operator was told already.
        if (rowLost(run))
            return;
        noteRowFailure(run);
        // A step that failed before anything of it reached the server (a missing
        // mapping, a refused value) cannot have ended the transaction.
        if (destinationRequests() != sent && rowTransactionEnded(run)) {
            // The handler gets the error reworded for a lost row and runs before the row is muted.
            // If it throws, as the one from askFailure() does on a refusal, muteLostRow() is not
            // reached; that handler calls endLostRow() itself.
            onFailure(rowLostError(run, error));
            muteLostRow(run);
        } else {
            onFailure(error);
        }
    });
}

namespace {

// A box shown inside the row in work: while the operator reads it, the server
// lets the destination session stay idle in its transaction for an hour, not
// the run's usual bound.
platform::PromptAnswer askInRow(const RunContext &run, const QString &text,
                                platform::PromptButtons buttons, platform::PromptIcon icon,
                                const QString &title)
{
    const RunContext::RowTransaction &row = run.transaction;
    // A lost row holds no transaction, and its connection takes no statement.
    platform::OdbcConnection *odbc = row.lost ? nullptr : row.connection.get();
    // The longer bound is in force only while the box is open; the usual one is set again below.
    // Both calls use the same pointer, taken before the box is shown.
    if (odbc)
        odbc->lengthenIdleBound();
    const platform::PromptAnswer answer = platform::MsgBox(text, buttons, icon, title);
    if (odbc)
        odbc->boundIdleTransactions();
    return answer;
}

}  // namespace

// The handler holds run by reference and the text by value, so it must not be kept beyond the life
// of run. The same goes for the other handlers made below.
FailureHandler logFailure(RunContext &run, const QString &failureText)
{
    return [&run, failureText](const std::exception &error) {
        noteRowFailure(run);
        protocolLine(run, failureText + platform::errorText(error));
    };
}

// With an empty prefix the protocol gets the bare text of the error, and the routine goes on.
FailureHandler passOver(RunContext &run)
{
    return logFailure(run, QString());
}

// Only shows the box: unlike the other handlers, it writes no line to the protocol.
FailureHandler tellFailure(RunContext &run, const QString &failureText, platform::PromptIcon icon,
                           const QString &title)
{
    return [&run, failureText, icon, title](const std::exception &error) {
        askInRow(run, failureText + platform::errorText(error), platform::PromptButtons::Ok,
                 icon, title);
    };
}

// Writes the protocol line first, so it is there before the operator answers. The box puts the
// error on a line of its own, the protocol keeps it on one.
FailureHandler logAndShowFailure(RunContext &run, const QString &failureText,
                                 const QString &title)
{
    return [&run, failureText, title](const std::exception &error) {
        const QString text = platform::errorText(error);
        protocolLine(run, failureText + text);
        askInRow(run, failureText + QLatin1Char('\n') + text, platform::PromptButtons::Ok,
                 platform::PromptIcon::Critical, title);
    };
}

// On Yes the handler returns and the routine continues with its next step. Any other answer throws
// RoutineEnded, so code after the failed step runs only if it catches that or sits in cleanup.
FailureHandler askFailure(RunContext &run, const QString &failureText, const QString &title,
                          const QString &question)
{
    return [&run, failureText, title, question](const std::exception &error) {
        const QString text = platform::errorText(error);
        protocolLine(run, failureText + text);
        const auto answer = askInRow(run, failureText + QLatin1Char('\n') + text
                                              + QLatin1Char('\n') + question,
                                     platform::PromptButtons::YesNo,
                                     platform::PromptIcon::Critical, title);
        if (answer != platform::PromptAnswer::Yes) {
            // Nothing of a lost row stays, and its lines say so; the row ends
            // with the routine, whose closing steps (switching triggers on)
            // still run.
            if (rowLost(run)) {
                run.counting.rowWrote = false;
                run.rollBackHeldLines();
            }
            endLostRow(run);
            throw RoutineEnded();
        }
    };
}

QString deletedLine(int count)
{
    return QStringLiteral(" OK! (") + QString::number(count) + QStringLiteral(" зап. удалено)");
}

// Schema positions count from 1 and recordset columns from 0, so position 3 becomes column 2. A
// position below 1 means that the code has no source field, and it is refused here before it could
// become a negative index.
int codeColumn(const cIObject &obj, const QString &code)
{
    const qint16 position = SourcePosByCode(obj, code);
    if (position < 1)
        throw platform::AppError(platform::Error::Subscript, QString(),
                                 QStringLiteral("Нет поля источника для поля приемника \"")
                                     + code + QLatin1Char('"'));
    return position - 1;
}

// Differs from codeColumn() in the error alone, which also carries the name of the calling
// routine.
int mappedColumn(const cIObject &obj, const QString &code, const QString &routine)
{
    const qint16 position = SourcePosByCode(obj, code);
    if (position < 1)
        throw platform::AppError(platform::Error::Subscript, routine,
                                 QStringLiteral("Нет поля источника для поля ") + code);
    return position - 1;
}

// Throws when the code has no source field, so a missing mapping is not mistaken for a null value
// in the row.
QVariant codeValue(const platform::Recordset &rec, const cIObject &obj, const QString &code)
{
    return columnValue(rec, codeColumn(obj, code));
}

QString codeColumnName(const platform::Recordset &rec, const cIObject &obj, const QString &code)
{
    return columnField(rec, codeColumn(obj, code)).name;
}

QString codeText(const platform::Recordset &rec, const cIObject &obj, const QString &code)
{
    return FieldText(columnField(rec, codeColumn(obj, code)));
}

// Sets the input parameters to null by name and leaves the other directions alone. A command
// reused for the next row then cannot send a value left over from the previous one.
void clearInputs(platform::Command &cmd)
{
    for (const platform::Parameter &p : cmd.parameters())
        if (p.direction == platform::adParamInput)
            cmd.setValue(p.declared.name, QVariant());
}

void noteRowFailure(RunContext &run)
{
    run.counting.rowFailed = true;
}

// This flag and its neighbours are only raised by these functions. rowWrote is also lowered when
// the row's changes are undone, in abandonRow() and after a refusal in askFailure().
void noteRowWrite(RunContext &run)
{
    run.counting.rowWrote = true;
}

void noteReferenceNotFound(RunContext &run)
{
    run.counting.rowNotFound = true;
}

void noteReferenceFound(RunContext &run)
{
    run.counting.rowFound = true;
}

// Undoes the row's transaction and closes the row to further work. Returns false if the row has no
// transaction connection, and true if it is lost, including when an earlier call already did this;
// the rollback is then not repeated.
bool abandonRow(RunContext &run)
{
    RunContext::RowTransaction &row = run.transaction;
    if (!row.connection)
        return false;
    if (row.lost)
        return true;
    try {
        row.connection->rollbackWork();
    } catch (const platform::ConnectionLostError &) {
        throw;
    } catch (const std::exception &error) {
        // A rollback that fails on a closed or dead connection is reported as a lost connection.
        // On a live one the original error goes on, and the row is not marked lost because its
        // changes may still be pending.
        if (!row.connection->isOpen() || row.connection->isDead())
            throw platform::ConnectionLostError(platform::errorText(error));
        throw;
    }
    // Reached only after a successful rollback, so a row marked here holds no changes. The refusal
    // set below carries the row number, so a later statement fails with the reason.
    row.lost = true;
    run.counting.rowWrote = false;
    row.connection->refuseStatements(QStringLiteral("Запись № ")
                                     + QString::number(run.counting.row)
                                     + QStringLiteral(" не сохранена: её изменения отменены"));
    return true;
}

namespace {

// The tables of the destination whose rows are keyed by a LINK that grows with
// every row added.
bool linkKeyedTable(QString table)
{
    // Takes off one pair of quoting characters, so "[ORDERS]" is compared as "ORDERS". The size
    // check leaves at least one character of the name.
    if (table.size() > 2 && (table.startsWith(QLatin1Char('[')) || table.startsWith(QLatin1Char('"'))))
        table = table.mid(1, table.size() - 2);
    static const QStringList keyed = {QStringLiteral("DICTION"),    QStringLiteral("G_PROV"),
                                      QStringLiteral("ORDERS"),     QStringLiteral("S_ACCOUNTS"),
                                      QStringLiteral("STAFF_HEAD"), QStringLiteral("SALDO")};
    return keyed.contains(table, Qt::CaseInsensitive);
}

}  // namespace

// Reads the greatest LINK the coming deletion can see. The text in from holds the table together
// with its condition, so the same params fit. max() over no rows yields a row with null, which the
// caller has to check for.
QVariant Clearing::lastLink(const QString &what, const QString &from, const QVariantList &params)
{
    m_what = what;
    const auto rows = platform::MemoryRecordset::readAll(
        *destination().openRecordset(QStringLiteral("SELECT max(LINK) FROM ") + from, params));
    return rows->eof() ? QVariant() : rows->value(0);
}

// Executes one statement of a clearing and returns its row count. For the first deletion that
// removes rows it also prepares the query that can later tell whether the commit took effect.
int Clearing::run(const QString &what, const QString &sql, const QVariantList &params)
{
    m_what = what;
    if (const auto &convert = state::engine().objConvert)
        convert->strConvSQL = sql;
    // Rows a deletion took are gone once it is committed: what is left of them
    // witnesses the clearing's commit. Another session may add rows of the same
    // condition meanwhile; in a table keyed by LINK they are newer than any the
    // deletion saw, so only the LINKs up to the greatest it saw are counted.
    static const QRegularExpression deletion(
        QStringLiteral("^\\s*DELETE\\s+FROM\\s+(\\S+)(?:\\s+WHERE\\s+(.*))?$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = deletion.match(sql);
    // One witness is enough for the transaction, so once it is set later deletions run without
    // one. Statements that are not a plain DELETE FROM never get one.
    const bool witnessed =
        match.hasMatch() && m_run.transaction.connection && !m_run.transaction.witness;
    const QString table = match.captured(1);
    const QString condition = match.captured(2);
    const bool keyed = witnessed && linkKeyedTable(table);
    // Has to be read before the deletion, which removes the very rows it looks at. The text from
    // the table name on is reused: "DELETE FROM ORDERS WHERE D = ?" asks for max(LINK) from
    // "ORDERS WHERE D = ?".
    const QVariant last = keyed ? lastLink(what, sql.mid(match.capturedStart(1)), params)
                                : QVariant();
    const int count = destination().execute(sql, params);
    // Compared with zero and not with "greater than zero", so a negative count is also taken as a
    // possible change.
    if (count != 0)
        m_changed = true;
    // A deletion that took no rows proves nothing, since its condition finds none whether or not
    // the commit succeeded.
    if (witnessed && count > 0) {
        QString query = QStringLiteral("SELECT count(*) FROM ") + table;
        QVariantList witnessParams = params;
        const QString check = QStringLiteral("записи, которые удаляет очистка (") + what
                              + QLatin1Char(')');
        // The parentheses keep an OR inside the condition together: "A = 1 OR B = 2" becomes "(A =
        // 1 OR B = 2) AND LINK <= ?". Without them the bound would apply to the second half only.
        if (!condition.isEmpty())
            query += QStringLiteral(" WHERE (") + condition + QLatin1Char(')');
        if (keyed && !platform::isNullValue(last)) {
            query += (condition.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND "))
                     + QStringLiteral("LINK <= ?");
            // Appended last because its placeholder stands at the end of the query, after those of
            // the condition.
            witnessParams.append(last);
            witnessWork(m_run, {query, witnessParams, true, check});
        } else {
            witnessWork(m_run, {query, witnessParams, true, check, false});
        }
    }
    return count;
}

namespace {

// A clearing that failed and was rolled back: its lines go as not done, the
// failure and the note follow, and the operator may be asked.
[[noreturn]] void clearingFailed(const RunContext &run, const QString &what,
                                 const QString &reason, const QString &questionTitle)
{
    const QString failure = QStringLiteral("Сбой при ") + what + QStringLiteral(": ") + reason;
    const QString note = QStringLiteral("!!! Очистка не выполнена: её изменения отменены, "
                                        "объект остановлен без добавления записей");
    protocolLine(run, failure);
    // Held lines are released together with the note. If no protocol is holding lines, the note is
    // written as a line of its own.
    if (cProtokol *protocol = heldProtocol())
        protocol->releaseHeldRolledBack(note);
    else
        protocolLine(run, note);
    ClearingFailed failed;
    // An empty title means that the operator is not asked, and stopRun keeps its default.
    // Otherwise every answer but Yes stops the run.
    if (!questionTitle.isEmpty())
        failed.stopRun = platform::MsgBox(QStringLiteral("Сбой при ") + what
                                              + QStringLiteral(":\n") + reason
                                              + QStringLiteral("\nОчистка не выполнена, объект "
                                                               "остановлен.\nПродолжить со "
                                                               "следующего объекта?"),
                                          platform::PromptButtons::YesNo,
                                          platform::PromptIcon::Critical, questionTitle)
                         != platform::PromptAnswer::Yes;
    throw failed;
}

}  // namespace

// Runs the statements as one unit of work. It returns normally only after the commit; a failure
// that was rolled back ends in ClearingFailed, while a lost connection or an unanswered commit
// leaves as its own exception.
void clearObject(RunContext &run, const std::function<void(Clearing &)> &statements,
                 const QString &questionTitle)
{
    Clearing clearing(run);
    // Left set when the connection is lost, so the driver names the clearing.
    run.clearing = true;
    try {
        statements(clearing);
        // Changed before the commit, so that a failure there is reported as one of saving and not
        // blamed on the last statement.
        clearing.m_what = QStringLiteral("сохранении очистки");
        // A clearing that changed nothing leaves the destination as it was,
        // whatever became of its commit.
        if (!clearing.m_changed)
            witnessWork(run, {QStringLiteral("SELECT 1"), {}, false, QString()});
        commitClearing(run);
    } catch (const CommitUnanswered &unanswered) {
        // Its lines go as the destination holds them; the driver names the clearing.
        if (cProtokol *protocol = heldProtocol()) {
            // Committed lines are released as they are, and those of unknown fate with the note.
            // For any other fate they stay held here and the exception goes on to the caller.
            if (unanswered.fate() == CommitFate::Committed)
                protocol->releaseHeld();
            else if (unanswered.fate() == CommitFate::Unknown)
                protocol->releaseHeldRolledBack(unanswered.note());
        }
        throw;
    } catch (const std::exception &error) {
        // Stands before the rollback, which needs a working connection. If it throws, run.clearing
        // is still set.
        passLostDestination(error);
        const QString reason = platform::errorText(error);
        rollBackClearing(run);
        // Lowered only after the rollback has succeeded; if that throws, the flag stays set.
        run.clearing = false;
        clearingFailed(run, clearing.m_what, reason, questionTitle);
    }
    run.clearing = false;
    // The lines wait until the commit is through, so the protocol does not report deletions that
    // were then undone.
    if (cProtokol *protocol = heldProtocol())
        protocol->releaseHeld();
}

void finishRow(RunContext &run, ProcBar &bar, platform::Recordset &rec,
               const std::function<void(CommitFate)> &ended)
{
    // First of all, because it may throw: the bar and the recordset then still stand at this row
    // and it is not counted as done.
    commitAndEndRow(run, ended);
    bar.setValue(bar.value() + 1);
    rec.moveNext();
    // Events are handled with the row closed and the recordset already on the next one.
    // rowEndCheck comes last, so it too finds no row half done.
    objMainForm().doEvents();
    if (run.rowEndCheck)
        run.rowEndCheck();
}

}  // namespace engine

namespace engine {

// Goes from a source position to the field and from there to the object it is linked to. pk is
// filled by GetRelatedObject() and is of use only if this returns. The object belongs to the
// schema; the caller gets a reference to it, not a copy.
cIObject &relatedObject(const cIObject &obj, qint16 selectPos, qint16 &pk)
{
    const qint16 field = PropIndexBySourcePos(obj, selectPos);
    const qint16 index = GetRelatedObject(obj, field, pk);
    if (index < 1)
        throw platform::AppError(platform::Error::Subscript, QString(),
                                 QStringLiteral("Нет связи на схеме для поля ")
                                     + QString::number(field) + QStringLiteral(" объекта ")
                                     + obj.ObjectName());
    return state::schema().object(index);
}

// Chooses the lookup by the kind of the referenced object: an SQL table is searched by a named
// column or by the key's order, a dictionary by its field. 0 stands for no reference, both for
// other kinds and for a key without a dictionary field.
qint32 referencedLink(cConvert &convert, const cIObject &referenced, const QString &value,
                      qint16 pk, const QString &fkCode, const QString &sourceColumn)
{
    const DestKind kind = destKind(referenced);
    const QString code = referenced.DestProperty(pcDestCode).toString();
    const RelationKey key = relationKey(referenced, pk);
    if (kind == DestKind::SqlTables) {
        if (key.by == RelationKey::By::Column)
            return convert.GetLinkFromSQLTable(value, code, key.name, fkCode, sourceColumn);
        return convert.GetLinkFromSQLTable(value, code, key.order, fkCode, sourceColumn);
    }
    if (!isDictionaryKind(kind))
        return 0;
    QString field;
    if (!dictionaryField(convert.run(), code, key, field))
        return 0;
    return convert.GetFromDICTION(value, code, field);
}

QVariant dateValue(const QVariant &value)
{
    // Null and blank text are refused before the conversion, so "   " raises the same error as a
    // missing date. Only strings are tested for blanks; values of other types go straight to the
    // conversion.
    if (platform::isNullValue(value)
        || (value.metaType().id() == QMetaType::QString && value.toString().trimmed().isEmpty()))
        throw platform::AppError(platform::Error::InvalidUseOfNull);
    platform::ParameterType date;
    date.name = QStringLiteral("date");
    date.type = platform::adDate;
    return platform::toParameterValue(value, date);
}

}  // namespace engine
