// The DBF reader and writer: types, code pages, memo files, VFP null flags, the
// deleted flag, header upkeep and damaged files.
#include "dbffixtures.h"
#include "testutil.h"

#include "platform/apperror.h"
#include "dbf/dbffile.h"
#include "dbf/dbffolderconnection.h"
#include "platform/recordset.h"
#include "dbf/sourcecolumns.h"

#include <QDateTime>
#include <QFile>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>

using platform::AppError;
using platform::DbfField;
using platform::DbfFile;
using namespace dbffix;

namespace {

// Checks the DBF reader and writer against files built in a temporary folder that is new for each
// test. Some tables are written by writeTable and read back; others are laid out byte by byte with
// rawTable, so that damage, memo references and null flags sit exactly where a case needs them.
// The same file is read through open, through openForReading and through DbfFolderConnection, and
// several tests require these ways to agree on values and on refusals. Error texts are compared,
// often whole, so a change of wording in the reader breaks tests here.
class DbfFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
};

// Every written type comes back as written, in both Cyrillic code pages.
TEST_F(DbfFileTest, EachWritableTypeRoundTrips)
{
    // Field order matters below: rows are lists of values matched to the fields by position.
    const QVector<DbfField> fields = {
        field("NAME", 'C', 20), field("SUMMA", 'N', 12, 2), field("CNT", 'N', 6),
        field("RATE", 'F', 10, 3), field("DAT", 'D', 8), field("FLAG", 'L', 1),
        field("QTY", 'I', 4),
    };
    // Each value fits its field's decimals, such as 0.125 in three places, so the stored text
    // parses back to the same double and whole rows can be compared for equality.
    const QVector<QVariant> row1 = {QStringLiteral("Иванов Ёж"), 1234.56, qlonglong(-42), 0.125,
                                    QDate(2023, 12, 31), true, -7};
    // 2147483647 is the largest value that the four signed bytes of an 'I' field can hold.
    const QVector<QVariant> row2 = {QStringLiteral("abc"), -0.5, qlonglong(0), 1000.0,
                                    QDate(1999, 1, 1), false, 2147483647};
    struct Case {
        quint8 mark;
        const char *codec;
        char zhe;  // the byte of "Ж"
    };
    // Two different marks lead to each code page, and the mark 0x00 is expected to read as
    // windows-1251. The mark must come back as stored even when another mark gives the same codec.
    for (const Case &c : {Case{0x65, "IBM866", char(0x86)}, Case{0xC9, "windows-1251", char(0xC6)},
                          Case{0x26, "IBM866", char(0x86)}, Case{0x57, "windows-1251", char(0xC6)},
                          Case{0x00, "windows-1251", char(0xC6)}}) {
        SCOPED_TRACE(c.codec);
        const QString file = path(QStringLiteral("t%1.dbf").arg(c.mark));
        // The middle row holds "Ж" alone, so its single byte is the first byte of NAME and can be
        // checked directly.
        writeTable(file, fields, {row1, {QStringLiteral("Ж"), 1, 2, 3, QDate(2000, 2, 29), false, 0},
                                  row2},
                   c.mark);
        // Byte 29 of the table header holds the code page mark.
        EXPECT_EQ(readFile(file).at(29), char(c.mark));
        DbfFile dbf;
        dbf.open(file);
        EXPECT_EQ(dbf.codePageMark(), c.mark);
        EXPECT_EQ(dbf.codePage().name(), QString::fromLatin1(c.codec));
        ASSERT_EQ(dbf.recordCount(), 3u);
        EXPECT_EQ(dbf.record(0), row1);
        EXPECT_EQ(dbf.record(2), row2);
        // Record data starts with the one-byte deleted flag, so the first character of NAME is at
        // index 1, not 0.
        EXPECT_EQ(dbf.recordValue(1, 0).toString(), QStringLiteral("Ж"));
        // the text is stored in the code page's bytes
        EXPECT_EQ(dbf.recordData(1)[1], c.zhe);
    }
}

TEST_F(DbfFileTest, EmptyValuesReadAsFoxProDoes)
{
    const QString file = path(QStringLiteral("e.dbf"));
    // None of these fields is nullable, so no null bit can record the missing values: each comes
    // back as whatever its blank field means for its type.
    writeTable(file, {field("NAME", 'C', 5), field("N", 'N', 5, 1), field("D", 'D', 8),
                      field("L", 'L', 1)},
               {{QVariant(), QVariant(), QVariant(), QVariant()}});
    DbfFile dbf;
    dbf.open(file);
    const QVector<QVariant> values = dbf.record(0);
    EXPECT_EQ(values[0], QVariant(QString()));
    EXPECT_EQ(values[1].toDouble(), 0.0);
    EXPECT_TRUE(platform::isNullValue(values[2]));  // empty date is Null
    EXPECT_EQ(values[3], QVariant(false));           // blank logical is false
}

// Works on one open table through an append, an update and a deletion, then checks the raw bytes
// on disk and a second reader's view of them.
TEST_F(DbfFileTest, HeaderIsKeptRightOnAppendUpdateAndDelete)
{
    const QString file = path(QStringLiteral("h.dbf"));
    writeTable(file, {field("A", 'C', 3), field("B", 'N', 4)}, {{QStringLiteral("x"), 1}}, 0x65);
    QByteArray bytes = readFile(file);
    // yesterday's date, to see it renewed
    bytes[1] = char(100);
    // The header date is three bytes, years since 1900, month and day, so 100, 1, 1 reads as 1
    // January 2000.
    bytes[2] = char(1);
    bytes[3] = char(1);
    writeFile(file, bytes);
    DbfFile dbf;
    dbf.open(file);
    EXPECT_EQ(dbf.lastUpdate(), QDate(2000, 1, 1));
    // The second argument of encodeRecord says which fields to set. Two records go in with one
    // call, so the count must rise from 1 to 3, not by one per call.
    dbf.appendRecords({dbf.encodeRecord({QStringLiteral("y"), 2}, {true, true}),
                       dbf.encodeRecord({QStringLiteral("z"), 3}, {true, true})});
    // A is not set, so its bytes are taken from the existing record passed last and "x" stays;
    // only B changes, to 9.
    dbf.writeRecord(0, dbf.encodeRecord({QVariant(), 9}, {false, true}, dbf.recordData(0)));
    dbf.setDeleted(1, true);

    // The file is read while dbf is still open, so the changes must have reached the disk by the
    // time each call returned.
    bytes = readFile(file);
    // The header is 32 bytes, then 32 for each of the two fields, then one terminator byte: 97 in
    // all.
    const int headerLength = 32 + 2 * 32 + 1;
    const int recordLength = 1 + 3 + 4;
    // 97 + 3 * 8 + 1 = 122 bytes. The single byte at the end is the 0x1A end mark, which an append
    // has to move behind the new records; left in place it would sit where record 1 begins.
    EXPECT_EQ(bytes.size(), headerLength + 3 * recordLength + 1);
    EXPECT_EQ(bytes.back(), char(0x1A));
    // The record count is a little-endian 32-bit number at offset 4.
    EXPECT_EQ(bytes.mid(4, 4), le32(3));
    const QDate today = QDate::currentDate();
    // The cast to quint8 keeps the year byte from turning negative where char is signed: the year
    // 2030 is stored as 130.
    EXPECT_EQ(quint8(bytes[1]) + 1900, today.year());
    EXPECT_EQ(quint8(bytes[2]), today.month());
    EXPECT_EQ(quint8(bytes[3]), today.day());
    EXPECT_EQ(bytes.at(29), char(0x65));

    // A separate reader shows what the file holds, free of anything dbf keeps in memory.
    DbfFile fresh;
    fresh.open(file);
    // The deleted record still counts: deletion only sets its flag and does not move the records
    // after it.
    ASSERT_EQ(fresh.recordCount(), 3u);
    EXPECT_EQ(fresh.recordValue(0, 0).toString(), QStringLiteral("x"));  // kept: not set
    EXPECT_EQ(fresh.recordValue(0, 1).toLongLong(), 9);
    EXPECT_FALSE(fresh.isDeleted(0));
    EXPECT_TRUE(fresh.isDeleted(1));
    EXPECT_EQ(fresh.recordValue(2, 0).toString(), QStringLiteral("z"));
}

