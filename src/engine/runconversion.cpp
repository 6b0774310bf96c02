// The driver runs as a list of steps. A failure of one step goes to the trap,
// which asks whether to stop; going on resumes with the next step, so a
// failing source skips the rest of its object and a failing workflow event
// still lets the object be converted. Steps that need an object that could not
// be found are left out rather than failing one after another. The run of the
// object or relation in work is one RunContext (m_context), started afresh for
// each and handed to the routine the driver calls; a lost connection ends its
// row there (RunContext::endWithConnectionLost).
#include "engine/runconversion.h"

#include "engine/conversiondispatch.h"
#include "engine/cconvert.h"
#include "engine/cprotokol.h"
#include "engine/enginestate.h"
#include "engine/progressport.h"
#include "engine/relationtally.h"
#include "engine/routinesteps.h"
#include "engine/sourcereader.h"
#include "platform/apperror.h"
#include "platform/errortext.h"
#include "platform/odbcconnection.h"
#include "platform/programfolder.h"
#include "platform/prompt.h"
#include "platform/recordset.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/mainformport.h"
#include "schema/objectlistmodel.h"

#include <QSet>
#include <QStringList>
#include <list>
#include <exception>
#include <optional>

using platform::MsgBox;
using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

const QString kDashes = QString(80, QLatin1Char('-'));
// The reason a relation gives for a row whose foreign-key value is blank.
const QString kBlankKeyReason = QStringLiteral("пустое значение внешнего ключа");
const QString kStoppedText = QStringLiteral(
    "Процесс конвертирования остановлен: потеряно соединение с сервером-приемником");

// A source that could not be read; the reason goes on the protocol line under
// the trap's line.
class SourceFailure : public platform::AppError {
public:
    SourceFailure(const cIObject &obj, QString reason)
        : platform::AppError(platform::AppError::application(
              2, QStringLiteral("Получение данных источника"),
              QStringLiteral("Ошибка при получении данных источника объекта ")
                  + obj.ObjectName())),
          m_reason(std::move(reason))
    {
    }
    const QString &reason() const { return m_reason; }

private:
    QString m_reason;
};

// The operator stopped the run at the end of a source row.
struct RunStopped {};

// What one object of the run came to.
struct ObjectOutcome {
    QString name;
    qint32 read = 0;
    qint32 written = 0;
    qint32 partial = 0;   // written in part: a failed step left earlier ones in place
    qint32 refused = 0;
    qint32 notFound = 0;  // written without a reference that was not found
    qint32 found = 0;     // rows whose look-ups found a reference
    qint32 unknown = 0;   // whose commit got no answer and could not be checked
    bool writes = true;   // its kind has a routine that writes to the destination
    bool stopped = true;  // it did not reach the end of its rows
    QString reason;       // why it stopped, when the driver knows
};

// What one relation of the run came to.
struct RelationOutcome {
    QString left, right;  // the names of its objects
    engine::RelationTally tally;
    bool stopped = true;  // its routine did not return
    QString reason;       // why it stopped, when the driver knows
};

QString relationLine(const RelationOutcome &o)
{
    QString line = o.tally.closingLine(o.left, o.right);
    if (o.stopped)
        line += QStringLiteral(", остановлена") + (o.reason.isEmpty() ? QString()
                                                                       : QStringLiteral(": ") + o.reason);
    return line;
}

QString outcomeLine(const ObjectOutcome &o)
{
    QString line = o.name + QStringLiteral(": прочитано ") + QString::number(o.read)
                   + QStringLiteral(", записано ") + QString::number(o.written);
    if (o.partial > 0)
        line += QStringLiteral(", записано не полностью ") + QString::number(o.partial);
    if (o.notFound > 0)
        line += QStringLiteral(", без найденной ссылки ") + QString::number(o.notFound);
    if (o.unknown > 0)
        line += QStringLiteral(", не известно ") + QString::number(o.unknown);
    line += QStringLiteral(", отказано ") + QString::number(o.refused);
    if (o.stopped)
        line += QStringLiteral(", остановлен") + (o.reason.isEmpty() ? QString()
                                                                     : QStringLiteral(": ") + o.reason);
    else if (!o.writes)
        line += QStringLiteral(" (в приемник не пишется)");
    return line;
}

