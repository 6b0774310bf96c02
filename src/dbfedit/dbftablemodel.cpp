/*
 * Keeps an open table twice: the DbfFile as it was read, and a byte copy of its records in m_rows,
 * where edits are made. Opening also stores the file's header, size and tail. Views get text
 * decoded from the row bytes, and edits, appended records and deletion marks change those bytes
 * and flag the row and the table. Saving first compares the file on disk with what was read, then
 * patches the flagged rows into its bytes, writes a replacement file and opens the result again. A
 * table must be open before records can be appended or saved.
 */
#include "dbfedit/dbftablemodel.h"

#include "platform/apperror.h"
#include "platform/errortext.h"
#include "platform/filefailure.h"

#include <QColor>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cstring>

namespace dbfedit {

namespace {

platform::AppError saveError(const QString &path, const QString &why)
{
    return platform::AppError::application(
        1, QStringLiteral("DbfTableModel"),
        QStringLiteral("Не удалось сохранить таблицу %1: %2").arg(path, why));
}

platform::AppError openError(const QString &path, const QString &why)
{
    return platform::AppError::application(
        1, QStringLiteral("DbfTableModel"),
        QStringLiteral("Не удалось открыть таблицу %1: %2").arg(QDir::toNativeSeparators(path), why));
}

platform::AppError changedError(const QString &path)
{
    // Code 2 sets this refusal apart from the other open and save errors, which carry 1.
    return platform::AppError::application(
        2, QStringLiteral("DbfTableModel"),
        DbfTableModel::kChangedOnDisk + QDir::toNativeSeparators(path)
            + QStringLiteral("\nТаблица не сохранена, файл оставлен как есть; правки остались в окне. "
                             "\"Открыть заново\" прочитает таблицу из файла (правки окна будут "
                             "потеряны)."));
}

// Reads four bytes, lowest first, whatever the machine's byte order: 2C 01 00 00 gives 300. The
// quint8 casts keep bytes from 0x80 up from being sign-extended into the higher ones.
quint32 le32(const char *at)
{
    return quint32(quint8(at[0])) | quint32(quint8(at[1])) << 8 | quint32(quint8(at[2])) << 16
           | quint32(quint8(at[3])) << 24;
}

// Field types outside this list are shown but stay read-only: flags() withholds the edit flag and
// setData() refuses them.
bool editable(const platform::DbfField &field)
{
    switch (field.type) {
    case 'C': case 'N': case 'F': case 'D': case 'T': case 'L': case 'I': case 'Y': case 'B':
        return true;
    default:
        return false;
    }
}

}  // namespace

// Starts with a DbfFile that is not open rather than a null pointer, so the methods can ask m_file
// before the first open().
DbfTableModel::DbfTableModel(QObject *parent)
    : QAbstractTableModel(parent), m_file(std::make_unique<platform::DbfFile>())
{
}

void DbfTableModel::open(const QString &path)
{
    // Read aside, so that a table that cannot be read leaves the one shown.
    auto file = std::make_unique<platform::DbfFile>();
    file->open(path);
    QVector<Row> rows;
    rows.reserve(int(file->recordCount()));
    // The records are copied, so edits in m_rows leave m_file as it was read; unchangedSinceRead()
    // depends on that.
    for (quint32 r = 0; r < file->recordCount(); ++r)
        rows.append({QByteArray(file->recordData(r), file->recordLength()), false});
    // Everything that can throw for a bad file comes before beginResetModel(), so views are not
    // left in a half-finished reset.
    const Stored stored = readStored(path, *file);
    beginResetModel();
    m_file = std::move(file);
    m_rows = std::move(rows);
    m_stored = stored;
    m_path = path;
    m_modified = false;
    endResetModel();
}

// Takes the file as a parameter because m_file still holds the previous table at this point. It
// reads the disk a second time, and the checks below make sure both readings saw the same table.
DbfTableModel::Stored DbfTableModel::readStored(const QString &path, const platform::DbfFile &file)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw openError(path, platform::fileFailureText(in, platform::FileUse::Read));
    Stored stored;
    stored.size = in.size();
    stored.header = in.read(file.headerLength());
    // First byte after the records: a header of 97 bytes and 10 records of 20 give 297, so a file
    // of 298 bytes has a tail of one byte. The qint64 casts keep the product from overflowing in
    // large tables.
    const qint64 end = qint64(file.headerLength()) + qint64(file.recordCount()) * file.recordLength();
    // The header must be the one the records were read by.
    const auto changing = [&] {
        return openError(path, QStringLiteral("файл изменяется другой программой, откройте его еще раз"));
    };
    if (stored.header.size() != file.headerLength() || stored.size < end || !in.seek(end))
        throw changing();
    stored.tail = in.readAll();
    // The record count sits in header bytes 4 to 7. A count other than the one DbfFile read, or a
    // tail of unexpected length, means that another program wrote in between.
    if (le32(stored.header.constData() + 4) != file.recordCount()
        || qint64(stored.tail.size()) != stored.size - end)
        throw changing();
    return stored;
}

