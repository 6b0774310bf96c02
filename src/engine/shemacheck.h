// The schema check report: every object ticked in the main window's object
// list, checked silently in array order. Per object its name, ": ", then
// " Успешно " and CR LF, or the check's collected texts; then CR LF.
#pragma once

#include <QString>

QString TestShema();
