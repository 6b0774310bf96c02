// What the run reaches of the progress window (frmProcess): its two progress
// bars and two labels, hiding it and showing it again. The window implements
// these ports in the user interface; tests use fakes.
//
// The conversion routine contract. Every conversion routine of cConvert that
// the run driver calls is a member declared in cconvert.h with this shape:
//
//     void ConvertToStaff(platform::Recordset &rec, cIObject &iObject,
//                         ProgressBarPort &ProcBar);
//
// rec is the object's source rows, open and on the first row; its
// recordCount() is the number of rows (read from a client-side cursor).
// The routine sets ProcBar (minimum 0, value 0, maximum rows + 1), writes its
// protocol lines through objProtokol, advances the bar per row and lets the
// message loop run once per row (objMainForm().doEvents()). It never closes rec
// and never reads bStopRun. An error it does not trap reaches the driver's trap.
// RelateObjects has the shape
//
//     void RelateObjects(platform::Recordset &rec, cIObject &obj1, cIObject &obj2,
//                        const QString &nObjectGroup1, const QString &nObjectGroup2,
//                        qint16 nFK, qint16 nPK, ProgressBarPort &ProcBar);
//
// The driver finds a routine by its name: once a member of that name is
// declared, it is called (conversiondispatch.cpp).
#pragma once

#include <QString>

class ProgressBarPort {
public:
    virtual ~ProgressBarPort() = default;

    virtual double min() const = 0;
    virtual void setMin(double value) = 0;
    virtual double max() const = 0;
    virtual void setMax(double value) = 0;
    virtual double value() const = 0;
    virtual void setValue(double value) = 0;
};

// frmProc of the run driver.
class ProcessWindowPort {
public:
    virtual ~ProcessWindowPort() = default;

    // Progress within the current object (handed to the routines).
    virtual ProgressBarPort &ProgressBar1() = 0;
    // Progress of the whole run.
    virtual ProgressBarPort &ProgressBar2() = 0;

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

// A progress bar held in memory: for runs without a window and for tests.
class MemoryProgressBar final : public ProgressBarPort {
public:
    double min() const override { return m_min; }
    void setMin(double value) override { m_min = value; }
    double max() const override { return m_max; }
    void setMax(double value) override { m_max = value; }
    double value() const override { return m_value; }
    void setValue(double value) override { m_value = value; }

private:
    double m_min = 0;
    double m_max = 100;
    double m_value = 0;
};
