// DbfFile: reader and writer of DBF tables - dBASE III (with .dbt memos),
// FoxPro 2.x (.fpt memos) and Visual FoxPro (backlink area, _NullFlags).
//
// The whole file is read into memory when opened (or, opened for reading,
// its records are read in blocks as they are asked for); every length in the
// header is checked against the file size and the end of the field descriptors,
// and every record's deleted flag is checked, before any record is decoded, so a
// damaged file gives an AppError naming the file, never garbage rows. Writes go
// straight to the file: a record is rewritten in place, an append puts the new
// record before the end mark, and the header's record count and last-update date
// are kept right on every change.
//
// The class is kept in parts: dbffile_read.cpp (finding, opening, the header,
// records), dbfmemo.cpp, dbfcodepage.cpp, dbfcell.cpp (the one decoder of a
// field's bytes, behind value() and decodeCell()) and dbffile_write.cpp.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>
#include <string>

namespace platform {

struct DbfField {
    QString name;
    char type = 'C';
    int length = 0;
    int decimals = 0;
    int offset = 0;         // from the start of the record (the deleted flag is byte 0)
    bool nullable = false;  // Visual FoxPro: has a bit in _NullFlags
    int nullBit = -1;
    int varLengthBit = -1;  // V and Q fields of Visual FoxPro
};

// A single-byte code page: decoding table and the reverse map for writing.
class DbfCodePage {
public:
    // utf8: the text is UTF-8 whatever the mark says (see DbfFile::open).
    explicit DbfCodePage(quint8 mark, bool utf8 = false);
    // The code page byte 29 stands for: 0x65/0x26 CP866, 0xC9/0x57 CP1251, none CP1251.
    static QString codecName(quint8 mark);
    // Whether the mark names a code page this program knows (0 counts: no mark).
    static bool isKnownMark(quint8 mark);
    QString name() const { return m_name; }
    bool isUtf8() const { return m_utf8Text; }
    QString decode(const char *data, int length) const;
    // Appends the UTF-8 form of the bytes to out.
    void decodeUtf8(const char *data, int length, std::string &out) const;
    // Encodes text; false when a character has no byte in this code page.
    bool encode(const QString &text, QByteArray &out) const;

private:
    QString m_name;
    bool m_utf8Text = false;
    char16_t m_toUnicode[256];
    std::string m_utf8[256];
    char m_utf8Bytes[256][4];  // the same, packed, for decodeUtf8
    quint8 m_utf8Length[256];
};

// One field's value in the form the folder connection stores it: numbers as they
// are, text as UTF-8, dates as "yyyy-mm-dd", datetimes as "yyyy-mm-dd hh:mm:ss",
// logicals as 1/0; an N or F value with more significant digits than a double
// holds as Decimal: its exact decimal text in text, the nearest double in real.
// Filled without allocating when the buffers are reused.
struct DbfCell {
    enum Kind { Null, Integer, Real, Text, Blob, Decimal } kind = Null;
    qint64 integer = 0;
    double real = 0;
    std::string text;
    QByteArray blob;
};

// A Visual FoxPro datetime (T): the day's Julian number and the milliseconds since
// midnight. Read as wall-clock time in UTC, so that no time zone shifts or loses it,
// and rounded to the nearest second as FoxPro shows it (writers often store a
// millisecond short of the second). Invalid for an empty or impossible value.
QDateTime dbfDateTime(quint32 julianDay, quint32 milliseconds);

// The ADO type the FoxPro provider reports for a DBF field.
int dbfAdoType(const DbfField &field, bool visualFoxPro);

class DbfFile {
public:
    DbfFile() = default;
    ~DbfFile();
    DbfFile(const DbfFile &) = delete;
    DbfFile &operator=(const DbfFile &) = delete;

    // The file of table tableName in folder ("name" or "name.dbf"), whatever the letter
    // case; empty when there is none.
    static QString findTableFile(const QString &folder, const QString &tableName);
    // A file of the same folder whose name equals fileName ignoring case; empty if none.
    static QString findFileNoCase(const QString &folder, const QString &fileName);

    // Opens and checks the file (and its memo file). Throws AppError naming the file.
    void open(const QString &path);
    // As open, but the records stay in the file and are read in blocks as
    // recordData asks for them (in order is cheapest), so a large table is never
    // held whole in memory: for reading a table through once. A pointer that
    // recordData gives stays valid until its next call. Not for writing.
    void openForReading(const QString &path);
    // As open, without the memo file: for work on the header alone.
    void openHeader(const QString &path);
    void close();
    bool isOpen() const { return m_data != nullptr; }

    const QString &path() const { return m_path; }
    quint8 version() const { return m_version; }
    bool isVisualFoxPro() const { return m_version >= 0x30 && m_version <= 0x32; }
    quint32 recordCount() const { return m_recordCount; }
    int recordLength() const { return m_recordLength; }
    int headerLength() const { return m_headerLength; }
    QDate lastUpdate() const { return m_lastUpdate; }
    quint8 codePageMark() const { return m_codePageMark; }
    const DbfCodePage &codePage() const { return *m_codePage; }
    // A note for the protocol about how the file was read (an unknown code-page
    // mark); empty when there is nothing to say.
    const QString &warning() const { return m_warning; }
    // The user fields (without _NullFlags).
    const QVector<DbfField> &fields() const { return m_fields; }
    int fieldIndex(const QString &name) const;  // case-insensitive, -1 when none