// Raises the destination's workflow event for an object about to be converted.
void GenerateEvent(const QString &strObjectName)
{
    const auto cnn = state::connections().cnnDest;
    if (!cnn)
        throw platform::AppError(platform::Error::ConnectionClosed, QStringLiteral("Connection"));
    cnn->execute(platform::dialectOf(cnn.get()).procedureStatement(
                     QStringLiteral("WF_GENERATEEVENT"), 2),
                 {QStringLiteral("Конвертирование"), strObjectName});
}

class Run {
public:
    Run(ObjectListModel &list, ProcessWindowPort &proc, OpeningCount opening)
        : m_list(list), m_proc(proc), m_opening(opening)
    {
    }

    void execute()
    {
        // The file named before the run (the run header's) is taken; the
        // outcome of the objects is added to it at the end.
        m_headerFile = protokol().FileName();
        if (!m_headerFile.isEmpty())
            m_usedFiles.insert(m_headerFile.toLower());
        if (objectPhase() && relationPhase())
            endStep();
        finish();
    }

private:
    // Runs one step; false when the run has to end (the operator chose to stop).
    template <typename Step>
    bool step(Step &&body)
    {
        try {
            body();
            return true;
        } catch (const platform::ConnectionLostError &error) {
            connectionLost(platform::errorText(error));
            return false;
        } catch (const SourceReadingBroken &error) {
            sourceBroken(platform::errorText(error));
            return false;
        } catch (const SourceFailure &error) {
            return !trap(platform::errorText(error), error.reason());
        } catch (const std::exception &error) {
            // A destination closed before or during the run is as good as lost.
            if (platform::isError(error, platform::Error::ConnectionClosed)
                && engine::destinationUnusable()) {
                connectionLost(platform::errorText(error));
                return false;
            }
            return !trap(platform::errorText(error));
        } catch (const RunStopped &) {
            stoppedAtRow();
            return false;
        } catch (const engine::ClearingFailed &failed) {
            return !clearingFailed(failed);
        } catch (...) {
            return !trap(QStringLiteral("Unknown error"));
        }
    }

    // The driver's trap; true: the operator stopped the run.
    bool trap(const QString &text, const QString &reason = QString())
    {
        protokol().AddText(QStringLiteral("Ошибка:") + text);
        if (!reason.isEmpty())
            protokol().AddText(QStringLiteral("Причина: ") + reason);
        const PromptAnswer answer = MsgBox(QStringLiteral("Ошибка:") + text
                                               + QStringLiteral("\nОстановить процесс?"),
                                           PromptButtons::YesNo, PromptIcon::Critical,
                                           QStringLiteral("Внимание!"));
        if (answer != PromptAnswer::Yes)
            return false;
        m_endText = QStringLiteral("Процесс конвертирования остановлен после ошибки");
        m_showClosing = false;
        // The protocol window keeps the file of what failed; the run ends even
        // when that file cannot be shown.
        try {
            protokol().ShowText();
        } catch (const std::exception &) {
        }
        try {
            m_proc.Unload();
        } catch (const std::exception &) {
        }
        return true;
    }

    // The object's clearing failed and was rolled back: the object stops; true
    // when the operator chose not to go on with the next object.
    bool clearingFailed(const engine::ClearingFailed &failed)
    {
        m_clearingFailed = true;
        if (m_outcome)
            m_outcome->reason = QStringLiteral("очистка не выполнена");
        if (!failed.stopRun)
            return false;
        m_endText = QStringLiteral("Процесс конвертирования остановлен после ошибки");
        m_showClosing = true;
        try {
            m_proc.Unload();
        } catch (const std::exception &) {
        }
        return true;
    }

