// The schema's object list and diagram relations, and the destination- and
// source-type tables, all held in state::schema(). An object's index in
// IObjects is its identity: list rows and diagram relations name objects by
// it, so a removal renumbers both.
#pragma once

#include <QString>

class cIObject;
class ObjectListModel;

inline const QString kLocationLocal = QStringLiteral("Local");
inline const QString kLocationExternal = QStringLiteral("External");

inline const QString kDestTypeTelnira = QStringLiteral("Подсистемы Телнира");
inline const QString kSourceTypeDbf = QStringLiteral("Файл DBF FoxPro");
inline const QString kSourceTypeSqlServer = QStringLiteral("Таблица SQL Server");

// --- objects ---
// Appends an object and makes it current; a "Local" object also gets a row.
void AddObject(const QString &name, ObjectListModel &list, qint16 priority,
               const QString &place);
// Asks, then removes object k unless a diagram relation uses it. Always True.
bool RemoveIObject(qint16 k, ObjectListModel &list);
// Removes every row and object; nCurIObject becomes 0. Relations stay.
void ClearObjects(ObjectListModel &list);
// Selects the current object's row and redraws the info panel; true when
// the object has a row (the caller gives the list the focus then).
bool SelectCurrentObject(ObjectListModel &list);
// True when an object other than k is named name (exact comparison).
bool ObjectNameExists(const QString &name, qint16 k);
// Index of the first object named name (exact comparison); 0 when none.
qint16 ObjectIndexByName(const QString &name);
// The longest object name the key map stores (CONVERT_TABLE.I_OBJECT).
constexpr int kMaxObjectNameLength = 100;
// Why name cannot be an object's name (blank, or longer than the key map
// stores); empty text when it can.
QString ObjectNameProblem(const QString &name);
qint16 CountLocalObjects();

// --- diagram relations ---
// Appends a relation; a right object of 0 sets type (the caller's too) to 1000.
void AddDiagrRelation(qint16 left, qint16 right, qint16 fk, qint16 &type, qint16 pk);
// True when some relation joins a and b, in either direction.
bool ObjectsRelated(qint16 a, qint16 b);
// Number of the first relation that uses object k; 0 when none.
qint16 FindDiagrRelation(qint16 k);
// Removes relation j (1..nDiagrRelCount; other numbers throw the subscript error).
void DeleteDiagrRelation(qint16 j);
// The right object of obj's first relation on foreign-key field fk, with its key
// in pk; 0 (pk untouched) when none.
qint16 GetRelatedObject(const cIObject &obj, qint16 fk, qint16 &pk);

// --- type tables ---
void InitDestTypes();
void InitSourceTypes();
// "[Сервер - s] , [База данных - d]" for the destination / source server, or
// "не определено" without a server; empty text for other types.
QString DestTypeCaption(int index);
QString SourceTypeCaption(int index);
