// The chart of accounts: sub-accounts through os_InsertAccount, analytic
// attributes through os_InsertAccount1, with the triggers of S_ACCOUNTS off
// for the length of the load.
#include "engine/cconvert.h"

#include "engine/convertsupport.h"
#include "engine/procbar.h"
#include "engine/routinesteps.h"
#include "engine/runcontext.h"
#include "platform/apperror.h"
#include "platform/odbcconnection.h"
#include "platform/recordset.h"
#include "platform/variantvalue.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/fieldlookups.h"

#include <QSet>
#include <QStringList>

using engine::protocolLine;

namespace {

const QString kSubAccounts = QStringLiteral("Субсчета");
const QString kAnalytics = QStringLiteral("Аналитические признаки");
const QString kFailure = QStringLiteral("Сбой при добавлении в ACCOUNTS.");

// Parameters of os_InsertAccount with the codes of their mappings. The analytic
// codes are a Latin "A", a Cyrillic "П" and a digit; the parameters are Latin.
struct AccountParameter {
    QString parameter;
    QString code;
    bool asText;
    bool emptyWhenUnmapped = false;  // an analytic: sent empty when no column carries it
};

const std::vector<AccountParameter> &accountParameters()
{
    static const std::vector<AccountParameter> parameters = [] {
        std::vector<AccountParameter> list = {
            {QStringLiteral("CODE"), QStringLiteral("CODE"), false},
            {QStringLiteral("OBJECT_TASK"), QStringLiteral("OBJECT_TASK"), false},
            {QStringLiteral("NAME"), QStringLiteral("NAME"), false},
            {QStringLiteral("OBJECT_TYPE"), QStringLiteral("OBJECT_TYPE"), false},
            {QStringLiteral("KSU"), QStringLiteral("KSU"), false},
            {QStringLiteral("ORDERS"), QStringLiteral("ORDERS"), false},
            {QStringLiteral("ZABALANS"), QStringLiteral("ZABALANS"), false},
        };
        for (int k = 1; k <= 7; ++k)
            list.push_back({QStringLiteral("AP") + QString::number(k),
                            QStringLiteral("A\u041F") + QString::number(k), true, true});
        return list;
    }();
    return parameters;
}

// One run of ConvertToAccounts: a failed step asks whether to go on, and the
// triggers of S_ACCOUNTS, once switched off, are switched on again however the
// run ends.
class AccountConversion {
public:
    AccountConversion(cConvert &convert, platform::Recordset &rec, const cIObject &iObject)
        : m_convert(convert), m_rec(rec), m_iObject(iObject),
          m_onFailure(engine::askFailure(run(), kFailure, QStringLiteral("Добавление в ACCOUNTS")))
    {
    }

    bool step(const std::function<void()> &body)
    {
        return engine::attemptStep(run(), body, m_onFailure);
    }

    void clearTarget()
    {
        engine::clearObject(run(),
            [&](engine::Clearing &clearing) {
                protocolLine(run(), QStringLiteral("Очистка приемника"));
                protocolLine(run(), engine::deletedLine(
                    clearing.run(QStringLiteral("удалении из S_ACCOUNTS"),
                                 QStringLiteral("DELETE FROM S_ACCOUNTS"))));
            },
            QStringLiteral("Добавление в ACCOUNTS"));
    }

    // The triggers switched off, committed and proved before row 1, so that
    // what becomes of them is known whatever becomes of the rows.
    void switchOff()
    {
        if (!switchTriggers(false, m_onFailure))
            return;
        m_destination = Triggers::Unknown;
        engine::witnessWork(run(), triggersWitness(false));
        try {
            engine::commitBeforeFirstRow(run(), {QStringLiteral("триггеры S_ACCOUNTS отключены"),
                                                 QStringLiteral("триггеры S_ACCOUNTS не отключены"),
                                                 QStringLiteral("не известно, отключены ли "
                                                                "триггеры S_ACCOUNTS")});
        } catch (const engine::CommitUnanswered &unanswered) {
            m_destination = stateAfter(unanswered.fate(), Triggers::Off, Triggers::On);
            throw;
        } catch (const platform::ConnectionLostError &) {
            // Not sent: the switch went with the session.
            m_destination = Triggers::On;
            throw;
        }
        m_destination = Triggers::Off;
    }

