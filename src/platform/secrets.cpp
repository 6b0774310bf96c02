// Password protection with a libsodium secret box. Layout of a protected
// password before Base64: the 4-byte mark "VSP1", the nonce, then the box
// (authentication tag and the UTF-8 password). The key is 32 random bytes in a
// file of the user's configuration folder, readable by the user alone; it is
// written aside and linked into place, so two programs starting at once agree
// on one key.
#include "platform/secrets.h"

#include "platform/apperror.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Lets unprotectPassword tell a protected password from a plain one that happens to be valid
// Base64.
const QByteArray kMark = QByteArrayLiteral("VSP1");

// The header of a blob of the Windows data protection: version 1 and the
// provider's identifier. Such passwords cannot be read here.
const QByteArray kWindowsBlobHeader = QByteArray::fromHex(
    "01000000d08c9ddf0115d1118c7a00c04fc297eb");

// While empty, secretKeyFile() gives the path in the user's configuration folder.
QString overriddenKeyFile;

AppError secretError(const QString &text)
{
    return AppError(Error::Provider, QStringLiteral("Secrets"), text);
}

void initSodium()
{
    // Calling sodium_init again is harmless: it returns 1 when the library is already set up, and
    // only a negative result is a failure.
    if (sodium_init() < 0)
        throw secretError(QStringLiteral("Не удалось инициализировать библиотеку шифрования"));
}

