// The schema check report: every object ticked in the main window's object
// list, checked silently in array order. Per object its name, ": ", then
// " Успешно " and CR LF, or the check's collected texts; then CR LF. An object
// whose name another object has too is a blocking entry; so is, after the
// objects, a diagram relation the run would fail on (an end naming no object,
// a key field its object lacks).
#pragma once

#include <QString>

// The report and whether any entry forbids the run: an object whose check
// found an error, or whose check could not be made at all (its entry then
// holds the failure's text). Warnings do not forbid it.
struct SchemaCheckResult {
    QString report;
    bool blocking = false;
};

SchemaCheckResult CheckSchema();
QString TestShema();
