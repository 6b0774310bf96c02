// Dates and timestamps in the text form the DBF folder connection stores them
// in ("yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss", ASCII), read digit by digit: the
// result columns and the FoxPro date functions decode them this way, with no
// text parsing per value. DBF date fields are read with the same digits.
#pragma once

#include <QDate>
#include <QDateTime>

namespace platform {

// The number the count ASCII digits at text give, or -1 when one is no digit
// (DBF date fields store "yyyymmdd" so).
inline int storedDigits(const char *text, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// The date the first ten characters give; invalid when they are not one.
QDate storedDate(const char *text, qsizetype length);
// The timestamp of exactly "yyyy-MM-dd HH:mm:ss" (as UTC, so the machine's time zone
// plays no part); invalid otherwise.
QDateTime storedTimestamp(const char *text, qsizetype length);

}  // namespace platform
