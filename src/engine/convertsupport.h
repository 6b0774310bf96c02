// Small helpers shared by the conversion routines and look-ups.
#pragma once

#include "platform/command.h"
#include "platform/recordset.h"

#include <QString>

namespace engine {

// Adds a line to the run protocol (objProtokol), when there is one.
void protocolLine(const QString &text, bool newArticle = false);

// Lets the message loop run once.
void letEventsRun();

// The command, given the destination connection current now.
platform::Command &onDestination(platform::Command &cmd);

// The destination connection (cnnDest); a missing or closed one is a failure.
platform::Connection &destination();

// Leading and trailing blanks removed (blanks only).
QString blanksTrimmed(const QString &text);

// A recordset value as text, the way the routines read keys and names: Null
// is a failure (invalid use of Null).
QString valueText(const QVariant &value);

// Column c of the current row; a column the recordset does not have is the
// subscript error.
platform::Field columnField(const platform::Recordset &rec, int c);
QVariant columnValue(const platform::Recordset &rec, int c);

// A value as text for a protocol line: Null gives empty text.
QString shownText(const QVariant &value);

}  // namespace engine
