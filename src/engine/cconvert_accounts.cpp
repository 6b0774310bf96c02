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

    void switchTriggers(bool enable) { switchTriggers(enable, m_onFailure); }

    // The triggers switched on again are committed and proved like a row; a
    // loss names them.
    void commitSwitchOn()
    {
        const auto &cnn = state::connections().cnnDest;
        engine::witnessWork(run(), {platform::dialectOf(cnn.get()).disabledTriggersQuery(),
                             {QStringLiteral("S_ACCOUNTS")}, true,
                             QStringLiteral("триггеры S_ACCOUNTS")});
        engine::commitAfterLastRow(run(), {QStringLiteral("триггеры S_ACCOUNTS включены"),
                                    QStringLiteral("триггеры S_ACCOUNTS не включены"),
                                    QStringLiteral("не известно, включены ли триггеры "
                                                   "S_ACCOUNTS")});
    }

    // After a run that ended early: the triggers go on again, a failure is only logged.
    void switchOnLeftOff()
    {
        if (m_triggersOff)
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

    // A sub-account through os_InsertAccount; a row whose values could not all
    // be read is not written.
    void addSubAccount()
    {
        noteUnmappedAnalytics();
        step([&] {
            protocolLine(run(), QStringLiteral("Добавление субсчета в ACCOUNTS: ")
                                + engine::codeText(m_rec, m_iObject, QStringLiteral("CODE")));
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

    void switchTriggers(bool enable, const engine::FailureHandler &onFailure)
    {
        protocolLine(run(), enable ? QStringLiteral("Включаем триггеры в S_ACCOUNTS")
                            : QStringLiteral("Отключаем триггеры в S_ACCOUNTS"));
        m_triggersOff = !enable;
        engine::attemptStep(run(),
            [&] {
                const auto &cnn = state::connections().cnnDest;
                execute(platform::dialectOf(cnn.get())
                            .triggerSwitch(QStringLiteral("S_ACCOUNTS"), enable));
            },
            onFailure);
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
    bool m_triggersOff = false;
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
        conversion.step([&] { engine::StartProcBar(ProcBar, rec); });
        if (iObject.Mode() == ObjectMode::ClearThenAdd)
            conversion.clearTarget();
        conversion.switchTriggers(false);
        // The clearing and the switch stay whatever becomes of the first row.
        engine::commitRow(run());
        const QString subKind = iObject.DestProperty(pcDestCode).toString();
        for (qint32 row = 1; !rec.eof(); ++row) {
            protocolLine(run(), QStringLiteral("Запись № ") + QString::number(row));
            if (subKind == kSubAccounts)
                conversion.addSubAccount();
            else if (subKind == kAnalytics)
                conversion.addAnalytic();
            engine::finishRow(run(), ProcBar, rec);
        }
        conversion.switchTriggers(true);
        conversion.commitSwitchOn();
    } catch (const engine::RoutineEnded &) {
        conversion.switchOnLeftOff();
        conversion.commitSwitchOn();
    } catch (...) {
        // A failure outside the steps goes to the run driver, never with the triggers off.
        conversion.switchOnLeftOff();
        throw;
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