    // A source statement escaped its read-only reading: the run stops at once
    // with one message, asking nothing.
    void sourceBroken(const QString &text)
    {
        try {
            protokol().AddText(QStringLiteral("Ошибка:") + text);
        } catch (const std::exception &) {
        }
        try {
            m_proc.Unload();
        } catch (const std::exception &) {
        }
        MsgBox(text + QStringLiteral("\nПроцесс конвертирования остановлен."), PromptButtons::Ok,
               PromptIcon::Critical, QStringLiteral("Внимание!"));
        m_endText = QStringLiteral("Процесс конвертирования остановлен после ошибки");
        m_showClosing = true;
    }

    // The destination connection is gone: the run stops at once with one message;
    // the object being converted keeps its tick and is not marked processed.
    void connectionLost(const QString &text)
    {
        QString where;
        if (!m_current.isEmpty()) {
            where = m_current;
            if (m_inRoutine && m_context.clearing)
                where += QStringLiteral(", очистка");
            else if (m_inRoutine && m_context.beforeFirstRow)
                where += QStringLiteral(", до первой записи");
            else if (m_inRoutine && m_context.afterLastRow)
                where += QStringLiteral(", после последней записи");
            else if (m_inRoutine)
                where += QStringLiteral(", запись № ") + QString::number(m_context.rowInWork());
        }
        const QString headline = QStringLiteral("Потеряно соединение с сервером-приемником");
        if (m_outcome)
            m_outcome->reason = QStringLiteral("потеряно соединение с сервером-приемником");
        if (m_relation)
            m_relation->reason = QStringLiteral("потеряно соединение с сервером-приемником");
        try {
            // The lines of the row in work go with its writes; the row counts
            // as refused (a clearing is the object's, no row's).
            if (m_inRoutine)
                m_context.endWithConnectionLost();
            protokol().holdLines(false);
            protokol().AddText(QStringLiteral("Ошибка:") + headline
                               + (where.isEmpty() ? QString()
                                                  : QStringLiteral(" (") + where + QLatin1Char(')'))
                               + QStringLiteral(": ") + text);
        } catch (const std::exception &) {
        }
        ConnectionState &connections = state::connections();
        connections.bDestConnected = false;
        if (connections.cnnDest)
            connections.cnnDest->close();
        try {
            m_proc.Unload();
        } catch (const std::exception &) {
        }
        MsgBox(headline + QStringLiteral(".\n") + (where.isEmpty() ? QString() : where + QStringLiteral(".\n"))
                   + text + QStringLiteral("\nПроцесс конвертирования остановлен."),
               PromptButtons::Ok, PromptIcon::Critical, QStringLiteral("Внимание!"));
        m_endText = kStoppedText;
        m_showClosing = true;
    }

    // Whether the operator wants the run stopped now that a stop was requested;
    // the question is not asked again after he chose to stop elsewhere.
    bool stopWanted()
    {
        EngineState &engine = state::engine();
        if (engine.bStopChosen)
            return true;
        if (MsgBox(QStringLiteral("Остановить процесс"), PromptButtons::YesNo,
                   PromptIcon::Question, QStringLiteral("Подтверждение"))
            == PromptAnswer::Yes)
            return true;
        engine.bStopRun = false;
        m_proc.Show();
        return false;
    }

    // At the end of every source row: a stop request ends the routine (the
    // row is committed) and the run.
    void rowStopCheck()
    {
        if (state::engine().bStopRun && stopWanted())
            throw RunStopped();
    }

    void stoppedAtRow()
    {
        if (m_outcome)
            m_outcome->reason = QStringLiteral("по запросу оператора");
        if (m_relation)
            m_relation->reason = QStringLiteral("по запросу оператора");
        m_endText = QStringLiteral("Процесс конвертирования остановлен ") + m_stopWhere
                    + QStringLiteral(" после записи № ")
                    + QString::number(m_context.rowInWork() - 1);
        m_showClosing = true;
        try {
            m_proc.Unload();
        } catch (const std::exception &) {
        }
    }

    // Asks whether to stop once a stop was requested; false: the run ends. A
    // stopped run says in the protocol window after what (where) it stopped.
    bool stopCheck(const QString &where)
    {
        bool stop = false;
        const bool goOn = step([&] {
            if (!state::engine().bStopRun || !stopWanted())
                return;
            stop = true;
            m_endText = QStringLiteral("Процесс конвертирования остановлен после ") + where;
            m_showClosing = true;
            m_proc.Unload();
        });
        return goOn && !stop;
    }

