// The demo an operator tries first: DBF files of an older personnel program
// (kinds of departments, departments, positions and position categories, in
// CP866) and a schema "Демо" of three dictionary objects that convert them
// into the demo destination, with a diagram relation from the departments to
// their kinds; and for the transfer-file wizard, an АКСИОК and a 1С unload with
// the objects that convert the wizard's transfer files.
#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

#include "dbf/dbffile.h"

namespace demo {

inline const QString kSchemaName = QStringLiteral("Демо");
inline const QString kKindsObject = QStringLiteral("Виды подразделений");
inline const QString kDepartmentsObject = QStringLiteral("Подразделения");
inline const QString kPositionsObject = QStringLiteral("Должности");

// The wizard demo: sub-folders of the sources folder with an АКСИОК journal and
// a 1С unload, and the objects of priority 99 that read the wizard's transfer files.
inline const QString kAksiokFolder = QStringLiteral("aksiok");
inline const QString kOneCFolder = QStringLiteral("1c");
inline const QString kAksiokPostingsObject = QStringLiteral("Проводки АКСИОК");
inline const QString kOneCRestObject = QStringLiteral("Остатки 1С");
inline const QString kOneCPostingsObject = QStringLiteral("Проводки 1С");
// The destination's employees table on the diagram (an external object): the 1С
// postings' employee analytics (Дт and Кт "Таб.номер") refer to it by TAB, its
// column 2.
inline const QString kEmployeesObject = QStringLiteral("Сотрудники");
inline const qint16 kEmployeesTabColumn = 2;

// One source table: its file name, fields and rows, and its code page mark.
struct SourceTable {
    QString fileName;
    QVector<platform::DbfField> fields;
    QVector<QVector<QVariant>> rows;
    quint8 codePage = 0x65;  // CP866
};

// The demo's source tables, as they are written.
const QVector<SourceTable> &sourceTables();

// The АКСИОК journal (JOP.dbf, CP866) and the 1С unload (chart ps01, balances
// saldo, postings prov_ki and the employees' dictionary sotr that the wizard's
// 1c_vygr.dbf names, CP1251).
const QVector<SourceTable> &aksiokTables();
const QVector<SourceTable> &oneCTables();

// Writes the source tables into folder (made when missing), and the АКСИОК and
// 1С tables into its sub-folders kAksiokFolder and kOneCFolder with empty
// transfer files (s_prov, 1c_rest, 1c_prov) that the wizard replaces, replacing
// earlier files of the same names. Throws AppError when a file cannot be written.
void writeSources(const QString &folder);

// Puts the demo objects and their diagram relation into the loaded schema, and
// the three transfer-file objects of priority 99 on the 1С folder,
// which must be empty, reading their sources from folder. The destination
// connection (cnnDest) must be open on the demo destination: the objects are
// bound to its dictionaries. False, with a message on stderr, when a step failed.
bool buildObjects(const QString &folder);

}  // namespace demo
