// Jet import. The library opens the file, reads the table definitions and
// cracks rows; walking the pages and rows, and the checks that make a damaged
// file a refusal instead of a partial load, are done here. Rows are cracked
// only after their bounds and variable-column tables were checked, so a
// damaged row never sends the library outside its page.
// glib first: mdbtools.h includes it inside its extern "C" block.
#include <glib.h>
#include <iconv.h>
#include <mdbtools.h>

#include "schema/jetimport.h"

#include "platform/apperror.h"
#include "platform/connection.h"
#include "schema/shemafile.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <cstring>
#include <deque>
#include <optional>
#include <vector>

namespace jetimport {

using platform::AppError;
using platform::Error;

namespace {

// Entries of a page's row table keep the row's offset in the low 13 bits and flags above them:
// 0x4F00 is a moved row at offset 0x0F00 (3840).
constexpr int kOffsetMask = 0x1fff;
constexpr int kDeletedRow = 0x8000;
constexpr int kOverflowRow = 0x4000;
constexpr long kSystemObject = 0x80000002L;

// A refusal: what could not be read; the file is named by importFile.
struct Refusal {
    QString reason;
};

// Throws a plain struct rather than an AppError; importFile catches it, puts the path in front and
// rethrows it as an AppError. Since the call does not return, code after it may rely on the
// checked condition.
[[noreturn]] void refuse(const QString &reason)
{
    throw Refusal{reason};
}

// Little-endian, with an unsigned result of 0 to 65535. A caller that needs a signed value narrows
// it itself: bytes FE FF give 65534, which value() turns into -2. The caller also makes sure that
// at + 1 lies in the buffer.
int get16(const unsigned char *buffer, int at)
{
    return buffer[at] | (buffer[at + 1] << 8);
}

quint32 get32(const unsigned char *buffer, int at)
{
    return quint32(buffer[at]) | (quint32(buffer[at + 1]) << 8) |
           (quint32(buffer[at + 2]) << 16) | (quint32(buffer[at + 3]) << 24);
}

// Sets MDBICONV to UTF-8 and clears MDB_JET3_CHARSET while the file is opened,
// so that text arrives as UTF-8 and Jet 3 text is decoded by the header's code page.
class CharsetEnvironment {
public:
    CharsetEnvironment()
        : iconv(qgetenv("MDBICONV")), hadIconv(qEnvironmentVariableIsSet("MDBICONV")),
          jet3(qgetenv("MDB_JET3_CHARSET")), hadJet3(qEnvironmentVariableIsSet("MDB_JET3_CHARSET"))
    {
        qputenv("MDBICONV", "UTF-8");
        qunsetenv("MDB_JET3_CHARSET");
    }
    ~CharsetEnvironment()
    {
        if (hadIconv)
            qputenv("MDBICONV", iconv);
        else
            qunsetenv("MDBICONV");
        if (hadJet3)
            qputenv("MDB_JET3_CHARSET", jet3);
    }

private:
    QByteArray iconv;
    bool hadIconv;
    QByteArray jet3;
    bool hadJet3;
};

struct HandleCloser {
    void operator()(MdbHandle *mdb) const { mdb_close(mdb); }
};
struct TableFreer {
    void operator()(MdbTableDef *table) const { mdb_free_tabledef(table); }
};
using Handle = std::unique_ptr<MdbHandle, HandleCloser>;
using TableDef = std::unique_ptr<MdbTableDef, TableFreer>;

// Walks the pages of one open file. The methods share mdb->pg_buf, the current page: readPage
// fills it, rowBounds and crack look at it, and cracked fields point into it, so they must be used
// before the next readPage. The Reader does not own the handle, which must outlive it, and a Table
// must not outlive the Reader, whose entries it refers to.
class Reader {
public:
    Reader(MdbHandle *handle, quint64 fileSize)
        : mdb(handle), pageSize(mdb->fmt->pg_size), pageCount(fileSize / pageSize),
          rowCountAt(mdb->fmt->row_count_offset), jet3(IS_JET3(mdb))
    {
    }

