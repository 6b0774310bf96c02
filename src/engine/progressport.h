// What the run reaches of the progress window (frmProcess): its two progress
// bars and two labels, hiding it and showing it again. The window implements
// these ports in the user interface; tests use fakes.
//
// The conversion routine contract. Every conversion routine of cConvert that
// the run driver calls is a member declared in cconvert.h with this shape:
//
//     void ConvertToStaff(platform::Recordset &rec, const cIObject &iObject,
//                         ProcBar &ProcBar);
//
// rec is the object's source rows, open and on the first row; its
// recordCount() is the number of rows (read from a client-side cursor). The
// run of the object is handed to cConvert for the call (cConvert::run()); the
// routine hands it to every step it takes (engine::protocolLine,
// engine::attemptStep, engine::finishRow, ...).
// The routine sets ProcBar (engine::StartProcBar: minimum 0, value 0, maximum
// rows + 1), writes its protocol lines through objProtokol, advances the bar
// per row and lets the message loop run once per row (objMainForm().doEvents()).
// It never closes rec and never reads bStopRun itself: engine::finishRow ends
// each row (commit, count, bar) and runs the driver's stop check there, which
// may end the routine at that row. An error it does not trap reaches the
// driver's trap.
// RelateObjects has the shape
//
//     void RelateObjects(platform::Recordset &rec, const cIObject &obj1,
//                        const cIObject &obj2, const QString &nObjectGroup1,
//                        const QString &nObjectGroup2, qint16 nFK, qint16 nPK,
//                        ProcBar &ProcBar);
//
// The driver finds an object's routine in the one dispatch table of
// conversiondispatch.cpp (kRoutines: destination kind, mode or any mode,
// routine name, member): a new routine needs its member declared in cconvert.h
// and its row in that table; a new kind also needs its caption in
// schema/destkind.cpp.
#pragma once

#include "engine/procbar.h"

#include <QString>

// frmProc of the run driver.
class ProcessWindowPort {
public:
    virtual ~ProcessWindowPort() = default;

    // Progress within the current object (handed to the routines).
    virtual ProcBar &ProgressBar1() = 0;
    // Progress of the whole run.
    virtual ProcBar &ProgressBar2() = 0;

    // lblObject: what is being processed.
    virtual QString lblObject() const = 0;
    virtual void setLblObject(const QString &text) = 0;
    // lblInfo: the phase caption ("Объект:" when the window opens).
    virtual QString lblInfo() const = 0;
    virtual void setLblInfo(const QString &text) = 0;

    // Shows the window again, modeless, after it was closed.
    virtual void Show() = 0;
    // Closes the window (the driver's own closing; it does not request a stop).
    virtual void Unload() = 0;
};
