// Program-wide state of the converter, kept under the names the rest of the
// program uses (IObjects, nIObjectCount, strShemaName, cnnDest, ...), gathered
// in a few state objects instead of scattered globals. Each has a reset for
// tests; resetting restores the state of a freshly started program.
#pragma once

#include "schema/ciobject.h"

#include <QString>
#include <memory>
#include <vector>

namespace platform { class Connection; }

inline const QString kNoShemaName = QStringLiteral("(не загружена)");

// One entry of the destination- and source-type tables.
struct TypeEntry {
    QString name;
    QString mask;
    QString third;
};

// A relation between two schema objects on the diagram.
struct DiagrRelation {
    QString DGR_RNAME;
    qint16 DGR_LOBJECT = 0;
    qint16 DGR_ROBJECT = 0;
    qint16 DGR_RTYPE = 0;
    qint16 DGR_FK = 0;
    qint16 DGR_PK = 0;
    qint16 Done = 0;
};

// The loaded schema.
struct SchemaState {
    std::vector<std::shared_ptr<cIObject>> IObjects;  // 0..nIObjectCount, element 0 empty
    qint16 nIObjectCount = 0;
    qint16 nCurIObject = 0;
    std::vector<DiagrRelation> DiagrRelations;         // 0..nDiagrRelCount, element 0 empty
    qint16 nDiagrRelCount = 0;
    std::vector<TypeEntry> DestTypes;                  // 0..1
    std::vector<TypeEntry> SourceTypes;                // 0..2
    QString strShemaName = kNoShemaName;
    QString strShemaFile;
    // SHEMA_ID of the header row in strShemaFile that the schema was loaded
    // from or last saved to; 0 for a schema created since (saving over a
    // stored schema of the same name then asks first).
    qint32 lngShemaId = 0;
    bool bShemaChanged = false;
    qint16 nDestType = 0;
    qint16 nUseConvTable = 0;
    QString strSQL;  // scratch text of the last statement built

    void reset() { *this = SchemaState(); }

    // IObjects(i); an index outside 0..size throws the subscript error.
    cIObject &object(qint16 index) const;
};

// Connection settings of the schema and the open connections.
struct ConnectionState {
    QString strDestServer;
    QString strDestDatabase;
    bool bDestWinAuth = false;
    QString strDestUser;
    QString strDestPassword;
    QString strSrcServer;
    QString strSrcDatabase;
    bool bSrcWinAuth = false;
    QString strSrcUser;
    QString strSrcPassword;

    std::shared_ptr<platform::Connection> cnnDest;
    std::shared_ptr<platform::Connection> cnnSource;
    std::shared_ptr<platform::Connection> cnnShema;
    bool bDestConnected = false;
    bool bSrcConnected = false;

    void reset() { *this = ConnectionState(); }
};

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
SchemaState &schema();
ConnectionState &connections();
DialogState &dialogs();
}  // namespace state