    // A protocol file name of stem no other file of this run has: stem + ".txt",
    // else stem + " (2).txt", " (3).txt", ... Names are compared as the files
    // get them, without regard to case.
    // Names longer than the file system takes are cut in the stem first, so
    // the suffix keeps them apart.
    QString protocolFileName(const QString &stem)
    {
        const int limit = platform::fileNameLimit(platform::writableProgramFolder());
        QString name = platform::fileNameWithin(stem, QStringLiteral(".txt"), limit);
        for (int n = 2; m_usedFiles.contains(name.toLower()); ++n)
            name = platform::fileNameWithin(
                stem, QStringLiteral(" (") + QString::number(n) + QStringLiteral(").txt"), limit);
        m_usedFiles.insert(name.toLower());
        return name;
    }

    cProtokol &protokol()
    {
        auto &protocol = state::engine().objProtokol;
        if (!protocol)
            protocol = std::make_shared<cProtokol>();
        return *protocol;
    }

    cConvert &engine()
    {
        auto &convert = state::engine().objConvert;
        if (!convert)
            convert = std::make_shared<cConvert>();
        return *convert;
    }

    // Rows counted from a client-side copy when the recordset cannot count them.
    static void clientSide(std::unique_ptr<platform::Recordset> &rs)
    {
        if (rs->recordCount() < 0)
            rs = platform::MemoryRecordset::readAll(*rs);
    }

    bool objectPhase()
    {
        SchemaState &schema = state::schema();
        int n = 0;
        if (!step([&] {
                n = m_list.rowCount();
                m_proc.ProgressBar2().setMin(0);
                m_proc.ProgressBar2().setMax(n + schema.nDiagrRelCount);
                state::engine().bStopRun = false;
                state::engine().bStopChosen = false;
            }))
            return false;
        // The run's writing session is bounded in time idle in a transaction
        // before any object begins.
        if (!step([&] {
                if (auto *odbc = dynamic_cast<platform::OdbcConnection *>(
                        state::connections().cnnDest.get()))
                    odbc->boundIdleTransactions();
            }))
            return false;
        if (!switchOnAccountTriggers())
            return false;
        // A destination code page whose texts are not checked before they are sent.
        if (!step([&] {
                const auto *odbc = dynamic_cast<const platform::OdbcConnection *>(
                    state::connections().cnnDest.get());
                if (const QString note = odbc ? odbc->textCheckNote() : QString(); !note.isEmpty())
                    protokol().AddText(note);
            }))
            return false;
        if (!step([&] {
                const int counted =
                    m_opening == OpeningCount::CheckedRows ? m_list.checkedCount() : n;
                protokol().AddText(QStringLiteral("КОНВЕРТИРОВАНИЕ ОБЪЕКТОВ (")
                                       + QString::number(counted) + QLatin1Char(')'),
                                   true);
            }))
            return false;
        for (int i = 1; i <= n; ++i) {
            if (!step([&] { schema.object(m_list.objectIndex(i - 1)).setStatus(0); }))
                return false;
        }
        for (int i = 1; i <= n; ++i) {
            bool checked = false;
            if (!step([&] { checked = m_list.isChecked(i - 1); }))
                return false;
            if (checked && !convertRow(i))
                return false;
            if (!step([&] { m_list.setChecked(i - 1, false); }))
                return false;
            if (!step([&] { advance(m_proc.ProgressBar2()); }))
                return false;
            const QString where = described([&] {
                return QStringLiteral("объекта '")
                       + state::schema().object(m_list.objectIndex(i - 1)).ObjectName() + QLatin1Char('\'');
            });
            if (!stopCheck(where))
                return false;
        }
        return true;
    }

