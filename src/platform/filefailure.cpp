/*
 * Picks a Russian explanation for a failed file operation, first from errno and then, if that is
 * not conclusive, by probing the file system from the folder down to the file.
 */
#include "platform/filefailure.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>

#include <cerrno>

namespace platform {

QString fileFailureText(const QFileDevice &file, FileUse use)
{
    // Copied before anything else, since the file system queries below may overwrite errno.
    const int code = errno;
    switch (code) {
    case ENOSPC: return QStringLiteral("на диске нет места");
    case EDQUOT: return QStringLiteral("превышена дисковая квота");
    case EFBIG: return QStringLiteral("файл больше, чем допускает система");
    case EROFS: return QStringLiteral("диск доступен только для чтения");
    case EIO: return QStringLiteral("ошибка ввода-вывода на диске");
    case EISDIR: return QStringLiteral("на месте файла находится папка");
    default: break;
    }
    const QFileInfo info(file.fileName());
    const QString folder = QDir::toNativeSeparators(info.absolutePath());
    if (!info.dir().exists())
        return QStringLiteral("папка не найдена: ") + folder;
    if (use == FileUse::Read) {
        if (!info.exists())
            return QStringLiteral("файл не найден");
        if (!info.isReadable())
            return QStringLiteral("нет прав на чтение файла");
        return QStringLiteral("ошибка чтения файла");
    }
    // A file that does not exist yet is not reported here; the folder's rights, tested next,
    // decide whether it can be created.
    if (info.exists() && !info.isWritable())
        return QStringLiteral("нет прав на запись в файл");
    if (!QFileInfo(info.absolutePath()).isWritable())
        return QStringLiteral("нет прав на запись в папку ") + folder;
    // The visible permissions looked fine, yet the system still refused access.
    if (code == EACCES || code == EPERM)
        return QStringLiteral("нет прав доступа к файлу");
    return QStringLiteral("ошибка записи в файл");
}

}  // namespace platform
