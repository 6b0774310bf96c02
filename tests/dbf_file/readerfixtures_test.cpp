// DBF files as other programs write them: each row is a tiny file, the field names
// and first-record values the reader must give, and the same values (with the same
// types) through the folder connection; or the message a file must be refused with.
#include "dbffixtures.h"
#include "testutil.h"

#include "platform/apperror.h"
#include "dbf/dbffile.h"
#include "dbf/dbffolderconnection.h"
#include "platform/recordset.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::AppError;
using platform::DbfField;
using platform::DbfFile;
using namespace dbffix;

namespace {

// Values from DbfFile and from the recordset both go through here, so one expected string such as
// "i:7" or "d:5" checks the value and its type on either path.
QString typed(const QVariant &v)
{
    return typedCell(v);
}

// Builds the 8 bytes of a 'T' field: the Julian day number, then the milliseconds since midnight,
// each as four little-endian bytes.
QByteArray stamp(const QDate &date, quint32 ms)
{
    return le32(quint32(date.toJulianDay())) + le32(ms);
}

// The bytes are taken by value, so a shared table such as plain can be the base of several rows
// and stays unchanged itself.
QByteArray withByte(QByteArray bytes, int at, char value)
{
    bytes[at] = value;
    return bytes;
}

int headerLengthOf(const QByteArray &table)
{
    // The length is stored low byte first. The quint8 casts matter where char is signed: the low
    // byte of 161 is 0xA1, which would otherwise widen to a negative number and spoil the sum.
    return quint8(table[8]) | quint8(table[9]) << 8;
}

// The table with its header length stated as by more (or fewer) bytes.
QByteArray withHeaderLength(QByteArray table, int by)
{
    // Only the stated length changes and no byte moves, so a reader that trusts it looks for the
    // first record by bytes too late or too early. For a header that really grows, use
    // withHeaderPadding.
    const int length = headerLengthOf(table) + by;
    table[8] = char(length & 0xFF);
    table[9] = char(length >> 8);
    return table;
}

// The table with padding inserted at the end of its header, and counted in its length.
QByteArray withHeaderPadding(QByteArray table, const QByteArray &padding)
{
    const int length = headerLengthOf(table);
    // The insertion point is the first byte after the header, so the records move up whole. Bytes
    // 8-9 lie before it and still hold the old length, to which the next line adds the size of the
    // padding.
    table.insert(length, padding);
    return withHeaderLength(table, int(padding.size()));
}

// One row of the table below. With error set, fields and values stay empty and are not looked at;
// with error null, the file must open and give both lists exactly.
struct Case {
    const char *name;
    QByteArray file;
    QStringList fields;  // expected names
    QStringList values;  // expected first record, typed
    const char *error;   // expected part of the refusal, or nullptr
    // Must not be null, as the test looks at its first character. The default lets a row end at
    // error and means that no warning may be given. The text is what follows the "Файл <path>: "
    // prefix.
    const char *warning = "";
};

TEST(DbfReaderFixtures, FilesOfOtherProgramsReadRightOrAreRefusedClearly)
{
    const QDate day(2024, 3, 5);
    const QByteArray plain = rawTable(0x03, {field("A", 'C', 3)}, {QByteArray("abc")});
    // dBASE II: 16-byte descriptors from byte 8, no header length at 8-9.
    QByteArray dbase2(521, '\0');
    // The same version byte as in the "FoxBASE is read" row, which must open. The two files differ
    // in layout, so the version byte alone cannot decide the refusal.
    dbase2[0] = 0x02;
    dbase2[1] = 1;
    dbase2.replace(8, 4, QByteArray("NAME"));
    // Within the 16-byte descriptor that starts at byte 8, the type is at offset 11 and the length
    // at offset 12. The end mark then follows the only descriptor, at byte 8 + 16 = 24.
    dbase2[8 + 11] = 'C';
    dbase2[8 + 12] = 10;
    dbase2[8 + 16] = 0x0D;
    // 66 zeros and "1.5" make 69 characters. The digits that count come last, so a reader that cut
    // the text at 63 would get 0 and not 1.5.
    const QByteArray wideNumber = QByteArray(66, '0') + QByteArray("1.5");
    // Datetimes are expected rounded to the whole second, with a carry into the date: 17:13:04.999
    // gives 17:13:05.000, and 300 ms before midnight gives 00:00:00.000 of the next day. A 'Y'
    // field holds ten-thousandths, so 50000 reads as 5. N with decimals, F and Y stay "d:" even
    // for whole numbers, while N without decimals gives "i:".
    const QVector<Case> cases = {
        {"datetime a millisecond short of the second",
         rawTable(0x30, {field("T", 'T', 8), field("U", 'T', 8)},
                  {stamp(day, 17 * 3600000 + 13 * 60000 + 4999)
                   + stamp(day, 86400000 - 300)}),
         {"T", "U"},
         {"dt:2024-03-05 17:13:05.000", "dt:2024-03-06 00:00:00.000"},
         nullptr},
        {"nullable flag without _NullFlags",
         rawTable(0x30, {field("NAME", 'C', 4, 0, true), field("N", 'N', 3, 0, true)},
                  {QByteArray("ab    7")}),
         {"NAME", "N"},
         {"s:ab", "i:7"},
         nullptr},
        {"two fields of one name",
         rawTable(0x03, {field("POINT_ID", 'N', 3), field("POINT_ID", 'N', 3),
                         field("POINT_ID_2", 'C', 1)},
                  {QByteArray("  1  2x")}),
         {"POINT_ID", "POINT_ID_3", "POINT_ID_2"},
         {"i:1", "i:2", "s:x"},
         nullptr},
        {"field name in CP866 ending in 0xA0",
         rawTable(0x03, {field("\x88\x8C\xA0", 'C', 2)}, {QByteArray("\xAF\xE0")}, 0x65),
         {QStringLiteral("ИМа")},
         {QStringLiteral("s:пр")},
         nullptr},
        {"mark 0xF0 with UTF-8 text",
         rawTable(0x03, {field("A", 'C', 12)}, {QStringLiteral("Привет").toUtf8()}, 0xF0),
         {"A"},
         {QStringLiteral("s:Привет")},
         nullptr},
        {"mark 0xF0 with text that is not UTF-8",
         rawTable(0x03, {field("A", 'C', 3)}, {QByteArray("\xCF\xF0\xE8")}, 0xF0),
         {"A"},
         {QStringLiteral("s:При")},
         nullptr,
         "неизвестная кодовая страница (байт 29 = 0xf0), текст прочитан как CP1251"},
        {"unknown mark",
         rawTable(0x03, {field("A", 'C', 3)}, {QByteArray("\xCF\xF0\xE8")}, 0x7B),
         {"A"},
         {QStringLiteral("s:При")},
         nullptr,
         "неизвестная кодовая страница (байт 29 = 0x7b), текст прочитан как CP1251"},
        {"whole numbers in N(x,d), F and Y",
         rawTable(0x30, {field("N", 'N', 6, 2), field("F", 'F', 6, 1), field("Y", 'Y', 8),
                         field("M", 'N', 4)},
                  {QByteArray("  5.00   7.0") + le32(50000) + le32(0) + QByteArray("  -3")}),
         {"N", "F", "Y", "M"},
         {"d:5", "d:7", "d:5", "i:-3"},
         nullptr},
        {"numeric field wider than 63 characters",
         rawTable(0x03, {field("W", 'N', int(wideNumber.size()), 1)}, {wideNumber}),
         {"W"},
         {"d:1.5"},
         nullptr},
        {"blank and '?' logicals",
         rawTable(0x03, {field("L", 'L', 1), field("Q", 'L', 1), field("T", 'L', 1)},
                  {QByteArray(" ?T")}),
         {"L", "Q", "T"},
         {"b:0", "b:0", "b:1"},
         nullptr},
        {"dBASE 7", withByte(plain, 0, 0x04), {}, {},
         "неподдерживаемый формат dBASE 7 (байт версии 0x04)"},
        {"dBASE 7 with memo", withByte(plain, 0, char(0x8C)), {}, {},
         "неподдерживаемый формат dBASE 7 (байт версии 0x8c)"},
        {"dBASE II", dbase2, {}, {}, "неподдерживаемый формат dBASE II (байт версии 0x02)"},
        {"FoxBASE is read", withByte(plain, 0, 0x02), {"A"}, {"s:abc"}, nullptr},
        {"unknown field type", rawTable(0x03, {field("AB", 'X', 3)}, {QByteArray("abc")}),
         {}, {}, "поле AB имеет неизвестный тип (байт 0x58)"},
        {"field type that is a digit", rawTable(0x03, {field("AB", '1', 3)}, {QByteArray("abc")}),
         {}, {}, "поле AB имеет неизвестный тип (байт 0x31)"},
        {"header padded with a NUL after the end mark",
         withHeaderPadding(rawTable(0x03, {field("N", 'N', 4, 1), field("A", 'C', 2)},
                                    {QByteArray(" 1.5ab")}),
                           QByteArray(1, '\0')),
         {"N", "A"},
         {"d:1.5", "s:ab"},
         nullptr},
        {"header padded to a round length",
         withHeaderPadding(rawTable(0x03, {field("N", 'N', 4, 1)}, {QByteArray(" 1.5")}),
                           QByteArray(159, '\0')),
         {"N"},
         {"d:1.5"},
         nullptr},
        {"Visual FoxPro backlink naming its database",
         [] {
             QByteArray table = rawTable(0x30, {field("N", 'N', 4, 1)}, {QByteArray(" 1.5")});
             // The area after the end mark starts at 32 + 32 + 1 = 65: file header, one
             // descriptor, end mark. Nine bytes are replaced by the nine of the path, so the
             // record stays where the header length says.
             table.replace(32 + 32 + 1, 9, QByteArray("..\\db.dbc"));
             return table;
         }(),
         {"N"},
         {"d:1.5"},
         nullptr},
        {"_NullFlags too short",
         rawTable(0x30, {field("A", 'C', 1, 0, true), field("B", 'C', 1, 0, true),
                         field("C", 'C', 1, 0, true), field("D", 'C', 1, 0, true),
                         field("E", 'C', 1, 0, true), field("F", 'C', 1, 0, true),
                         field("G", 'C', 1, 0, true), field("H", 'C', 1, 0, true),
                         field("I", 'C', 1, 0, true), field("_NullFlags", '0', 1)},
                  {QByteArray("abcdefghi") + QByteArray(1, '\0')}),
         {}, {}, "поле _NullFlags короче нужного"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row, so the connection finds just this one table, under the name
        // t. It is deleted at the end of the iteration, after file, which is declared later and so
        // destroyed first.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.dbf"));
        writeFile(path, c.file);
        DbfFile file;
        if (c.error) {
            try {
                file.open(path);
                // Reached only when open did not throw. ADD_FAILURE records the failure and goes
                // on, so the folder connection is still checked.
                ADD_FAILURE() << "opened";
            } catch (const AppError &e) {
                EXPECT_TRUE(e.description().contains(QDir::toNativeSeparators(path)))
                    << e.what();
                EXPECT_TRUE(e.description().contains(QString::fromUtf8(c.error))) << e.what();
                // A file of an unsupported format is not a damaged one, and the message must not
                // say so. Rows whose expected text has no "формат", such as the unknown field
                // type, are not held to this.
                EXPECT_FALSE(e.description().contains(QStringLiteral("повреждён"))
                             && QString::fromUtf8(c.error).contains(QStringLiteral("формат")))
                    << e.what();
            }
            platform::DbfFolderConnection cnn(dir.path());
            // Only the exception type is checked here. The connection is made outside the macro,
            // so the refusal has to come from opening the recordset.
            EXPECT_THROW(cnn.openRecordset(QStringLiteral("SELECT * FROM t")), AppError);
            continue;
        }
        try {
            file.open(path);
        } catch (const AppError &e) {
            // A file that should open but does not is recorded as a failure, and the loop goes on,
            // so one bad row does not hide the results of the rest.
            ADD_FAILURE() << e.what();
            continue;
        }
        QStringList names;
        for (const DbfField &f : file.fields())
            names << f.name;
        // Repeated names must come out distinct, without taking a name that another field already
        // has: the second POINT_ID becomes POINT_ID_3 because a later field is called POINT_ID_2.
        EXPECT_EQ(names, c.fields);
        QStringList values;
        for (const QVariant &v : file.record(0))
            values << typed(v);
        // Comparing the lists also checks the number of values, so a missing or an extra field
        // fails too.
        EXPECT_EQ(values, c.values);
        // True when the warning text is not empty. The warning is compared whole, path included,
        // while a refusal above is only searched for its part.
        if (*c.warning) {
            EXPECT_EQ(file.warning(), QStringLiteral("Файл %1: ").arg(QDir::toNativeSeparators(path))
                                          + QString::fromUtf8(c.warning));
        } else {
            // This also covers mark 0xF0 over valid UTF-8, which is to be read without a word; the
            // same mark over bytes that are not UTF-8 must warn.
            EXPECT_TRUE(file.warning().isEmpty()) << file.warning().toStdString();
        }

        platform::DbfFolderConnection cnn(dir.path());
        try {
            auto rs = cnn.openRecordset(QStringLiteral("SELECT * FROM t"));
            // A fatal check, because the values below need a current row. On failure it leaves the
            // whole test, so later rows do not run.
            ASSERT_FALSE(rs->eof());
            QStringList names2, values2;
            for (int i = 0; i < rs->fieldCount(); ++i) {
                names2 << rs->fieldName(i);
                values2 << typed(rs->value(i));
            }
            EXPECT_EQ(names2, c.fields);
            EXPECT_EQ(values2, c.values);
            const QStringList warnings = cnn.takeWarnings();
            // The connection passes on the one warning of the file, or none. Its text is checked
            // above on DbfFile, here only the number.
            EXPECT_EQ(warnings.size(), *c.warning ? 1 : 0);
            // Taking the warnings must also clear them, otherwise a second call would report the
            // same file again.
            EXPECT_TRUE(cnn.takeWarnings().isEmpty());
        } catch (const AppError &e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// A header whose length does not end at the field descriptors' end mark (a byte
// more or less, or no end mark), whose records do not end where the file's data
// ends (at its 0x1A end mark), or a record whose deleted flag is none of ' ', '*'
// and NUL, would shift every value or hide a record: the file is refused, naming
// the header, read whole, read blockwise or through the folder connection, also
// when the records' deleted flags are NUL.
TEST(DbfReaderFixtures, DamagedHeadersAndDeletedFlagsAreRefused)
{
    // CODE C(10) right-aligned, so that a record a byte late still starts with a blank.
    const QVector<DbfField> fields = {field("CODE", 'C', 10), field("NAME", 'C', 10),
                                      field("SUMMA", 'N', 6, 2), field("DAT", 'D', 8)};
    // Each record is 1 + 10 + 10 + 6 + 8 = 35 bytes, the deleted flag first. The escaped bytes are
    // "Имя" in CP1251.
    const QVector<QByteArray> records = {
        QByteArray("         1\xc8\xec\xff 1     ") + "  1.50" + "20240131",
        QByteArray("         2\xc8\xec\xff 2     ") + " 12.00" + "20240229"};
    // Layout that the offsets below rely on: end mark of the descriptors at 160, records at 161
    // and 196, the 0x1A at 231, 232 bytes in all.
    const QByteArray table = rawTable(0x03, fields, records);
    const int end = 32 + 4 * 32;  // the end mark
    // Fatal, because the damaged copies and the numbers in the expected messages are worked out
    // from this length.
    ASSERT_EQ(headerLengthOf(table), end + 1);
    QByteArray noEndMark = withByte(table, end, '\0');
    // The deleted flag of the second record, at 161 + 35 = 196. The message counts records from 1,
    // so it names record 2.
    QByteArray badFlag = withByte(table, end + 1 + 35, 'X');
    // With version 0x30 the reader expects 263 more bytes after the end mark, so the header should
    // end at 161 + 263 = 424 and not at 161.
    QByteArray vfp = withByte(table, 0, 0x30);
    // Records whose deleted flag is NUL, as some writers leave it.
    QByteArray nulFlags = withByte(withByte(table, end + 1, '\0'), end + 1 + 35, '\0');
    // Built on NUL flags, so the uncounted record starts with a NUL, as padding would. The data
    // after that flag is what tells it from a harmless tail.
    QByteArray countOneLess = nulFlags;
    countOneLess[4] = 1;
    // The header is stated as 162 bytes, so it takes in the NUL flag of record 1, which looks like
    // header padding. With the 0x1A gone too, 231 - 162 = 69 bytes remain, one short of two
    // records, hence "вмещает 1".
    QByteArray noFileEnd = withHeaderLength(nulFlags, 1);
    noFileEnd.chop(1);
    // Rows with a longer header over NUL flags need the check on the end of the data: 162 + 2 * 35
    // = 232, but the data ends at 231. Over blank flags the extra byte is a space, not padding,
    // and the header check itself refuses it. With 31 bytes less, 130 remain, room for three
    // descriptors, so the end mark is looked for at 32 + 3 * 32 = 128.
    const struct {
        const char *name;
        QByteArray file;
        const char *refusal;
    } cases[] = {
        {"header length a byte more", withHeaderLength(table, 1),
         "длина заголовка 162 не согласуется с концом описания полей (161)"},
        {"header length a byte less", withHeaderLength(table, -1),
         "длина заголовка 160 не согласуется с концом описания полей (161)"},
        {"header length 31 bytes less", withHeaderLength(table, -31),
         "нет байта 0x0D в конце описания полей (позиция 128)"},
        {"no end mark", noEndMark, "нет байта 0x0D в конце описания полей (позиция 160)"},
        {"Visual FoxPro without its backlink area", vfp,
         "длина заголовка 161 не согласуется с концом описания полей (424)"},
        {"bad deleted flag", badFlag, "неверный признак удаления записи 2 (байт 0x58)"},
        {"deleted flag 0x01", withByte(table, end + 1, '\x01'),
         "неверный признак удаления записи 1 (байт 0x01)"},
        // The records must end where the data ends: at the 0x1A end mark.
        {"header a byte more over NUL flags", withHeaderLength(nulFlags, 1),
         "заголовок не согласуется с концом данных: 2 записей по 35 байт после заголовка "
         "длиной 162 кончаются на байте 232, а данные файла - на байте 231"},
        {"header a byte more over NUL flags, no end mark", noFileEnd,
         "записей в заголовке 2, а файл вмещает 1"},
        {"header a record more with a count one less", withHeaderLength(countOneLess, 35),
         "длина заголовка 196 не согласуется с концом описания полей (161)"},
        // A tail holding a whole record: the count is short of the records present.
        {"count one less", countOneLess, "записей в заголовке 1, а в файле целых записей 2"},
        {"count one less, no end mark", countOneLess.chopped(1),
         "записей в заголовке 1, а в файле целых записей 2"},
        {"count one less, then end marks", countOneLess + QByteArray("\x1a\x1a"),
         "записей в заголовке 1, а в файле целых записей 2"},
        {"count two less over NULs", withByte(nulFlags, 4, '\0'),
         "записей в заголовке 0, а в файле целых записей 2"},
        {"a record after the end mark", table + table.mid(end + 1, 35),
         "записей в заголовке 2, а в файле целых записей 3"},
        {"a file shorter than its count", withByte(table, 4, 3),
         "записей в заголовке 3, а файл вмещает 2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.dbf"));
        writeFile(path, c.file);
        // The whole message is compared, so a damaged file must be refused in the same words on
        // all three ways of reading.
        const QString message = QStringLiteral("Файл %1 повреждён: %2")
                                    .arg(QDir::toNativeSeparators(path), QString::fromUtf8(c.refusal));
        // Runs one way of reading and expects it to throw. The how text tells in a failure which
        // way it was, as the three share one trace name.
        auto expectRefused = [&](const char *how, auto read) {
            try {
                read();
                ADD_FAILURE() << how << ": read";
            } catch (const AppError &e) {
                EXPECT_EQ(e.description(), message) << how;
            }
        };
        expectRefused("open", [&] {
            DbfFile file;
            file.open(path);
        });
        expectRefused("openForReading", [&] {
            DbfFile file;
            file.openForReading(path);
            // Reading blockwise may come upon the damage only at the record that holds it, so the
            // refusal may come from openForReading or from any of these reads.
            for (quint32 r = 0; r < file.recordCount(); ++r)
                file.record(r);
        });
        expectRefused("folder", [&] {
            platform::DbfFolderConnection cnn(dir.path());
            cnn.openRecordset(QStringLiteral("SELECT * FROM t"));
        });
    }
    // the undamaged table, with NUL flags, and without its end mark
    QByteArray noEndMarkAtAll = table;
    noEndMarkAtAll.chop(1);
    for (const QByteArray &undamaged : {table, nulFlags, noEndMarkAtAll}) {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("t.dbf")), undamaged);
        DbfFile file;
        file.open(dir.filePath(QStringLiteral("t.dbf")));
        QStringList values;
        // The second record is used because a wrong header or record length would show in it, and
        // record numbers start at 0 here.
        for (const QVariant &v : file.record(1))
            values << typed(v);
        EXPECT_EQ(values, (QStringList{QStringLiteral("s:         2"), QStringLiteral("s:Имя 2"),
                                       "d:12", "date:2024-02-29"}));
    }
    // A last byte 0x1A that is a binary value, not an end mark.
    QByteArray binaryEnd = rawTable(0x30, {field("N", 'I', 4)}, {le32(0x1A000000)});
    // Removes the file's own end mark. The last byte left is the high byte of the little-endian
    // 0x1A000000, so a reader that took it for an end mark would find the record a byte short.
    binaryEnd.chop(1);
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("b.dbf")), binaryEnd);
    DbfFile file;
    file.open(dir.filePath(QStringLiteral("b.dbf")));
    // 0x1A000000 is 26 * 16777216 = 436207616, so all four bytes were read.
    EXPECT_EQ(typed(file.record(0).value(0)), QStringLiteral("i:436207616"));
}

