// Name and path helpers of the source tables and the source dialog. Paths are
// split at "\" and at "/" alike, so stored Windows paths and local paths both work.
#pragma once

#include <QString>

// The characters of name before its first "."; the whole name without one;
// empty text for an empty or blank name.
QString GetNameBeforeDot(const QString &name);

// The folder of path (before its last separator, without it), with the part
// after it put into file. A path without a separator gives an empty folder and
// the whole path as file; an empty or blank path gives empty text and leaves
// file as it was.
QString SplitPath(const QString &path, QString &file);

// base to the power exponent in 32-bit arithmetic: 1 for an exponent below 1;
// on overflow, the last product that fitted.
qint32 IntPower(qint16 base, qint16 exponent);