    // Switches on the S_ACCOUNTS triggers an interrupted run left off; a failure of
    // the check or the switch is logged and shown, and the run goes on. False: the
    // run has to end.
    bool switchOnAccountTriggers()
    {
        bool switchedOn = false;
        QString failure;
        if (!step([&] {
                try {
                    switchedOn = engine::SwitchOnAccountTriggersLeftOff();
                } catch (const platform::ConnectionLostError &) {
                    throw;
                } catch (const std::exception &error) {
                    failure = platform::errorText(error);
                }
            }))
            return false;
        return step([&] {
            if (switchedOn)
                protokol().AddText(QStringLiteral("Триггеры S_ACCOUNTS были отключены "
                                                  "прерванным прогоном: включены снова"));
            if (failure.isEmpty())
                return;
            const QString text = QStringLiteral("Не удалось проверить или включить триггеры "
                                                "S_ACCOUNTS, отключенные прерванным прогоном: ")
                                  + failure;
            protokol().AddText(text);
            MsgBox(text, PromptButtons::Ok, PromptIcon::Exclamation, QStringLiteral("Внимание!"));
        });
    }

    // The text of a protocol line, or none when what it names has gone.
    template <typename Text>
    static QString described(Text &&text)
    {
        try {
            return text();
        } catch (const std::exception &) {
            return QString();
        }
    }

    static void advance(ProcBar &bar) { bar.setValue(bar.value() + 1); }

    // Opens the source rows of obj into rs. When they cannot be had the failure
    // goes to the trap, and the answer is whether the run goes on.
    std::optional<bool> openSource(const cIObject &obj, bool allowEmpty,
                                   std::unique_ptr<platform::Recordset> &rs)
    {
        bool opened = false;
        QString reason;
        if (!step([&] { opened = GetSourceRecordset(obj, rs, allowEmpty, &reason) && rs; }))
            return false;
        if (!opened)
            return step([&] { throw SourceFailure(obj, reason); });
        return std::nullopt;
    }

    // Converts the object of list row i; false when the run has to end.
    bool convertRow(int i)
    {
        cIObject *obj = nullptr;
        if (!step([&] { obj = &state::schema().object(m_list.objectIndex(i - 1)); }))
            return false;
        if (!obj)
            return true;
        const QString name = obj->ObjectName();
        const QString fileName = protocolFileName(name);
        m_current = QStringLiteral("объект '") + name + QLatin1Char('\'');
        m_inRoutine = false;
        const bool headed =
            step([&] { m_proc.setLblObject(name); })
            && step([&] { protokol().setFileName(fileName); })
            && step([&] {
                   protokol().PrintString(QStringLiteral("В файле: ") + protokol().FileName());
               })
            && step([&] {
                   protokol().AddText(kDashes, true);
                   protokol().AddText(QString::number(i) + QStringLiteral(". ") + name
                                      + QStringLiteral(": объект конв."));
                   protokol().AddText(kDashes);
               })
            && step([&] { objMainForm().doEvents(); })
            && step([&] {
                   protokol().AddText(QStringLiteral("Получение набора записей из источника"),
                                      true);
               });
        if (!headed)
            return false;

        m_outcome = &m_outcomes.emplace_back();
        m_outcome->name = name;
        m_stopWhere = QStringLiteral("на объекте '") + name + QLatin1Char('\'');
        std::unique_ptr<platform::Recordset> rs;
        if (const std::optional<bool> goOn = openSource(*obj, true, rs)) {
            m_outcome->reason = QStringLiteral("источник не получен");
            return *goOn;
        }

        const bool read =
            step([&] { GenerateEvent(name); })
            && step([&] {
                   clientSide(rs);
                   m_outcome->read = rs->recordCount();
                   protokol().AddText(QStringLiteral(" OK! (")
                                      + QString::number(rs->recordCount())
                                      + QStringLiteral(" зап.)"));
               });
        if (!read)
            return false;

        bool routineDone = false;
        RoutineCall call = RoutineCall::Called;
        m_clearingFailed = false;
        const bool goOn = step([&] {
            m_current = QStringLiteral("объект '") + name + QLatin1Char('\'');
            m_inRoutine = true;
            startContext();
            protokol().holdLines(true);
            call = CallConversionRoutine(engine(), m_context, *rs, *obj, m_proc.ProgressBar1());
            routineDone = true;
        });
        m_inRoutine = false;
        step([&] { protokol().holdLines(false); });
        const engine::RowCounts counts = m_context.endCounts();
        m_outcome->written = counts.written;
        m_outcome->partial = counts.partial;
        m_outcome->refused = counts.refused;
        m_outcome->notFound = counts.notFound;
        m_outcome->found = counts.found;
        m_outcome->unknown = counts.unknown;
        m_outcome->writes = call != RoutineCall::NoRoutine;
        m_outcome->stopped = !routineDone || call == RoutineCall::ModeRefused
                             || (call == RoutineCall::Called && !rs->eof());
        if (call == RoutineCall::ModeRefused)
            m_outcome->reason = QStringLiteral("режим не поддерживается");
        if (!goOn)
            return false;
        // An object stopped on its clearing is not processed: its relations
        // would run on the rows that were to be cleared.
        if (m_clearingFailed)
            return step([&] { rs->close(); });
        return step([&] { obj->setStatus(1); }) && step([&] { rs->close(); });
    }

