// Conversions of variant values to the typed members they are stored in.
//
// Many values travel as variants: an invalid QVariant() is Empty
// (0, empty text, False), a null value is Null. Numbers are rounded half to
// even, text is read with "." as the decimal point whatever the locale, and a
// value that does not fit raises the run-time error a caller's trap expects:
// type mismatch, overflow, or invalid use of Null.
#pragma once

#include "platform/apperror.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

namespace platform {

bool isEmptyValue(const QVariant &value);  // invalid QVariant()

qint16 toInt16(const QVariant &value);
qint32 toInt32(const QVariant &value);
quint8 toByte(const QVariant &value);
bool toBool(const QVariant &value);
QString toText(const QVariant &value);

// A date as a date-time at midnight, a date-time as it is, a text in one of the
// date forms SQL Server reads day first (d.M.yyyy, d/M/yyyy, d-M-yyyy, the same
// with a two-digit year, yyyyMMdd, ISO yyyy-MM-dd; with or without a time h:mm,
// h:mm:ss or h:mm:ss.fffffff) as the moment it names; nothing for any other value. A fraction of a
// second beyond the millisecond is cut (readMoment keeps it).
std::optional<QDateTime> readDateTime(const QVariant &value);

// A moment to the tenth of a microsecond: its day, the 100 ns ticks of its time of
// day, and how many fraction digits of a second it came with (3 for a date-time).
struct Moment {
    QDate date;
    qint64 ticks = 0;
    int digits = 0;
};
// What readDateTime reads, to the 100 ns tick: up to seven fraction digits of a
// second after a ".".
std::optional<Moment> readMoment(const QVariant &value);
// "yyyy-MM-dd", separator, "hh:mm:ss" and, for a scale above 0, a "." and that
// many fraction digits of a second (at most seven), cut, not rounded.
QString momentText(const QDate &date, qint64 ticks, QChar separator, int scale);

}  // namespace platform
