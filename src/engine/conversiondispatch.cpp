// Each routine is looked up by name on cConvert at compile time: a member of
// that name that takes the contract's arguments is called; a member of that
// name with other arguments stops the build with a message, so a routine is
// never passed over silently.
#include "engine/conversiondispatch.h"

#include "engine/cconvert.h"
#include "engine/procbar.h"
#include "platform/recordset.h"
#include "schema/ciobject.h"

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

// A member NAME that takes the contract's arguments is called; a member NAME
// with other arguments stops the build.
#define CONVERSION_ROUTINE(NAME)                                                                \
    template <typename Engine>                                                                  \
    constexpr bool has##NAME()                                                                  \
    {                                                                                           \
        constexpr bool callable = requires(Engine &engine, platform::Recordset &rec,            \
                                           cIObject &obj, ProcBar &bar) {               \
            engine.NAME(rec, obj, bar);                                                         \
        };                                                                                      \
        static_assert(callable || !requires { &Engine::NAME; },                                 \
                      "cConvert::" #NAME                                                        \
                      " must take (platform::Recordset &, cIObject &, ProcBar &)");     \
        return callable;                                                                        \
    }                                                                                           \
    template <typename Engine>                                                                  \
    void call##NAME(Engine &engine, platform::Recordset &rec, cIObject &obj,                    \
                    ProcBar &bar)                                                       \
    {                                                                                           \
        if constexpr (has##NAME<Engine>())                                                      \
            engine.NAME(rec, obj, bar);                                                         \
    }

CONVERSION_ROUTINE(ConvertToDiction)
CONVERSION_ROUTINE(UpdateDiction)
CONVERSION_ROUTINE(ConvertToStaff)
CONVERSION_ROUTINE(ConvertToAccounts)
CONVERSION_ROUTINE(ConvertToZTax)
CONVERSION_ROUTINE(ConvertToGProv)
CONVERSION_ROUTINE(ConvertToSaldo)
CONVERSION_ROUTINE(ConvertToDoc)
CONVERSION_ROUTINE(ConvertToSQL)

#undef CONVERSION_ROUTINE

struct Routine {
    QString name;
    void (*call)(cConvert &, platform::Recordset &, cIObject &, ProcBar &);
    bool built;
};

#define ROUTINE(NAME) Routine{QStringLiteral(#NAME), &call##NAME<cConvert>, has##NAME<cConvert>()}

const QList<Routine> &routines()
{
    static const QList<Routine> table = {
        ROUTINE(ConvertToDiction), ROUTINE(UpdateDiction),  ROUTINE(ConvertToStaff),
        ROUTINE(ConvertToAccounts), ROUTINE(ConvertToZTax), ROUTINE(ConvertToGProv),
        ROUTINE(ConvertToSaldo),   ROUTINE(ConvertToDoc),   ROUTINE(ConvertToSQL),
    };
    return table;
}

#undef ROUTINE

template <typename Engine>
constexpr bool hasRelateObjects()
{
    constexpr bool callable =
        requires(Engine &engine, platform::Recordset &rec, cIObject &obj, const QString &group,
                 qint16 key, ProcBar &bar) {
            engine.RelateObjects(rec, obj, obj, group, group, key, key, bar);
        };
    static_assert(callable || !requires { &Engine::RelateObjects; },
                  "cConvert::RelateObjects must take (platform::Recordset &, cIObject &, "
                  "cIObject &, const QString &, const QString &, qint16, qint16, "
                  "ProcBar &)");
    return callable;
}

template <typename Engine>
void callRelateObjects(Engine &engine, platform::Recordset &rec, cIObject &obj1, cIObject &obj2,
                       const QString &group1, const QString &group2, qint16 nFK, qint16 nPK,
                       ProcBar &bar)
{
    if constexpr (hasRelateObjects<Engine>())
        engine.RelateObjects(rec, obj1, obj2, group1, group2, nFK, nPK, bar);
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
    for (const Routine &entry : routines()) {
        if (entry.name != routine)
            continue;
        if (!entry.built)
            return RoutineCall::NotBuilt;
        entry.call(engine, rec, iObject, ProcBar);
        return RoutineCall::Called;
    }
    return RoutineCall::NotBuilt;
}

bool ConversionRoutineBuilt(const QString &routine)
{
    if (routine == QStringLiteral("RelateObjects"))
        return hasRelateObjects<cConvert>();
    for (const Routine &entry : routines()) {
        if (entry.name == routine)
            return entry.built;
    }
    return false;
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
    if (!hasRelateObjects<cConvert>())
        return RoutineCall::NotBuilt;
    callRelateObjects(engine, rec, obj1, obj2, nObjectGroup1, nObjectGroup2, nFK, nPK, ProcBar);
    return RoutineCall::Called;
}

void setConversionRoutineOverride(RoutineOverride routine)
{
    routineOverride() = std::move(routine);
}

void setRelateObjectsOverride(RelateOverride relate)
{
    relateOverride() = std::move(relate);
}
