// DbfTableModel: one DBF table in a table model for the table editor. The file
// is read with DbfFile (a damaged value is shown, marked, to be corrected); edits, appended records and deleted flags are kept in
// memory until save(), which writes the whole table to a file beside it and
// renames that over the old one, so an interrupted save leaves the old table.
// Fields that were not edited keep their bytes, and the header keeps its code
// page; only the record count and the last-update date change. A save writes
// only over the file as it was read: when another program changed it since
// (appended, rebuilt, saved from another editor), the save is refused and the
// file is left as it is.
#pragma once

#include "dbf/dbffile.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QVector>

#include <memory>

namespace dbfedit {

class DbfTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DbfTableModel(QObject *parent = nullptr);

    // Reads the table. Throws AppError naming the file; the table read before
    // (its rows and edits) then stays as it was.
    void open(const QString &path);
    const QString &path() const { return m_path; }
    bool isOpen() const { return m_file->isOpen(); }
    const platform::DbfFile &file() const { return *m_file; }
    bool isModified() const { return m_modified; }

    // Shown after the stored text of a value that is not a value of its field
    // (a date "NotAYear"); its tool tip says why, and an edit overwrites it.
    static inline const QString kDamagedMark = QStringLiteral(" [повреждено]");
    // Why the value at index cannot be read; empty when it can.
    QString damage(const QModelIndex &index) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Text typed into a cell: numbers with "." or ",", dates as dd.mm.yyyy,
    // logicals T/F/Y/N. False when the field cannot hold it; editRefused then
    // says why (the field, its type and length, the table's code page).
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    // The message of the last refused edit.
    const QString &lastRefusal() const { return m_lastRefusal; }

    // A blank record at the end; its row (-1 when no table is open).
    int appendRecord();
    bool isDeleted(int row) const;
    void setDeleted(int row, bool deleted);

    // Writes the table (see above). Throws AppError when it cannot be written
    // or was changed by another program since it was read; the file on disk
    // then stays as it was, and so do the rows and edits here.
    void save();

    // The start of the refusal of a table changed by another program.
    static inline const QString kChangedOnDisk =
        QStringLiteral("Таблица изменена другой программой после открытия: ");

signals:
    void editRefused(const QString &message);

private:
    bool refuse(const platform::DbfField &field, const QString &text, const QString &why);
    struct Row {
        QByteArray data;  // the record's bytes with the edits applied
        bool changed = false;
    };
    QVariant typedValue(const platform::DbfField &field, const QString &text, bool *ok) const;

    // The file as it was read: its header bytes, size and what follows the
    // records; the records themselves are those m_file holds.
    struct Stored {
        QByteArray header;
        QByteArray tail;
        qint64 size = 0;
    };
    static Stored readStored(const QString &path, const platform::DbfFile &file);
    bool unchangedSinceRead(const QByteArray &bytes) const;
    bool sameHeaderAndSize() const;

    QString m_path;
    std::unique_ptr<platform::DbfFile> m_file;
    Stored m_stored;
    QVector<Row> m_rows;  // the file's records, then the appended ones
    bool m_modified = false;
    QString m_lastRefusal;
};

}  // namespace dbfedit
