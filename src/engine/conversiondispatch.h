// The choice of the conversion routine by an object's destination kind
// (OBJECT_GROUP, read by destKind) and mode, and the call of RelateObjects.
// Every routine is a member of cConvert (see the contract in progressport.h);
// the table kRoutines in conversiondispatch.cpp holds one row per kind and mode.
#pragma once

#include "schema/destkind.h"

#include <QString>
#include <QStringList>
#include <functional>

class cConvert;
class cIObject;
class ProcBar;
namespace platform { class Recordset; }
namespace engine { class RunContext; }

enum class RoutineCall {
    Called,    // the routine ran
    NoRoutine, // the kind writes nothing (FACE_MAP, any unknown kind)
    ModeRefused, // the routine refuses the object's mode: its message was shown
};

// The name of the routine for a destination kind and mode; empty when the kind has none.
QString ConversionRoutineName(DestKind kind, int nCMode);
QString ConversionRoutineName(const QString &strObjectGroup, int nCMode);

// The names of the routines of the dispatch table, each once, in table order.
QStringList ConversionRoutineNames();

// Calls the routine of iObject's kind and mode with (rec, iObject, ProcBar),
// handing it context, the run of the object, for the call (without one: a run
// of its own for the call).
RoutineCall CallConversionRoutine(cConvert &engine, engine::RunContext &context,
                                  platform::Recordset &rec, cIObject &iObject, ProcBar &ProcBar);
RoutineCall CallConversionRoutine(cConvert &engine, platform::Recordset &rec, cIObject &iObject,
                                  ProcBar &ProcBar);

// Calls RelateObjects, context as for a conversion routine.
RoutineCall CallRelateObjects(cConvert &engine, engine::RunContext &context,
                              platform::Recordset &rec, cIObject &obj1, cIObject &obj2,
                              const QString &nObjectGroup1, const QString &nObjectGroup2,
                              qint16 nFK, qint16 nPK, ProcBar &ProcBar);

// Test seam: replaces every conversion routine call (the name of the routine
// chosen and the run handed are passed); an empty function restores the
// engine's routines.
using RoutineOverride =
    std::function<void(const QString &routine, engine::RunContext &run, platform::Recordset &rec,
                       cIObject &iObject, ProcBar &ProcBar)>;
RoutineOverride setConversionRoutineOverride(RoutineOverride routine);
using RelateOverride = std::function<void(platform::Recordset &rec, cIObject &obj1,
                                          cIObject &obj2, const QString &nObjectGroup1,
                                          const QString &nObjectGroup2, qint16 nFK, qint16 nPK,
                                          ProcBar &ProcBar)>;
RelateOverride setRelateObjectsOverride(RelateOverride relate);