// What viewers and old writers leave after the counted records, and as header
// padding, is read as FoxPro reads it: every record, nothing more, whether the file
// is read whole, blockwise or through the folder connection.
TEST(DbfReaderFixtures, HarmlessTailsAreReadWithEveryRecord)
{
    const QVector<DbfField> fields = {field("CODE", 'C', 10), field("SUMMA", 'N', 6, 2)};
    const QVector<QByteArray> records = {QByteArray("         1") + "  1.50",
                                         QByteArray("         2") + " 12.00"};
    const QByteArray table = rawTable(0x03, fields, records);  // ends in one end mark
    const QByteArray noMark = table.chopped(1);
    const QByteArray empty = rawTable(0x03, fields, {});
    // A record is 1 + 10 + 6 = 17 bytes, so 16 stray bytes cannot be one, nor can the end mark
    // followed by 16 bytes, though that makes 17. The 40 NULs could hold two records by length but
    // carry no data. The padding with 0x1A and NUL gives its size, since a plain literal would end
    // at the NUL.
    const struct {
        const char *name;
        QByteArray file;
        int records;
    } cases[] = {
        {"no end mark", noMark, 2},
        {"a stray byte where the end mark belongs", noMark + "x", 2},
        {"a stray byte after the end mark", table + "x", 2},
        {"two end marks", table + "\x1a", 2},
        {"NUL padding after the end mark", table + QByteArray(100, '\0'), 2},
        {"NULs and end marks without an end mark first", noMark + QByteArray(40, '\0') + "\x1a\x1a", 2},
        {"a tail a byte short of a record", table + QByteArray(16, 'z'), 2},
        {"a tail a byte short of a record, no end mark", noMark + QByteArray(16, 'z'), 2},
        {"header padded with 0x0D", withHeaderPadding(table, "\x0d"), 2},
        {"header padded with 0x1A and NUL", withHeaderPadding(table, QByteArray("\x1a\0", 2)), 2},
        {"empty table whose header counts its end mark", withHeaderLength(empty, 1), 0},
        {"empty table with end marks after its header", empty + "\x1a\x1a", 0},
    };
    // The last counted record is the one compared, as a wrong start or a tail taken for data would
    // show there.
    const QStringList last = {QStringLiteral("s:         2"), QStringLiteral("d:12")};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.dbf"));
        writeFile(path, c.file);
        try {
            DbfFile whole;
            whole.open(path);
            // Fatal, because the number of the last record below is taken from the expected count.
            ASSERT_EQ(whole.recordCount(), quint32(c.records));
            DbfFile blockwise;
            blockwise.openForReading(path);
            ASSERT_EQ(blockwise.recordCount(), quint32(c.records));
            // An empty table has no last record: records - 1 would wrap to a huge unsigned number.
            if (c.records > 0) {
                for (const DbfFile *file : {&whole, &blockwise}) {
                    QStringList values;
                    for (const QVariant &v : file->record(quint32(c.records - 1)))
                        values << typed(v);
                    EXPECT_EQ(values, last);
                }
            }
            platform::DbfFolderConnection cnn(dir.path());
            // Asking for the sum makes the query use a field and not just the count. COUNT(*)
            // gives one row even for an empty table, so value(0) can be read without a check of
            // eof. The query names the field in lower case, the file in upper case.
            auto rs = cnn.openRecordset(QStringLiteral("SELECT COUNT(*) AS n, SUM(summa) AS s FROM t"));
            EXPECT_EQ(rs->value(0).toInt(), c.records);
        } catch (const AppError &e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// Values written through the writer for types it used to refuse, and empty values of
// memo fields, read back the same.
TEST(DbfReaderFixtures, VisualFoxProBinaryTypesAreWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("v.dbf"));
    // Only N is nullable. The second row leaves Y, B and T empty without a null flag to say so,
    // which is why its expected values differ by type.
    writeTable(path,
               {field("Y", 'Y', 8), field("B", 'B', 8), field("T", 'T', 8),
                field("N", 'C', 2, 0, true)},
               {{12.3456, 2.5, QStringLiteral("2010-03-28 02:30:00"), QVariant()},
                {QVariant(), QVariant(), QVariant(), QStringLiteral("x")}},
               0xC9, 0x30);
    DbfFile file;
    file.open(path);
    QStringList first, second;
    for (const QVariant &v : file.record(0))
        first << typed(v);
    for (const QVariant &v : file.record(1))
        second << typed(v);
    // Four decimals are what a 'Y' field can keep, so 12.3456 must come back whole. The datetime
    // given as text returns as a datetime.
    EXPECT_EQ(first, (QStringList{"d:12.3456", "d:2.5", "dt:2010-03-28 02:30:00.000",
                                  "null"}));
    // Empty Y and B fields have no way to say "no value" and read as 0, while an empty T reads as
    // null. In the nullable N, null and "x" stay apart.
    EXPECT_EQ(second, (QStringList{"d:0", "d:0", "null", "s:x"}));
}

}  // namespace

