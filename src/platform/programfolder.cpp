#include "platform/programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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

QString fileInFolder(const QString &folder, const QString &name)
{
    return QDir(folder).filePath(plainFileName(name));
}

void setProgramFolder(const QString &folder)
{
    folderOverride() = folder;
}

}  // namespace platform
