// Source path correction: every source table's file is looked up by name below
// one folder (at any depth) and the path found replaces the table's location.
#pragma once

#include <QString>

namespace sourcepaths {
inline const QString kProgressText = QStringLiteral("Корректировка путей");
inline const QString kTitle = QStringLiteral("Установка пути");
inline const QString kSomeMissing = QStringLiteral(
    "Внимание! Не все пути были скорректированны в виду отсутствия файлов в указанной папке.");
inline const QString kAllCorrected =
    QStringLiteral("Произведена корректировка путей для всех файлов. Проверьте схему");
}  // namespace sourcepaths

// The full path of the first file named strFile (letter case ignored, whole
// names compared) below strFolder, depth first: sub-folders, in name order,
// before the folder's own files. Empty text when there is none. Symbolic links
// are not followed, so the search never leaves the folder's tree; a folder that
// cannot be listed holds no match.
QString FindFile(const QString &strFile, const QString &strFolder);

// Re-points the source tables of every object to the files found below
// strFolder, checks the "Local" objects whose files were all found (and
// unchecks every other row) and tells whether every file was found. The
// schema's unsaved-changes flag is left alone.
void CorrectPaths(const QString &strFolder);
