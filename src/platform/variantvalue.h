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
// date forms the program reads (dd.MM.yyyy, d.M.yyyy, ISO; with or without the
// time) as the moment it names; nothing for any other value.
std::optional<QDateTime> readDateTime(const QVariant &value);

}  // namespace platform
