/*
 * Lays out a whole database file in memory as a list of equal-sized pages, where a page's index in
 * the list is its page number in the file. A fresh Writer first reserves the fixed pages and the
 * definition pages, so that the catalogue can name them, then packs rows onto data pages and long
 * memo values onto pages of their own. Each writeTable() call records its data pages, and the
 * usage maps are made from those records, so they come last. Rows, definitions and maps that do
 * not fit their page raise std::runtime_error.
 */
#include "jetwriter.h"

#include <QFile>
#include <QStringEncoder>

#include <cstring>
#include <stdexcept>

namespace jetwriter {

namespace {

constexpr int kCatalogueDefinitionPage = 2;
constexpr quint32 kSystemFlags = 0x80000002u;

// Writes the low 16 bits, low byte first, and drops the rest: 0x0416 becomes 16 04. The array must
// already reach at + 1, as nothing here grows it.
void put16(QByteArray &bytes, int at, quint32 value)
{
    bytes[at] = char(value & 0xff);
    bytes[at + 1] = char((value >> 8) & 0xff);
}

void put32(QByteArray &bytes, int at, quint32 value)
{
    put16(bytes, at, value & 0xffff);
    put16(bytes, at + 2, value >> 16);
}

QByteArray le16(quint32 value)
{
    QByteArray bytes(2, 0);
    put16(bytes, 0, value);
    return bytes;
}

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, 0);
    put32(bytes, 0, value);
    return bytes;
}

// RC4 applied in place; the header page's middle part is masked with it.
void rc4(const QByteArray &key, char *data, int length)
{
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xff;
        std::swap(s[i], s[j]);
    }
    // The data is XORed with a key stream, so a second run with the same key restores the original
    // bytes.
    for (int n = 0, i = 0, j = 0; n < length; ++n) {
        i = (i + 1) & 0xff;
        j = (j + s[i]) & 0xff;
        std::swap(s[i], s[j]);
        data[n] = char(static_cast<unsigned char>(data[n]) ^ s[(s[i] + s[j]) & 0xff]);
    }
}

// Bool takes no bytes in the fixed area because its value lives in the null mask. Callers tell
// fixed from variable columns by the sign, so 0 must count as fixed.
int fixedSize(Type type)
{
    switch (type) {
    case Type::Bool: return 0;
    case Type::Byte: return 1;
    case Type::Int: return 2;
    case Type::Long:
    case Type::Float: return 4;
    case Type::Double: return 8;
    default: return -1;  // variable length
    }
}

class Writer {
public:
    explicit Writer(const Options &options)
        : opt(options), jet3(options.version == Version::Jet3),
          size(pageSize(options.version)), rowCountAt(jet3 ? 8 : 12)
    {
    }

    QByteArray build(const QList<Table> &tables)
    {
        newPage();  // 0: header
        newPage();  // 1: usage maps
        newPage();  // 2: catalogue definition
        Table catalogue{QStringLiteral("MSysObjects"),
                        {{QStringLiteral("Id"), Type::Long},
                         {QStringLiteral("ParentId"), Type::Long},
                         {QStringLiteral("Name"), Type::Text, 255},
                         {QStringLiteral("Type"), Type::Int},
                         {QStringLiteral("Flags"), Type::Long},
                         {QStringLiteral("LvProp"), Type::Ole}},
                        {}};
        // The catalogue lists itself. Its flags have the top bit set, so they travel as an
        // unsigned value, and fixedValue() reads them through toLongLong() to keep the bit
        // pattern.
        catalogue.rows << Row{kCatalogueDefinitionPage, 0, catalogue.name, 1,
                              QVariant::fromValue(kSystemFlags), QVariant()};
        // Definitions first, then the catalogue's rows, then each table's data in
        // the order given, so that the last table's data ends the file.
        QList<int> definitions;
        // Definition pages are numbered before the catalogue's rows are packed, because those rows
        // hold the numbers. The first table gets page 3, the second page 4.
        for (const Table &table : tables) {
            definitions << newPage();
            if (!opt.leaveOutOfCatalogue.contains(table.name))
                catalogue.rows << Row{definitions.last(), 0, table.name, 1, 0, QVariant()};
        }
        // Call order decides the usage-map row: the catalogue takes row 0, so tables[i] gets row i
        // + 1.
        writeTable(catalogue, kCatalogueDefinitionPage, true);
        for (int i = 0; i < tables.size(); ++i)
            writeTable(tables[i], definitions[i], false);
        writeHeader();
        writeMaps();
        QByteArray file;
        for (const QByteArray &page : pages)
            file += page;
        return file;
    }

private:
    struct Placed {
        int definition;
        QList<int> dataPages;
    };

