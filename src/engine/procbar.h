// The per-object progress bar handed to the conversion routines (the progress
// window's bar of the current object). The progress window implements it; a
// routine sets its range and advances it once per source row.
#pragma once

#include <QtGlobal>

namespace platform { class Recordset; }

class ProcBar {
public:
    virtual ~ProcBar() = default;

    virtual void setMin(int value) = 0;
    virtual void setMax(int value) = 0;
    virtual int value() const = 0;
    virtual void setValue(int value) = 0;
};

// A bar that shows nothing (for callers without a progress window).
class NullProcBar final : public ProcBar {
public:
    void setMin(int) override {}
    void setMax(int) override {}
    int value() const override { return m_value; }
    void setValue(int value) override { m_value = value; }

private:
    int m_value = 0;
};

namespace engine {
// Number of rows of a source recordset when it can tell (recordCount); 0 otherwise.
qint32 SourceRowCount(const platform::Recordset &rec);
// Sets the bar to minimum 0, value 0 and maximum the row count plus one.
void StartProcBar(ProcBar &bar, const platform::Recordset &rec);
}  // namespace engine
