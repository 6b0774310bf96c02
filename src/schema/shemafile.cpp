// Creating and opening schema files (SQLite). The table list below is the one
// description of the layout; creation builds the file under a temporary name
// in the same folder and links it into place only when it is complete, so a
// failed or interrupted creation leaves no file behind.
#include "schema/shemafile.h"

#include "platform/apperror.h"
#include "platform/busy.h"
#include "platform/connection.h"
#include "platform/prompt.h"

#include <QCollator>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace shemafile {

using platform::AppError;
using platform::Error;

namespace {

// In SQLite this declaration makes the column another name for the rowid, and AUTOINCREMENT keeps
// the numbers of deleted rows from being given out again.
const QString kKey = QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
const QString kText = QStringLiteral("TEXT");
const QString kInteger = QStringLiteral("INTEGER");
const QString kReal = QStringLiteral("REAL");

// Tables refer to each other by plain integer columns (sobject.SHEMA_ID, osource.OBJECT_ID,
// sfields.SOURCE_ID and so on) with no foreign keys declared, so SQLite does not enforce these
// links. Column order matters too: storedDigest reads with SELECT *, so moving a column changes
// the digests of files created afterwards.
QList<TableDef> makeTables()
{
    auto col = [](const char *name, const QString &declaration) {
        return ColumnDef{QString::fromLatin1(name), declaration};
    };
    return {
        {QStringLiteral("shema"),
         {col("SHEMA_ID", kKey), col("SHEMA_NAME", kText), col("LOCATION", kText),
          col("DEST_TYPE", kInteger), col("SHEMA_BATCH", kText)}},
        {QStringLiteral("sobject"),
         {col("OBJECT_ID", kKey), col("OBJECT_POS", kInteger), col("OBJECT_NAME", kText),
          col("DEST_ITEM", kText), col("DEST_LINK", kInteger), col("DEST_CODE", kText),
          col("SHEMA_ID", kInteger), col("SQL", kText), col("OBJECT_DESCR", kText),
          col("OBJECT_GROUP", kText), col("IN_DIAGR", kInteger), col("LEFT_K", kReal),
          col("TOP_K", kReal), col("C_MODE", kInteger), col("C_PRIORITY", kInteger),
          col("LOCATION", kText), col("OPTIONS", kText)}},
        {QStringLiteral("osource"),
         {col("SOURCE_ID", kKey), col("SOURCE_POS", kInteger), col("SOURCE_TYPE", kInteger),
          col("SOURCE_PATH", kText), col("SOURCE_ITEM", kText), col("SOURCE_DESCR", kText),
          col("OBJECT_ID", kInteger), col("FILENAME", kText), col("SOURCE_ALIAS", kText)}},
        {QStringLiteral("ofields"),
         {col("DEST_FINDEX", kKey), col("DEST_FPOS", kInteger), col("DEST_FNAME", kText),
          col("SOURCE_TNAME", kText), col("SOURCE_FNAME", kText), col("PRIZNAK", kInteger),
          col("CODE", kText), col("LINK", kInteger), col("SOURCE_FPOS", kInteger),
          col("VISIBLE", kInteger), col("DEST_FTYPE", kText), col("OBJECT_ID", kInteger)}},
        {QStringLiteral("srelation"),
         {col("SREL_NAME", kText), col("SREL_LTABLE", kInteger), col("SREL_RTABLE", kInteger),
          col("SREL_LFIELD", kInteger), col("SREL_RFIELD", kInteger),
          col("SREL_TYPE", kInteger), col("OBJECT_ID", kInteger), col("SREL_POS", kInteger)}},
        {QStringLiteral("sfields"),
         {col("SF_POS", kInteger), col("SF_NAME", kText), col("SF_DATATYPE", kText),
          col("SOURCE_ID", kInteger)}},
        {QStringLiteral("diagr"),
         {col("SHEMA_ID", kInteger), col("DGR_RNAME", kText), col("DGR_LOBJECT", kInteger),
          col("DGR_ROBJECT", kInteger), col("DGR_RTYPE", kInteger), col("DGR_FK", kInteger),
          col("DGR_PK", kInteger), col("DGR_POS", kInteger)}},
    };
}

// Indexes on the reference columns: loading and deleting a schema look rows up by them.
const char *const kIndexes[] = {
    "CREATE INDEX sobject_shema ON sobject (SHEMA_ID)",
    "CREATE INDEX osource_object ON osource (OBJECT_ID)",
    "CREATE INDEX ofields_object ON ofields (OBJECT_ID)",
    "CREATE INDEX srelation_object ON srelation (OBJECT_ID)",
    "CREATE INDEX sfields_source ON sfields (SOURCE_ID)",
    "CREATE INDEX diagr_shema ON diagr (SHEMA_ID)",
};

AppError fileError(const QString &description)
{
    return AppError(Error::Provider, QStringLiteral("ShemaFile"), description);
}

// SQLite calls this with UTF-8 text and lengths in bytes; the text need not end in a zero byte,
// hence the explicit lengths. Case is ignored, so "Код" and "код" compare equal.
int compareRussian(void *, int length1, const void *text1, int length2, const void *text2)
{
    // Built once, at the first comparison, because a sort calls this function many times and
    // setting up a collator is costly.
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Russian, QLocale::Russia));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const QString a = QString::fromUtf8(static_cast<const char *>(text1), length1);
    const QString b = QString::fromUtf8(static_cast<const char *>(text2), length2);
    const int result = collator.compare(a, b);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// SQLite keeps collations per connection, not in the file, so each connection must register its