// A value that cannot be stored whole must raise AppError in encodeRecord, before any byte reaches
// the file.
TEST_F(DbfFileTest, ValuesThatDoNotFitAreRefusedNotCut)
{
    const QString file = path(QStringLiteral("w.dbf"));
    // The table has no records; encodeRecord needs only the field list of an open table.
    writeTable(file, {field("A", 'C', 3), field("B", 'N', 4, 1), field("D", 'D', 8),
                      field("I", 'I', 4)},
               {});
    DbfFile dbf;
    dbf.open(file);
    // Each row has one bad value: four characters for a width of 3; 123.4, which needs five
    // characters where B has four; text that is no number; a day that February lacks; a fraction
    // for an integer field; and a character that the table's code page cannot store.
    const QVector<QVector<QVariant>> bad = {
        {QStringLiteral("abcd"), 1, QVariant(), 0},
        {QStringLiteral("a"), 123.4, QVariant(), 0},
        {QStringLiteral("a"), QStringLiteral("x1"), QVariant(), 0},
        {QStringLiteral("a"), 1, QStringLiteral("31.02.2020"), 0},
        {QStringLiteral("a"), 1, QVariant(), 1.5},
        {QStringLiteral("中"), 1, QVariant(), 0},
    };
    for (const auto &row : bad) {
        SCOPED_TRACE(row[0].toString().toStdString() + " " + row[1].toString().toStdString());
        EXPECT_THROW(dbf.encodeRecord(row, QVector<bool>(4, true)), AppError);
    }
    // A reader that was never opened reports no records instead of failing.
    EXPECT_EQ(DbfFile().recordCount(), 0u);
    // 99.94 is rounded to the one decimal of B and gives "99.9", which just fills its four
    // characters. So surplus decimals are rounded, while surplus width is refused. A date may also
    // be given as text, day first.
    const QByteArray ok = dbf.encodeRecord({QStringLiteral("abc"), 99.94, QStringLiteral("01.02.2020"), 3},
                                           QVector<bool>(4, true));
    // Fields lie next to each other without separators. The check starts after the deleted flag
    // and stops before I, whose four bytes are binary.
    EXPECT_EQ(ok.mid(1, 3 + 4 + 8), QByteArray("abc99.920200201"));
}

// Memo files of dBASE III (.dbt) and FoxPro (.fpt), found whatever the letter case.
TEST_F(DbfFileTest, MemoFieldsRead)
{
    // dBASE III: block 1 holds the text up to 0x1A
    QByteArray dbt(512, '\0');
    // The 512 zero bytes are block 0, so this text begins at offset 512, which is block 1. The two
    // 0x1A bytes end the text and must not appear in the value.
    dbt.append(QByteArray("Memo text\x1A\x1A", 11));
    // The memo file is in capitals while the table is not, so a lookup by exact name would miss it
    // on a case-sensitive file system.
    writeFile(path(QStringLiteral("MEMO3.DBT")), dbt);
    // A memo field stores a block number as ten characters of right-justified text. The second
    // record's reference is blank, which means no memo and reads as empty text.
    writeFile(path(QStringLiteral("memo3.dbf")),
              rawTable(0x83, {field("ID", 'N', 2), field("NOTE", 'M', 10)},
                       {QByteArray(" 1         1"), QByteArray(" 2          ")}));
    DbfFile three;
    three.open(path(QStringLiteral("memo3.dbf")));
    EXPECT_EQ(three.recordValue(0, 1).toString(), QStringLiteral("Memo text"));
    EXPECT_EQ(three.recordValue(1, 1).toString(), QString());

    // FoxPro 2: block size 64, block 8 = type 1, length, text in CP866
    QByteArray fpt(512, '\0');
    // Bytes 6 and 7 hold the block size with the high byte first, unlike the little-endian table
    // header. With 64-byte blocks, block 8 starts at 8 * 64 = 512, right after the header.
    fpt[6] = 0;
    fpt[7] = 64;
    QByteArray text("\x8f\xe0\xa8\xac\xa5\xe0", 6);  // "Пример" in CP866
    // A block opens with two big-endian numbers, the type and the text length. The length, here 6,
    // ends the text, so no end mark is needed.
    fpt.append(be32(1) + be32(quint32(text.size())) + text);
    writeFile(path(QStringLiteral("Memo2.FPT")), fpt);
    // The mark 0x65 belongs to the table, yet it also decides how the memo text is decoded.
    writeFile(path(QStringLiteral("memo2.dbf")),
              rawTable(0xF5, {field("NOTE", 'M', 10)}, {QByteArray("         8")}, 0x65));
    DbfFile two;
    two.open(path(QStringLiteral("memo2.dbf")));
    EXPECT_EQ(two.recordValue(0, 0).toString(), QStringLiteral("Пример"));
}