    const Options opt;
    const bool jet3;
    const int size;
    const int rowCountAt;
    QList<QByteArray> pages;
    QList<Placed> placed;

    // Appending can move the list's elements, so no reference into pages may be held across this
    // call, nor across memo() or packRow(), which can reach it.
    int newPage()
    {
        pages.append(QByteArray(size, 0));
        return int(pages.size()) - 1;
    }

    // The result's size is in bytes: Ж takes two in Jet 4 (16 04) and one in code page 1251.
    QByteArray text(const QString &value) const
    {
        if (!jet3) {
            QByteArray bytes;
            for (QChar c : value)
                bytes += le16(c.unicode());
            return bytes;
        }
        QStringEncoder encoder(("windows-" + QByteArray::number(opt.codePage)).constData());
        return encoder.encode(value);
    }

    // A page holding rows: data pages name their table, long-value pages say "LVAL".
    int newRowPage(const QByteArray &owner)
    {
        const int page = newPage();
        QByteArray &bytes = pages[page];
        bytes[0] = 0x01;
        bytes[1] = 0x01;
        bytes.replace(4, 4, owner);
        put16(bytes, rowCountAt, 0);
        put16(bytes, 2, size - rowCountAt - 2);
        return page;
    }

    // Puts row on page below the rows already there; -1 when it does not fit.
    int addRow(int page, const QByteArray &row)
    {
        QByteArray &bytes = pages[page];
        const int count = static_cast<unsigned char>(bytes[rowCountAt]) |
                          (static_cast<unsigned char>(bytes[rowCountAt + 1]) << 8);
        int lowest = size;
        // Rows fill the page from its end downwards while their offsets grow upwards, so the last
        // row has the lowest start. The mask strips the flag bits writeTable() adds to an offset.
        if (count > 0) {
            const int at = rowCountAt + 2 + 2 * (count - 1);
            lowest = (static_cast<unsigned char>(bytes[at]) |
                      (static_cast<unsigned char>(bytes[at + 1]) << 8)) & 0x1fff;
        }
        const int start = lowest - int(row.size());
        // Includes the new row's own offset slot. A 100-byte row on an empty Jet 3 page starts at
        // 1948, the slots end at 12, and 1936 bytes stay free.
        const int headerEnd = rowCountAt + 2 + 2 * (count + 1);
        if (start < headerEnd)
            return -1;
        bytes.replace(start, int(row.size()), row);
        put16(bytes, rowCountAt + 2 + 2 * count, start);
        put16(bytes, rowCountAt, count + 1);
        put16(bytes, 2, start - headerEnd);
        return count;
    }

    // The 12-byte memo field of value, with the text stored inline or on long-value pages.
    QByteArray memo(const QByteArray &value)
    {
        QByteArray field;
        // Room for one chain piece: the page less its header, the row count, one offset slot and a
        // 4-byte link, or 2032 bytes in Jet 3. A value on a single page needs no link, hence chunk
        // + 4 below.
        const int chunk = size - rowCountAt - 2 - 2 - 4;
        // The top two bits of the length tell how the value is stored: 0x80000000 inline,
        // 0x40000000 on one page, neither for a chain. An inline value must still fit the page
        // with the rest of its row.
        if (value.size() <= opt.inlineMemoLimit) {
            field = le32(0x80000000u | quint32(value.size())) + le32(0) + le32(0) + value;
        } else if (value.size() <= chunk + 4) {
            const int page = newRowPage("LVAL");
            const int row = addRow(page, value);
            field = le32(0x40000000u | quint32(value.size())) + le32(quint32(page) << 8 | row) +
                    le32(0);
        } else {
            // All pages are taken first so that each piece can carry the address of the next; 0
            // ends the chain. In Jet 3, 5000 bytes become pieces of 2032, 2032 and 936, each being
            // row 0 of its page.
            QList<int> chain;
            for (qsizetype at = 0; at < value.size(); at += chunk)
                chain << newRowPage("LVAL");
            for (int k = 0; k < chain.size(); ++k) {
                const quint32 next = k + 1 < chain.size() ? quint32(chain[k + 1]) << 8 : 0;
                addRow(chain[k], le32(next) + value.mid(qsizetype(k) * chunk, chunk));
            }
            field = le32(quint32(value.size())) + le32(quint32(chain.first()) << 8) + le32(0);
        }
        return field;
    }