// own before it runs a statement that names the collation. db must already be open, or there is no
// native handle to take.
void registerCollation(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    // The type name is checked before the cast below, since the variant's raw data may be read as
    // a sqlite3 pointer only if it holds one.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw fileError(QStringLiteral("Нет доступа к базе данных SQLite"));
    // constData() gives the address of the stored pointer, not the pointer itself, hence the extra
    // dereference.
    sqlite3 *native = *static_cast<sqlite3 *const *>(handle.constData());
    const QByteArray name = kCollation.toLatin1();
    if (sqlite3_create_collation_v2(native, name.constData(), SQLITE_UTF8, nullptr,
                                    compareRussian, nullptr) != SQLITE_OK)
        throw fileError(QString::fromUtf8(sqlite3_errmsg(native)));
}

// Turns a failed statement into an exception, so callers can run statements one after another
// without checking each. The database's own message is preferred; Qt's text stands in when that is
// empty.
void exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        throw fileError(query.lastError().databaseText().isEmpty()
                            ? query.lastError().text()
                            : query.lastError().databaseText());
}

// Opens a SQLite connection on path (made when missing) with the collation registered.
std::shared_ptr<platform::Connection> openSqlite(const QString &path)
{
    // Qt keeps connections by name, and adding one under a name in use replaces the older one. A
    // fresh name for each call lets several schema files be open at once.
    const QString name = platform::SqlConnection::uniqueName(QStringLiteral("shema"));
    auto connection = std::make_shared<platform::SqlConnection>(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    // Given before open(), which is when the options are read. A statement that meets another
    // connection's lock waits up to 10 seconds (10000 ms) before it fails.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!db.open())
        throw fileError(db.lastError().databaseText().isEmpty() ? db.lastError().text()
                                                                : db.lastError().databaseText());
    registerCollation(db);
    // Reading the catalogue makes SQLite check the header (and roll back a
    // save that was interrupted).
    exec(db, QStringLiteral("SELECT count(*) FROM sqlite_master"));
    return connection;
}

// The seven tables and their indexes, in one transaction.
void createTables(QSqlDatabase &db)
{
    // With everything in one transaction, a statement that throws leaves nothing committed, and
    // SQLite syncs the file once and not for each table.
    exec(db, QStringLiteral("BEGIN"));
    for (const TableDef &table : tables()) {
        QStringList columns;
        // Builds "SHEMA_ID INTEGER PRIMARY KEY AUTOINCREMENT", "SHEMA_NAME TEXT" and so on, joined
        // by commas. Names go in unquoted, so a new table or column needs a name that is a plain
        // SQL identifier.
        for (const ColumnDef &column : table.columns)
            columns << column.name + QLatin1Char(' ') + column.declaration;
        exec(db, QStringLiteral("CREATE TABLE ") + table.name + QStringLiteral(" (") +
                     columns.join(QStringLiteral(", ")) + QLatin1Char(')'));
    }
    // Indexes come after the loop because each one names a table that must already exist.
    for (const char *index : kIndexes)
        exec(db, QString::fromLatin1(index));
    exec(db, QStringLiteral("COMMIT"));
}

}  // namespace