    bool relationPhase()
    {
        SchemaState &schema = state::schema();
        const qint16 m = schema.nDiagrRelCount;
        if (!step([&] { m_proc.setLblInfo(QStringLiteral("Связь")); }))
            return false;
        for (qint16 r = 1; r <= m; ++r) {
            if (!relateOne(r))
                return false;
            if (!step([&] { advance(m_proc.ProgressBar2()); }))
                return false;
            const QString where = described([&] {
                const DiagrRelation &relation = schema.DiagrRelations.at(size_t(r));
                return QStringLiteral("связи '") + schema.object(relation.DGR_LOBJECT).ObjectName()
                       + QStringLiteral(" - ") + schema.object(relation.DGR_ROBJECT).ObjectName()
                       + QLatin1Char('\'');
            });
            if (!stopCheck(where))
                return false;
        }
        return true;
    }

    // A diagram relation and its two objects, with the objects' groups.
    struct RelationPair {
        DiagrRelation *relation = nullptr;
        cIObject *left = nullptr;
        cIObject *right = nullptr;
        QString group1, group2;

        QString names() const { return left->ObjectName() + QStringLiteral(" - ") + right->ObjectName(); }
    };

    // Realises relation r when its left object was converted in this run.
    bool relateOne(qint16 r)
    {
        RelationPair pair;
        if (!findRelationPair(r, pair))
            return false;
        if (!pair.left || !pair.right)
            return true;
        if (!announceRelation(pair))
            return false;

        m_outcome = nullptr;
        m_relation = &m_relations.emplace_back();
        m_relation->left = pair.left->ObjectName();
        m_relation->right = pair.right->ObjectName();
        const bool bAllow = pair.relation->DGR_RTYPE == 0 || pair.relation->DGR_RTYPE == 1;
        std::unique_ptr<platform::Recordset> rs;
        if (const std::optional<bool> goOn = openSource(*pair.left, bAllow, rs)) {
            m_relation->reason = QStringLiteral("источник не получен");
            m_relation = nullptr;
            return *goOn;
        }
        const bool related = callRelateRoutine(pair, rs);
        const bool complete = keepRelationTally();
        return related
               && step([&] {
                      pair.relation->Done = -1;
                      if (complete)
                          protokol().AddText(QStringLiteral(" OK! "));
                  })
               && step([&] { rs->close(); });
    }

    // Finds relation r and its objects; false when a step failed. The left
    // object stays null when it was not converted in this run.
    bool findRelationPair(qint16 r, RelationPair &pair)
    {
        SchemaState &schema = state::schema();
        if (!step([&] {
                if (r < 0 || size_t(r) >= schema.DiagrRelations.size())
                    throw platform::AppError(platform::Error::Subscript);
                pair.relation = &schema.DiagrRelations[size_t(r)];
                pair.left = &schema.object(pair.relation->DGR_LOBJECT);
            }))
            return false;
        if (!pair.left || pair.left->Status() != 1) {
            pair.left = nullptr;
            return true;
        }
        return step([&] { pair.right = &schema.object(pair.relation->DGR_ROBJECT); });
    }

