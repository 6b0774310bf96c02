#include "platform/programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace platform {

namespace {

QString &folderOverride()
{
    static QString folder;
    return folder;
}

}  // namespace

QString programFolder()
{
    if (!folderOverride().isEmpty())
        return folderOverride();
    if (!QCoreApplication::instance())
        return QDir::currentPath();
    return QCoreApplication::applicationDirPath();
}

QString demoFolder()
{
    const QFileInfo demo(QDir(programFolder()).filePath(QStringLiteral("../demo")));
    return demo.isDir() ? demo.canonicalFilePath() : QString();
}

QString writableProgramFolder()
{
    return writableFolderOr(programFolder());
}

QString writableFolderOr(const QString &folder)
{
    const QFileInfo info(folder);
    if (!folder.isEmpty() && info.isDir() && info.isWritable())
        return info.absoluteFilePath();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(data);
    return data;
}

QString plainFileName(const QString &name)
{
    QString plain = name;
    plain.replace(QLatin1Char('/'), QLatin1Char('_'));
    plain.replace(QLatin1Char('\\'), QLatin1Char('_'));
    plain.replace(QLatin1Char('\0'), QLatin1Char('_'));
    // Runs of dots are cut left to right, so "..." gives "_." and no ".." is left.
    plain.replace(QStringLiteral(".."), QStringLiteral("_"));
    if (plain == QStringLiteral("."))
        plain = QStringLiteral("_");
    return plain;
}

int fileNameLimit(const QString &folder)
{
    const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return limit > 0 && limit < 4096 ? int(limit) : 255;
}

QString fileNameWithin(const QString &stem, const QString &ending, int limit)
{
    const QString plainEnding = plainFileName(ending);
    QString cut = stem;
    QString name = plainFileName(cut + plainEnding);
    while (!cut.isEmpty() && QFile::encodeName(name).size() > limit) {
        // Whole characters only: a surrogate pair goes at once.
        cut.chop(cut.size() >= 2 && cut.back().isLowSurrogate() ? 2 : 1);
        name = plainFileName(cut + plainEnding);
    }
    return name;
}

QString fileNameWithin(const QString &name, int limit)
{
    // Made plain first, so a name of dots is split by what is left of it.
    const QString plain = plainFileName(name);
    const qsizetype dot = plain.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return fileNameWithin(plain, QString(), limit);
    return fileNameWithin(plain.left(dot), plain.mid(dot), limit);
}

QString fileInFolder(const QString &folder, const QString &name)
{
    return QDir(folder).filePath(plainFileName(name));
}

void setProgramFolder(const QString &folder)
{
    folderOverride() = folder;
}

}  // namespace platform