    void switchOn() { switchTriggers(true, m_onFailure); }

    // The rows are in work (the routine's end then ends the row in work).
    void startRows() { m_inRows = true; }

    // The triggers switched on again are committed and proved like a row; a
    // loss names them.
    void commitSwitchOn()
    {
        engine::witnessWork(run(), triggersWitness(true));
        try {
            engine::commitAfterLastRow(run(), {QStringLiteral("триггеры S_ACCOUNTS включены"),
                                               QStringLiteral("триггеры S_ACCOUNTS не включены"),
                                               QStringLiteral("не известно, включены ли триггеры "
                                                              "S_ACCOUNTS")});
        } catch (const engine::CommitUnanswered &unanswered) {
            m_destination = stateAfter(unanswered.fate(), Triggers::On, m_destination);
            throw;
        }
        if (m_switchedOn)
            m_destination = Triggers::On;
    }

    // The routine ended on an answer No: the row in work ends by a commit of
    // its own, then the triggers go on again, a failure only logged.
    void endEarly()
    {
        if (m_inRows)
            engine::endUnfinishedRow(run());
        if (m_destination != Triggers::On)
            switchTriggers(true, engine::logFailure(run(), kFailure));
        commitSwitchOn();
    }

    // After a failure that is no lost connection: the triggers go on again
    // before it passes on, a failure only logged.
    void switchOnLeftOff()
    {
        if (m_destination != Triggers::On)
            switchTriggers(true, engine::logFailure(run(), kFailure));
    }

    // The analytics no source column carries go empty to every sub-account; the
    // protocol says so once, at the first sub-account.
    void noteUnmappedAnalytics()
    {
        if (m_unmappedNoted)
            return;
        m_unmappedNoted = true;
        QStringList codes;
        for (const AccountParameter &p : accountParameters()) {
            if (p.emptyWhenUnmapped && !isMapped(p.code)) {
                m_unmapped.insert(p.code);
                codes << p.code;
            }
        }
        if (!codes.isEmpty())
            protocolLine(run(), (codes.size() == 1 ? QStringLiteral("Аналитика ")
                                                   : QStringLiteral("Аналитики "))
                                    + codes.join(QStringLiteral(", "))
                                    + (codes.size() == 1
                                           ? QStringLiteral(" не сопоставлена полю источника: "
                                                            "передается пустой")
                                           : QStringLiteral(" не сопоставлены полям источника: "
                                                            "передаются пустыми")));
    }

    // The destination connection was lost: triggers that may be off are
    // switched on through a session of their own, and the loss passes on
    // naming the state the catalogue then shows. What the loss says of the
    // work it took (a commit resolved) stays as it was.
    [[noreturn]] void afterLoss(const platform::ConnectionLostError &lost)
    {
        if (m_destination == Triggers::On)
            throw;
        const QString text = lost.description() + QStringLiteral(". Включаем триггеры в "
                                                                 "S_ACCOUNTS: ")
                             + switchOnThroughNewSession();
        if (const auto *unanswered = dynamic_cast<const engine::CommitUnanswered *>(&lost))
            throw engine::CommitUnanswered(text, unanswered->fate(), unanswered->note());
        throw platform::ConnectionLostError(text);
    }

    // A sub-account through os_InsertAccount; a row whose values could not all
    // be read is not written.
    void addSubAccount()
    {
        noteUnmappedAnalytics();
        QString code;
        step([&] {
            code = engine::codeText(m_rec, m_iObject, QStringLiteral("CODE"));
            protocolLine(run(), QStringLiteral("Добавление субсчета в ACCOUNTS: ") + code);
        });
        platform::Command &cmd = engine::onDestination(m_convert.cmdInsertAccount());
        bool filled = step([&] { engine::clearInputs(cmd); });
        for (const AccountParameter &p : accountParameters()) {
            if (m_unmapped.contains(p.code))
                filled &= step([&] { cmd.setValue(p.parameter, QString()); });
            else
                filled &= setParameter(cmd, p.parameter, p.code, p.asText);
        }
        if (filled && step([&] { cmd.execute(); })) {
            engine::noteRowWrite(run());
            // The procedure answers no key: what to look for is named.
            engine::witnessWork(run(), {QString(), {}, false,
                                        QStringLiteral("субсчет ") + code
                                            + QStringLiteral(" в S_ACCOUNTS")});
            protocolLine(run(), QStringLiteral(" OK! "));
        }
    }

