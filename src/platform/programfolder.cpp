#include "platform/programfolder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>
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

namespace {

// The folder this process writes into and the lock it holds on it (released
// when the process ends, however it ends).
struct HeldFolder {
    QString programFolder;  // what it was chosen for
    QString folder;
    int fd = -1;

    void release()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        folder.clear();
        programFolder.clear();
    }
};

HeldFolder &heldFolder()
{
    static HeldFolder held;
    return held;
}

// An exclusive lock on the folder's lock file; -1 when another process holds it
// or the folder cannot be written.
int lockFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir() || !info.isWritable())
        return -1;
    // Beside, not inside: the folder holds only the files the program writes.
    const QByteArray key = QCryptographicHash::hash(
        QFile::encodeName(QFileInfo(folder).canonicalFilePath()), QCryptographicHash::Sha1);
    const QByteArray path = QFile::encodeName(QDir(QDir::tempPath()).filePath(
        QStringLiteral("vorsent-folder-%1.lock").arg(QString::fromLatin1(key.toHex()))));
    const int fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

QString writableProgramFolder()
{
    HeldFolder &held = heldFolder();
    const QString program = programFolder();
    if (held.fd >= 0 && held.programFolder == program && QFileInfo(held.folder).isDir())
        return held.folder;
    held.release();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QStringList candidates{QFileInfo(program).absoluteFilePath()};
    if (!data.isEmpty()) {
        candidates << data;
        for (int n = 2; n <= 64; ++n)
            candidates << QDir(data).filePath(QString::number(n));
    }
    for (const QString &folder : candidates) {
        if (folder != candidates.first())
            QDir().mkpath(folder);
        const int fd = lockFolder(folder);
        if (fd >= 0) {
            held.programFolder = program;
            held.folder = folder;
            held.fd = fd;
            return folder;
        }
    }
    // No folder could be locked (a file system without locks): as before.
    return writableFolderOr(program);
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
    QString plain;
    plain.reserve(name.size());
    for (const char32_t c : QStringView(name).toUcs4()) {
        // Separators, NUL and other control characters (a newline in an object
        // name, for one), line and paragraph separators and format characters
        // (zero-width ones, the bidirectional controls that show "txt.exe" as
        // "exe.txt") have no place in a file name.
        const QChar::Category category = QChar::category(c);
        if (c == U'/' || c == U'\\' || category == QChar::Other_Control
            || category == QChar::Other_Format || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph)
            plain += QLatin1Char('_');
        else
            plain += QString::fromUcs4(&c, 1);
    }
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
    const QString whole = plainFileName(stem + plainEnding);
    if (QFile::encodeName(whole).size() <= limit)
        return whole;
    // The encoded stem is cut once, at the start of a character (never inside
    // a multi-byte sequence, so a surrogate pair goes at once), then joined to
    // the ending; cleaning the joint only shortens it.
    QByteArray encoded = QFile::encodeName(plainFileName(stem));
    const qsizetype room = limit - QFile::encodeName(plainEnding).size();
    qsizetype cut = std::clamp<qsizetype>(room, 0, encoded.size());
    while (cut > 0 && cut < encoded.size() && (uchar(encoded.at(cut)) & 0xC0) == 0x80)
        --cut;
    encoded.truncate(cut);
    return plainFileName(QFile::decodeName(encoded) + plainEnding);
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
    heldFolder().release();
}

}  // namespace platform