// dBASE IV memo files state their block size: one of 512 or more is used (0 means
// 512); a smaller one is refused naming the file, never read from its own header.
TEST_F(DbfFileTest, DBaseFourMemoBlockSizeIsChecked)
{
    const struct {
        int blockSize;
        const char *refusal;  // null: read
    } cases[] = {{0, nullptr}, {512, nullptr}, {1024, nullptr},
                 {1, "размер блока 1 меньше 512 байт"}, {64, "размер блока 64 меньше 512 байт"},
                 {511, "размер блока 511 меньше 512 байт"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.blockSize);
        // The block size that the reader is expected to use, with 0 standing for 512.
        const int used = c.blockSize == 0 ? 512 : c.blockSize;
        // At least 512 header bytes are written even for the refused sizes, so a refusal comes
        // from the stated size and not from a short file. For the sizes that are read, block 1
        // starts exactly here, at 512 or 1024.
        QByteArray dbt(std::max(used, 512), '\0');
        // The size is little-endian at offset 20: 1024 is stored as 0 and 4, and 511 as 255 and 1.
        dbt[20] = char(c.blockSize & 0xFF);
        dbt[21] = char(c.blockSize >> 8);
        // A dBASE IV block starts with these four marker bytes and a little-endian length that
        // counts the 8-byte block header too: 12 for four letters.
        dbt.append(QByteArray("\xff\xff\x08\x00", 4) + le32(8 + 4) + QByteArray("Text"));
        writeFile(path(QStringLiteral("m4.dbt")), dbt);
        writeFile(path(QStringLiteral("m4.dbf")),
                  rawTable(0x8B, {field("NOTE", 'M', 10)}, {QByteArray("         1")}));
        DbfFile file;
        // Both outcomes are checked against the case: a file that opens must have no refusal text,
        // and an AppError must have one.
        try {
            file.open(path(QStringLiteral("m4.dbf")));
            EXPECT_EQ(c.refusal, nullptr);
            EXPECT_TRUE(file.recordValue(0, 0).toString().startsWith(QStringLiteral("Text")))
                << file.recordValue(0, 0).toString().toStdString();
        } catch (const AppError &e) {
            ASSERT_NE(c.refusal, nullptr) << e.what();
            EXPECT_EQ(e.description(),
                      QStringLiteral("Файл примечаний %1 таблицы %2 повреждён: %3")
                          .arg(QDir::toNativeSeparators(path(QStringLiteral("m4.dbt"))),
                               QDir::toNativeSeparators(path(QStringLiteral("m4.dbf"))),
                               QString::fromUtf8(c.refusal)));
        }
    }
}

// Visual FoxPro: binary types and the _NullFlags field.
TEST_F(DbfFileTest, VisualFoxProTypesAndNullFlags)
{
    // NAME and D are the nullable fields, and _NullFlags gives each of them one bit in field
    // order: NAME is bit 0, D is bit 1.
    const QVector<DbfField> fields = {field("ID", 'I', 4), field("PRICE", 'Y', 8),
                                      field("RATIO", 'B', 8), field("STAMP", 'T', 8),
                                      field("NAME", 'C', 4, 0, true), field("D", 'D', 8, 0, true),
                                      field("_NullFlags", '0', 1)};
    // Builds one record without its deleted flag. Shifting the bytes out one at a time makes them
    // little-endian on any host.
    auto row = [](qint32 id, qint64 price, double ratio, quint32 day, quint32 ms, const char *name,
                  const char *date, quint8 nulls) {
        QByteArray r = le32(quint32(id));
        // The cast to an unsigned type makes a negative price shift out as its two's complement
        // bytes.
        for (int i = 0; i < 8; ++i)
            r.append(char((quint64(price) >> (8 * i)) & 0xFF));
        quint64 bits = 0;
        // Copies the bit pattern of the double into an integer, so that it can be shifted out like
        // the price.
        std::memcpy(&bits, &ratio, 8);
        for (int i = 0; i < 8; ++i)
            r.append(char((bits >> (8 * i)) & 0xFF));
        r += le32(day) + le32(ms) + QByteArray(name, 4) + QByteArray(date, 8);
        r.append(char(nulls));
        return r;
    };
    const quint32 jd = quint32(QDate(2024, 3, 5).toJulianDay());
    // PRICE is a whole number of ten-thousandths, so 123456 reads as 12.3456. The time is in
    // milliseconds: 3723000 is 1 hour, 2 minutes and 3 seconds. In the second record 0x03 sets
    // both null bits.
    writeFile(path(QStringLiteral("vfp.dbf")),
              rawTable(0x30, fields,
                       {row(-5, 123456, 2.5, jd, 3723000, "ab  ", "20240305", 0),
                        row(1, 0, 0, 0, 0, "    ", "        ", 0x03)}));
    DbfFile dbf;
    dbf.open(path(QStringLiteral("vfp.dbf")));
    // The hidden field still takes up its byte in each record; it is only left out of the list and
    // of the values.
    ASSERT_EQ(dbf.fields().size(), 6);  // _NullFlags is not a user field
    QVector<QVariant> r = dbf.record(0);
    EXPECT_EQ(r[0].toInt(), -5);
    EXPECT_DOUBLE_EQ(r[1].toDouble(), 12.3456);
    EXPECT_DOUBLE_EQ(r[2].toDouble(), 2.5);
    EXPECT_EQ(r[3].toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(1, 2, 3)));
    EXPECT_EQ(r[4].toString(), QStringLiteral("ab"));
    EXPECT_EQ(r[5].toDate(), QDate(2024, 3, 5));
    r = dbf.record(1);
    // STAMP is not nullable here; its Null comes from eight zero bytes, not from a flag.
    EXPECT_TRUE(platform::isNullValue(r[3]));  // empty datetime
    EXPECT_TRUE(platform::isNullValue(r[4]));  // null flag bit 0
    EXPECT_TRUE(platform::isNullValue(r[5]));  // null flag bit 1

    // the writer sets and clears the null bits of nullable fields
    const QString written = path(QStringLiteral("vfpw.dbf"));
    // The nulls lie crosswise, A in the first row and B in the second, so a bit set for the wrong
    // field or carried over from the row before would show.
    writeTable(written, {field("A", 'C', 3, 0, true), field("B", 'N', 3, 0, true)},
               {{QVariant(), 5}, {QStringLiteral("x"), QVariant()}}, 0xC9, 0x30);
    DbfFile w;
    w.open(written);
    EXPECT_TRUE(w.isVisualFoxPro());
    EXPECT_TRUE(platform::isNullValue(w.recordValue(0, 0)));
    EXPECT_EQ(w.recordValue(0, 1).toInt(), 5);
    EXPECT_EQ(w.recordValue(1, 0).toString(), QStringLiteral("x"));
    EXPECT_TRUE(platform::isNullValue(w.recordValue(1, 1)));
}