// The database exists only as long as this connection, and each call makes a separate one. It has
// the same tables, indexes and collation as a file, so code written for schema files runs on it
// unchanged.
std::shared_ptr<platform::Connection> createInMemory()
{
    auto connection = openSqlite(QStringLiteral(":memory:"));
    QSqlDatabase db = connection->database();
    createTables(db);
    return connection;
}

// Built at the first call and kept for the rest of the run, so the returned reference stays valid.
const QList<TableDef> &tables()
{
    static const QList<TableDef> list = makeTables();
    return list;
}

// SQLite does not enforce text lengths and the columns are declared plain TEXT, so a limit holds
// only where a caller applies it. The lookup key is "table.column" in exact case; a column not
// listed gets 1 << 16 = 65536, with no error for a misspelt name.
qsizetype textLimit(const QString &table, const QString &column)
{
    static const QHash<QString, qsizetype> limits = {
        {QStringLiteral("shema.SHEMA_NAME"), 254},
        {QStringLiteral("sobject.OBJECT_NAME"), 254},
        {QStringLiteral("sobject.DEST_ITEM"), 254},
        {QStringLiteral("sobject.DEST_CODE"), 128},
        {QStringLiteral("sobject.OBJECT_GROUP"), 100},
        {QStringLiteral("sobject.LOCATION"), 20},
        {QStringLiteral("ofields.DEST_FNAME"), 254},
        {QStringLiteral("ofields.CODE"), 128},
        {QStringLiteral("ofields.DEST_FTYPE"), 50},
        {QStringLiteral("shema.LOCATION"), 1 << 20},
        {QStringLiteral("shema.SHEMA_BATCH"), 1 << 20},
        {QStringLiteral("sobject.SQL"), 1 << 20},
        {QStringLiteral("sobject.OBJECT_DESCR"), 1 << 20},
        {QStringLiteral("osource.SOURCE_DESCR"), 1 << 20},
    };
    return limits.value(table + QLatin1Char('.') + column, 1 << 16);
}

// Accepts whole numbers from 1 to 2147483647, also as text such as "12", and throws for anything
// else, null included.
qint32 shemaIdOf(const QVariant &value, const QString &name)
{
    constexpr qint64 kHighest = std::numeric_limits<qint32>::max();
    bool ok = false;
    // For a double toLongLong is not called and ok stays false, so 2.7 is refused; the conversion
    // would have rounded it to 3.
    const qint64 id = value.metaType().id() == QMetaType::Double ? 0 : value.toLongLong(&ok);
    // arg() is applied to the last piece only, so a "%1" inside the schema's name stays as it is.
    if (!ok || id < 1 || id > kHighest)
        throw fileError(QStringLiteral("Код схемы '") + name + QStringLiteral("' (") +
                        value.toString() +
                        QStringLiteral(") вне допустимого диапазона (1..%1)").arg(kHighest));
    return static_cast<qint32>(id);
}

// Judges by content, not by extension. A folder counts as Missing, while a file that cannot be
// opened, is empty or is too short for either mark counts as Other.
FileKind fileKind(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile())
        return FileKind::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return FileKind::Other;
    const QByteArray head = file.read(32);
    // The zero byte belongs to SQLite's 16-byte header string, and QByteArrayLiteral keeps it in
    // the comparison.
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return FileKind::Schema;
    // The Jet mark starts at offset 4 and is 15 characters long, so bytes 4..18 are compared; the
    // 32 bytes read above cover both formats.
    const QByteArray jetMark = head.mid(4, 15);
    if (jetMark == "Standard Jet DB" || jetMark == "Standard ACE DB")
        return FileKind::Jet;
    return FileKind::Other;
}

