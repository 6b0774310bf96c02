// Page 5's employee matching: each МОЛ of the value grid is looked up among
// the employees of the destination's own organisation (DICTIONARY_FACES), by
// its tab number or by the first characters of its name; a found employee
// fills the row's columns 4 to 7. Every row is written to "tabnums.txt".
#pragma once

#include <QString>

namespace wizard {

class WizardGridPort;

inline const QString kTabNumsFile = QStringLiteral("tabnums.txt");
inline const QString kDefaultNumSym = QStringLiteral("5");

// The text fldNumSym keeps when it is left: blank text becomes "5" again.
QString NumSymOnLeave(const QString &text);

// The number of name characters compared: a whole number of at least 1.
// Throws AppError otherwise.
int NumSymCount(const QString &strNumSym);

// The matching over grid rows 1 to the last, by column 3 (bByTabNum) or by the
// first strNumSym characters of column 2. Protocol "tabnums.txt" in the
// writable program folder; the end and any failure are shown (rows filled
// before a failure stay filled). False after a failure.
bool MatchEmployees(WizardGridPort &grid, bool bByTabNum, const QString &strNumSym);

}  // namespace wizard