TEST_F(DbfFileTest, TableFileFoundWhateverTheLetterCase)
{
    writeTable(path(QStringLiteral("CLIENTS.DBF")), {field("A", 'C', 1)}, {});
    // The path returned has the file's own spelling, not that of the request.
    EXPECT_EQ(DbfFile::findTableFile(dir.path(), QStringLiteral("clients")),
              path(QStringLiteral("CLIENTS.DBF")));
    // The extension may be given or left out.
    EXPECT_EQ(DbfFile::findTableFile(dir.path(), QStringLiteral("Clients.dbf")),
              path(QStringLiteral("CLIENTS.DBF")));
    EXPECT_TRUE(DbfFile::findTableFile(dir.path(), QStringLiteral("other")).isEmpty());
    // A name that leads out of the folder gives an empty path, just as an absent table does.
    EXPECT_TRUE(DbfFile::findTableFile(dir.path(), QStringLiteral("../clients")).isEmpty());
}

// Every damaged file gives an error that names it; no rows are returned.
TEST_F(DbfFileTest, DamagedFilesGiveAClearError)
{
    const QString good = path(QStringLiteral("good.dbf"));
    // The sound table that the cases damage: a 97-byte header, two records of 1 + 4 + 3 = 8 bytes
    // and the end mark, 114 bytes in all.
    writeTable(good, {field("A", 'C', 4), field("N", 'N', 3)},
               {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}});
    const QByteArray bytes = readFile(good);
    struct Case {
        const char *name;
        QByteArray content;
        const char *expected;
    };
    QByteArray wrongRecordLength = bytes;
    // Offset 10 holds the record length, which must equal the sum of the field widths plus the
    // deleted flag: 8 here, so 9 contradicts the fields.
    wrongRecordLength[10] = 9;
    QByteArray hugeCount = bytes;
    // 100000 records of 8 bytes would need far more than the 114 bytes present.
    hugeCount.replace(4, 4, le32(100000));
    QByteArray hugeHeader = bytes;
    // Offsets 8 and 9 hold the header length, low byte first: 0x7FFF is 32767, well past the end
    // of the file.
    hugeHeader[8] = char(0xFF);
    hugeHeader[9] = char(0x7F);
    QByteArray badVersion = bytes;
    badVersion[0] = char(0x99);
    QByteArray zeroLength = bytes;
    // The first field descriptor begins at offset 32 and keeps the field's width at its offset 16.
    zeroLength[32 + 16] = 0;
    // The truncated case drops six bytes because the last one is only the end mark: the other five
    // come off the second record. The count of 2 then no longer matches the data.
    const QVector<Case> cases = {
        {"empty.dbf", QByteArray(), "короче заголовка"},
        {"short.dbf", bytes.left(20), "короче заголовка"},
        {"truncated.dbf", bytes.left(bytes.size() - 6), "записей в заголовке 2"},
        {"reclen.dbf", wrongRecordLength, "длина записи 9"},
        {"count.dbf", hugeCount, "записей в заголовке 100000"},
        {"header.dbf", hugeHeader, "длина заголовка"},
        {"version.dbf", badVersion, "байт версии 0x99"},
        {"zero.dbf", zeroLength, "нулевую длину"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromLatin1(c.name));
        writeFile(file, c.content);
        DbfFile dbf;
        try {
            dbf.open(file);
            FAIL() << "opened a damaged file";
        } catch (const AppError &e) {
            // The path and the reason are looked for apart, so the rest of the wording is free to
            // change.
            EXPECT_TRUE(e.description().contains(QDir::toNativeSeparators(file))) << e.what();
            EXPECT_TRUE(e.description().contains(QString::fromUtf8(c.expected))) << e.what();
        }
        // A failed open must leave the reader closed, so no caller can go on to read records by a
        // damaged header.
        EXPECT_FALSE(dbf.isOpen());
    }
}

// A missing memo file is found when the table is opened; damage inside a memo file is found when
// the memo is read.
TEST_F(DbfFileTest, DamagedMemoGivesAClearError)
{
    // The three references are a proper block number, a block far past the end of the memo file,
    // and text that is no number.
    writeFile(path(QStringLiteral("m.dbf")),
              rawTable(0xF5, {field("NOTE", 'M', 10)},
                       {QByteArray("         8"), QByteArray("      9999"), QByteArray("     x   1")}));
    // missing memo file
    DbfFile dbf;
    try {
        // No memo has been asked for yet: the missing file alone makes open fail, and the message
        // names both the memo file and the table.
        dbf.open(path(QStringLiteral("m.dbf")));
        FAIL();
    } catch (const AppError &e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("m.fpt"))) << e.what();
        EXPECT_TRUE(e.description().contains(path(QStringLiteral("m.dbf")))) << e.what();
    }
    QByteArray fpt(512, '\0');
    fpt[7] = 64;
    // Block 8 claims 1000 bytes of text while only 5 follow.
    fpt.append(be32(1) + be32(1000) + QByteArray("short"));  // length beyond the end
    writeFile(path(QStringLiteral("m.fpt")), fpt);
    // The same object is opened again after its failed open, so a failure must leave it reusable.
    // This time open succeeds, since it does not check the single memos.
    dbf.open(path(QStringLiteral("m.dbf")));
    // Record 0 meets the false length, record 1 points to 9999 * 64 = 639936 in a 525-byte file,
    // and record 2 has no usable block number. Each must name the memo file.
    for (quint32 record : {0u, 1u, 2u}) {
        SCOPED_TRACE(record);
        try {
            dbf.recordValue(record, 0);
            FAIL();
        } catch (const AppError &e) {
            EXPECT_TRUE(e.description().contains(path(QStringLiteral("m.fpt")))) << e.what();
        }
    }
}

