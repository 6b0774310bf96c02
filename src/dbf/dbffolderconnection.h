// DbfFolderConnection: FoxPro SQL over one folder of DBF files. An in-memory
// SQLite database into which each table a statement names is loaded from its
// file on first use (decoded by its code page, text right-trimmed, deleted
// records left out, the record number kept as rowid) and loaded again when the
// file has changed. INSERT, UPDATE and DELETE are written into the DBF file at
// once: appended records, rewritten changed fields, the deleted flag.
// Statements go through translateFoxProSql first; recordsets carry the ADO
// types of the DBF columns. A connection opened for reading sources refuses
// every changing statement.
#pragma once

#include "dbf/foxprosql.h"
#include "platform/connection.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace platform {

class DbfFolderConnection : public Connection {
public:
    enum class Access { ReadWrite, ReadOnly };

    // Throws AppError when the folder does not exist.
    explicit DbfFolderConnection(const QString &folder, Access access = Access::ReadWrite);
    ~DbfFolderConnection() override;

    DbfFolderConnection(const DbfFolderConnection &) = delete;
    DbfFolderConnection &operator=(const DbfFolderConnection &) = delete;

    bool isOpen() const override;
    void close() override;
    int execute(const QString &sql, const QVariantList &params = {}) override;
    std::unique_ptr<Recordset> openRecordset(const QString &sql,
                                             const QVariantList &params = {}) override;
    // The rows of a SELECT read as they are asked for, not held in memory. The
    // statement runs through once first to count them (recordCount) and to find
    // the types of computed columns, so a failing statement fails here. The
    // rows keep the loaded tables alive after the connection object goes; no
    // other statement should run on the connection while they are open.
    std::unique_ptr<Recordset> openStream(const QString &sql, const QVariantList &params = {});
    // The same for a statement translated already (the source guard's translation).
    std::unique_ptr<Recordset> openStream(const FoxTranslation &translation,
                                          const QVariantList &params = {});
    std::unique_ptr<Recordset> openRecordset(const FoxTranslation &translation,
                                             const QVariantList &params = {});
    // No Qt SQL connection underneath: an invalid QSqlDatabase.
    QSqlDatabase database() const override;

    const QString &folder() const;
    // A statement that computes longer than this is stopped with an AppError
    // (15 seconds unless set; 0 for none). Loading a table's file is not counted.
    void setCommandTimeout(int seconds) override;
    // Notes for the protocol about how tables were read (an unknown code page),
    // each once; the list is emptied.
    QStringList takeWarnings();
    // How many times, in this process, a table was loaded from its file (tests
    // and benchmarks count the reads of a file with it).
    static quint64 tablesLoaded();

    // A table loaded now: its name as loaded and the size of its file then.
    struct LoadedTable {
        QString name;
        qint64 fileSize = 0;
    };
    QList<LoadedTable> loadedTables() const;
    // Lets go of a loaded table (its memory serves the next loads); a later
    // statement that names it loads it again. No stream may be open.
    void unloadTable(const QString &name);

private:
    struct Impl;
    std::shared_ptr<Impl> d;  // shared with open streams
};

}  // namespace platform
