// The schema file: a SQLite database with the seven tables shema, sobject,
// osource, ofields, srelation, sfields and diagr (several schemas per file,
// connection settings in each schema's header row).
//
// Storage rules: identifiers are INTEGER PRIMARY KEY AUTOINCREMENT (never
// reused); text columns are declared TEXT so that "0001" stays text; booleans
// are stored as -1/0; srelation and diagr carry an ordering column of their
// own (SREL_POS, DGR_POS) after the stored columns. Schema names are compared
// and sorted with the RUSSIAN collation registered on every connection
// (Cyrillic and Latin letters alike, case ignored).
//
// A file is recognised by its first bytes: our files open; a Jet (MDB) file
// is only read, by the open command through jetimport, and openFile refuses
// it like anything else.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace platform { class Connection; }

namespace shemafile {

// One table of the file: its name and its columns with their declarations.
struct ColumnDef {
    QString name;
    QString declaration;
};
struct TableDef {
    QString name;
    QList<ColumnDef> columns;
};

// The seven tables in the order they are created.
const QList<TableDef> &tables();

// The collation that compares schema names (case ignored, Russian order).
inline const QString kCollation = QStringLiteral("RUSSIAN");

// The longest text, in characters, the program stores in and reads from a
// text column of the file: the destination's codes (128, an SQL Server name)
// and names (254), the fixed captions and choices at their column's size,
// memo columns (statements, descriptions, settings lists) 1 MB, other texts
// (paths, file and field names, expressions) 64 K.
qsizetype textLimit(const QString &table, const QString &column);

// A stored SHEMA_ID as the program's 32-bit schema identifier. A value that is
// not a whole number from 1 to 2147483647 throws AppError naming the schema.
qint32 shemaIdOf(const QVariant &value, const QString &name);

enum class FileKind { Missing, Schema, Jet, Other };
// What the first bytes of the file say it is.
FileKind fileKind(const QString &path);

// Opens an existing schema file read-write. Throws AppError with a clear
// description when the file is missing, is not a schema file or cannot be opened.
std::shared_ptr<platform::Connection> openFile(const QString &path);

// A new in-memory schema database with the seven tables and the collation;
// a Jet file is imported into one. Throws AppError.
std::shared_ptr<platform::Connection> createInMemory();

// Creates a new schema file with its tables. Throws AppError; a file that was
// begun is deleted again.
void createFile(const QString &path);

// The steps of createFile, for a save into a new file that is to appear only
// when written whole: createAside makes the file with its tables under a
// hidden temporary name beside path and gives that name; publish links it into
// place at path (never over a file that is there) and drops the temporary
// name; removeAside deletes a file made aside. Both first throw AppError.
QString createAside(const QString &path);
void publish(const QString &aside, const QString &path);
void removeAside(const QString &aside);

// A file made aside is listed, while its save runs, in a folder of the user's
// (one entry per file, named after the process). A save killed on the way
// leaves the file and SQLite's journal beside the target; removeLeftAsides,
// run at the start of the program and of every save, deletes those whose
// process has ended, with their entries.
void removeLeftAsides();

// A digest of every stored row of the schema with SHEMA_ID id in the file open
// on cnn (header, objects with their fields, sources and joins, diagram). Row
// identifiers are never reused, so any save of the schema changes it. Throws
// AppError when the file cannot be read.
QByteArray storedDigest(platform::Connection &cnn, qint32 id);
// The folder of the entries; an empty folder restores the default (beside the
// user's key file). For tests.
void setAsideListFolder(const QString &folder);

}  // namespace shemafile

// CreateShemaMDB: makes a new, empty schema file at path. False after a
// failure, which it has already reported (plain box with the description).
bool CreateShemaMDB(const QString &path);

// OpenShemaMDB: opens the schema file at path into connection. False after a
// failure, which it has already reported ("Connection error: " + description);
// the connection is then left as it was.
bool OpenShemaMDB(const QString &path, std::shared_ptr<platform::Connection> &connection);