// Compares in order the size, header, tail and then the records with what open() read. The records
// are compared with m_file, not m_rows, since m_rows contains the user's edits.
bool DbfTableModel::unchangedSinceRead(const QByteArray &bytes) const
{
    const qint64 header = m_stored.header.size();
    const qint64 records = qint64(m_file->recordCount()) * m_file->recordLength();
    // The size test also guards the memcmp below: readStored() made sure the stored size covers
    // all records, so equal sizes keep the record offsets inside bytes.
    if (bytes.size() != m_stored.size || !bytes.startsWith(m_stored.header)
        || bytes.mid(header + records) != m_stored.tail)
        return false;
    const int length = m_file->recordLength();
    for (quint32 r = 0; r < m_file->recordCount(); ++r) {
        if (std::memcmp(bytes.constData() + header + qint64(r) * length, m_file->recordData(r),
                        size_t(length)) != 0)
            return false;
    }
    return true;
}

int DbfTableModel::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, so a valid parent gets 0.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DbfTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_file->isOpen() ? 0 : int(m_file->fields().size());
}

namespace {

// Why a stored value is no value of its field, as the cell's tool tip says it.
QString damageText(const platform::DbfField &field, const QString &stored, const QString &error)
{
    const QString head = QStringLiteral("Значение в файле повреждено: ");
    switch (field.type) {
    case 'D':
        return head + QStringLiteral("\"%1\" не является датой").arg(stored);
    case 'T':
        return head + QStringLiteral("\"%1\" не является датой и временем").arg(stored);
    case 'N': case 'F':
        return head + QStringLiteral("\"%1\" не является числом").arg(stored);
    default:
        return head + error;
    }
}

}  // namespace

// Finds damage by decoding the value and catching the failure; an empty result means the value can
// be read.
QString DbfTableModel::damage(const QModelIndex &index) const
{
    if (!index.isValid())
        return QString();
    const char *record = m_rows[index.row()].data.constData();
    try {
        m_file->value(record, index.column());
        return QString();
    } catch (const std::exception &error) {
        return damageText(m_file->fields()[index.column()], m_file->storedText(record, index.column()),
                          platform::errorText(error));
    }
}

// Decodes the cell from the row's bytes on each call, so a view sees an edit as soon as setData()
// has stored it. A value that cannot be decoded is shown as its stored text instead of failing the
// view.
QVariant DbfTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const char *record = m_rows[index.row()].data.constData();
    QVariant value;
    QString damaged;
    try {
        value = m_file->value(record, index.column());
    } catch (const std::exception &error) {
        damaged = platform::errorText(error);
    }
    if (!damaged.isEmpty()) {
        // The stored text, to be overwritten with a value of the field's type.
        const QString stored = m_file->storedText(record, index.column());
        switch (role) {
        // The mark is added for display only; the editor gets the bare stored text, so the mark
        // cannot end up in the value.
        case Qt::DisplayRole: return stored + kDamagedMark;
        case Qt::EditRole: return stored;
        case Qt::ToolTipRole: return damageText(m_file->fields()[index.column()], stored, damaged);
        case Qt::ForegroundRole: return QColor(Qt::red);
        default: return {};
        }
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // Null shows as an empty cell, and typedValue() turns empty text back into null. The date,
    // time and logical formats below are likewise ones typedValue() accepts, so text taken from a
    // cell can be entered again.
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("T") : QStringLiteral("F");
    case QMetaType::Double: {
        const platform::DbfField &field = m_file->fields()[index.column()];
        // Fixed to the field's decimals: 1.5 in a field with two decimals shows as 1.50.
        return QString::number(value.toDouble(), 'f', field.decimals);
    }
    default:
        return value.toString();
    }
}

QVariant DbfTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_file->fields().size() ? m_file->fields()[section].name : QString();
    // Deleted records are marked in the row header.
    return isDeleted(section) ? QStringLiteral("*%1").arg(section + 1)
                              : QString::number(section + 1);
}

Qt::ItemFlags DbfTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && editable(m_file->fields()[index.column()]))
        flags |= Qt::ItemIsEditable;
    return flags;
}

namespace {

// What a field of a type takes, as the refusal says it.
QString expectedText(char type)
{
    switch (type) {
    case 'I': return QStringLiteral("не целое число");
    case 'D': return QStringLiteral("не дата вида дд.мм.гггг");
    case 'T': return QStringLiteral("не дата и время вида дд.мм.гггг чч:мм:сс");
    case 'L': return QStringLiteral("не логическое значение (T, F, Y или N)");
    default: return QStringLiteral("не число");
    }
}

}  // namespace