// The kind is checked first because openSqlite creates a missing file, so a mistyped path would
// otherwise yield a new empty database.
std::shared_ptr<platform::Connection> openFile(const QString &path)
{
    switch (fileKind(path)) {
    case FileKind::Missing:
        throw fileError(QStringLiteral("Файл не найден"));
    case FileKind::Jet:
        // Jet files are only read, by the open command (jetimport).
        throw fileError(QStringLiteral(
            "Файл создан в формате Jet (MDB); запись в такие файлы не поддерживается. "
            "Сохраните схему в новый файл"));
    case FileKind::Other:
        throw fileError(QStringLiteral("Файл не является файлом схем конвертирования"));
    case FileKind::Schema:
        break;
    }
    return openSqlite(path);
}

namespace {

QString &asideListOverride()
{
    static QString folder;
    return folder;
}

// The folder lies outside any one process, so a later run can find the files that an ended one
// left behind.
QString asideListFolder()
{
    if (!asideListOverride().isEmpty())
        return asideListOverride();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/vorsent/unfinished-saves");
}

// The entries of this process's saves in progress: aside path -> entry file.
QHash<QString, QString> &ownEntries()
{
    static QHash<QString, QString> entries;
    return entries;
}

// Lists aside as a file of a save in progress; a save goes on without its
// entry when the folder cannot be written.
void listAside(const QString &aside)
{
    const QString folder = asideListFolder();
    if (!QDir().mkpath(folder))
        return;
    // The process number separates running programs and the counter separates the saves within
    // one: the second save of process 4711 is listed as "4711-2". entryAlive reads the process
    // number back from this name.
    static int counter = 0;
    const QString entry = QDir(folder).filePath(
        QStringLiteral("%1-%2").arg(::getpid()).arg(++counter));
    QFile file(entry);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        file.write(QFile::encodeName(aside)) < 0 || !file.flush()) {
        file.remove();
        return;
    }
    // Remembered so that unlistAside can find the entry again and entryAlive can tell this
    // process's entries from those of an ended process with the same number.
    ownEntries().insert(aside, entry);
}

// take() also forgets the entry, so a second call for the same aside does nothing. That lets
// removeAside run after a publish that failed, and for a save that was never listed.
void unlistAside(const QString &aside)
{
    const QString entry = ownEntries().take(aside);
    if (!entry.isEmpty())
        QFile::remove(entry);
}

// Whether the process that wrote an entry still runs (this one counts only for
// the entries it made: another of its number has ended).
bool entryAlive(const QString &entry)
{
    bool ok = false;
    // The part before the first "-": "4711-2" gives 4711.
    const qint64 pid = QFileInfo(entry).fileName().section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
    // A name without a usable number counts as ended. Zero and negative numbers must not reach
    // kill(), where they stand for process groups, and a number too big for pid_t would change in
    // the cast.
    if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    if (pid == ::getpid()) {
        for (const QString &own : std::as_const(ownEntries()))
            if (QFileInfo(own).fileName() == QFileInfo(entry).fileName())
                return true;
        return false;
    }
    // Signal 0 delivers nothing and only tests for the process. Failure with EPERM means it runs
    // under another user, so only ESRCH counts as ended.
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

}  // namespace

// Empty text brings back the default folder. Saves already listed still remove their own entries,
// whose full paths are remembered, but removeLeftAsides looks only in the folder set now.
void setAsideListFolder(const QString &folder)
{
    asideListOverride() = folder;
}