    // The result must be exactly fixedSize() bytes, since the column offsets count on it. Bool
    // falls to the default and yields none.
    QByteArray fixedValue(Type type, const QVariant &value) const
    {
        switch (type) {
        case Type::Byte: return QByteArray(1, char(value.toInt()));
        case Type::Int: return le16(quint32(value.toInt()));
        case Type::Long: return le32(quint32(value.toLongLong()));
        case Type::Float: {
            const float f = value.toFloat();
            quint32 bits;
            std::memcpy(&bits, &f, 4);
            return le32(bits);
        }
        case Type::Double: {
            const double d = value.toDouble();
            quint64 bits;
            std::memcpy(&bits, &d, 8);
            return le32(quint32(bits)) + le32(quint32(bits >> 32));
        }
        default: return {};
        }
    }

    // A row is the column count, the fixed values, the variable values, a tail of offsets and the
    // null mask, where a set bit means present. Packing a long memo also adds pages.
    QByteArray packRow(const Table &table, const Row &row)
    {
        const int count = int(table.columns.size());
        QByteArray fixed;
        QByteArray nullMask((count + 7) / 8, 0);
        QList<QByteArray> variable;
        for (int i = 0; i < count; ++i) {
            const Column &column = table.columns[i];
            const QVariant value = i < row.size() ? row[i] : QVariant();
            const bool present = value.isValid() && !value.isNull();
            // For Bool the bit is the value itself, so Null and false are stored alike.
            const bool bit = column.type == Type::Bool ? present && value.toBool() : present;
            if (bit)
                nullMask[i / 8] = char(nullMask[i / 8] | (1 << (i % 8)));
            const int width = fixedSize(column.type);
            // A Null still fills its width with zeros, because the fixed columns after it are
            // found at constant offsets.
            if (width >= 0)
                fixed += present ? fixedValue(column.type, value) : QByteArray(width, 0);
            else if (!present)
                variable << QByteArray();
            else if (column.type == Type::Memo)
                variable << (value.toString().isEmpty() ? QByteArray()
                                                        : memo(text(value.toString())));
            else
                variable << text(value.toString());
        }
        const int countWidth = jet3 ? 1 : 2;
        QByteArray data = (jet3 ? QByteArray(1, char(count)) : le16(count)) + fixed;
        if (variable.isEmpty())
            return data + nullMask;
        QList<int> offsets;  // of each variable column, then the end of the data
        for (const QByteArray &value : variable) {
            offsets << int(data.size());
            data += value;
        }
        offsets << int(data.size());
        const int n = int(variable.size());
        // Offsets count from the row's start and are stored backwards, the end of the data first.
        // A Long and the text AB give offsets 6 and 10, so the tail is 10, 6, then the count 1.
        if (!jet3) {
            QByteArray tail;
            for (int i = n; i >= 0; --i)
                tail += le16(offsets[i]);
            return data + tail + le16(n) + nullMask;
        }
        // Jet 3: one-byte offsets; the jump table names, per 256-byte boundary the
        // data reaches, the first table entry at or past it, one entry per boundary.
        const int eod = offsets[n];
        // The jump table lengthens the row it describes, so the loop seeks a count that agrees
        // with the total length. With data ending at 250, five variable columns and a one-byte
        // mask, this tail is 8 bytes; one jump entry puts the last byte at 258, so jumps is 1
        // while real is 0 and a filler is added.
        const int fixedTail = 1 + n + 1 + int(nullMask.size());
        int jumps = 0;
        while ((eod + fixedTail + jumps - 1) / 256 != jumps)
            ++jumps;
        const int real = eod / 256;
        if (jumps - real > 1)
            throw std::runtime_error("row tail too long for a Jet 3 row");
        QByteArray tail;
        for (int i = n; i >= 0; --i)
            tail += char(offsets[i] & 0xff);
        if (jumps > real)
            tail += char(0xff);
        // The highest boundary goes first. With offsets 200 and 270 and the data ending at 300,
        // the entry for 256 is 1: from index 1 on, 256 is added to the stored low byte, 14 + 256 =
        // 270.
        for (int j = real - 1; j >= 0; --j) {
            int first = 0;
            while (offsets[first] < 256 * (j + 1))
                ++first;
            tail += char(first);
        }
        Q_UNUSED(countWidth);
        return data + tail + char(n) + nullMask;
    }