// A Visual FoxPro table whose writer left NUL as the deleted flag of its records
// (as some public test files do): the records are not deleted and are read,
// whole, blockwise and through the folder connection; a '*' beside them still
// marks a deleted record.
TEST(DbfReaderFixtures, NulDeletedFlagsReadAsRecordsNotDeleted)
{
    const QVector<DbfField> fields = {field("ID", 'C', 4), field("NAME", 'C', 8)};
    const QVector<QByteArray> records = {QByteArray("0001\xcc\xe0\xe7\xee\xe2\xe8\xff "),
                                         QByteArray("0002Warszawa"), QByteArray("0003deleted ")};
    QByteArray table = rawTable(0x30, fields, records);
    // Taken from the table and not worked out from the descriptors, since a 0x30 header has a
    // further area after its end mark.
    const int first = headerLengthOf(table);
    const int length = 1 + 4 + 8;
    // Flags are the first byte of each 13-byte record, at first, first + 13 and first + 26. The
    // first two become NUL and the third '*'.
    table[first] = '\0';
    table[first + length] = '\0';
    table[first + 2 * length] = '*';
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mazovia.dbf"));
    writeFile(path, table);

    // The blank that fills NAME to 8 bytes is expected to be gone, and the record marked '*' is
    // not in the list.
    const QStringList expected = {QStringLiteral("0001|Мазовия"), QStringLiteral("0002|Warszawa")};
    auto rowText = [](const QVariantList &values) {
        return values.at(0).toString() + QLatin1Char('|') + values.at(1).toString();
    };
    for (const bool blockwise : {false, true}) {
        SCOPED_TRACE(blockwise ? "blockwise" : "whole");
        DbfFile file;
        if (blockwise)
            file.openForReading(path);
        else
            file.open(path);
        QStringList read;
        for (quint32 r = 0; r < file.recordCount(); ++r)
            if (!file.isDeleted(r))
                read << rowText(file.record(r));
        EXPECT_EQ(read, expected);
    }
    platform::DbfFolderConnection cnn(dir.path());
    // The table name is the file name without its extension. ORDER BY fixes the order, so the
    // lists can be compared as they are.
    auto rs = cnn.openRecordset(QStringLiteral("SELECT id, name FROM mazovia ORDER BY id"));
    QStringList read;
    for (; !rs->eof(); rs->moveNext())
        read << rs->value(0).toString() + QLatin1Char('|') + rs->value(1).toString();
    EXPECT_EQ(read, expected);
}