// Turns typed text into a value for encodeRecord(). A false ok means the text does not suit the
// field type; whether the value fits the field's size is left to the encoding.
QVariant DbfTableModel::typedValue(const platform::DbfField &field, const QString &text,
                                   bool *ok) const
{
    const QString t = text.trimmed();
    *ok = true;
    // Blank text clears the field in every type, character fields included: the result is null
    // with ok true.
    if (t.isEmpty())
        return {};
    switch (field.type) {
    case 'N': case 'F': case 'Y': case 'B': {
        // A decimal comma is taken as well as a point: 12,5 and 12.5 give the same number.
        const double number = QString(t).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(ok);
        return number;
    }
    case 'I': {
        // Fractions and numbers outside the int range both fail here and are refused as not being
        // whole numbers.
        const int number = t.toInt(ok);
        return number;
    }
    case 'D': {
        const QDate date = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
        *ok = date.isValid();
        return date;
    }
    case 'T': {
        // Wall-clock parts, as the reader gives them: no time zone shifts them.
        const QDate date = QDate::fromString(t.left(10), QStringLiteral("dd.MM.yyyy"));
        // A date without a time means midnight: 05.03.2024 gives 00:00:00. Text after the tenth
        // character must be a complete time, or the whole value is refused.
        const QTime time = t.size() > 10
                               ? QTime::fromString(t.mid(10).trimmed(), QStringLiteral("HH:mm:ss"))
                               : QTime(0, 0);
        *ok = date.isValid() && time.isValid();
        return QDateTime(date, time, Qt::UTC);
    }
    case 'L': {
        const QString upper = t.toUpper();
        if (upper == QLatin1String("T") || upper == QLatin1String("Y"))
            return true;
        if (upper == QLatin1String("F") || upper == QLatin1String("N"))
            return false;
        *ok = false;
        return {};
    }
    default:
        // The untrimmed text is returned, so leading spaces typed into a character field are kept.
        return text;
    }
}

bool DbfTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const platform::DbfField &field = m_file->fields()[index.column()];
    bool ok = false;
    const QVariant typed = typedValue(field, value.toString(), &ok);
    if (!ok)
        return refuse(field, value.toString(), expectedText(field.type));
    // One column is marked as set, and the row's present bytes are passed as the base for the rest
    // of the record.
    QVector<QVariant> values(m_file->fields().size());
    QVector<bool> set(m_file->fields().size(), false);
    values[index.column()] = typed;
    set[index.column()] = true;
    Row &row = m_rows[index.row()];
    try {
        const QByteArray encoded = m_file->encodeRecord(values, set, row.data.constData());
        // An edit that gives the same bytes counts as accepted but leaves the table unmodified, so
        // closing does not ask about saving.
        if (encoded == row.data)
            return true;
        // Byte 0 is the deletion mark. It is carried over from the old row so that editing a cell
        // neither deletes nor restores the record.
        const char flag = row.data[0];
        row.data = encoded;
        row.data[0] = flag;
    } catch (const platform::AppError &error) {
        // The value does not fit the field or its code page; the reason ends the text.
        const QString &text = error.description();
        // The text after the last colon and space is the reason: "Field A: too long" gives "too
        // long". Without that separator the whole text is used.
        const qsizetype colon = text.lastIndexOf(QStringLiteral(": "));
        return refuse(field, value.toString(), colon < 0 ? text : text.mid(colon + 2));
    } catch (const std::exception &error) {
        return refuse(field, value.toString(), QString::fromLocal8Bit(error.what()));
    }
    row.changed = true;
    m_modified = true;
    emit dataChanged(index, index);
    return true;
}

// Builds the message, keeps it in m_lastRefusal and emits it. The result is false in every case,
// so setData() can return the call directly and the row keeps its old bytes.
bool DbfTableModel::refuse(const platform::DbfField &field, const QString &text,
                          const QString &why)
{
    // Written as length, or length and decimals: a numeric field of 10 with 2 decimals shows as
    // N(10,2).
    QString size = QString::number(field.length);
    if (field.decimals > 0)
        size += QLatin1Char(',') + QString::number(field.decimals);
    m_lastRefusal = QStringLiteral("Значение \"%1\" не записано в поле %2 (%3(%4), кодовая "
                                   "страница %5): %6")
                        .arg(text, field.name, QString(QChar::fromLatin1(field.type)), size,
                             m_file->codePage().name(), why);
    emit editRefused(m_lastRefusal);
    return false;
}