// Stored text that is no value of its field is refused, naming the file, the record
// and the field, whichever way it is read; what FoxPro itself leaves in a field with
// no value (asterisks of an overflow, a lone sign or point, a blank or zero date
// or datetime) reads as before. A datetime is refused as a date is.
TEST_F(DbfFileTest, StoredTextThatIsNoValueIsRefused)
{
    // A datetime's eight bytes: the day's Julian number and milliseconds.
    auto stamp = [](quint32 day, quint32 ms) { return le32(day) + le32(ms); };
    const quint32 jan31 = quint32(QDate(2024, 1, 31).toJulianDay());
    // Each case sets just one of typed and refusal, and the loop branches on which one it is.
    struct Case {
        const char *field;    // SUMMA N(10,2), CNT N(5), DAT D, STAMP T
        QByteArray text;      // the field's stored text, blank-padded to its width
        const char *typed;    // the value read, or nullptr when refused
        const char *refusal;  // the end of the message
    };
    // Limits worth knowing: 86400000 ms is a full day, one past the last valid time. Day 1721425
    // is the one before 1 January of year 1, and 5373485 the one after 31 December 9999. Day 0
    // with 5 ms is not the empty datetime, which needs both parts zero. 1e999 has the form of a
    // number but exceeds a double. Inner control bytes are shown as "?" in the message while outer
    // blanks and NULs are trimmed. The literal with NULs is split because "\x002" would be one
    // escape.
    const Case cases[] = {
        {"SUMMA", "12a.5xyz!!", nullptr, "значение \"12a.5xyz!!\" не является числом"},
        {"SUMMA", "    12.3.4", nullptr, "значение \"12.3.4\" не является числом"},
        {"SUMMA", "       +-5", nullptr, "значение \"+-5\" не является числом"},
        {"SUMMA", "       - 5", nullptr, "значение \"- 5\" не является числом"},
        {"SUMMA", "      1,50", nullptr, "значение \"1,50\" не является числом"},
        {"SUMMA", "       nan", nullptr, "значение \"nan\" не является числом"},
        {"SUMMA", "     1e999", nullptr, "значение \"1e999\" не является числом"},
        {"SUMMA", QByteArray("   1\x00" "2\x01\x00  ", 10), nullptr,
         "значение \"1?2?\" не является числом"},
        {"CNT", "  12a", nullptr, "значение \"12a\" не является числом"},
        {"DAT", "20241399", nullptr, "значение \"20241399\" не является датой"},
        {"DAT", "20230229", nullptr, "значение \"20230229\" не является датой"},
        {"DAT", "2024013 ", nullptr, "значение \"2024013\" не является датой"},
        {"DAT", "31.01.24", nullptr, "значение \"31.01.24\" не является датой"},
        {"SUMMA", "**********", "null", nullptr},
        {"CNT", "*****", "null", nullptr},
        {"SUMMA", "         -", "null", nullptr},
        {"SUMMA", "         .", "null", nullptr},
        {"CNT", "   -.", "null", nullptr},
        {"SUMMA", "          ", "d:0", nullptr},
        {"SUMMA", "   -1.50  ", "d:-1.5", nullptr},
        {"CNT", QByteArray("\0\0\0\0\0", 5), "i:0", nullptr},
        {"DAT", "        ", "null", nullptr},
        {"DAT", "00000000", "null", nullptr},
        {"DAT", QByteArray(8, '\0'), "null", nullptr},
        {"DAT", "20240229", "date:2024-02-29", nullptr},
        {"STAMP", stamp(jan31, 86400000), nullptr,
         "значение b5 8a 25 00 00 5c 26 05 не является датой и временем"},
        {"STAMP", stamp(0, 5), nullptr,
         "значение 00 00 00 00 05 00 00 00 не является датой и временем"},
        {"STAMP", stamp(1721425, 0), nullptr,
         "значение 51 44 1a 00 00 00 00 00 не является датой и временем"},
        {"STAMP", stamp(5373485, 0), nullptr,
         "значение 2d fe 51 00 00 00 00 00 не является датой и временем"},
        {"STAMP", QByteArray("20240131"), nullptr,
         "значение 32 30 32 34 30 31 33 31 не является датой и временем"},
        {"STAMP", QByteArray(8, '\0'), "null", nullptr},
        {"STAMP", QByteArray(8, ' '), "null", nullptr},
        {"STAMP", stamp(jan31, 12 * 3600000), "dt:2024-01-31 12:00:00.000", nullptr},
    };
    const QVector<DbfField> fields = {field("CODE", 'C', 2), field("SUMMA", 'N', 10, 2),
                                      field("CNT", 'N', 5), field("DAT", 'D', 8),
                                      field("STAMP", 'T', 8)};
    // A valid record of 2 + 10 + 5 + 8 + 8 = 33 bytes, without the deleted flag. 3600000 ms is one
    // o'clock.
    const QByteArray good =
        QByteArray("a1") + "      1.00" + "    7" + "20240131" + stamp(jan31, 3600000);
    const QStringList names = {"CODE", "SUMMA", "CNT", "DAT", "STAMP"};
    // What the untouched record gives, in the order of names, used to show that damage in one
    // record leaves its neighbour readable.
    const QString goodValues[] = {"s:a1", "d:1", "i:7", "date:2024-01-31",
                                  "dt:2024-01-31 01:00:00.000"};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text.toHex(' ').toStdString());
        const int index = int(names.indexOf(QString::fromLatin1(c.field)));
        // Where each field starts in those 33 bytes: the sums of the widths before it, so DAT is
        // at 2 + 10 + 5 = 17.
        const int offsets[] = {0, 2, 12, 17, 25};
        QByteArray second = good;
        // The case text must have its field's full width; a shorter one would leave the next
        // field's bytes partly overwritten or the damage in the wrong column.
        second.replace(offsets[index], c.text.size(), c.text);
        const QString file = path(QStringLiteral("t.dbf"));
        // The altered record comes second, so the message must say 2 and the first record stays
        // good.
        writeFile(file, rawTable(0x03, fields, {good, second}));
        // The refusal names file, record, field and stored text, and the way out.
        const QString message = QStringLiteral("Файл %1 повреждён: запись 2, поле %2: %3; "
                                               "значение можно исправить в редакторе таблиц "
                                               "(vorsent_dbfedit в папке программы)")
                                    .arg(QDir::toNativeSeparators(file),
                                         QString::fromLatin1(c.field),
                                         QString::fromUtf8(c.refusal ? c.refusal : ""));
        // The readers and the connection live inside the loop, so they are gone before the next
        // case rewrites t.dbf.
        DbfFile whole;
        whole.open(file);
        DbfFile blockwise;
        blockwise.openForReading(file);
        platform::DbfCell cell;
        platform::DbfFolderConnection cnn(dir.path());
        if (c.typed) {
            EXPECT_EQ(typedCell(whole.recordValue(1, index)), QString::fromUtf8(c.typed));
            // A cell has fewer kinds than a value: dates and datetimes come as Text, and a number
            // field is Integer or Real by its declared decimals. A blank SUMMA is therefore still
            // Real, with the value 0.
            blockwise.decodeCell(blockwise.recordData(1), index, cell);
            EXPECT_EQ(cell.kind, c.typed == std::string("null") ? platform::DbfCell::Null
                                 : index >= 3 ? platform::DbfCell::Text
                                 : c.field == std::string("CNT") ? platform::DbfCell::Integer
                                                                  : platform::DbfCell::Real);
            // Both records have the code a1, so RECNO() is what picks the altered one.
            auto rs = cnn.openRecordset(
                QStringLiteral("SELECT %1 FROM t WHERE CODE = 'a1' AND RECNO() = 2").arg(c.field));
            ASSERT_FALSE(rs->eof());
            EXPECT_EQ(typedCell(rs->value(0)), QString::fromUtf8(c.typed));
            continue;
        }
        // Runs one way of reading and requires the whole message to match. ADD_FAILURE does not
        // end the test, so the remaining ways are still tried.
        auto expectRefused = [&](const char *how, auto read) {
            try {
                read();
                ADD_FAILURE() << how << ": read";
            } catch (const AppError &e) {
                EXPECT_EQ(e.description(), message) << how;
            }
        };
        expectRefused("value", [&] { whole.recordValue(1, index); });
        // decodeCell is given no record number, yet the message has to name record 2. It can do so
        // for a pointer that came from recordData.
        expectRefused("cell", [&] { blockwise.decodeCell(blockwise.recordData(1), index, cell); });
        // The query asks for CODE alone, which is sound, and is still refused: the connection also
        // checks fields that a query does not name.
        expectRefused("folder", [&] { cnn.openRecordset(QStringLiteral("SELECT CODE FROM t")); });
        // the other fields of the record and the other records read
        EXPECT_EQ(typedCell(whole.recordValue(1, 0)), QStringLiteral("s:a1"));
        // The same field in the first record reads as usual, so the refusal belongs to one record
        // and not to the column.
        EXPECT_EQ(typedCell(whole.recordValue(0, index)), goodValues[index]);
        // a copy of the record has no number to name
        const QByteArray copy(whole.recordData(1), whole.recordLength());
        try {
            whole.value(copy.constData(), index);
            ADD_FAILURE() << "copy: read";
        } catch (const AppError &e) {
            // The expected text is the same message with only the record part taken out.
            EXPECT_EQ(e.description(), QString(message).remove(QStringLiteral("запись 2, ")));
        }
    }
}

