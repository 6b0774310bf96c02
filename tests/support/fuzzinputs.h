// How the fuzz targets read one input, shared by fuzz/dbf_fuzz.cpp, fuzz/sql_fuzz.cpp
// and the tests of the kept inputs (crashers_test.cpp in tests/dbf_file and tests/dbf_sql),
// so that a kept input is read exactly as it was found. Header only: the fuzz targets link the
// DBF library alone. An AppError is the expected answer to a damaged input.
#pragma once

#include "dbftables.h"
#include "platform/apperror.h"
#include "dbf/dbffile.h"
#include "dbf/dbffolderconnection.h"
#include "dbf/foxprosql.h"
#include "platform/recordset.h"

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <QVariant>
#include <QVector>
#include <cstddef>
#include <cstring>
#include <limits>

namespace fuzzinputs {

// ---- tables (dbf_fuzz, *.bin) ----

// Byte 0 chooses the memo file (0 none, 1 .fpt, 2 .dbt), bytes 1-4 (little endian) the
// length of the table part; the table follows, the memo file takes the rest. Writes
// t.dbf and its memo file into folder (an older memo file goes); false, and nothing
// written, for an input shorter than 5 bytes.
inline bool writeFramedTable(const QString &folder, const char *data, size_t size)
{
    if (size < 5)
        return false;
    const int memoKind = quint8(data[0]) % 3;
    quint32 tableLength = 0;
    std::memcpy(&tableLength, data + 1, 4);
    const size_t rest = size - 5;
    const size_t table = qMin<size_t>(tableLength, rest);
    const char *bytes = data + 5;
    const QDir dir(folder);
    auto write = [&](const char *name, const char *from, size_t length) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(from, qint64(length));
    };
    QFile::remove(dir.filePath(QStringLiteral("t.fpt")));
    QFile::remove(dir.filePath(QStringLiteral("t.dbt")));
    write("t.dbf", bytes, table);
    if (memoKind == 1)
        write("t.fpt", bytes + table, rest - table);
    else if (memoKind == 2)
        write("t.dbt", bytes + table, rest - table);
    return true;
}

// Decodes every record of folder's t.dbf (the first recordLimit), then loads the table
// through a DBF folder connection and reads its rows.
inline void readFramedTable(const QString &folder,
                            quint32 recordLimit = std::numeric_limits<quint32>::max())
{
    try {
        platform::DbfFile file;
        file.open(QDir(folder).filePath(QStringLiteral("t.dbf")));
        const quint32 count = qMin<quint32>(file.recordCount(), recordLimit);
        for (quint32 r = 0; r < count; ++r) {
            try {
                file.record(r);
            } catch (const platform::AppError &) {
            }
        }
    } catch (const platform::AppError &) {
    }
    try {
        platform::DbfFolderConnection cnn(folder);
        auto rs = cnn.openRecordset(QStringLiteral("SELECT * FROM t"));
        for (; !rs->eof(); rs->moveNext()) {
        }
    } catch (const platform::AppError &) {
    }
}

// ---- statements (sql_fuzz, *.sql) ----

// The statement of an input: UTF-8, else Latin-1.
inline QString statementOf(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString statement = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : statement;
}

// The folder the statements run on: dBASE III and Visual FoxPro tables with memo,
// null flags, dates and fields named like SQL words.
inline void writeStatementFolder(const QString &folder)
{
    writeDbfRows(folder + QStringLiteral("/people.dbf"),
                 {dbfField("CODE", 'C', 6), dbfField("NAME", 'C', 12),
                  dbfField("SUMMA", 'N', 8, 2), dbfField("DAT", 'D', 8), dbfField("OK", 'L', 1),
                  dbfField("QTY", 'I', 4)},
                 {{QStringLiteral("a1"), QStringLiteral("ёлкин"), 0.1, QDate(2024, 1, 31), true, 1},
                  {QStringLiteral("A1"), QStringLiteral("Ежов"), 0.2, QVariant(), QVariant(), 2},
                  {QStringLiteral("b2"), QStringLiteral("Жуков"), -1, QDate(2024, 3, 7), false, 3}},
                 0x65);
    writeDbfRows(folder + QStringLiteral("/kw.dbf"),
                 {dbfField("ORDER", 'N', 3), dbfField("GROUP", 'C', 5), dbfField("DATE", 'D', 8)},
                 {{1, QStringLiteral("g1"), QDate(2024, 1, 1)},
                  {2, QStringLiteral("g2"), QVariant()}},
                 0xC9);
    writeDbfRows(folder + QStringLiteral("/vfp.dbf"),
                 {dbfField("ID", 'I', 4), dbfField("PRICE", 'Y', 8), dbfField("RATIO", 'B', 8),
                  dbfField("STAMP", 'T', 8), dbfField("NAME", 'C', 6, 0, true)},
                 {{1, 1.5, 2.5, QStringLiteral("2024-01-02 03:04:05"), QVariant()},
                  {2, QVariant(), QVariant(), QVariant(), QStringLiteral("x")}},
                 0xC9, 0x30);
}

// Whether a statement only reads (then it can run on the shared folder).
inline bool isSelect(const QString &statement)
{
    return platform::translateFoxProSql(statement).kind == platform::FoxStatementKind::Select;
}

// Runs a SELECT on cnn and reads every value of every row.
inline void runSelect(platform::DbfFolderConnection &cnn, const QString &statement)
{
    auto rs = cnn.openRecordset(statement);
    for (; !rs->eof(); rs->moveNext()) {
        for (int i = 0; i < rs->fieldCount(); ++i)
            rs->value(i);
    }
}

// Executes a changing statement on cnn, then reads people.dbf back.
inline void runChange(platform::DbfFolderConnection &cnn, const QString &statement)
{
    cnn.execute(statement);
    auto rs = cnn.openRecordset(QStringLiteral("SELECT * FROM people"));
    for (; !rs->eof(); rs->moveNext()) {
    }
}

}  // namespace fuzzinputs
