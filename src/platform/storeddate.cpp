/*
 * Decodes fixed-position date and time text by checking the separators, reading the digit groups
 * between them and letting Qt judge the calendar. storedTimestamp() leaves its first ten
 * characters to storedDate(). Failures come back as invalid values, not as exceptions.
 */
#include "platform/storeddate.h"

namespace platform {

namespace {

// The number of count digits at text, or -1 when one of them is not a digit.
int digits(const char *text, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

QDate storedDate(const char *text, qsizetype length)
{
    // The length is tested before any character is read; text after the tenth character is
    // ignored.
    if (!text || length < 10 || text[4] != '-' || text[7] != '-')
        return QDate();
    const int year = digits(text, 4);
    const int month = digits(text + 5, 2);
    const int day = digits(text + 8, 2);
    // Digits alone are not enough: "2024-02-30" gives 2024, 2 and 30, and isValid() refuses it.
    if (year < 0 || month < 0 || day < 0 || !QDate::isValid(year, month, day))
        return QDate();
    return QDate(year, month, day);
}

QDateTime storedTimestamp(const char *text, qsizetype length)
{
    if (length != 19 || text[10] != ' ' || text[13] != ':' || text[16] != ':')
        return QDateTime();
    const QDate date = storedDate(text, length);
    const int hour = digits(text + 11, 2);
    const int minute = digits(text + 14, 2);
    const int second = digits(text + 17, 2);
    if (!date.isValid() || hour < 0 || minute < 0 || second < 0
        || !QTime::isValid(hour, minute, second))
        return QDateTime();
    return QDateTime(date, QTime(hour, minute, second), Qt::UTC);
}

}  // namespace platform
