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
class ObjectListModel;

inline const QString kNoSchemaName = QStringLiteral("(не загружена)");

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
    QString strShemaName = kNoSchemaName;
    QString strShemaFile;
    // SHEMA_ID of the header row in strShemaFile that the schema was loaded
    // from or last saved to; 0 for a schema created since (saving over a
    // stored schema of the same name then asks first).
    qint32 lngShemaId = 0;
    // shemafile::storedDigest of that stored schema when it was loaded or last
    // saved; a save that finds another one there (another program saved the
    // schema since) asks before replacing it. Empty when not known.
    QByteArray storedShemaDigest;
    bool bShemaChanged = false;
    qint16 nDestType = 0;
    qint16 nUseConvTable = 0;
    QString strSQL;  // scratch text of the last statement built

    SchemaState();
    // Restores a fresh state; the object list stays the same model, emptied,
    // so that the views on it stay attached.
    void reset();

    // lvObjects: a row for each "Local" object.
    ObjectListModel &objectList() const { return *m_objectList; }

    // IObjects(i); an index outside 0..size throws the subscript error.
    cIObject &object(qint16 index) const;

private:
    std::shared_ptr<ObjectListModel> m_objectList;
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

namespace state {
SchemaState &schema();
ConnectionState &connections();
}  // namespace state
