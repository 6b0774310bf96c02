// Values of recordset fields as text, and the ADO type names fields carry.
//
// FieldText writes values without the operator's locale: numbers with "." as
// the decimal point, dates as dd.MM.yyyy, date-times as dd.MM.yyyy hh:mm:ss
// (the time left out when it is midnight), times as hh:mm:ss, booleans as
// "1" and "0". Dates of type adDate or adDBDate on or before 01.01.1900 are
// empty, as is Null; text loses its leading and trailing blanks.
#pragma once

#include "platform/recordset.h"

#include <QString>
#include <QVariant>

// The ADO name of a data-type number ("adInteger"); empty text for any other number.
QString GetADOTypeName(int nType);

// A field's value as trimmed text; Null, early dates and any failure give empty text.
QString FieldText(const platform::Field &fld);

// True when the type name is blank, else when it equals the field's type name exactly.
bool TestType(const platform::Field &fld, const QVariant &vTypeName);

namespace platform {
// Leading and trailing blanks removed (blanks only: tabs and line breaks stay).
QString blanksTrimmed(const QString &text);
// Trailing blanks removed (blanks only).
QString trailingBlanksTrimmed(const QString &text);
}  // namespace platform

// 0-based position of the first field named strName (ignoring case), -1 when none.
qint16 FieldIndexByName(const platform::Recordset &rs, const QString &strName);
