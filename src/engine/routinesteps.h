// Steps of the conversion routines for accounts, balances, postings and SQL
// tables: each step runs under the routine's trap, and a failed step leaves
// nothing behind for the steps after it. Every step is handed the run of the
// object in work (RunContext) that the driver handed the routine: a trap, a
// failure handler or a clearing keeps the one it was made with.
#pragma once

#include "engine/runcontext.h"
#include "platform/command.h"
#include "platform/failurepolicy.h"
#include "platform/prompt.h"
#include "platform/recordset.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

class cConvert;
class cIObject;
class ProcBar;

namespace engine {

// The operator answered No to a routine's failure question: the routine ends.
struct RoutineEnded {};

// Handles a failed step: logs it and may end the routine (throws RoutineEnded).
using platform::FailureHandler;

// platform::attemptStep for the routines, the step being one of the row in
// work of run: a lost connection passes on and never reaches the handler.
bool attemptStep(RunContext &run, const std::function<void()> &step,
                 const FailureHandler &onFailure);

// A failure handler that logs failureText directly followed by the error's text.
FailureHandler logFailure(RunContext &run, const QString &failureText);

// A failure handler that logs the error's text alone: the step is passed over.
FailureHandler passOver(RunContext &run);

// A failure handler that shows failureText directly followed by the error's
// text (OK, icon, title); nothing is logged.
FailureHandler tellFailure(RunContext &run, const QString &failureText,
                           platform::PromptIcon icon = platform::PromptIcon::None,
                           const QString &title = QString());

// A failure handler that logs like logFailure, then shows failureText and the
// error's text (OK, critical, title); the routine ends with the step.
FailureHandler logAndShowFailure(RunContext &run, const QString &failureText,
                                 const QString &title);

// A failure handler that logs like logFailure, then asks failureText, the error's
// text and question (Yes/No, critical, title); No ends the routine.
FailureHandler askFailure(RunContext &run, const QString &failureText, const QString &title,
                          const QString &question = QStringLiteral("Продолжить"));

// The steps of one routine under one failure handler: trap(step) is
// attemptStep(run, step, handler).
class StepTrap {
public:
    StepTrap(RunContext &run, FailureHandler onFailure)
        : m_run(run), m_onFailure(std::move(onFailure))
    {
    }
    bool operator()(const std::function<void()> &step) const
    {
        return attemptStep(m_run, step, m_onFailure);
    }

private:
    RunContext &m_run;
    FailureHandler m_onFailure;
};

// " OK! (n зап. удалено)"
QString deletedLine(int count);

// 0-based recordset column of the first mapping coded code (exact comparison);
// a code that no mapping carries is a failure.
int codeColumn(const cIObject &obj, const QString &code);

// 0-based recordset column of the first mapping coded code; a code that no
// mapping carries fails with "Нет поля источника для поля <code>" from routine.
int mappedColumn(const cIObject &obj, const QString &code, const QString &routine);

// The value of the column mapped to code, as read.
QVariant codeValue(const platform::Recordset &rec, const cIObject &obj, const QString &code);
// The name of the source column mapped to code.
QString codeColumnName(const platform::Recordset &rec, const cIObject &obj, const QString &code);
// The column mapped to code as FieldText gives it.
QString codeText(const platform::Recordset &rec, const cIObject &obj, const QString &code);

// Sets every input parameter of cmd to Null, so no value of an earlier row is sent.
void clearInputs(platform::Command &cmd);

// The end of a source row of run: its destination writes are committed and the
// row ends by what became of them (RunContext::endRow), the bar advances, the
// recordset moves on, the message loop runs once, and the run's row-end check
// is made. ended, when given, learns what the destination holds of the row as
// soon as the row ends, also when its end throws.
void finishRow(RunContext &run, ProcBar &bar, platform::Recordset &rec,
               const std::function<void(CommitFate)> &ended = {});

// An object's clearing failed and was rolled back whole: the object stops
// without adding a row. stopRun: the operator chose not to go on with the next
// object.
struct ClearingFailed {
    bool stopRun = false;
};

// The statements of an object's clearing, run by clearObject.
class Clearing {
public:
    explicit Clearing(RunContext &run) : m_run(run) {}
    // Runs one statement of the clearing; what names it for a failure
    // ("удалении из DICTION"). Gives the number of rows it affected.
    int run(const QString &what, const QString &sql, const QVariantList &params = {});
    // The greatest LINK of the rows "FROM " + from (a table and its condition)
    // takes, read before a statement named what changes them; Null when none.
    QVariant lastLink(const QString &what, const QString &from, const QVariantList &params = {});

private:
    friend void clearObject(RunContext &, const std::function<void(Clearing &)> &,
                            const QString &);
    RunContext &m_run;
    QString m_what;  // the statement in work
    bool m_changed = false;  // a statement affected rows
};

// An object's clearing, one step of the engine: its statements run in a
// transaction of their own, committed and proved before row 1. When one of
// them fails, the whole clearing is rolled back, the protocol says "очистка не
// выполнена" with the reason, and ClearingFailed is thrown. A routine whose
// failures ask the operator gives the question's title: he is asked whether to
// go on with the next object. A lost connection passes on (the clearing named).
void clearObject(RunContext &run, const std::function<void(Clearing &)> &statements,
                 const QString &questionTitle = QString());


// Inside a catch handler: lets a lost connection pass on, and during a run a
// destination connection found closed or unusable, raised as lost.
void passLostDestination(const std::exception &error);

// True when the destination connection is missing, closed or known dead.
bool destinationUnusable();

// A step of the row in work failed (or a procedure refused it).
void noteRowFailure(RunContext &run);
// A write of the row in work was done (it stays unless the row is lost).
void noteRowWrite(RunContext &run);
// A reference of the row in work was not found; the row went on without it.
void noteReferenceNotFound(RunContext &run);
// A reference of the row in work was found by its value.
void noteReferenceFound(RunContext &run);
// Rolls back everything the row in work wrote, inside RowTransactions: the row
// is then lost (as when the server ends its transaction) and counts as
// refused. False outside RowTransactions, where nothing can be rolled back.
// Throws platform::ConnectionLostError when the connection is gone.
bool abandonRow(RunContext &run);

}  // namespace engine

namespace engine {

// The object referenced through the diagram relation on the foreign-key field
// at SELECT position selectPos of obj, with the relation's key number in pk; a
// field without such a relation is a failure.
cIObject &relatedObject(const cIObject &obj, qint16 selectPos, qint16 &pk);

// The LINK of the record of the referenced object whose key (key number pk)
// holds value: a row of an SQL-table object, a record of a dictionary object;
// 0 for other kinds and when nothing is found.
// sourceColumn: the source column of value, named when the value is refused.
qint32 referencedLink(cConvert &convert, const cIObject &referenced, const QString &value,
                      qint16 pk, const QString &fkCode, const QString &sourceColumn = QString());

// Switches the triggers of S_ACCOUNTS on again when an earlier run was cut off
// while loading the chart of accounts and left them off; true when it did.
bool SwitchOnAccountTriggersLeftOff();

// A value converted to a date; Null, blank text or no date is a failure.
QVariant dateValue(const QVariant &value);

}  // namespace engine
