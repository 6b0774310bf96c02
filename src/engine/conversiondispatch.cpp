// The conversion routine of each destination kind and mode, called through a
// table of cConvert members; tests may replace the calls.
#include "engine/conversiondispatch.h"

#include "engine/convertsupport.h"

#include "engine/cconvert.h"
#include "engine/procbar.h"
#include "platform/recordset.h"
#include "schema/ciobject.h"
#include <utility>

namespace {

RoutineOverride &routineOverride()
{
    static RoutineOverride routine;
    return routine;
}

RelateOverride &relateOverride()
{
    static RelateOverride relate;
    return relate;
}

using RoutineMember = void (cConvert::*)(platform::Recordset &, const cIObject &, ProcBar &);

// The routines of the engine by their names.
const QList<QPair<QString, RoutineMember>> &routines()
{
    static const QList<QPair<QString, RoutineMember>> table = {
        {QStringLiteral("ConvertToDiction"), &cConvert::ConvertToDiction},
        {QStringLiteral("UpdateDiction"), &cConvert::UpdateDiction},
        {QStringLiteral("ConvertToStaff"), &cConvert::ConvertToStaff},
        {QStringLiteral("ConvertToAccounts"), &cConvert::ConvertToAccounts},
        {QStringLiteral("ConvertToZTax"), &cConvert::ConvertToZTax},
        {QStringLiteral("ConvertToGProv"), &cConvert::ConvertToGProv},
        {QStringLiteral("ConvertToSaldo"), &cConvert::ConvertToSaldo},
        {QStringLiteral("ConvertToDoc"), &cConvert::ConvertToDoc},
        {QStringLiteral("ConvertToSQL"), &cConvert::ConvertToSQL},
    };
    return table;
}

const QString kBrastin = QStringLiteral("Cправочники подсистемы Брастин");
const QString kKalvor = QStringLiteral("Cправочники подсистемы Кальвор");
const QString kZentra = QStringLiteral("Cправочники подсистемы Зентра");

}  // namespace

QString ConversionRoutineName(const QString &strObjectGroup, int nCMode)
{
    if (strObjectGroup == kBrastin || strObjectGroup == kKalvor || strObjectGroup == kZentra)
        return nCMode == 2 ? QStringLiteral("UpdateDiction") : QStringLiteral("ConvertToDiction");
    static const QList<QPair<QString, QString>> kinds = {
        {QStringLiteral("Штатное расписание (STAFF)"), QStringLiteral("ConvertToStaff")},
        {QStringLiteral("План счетов (ACCOUNTS)"), QStringLiteral("ConvertToAccounts")},
        {QStringLiteral("Таблицы "), QStringLiteral("ConvertToZTax")},
        {QStringLiteral("Операции (проводки)"), QStringLiteral("ConvertToGProv")},
        {QStringLiteral("Остатки по счетам (REST)"), QStringLiteral("ConvertToSaldo")},
        {QStringLiteral("Приказы Брастин"), QStringLiteral("ConvertToDoc")},
        {QStringLiteral("Таблицы SQL Server"), QStringLiteral("ConvertToSQL")},
    };
    for (const auto &kind : kinds) {
        if (kind.first == strObjectGroup)
            return kind.second;
    }
    return QString();
}

RoutineCall CallConversionRoutine(cConvert &engine, platform::Recordset &rec, cIObject &iObject,
                                  ProcBar &ProcBar)
{
    const QString routine =
        ConversionRoutineName(iObject.DestProperty(pcDestGroup).toString(), iObject.CMode());
    if (routine.isEmpty())
        return RoutineCall::NoRoutine;
    if (routineOverride()) {
        routineOverride()(routine, rec, iObject, ProcBar);
        return RoutineCall::Called;
    }
    for (const auto &entry : routines()) {
        if (entry.first == routine) {
            ::engine::RowTransactions rows;
            (engine.*entry.second)(rec, iObject, ProcBar);
            return RoutineCall::Called;
        }
    }
    return RoutineCall::NoRoutine;
}

RoutineCall CallRelateObjects(cConvert &engine, platform::Recordset &rec, cIObject &obj1,
                              cIObject &obj2, const QString &nObjectGroup1,
                              const QString &nObjectGroup2, qint16 nFK, qint16 nPK,
                              ProcBar &ProcBar)
{
    if (relateOverride()) {
        relateOverride()(rec, obj1, obj2, nObjectGroup1, nObjectGroup2, nFK, nPK, ProcBar);
        return RoutineCall::Called;
    }
    ::engine::RowTransactions rows;
    engine.RelateObjects(rec, obj1, obj2, nObjectGroup1, nObjectGroup2, nFK, nPK, ProcBar);
    return RoutineCall::Called;
}

RoutineOverride setConversionRoutineOverride(RoutineOverride routine)
{
    return std::exchange(routineOverride(), std::move(routine));
}

RelateOverride setRelateObjectsOverride(RelateOverride relate)
{
    return std::exchange(relateOverride(), std::move(relate));
}