// A memo reference into the 512-byte header of an .fpt file is refused, naming the
// record and the field; the first block after the header reads.
TEST_F(DbfFileTest, MemoReferenceIntoTheHeaderIsRefused)
{
    QByteArray fpt(512, '\0');
    // With 64-byte blocks the 512-byte header covers blocks 0 to 7, so block 8 is the first that
    // can hold a memo.
    fpt[7] = 64;
    fpt.append(be32(1) + be32(2) + QByteArray("ok"));
    writeFile(path(QStringLiteral("m.fpt")), fpt);
    // In turn: the first valid block, no memo, the last block of the header (7 * 64 = 448) and
    // block 1, also in the header.
    writeFile(path(QStringLiteral("m.dbf")),
              rawTable(0xF5, {field("ID", 'N', 2), field("NOTE", 'M', 10)},
                       {QByteArray(" 1         8"), QByteArray(" 2          "),
                        QByteArray(" 3         7"), QByteArray(" 4         1")}));
    DbfFile dbf;
    dbf.open(path(QStringLiteral("m.dbf")));
    EXPECT_EQ(dbf.recordValue(0, 1).toString(), QStringLiteral("ok"));
    EXPECT_EQ(dbf.recordValue(1, 1).toString(), QString());
    for (quint32 record : {2u, 3u}) {
        SCOPED_TRACE(record);
        try {
            dbf.recordValue(record, 1);
            ADD_FAILURE() << "read";
        } catch (const AppError &e) {
            // Messages count records from 1, so index 2 is reported as record 3 with block 7, and
            // index 3 as record 4 with block 1.
            EXPECT_EQ(e.description(),
                      QStringLiteral("Файл примечаний %1 таблицы %2 повреждён: запись %3, поле "
                                     "NOTE: блок %4 внутри заголовка файла")
                          .arg(QDir::toNativeSeparators(path(QStringLiteral("m.fpt"))),
                               QDir::toNativeSeparators(path(QStringLiteral("m.dbf"))))
                          .arg(record + 1)
                          .arg(record == 2 ? 7 : 1));
        }
    }
    // Even a query for ID alone fails, because the bad references in NOTE are checked too.
    platform::DbfFolderConnection cnn(dir.path());
    EXPECT_THROW(cnn.openRecordset(QStringLiteral("SELECT ID FROM m")), AppError);
}

// The ADO types of DBF columns, as schema files store them.
TEST_F(DbfFileTest, ColumnListGivesProviderTypes)
{
    // One field of each type and no records: the column types come from the header alone. In this
    // version a memo reference is 4 bytes wide, not ten characters.
    writeFile(path(QStringLiteral("Types.DBF")),
              rawTable(0x30,
                       {field("C", 'C', 1), field("N", 'N', 5, 2), field("D", 'D', 8),
                        field("L", 'L', 1), field("M", 'M', 4), field("I", 'I', 4),
                        field("Y", 'Y', 8), field("B", 'B', 8), field("T", 'T', 8),
                        field("F", 'F', 5, 1)},
                       {}));
    // A header is enough for the memo file, but it has to exist, since a table with a memo field
    // does not open without one.
    QByteArray fpt(512, '\0');
    fpt[7] = 64;
    writeFile(path(QStringLiteral("types.fpt")), fpt);
    // Asked for in small letters although the file is Types.DBF, so this also passes through the
    // lookup that ignores case.
    const auto columns = platform::dbfTableColumns(dir.path(), QStringLiteral("types"));
    // In field order. N and F share adNumeric, while a date and a datetime have different types.
    const QVector<int> expected = {platform::adChar,      platform::adNumeric,
                                   platform::adDBDate,    platform::adBoolean,
                                   platform::adLongVarChar, platform::adInteger,
                                   platform::adCurrency,  platform::adDouble,
                                   platform::adDBTimeStamp, platform::adNumeric};
    // Stops the test on a wrong count, as the loop indexes both lists by the same number.
    ASSERT_EQ(columns.size(), expected.size());
    for (int i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(columns[i].adoType, expected[i]) << columns[i].name.toStdString();
    }
    EXPECT_EQ(columns[0].name, QStringLiteral("C"));
    try {
        platform::dbfTableColumns(dir.path(), QStringLiteral("absent"));
        FAIL();
    } catch (const AppError &e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("absent"))) << e.what();
    }
}

// The length matters as well as the name: varchar with 50 gives adVarChar, but with -1, the mark
// of an unlimited column, it gives adLongVarChar. The last names are long spellings such as
// PostgreSQL uses, and they must lead to the same types as the short ones.
TEST(SqlColumnTypes, ServerTypeNamesMapToProviderTypes)
{
    struct Case {
        const char *type;
        int maxLength;
        int ado;
    };
    const Case cases[] = {
        {"int", 0, platform::adInteger},           {"varchar", 50, platform::adVarChar},
        {"nvarchar", 50, platform::adVarWChar},    {"datetime", 0, platform::adDBTimeStamp},
        {"char", 5, platform::adChar},             {"nchar", 5, platform::adWChar},
        {"numeric", 0, platform::adNumeric},       {"decimal", 0, platform::adNumeric},
        {"money", 0, platform::adCurrency},        {"float", 0, platform::adDouble},
        {"real", 0, platform::adSingle},           {"bit", 0, platform::adBoolean},
        {"smallint", 0, platform::adSmallInt},     {"tinyint", 0, platform::adUnsignedTinyInt},
        {"bigint", 0, platform::adBigInt},         {"text", 0, platform::adLongVarChar},
        {"ntext", 0, platform::adLongVarWChar},    {"varchar", -1, platform::adLongVarChar},
        {"nvarchar", -1, platform::adLongVarWChar}, {"smalldatetime", 0, platform::adDBTimeStamp},
        {"uniqueidentifier", 0, platform::adGUID}, {"image", 0, platform::adLongVarBinary},
        {"date", 0, platform::adDBDate},
        {"integer", 0, platform::adInteger},       {"character varying", 20, platform::adVarChar},
        {"timestamp without time zone", 0, platform::adDBTimeStamp},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::sqlAdoType(QString::fromLatin1(c.type), c.maxLength), c.ado) << c.type;
}

}  // namespace

