// The windows' dialog hand-over. The core never sees it: what the core needs
// of a dialog comes back through a port (ShemaChooserPort returns the id).
#pragma once

#include <QString>
#include <memory>

class cIObject;

// Dialog hand-over: mode variables set by a caller, results read afterwards.
struct DialogState {
    std::shared_ptr<cIObject> EditIObject;
    qint16 nEditMode = 0;
    qint16 nShemaPropMode = 0;
    bool bShemaPropCancel = false;
    qint16 nAddItemMode = 0;
    qint32 lngAddItemValue = 0;
    qint16 nCnnOptionsMode = 0;
    qint16 nAddObjectMode = 0;
    // frmAddObject's pick, handed over on OK: name, LINK, code and kind of the
    // destination item; bAddObjectOK stays False when it closed without one.
    bool bAddObjectOK = false;
    QString strAddObjectName;
    qint32 lngAddObjectLink = 0;
    QString strAddObjectCode;
    QString strAddObjectGroup;
    qint16 nDiagrRelIndex = 0;
    // The folder chosen in frmDir; empty when none was chosen.
    QString strWorkFolder;

    // Object editor: the source dialog (frmSourceProp) and the table chooser.
    qint16 nSourcePropMode = 0;  // 1 add, 2 edit
    bool bSourcePropOK = false;
    QString strSourceAlias;
    QString strSourceDescr;
    qint16 nSourcePropType = 0;
    QString strSQLTableName;
    // Object editor: the join dialog (frmRelation).
    qint16 nRelationMode = 0;  // 1 create, 2 browse
    qint16 nRelLeftTable = 0;
    qint16 nRelRightTable = 0;
    qint16 nRelLeftField = 0;
    qint16 nRelRightField = 0;
    QString strRelName;
    quint8 nRelType = 0;
    bool bRelCancel = false;

    void reset() { *this = DialogState(); }
};

namespace state {
// The hand-over of this program; state::resetAll resets it with the rest.
DialogState &dialogs();
}  // namespace state
