// The one place where a value becomes the value of a declared command parameter.
//
// A value as a conversion routine hands it over (number, text, date, Null) is
// turned into the parameter's declared ADO type, or refused with an AppError
// that names the parameter; nothing is ever cut or wrapped silently:
//   adChar, adVarChar   text; longer than the declared size is a failure
//   adInteger           32-bit, adSmallInt 16-bit: rounded, range checked
//   adNumeric(p, s)     rounded half away from zero to s decimals; more than
//                       p - s integer digits is a failure; given as decimal text
//   adDate              dates, or text as dd.MM.yyyy or ISO (yyyy-MM-dd[ hh:mm:ss])
//   adBoolean           numbers (0 False, else True), booleans, "True"/"False"
// Null, and blank text for the non-text types, give a typed Null.
#pragma once

#include "platform/apperror.h"

#include <QString>
#include <QVariant>

namespace platform {

struct ParameterType {
    QString name;
    int type = 0;       // ADO data-type number
    int size = 0;       // text: the declared length
    int precision = 0;  // adNumeric
    int numericScale = 0;
};

// Throws AppError when the value does not fit the declared type.
QVariant toParameterValue(const QVariant &value, const ParameterType &declared);

// Decimal text of a number rounded half away from zero to scale places, or an
// empty string when it is not a number. Exposed for the tests.
QString decimalText(const QVariant &value, int scale);

}  // namespace platform
