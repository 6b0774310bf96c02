// The captions of the conversion modes, one row per mode, for every place that
// names a mode: the object's note in the main window, the object editor's
// option buttons and the heading the table routines write before their rows.
#pragma once

#include "schema/ciobject.h"

#include <QString>
#include <QStringView>

struct ObjectModeCaptions {
    ObjectMode mode;
    QStringView note;     // the main window's note on the object: "[Добавление]"
    QStringView option;   // the object editor's option button
    QStringView heading;  // the protocol line before the rows of a table routine
};

// The rows, in the order of the modes.
extern const ObjectModeCaptions kObjectModeCaptions[3];

// The captions of mode; nullptr for a mode that no row names (a value a
// schema file holds that is none of the three).
const ObjectModeCaptions *objectModeCaptions(ObjectMode mode);