    // The raw bytes of record (0-based) and whether it is marked deleted.
    const char *recordData(quint32 record) const;
    bool isDeleted(quint32 record) const { return recordData(record)[0] == '*'; }
    bool isNull(const char *recordData, int field) const;
    // A field's value: text right-trimmed, numbers (an N or F value with more
    // significant digits than a double holds as its exact decimal text), QDate,
    // QDateTime (UTC, rounded to the second), bool; Null for an empty date or a VFP null; a blank logical is false.
    // Throws AppError naming the record and field for a damaged memo reference, a
    // numeric field that holds no number or a date field that holds no date.
    QVariant value(const char *recordData, int field) const;
    QVariant recordValue(quint32 record, int field) const
    {
        return value(recordData(record), field);
    }
    // A field's value as a DbfCell (see there); the same values as value().
    void decodeCell(const char *recordData, int field, DbfCell &cell) const;
    // All fields of a record.
    QVector<QVariant> record(quint32 record) const;
    // A field's stored bytes as text, the way a refusal of its value quotes them:
    // decoded by the code page, outer blanks trimmed, control characters as "?";
    // a datetime's eight bytes in hexadecimal.
    QString storedText(const char *recordData, int field) const;
    // Text of a memo block (empty for block 0). Throws AppError when out of range.
    QByteArray memoBytes(quint32 block) const;
    quint32 memoBlock(const char *recordData, const DbfField &field) const;

    // --- writing (C, N, F, D, L, I, Y, B, T; memo fields only blank) ---
    // Creates an empty table file. version 0x03 (dBASE III) or 0x30 (Visual FoxPro).
    static void create(const QString &path, const QVector<DbfField> &fields, quint8 codePageMark,
                       quint8 version = 0x03);
    // Builds a record from values by field (fields with no value are blank); a
    // record given as base keeps the bytes of fields not in setFields.
    QByteArray encodeRecord(const QVector<QVariant> &values, const QVector<bool> &setFields,
                            const char *base = nullptr) const;
    // Appends encoded records; gives the 0-based number of the first one.
    quint32 appendRecords(const QVector<QByteArray> &records);
    void writeRecord(quint32 record, const QByteArray &data);
    void setDeleted(quint32 record, bool deleted);
    // Writes the code-page mark (byte 29) and nothing else, not even the update date.
    void setCodePageMark(quint8 mark);

private:
    [[noreturn]] void fail(const QString &what) const;
    // rec and field, when given, are named in the message.
    [[noreturn]] void failMemo(const QString &what, const char *rec = nullptr,
                               const DbfField *field = nullptr) const;
    [[noreturn]] void failValue(const char *rec, const DbfField &field, const QString &what) const;
    // "запись N, поле X: " for a field of a record (without N for a copied record).
    QString fieldPlace(const char *rec, const DbfField &field) const;
    // The 1-based number of the record whose bytes rec points at; 0 for a copy.
    qint64 recordNumberOf(const char *rec) const;
    QByteArray readMemo(quint32 block, const char *rec, const DbfField *field) const;
    QByteArray fieldMemo(const char *rec, const DbfField &field) const;
    void checkDeletedFlags(const char *records, quint32 first, quint32 count) const;
    void parseHeader();
    QVector<QByteArray> parseFields();
    void checkDataEnd() const;
    QByteArray fileBytes(qint64 pos, qint64 length) const;
    void nameFields(const QVector<QByteArray> &rawNames);
    void openMemo();
    void writeAt(qint64 position, const QByteArray &bytes);
    void updateHeader();
    QByteArray encodeField(const DbfField &field, const QVariant &value) const;
    // Decodes a field's stored bytes and hands the value to sink (see dbfcell.cpp).
    template <class Sink>
    typename Sink::Result decodeField(const char *recordData, int field, Sink &sink) const;

    void chooseCodePage();
    void readBlock(quint32 record) const;

    QString m_path;
    QString m_warning;
    QString m_memoPath;
    QByteArray m_bytes;  // whole table file (only the header when read blockwise)
    // Opened for reading: the file, and the block of records last read from it.
    std::unique_ptr<QFile> m_reader;
    mutable QByteArray m_block;
    mutable quint32 m_blockFirst = 0;
    mutable quint32 m_blockCount = 0;
    const char *m_data = nullptr;
    qint64 m_size = 0;
    QByteArray m_memo;  // whole memo file
    int m_memoBlockSize = 512;
    bool m_memoFpt = false;
    quint8 m_version = 0;
    quint32 m_recordCount = 0;
    int m_headerLength = 0;
    int m_recordLength = 0;
    QDate m_lastUpdate;
    quint8 m_codePageMark = 0;
    std::unique_ptr<DbfCodePage> m_codePage;
    QVector<DbfField> m_fields;
    int m_nullFlagsOffset = -1;
    int m_nullFlagsLength = 0;
};

}  // namespace platform