    QByteArray columnEntry(const Column &column, int number, int varNumber, int fixedOffset) const
    {
        const bool isFixed = fixedSize(column.type) >= 0;
        // Counted in bytes: a Text column of 150 characters has 150 in Jet 3 and 300 in Jet 4.
        // Memo and Ole columns get 0.
        const int length = column.type == Type::Text ? column.size * (jet3 ? 1 : 2)
                           : isFixed                 ? fixedSize(column.type)
                                                     : 0;
        QByteArray entry(jet3 ? 18 : 25, 0);
        entry[0] = char(column.type);
        const int base = jet3 ? 0 : 4;
        if (!jet3)
            put32(entry, 1, 1625);
        put16(entry, base + 1, number);
        put16(entry, base + 3, isFixed ? 0 : varNumber);
        put16(entry, base + 5, number);
        if (column.type == Type::Text || column.type == Type::Memo)
            put16(entry, jet3 ? 9 : 11, 0x0419);
        if (jet3 && column.type == Type::Text)
            put16(entry, 11, opt.codePage);
        entry[jet3 ? 13 : 15] = char(isFixed ? 0x03 : 0x02);
        put16(entry, jet3 ? 14 : 21, isFixed ? fixedOffset : 0);
        put16(entry, jet3 ? 16 : 23, length);
        return entry;
    }

    void writeTable(const Table &table, int definition, bool system)
    {
        Placed where{definition, {}};
        int dataPage = -1;
        const QByteArray owner = le32(quint32(definition));
        auto place = [&](const QByteArray &packed, int flags) {
            // Only the newest page is tried. A failure on a fresh page means the row cannot fit at
            // all.
            int row = dataPage < 0 ? -1 : addRow(dataPage, packed);
            if (row < 0) {
                dataPage = newRowPage(owner);
                where.dataPages << dataPage;
                row = addRow(dataPage, packed);
                if (row < 0)
                    throw std::runtime_error("row larger than a page");
            }
            QByteArray &bytes = pages[dataPage];
            const int at = rowCountAt + 2 + 2 * row;
            put16(bytes, at, (static_cast<unsigned char>(bytes[at]) |
                              (static_cast<unsigned char>(bytes[at + 1]) << 8)) | flags);
            return QPair<int, int>(dataPage, row);
        };
        // Deleted rows carry both flags; a moved row leaves a pointer (overflow flag)
        // and is itself hidden from page scans (deleted flag).
        QList<QPair<QPair<int, int>, int>> pointers;  // pointer row, index of the moved row
        for (int i = 0; i < table.rows.size(); ++i) {
            // The four zero bytes reserve room for the target's address, patched in below once the
            // moved row has been placed.
            if (table.moved.contains(i))
                pointers.append({place(QByteArray(4, 0), 0x4000), i});
            else
                place(packRow(table, table.rows[i]), table.deleted.contains(i) ? 0xc000 : 0);
        }
        if (!pointers.isEmpty())
            dataPage = -1;  // the moved rows go to a page of their own
        for (const auto &pointer : pointers) {
            const QPair<int, int> target = place(packRow(table, table.rows[pointer.second]), 0x8000);
            QByteArray &bytes = pages[pointer.first.first];
            const int at = rowCountAt + 2 + 2 * pointer.first.second;
            const int start = (static_cast<unsigned char>(bytes[at]) |
                               (static_cast<unsigned char>(bytes[at + 1]) << 8)) & 0x1fff;
            put32(bytes, start, quint32(target.first) << 8 | quint32(target.second));
        }
        placed << where;
        const int mapRow = int(placed.size()) - 1;

        QByteArray &page = pages[definition];
        page[0] = 0x02;
        page[1] = 0x01;
        if (jet3) {
            page[2] = 'V';
            page[3] = 'C';
        }
        const int top = jet3 ? 8 : 12;  // num_rows follows tdef_len (and Jet 4's tag)
        if (!jet3)
            put32(page, 12, 1625);
        // Each index in deleted is taken off the count, so it must appear there once. A moved row
        // counts once, its pointer not being extra.
        put32(page, top + 4, quint32(table.rows.size() - table.deleted.size()));
        const int typeAt = jet3 ? 20 : 40;
        int varCount = 0;
        for (const Column &column : table.columns)
            varCount += fixedSize(column.type) < 0;
        page[typeAt] = char(system ? 0x53 : 0x4e);
        put16(page, typeAt + 1, quint32(table.columns.size()));
        put16(page, typeAt + 3, quint32(varCount));
        put16(page, typeAt + 5, quint32(table.columns.size()));
        // The page number sits above the low byte and the row in it: map row 5 gives 0x105.
        const quint32 mapPointer = (1u << 8) | quint32(mapRow);
        put32(page, typeAt + 15, mapPointer);
        put32(page, typeAt + 19, mapPointer);
        QByteArray body;
        int var = 0;
        int fixedOffset = 0;
        // The two counters advance as packRow() lays out values, variable columns by number and
        // fixed ones by byte offset, so both must walk the columns in the same order.
        for (int i = 0; i < table.columns.size(); ++i) {
            const Column &column = table.columns[i];
            body += columnEntry(column, i, var, fixedOffset);
            if (fixedSize(column.type) < 0)
                ++var;
            else
                fixedOffset += fixedSize(column.type);
        }
        for (const Column &column : table.columns) {
            const QByteArray name = text(column.name);
            body += jet3 ? QByteArray(1, char(name.size())) : le16(quint32(name.size()));
            body += name;
        }
        body += le16(0xffff);
        const int start = typeAt + 23;
        if (start + body.size() > size)
            throw std::runtime_error("table definition larger than a page");
        page.replace(start, int(body.size()), body);
        put32(page, 8, quint32(start + body.size()));
        if (!jet3)
            put16(page, 2, quint32(size - (start + body.size()) - 8));
    }