    // A table of the file: its definition read by the library, checked here.
    struct Table {
        QString name;
        TableDef def;
        std::vector<MdbColumn *> columns;  // in definition order
    };

    Table openTable(const QString &name, unsigned long definitionPage)
    {
        if (definitionPage == 0 || definitionPage >= pageCount)
            refuse(QStringLiteral("определение таблицы %1 лежит за концом файла").arg(name));
        entries.emplace_back();
        MdbCatalogEntry &entry = entries.back();
        entry.mdb = mdb;
        entry.object_type = MDB_TABLE;
        entry.table_pg = definitionPage;
        const QByteArray latin = name.toUtf8().left(MDB_MAX_OBJ_NAME);
        std::memcpy(entry.object_name, latin.constData(), size_t(latin.size()));
        Table table{name, TableDef(mdb_read_table(&entry)), {}};
        if (!table.def || !mdb_read_columns(table.def.get()))
            refuse(QStringLiteral("таблица %1 не читается").arg(name));
        for (unsigned int i = 0; i < table.def->num_cols; ++i)
            table.columns.push_back(
                static_cast<MdbColumn *>(g_ptr_array_index(table.def->columns, i)));
        return table;
    }

    // The column of table named name (letter case ignored), or null.
    static MdbColumn *column(const Table &table, const QString &name)
    {
        for (MdbColumn *column : table.columns)
            if (QString::fromUtf8(column->name).compare(name, Qt::CaseInsensitive) == 0)
                return column;
        return nullptr;
    }

    // Calls take(fields) for every live row of table, in the file's order, and
    // checks that no row the definition counts is missing.
    template <typename Take>
    void readRows(const Table &table, Take take)
    {
        std::vector<MdbField> fields(table.def->num_cols);
        quint64 rows = 0;
        for (const quint32 page : dataPages(table)) {
            readPage(page);
            if (mdb->pg_buf[0] != 0x01 || get32(mdb->pg_buf, 4) != table.def->entry->table_pg)
                continue;  // a page the map names that is not (or no longer) the table's
            const int count = get16(mdb->pg_buf, rowCountAt);
            if (rowCountAt + 2 + 2 * count > pageSize)
                damaged(table);
            for (int row = 0; row < count; ++row) {
                const int entry = get16(mdb->pg_buf, rowCountAt + 2 + 2 * row);
                if (entry & kDeletedRow)
                    continue;
                int start = 0;
                int size = 0;
                rowBounds(table, row, count, start, size);
                if (entry & kOverflowRow) {
                    // The row moved to another page; this one keeps its address.
                    if (size < 4)
                        damaged(table);
                    // The low byte is the row number, the upper three the page: 0x00012A05 leads
                    // to row 5 of page 298.
                    const quint32 pointer = get32(mdb->pg_buf, start);
                    const quint32 target = pointer >> 8;
                    if (target == 0 || target >= pageCount)
                        damaged(table);
                    readPage(target);
                    const int targetCount = get16(mdb->pg_buf, rowCountAt);
                    const int targetRow = int(pointer & 0xff);
                    // The target must be an entry of its page and hold the row itself; a second
                    // move is refused, so one hop is the limit and no loop can arise.
                    if (targetRow >= targetCount || rowCountAt + 2 + 2 * targetCount > pageSize ||
                        (get16(mdb->pg_buf, rowCountAt + 2 + 2 * targetRow) & kOverflowRow))
                        damaged(table);
                    rowBounds(table, targetRow, targetCount, start, size);
                    crack(table, start, size, fields);
                    take(fields);
                    // Only now may the buffer change: take has used the fields that point into the
                    // target page, and the next turn reads its row entry from the original page.
                    readPage(page);
                } else {
                    crack(table, start, size, fields);
                    take(fields);
                }
                ++rows;
            }
        }
        // Fewer rows than the definition counts means that pages or rows were passed over, and the
        // import is refused; more rows are accepted. A moved row is counted at the entry that
        // points to it.
        if (rows < table.def->num_rows)
            refuse(QStringLiteral("таблица %1 прочитана не полностью: строк %2 из %3")
                       .arg(table.name)
                       .arg(rows)
                       .arg(table.def->num_rows));
    }

