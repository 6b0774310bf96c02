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

// A date value as SQL Server reads it whatever the session's DATEFORMAT and
// language: "yyyy-MM-dd" for a date column (adDBDate), else "yyyy-MM-ddThh:mm:ss"
// with the fraction of a second rounded half up to the declared numericScale
// digits (adDBTimeStamp: the column's scale; adDate, a datetime parameter: 3), so
// that the server converts it as it converts any text for the type (rounding a
// datetime to its 1/300 s). Throws AppError naming the parameter when the value is
// no date, or when rounding passes 9999-12-31.
QString sqlServerDateText(const QVariant &value, const ParameterType &declared);

// Decimal text of a number rounded half away from zero to scale places, or an
// empty string when it is not a number. Exposed for the tests.
QString decimalText(const QVariant &value, int scale);

}  // namespace platform
