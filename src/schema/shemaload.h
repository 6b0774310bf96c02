// Loading a schema from a schema file, and listing the schemas of a file.
//
// Every reading routine builds what it reads aside and puts it into the
// program-wide state only when it has read all of it, so a failure leaves the
// previous schema as it was. LoadShemaById reads header, objects and diagram
// and takes them together or not at all; the open command and switching
// between the schemas of the open file use it.
#pragma once

#include <QString>

class CommonDialogPort;
class ShemaListPort;

// The open command's body: file dialog, schema chooser, loading, caption,
// schema list, offer to connect, main window refresh, and the engine's
// commands for a loaded schema (PrepareConvertOnce, also after a cancel when a
// schema was loaded before). True when a schema was loaded; a cancel or a
// failure leaves schema, file and cnnShema as they were.
bool LoadShema(CommonDialogPort &dlg);

// Where the schema file dialogs start: the folder of the open schema file, or
// the demo folder when no file is open (empty when there is neither).
QString ShemaDialogFolder();

// Loads the schema with SHEMA_ID nShemaId from cnnShema: all of it or nothing.
// An open destination connection made for another server, database or login
// than the loaded schema names is closed (bDestConnected False).
bool LoadShemaById(qint32 nShemaId);

// Each reads one part of the schema from cnnShema and takes it when it has
// read all of it; a failure shows the routine's message and gives false.
bool LoadShemaAtrib(qint32 nShemaId);
bool LoadShemaObjects(qint32 nShemaId);
bool LoadDiagramm(qint32 nShemaId);

// Fills list with the schemas of the file open on cnnShema, in name order:
// text SHEMA_NAME, item data SHEMA_ID. A failure shows its own message.
void FillShemaList(ShemaListPort &list);