int DbfTableModel::appendRecord()
{
    if (!m_file->isOpen())
        return -1;
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    const QVector<QVariant> values(m_file->fields().size());
    const QVector<bool> set(m_file->fields().size(), false);
    // With no field set and no base record, this encodes an empty record. It starts out as changed
    // because save() skips unchanged rows, while the header count includes all of them.
    m_rows.append({m_file->encodeRecord(values, set), true});
    endInsertRows();
    m_modified = true;
    return row;
}

bool DbfTableModel::isDeleted(int row) const
{
    return row >= 0 && row < m_rows.size() && m_rows[row].data[0] == '*';
}

void DbfTableModel::setDeleted(int row, bool deleted)
{
    // A row already in the wanted state returns early, so the table is not marked modified for
    // nothing.
    if (row < 0 || row >= m_rows.size() || isDeleted(row) == deleted)
        return;
    // Deleting only marks the record: it keeps its place and is still counted and written by
    // save().
    m_rows[row].data[0] = deleted ? '*' : ' ';
    m_rows[row].changed = true;
    m_modified = true;
    emit headerDataChanged(Qt::Vertical, row, row);
}

void DbfTableModel::save()
{
    if (!m_file->isOpen())
        throw saveError(m_path, QStringLiteral("таблица не открыта"));
    QFile old(m_path);
    if (!old.open(QIODevice::ReadOnly))
        throw saveError(m_path, platform::fileFailureText(old, platform::FileUse::Read));
    // The bytes read here serve both for the comparison and as the base of the new file, so
    // unedited records are carried over byte for byte.
    QByteArray bytes = old.readAll();
    old.close();
    // Rows are placed by the header read at open: over any other file they
    // would mix layouts or lose records.
    if (!unchangedSinceRead(bytes))
        throw changedError(m_path);
    const qint64 header = m_file->headerLength();
    const qint64 length = m_file->recordLength();
    const qint64 stored = m_file->recordCount();
    // What follows the records (the end mark) is kept after the appended ones.
    bytes.truncate(header + stored * length);
    for (int r = 0; r < m_rows.size(); ++r) {
        if (!m_rows[r].changed)
            continue;
        // Record r starts at header + r * length: with a header of 97 and a length of 20, row 2 is
        // at 137. Rows from stored on are new and go to the end in row order, which is why the
        // tail was cut off first.
        if (r < stored)
            bytes.replace(header + r * length, length, m_rows[r].data);
        else
            bytes.append(m_rows[r].data);
    }
    // A table that had nothing after its records gets the end mark 0x1A.
    bytes.append(m_stored.tail.isEmpty() ? QByteArray(1, char(0x1A)) : m_stored.tail);
    const QDate today = QDate::currentDate();
    // The year is stored in one byte as years since 1900, so 2024 becomes 124.
    bytes[1] = char(today.year() - 1900);
    bytes[2] = char(today.month());
    bytes[3] = char(today.day());
    const quint32 count = quint32(m_rows.size());
    // The count goes in lowest byte first, as le32() reads it: 300 becomes 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = char((count >> (8 * i)) & 0xFF);

    // Unbuffered, so a short write (a full disk) is seen here and the copy is
    // dropped; a buffered one could be cut silently on commit.
    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw saveError(m_path, platform::fileFailureText(out, platform::FileUse::Write));
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 written = out.write(bytes.constData() + done, bytes.size() - done);
        // One write may take just part of the data, so the loop goes on from done. Zero counts as
        // a failure too, or the loop would never end.
        if (written <= 0) {
            const QString why = platform::fileFailureText(out, platform::FileUse::Write);
            out.cancelWriting();
            throw saveError(m_path, why);
        }
        done += written;
    }
    // Once more right before the rename: a writer that appended or rebuilt the
    // table while the copy was written.
    if (!sameHeaderAndSize()) {
        out.cancelWriting();
        throw changedError(m_path);
    }
    // Until this call the table's own file is untouched; commit() puts the finished copy in its
    // place.
    if (!out.commit())
        throw saveError(m_path, platform::fileFailureText(out, platform::FileUse::Write));
    try {
        // Reading the table again makes the appended records part of m_file and renews m_stored.
        // Without it the next save would find a file different from the stored state and refuse.
        open(m_path);
    } catch (const std::exception &) {
        // Saved; the file was changed again right after. The rows stay as
        // written, and the next save is refused unless the table is reopened.
        for (Row &row : m_rows)
            row.changed = false;
        m_modified = false;
    }
}

// Reads no more than the header, as the full comparison was made before writing. A file that
// cannot be opened counts as changed.
bool DbfTableModel::sameHeaderAndSize() const
{
    QFile now(m_path);
    return now.open(QIODevice::ReadOnly) && now.size() == m_stored.size
           && now.read(m_stored.header.size()) == m_stored.header;
}

}  // namespace dbfedit
