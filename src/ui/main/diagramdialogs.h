// The editors' dialogs that the diagram opens. Each dialog sets its opener
// once it exists; until then the diagram keeps the command that needs it
// disabled. The dialogs read their mode from the dialog hand-over state.
#pragma once

#include <functional>

class QWidget;

struct DiagramDialogs {
    // frmAddItem, modal: nAddItemMode 1 (add objects through frmShema::AddItem)
    // or 3 (choose a foreign-key field of object lngAddItemValue into lngAddItemValue).
    std::function<void(QWidget *owner)> showAddItem;
    // frmAddObject, modal, nAddObjectMode 2: an "External" object for a
    // destination item, put on the diagram through frmShema::AddItem.
    std::function<void(QWidget *owner)> showAddObject;
    // frmProp, modeless, for EditIObject with nEditMode 2.
    std::function<void(QWidget *owner)> showProp;
};

DiagramDialogs &diagramDialogs();