// A table opened for reading gives, record by record and in any order, what the
// whole-file read gives, over several blocks; a code page found by scanning every
// record is found the same way. Cut short while read, it fails with a clear error;
// it cannot be written.
TEST_F(DbfFileTest, ReadingBlockwiseGivesWhatTheWholeFileGives)
{
    // The widths add up to 270, and the deleted flag makes a record of 271 bytes, the step used
    // below to reach a given record.
    const QVector<DbfField> fields = {field("NAME", 'C', 250), field("SUMMA", 'N', 12, 2),
                                      field("DAT", 'D', 8)};
    // Makes the records without their deleted flags; badUtf8At picks the one record that gets a
    // malformed byte, and -1 picks none.
    auto records = [](int count, int badUtf8At) {
        QVector<QByteArray> out;
        for (int i = 0; i < count; ++i) {
            // These four bytes are "Жа" in UTF-8 but also four valid characters in a single-byte
            // code page, so the same data serves every case.
            QByteArray name = QByteArray::number(i) + "\xd0\x96\xd0\xb0";
            if (i == badUtf8At)
                name += "\xff";
            // Amounts run from -100.00 to 2399.75 in steps of a quarter. The day stays within 1 to
            // 28, so each month takes it and no record is refused for its date.
            out << name.leftJustified(250, ' ')
                       + QByteArray::number(i * 0.25 - 100, 'f', 2).rightJustified(12, ' ')
                       + "2024" + QByteArray::number(1 + i % 12).rightJustified(2, '0')
                       + QByteArray::number(1 + i % 28).rightJustified(2, '0');
        }
        return out;
    };
    const int count = 10000;  // 271-byte records: about three blocks
    struct Case {
        const char *name;
        quint8 mark;
        int badUtf8At;
        bool utf8;
    };
    // The mark 0xF0 promises UTF-8, but the promise holds only if the text bears it out: one
    // malformed byte in the last record turns it off for the whole table. A scan that stopped
    // early would miss it.
    const Case cases[] = {
        {"cp866.dbf", 0x65, -1, false},
        {"utf8.dbf", 0xF0, -1, true},
        {"utf8bad.dbf", 0xF0, count - 1, false},  // the bad byte in the last block
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromLatin1(c.name));
        QByteArray bytes = rawTable(0x03, fields, records(count, c.badUtf8At), c.mark);
        // The header length is little-endian; the shift binds tighter than the "|", so no brackets
        // are needed.
        const int headerLength = quint8(bytes[8]) | quint8(bytes[9]) << 8;
        // An asterisk in a record's first byte marks it deleted. Such records must still be
        // returned with the flag in place. The middle two are neighbours at the 1 MiB mark, which
        // 3869 records of 271 bytes just fail to fill.
        for (int deleted : {0, 3868, 3869, count - 1})
            bytes[headerLength + deleted * 271] = '*';
        writeFile(file, bytes);
        DbfFile whole;
        whole.open(file);
        DbfFile blockwise;
        blockwise.openForReading(file);
        EXPECT_EQ(blockwise.codePage().isUtf8(), c.utf8);
        EXPECT_EQ(blockwise.codePage().isUtf8(), whole.codePage().isUtf8());
        // The warning must not depend on the way the table was opened.
        EXPECT_EQ(blockwise.warning(), whole.warning());
        ASSERT_EQ(blockwise.recordCount(), quint32(count));
        // First straight through, then in jumps: back from the end to the start, forward to the
        // middle, and to neighbours in falling and rising order, so data already passed has to be
        // fetched again.
        QVector<quint32> order;
        for (quint32 r = 0; r < quint32(count); ++r)
            order << r;
        order << quint32(count - 1) << 0 << 5000 << 4999 << 3868 << 3869;
        platform::DbfCell a, b;
        for (quint32 r : order) {
            const QByteArray expected(whole.recordData(r), whole.recordLength());
            const char *rec = blockwise.recordData(r);
            // An assertion, so that one mismatch ends the test instead of being reported for
            // thousands of records.
            ASSERT_EQ(QByteArray(rec, blockwise.recordLength()), expected) << "record " << r;
            for (int f = 0; f < fields.size(); ++f) {
                whole.decodeCell(whole.recordData(r), f, a);
                blockwise.decodeCell(rec, f, b);
                // The integer member is left out because none of the three fields gives an Integer
                // cell: SUMMA has decimals.
                ASSERT_TRUE(a.kind == b.kind && a.text == b.text && a.real == b.real)
                    << "record " << r << " field " << f;
            }
        }
    }

    const QString file = path(QStringLiteral("cp866.dbf"));
    DbfFile reader;
    reader.openForReading(file);
    // Reads from the file once before it is cut, so the damage happens during reading and not
    // before open.
    reader.recordData(0);
    QFile cut(file);
    // Half of the file is about 1.36 million bytes, while record 9000 starts at 129 + 9000 * 271 =
    // 2439129, well past the cut.
    ASSERT_TRUE(cut.resize(cut.size() / 2));
    try {
        reader.recordData(9000);
        FAIL() << "read past the end of a cut file";
    } catch (const AppError &e) {
        EXPECT_EQ(e.description(),
                  QStringLiteral("Файл %1 повреждён: файл укорочен или недоступен во время "
                                 "чтения (запись 9001)")
                      .arg(QDir::toNativeSeparators(file)));
    }
    try {
        reader.setDeleted(0, true);
        FAIL() << "wrote through a file opened for reading";
    } catch (const AppError &e) {
        EXPECT_EQ(e.description(), QStringLiteral("Файл %1 открыт только для чтения")
                                       .arg(QDir::toNativeSeparators(file)));
    }
}