// Hashes every stored row that belongs to schema id, so two digests can be compared to see whether
// the stored schema changed in between. Row ids are hashed like other columns, so the same content
// saved under new ids gives another digest. An id with no rows still gives a result, made from the
// statement texts alone.
QByteArray storedDigest(platform::Connection &cnn, qint32 id)
{
    // Each statement below contains exactly one placeholder, directly or through this subquery,
    // which is why a single bindValue(0, id) serves them all. ORDER BY rowid fixes the row order,
    // which SQLite otherwise leaves open.
    const QString objects = QStringLiteral("SELECT OBJECT_ID FROM sobject WHERE SHEMA_ID = ?");
    const QString statements[] = {
        QStringLiteral("SELECT * FROM shema WHERE SHEMA_ID = ?"),
        QStringLiteral("SELECT * FROM sobject WHERE SHEMA_ID = ? ORDER BY rowid"),
        QStringLiteral("SELECT * FROM ofields WHERE OBJECT_ID IN (") + objects
            + QStringLiteral(") ORDER BY rowid"),
        QStringLiteral("SELECT * FROM osource WHERE OBJECT_ID IN (") + objects
            + QStringLiteral(") ORDER BY rowid"),
        QStringLiteral("SELECT * FROM sfields WHERE SOURCE_ID IN (SELECT SOURCE_ID FROM osource "
                       "WHERE OBJECT_ID IN (") + objects + QStringLiteral(")) ORDER BY rowid"),
        QStringLiteral("SELECT * FROM srelation WHERE OBJECT_ID IN (") + objects
            + QStringLiteral(") ORDER BY rowid"),
        QStringLiteral("SELECT * FROM diagr WHERE SHEMA_ID = ? ORDER BY rowid"),
    };
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &statement : statements) {
        QSqlQuery query(cnn.database());
        // Rows are read once from first to last, so Qt need not keep the earlier ones in memory.
        query.setForwardOnly(true);
        if (!query.prepare(statement))
            throw AppError(Error::Provider, QStringLiteral("QSQLITE"), query.lastError().text());
        query.bindValue(0, id);
        if (!query.exec())
            throw AppError(Error::Provider, QStringLiteral("QSQLITE"), query.lastError().text());
        // The statement text separates the tables in the stream, so a row of one table cannot pass
        // for a row of the next.
        hash.addData(statement.toUtf8());
        while (query.next()) {
            for (int c = 0; c < query.record().count(); ++c) {
                const QVariant value = query.value(c);
                // Type, length and bytes: no two different rows give one stream.
                const QByteArray bytes = value.isNull() ? QByteArray()
                                         : value.typeId() == QMetaType::QByteArray
                                             ? value.toByteArray()
                                             : value.toString().toUtf8();
                // The text "Local" goes in as "10:5:" and its five bytes, 10 being Qt's type
                // number for QString. Null gives "-1:0:" and empty text "10:0:", so the two stay
                // distinct, as do "ab" and the pair "a", "b".
                const QByteArray head = QByteArray::number(value.isNull() ? -1 : value.typeId())
                                        + ':' + QByteArray::number(bytes.size()) + ':';
                hash.addData(head);
                hash.addData(bytes);
            }
            hash.addData(QByteArrayView("\n"));
        }
    }
    return hash.result();
}

// Deletes the temporary files of saves whose process has ended, and their entries; saves still
// running elsewhere are skipped. A missing folder simply gives no entries.
void removeLeftAsides()
{
    const QDir folder(asideListFolder());
    const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : entries) {
        const QString entry = folder.filePath(name);
        if (entryAlive(entry))
            continue;
        QFile file(entry);
        if (file.open(QIODevice::ReadOnly)) {
            const QString aside = QFile::decodeName(file.read(4096));
            file.close();
            // Only a hidden file of ours: a name the list could be made to hold
            // otherwise is left alone.
            if (QFileInfo(aside).fileName().startsWith(QLatin1Char('.')))
                removeAside(aside);
        }
        // removeAside knows only this process's entries, so the entry of an ended process is
        // deleted here. It goes after its aside file, so a clean-up cut short can be repeated from
        // the entry.
        QFile::remove(entry);
    }
}