    void writeHeader()
    {
        QByteArray &page = pages[0];
        page[0] = 0x00;
        page[1] = 0x01;
        page.replace(4, 15, "Standard Jet DB");
        page[0x14] = char(jet3 ? 0 : 1);
        if (jet3)
            put16(page, 0x3a, 0x0419);
        else
            put16(page, 0x6e, 0x0419);
        put16(page, 0x3c, quint32(opt.codePage));
        put32(page, 0x3e, 0);  // no database key: pages are not masked
        // Masking runs last because the fields from 0x18 on are written in clear above. The format
        // name and the version byte at 0x14 lie before that range, so they can be read without
        // unmasking.
        rc4(QByteArray::fromHex("c7da396b"), page.data() + 0x18, jet3 ? 126 : 128);
    }

    // Page 1 holds one type-0 usage map per table (row i for table i).
    void writeMaps()
    {
        // Five leading bytes stay zero, then comes one bit per page, counted from page 0: data
        // page 10 sets bit 2 of byte 6. That covers 984 pages in Jet 3 and 472 in Jet 4.
        const int mapSize = jet3 ? 128 : 64;
        const int mapPage = 1;
        QByteArray &page = pages[mapPage];
        page[0] = 0x01;
        page[1] = 0x01;
        put16(page, rowCountAt, 0);
        for (const Placed &table : placed) {
            QByteArray map(mapSize, 0);
            for (int data : table.dataPages) {
                if (5 + data / 8 >= mapSize)
                    throw std::runtime_error("file too large for a type-0 usage map");
                map[5 + data / 8] = char(map[5 + data / 8] | (1 << (data % 8)));
            }
            // The page takes 15 maps in Jet 3 and 61 in Jet 4, the catalogue's included.
            if (addRow(mapPage, map) < 0)
                throw std::runtime_error("too many tables for the usage-map page");
        }
    }
};

}  // namespace

int pageSize(Version version)
{
    return version == Version::Jet3 ? 2048 : 4096;
}

QByteArray build(const QList<Table> &tables, const Options &options)
{
    return Writer(options).build(tables);
}

bool writeFile(const QString &path, const QList<Table> &tables, const Options &options)
{
    // Built before the file is opened, so an exception from build() leaves an existing file
    // untouched.
    const QByteArray bytes = build(tables, options);
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

}  // namespace jetwriter