// Numbers are read as the exact double of their text, whatever way they are found
// (and with their text when a double cannot hold all their digits).
TEST_F(DbfFileTest, NumbersReadAsTheExactDoubleOfTheirText)
{
    // Chosen around the limits of a double: 15 significant digits always fit, 16 or more may not.
    // Zeros in front do not count, so "00000000000001.5" is an easy number despite its length.
    // 2.675 and 1.005 have no exact double and must give the nearest one.
    const char *texts[] = {
        "1234.56", "-0.00", "0.1", "0.3", ".5", "-.5", "+5.25", "5", "-17",
        "123456789012345", "12345678901234.5", "9999999999999.99", "999999999999999.9",
        "0.000000000000001", "1e5", "5.", "2.675", "1.005",
        "8.0000000000000001", "00000000000001.5",
    };
    // The declared decimals must not affect the value: the point stored in the text decides, so
    // 1234.56 reads the same from a field declared with none.
    for (int decimals : {0, 2}) {
        QVector<QByteArray> records;
        for (const char *text : texts)
            records << QByteArray(text).rightJustified(20, ' ');
        const QString file = path(QStringLiteral("n%1.dbf").arg(decimals));
        writeFile(file, rawTable(0x03, {field("N", 'N', 20, decimals)}, records));
        DbfFile dbf;
        dbf.open(file);
        platform::DbfCell cell;
        for (int i = 0; i < int(std::size(texts)); ++i) {
            const std::string text = texts[i];
            SCOPED_TRACE(text + " decimals " + std::to_string(decimals));
            dbf.decodeCell(dbf.recordData(quint32(i)), 0, cell);
            // what the general parser makes of the text
            const char *first = text.data();
            // std::from_chars takes a minus sign but no plus, so a leading plus is stepped over.
            // "+-" is left alone, so that it fails as a number.
            if (*first == '+' && text.size() > 1 && first[1] != '-')
                ++first;
            double expected = 0;
            const auto parsed = std::from_chars(first, text.data() + text.size(), expected);
            // The parser stops at the first character it cannot use, so the whole text must have
            // been consumed for it to count as a number.
            const bool number = parsed.ec == std::errc() && parsed.ptr == text.data() + text.size();
            // Whole numbers may come as Integer cells. Those listed are below 2 to the power 53,
            // so turning them into a double loses nothing.
            if (cell.kind == platform::DbfCell::Integer) {
                EXPECT_TRUE(number);
                EXPECT_EQ(double(cell.integer), expected);
            } else {
                ASSERT_TRUE(number);
                // More significant digits than a double holds: the text itself too.
                if (text == "8.0000000000000001" || text == "999999999999999.9") {
                    ASSERT_EQ(cell.kind, platform::DbfCell::Decimal);
                    EXPECT_EQ(cell.text, text);
                } else {
                    ASSERT_EQ(cell.kind, platform::DbfCell::Real);
                }
                // Compares the bits because == treats -0.0 and 0.0 as equal and would miss a lost
                // sign in "-0.00". A Decimal cell must carry the nearest double in real besides
                // its text.
                EXPECT_EQ(std::memcmp(&cell.real, &expected, sizeof expected), 0)
                    << cell.real << " != " << expected;
            }
        }
    }
}

// Bytes below 0x80 are ASCII in every code page: a value and a cell read the same
// text (the IBM tables would give 0x1A, 0x1C and 0x7F as other characters), and
// what was read is written back byte for byte.
TEST_F(DbfFileTest, ControlBytesReadAlikeAndWriteBack)
{
    // 0x1A also marks the end of a table, but inside a field it is plain data and must not cut the
    // text short.
    const QByteArray stored("A\x1A\x1C\x7F", 4);
    const QString text = QString::fromLatin1(stored);
    for (quint8 mark : {quint8(0x65), quint8(0x01), quint8(0x02), quint8(0xC9)}) {
        SCOPED_TRACE(int(mark));
        const QString file = path(QStringLiteral("c%1.dbf").arg(mark));
        // Two of the blanks after the stored bytes fill NAME up to its width of 6; the rest is N
        // as "  1".
        writeFile(file, rawTable(0x03, {field("NAME", 'C', 6), field("N", 'N', 3)},
                                 {stored + "    1"}, mark));
        DbfFile dbf;
        dbf.open(file);
        const char *rec = dbf.recordData(0);
        EXPECT_EQ(dbf.value(rec, 0).toString(), text);
        platform::DbfCell cell;
        dbf.decodeCell(rec, 0, cell);
        ASSERT_EQ(cell.kind, platform::DbfCell::Text);
        EXPECT_EQ(cell.text, stored.toStdString());
        // Both fields are set, so NAME is encoded anew from the decoded text and not copied from
        // rec. That makes the next check a true round trip.
        const QByteArray again = dbf.encodeRecord({dbf.value(rec, 0), 2}, {true, true}, rec);
        // The trailing blanks were dropped on reading and are put back on writing.
        EXPECT_EQ(again.mid(1, 6), stored + "  ");
    }
}

// A table marked UTF-8 whose text fields are valid UTF-8 but whose memo is not: the
// cell holds what the value holds (each malformed sequence a U+FFFD), never the
// malformed bytes.
TEST_F(DbfFileTest, MalformedUtf8MemoReadsAlikeAsValueAndCell)
{
    QByteArray fpt(512, '\0');
    fpt[7] = 64;
    // 0xFF occurs nowhere in UTF-8, and 0xD0 opens a two-byte character whose second byte is
    // missing, so the text has two malformed sequences.
    const QByteArray memo("ok\xff\xd0", 4);
    fpt.append(be32(1) + be32(quint32(memo.size())) + memo);
    writeFile(path(QStringLiteral("u.fpt")), fpt);
    // NAME holds "Жа" in exactly four bytes, so the width of a text field counts bytes and not
    // characters.
    writeFile(path(QStringLiteral("u.dbf")),
              rawTable(0xF5, {field("NAME", 'C', 4), field("NOTE", 'M', 10)},
                       {QByteArray("\xd0\x96\xd0\xb0         8")}, 0xF0));
    DbfFile dbf;
    dbf.open(path(QStringLiteral("u.dbf")));
    // The malformed memo does not change the code page: the test of the UTF-8 mark goes by the
    // text fields alone.
    ASSERT_TRUE(dbf.codePage().isUtf8());
    const char *rec = dbf.recordData(0);
    const QString expected = QString::fromUtf8(memo);
    EXPECT_EQ(dbf.value(rec, 1).toString(), expected);
    EXPECT_EQ(dbf.value(rec, 0).toString(), QStringLiteral("Жа"));
    platform::DbfCell cell;
    dbf.decodeCell(rec, 1, cell);
    ASSERT_EQ(cell.kind, platform::DbfCell::Text);
    // The cell text is UTF-8 made from the repaired string: two letters and two replacement
    // characters of three bytes each, 8 bytes where the file has 4.
    EXPECT_EQ(cell.text, expected.toStdString());
    dbf.decodeCell(rec, 0, cell);
    // Valid UTF-8 reaches the cell unchanged.
    EXPECT_EQ(cell.text, "\xd0\x96\xd0\xb0");
}