    // An analytic attribute through os_InsertAccount1.
    void addAnalytic()
    {
        protocolLine(run(), QStringLiteral("Добавление ан. признака в ACCOUNTS"));
        platform::Command &cmd = engine::onDestination(m_convert.cmdInsertAccount1());
        bool filled = step([&] { engine::clearInputs(cmd); });
        filled &= setParameter(cmd, QStringLiteral("SBS"), QStringLiteral("LINK_UP"), false);
        filled &= setParameter(cmd, QStringLiteral("CODE"), QStringLiteral("OBJECT"), false);
        if (filled && step([&] { cmd.execute(); }))
            step([&] {
                const qint32 res = platform::toInt32(cmd.value(QStringLiteral("RES")));
                if (res != 0)
                    engine::noteRowWrite(run());
                protocolLine(run(), res == 0 ? QStringLiteral("Не добавлен")
                                             : QStringLiteral(" OK! "));
            });
    }

private:
    int execute(const QString &sql)
    {
        m_convert.strConvSQL = sql;
        return engine::destination().execute(m_convert.strConvSQL);
    }

    // The switch as a step of the run; true when the server took it.
    bool switchTriggers(bool enable, const engine::FailureHandler &onFailure)
    {
        protocolLine(run(), enable ? QStringLiteral("Включаем триггеры в S_ACCOUNTS")
                            : QStringLiteral("Отключаем триггеры в S_ACCOUNTS"));
        // The switch is no row's: its failure leaves no row failed.
        struct KeptRowFailure {
            bool &flag;
            const bool was;
            ~KeptRowFailure() { flag = was; }
        } kept{run().counting.rowFailed, run().counting.rowFailed};
        const bool done = engine::attemptStep(run(),
            [&] {
                const auto &cnn = state::connections().cnnDest;
                execute(platform::dialectOf(cnn.get())
                            .triggerSwitch(QStringLiteral("S_ACCOUNTS"), enable));
            },
            onFailure);
        if (enable)
            m_switchedOn = done;
        return done;
    }

    // The number of disabled triggers of S_ACCOUNTS: none once they are on.
    static engine::CommitWitness triggersWitness(bool enabled)
    {
        const auto &cnn = state::connections().cnnDest;
        return {platform::dialectOf(cnn.get()).disabledTriggersQuery(),
                {QStringLiteral("S_ACCOUNTS")}, enabled, QStringLiteral("триггеры S_ACCOUNTS")};
    }

    // The state of the triggers in the destination, as far as it is known.
    enum class Triggers { On, Off, Unknown };

    static Triggers stateAfter(engine::CommitFate fate, Triggers committed, Triggers absent)
    {
        switch (fate) {
        case engine::CommitFate::Committed:
            return committed;
        case engine::CommitFate::Absent:
            return absent;
        case engine::CommitFate::Unknown:
            break;
        }
        return Triggers::Unknown;
    }

    // After the loss of the destination connection: a new session ends the
    // lost one (so that none of its locks holds the switch), switches the
    // triggers on and asks the catalogue. The state, in the words the operator
    // is told.
    QString switchOnThroughNewSession()
    {
        const QString on = QStringLiteral("триггеры S_ACCOUNTS включены");
        const QString off = QStringLiteral("триггеры S_ACCOUNTS не включены");
        const QString unknown = QStringLiteral("не известно, включены ли триггеры S_ACCOUNTS: "
                                               "проверьте их в приемнике");
        const engine::RunContext::RowTransaction &row = run().transaction;
        if (!row.connection)
            return unknown;
        std::shared_ptr<platform::OdbcConnection> fresh;
        try {
            fresh = row.connection->openAlike(state::connections().strDestPassword);
        } catch (const std::exception &) {
            return unknown;
        }
        const platform::DestDialect &dialect = platform::dialectOf(fresh.get());
        const QString table = QStringLiteral("S_ACCOUNTS");
        try {
            if (row.session.known())
                fresh->endSession(row.session, row.connection->commandTimeout());
            fresh->execute(dialect.triggerSwitch(table, true));
        } catch (const std::exception &) {
            // The catalogue tells what the switch came to.
        }
        try {
            const auto rows = platform::MemoryRecordset::readAll(
                *fresh->openRecordset(dialect.disabledTriggersQuery(), {table}));
            const qint64 disabled = rows->eof() ? 0 : rows->value(0).toLongLong();
            m_destination = disabled == 0 ? Triggers::On : Triggers::Off;
            return disabled == 0 ? on : off;
        } catch (const std::exception &) {
            return unknown;
        }
    }

