// Loading a schema from a schema file, and listing the schemas of a file.
//
// Values are read strictly: a missing column, a Null in a required number, a
// number that is not whole or lies outside its set (mode, source type,
// destination type, field mark, the ends of a diagram relation) and a text
// longer than the program stores refuse the schema with "Схема повреждена: "
// naming the table, the object or relation and the column. So do a position
// (OBJECT_POS, DEST_FPOS, SOURCE_POS, SF_POS) that is not one of 1 to the number
// of rows of its owner, and a row of the file whose owner key (SHEMA_ID,
// OBJECT_ID, SOURCE_ID) names no owner row.
//
// Every reading routine builds what it reads aside and puts it into the
// program-wide state only when it has read all of it, so a failure leaves the
// previous schema as it was. LoadSchemaById reads header, objects and diagram
// and takes them together or not at all; the open command and switching
// between the schemas of the open file use it.
#pragma once

#include <QString>
#include <functional>

class CommonDialogPort;
class cIObject;
struct DiagrRelation;
class SchemaListPort;

// The open command's body: file dialog, schema chooser, loading, caption,
// schema list, offer to connect, main window refresh, and the engine's
// commands for a loaded schema (PrepareConvertOnce, also after a cancel when a
// schema was loaded before). True when a schema was loaded; a cancel or a
// failure leaves schema, file and cnnShema as they were.
bool LoadShema(CommonDialogPort &dlg);

// Where the schema file dialogs start: the folder of the open schema file, or
// the demo folder when no file is open (empty when there is neither).
QString SchemaDialogFolder();

// Loads the schema with SHEMA_ID nShemaId from cnnShema: all of it or nothing.
// An open destination connection made for another server, database or login
// than the loaded schema names is closed (bDestConnected False).
bool LoadSchemaById(qint32 nShemaId);

// The type of a relation added without a right object (right end 0).
constexpr qint16 kNoRightObjectType = 1000;

// Why a diagram relation cannot be realised: an end that names none of the
// objectCount objects (object(i) gives object i, 1-based), or a key field
// number its object does not have; empty text when there is nothing wrong.
// column, when given, receives the stored column at fault.
QString DiagrRelationProblem(const DiagrRelation &relation, qint16 objectCount,
                             const std::function<const cIObject &(qint16)> &object,
                             QString *column = nullptr);

// Each reads one part of the schema from cnnShema and takes it when it has
// read all of it; a failure shows the routine's message and gives false.
bool LoadShemaAtrib(qint32 nShemaId);
bool LoadShemaObjects(qint32 nShemaId);
bool LoadDiagramm(qint32 nShemaId);

// Fills list with the schemas of the file open on cnnShema, in name order:
// text SHEMA_NAME, item data SHEMA_ID. A failure shows its own message.
void FillShemaList(SchemaListPort &list);