    // Names the relation's protocol file, shows the pair in the progress
    // window and reads the objects' groups.
    bool announceRelation(RelationPair &pair)
    {
        const cIObject &left = *pair.left;
        const cIObject &right = *pair.right;
        return step([&] {
                   protokol().setFileName(
                       protocolFileName(QStringLiteral("связь ")
                                        + left.DestProperty(pcDestCode).toString()
                                        + QStringLiteral(" - ")
                                        + right.DestProperty(pcDestCode).toString()));
               })
               && step([&] { m_proc.setLblObject(pair.names()); })
               && step([&] {
                      pair.group1 = left.DestProperty(pcDestGroup).toString();
                      pair.group2 = right.DestProperty(pcDestGroup).toString();
                  })
               && step([&] { objMainForm().doEvents(); });
    }

    // The relation routine over the left object's rows; false when it failed.
    bool callRelateRoutine(RelationPair &pair, std::unique_ptr<platform::Recordset> &rs)
    {
        m_context.relation = engine::RelationTally();
        const bool related =
            step([&] {
                protokol().AddText(QStringLiteral("Создание связи ") + pair.names(), true);
            })
            && step([&] {
                   clientSide(rs);
                   m_current = QStringLiteral("связь '") + pair.names() + QLatin1Char('\'');
                   m_stopWhere = QStringLiteral("на связи '") + pair.names() + QLatin1Char('\'');
                   m_inRoutine = true;
                   startContext();
                   CallRelateObjects(engine(), m_context, *rs, *pair.left, *pair.right, pair.group1,
                                     pair.group2, pair.relation->DGR_FK, pair.relation->DGR_PK,
                                     m_proc.ProgressBar1());
                   m_inRoutine = false;
                   m_relation->stopped = false;
               });
        m_inRoutine = false;
        return related;
    }

    // Keeps what the routine counted, also when a failure ended it; a pair no
    // routine realises has no line of its own. True when the relation is
    // complete: rows left without a reference are not followed by " OK! ".
    bool keepRelationTally()
    {
        m_relation->tally = m_context.relation;
        const bool realised = m_relation->tally.realised || m_relation->stopped;
        const bool complete = !m_relation->stopped
                              && (!m_relation->tally.realised || m_relation->tally.complete());
        if (!realised)
            m_relations.pop_back();
        m_relation = nullptr;
        return complete;
    }

    void endStep()
    {
        m_endText = finishedText();
        m_showClosing = false;
        step([&] { objMainForm().doEvents(); })
            && step([&] { m_proc.Unload(); })
            && step([&] { protokol().PrintString(closingText(m_endText)); })
            && step([&] { state::engine().bStopRun = true; });
    }

    // "завершен" when every object that ran wrote every row; otherwise how
    // many had rows refused and how many stopped.
    QString finishedText() const
    {
        int refused = 0;
        int partial = 0;
        int stopped = 0;
        for (const ObjectOutcome &o : m_outcomes) {
            refused += o.refused > 0 ? 1 : 0;
            partial += o.partial > 0 ? 1 : 0;
            stopped += o.stopped ? 1 : 0;
        }
        int faultyRelations = 0;
        for (const RelationOutcome &o : m_relations)
            faultyRelations += o.stopped || o.tally.faulty() ? 1 : 0;
        const QStringList nothingFound = foundNothing();
        const QString done = QStringLiteral("Процесс конвертирования завершен");
        if (refused == 0 && partial == 0 && stopped == 0 && faultyRelations == 0
            && nothingFound.isEmpty())
            return done;
        QStringList parts;
        if (refused > 0)
            parts << QStringLiteral("объектов с отказанными записями - ") + QString::number(refused);
        if (partial > 0)
            parts << QStringLiteral("объектов с записями, записанными не полностью - ")
                         + QString::number(partial);
        if (stopped > 0)
            parts << QStringLiteral("остановлено объектов - ") + QString::number(stopped);
        if (faultyRelations > 0)
            parts << QStringLiteral("связей с ошибками - ") + QString::number(faultyRelations);
        if (!nothingFound.isEmpty())
            parts << QStringLiteral("не найдено ни одной ссылки - ")
                         + nothingFound.join(QStringLiteral(", "));
        return done + QStringLiteral(" с ошибками: ") + parts.join(QStringLiteral(", "));
    }

