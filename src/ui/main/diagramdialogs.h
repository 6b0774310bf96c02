// The editors' dialogs that the diagram opens. Each dialog sets its opener
// once it exists; until then the diagram keeps the command that needs it
// disabled.
#pragma once

#include "ui/editors/frmadditem.h"
#include "ui/editors/frmaddobject.h"
#include "ui/editors/frmprop.h"

#include <functional>
#include <optional>

class QWidget;

struct DiagramDialogs {
    // frmAddItem, modal: mode 1 (add objects through frmShema::AddItem) or 3
    // (the foreign-key field of an object chosen).
    std::function<std::optional<qint32>(QWidget *owner, const frmAddItem::Input &)> showAddItem;
    // frmAddObject, modal: the destination item of a new "External" object,
    // which the diagram adds (frmShema::AddExternalObject).
    std::function<std::optional<frmAddObject::Result>(QWidget *owner)> showAddObject;
    // frmProp, modeless.
    std::function<void(QWidget *owner, const frmProp::Input &)> showProp;
};

DiagramDialogs &diagramDialogs();