    // The value of column in a cracked row: Null, a whole number, a float or a text.
    QVariant value(const Table &table, MdbColumn *column, const MdbField &field)
    {
        // A Boolean has no data bytes: its bit in the row's null mask is the value, so is_null
        // means False (0) and a set bit True (-1). It must be handled before the general Null
        // test, or False would turn into Null.
        if (column->col_type == MDB_BOOL)
            return field.is_null ? 0 : -1;
        if (field.is_null)
            return QVariant();
        const auto *data = static_cast<const unsigned char *>(field.value);
        auto expect = [&](int size) {
            if (field.siz != size)
                damaged(table);
        };
        switch (column->col_type) {
        case MDB_BYTE:
            expect(1);
            return qint64(data[0]);
        case MDB_INT:
            expect(2);
            return qint64(qint16(get16(data, 0)));
        case MDB_LONGINT:
            expect(4);
            return qint64(qint32(get32(data, 0)));
        case MDB_FLOAT: {
            expect(4);
            const quint32 bits = get32(data, 0);
            float number;
            std::memcpy(&number, &bits, 4);
            return double(number);
        }
        case MDB_DOUBLE: {
            expect(8);
            const quint64 bits = quint64(get32(data, 0)) | (quint64(get32(data, 4)) << 32);
            double number;
            std::memcpy(&number, &bits, 8);
            return number;
        }
        case MDB_TEXT:
            return decode(reinterpret_cast<const char *>(data), size_t(field.siz));
        case MDB_MEMO:
            return memo(table, column, data, field.siz);
        default:
            refuse(QStringLiteral("столбец %1 таблицы %2 имеет неподдерживаемый тип (%3)")
                       .arg(QString::fromUtf8(column->name), table.name)
                       .arg(column->col_type));
        }
    }

    // Every user table of the catalogue: name and definition page.
    QList<QPair<QString, unsigned long>> catalogue()
    {
        // In Jet files the definition of the MSysObjects catalogue is on page 2, the fixed entry
        // point from which the other tables are found.
        Table objects = openTable(QStringLiteral("MSysObjects"), 2);
        MdbColumn *id = column(objects, QStringLiteral("Id"));
        MdbColumn *name = column(objects, QStringLiteral("Name"));
        MdbColumn *type = column(objects, QStringLiteral("Type"));
        MdbColumn *flags = column(objects, QStringLiteral("Flags"));
        if (!id || !name || !type || !flags)
            refuse(QStringLiteral("каталог MSysObjects не читается"));
        QList<QPair<QString, unsigned long>> tables;
        readRows(objects, [&](const std::vector<MdbField> &fields) {
            const QVariant objectType = value(objects, type, fields[size_t(indexOf(objects, type))]);
            const QVariant objectFlags =
                value(objects, flags, fields[size_t(indexOf(objects, flags))]);
            const QVariant objectId = value(objects, id, fields[size_t(indexOf(objects, id))]);
            // The low seven bits of Type must say table, and either bit of kSystemObject drops the
            // row. Flags arrive sign-extended, so 0x80000000 comes as -2147483648 and still meets
            // the mask.
            if ((objectType.toLongLong() & 0x7f) != MDB_TABLE ||
                (objectFlags.toLongLong() & kSystemObject) != 0)
                return;
            // The low 24 bits of Id are the page of the table's definition; the top byte is masked
            // off. An Id of 0x0F00002A would give page 42.
            tables.append({value(objects, name, fields[size_t(indexOf(objects, name))]).toString(),
                           static_cast<unsigned long>(objectId.toLongLong() & 0x00ffffff)});
        });
        return tables;
    }

