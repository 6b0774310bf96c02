// The chart of accounts: sub-accounts through os_InsertAccount, analytic
// attributes through os_InsertAccount1, with the triggers of S_ACCOUNTS off
// for the length of the load.
#include "engine/cconvert.h"

#include "engine/convertsupport.h"
#include "engine/procbar.h"
#include "engine/routinesteps.h"
#include "platform/odbcconnection.h"
#include "platform/variantvalue.h"
#include "schema/ciobject.h"
#include "schema/decl.h"

using engine::protocolLine;

namespace {

const QString kSubAccounts = QStringLiteral("Субсчета");
const QString kAnalytics = QStringLiteral("Аналитические признаки");

// Parameters of os_InsertAccount with the codes of their mappings. The analytic
// codes are a Latin "A", a Cyrillic "П" and a digit; the parameters are Latin.
struct AccountParameter {
    QString parameter;
    QString code;
    bool asText;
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
                            QStringLiteral("A\u041F") + QString::number(k), true});
        return list;
    }();
    return parameters;
}

}  // namespace

void cConvert::ConvertToAccounts(platform::Recordset &rec, const cIObject &iObject,
                                 ProcBar &ProcBar)
{
    const engine::FailureHandler onFailure = engine::askFailure(
        QStringLiteral("Сбой при добавлении в ACCOUNTS."), QStringLiteral("Добавление в ACCOUNTS"));
    auto step = [&](const std::function<void()> &body) {
        return engine::attemptStep(body, onFailure);
    };
    auto execute = [&](const QString &sql) {
        strConvSQL = sql;
        return engine::destination().execute(strConvSQL);
    };
    auto triggers = [&](bool enable) {
        const auto &cnn = state::connections().cnnDest;
        return platform::dialectOf(cnn.get()).triggerSwitch(QStringLiteral("S_ACCOUNTS"), enable);
    };

    bool triggersOff = false;
    auto switchOnAfterEnd = [&] {
        if (!triggersOff)
            return;
        triggersOff = false;
        protocolLine(QStringLiteral("Включаем триггеры в S_ACCOUNTS"));
        engine::attemptStep([&] { execute(triggers(true)); },
                            engine::logFailure(QStringLiteral("Сбой при добавлении в ACCOUNTS.")));
    };
    try {
        step([&] { engine::StartProcBar(ProcBar, rec); });
        if (iObject.CMode() == 0) {
            protocolLine(QStringLiteral("Очистка приемника"));
            step([&] {
                const int count = execute(QStringLiteral("DELETE FROM S_ACCOUNTS"));
                protocolLine(engine::deletedLine(count));
            });
        }
        protocolLine(QStringLiteral("Отключаем триггеры в S_ACCOUNTS"));
        triggersOff = true;
        step([&] { execute(triggers(false)); });

        const QString subKind = iObject.DestProperty(pcDestCode).toString();
        for (qint32 row = 1; !rec.eof(); ++row) {
            protocolLine(QStringLiteral("Запись № ") + QString::number(row));
            if (subKind == kSubAccounts) {
                step([&] {
                    protocolLine(QStringLiteral("Добавление субсчета в ACCOUNTS: ")
                                 + engine::codeText(rec, iObject, QStringLiteral("CODE")));
                });
                platform::Command &cmd = engine::onDestination(cmdInsertAccount());
                bool filled = step([&] { engine::clearInputs(cmd); });
                for (const AccountParameter &p : accountParameters()) {
                    filled &= step([&] {
                        cmd.setValue(p.parameter,
                                     p.asText ? QVariant(engine::codeText(rec, iObject, p.code))
                                              : engine::codeValue(rec, iObject, p.code),
                                     engine::codeColumnName(rec, iObject, p.code));
                    });
                }
                // A row whose values could not all be read is not written.
                if (filled && step([&] { cmd.execute(); }))
                    protocolLine(QStringLiteral(" OK! "));
            } else if (subKind == kAnalytics) {
                protocolLine(QStringLiteral("Добавление ан. признака в ACCOUNTS"));
                platform::Command &cmd = engine::onDestination(cmdInsertAccount1());
                bool filled = step([&] { engine::clearInputs(cmd); });
                filled &= step([&] {
                    cmd.setValue(QStringLiteral("SBS"),
                                 engine::codeValue(rec, iObject, QStringLiteral("LINK_UP")),
                                 engine::codeColumnName(rec, iObject, QStringLiteral("LINK_UP")));
                });
                filled &= step([&] {
                    cmd.setValue(QStringLiteral("CODE"),
                                 engine::codeValue(rec, iObject, QStringLiteral("OBJECT")),
                                 engine::codeColumnName(rec, iObject, QStringLiteral("OBJECT")));
                });
                if (filled && step([&] { cmd.execute(); }))
                    step([&] {
                        const qint32 res = platform::toInt32(cmd.value(QStringLiteral("RES")));
                        protocolLine(res == 0 ? QStringLiteral("Не добавлен") : QStringLiteral(" OK! "));
                    });
            }
            engine::finishRow(ProcBar, rec);
        }
        protocolLine(QStringLiteral("Включаем триггеры в S_ACCOUNTS"));
        triggersOff = false;
        step([&] { execute(triggers(true)); });
    } catch (const engine::RoutineEnded &) {
        switchOnAfterEnd();
    } catch (...) {
        // A failure outside the steps goes to the run driver, never with the triggers off.
        switchOnAfterEnd();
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
    auto rs = cnn->openRecordset(dialect.disabledTriggersQuery(), {table});
    if (rs->eof() || platform::toInt32(rs->value(0)) <= 0)
        return false;
    cnn->execute(dialect.triggerSwitch(table, true));
    return true;
}
