// DbfFolderConnection: FoxPro SQL over one folder of DBF files. An in-memory
// SQLite database into which each table a statement names is loaded from its
// file on first use (decoded by its code page, text right-trimmed, deleted
// records left out, the record number kept as rowid) and loaded again when the
// file has changed. INSERT, UPDATE and DELETE are written into the DBF file at
// once: appended records, rewritten changed fields, the deleted flag.
// Statements go through translateFoxProSql first; recordsets carry the ADO
// types of the DBF columns. A connection opened for reading sources refuses
// every changing statement. A statement that runs longer than the command
// time-out (15 seconds unless set) is interrupted and fails.
#pragma once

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
    // No Qt SQL connection underneath: an invalid QSqlDatabase.
    QSqlDatabase database() const override;

    const QString &folder() const;
    // Seconds a statement may run; 0: no limit.
    void setCommandTimeout(int seconds);
    // Notes for the protocol about how tables were read (an unknown code page),
    // each once; the list is emptied.
    QStringList takeWarnings();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace platform
