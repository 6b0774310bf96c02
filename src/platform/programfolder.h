// The program folder: the executable's folder, where the files installed beside
// the program are read (Scripts/, Source/), and where the program writes the
// files it keeps there (protocol and report files) when that folder is
// writable; otherwise those go to the per-user data folder.
// File names made from operator text are cleaned so they stay inside a folder.
#pragma once

#include <QString>

namespace platform {

// The executable's folder (the current folder when no application object exists).
QString programFolder();

// The demo folder that shell/run fills beside the program folder (../demo,
// holding the demo schema file); empty when there is none.
QString demoFolder();

// The folder the program writes its own files into: programFolder() when it is
// writable, else the per-user data folder. The folder is this program's alone
// while it runs (a lock on a file named after the folder in the temporary
// folder): a second program started on the same folder writes into the
// per-user data folder, a third and later one into a numbered sub-folder of it
// ("2", "3", ...).
QString writableProgramFolder();

// folder when it is an existing writable folder, else the per-user data folder
// (QStandardPaths::AppDataLocation, created when missing).
QString writableFolderOr(const QString &folder);

// name as a plain file name: "/", "\", control characters (newline, NUL, ...),
// bidirectional controls (U+202E, ...) and every ".." become "_", and a name of "." becomes "_", so it names an
// entry directly inside its folder. Empty text stays empty.
QString plainFileName(const QString &name);

// The longest file name, in bytes, that the file system of folder takes
// (255 when it cannot be told).
int fileNameLimit(const QString &folder);

// stem + ending as a plain file name (plainFileName) whose encoded length is at
// most limit bytes: whole characters are cut from the end of the stem, never
// from the ending. Time in proportion to the length of the name.
QString fileNameWithin(const QString &stem, const QString &ending, int limit);

// name cut as by fileNameWithin, its ending being its last ".xxx" part.
QString fileNameWithin(const QString &name, int limit);

// The path of the file named name (cleaned as by plainFileName) inside folder.
QString fileInFolder(const QString &folder, const QString &name);

// Uses folder as the program folder for reading and writing, for tests;
// an empty folder restores the executable's folder.
void setProgramFolder(const QString &folder);

}  // namespace platform
