// libFuzzer target for the FoxPro SQL translator and the DBF folder connection's
// statements. The input is one statement (UTF-8, else Latin-1), run against a small
// fixture folder: dBASE III and Visual FoxPro tables with memo, null flags, dates and
// fields named like SQL words. Changing statements run on a fresh copy of the folder.
// An AppError is the expected answer to a bad statement; anything else is a finding.
#include "platform/apperror.h"
#include "platform/dbffile.h"
#include "platform/dbffolderconnection.h"
#include "platform/foxprosql.h"
#include "platform/recordset.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>

namespace {

using platform::DbfField;

DbfField field(const char *name, char type, int length, int decimals = 0, bool nullable = false)
{
    DbfField f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.length = length;
    f.decimals = decimals;
    f.nullable = nullable;
    return f;
}

void writeTable(const QString &path, const QVector<DbfField> &fields,
                const QVector<QVector<QVariant>> &rows, quint8 codePage, quint8 version = 0x03)
{
    platform::DbfFile::create(path, fields, codePage, version);
    platform::DbfFile file;
    file.open(path);
    QVector<QByteArray> records;
    for (const auto &row : rows)
        records.append(file.encodeRecord(row, QVector<bool>(row.size(), true)));
    file.appendRecords(records);
}

void makeFixture(const QString &folder)
{
    writeTable(folder + QStringLiteral("/people.dbf"),
               {field("CODE", 'C', 6), field("NAME", 'C', 12), field("SUMMA", 'N', 8, 2),
                field("DAT", 'D', 8), field("OK", 'L', 1), field("QTY", 'I', 4)},
               {{QStringLiteral("a1"), QStringLiteral("ёлкин"), 0.1, QDate(2024, 1, 31), true, 1},
                {QStringLiteral("A1"), QStringLiteral("Ежов"), 0.2, QVariant(), QVariant(), 2},
                {QStringLiteral("b2"), QStringLiteral("Жуков"), -1, QDate(2024, 3, 7), false, 3}},
               0x65);
    writeTable(folder + QStringLiteral("/kw.dbf"),
               {field("ORDER", 'N', 3), field("GROUP", 'C', 5), field("DATE", 'D', 8)},
               {{1, QStringLiteral("g1"), QDate(2024, 1, 1)}, {2, QStringLiteral("g2"), QVariant()}},
               0xC9);
    writeTable(folder + QStringLiteral("/vfp.dbf"),
               {field("ID", 'I', 4), field("PRICE", 'Y', 8), field("RATIO", 'B', 8),
                field("STAMP", 'T', 8), field("NAME", 'C', 6, 0, true)},
               {{1, 1.5, 2.5, QStringLiteral("2024-01-02 03:04:05"), QVariant()},
                {2, QVariant(), QVariant(), QVariant(), QStringLiteral("x")}},
               0xC9, 0x30);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "sql_fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    static QTemporaryDir fixed;
    static QTemporaryDir scratch;
    static std::unique_ptr<platform::DbfFolderConnection> reading;
    (void)app;
    if (!reading) {
        makeFixture(fixed.path());
        reading = std::make_unique<platform::DbfFolderConnection>(fixed.path());
        reading->setCommandTimeout(1);
    }
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString statement = utf8.decode(bytes);
    if (utf8.hasError())
        statement = QString::fromLatin1(bytes);

    platform::FoxStatementKind kind = platform::FoxStatementKind::Select;
    try {
        kind = platform::translateFoxProSql(statement).kind;
    } catch (const platform::AppError &) {
        return 0;
    }
    try {
        if (kind == platform::FoxStatementKind::Select) {
            auto rs = reading->openRecordset(statement);
            for (; !rs->eof(); rs->moveNext()) {
                for (int i = 0; i < rs->fieldCount(); ++i)
                    rs->value(i);
            }
        } else {
            for (const QString &file : QDir(scratch.path()).entryList(QDir::Files))
                QFile::remove(scratch.filePath(file));
            makeFixture(scratch.path());
            platform::DbfFolderConnection changing(scratch.path());
            changing.setCommandTimeout(1);
            changing.execute(statement);
            auto rs = changing.openRecordset(QStringLiteral("SELECT * FROM people"));
            for (; !rs->eof(); rs->moveNext()) {
            }
        }
    } catch (const platform::AppError &) {
    }
    return 0;
}
