// The wizard's transfer-file builders, run by the finish of the wizard:
// MakeRestFile (1c_rest.dbf) and MakeProvFile (1c_prov.dbf) for 1С Бухгалтерия,
// MakeAksiokProv (s_prov.dbf) for АКСИОК. Each copies its template into the source
// folder, reads the source rows on cnnDbf and appends the records to the copy.
// Failures show their message in a plain box; the records saved so far stay.
#pragma once

#include <QString>

namespace wizard {

// The finish page's progress label (lblProcessInfo) and bar (ProgressBar1).
class BuildProgressPort {
public:
    virtual ~BuildProgressPort() = default;
    virtual void setInfoCaption(const QString &text) = 0;
    virtual void setInfoVisible(bool visible) = 0;
    virtual void setProgressVisible(bool visible) = 0;
    virtual void setProgressMax(int max) = 0;
    virtual void setProgressValue(int value) = 0;
    virtual int progressValue() const = 0;
    // Lets the message loop run once.
    virtual void doEvents() = 0;
};

// Each gives true when the file was built completely, false after its message.
bool MakeRestFile(BuildProgressPort &progress);
bool MakeProvFile(BuildProgressPort &progress);
bool MakeAksiokProv(BuildProgressPort &progress);

}  // namespace wizard