    // The position of column in table is also the position of its value in the vector that crack
    // fills. Callers pass a column taken from the same table, so they do not check for -1.
    static int indexOf(const Table &table, MdbColumn *column)
    {
        for (size_t i = 0; i < table.columns.size(); ++i)
            if (table.columns[i] == column)
                return int(i);
        return -1;
    }

private:
    MdbHandle *mdb;
    const int pageSize;
    const quint64 pageCount;
    const int rowCountAt;
    const bool jet3;
    // A deque because adding an entry at the end leaves the earlier ones at their addresses; a
    // vector could move them when it grows.
    std::deque<MdbCatalogEntry> entries;  // the library keeps pointers to them

    [[noreturn]] void damaged(const Table &table)
    {
        refuse(QStringLiteral("таблица %1 повреждена").arg(table.name));
    }

    void readPage(quint32 page)
    {
        if (page >= pageCount || mdb_read_pg(mdb, page) != pageSize)
            refuse(QStringLiteral("страница %1 не читается").arg(page));
    }

    // Start and size of row on the current page, checked against the page.
    void rowBounds(const Table &table, int row, int count, int &start, int &size)
    {
        start = get16(mdb->pg_buf, rowCountAt + 2 + 2 * row) & kOffsetMask;
        // Rows are packed from the end of the page backwards: row 0 ends at the page end and each
        // later row where the one before it starts. With a 4096-byte page and offsets 4032 and
        // 3968, row 0 is bytes 4032 to 4095 and row 1 is 3968 to 4031. The entry before counts
        // even when its row is deleted, so its flags are masked off too.
        const int end = row == 0 ? pageSize
                                 : get16(mdb->pg_buf, rowCountAt + 2 + 2 * (row - 1)) & kOffsetMask;
        if (start < rowCountAt + 2 + 2 * count || end > pageSize || start >= end)
            damaged(table);
        size = end - start;
    }

    // The pages the table's usage map names, in page order; every one must be in the file.
    std::vector<quint32> dataPages(const Table &table)
    {
        const unsigned char *map = table.def->usage_map;
        const size_t size = table.def->map_sz;
        std::vector<quint32> pages;
        auto add = [&](quint64 page) {
            if (page >= pageCount)
                refuse(QStringLiteral("страница %1 таблицы %2 лежит за концом файла")
                           .arg(page)
                           .arg(table.name));
            pages.push_back(quint32(page));
        };
        if (!map || size < 1)
            damaged(table);
        // Map kind 0: a 4-byte first page number, then one bit per page from there on. With first
        // 32 and a first bitmap byte of 0x05, pages 32 and 34 belong to the table.
        if (map[0] == 0) {
            if (size < 5)
                damaged(table);
            const quint64 first = get32(map, 1);
            for (size_t bit = 0; bit < (size - 5) * 8; ++bit)
                if (map[5 + bit / 8] & (1 << (bit % 8)))
                    add(first + bit);
        } else if (map[0] == 1) {
            // Map kind 1: a list of pages that hold the bitmaps, each with a 4-byte header before
            // the bits. A 4096-byte page covers (4096 - 4) * 8 = 32736 pages, so bit 3 of the
            // bitmap with k = 1 stands for page 32739.
            const quint64 perPage = quint64(pageSize - 4) * 8;
            std::vector<unsigned char> bitmap(size_t(pageSize), 0);
            for (size_t k = 0; 1 + 4 * k + 4 <= size; ++k) {
                const quint32 mapPage = get32(map, int(1 + 4 * k));
                // A zero entry means that no page in this range is used. k still advances, so
                // later bitmaps keep their place.
                if (mapPage == 0)
                    continue;
                readPage(mapPage);
                std::memcpy(bitmap.data(), mdb->pg_buf, size_t(pageSize));
                for (quint64 bit = 0; bit < perPage; ++bit)
                    if (bitmap[4 + bit / 8] & (1 << (bit % 8)))
                        add(k * perPage + bit);
            }
        } else {
            damaged(table);
        }
        return pages;
    }