// Makes a complete, empty schema file beside path and returns its name. The caller then owns it
// and must pass it to publish or removeAside; path itself is not touched here.
QString createAside(const QString &path)
{
    if (path.size() > 255)
        throw AppError::application(3, QStringLiteral("Создание базы данных MDB"),
                                    QStringLiteral("Длина имени файла превышает 255 символов"));
    const QFileInfo info(path);
    if (info.exists())
        throw fileError(QStringLiteral("Файл уже существует"));
    if (!info.absoluteDir().exists())
        throw fileError(QStringLiteral("Папка не найдена: ") + info.absolutePath());

    // The same folder means the same file system, which link() and rename() both need. For
    // "plan.db" the name becomes something like ".plan.db.a1B2c3": mkstemp replaces the six X in
    // place, and the leading dot is what removeLeftAsides looks for before it deletes.
    QByteArray temporary = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") +
                                             info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        throw fileError(QString::fromLocal8Bit(std::strerror(errno)));
    // mkstemp makes the file 0600; a schema file gets the mode any new file of
    // the user gets (0666 less the umask), as one made by the file dialog would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    const QString aside = QFile::decodeName(temporary);
    // Listed before the tables are built, so a process killed during creation still leaves a trace
    // for removeLeftAsides.
    listAside(aside);
    // When creation fails, db and connection go out of scope before the handler runs, so the file
    // is removed after these handles are released. The original error goes on to the caller.
    try {
        auto connection = openSqlite(aside);
        QSqlDatabase db = connection->database();
        createTables(db);
    } catch (...) {
        removeAside(aside);
        throw;
    }
    return aside;
}

// Gives the finished file its final name. On a throw the aside file and its entry are still there,
// and the caller has to remove them, as createFile does.
void publish(const QString &aside, const QString &path)
{
    // link() never replaces a file that appeared meanwhile.
    const QByteArray source = QFile::encodeName(aside);
    const QByteArray target = QFile::encodeName(path);
    // link() fails when the target exists, which makes the existence test and the naming one step.
    if (::link(source.constData(), target.constData()) != 0) {
        // Saved at once, because the calls that follow may overwrite errno, and the message below
        // must tell why link() failed.
        const int error = errno;
        // A file system without hard links: rename, still never over a file.
        const bool renamed = (error == EPERM || error == EOPNOTSUPP || error == ENOSYS) &&
                             !QFileInfo::exists(path) &&
                             ::rename(source.constData(), target.constData()) == 0;
        if (!renamed)
            throw fileError(QString::fromLocal8Bit(std::strerror(error)));
    }
    // After link() both names lead to the same file, so removing the aside name leaves path
    // intact; after rename() it is already gone and this does nothing.
    QFile::remove(aside);
    QFile::remove(aside + QStringLiteral("-journal"));
    unlistAside(aside);
}

// Missing files are no error here. The entry goes last, so if the program stops midway the file is
// still listed for a later clean-up. The "-journal" file is the rollback journal SQLite keeps
// beside a database.
void removeAside(const QString &aside)
{
    QFile::remove(aside);
    QFile::remove(aside + QStringLiteral("-journal"));
    unlistAside(aside);
}

// createAside stands outside the try because it cleans up after its own failures; from its return
// on, the aside file is this function's to remove.
void createFile(const QString &path)
{
    const QString aside = createAside(path);
    try {
        publish(aside, path);
    } catch (...) {
        removeAside(aside);
        throw;
    }
}

}  // namespace shemafile

// Ends the exception path for the user interface: errors become a message box and false. AppError
// is caught first so that its description is shown and not the text of what().
bool CreateShemaMDB(const QString &path)
{
    try {
        // Declared inside the try, so the busy state ends before a handler opens its message box.
        platform::BusyScope busy;
        shemafile::createFile(path);
        return true;
    } catch (const platform::AppError &error) {
        platform::MsgBox(error.description());
    } catch (const std::exception &error) {
        platform::MsgBox(QString::fromLocal8Bit(error.what()));
    }
    return false;
}

// connection is assigned only when openFile succeeds; after false it still holds what the caller
// had, so an earlier schema stays usable.
bool OpenShemaMDB(const QString &path, std::shared_ptr<platform::Connection> &connection)
{
    try {
        connection = shemafile::openFile(path);
        return true;
    } catch (const platform::AppError &error) {
        platform::MsgBox(QStringLiteral("Connection error: ") + error.description());
    } catch (const std::exception &error) {
        platform::MsgBox(QStringLiteral("Connection error: ") + QString::fromLocal8Bit(error.what()));
    }
    return false;
}
