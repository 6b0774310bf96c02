// The editors' dialogs that the diagram opens. Each dialog sets its opener
// once it exists; until then the diagram keeps the command that needs it
// disabled. The dialogs read their mode from the dialog hand-over state.
#pragma once

#include "ui/editors/frmaddobject.h"

#include <functional>
#include <optional>

class QWidget;

struct DiagramDialogs {
    // frmAddItem, modal: nAddItemMode 1 (add objects through frmShema::AddItem)
    // or 3 (choose a foreign-key field of object lngAddItemValue into lngAddItemValue).
    std::function<void(QWidget *owner)> showAddItem;
    // frmAddObject, modal: the destination item of a new "External" object,
    // which the diagram adds (frmShema::AddExternalObject).
    std::function<std::optional<frmAddObject::Result>(QWidget *owner)> showAddObject;
    // frmProp, modeless, for EditIObject with nEditMode 2.
    std::function<void(QWidget *owner)> showProp;
};

DiagramDialogs &diagramDialogs();
