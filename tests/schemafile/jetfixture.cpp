// glib first: mdbtools.h includes it inside its extern "C" block.
#include <glib.h>
#include <iconv.h>
#include <mdbtools.h>

#include "jetfixture.h"

#include "fixture.h"
#include "platform/connection.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <vector>

using jetwriter::Column;
using jetwriter::Type;

namespace {

// Describes one Jet table: its name, its columns in the order they are written, and the ORDER BY
// term that jetTablesFrom uses to read its rows.
struct Layout {
    const char *table;
    QList<Column> columns;
    const char *order;
};

// The order of tables and columns matters: expectedLibraryDump follows it, and the result is
// compared line by line with what the library finds in the catalog. A column of the source file
// that is not listed here does not reach the Jet tables.
QList<Layout> layouts()
{
    // Only Text columns pass a size; the other types leave it at 0.
    auto c = [](const char *name, Type type, int size = 0) {
        return Column{QString::fromLatin1(name), type, size};
    };
    return {
        {"shema",
         {c("SHEMA_ID", Type::Long), c("SHEMA_NAME", Type::Text, 150),
          c("LOCATION", Type::Memo), c("DEST_TYPE", Type::Byte), c("SHEMA_BATCH", Type::Memo)},
         "SHEMA_ID"},
        {"sobject",
         {c("OBJECT_ID", Type::Long), c("OBJECT_POS", Type::Int), c("OBJECT_NAME", Type::Text, 150),
          c("DEST_ITEM", Type::Text, 150), c("DEST_LINK", Type::Long), c("DEST_CODE", Type::Text, 30),
          c("SHEMA_ID", Type::Int), c("SQL", Type::Memo), c("OBJECT_DESCR", Type::Memo),
          c("OBJECT_GROUP", Type::Text, 100), c("IN_DIAGR", Type::Bool), c("LEFT_K", Type::Float),
          c("TOP_K", Type::Float), c("C_MODE", Type::Byte), c("C_PRIORITY", Type::Int),
          c("LOCATION", Type::Text, 20), c("OPTIONS", Type::Text, 20)},
         "OBJECT_ID"},
        {"osource",
         {c("SOURCE_ID", Type::Long), c("SOURCE_POS", Type::Int), c("SOURCE_TYPE", Type::Byte),
          c("SOURCE_PATH", Type::Text, 255), c("SOURCE_ITEM", Type::Text, 150),
          c("SOURCE_DESCR", Type::Memo), c("OBJECT_ID", Type::Int), c("FILENAME", Type::Text, 50),
          c("SOURCE_ALIAS", Type::Text, 50)},
         "SOURCE_ID"},
        {"ofields",
         {c("DEST_FINDEX", Type::Long), c("DEST_FPOS", Type::Int), c("DEST_FNAME", Type::Text, 150),
          c("SOURCE_TNAME", Type::Text, 150), c("SOURCE_FNAME", Type::Text, 255),
          c("PRIZNAK", Type::Byte), c("CODE", Type::Text, 30), c("LINK", Type::Long),
          c("SOURCE_FPOS", Type::Int), c("VISIBLE", Type::Bool), c("DEST_FTYPE", Type::Text, 50),
          c("OBJECT_ID", Type::Int)},
         "DEST_FINDEX"},
        {"srelation",
         {c("SREL_NAME", Type::Text, 50), c("SREL_LTABLE", Type::Int), c("SREL_RTABLE", Type::Int),
          c("SREL_LFIELD", Type::Int), c("SREL_RFIELD", Type::Int), c("SREL_TYPE", Type::Int),
          c("OBJECT_ID", Type::Int)},
         "rowid"},
        {"sfields",
         {c("SF_POS", Type::Int), c("SF_NAME", Type::Text, 50), c("SF_DATATYPE", Type::Text, 50),
          c("SOURCE_ID", Type::Int)},
         "rowid"},
        {"diagr",
         {c("SHEMA_ID", Type::Int), c("DGR_RNAME", Type::Text, 100), c("DGR_LOBJECT", Type::Int),
          c("DGR_ROBJECT", Type::Int), c("DGR_RTYPE", Type::Int), c("DGR_FK", Type::Int),
          c("DGR_PK", Type::Int)},
         "rowid"},
    };
}

// Writes a value as mdbtools prints it, so that expected and real dumps can be compared as text.
QString libraryText(Type type, const QVariant &value)
{
    // Comes before the null check because a Jet boolean cannot be null: a missing value prints as
    // 0, not as an empty text. Any true value prints as 1.
    if (type == Type::Bool)
        return value.isValid() && value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // Null and empty text look alike in a dump, so comparing dumps cannot tell them apart.
    if (!value.isValid() || value.isNull())
        return QString();
    char buffer[64];
    switch (type) {
    case Type::Float:
        // The value is narrowed to single precision first, as the Jet column stores it, then
        // printed with up to 8 significant digits: 1234.5 gives "1234.5" and 300 gives "300".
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

// Reads a saved schema file back through SQL and reshapes each table to its layout, giving rows
// that the Jet writer can take and that tests can still edit.
QList<jetwriter::Table> jetTablesFrom(const QString &path)
{
    auto cnn = openRaw(path);
    QList<jetwriter::Table> tables;
    for (const Layout &layout : layouts()) {
        jetwriter::Table table{QString::fromLatin1(layout.table), layout.columns, {}};
        QSqlQuery query(cnn->database());
        // Table name and sort term are put into the text because SQL parameters can stand only for
        // values. Sorting by id or rowid makes the row order repeatable.
        query.exec(QStringLiteral("SELECT * FROM %1 ORDER BY %2")
                       .arg(table.name, QString::fromLatin1(layout.order)));
        while (query.next()) {
            const QSqlRecord record = query.record();
            jetwriter::Row row;
            // Cells are fetched by name in layout order, so cell i always belongs to column i,
            // whatever order SELECT * returns.
            for (const Column &column : layout.columns) {
                const QVariant value = record.value(column.name);
                // Booleans become a real true or false: -1 and 1 both give true, 0 and null give
                // false.
                if (column.type == Type::Bool)
                    row << (!value.isNull() && value.toLongLong() != 0);
                else
                    row << (value.isNull() ? QVariant() : value);
            }
            table.rows << row;
        }
        // A table without rows is added too, with its columns.
        tables << table;
    }
    return tables;
}

// Returns a reference into the list, so edits change the caller's tables. It holds only until
// tables are added to or removed from the list. An unknown name throws and so ends the test at
// once.
jetwriter::Table &jetTable(QList<jetwriter::Table> &tables, const QString &name)
{
    for (jetwriter::Table &table : tables)
        if (table.name == name)
            return table;
    throw std::runtime_error("no such table");
}

// Works like an UPDATE with one condition: each row whose match cell equals value gets newValue in
// column. Both names must be columns of the table, as the positions found are used directly as
// indexes. If no row matches, nothing changes and nothing is reported.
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

// Reads the file with mdbtools alone, one line per row in the form "table: a|b|c", with tables in
// catalog order. Failures come back as lines of text too, so a comparison with the expected dump
// fails and shows the reason.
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
    // 1 MiB per column, far more than the longest statement needs: 20000 characters take at most
    // 60000 bytes in UTF-8. The library is told the same size that the buffers get, so the two
    // must change together.
    const size_t bindSize = 1 << 20;
    mdb_set_bind_size(mdb, bindSize);
    for (unsigned int i = 0; i < mdb->num_catalog; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, i));
        // The catalog also lists Jet's own system tables, which the expected dump does not
        // contain.
        if (!mdb_is_user_table(entry))
            continue;
        MdbTableDef *table = mdb_read_table(entry);
        if (!table || !mdb_read_columns(table)) {
            lines << QStringLiteral("%1: unreadable").arg(QString::fromUtf8(entry->object_name));
            continue;
        }
        // The library keeps pointers into these buffers and fills them at each fetch, so they must
        // not be resized or freed before the last row is read.
        std::vector<std::vector<char>> buffers(table->num_cols, std::vector<char>(bindSize));
        // mdb_bind_column counts columns from 1, the buffers from 0.
        for (unsigned int c = 0; c < table->num_cols; ++c)
            mdb_bind_column(table, int(c + 1), buffers[c].data(), nullptr);
        mdb_rewind_table(table);
        while (mdb_fetch_row(table)) {
            QStringList values;
            // Each buffer holds zero-terminated UTF-8 text and is overwritten by the next fetch,
            // so it is copied into a QString now.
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

// Builds the lines libraryDump should return for these tables, in the same form and order.
QStringList expectedLibraryDump(const QList<jetwriter::Table> &tables)
{
    QStringList lines;
    for (const jetwriter::Table &table : tables)
        for (const jetwriter::Row &row : table.rows) {
            QStringList values;
            // A row with fewer cells than columns is filled up with nulls, which print as empty
            // text, or as 0 for a boolean.
            for (int i = 0; i < table.columns.size(); ++i)
                values << libraryText(table.columns[i].type, i < row.size() ? row[i] : QVariant());
            lines << table.name + QStringLiteral(": ") + values.join(QLatin1Char('|'));
        }
    return lines;
}
