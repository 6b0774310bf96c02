// The demo an operator tries first: DBF files of an older personnel program
// (kinds of departments, departments, positions and position categories, in
// CP866) and a schema "Демо" of three dictionary objects that convert them
// into the demo destination, with a diagram relation from the departments to
// their kinds.
#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

#include "platform/dbffile.h"

namespace demo {

inline const QString kShemaName = QStringLiteral("Демо");
inline const QString kKindsObject = QStringLiteral("Виды подразделений");
inline const QString kDepartmentsObject = QStringLiteral("Подразделения");
inline const QString kPositionsObject = QStringLiteral("Должности");

// One source table: its file name, fields and rows.
struct SourceTable {
    QString fileName;
    QVector<platform::DbfField> fields;
    QVector<QVector<QVariant>> rows;
};

// The demo's source tables, as they are written.
const QVector<SourceTable> &sourceTables();

// Writes the source tables into folder (made when missing), replacing earlier
// files of the same names. Throws AppError when a file cannot be written.
void writeSources(const QString &folder);

// Puts the demo objects and their diagram relation into the loaded schema,
// which must be empty, reading their sources from folder. The destination
// connection (cnnDest) must be open on the demo destination: the objects are
// bound to its dictionaries. False, with a message on stderr, when a step failed.
bool buildObjects(const QString &folder);

}  // namespace demo
