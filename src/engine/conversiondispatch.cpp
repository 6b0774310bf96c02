// The conversion routine of each destination kind and mode: one table of
// cConvert members; tests may replace the calls. The run of the object is
// handed to cConvert for the call (cConvert::Handing) and the routine hands it
// on to its steps.
#include "engine/conversiondispatch.h"

#include "engine/convertsupport.h"

#include "engine/cconvert.h"
#include "engine/linklookups.h"
#include "engine/procbar.h"
#include "engine/runcontext.h"
#include "platform/prompt.h"
#include "platform/recordset.h"
#include "schema/ciobject.h"
#include "schema/destkind.h"

#include <QStringView>
#include <optional>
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

// One row per routine: the kind and mode (none: any mode) that choose it, its
// name and its member, and the mode it refuses with the message shown instead.
// Rows are tried in order, so a row for one mode comes before the kind's row
// for any mode. FACE_MAP has no routine.
struct RoutineRow {
    DestKind kind;
    std::optional<ObjectMode> mode;
    QStringView name;
    RoutineMember member;
    std::optional<ObjectMode> refused = std::nullopt;
    QStringView refusal = {};
};

const RoutineRow kRoutines[] = {
    {DestKind::BrastinDictionaries, ObjectMode::Update, u"UpdateDiction", &cConvert::UpdateDiction},
    {DestKind::KalvorDictionaries, ObjectMode::Update, u"UpdateDiction", &cConvert::UpdateDiction},
    {DestKind::ZentraDictionaries, ObjectMode::Update, u"UpdateDiction", &cConvert::UpdateDiction},
    {DestKind::BrastinDictionaries, {}, u"ConvertToDiction", &cConvert::ConvertToDiction},
    {DestKind::KalvorDictionaries, {}, u"ConvertToDiction", &cConvert::ConvertToDiction},
    {DestKind::ZentraDictionaries, {}, u"ConvertToDiction", &cConvert::ConvertToDiction},
    {DestKind::Staff, {}, u"ConvertToStaff", &cConvert::ConvertToStaff},
    {DestKind::Accounts, {}, u"ConvertToAccounts", &cConvert::ConvertToAccounts},
    {DestKind::PayrollTables, {}, u"ConvertToZTax", &cConvert::ConvertToZTax},
    {DestKind::Postings, {}, u"ConvertToGProv", &cConvert::ConvertToGProv},
    {DestKind::Rest, {}, u"ConvertToSaldo", &cConvert::ConvertToSaldo},
    {DestKind::Orders, {}, u"ConvertToDoc", &cConvert::ConvertToDoc, ObjectMode::Update,
     u"Режим обновления для приказов не поддерживается"},
    {DestKind::SqlTables, {}, u"ConvertToSQL", &cConvert::ConvertToSQL},
};

const RoutineRow *routineRow(DestKind kind, ObjectMode mode)
{
    for (const RoutineRow &row : kRoutines) {
        if (row.kind == kind && (!row.mode || *row.mode == mode))
            return &row;
    }
    return nullptr;
}

}  // namespace

QString ConversionRoutineName(DestKind kind, int nCMode)
{
    // A stored mode is one byte; any other number is no mode of the table.
    if (nCMode < 0 || nCMode > 255)
        nCMode = 255;
    const RoutineRow *row = routineRow(kind, ObjectMode(quint8(nCMode)));
    return row ? row->name.toString() : QString();
}

QStringList ConversionRoutineNames()
{
    QStringList names;
    for (const RoutineRow &row : kRoutines)
        if (!names.contains(row.name.toString()))
            names.append(row.name.toString());
    return names;
}

QString ConversionRoutineName(const QString &strObjectGroup, int nCMode)
{
    return ConversionRoutineName(destKind(strObjectGroup), nCMode);
}

RoutineCall CallConversionRoutine(cConvert &engine, platform::Recordset &rec, cIObject &iObject,
                                  ProcBar &ProcBar)
{
    ::engine::RunContext context;
    return CallConversionRoutine(engine, context, rec, iObject, ProcBar);
}

RoutineCall CallConversionRoutine(cConvert &engine, ::engine::RunContext &context,
                                  platform::Recordset &rec, cIObject &iObject, ProcBar &ProcBar)
{
    const RoutineRow *row = routineRow(destKind(iObject), iObject.Mode());
    if (!row)
        return RoutineCall::NoRoutine;
    if (row->refused && iObject.Mode() == *row->refused) {
        platform::MsgBox(row->refusal.toString());
        return RoutineCall::ModeRefused;
    }
    if (routineOverride()) {
        routineOverride()(row->name.toString(), context, rec, iObject, ProcBar);
        return RoutineCall::Called;
    }
    const cConvert::Handing handing(engine, context);
    ::engine::RowTransactions rows(context);
    // The look-ups remember their answers for this object only.
    struct Remembering {
        ::engine::RunContext &run;
        explicit Remembering(::engine::RunContext &r) : run(r) { run.lookups.emplace(); }
        ~Remembering() { run.lookups.reset(); }
    } remembering(context);
    (engine.*row->member)(rec, iObject, ProcBar);
    rows.finish();
    return RoutineCall::Called;
}

RoutineCall CallRelateObjects(cConvert &engine, ::engine::RunContext &context,
                              platform::Recordset &rec, cIObject &obj1, cIObject &obj2,
                              const QString &nObjectGroup1, const QString &nObjectGroup2,
                              qint16 nFK, qint16 nPK, ProcBar &ProcBar)
{
    if (relateOverride()) {
        relateOverride()(rec, obj1, obj2, nObjectGroup1, nObjectGroup2, nFK, nPK, ProcBar);
        return RoutineCall::Called;
    }
    const cConvert::Handing handing(engine, context);
    ::engine::RowTransactions rows(context);
    engine.RelateObjects(rec, obj1, obj2, nObjectGroup1, nObjectGroup2, nFK, nPK, ProcBar);
    rows.finish();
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
