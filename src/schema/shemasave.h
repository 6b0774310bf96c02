// Saving the loaded schema into a schema file, and deleting schemas from one.
//
// A save is one transaction on a connection of its own: the header row is
// found (or added), the schema's earlier rows are deleted and header, objects
// and diagram are written again; the first failure rolls everything back, so
// the file keeps the earlier copy whole. Only a save that committed changes
// strShemaFile, the caption, the changed flag and cnnShema.
#pragma once

#include <QString>
#include <functional>

class CommonDialogPort;
namespace platform { class Connection; }

// Save: into strShemaFile. True when the schema was written.
bool SaveShema();
// Save As: asks for a file with dlg, creates it when missing, writes the schema.
bool SaveShemaAs(CommonDialogPort &dlg);

// Finds the header row of name in the file open on cnn (names compare without
// case), adding one when there is none. id receives its SHEMA_ID. False when
// the row was added; True when found, and also after a failure (id then stays),
// which it has reported and which sets *failed when given. A SHEMA_ID outside
// 1..2147483647 is such a failure.
bool ExistsShema(const QString &name, platform::Connection &cnn, qint32 &id,
                 bool *failed = nullptr);
// The writing steps of a save; each reports its own failure and gives false.
bool SaveShemaAtrib(platform::Connection &cnn, qint32 id);
bool SaveShemaObjects(platform::Connection &cnn, qint32 id);
bool SaveDiagramm(platform::Connection &cnn, qint32 id);

// Deletes the rows of the schema with SHEMA_ID id from the file open on
// cnnShema, its header row too when withHeader is set; all or nothing.
bool RemoveShema(qint32 id, bool withHeader);

namespace shemafile {

// A seam for tests: called at these points of every save (Header: before the
// header row is added); it may throw to make the save fail there, or end the
// process to interrupt it.
enum class SaveStep { Removed, Object, Diagram, BeforeCommit, Committed, Header };
using SaveProbe = std::function<void(SaveStep step, int index)>;
// Returns the probe it replaces.
SaveProbe setSaveProbe(SaveProbe probe);

// The main window's caption for a schema file.
QString captionFor(const QString &path);

}  // namespace shemafile