    // The objects and relations whose look-ups found none of the non-blank keys
    // they looked for.
    QStringList foundNothing() const
    {
        QStringList names;
        for (const ObjectOutcome &o : m_outcomes)
            if (o.notFound > 0 && o.found == 0)
                names << QStringLiteral("объект '") + o.name + QLatin1Char('\'');
        for (const RelationOutcome &o : m_relations) {
            if (!o.tally.realised || !o.tally.refusal.isEmpty() || o.tally.links > 0)
                continue;
            qint32 keyed = o.tally.rows;
            for (const auto &[reason, count] : o.tally.reasons)
                if (reason == kBlankKeyReason)
                    keyed -= count;
            if (keyed > 0)
                names << QStringLiteral("связь ") + o.left + QStringLiteral(" - ") + o.right;
        }
        return names;
    }

    // The closing text: its first line, then one line per object and per
    // relation that ran.
    QString closingText(const QString &first) const
    {
        QString text = first;
        for (const QString &line : outcomeLines())
            text += QLatin1Char('\n') + line;
        return text;
    }

    QStringList outcomeLines() const
    {
        QStringList lines;
        for (const ObjectOutcome &o : m_outcomes)
            lines << outcomeLine(o);
        for (const RelationOutcome &o : m_relations)
            lines << relationLine(o);
        return lines;
    }

    // However the run ended: the closing text in the protocol window (unless
    // it shows a failing file) and at the end of the run header's file.
    void finish()
    {
        if (m_endText.isEmpty())
            return;
        if (m_showClosing) {
            try {
                protokol().PrintString(closingText(m_endText));
            } catch (const std::exception &) {
            }
        }
        if (m_headerFile.isEmpty())
            return;
        state::engine().bRunClosing = true;
        try {
            protokol().resumeFileName(m_headerFile);
            protokol().AddText(m_endText, true);
            for (const QString &line : outcomeLines())
                protokol().AddText(line);
        } catch (const std::exception &) {
        }
    }

    // A new object or relation: its run context starts afresh, with the run's
    // stop check at the end of every row.
    void startContext()
    {
        m_context.startObject();
        m_context.rowEndCheck = [this] { rowStopCheck(); };
    }

    ObjectListModel &m_list;
    ProcessWindowPort &m_proc;
    engine::RunContext m_context;  // of the object or relation in work
    const OpeningCount m_opening;
    QSet<QString> m_usedFiles;  // protocol files of this run, lower case
    QString m_current;         // what is being converted, for a lost connection's message
    QString m_stopWhere;       // the same, for a stop at a row
    bool m_inRoutine = false;  // a routine runs: its rows are counted
    QString m_headerFile;      // the file named before the run
    std::list<ObjectOutcome> m_outcomes;  // the objects that ran, in order
    ObjectOutcome *m_outcome = nullptr;   // the object in work
    bool m_clearingFailed = false;        // the object in work stopped on its clearing
    std::list<RelationOutcome> m_relations;  // the relations that ran, in order
    RelationOutcome *m_relation = nullptr;   // the relation in work
    QString m_endText;         // the first line of the closing text
    bool m_showClosing = true; // the protocol window gets the closing text
};

}  // namespace

void RunConversion(ObjectListModel &lvObjects, ProcessWindowPort &frmProc, OpeningCount opening)
{
    // Marks the run as going for as long as it lasts, however it ends.
    struct ActiveRun {
        bool previous = state::engine().bRunActive;
        ActiveRun() { state::engine().bRunActive = true; }
        ~ActiveRun()
        {
            state::engine().bRunActive = previous;
            state::engine().bRunClosing = false;
        }
    } active;
    Run(lvObjects, frmProc, opening).execute();
    // The last file stays complete on disk; it is not held open between runs.
    if (const auto &protocol = state::engine().objProtokol)
        protocol->closeFile();
}