    // Whether a field of the object carries code from a source column; a field list
    // that cannot be read counts as mapped, so the row's own step reports it.
    bool isMapped(const QString &code) const
    {
        try {
            return SourcePosByCode(m_iObject, code) >= 1;
        } catch (const platform::AppError &) {
            return true;
        }
    }

    // The input parameter from the column mapped to code, as read or as text.
    bool setParameter(platform::Command &cmd, const QString &parameter, const QString &code,
                      bool asText)
    {
        return step([&] {
            cmd.setValue(parameter,
                         asText ? QVariant(engine::codeText(m_rec, m_iObject, code))
                                : engine::codeValue(m_rec, m_iObject, code),
                         engine::codeColumnName(m_rec, m_iObject, code));
        });
    }

    // The run handed to the routine.
    engine::RunContext &run() const { return m_convert.run(); }

    cConvert &m_convert;
    platform::Recordset &m_rec;
    const cIObject &m_iObject;
    const engine::FailureHandler m_onFailure;
    Triggers m_destination = Triggers::On;
    bool m_switchedOn = false;  // the last switch-on statement was taken
    bool m_inRows = false;
    QSet<QString> m_unmapped;  // analytic codes sent empty
    bool m_unmappedNoted = false;
};

}  // namespace

void cConvert::ConvertToAccounts(platform::Recordset &rec, const cIObject &iObject,
                                 ProcBar &ProcBar)
{
    const RunForCall handed(*this);
    AccountConversion conversion(*this, rec, iObject);
    try {
        try {
            conversion.step([&] { engine::StartProcBar(ProcBar, rec); });
            if (iObject.Mode() == ObjectMode::ClearThenAdd)
                conversion.clearTarget();
            conversion.switchOff();
            const QString subKind = iObject.DestProperty(pcDestCode).toString();
            conversion.startRows();
            for (qint32 row = 1; !rec.eof(); ++row) {
                protocolLine(run(), QStringLiteral("Запись № ") + QString::number(row));
                if (subKind == kSubAccounts)
                    conversion.addSubAccount();
                else if (subKind == kAnalytics)
                    conversion.addAnalytic();
                engine::finishRow(run(), ProcBar, rec);
            }
            conversion.switchOn();
            conversion.commitSwitchOn();
        } catch (const engine::RoutineEnded &) {
            conversion.endEarly();
        } catch (const platform::ConnectionLostError &) {
            throw;
        } catch (...) {
            // A failure outside the steps goes to the run driver, never with the triggers off.
            conversion.switchOnLeftOff();
            throw;
        }
    } catch (const platform::ConnectionLostError &lost) {
        conversion.afterLoss(lost);
    }
}

bool engine::SwitchOnAccountTriggersLeftOff()
{
    const auto cnn = state::connections().cnnDest;
    if (!cnn || !cnn->isOpen())
        return false;
    const platform::DestDialect &dialect = platform::dialectOf(cnn.get());
    const QString table = QStringLiteral("S_ACCOUNTS");
    qint32 disabled = 0;
    {
        auto rs = cnn->openRecordset(dialect.disabledTriggersQuery(), {table});
        if (!rs->eof())
            disabled = platform::toInt32(rs->value(0));
        // Closed before the switch: FreeTDS takes no statement while a result is open.
    }
    if (disabled <= 0)
        return false;
    cnn->execute(dialect.triggerSwitch(table, true));
    return true;
}
