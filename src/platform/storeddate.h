// Dates and timestamps in the text form the DBF folder connection stores them
// in ("yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss", ASCII), read digit by digit: the
// result columns and the FoxPro date functions decode them this way, with no
// text parsing per value.
#pragma once

#include <QDate>
#include <QDateTime>

namespace platform {

// The date the first ten characters give; invalid when they are not one.
QDate storedDate(const char *text, qsizetype length);
// The timestamp of exactly "yyyy-MM-dd HH:mm:ss" (as UTC, so the machine's time zone
// plays no part); invalid otherwise.
QDateTime storedTimestamp(const char *text, qsizetype length);

}  // namespace platform