    // Cracks the row at start (size bytes) of the current page after checking
    // that its column count and variable-column table lie inside it.
    void crack(const Table &table, int start, int size, std::vector<MdbField> &fields)
    {
        const int countWidth = jet3 ? 1 : 2;
        if (size < countWidth + 1)
            damaged(table);
        // end is the row's last byte. The row begins with its column count and closes, read
        // backwards, with the null mask of one bit per column, the number of variable columns and
        // their offsets. A Jet 4 row at 4000 with 40 bytes and 10 columns ends at 4039; its mask
        // takes 4038 and 4039, and tableAt is 4036.
        const int end = start + size - 1;
        const int columns = jet3 ? mdb->pg_buf[start] : get16(mdb->pg_buf, start);
        const int maskSize = (columns + 7) / 8;
        if (table.def->num_var_cols > 0) {
            const int tableAt = jet3 ? end - maskSize : end - maskSize - 1;
            if (tableAt <= start + countWidth)
                damaged(table);
            // This count comes from the file, so the space it claims is checked next. Jet 4 needs
            // varColumns + 1 two-byte offsets, the extra one marking the end of the data: 3
            // columns take 8 bytes, which with tableAt 4036 start at 4028.
            const int varColumns =
                jet3 ? mdb->pg_buf[tableAt] : get16(mdb->pg_buf, tableAt);
            if (jet3) {
                // Jet 3 offsets are one byte wide, so a longer row also has jump bytes, one for
                // each full 256 bytes of size - 1, between the count and the offsets. A 300-byte
                // row has one.
                const int jumps = (size - 1) / 256;
                const int last = end - maskSize - jumps - 1 - varColumns;  // the eod entry
                if (last < start + countWidth)
                    damaged(table);
            } else if (tableAt - 2 * (varColumns + 1) < start + countWidth) {
                damaged(table);
            }
        } else if (maskSize >= size) {
            damaged(table);
        }
        if (mdb_crack_row(table.def.get(), start, size_t(size), fields.data()) < 0)
            damaged(table);
        // A row can hold fewer columns than the definition. With 8 columns in the row the mask is
        // one byte, so a column with col_num 9 gives 9 / 8 = 1, lies outside it and becomes Null,
        // or False for a Boolean.
        for (size_t i = 0; i < table.columns.size(); ++i) {
            const MdbField &field = fields[i];
            const MdbColumn *column = table.columns[size_t(field.colnum)];
            // A column whose bit lies past the row's mask is not in the row.
            if (column->col_num / 8 >= maskSize)
                fields[i].is_null = 1;
            if (column->col_type == MDB_BOOL || field.is_null)
                continue;
            if (field.is_null)
                continue;
            if (field.siz < 0 || field.start < start || field.start + field.siz > start + size)
                damaged(table);
        }
    }

    QString decode(const char *bytes, size_t length)
    {
        // An empty but not null QString: Qt binds a null one as SQL NULL, and this keeps a
        // zero-length text apart from a missing one.
        if (length == 0)
            return QString(QLatin1String(""));
        // Room for the worst growth: a single code-page byte can become three bytes of UTF-8. Ten
        // bytes get a buffer of 46.
        std::vector<char> text(length * 3 + 16);
        const int written = mdb_unicode2ascii(mdb, bytes, length, text.data(), text.size());
        return QString::fromUtf8(text.data(), written < 0 ? 0 : written);
    }