// A single read may deliver fewer bytes than asked, so it is repeated until size is reached. An
// interrupted call is retried; end of file before that counts as failure.
bool readAll(int fd, unsigned char *buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const unsigned char *buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads the key; false when there is no key file yet. Throws on a damaged file.
bool readKey(const QByteArray &path, unsigned char *key)
{
    // With O_NOFOLLOW a symbolic link at this path makes the open fail with an error other than
    // ENOENT, so it throws instead of counting as a key not made yet.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return false;
        throw secretError(QStringLiteral("Не удалось прочитать файл ключа ") +
                          QString::fromLocal8Bit(path) + QStringLiteral(": ") +
                          QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct stat info {};
    // The checks use the open descriptor, not the path, so the file examined is the one that is
    // read. Its size must be exactly the key length.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              info.st_size == static_cast<off_t>(crypto_secretbox_KEYBYTES);
    // 077 covers the group and other bits: mode 0644 leaves 044, so the file is narrowed to 0600.
    // If that fails, the key is refused.
    if (ok && (info.st_mode & 077) != 0)
        ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    ok = ok && readAll(fd, key, crypto_secretbox_KEYBYTES);
    ::close(fd);
    if (!ok)
        throw secretError(QStringLiteral("Файл ключа повреждён: ") + QString::fromLocal8Bit(path));
    return true;
}

// On return, key holds what the file at path holds, whether this call or another program created
// it.
void makeKey(const QByteArray &path, unsigned char *key)
{
    const QFileInfo info(QString::fromLocal8Bit(path));
    QDir().mkpath(info.absolutePath());
    ::chmod(QFile::encodeName(info.absolutePath()).constData(), S_IRWXU);

    // mkstemp replaces the X characters in place, so temporary then holds the real name. It lies
    // beside the final file because link() cannot cross file systems.
    QByteArray temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        throw secretError(QStringLiteral("Не удалось создать файл ключа ") +
                          QString::fromLocal8Bit(path));
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    randombytes_buf(key, crypto_secretbox_KEYBYTES);
    // The flush comes before the link, so the final name is only given to a file whose bytes were
    // written out in full.
    const bool written = writeAll(fd, key, crypto_secretbox_KEYBYTES) && ::fsync(fd) == 0;
    ::close(fd);
    // link() never replaces: when another program made the key first, its key is used.
    const bool linked = written && ::link(temporary.constData(), path.constData()) == 0;
    // Saved at once, since unlink() may overwrite errno.
    const int linkError = errno;
    ::unlink(temporary.constData());
    if (linked)
        return;
    // Here readKey overwrites the bytes generated above with the other program's key.
    if (written && linkError == EEXIST && readKey(path, key))
        return;
    throw secretError(QStringLiteral("Не удалось создать файл ключа ") +
                      QString::fromLocal8Bit(path));
}

void loadKey(unsigned char *key)
{
    initSodium();
    const QByteArray path = QFile::encodeName(secretKeyFile());
    if (!readKey(path, key))
        makeKey(path, key);
}

}  // namespace

QString secretKeyFile()
{
    if (!overriddenKeyFile.isEmpty())
        return overriddenKeyFile;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/vorsent/secret.key");
}

void setSecretKeyFile(const QString &path)
{
    overriddenKeyFile = path;
}

QString protectPassword(const QString &password)
{
    // No key is loaded or created for an empty password; unprotectPassword returns the empty text
    // as Clear.
    if (password.isEmpty())
        return QString();
    unsigned char key[crypto_secretbox_KEYBYTES];
    loadKey(key);

    const QByteArray plain = password.toUtf8();
    // The parts are 4 bytes of mark, 24 of nonce, 16 of tag and the text: "abc" gives 47 bytes, or
    // 64 Base64 characters.
    QByteArray blob(kMark.size() + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                        plain.size(), Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(blob.data() + kMark.size());
    std::memcpy(blob.data(), kMark.constData(), kMark.size());
    // A nonce must not repeat under the same key, so each call draws a new one; protecting the
    // same password twice therefore gives different texts.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          plain.size(), nonce, key);
    sodium_memzero(key, sizeof key);
    return QString::fromLatin1(blob.toBase64());
}

// Sorts the text by its form first and loads the key only for a marked blob of sufficient length.
// Clear hands the element back unchanged, Protected carries the decrypted password, and Unknown
// comes with an empty one.
UnprotectedPassword unprotectPassword(const QString &element)
{
    if (element.isEmpty())
        return {QString(), PasswordState::Clear};

    const auto decoded = QByteArray::fromBase64Encoding(
        element.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // toLatin1() loses characters outside Latin-1, so the round trip shows whether the decoded
    // bytes really stand for the element.
    const bool latin = QString::fromLatin1(element.toLatin1()) == element;
    if (!latin || !decoded)
        return {element, PasswordState::Clear};
    const QByteArray &blob = *decoded;

    if (blob.startsWith(kWindowsBlobHeader))
        return {QString(), PasswordState::Unknown};
    const qsizetype minimum = kMark.size() + crypto_secretbox_NONCEBYTES +
                              crypto_secretbox_MACBYTES;
    // Valid Base64 without the mark, or shorter than 44 bytes, is taken as a plain password.
    if (!blob.startsWith(kMark) || blob.size() < minimum)
        return {element, PasswordState::Clear};

    unsigned char key[crypto_secretbox_KEYBYTES];
    loadKey(key);
    const auto *nonce = reinterpret_cast<const unsigned char *>(blob.constData() + kMark.size());
    const auto *box = nonce + crypto_secretbox_NONCEBYTES;
    const qsizetype boxSize = blob.size() - kMark.size() - crypto_secretbox_NONCEBYTES;
    // The length check above keeps this size from going negative: a 47-byte blob has a 19-byte box
    // and 3 bytes of text.
    QByteArray plain(boxSize - crypto_secretbox_MACBYTES, Qt::Uninitialized);
    const int failed = crypto_secretbox_open_easy(
        reinterpret_cast<unsigned char *>(plain.data()), box, boxSize, nonce, key);
    sodium_memzero(key, sizeof key);
    // Opening fails when the tag does not match, as with a blob made under another key or changed
    // since.
    if (failed != 0)
        return {QString(), PasswordState::Unknown};
    return {QString::fromUtf8(plain), PasswordState::Protected};
}

}  // namespace platform
