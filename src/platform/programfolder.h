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

// The demo folder that scripts/run fills beside the program folder (../demo,
// holding the demo schema file); empty when there is none.
QString demoFolder();

// The folder the program writes its own files into: programFolder() when it is
// writable, else the per-user data folder.
QString writableProgramFolder();

// folder when it is an existing writable folder, else the per-user data folder
// (QStandardPaths::AppDataLocation, created when missing).
QString writableFolderOr(const QString &folder);

// name as a plain file name: "/" and "\" and every ".." become "_", and a name
// of "." becomes "_", so it names an entry directly inside its folder. Empty
// text stays empty.
QString plainFileName(const QString &name);

// The path of the file named name (cleaned as by plainFileName) inside folder.
QString fileInFolder(const QString &folder, const QString &name);

// Uses folder as the program folder for reading and writing, for tests;
// an empty folder restores the executable's folder.
void setProgramFolder(const QString &folder);

}  // namespace platform
