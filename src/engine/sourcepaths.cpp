// Source path correction over the loaded schema; the object list and the
// status bar are reached through objMainForm.
#include "engine/sourcepaths.h"

#include "platform/apperror.h"
#include "platform/prompt.h"
#include "schema/decl.h"
#include "schema/mainformport.h"
#include "schema/objectlistmodel.h"

#include <QDir>
#include <QFileInfo>

using platform::MsgBox;
using platform::PromptButtons;
using platform::PromptIcon;

QString FindFile(const QString &strFile, const QString &strFolder)
{
    const QDir folder(strFolder);
    const QDir::SortFlags order = QDir::Name | QDir::IgnoreCase;
    const QFileInfoList subFolders = folder.entryInfoList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System | QDir::NoSymLinks, order);
    // A match in a sub-folder wins over one directly in the folder: with a/X.DBF and x.dbf both
    // present, a search for "x.dbf" returns a/X.DBF.
    for (const QFileInfo &sub : subFolders) {
        const QString found = FindFile(strFile, sub.filePath());
        if (!found.isEmpty())
            return found;
    }
    // Both sides are upper-cased for the comparison. An empty name equals no file, so it gives
    // empty text after the whole tree has been walked.
    const QString wanted = strFile.toUpper();
    const QFileInfoList files = folder.entryInfoList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, order);
    for (const QFileInfo &file : files) {
        if (file.fileName().toUpper() == wanted)
            return file.filePath();
    }
    return QString();
}

void CorrectPaths(const QString &strFolder)
{
    MainFormPort &form = objMainForm();
    SchemaState &schema = state::schema();
    try {
        ObjectListModel &list = schema.objectList();
        // The loop below only ever checks rows, so this clearing is what leaves the other rows
        // unchecked.
        list.setAllChecked(false);
        form.ShowStatusProgress(sourcepaths::kProgressText, schema.nIObjectCount);

        bool bMissing = false;
        for (qint16 i = 1; i <= schema.nIObjectCount; ++i) {
            cIObject &object = schema.object(i);
            // Holds for one object, while bMissing gathers over the whole schema. One table
            // without a path clears it; an object with no tables keeps it true.
            bool bFound = true;
            for (qint16 j = 1; j <= object.Count(); ++j) {
                // A table of the source server names no file, whatever its name.
                QString path;
                if (object.TableProperty(j, pcSourceType).toInt() != stSqlServer)
                    path = FindFile(object.TableProperty(j, pcFileName).toString(), strFolder);
                if (!path.isEmpty()) {
                    object.setTableProperty(j, pcSourcePath, 0, path);
                } else {
                    // Also reached for a table of the source server, whose path stays empty. The
                    // table's stored path is left as it was.
                    bMissing = true;
                    bFound = false;
                }
            }
            // Objects of another location get their paths replaced too, but their rows stay
            // unchecked.
            if (object.Location() == QStringLiteral("Local") && bFound)
                list.setObjectChecked(i, true);
            form.setProgressValue(form.progressValue() + 1);
        }
        form.HideStatusProgress();

        MsgBox(bMissing ? sourcepaths::kSomeMissing : sourcepaths::kAllCorrected,
               PromptButtons::Ok, PromptIcon::Information, sourcepaths::kTitle);
    } catch (const platform::AppError &error) {
        // The progress display is taken down here as well, because the throw skipped the normal
        // call. Paths already replaced and rows already checked stay so.
        form.HideStatusProgress();
        MsgBox(error.description());
    } catch (const std::exception &error) {
        form.HideStatusProgress();
        MsgBox(QString::fromLocal8Bit(error.what()));
    }
}