    // A memo value, inline or on long-value pages, read whole or refused.
    QString memo(const Table &table, MdbColumn *column, const unsigned char *field, int size)
    {
        if (size < MDB_MEMO_OVERHEAD)
            return QString(QLatin1String(""));  // a zero-length memo
        // The low 30 bits are the text's length in bytes and the top two tell where it is kept:
        // 0x8000000A is 10 bytes inline, 0x4000012C is 300 bytes in a single long-value row.
        const quint32 head = get32(field, 0);
        const quint32 length = head & 0x3fffffff;
        const quint32 kind = head >> 30;
        auto cut = [&] {
            refuse(QStringLiteral("текст столбца %1 таблицы %2 прочитан не полностью")
                       .arg(QString::fromUtf8(column->name), table.name));
        };
        if (quint64(length) > pageCount * quint64(pageSize))
            cut();
        QByteArray raw;
        if (kind == 2) {  // inline
            if (quint32(size - MDB_MEMO_OVERHEAD) < length)
                cut();
            raw = QByteArray(reinterpret_cast<const char *>(field + MDB_MEMO_OVERHEAD),
                             qsizetype(length));
        } else if (kind == 1 || kind == 0) {  // one long-value row, or a chain of them
            // Built like the pointer of a moved row: page in the upper three bytes, row in the low
            // one. It is signed for the library, hence the cast to quint32 before the shift,
            // without which a page number of 0x800000 or more would shift as a negative number.
            qint32 pointer = qint32(get32(field, 4));
            quint64 steps = 0;
            while (pointer != 0 && quint32(raw.size()) < length) {
                // The step limit ends a chain that runs in a circle: links that carry only a
                // pointer add no bytes, so the length alone would never stop it.
                if (++steps > pageCount || quint32(pointer) >> 8 >= pageCount)
                    cut();
                void *buffer = nullptr;
                int offset = 0;
                size_t rowLength = 0;
                if (mdb_find_pg_row(mdb, pointer, &buffer, &offset, &rowLength) != 0)
                    cut();
                const auto *row = static_cast<const unsigned char *>(buffer) + offset;
                // A single row is all text; a row of a chain starts with the pointer to the next
                // one, 0 at the end, and only what follows is text.
                if (kind == 1) {
                    raw.append(reinterpret_cast<const char *>(row), qsizetype(rowLength));
                    break;
                }
                if (rowLength < 4)
                    cut();
                pointer = qint32(get32(row, 0));
                raw.append(reinterpret_cast<const char *>(row + 4), qsizetype(rowLength - 4));
            }
            if (quint32(raw.size()) < length)
                cut();
            raw.truncate(qsizetype(length));
        } else {
            cut();
        }
        return decode(raw.constData(), size_t(raw.size()));
    }
};

// The value columns that the file holds; our own ordering columns are numbered here.
bool isOrderColumn(const QString &name)
{
    return name == QLatin1String("SREL_POS") || name == QLatin1String("DGR_POS");
}

// Fills the tables that shemafile defines, in its order, inside one transaction; other tables in
// the file are ignored. A refusal leaves the transaction uncommitted, and importFile then returns
// no connection, so a caller gets the whole schema or an exception.
void copyTables(Reader &reader, platform::Connection &target)
{
    const QList<QPair<QString, unsigned long>> catalogue = reader.catalogue();
    QSqlDatabase db = target.database();
    QSqlQuery query(db);
    auto fail = [&](const QSqlError &error) {
        refuse(error.databaseText().isEmpty() ? error.text() : error.databaseText());
    };
    if (!db.transaction())
        fail(db.lastError());
    for (const shemafile::TableDef &def : shemafile::tables()) {
        unsigned long page = 0;
        for (const auto &entry : catalogue)
            if (entry.first.compare(def.name, Qt::CaseInsensitive) == 0) {
                page = entry.second;
                break;
            }
        if (page == 0)
            refuse(QStringLiteral("в файле нет таблицы %1").arg(def.name));
        Reader::Table table = reader.openTable(def.name, page);

        QStringList names;
        QStringList marks;
        std::vector<MdbColumn *> columns;  // null for the ordering column
        for (const shemafile::ColumnDef &column : def.columns) {
            names << column.name;
            marks << QStringLiteral("?");
            if (isOrderColumn(column.name)) {
                columns.push_back(nullptr);
                continue;
            }
            MdbColumn *source = Reader::column(table, column.name);
            if (!source)
                refuse(QStringLiteral("в таблице %1 нет столбца %2").arg(def.name, column.name));
            columns.push_back(source);
        }
        if (!query.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(def.name, names.join(QLatin1Char(',')),
                                    marks.join(QLatin1Char(',')))))
            fail(query.lastError());
        // Numbers the live rows of this table from 1 in the file's order, so the third live row
        // gets 3 in an ordering column; the count starts again for the next table.
        qint64 position = 0;
        reader.readRows(table, [&](const std::vector<MdbField> &fields) {
            ++position;
            for (MdbColumn *column : columns) {
                if (!column) {
                    query.addBindValue(position);
                    continue;
                }
                const int index = Reader::indexOf(table, column);
                query.addBindValue(reader.value(table, column, fields[size_t(index)]));
            }
            if (!query.exec())
                fail(query.lastError());
        });
    }
    if (!db.commit())
        fail(db.lastError());
}

}  // namespace

