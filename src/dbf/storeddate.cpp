/*
 * Decodes fixed-position text into Qt dates by checking the separators, reading the digit groups
 * between them and letting Qt judge the calendar; the timestamp reader reuses the date reader for
 * its first ten characters.
 */
#include "dbf/storeddate.h"

namespace platform {

QDate storedDate(const char *text, qsizetype length)
{
    if (!text || length < 10 || text[4] != '-' || text[7] != '-')
        return QDate();
    const int year = storedDigits(text, 4);
    const int month = storedDigits(text + 5, 2);
    const int day = storedDigits(text + 8, 2);
    // storedDigits gives -1 for a group with a non-digit; QDate::isValid drops impossible dates
    // such as 2023-02-30.
    if (year < 0 || month < 0 || day < 0 || !QDate::isValid(year, month, day))
        return QDate();
    return QDate(year, month, day);
}

QDateTime storedTimestamp(const char *text, qsizetype length)
{
    if (length != 19 || text[10] != ' ' || text[13] != ':' || text[16] != ':')
        return QDateTime();
    const QDate date = storedDate(text, length);
    const int hour = storedDigits(text + 11, 2);
    const int minute = storedDigits(text + 14, 2);
    const int second = storedDigits(text + 17, 2);
    if (!date.isValid() || hour < 0 || minute < 0 || second < 0
        || !QTime::isValid(hour, minute, second))
        return QDateTime();
    return QDateTime(date, QTime(hour, minute, second), Qt::UTC);
}

}  // namespace platform
