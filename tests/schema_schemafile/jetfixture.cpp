// glib first: mdbtools.h includes it inside its extern "C" block.
#include <glib.h>
#include <iconv.h>
#include <mdbtools.h>

#include "jetfixture.h"

#include "jetsample.h"

#include "fixture.h"
#include "platform/connection.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <vector>

using jetwriter::Column;
using jetwriter::Type;

namespace {

// The key each table's rows are read in: srelation and diagr in insertion order.
QString orderOf(const QString &table)
{
    // The order is fixed because SQLite promises none without ORDER BY. Tables not named here,
    // such as sfields, fall through to rowid.
    if (table == QLatin1String("shema") || table == QLatin1String("diagr"))
        return table == QLatin1String("shema") ? QStringLiteral("SHEMA_ID") : QStringLiteral("rowid");
    if (table == QLatin1String("sobject"))
        return QStringLiteral("OBJECT_ID");
    if (table == QLatin1String("osource"))
        return QStringLiteral("SOURCE_ID");
    if (table == QLatin1String("ofields"))
        return QStringLiteral("DEST_FINDEX");
    return QStringLiteral("rowid");
}

// Formats a value as mdbtools prints it into a bound text buffer. The Boolean case comes before
// the null test, so a missing Boolean gives "0" and not an empty string.
QString libraryText(Type type, const QVariant &value)
{
    if (type == Type::Bool)
        return value.isValid() && value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // Null and empty text both end up as an empty string, so the dumps cannot tell them apart.
    if (!value.isValid() || value.isNull())
        return QString();
    char buffer[64];
    switch (type) {
    case Type::Float:
        // Eight significant digits hide the noise of single precision: 0.1f widened to double is
        // 0.10000000149, printed here as 0.1.
        std::snprintf(buffer, sizeof buffer, "%.8g", double(value.toFloat()));
        return QString::fromLatin1(buffer);
    case Type::Double:
        std::snprintf(buffer, sizeof buffer, "%.16g", value.toDouble());
        return QString::fromLatin1(buffer);
    case Type::Byte:
    case Type::Int:
    case Type::Long:
        return QString::number(value.toLongLong());
    default:
        return value.toString();
    }
}

}  // namespace

// Takes the table layout from jetSchemaTables and fills in the rows. Cells are looked up by column
// name and appended in the order of table.columns, so the column order of the SQLite file does not
// matter.
QList<jetwriter::Table> jetTablesFrom(const QString &path)
{
    auto cnn = openRaw(path);
    QList<jetwriter::Table> tables = jetSchemaTables();
    for (jetwriter::Table &table : tables) {
        QSqlQuery query(cnn->database());
        query.exec(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table.name, orderOf(table.name)));
        while (query.next()) {
            const QSqlRecord record = query.record();
            jetwriter::Row row;
            for (const Column &column : table.columns) {
                const QVariant value = record.value(column.name);
                // Booleans are stored as -1 or 0, so nonzero counts as true. Null becomes false,
                // since a Jet Boolean has no null state.
                if (column.type == Type::Bool)
                    row << (!value.isNull() && value.toLongLong() != 0);
                else
                    row << (value.isNull() ? QVariant() : value);
            }
            table.rows << row;
        }
    }
    return tables;
}

// The reference points into the list passed in, so an edit through it changes that list. It stays
// valid while the list is neither resized nor destroyed. The name is compared with case.
jetwriter::Table &jetTable(QList<jetwriter::Table> &tables, const QString &name)
{
    for (jetwriter::Table &table : tables)
        if (table.name == name)
            return table;
    throw std::runtime_error("no such table");
}

// Both column names must exist in the table, as the positions found here index the rows directly.
void setJetValue(jetwriter::Table &table, const QString &match, const QVariant &value,
                 const QString &column, const QVariant &newValue)
{
    int matchAt = -1;
    int columnAt = -1;
    for (int i = 0; i < table.columns.size(); ++i) {
        if (table.columns[i].name == match)
            matchAt = i;
        if (table.columns[i].name == column)
            columnAt = i;
    }
    for (jetwriter::Row &row : table.rows)
        if (row[matchAt] == value)
            row[columnAt] = newValue;
}

QStringList libraryDump(const QString &path)
{
    MdbHandle *mdb = mdb_open(path.toLocal8Bit().constData(), MDB_NOFLAGS);
    if (!mdb)
        return {QStringLiteral("mdb_open failed")};
    QStringList lines;
    if (!mdb_read_catalog(mdb, MDB_TABLE)) {
        mdb_close(mdb);
        return {QStringLiteral("mdb_read_catalog failed")};
    }
    // The bind size is the room the library assumes behind each bound pointer, so it must equal
    // the buffer length below. One megabyte (1048576 bytes) leaves space for long memo values.
    const size_t bindSize = 1 << 20;
    mdb_set_bind_size(mdb, bindSize);
    for (unsigned int i = 0; i < mdb->num_catalog; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, i));
        if (!mdb_is_user_table(entry))
            continue;
        MdbTableDef *table = mdb_read_table(entry);
        if (!table || !mdb_read_columns(table)) {
            lines << QStringLiteral("%1: unreadable").arg(QString::fromUtf8(entry->object_name));
            continue;
        }
        // The library keeps the raw pointers, so the buffers are sized once and must outlive the
        // fetch loop.
        std::vector<std::vector<char>> buffers(table->num_cols, std::vector<char>(bindSize));
        // Column numbers in mdb_bind_column start at 1, while the buffers start at 0.
        for (unsigned int c = 0; c < table->num_cols; ++c)
            mdb_bind_column(table, int(c + 1), buffers[c].data(), nullptr);
        mdb_rewind_table(table);
        // A fetch overwrites the same buffers, so the values are copied into strings before the
        // next one.
        while (mdb_fetch_row(table)) {
            QStringList values;
            for (auto &buffer : buffers)
                values << QString::fromUtf8(buffer.data());
            lines << QString::fromUtf8(entry->object_name) + QStringLiteral(": ") +
                         values.join(QLatin1Char('|'));
        }
        mdb_free_tabledef(table);
    }
    mdb_close(mdb);
    return lines;
}

QStringList expectedLibraryDump(const QList<jetwriter::Table> &tables)
{
    QStringList lines;
    for (const jetwriter::Table &table : tables)
        for (const jetwriter::Row &row : table.rows) {
            QStringList values;
            // A row shorter than the column list is padded with invalid values, which print as "0"
            // for Booleans and as empty text otherwise.
            for (int i = 0; i < table.columns.size(); ++i)
                values << libraryText(table.columns[i].type, i < row.size() ? row[i] : QVariant());
            lines << table.name + QStringLiteral(": ") + values.join(QLatin1Char('|'));
        }
    return lines;
}