std::shared_ptr<platform::Connection> importFile(const QString &path)
{
    const QString head = QStringLiteral("Файл ") + path +
                         QStringLiteral(" не прочитан как файл Jet (MDB): ");
    try {
        const QFileInfo info(path);
        if (!info.isFile())
            refuse(QStringLiteral("файл не найден"));
        const quint64 size = quint64(info.size());
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            refuse(file.errorString());
        // 0x15 bytes reach from the start through the version byte at 0x14; the format name takes
        // bytes 4 to 18. Looking here first gives a precise reason before the library opens the
        // file.
        const QByteArray start = file.read(0x15);
        file.close();
        if (start.size() < 0x15 || start.mid(4, 15) != "Standard Jet DB")
            refuse(QStringLiteral("нет отметки формата Jet"));
        const int version = static_cast<unsigned char>(start[0x14]);
        if (version != MDB_VER_JET3 && version != MDB_VER_JET4)
            refuse(QStringLiteral("неподдерживаемая версия формата (%1)").arg(version));
        const quint64 pageSize = version == MDB_VER_JET3 ? 2048 : 4096;
        // Three pages are the minimum because catalogue() begins at page 2: 12288 bytes for Jet 4.
        // Reader divides the size by the page size, so a remainder would be a page that is only
        // partly there.
        if (size < 3 * pageSize || size % pageSize != 0)
            refuse(QStringLiteral("размер файла (%1 байт) не кратен размеру страницы (%2 байт)")
                       .arg(size)
                       .arg(pageSize));

        Handle mdb;
        {
            // The block ends the override as soon as the file is open, so the process environment
            // is changed only around the call to mdb_open.
            CharsetEnvironment charset;
            mdb.reset(mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS));
        }
        if (!mdb)
            refuse(QStringLiteral("библиотека mdbtools не открыла файл"));
        // Later bounds use the page size from the library, while the file's size was checked with
        // the one from the header; both must agree.
        if (quint64(mdb->fmt->pg_size) != pageSize || mdb->f->db_key != 0)
            refuse(QStringLiteral("файл зашифрован или его формат не поддерживается"));

        auto connection = shemafile::createInMemory();
        Reader reader(mdb.get(), size);
        copyTables(reader, *connection);
        return connection;
    } catch (const Refusal &refusal) {
        throw AppError(Error::Provider, QStringLiteral("Jet"), head + refusal.reason);
    } catch (const AppError &error) {
        throw AppError(error.number(), error.source(), head + error.description());
    }
}

}  // namespace jetimport
