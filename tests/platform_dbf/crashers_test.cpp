// Inputs kept from fuzzing (tests/platform_dbf/crashers) and the fuzz seeds, read as the fuzz
// targets read them: each must give rows or an AppError, never a crash. Tables
// (*.bin) as fuzz/dbf_fuzz.cpp frames them; statements (*.sql) on the fixture folder
// of fuzz/sql_fuzz.cpp.
#include "dbffixtures.h"
#include "testutil.h"

#include "platform/apperror.h"
#include "platform/dbffile.h"
#include "platform/dbffolderconnection.h"
#include "platform/foxprosql.h"
#include "platform/recordset.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using dbffix::field;
using dbffix::writeFile;

// The framing of fuzz/dbf_fuzz.cpp: memo kind, table length, table, memo.
void readFramed(const QByteArray &input)
{
    if (input.size() < 5)
        return;
    QTemporaryDir dir;
    const int memoKind = quint8(input[0]) % 3;
    quint32 tableLength = 0;
    std::memcpy(&tableLength, input.constData() + 1, 4);
    const QByteArray rest = input.mid(5);
    const qsizetype table = qMin<qsizetype>(tableLength, rest.size());
    writeFile(dir.filePath(QStringLiteral("t.dbf")), rest.left(table));
    if (memoKind == 1)
        writeFile(dir.filePath(QStringLiteral("t.fpt")), rest.mid(table));
    else if (memoKind == 2)
        writeFile(dir.filePath(QStringLiteral("t.dbt")), rest.mid(table));
    try {
        platform::DbfFile file;
        file.open(dir.filePath(QStringLiteral("t.dbf")));
        for (quint32 r = 0; r < file.recordCount(); ++r) {
            try {
                file.record(r);
            } catch (const platform::AppError &) {
            }
        }
    } catch (const platform::AppError &) {
    }
    try {
        platform::DbfFolderConnection cnn(dir.path());
        auto rs = cnn.openRecordset(QStringLiteral("SELECT * FROM t"));
        for (; !rs->eof(); rs->moveNext()) {
        }
    } catch (const platform::AppError &) {
    }
}

TEST(DbfKeptInputs, EveryKeptInputReadsWithoutCrashing)
{
    int count = 0;
    for (const QString &folder : {QStringLiteral(TEST_REPO_DIR "/tests/platform_dbf/crashers"),
                                  QStringLiteral(TEST_REPO_DIR "/fuzz/corpus")}) {
        const QDir dir(folder);
        for (const QString &name : dir.entryList({QStringLiteral("*.bin")}, QDir::Files)) {
            SCOPED_TRACE(name.toStdString());
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            readFramed(file.readAll());
            ++count;
        }
    }
    EXPECT_GT(count, 0);  // the seeds at least
}

// The fixture folder of fuzz/sql_fuzz.cpp.
void makeSqlFixture(const QString &folder)
{
    using dbffix::writeTable;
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

TEST(DbfKeptInputs, EveryKeptStatementRunsOrIsRefused)
{
    int count = 0;
    for (const QString &folder : {QStringLiteral(TEST_REPO_DIR "/tests/platform_dbf/crashers"),
                                  QStringLiteral(TEST_REPO_DIR "/fuzz/sql_corpus")}) {
        const QDir dir(folder);
        for (const QString &name : dir.entryList({QStringLiteral("*.sql")}, QDir::Files)) {
            SCOPED_TRACE(name.toStdString());
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            QTemporaryDir fixture;
            makeSqlFixture(fixture.path());
            try {
                platform::DbfFolderConnection cnn(fixture.path());
                cnn.setCommandTimeout(1);
                const QString statement = QString::fromUtf8(file.readAll());
                if (platform::translateFoxProSql(statement).kind
                    == platform::FoxStatementKind::Select) {
                    auto rs = cnn.openRecordset(statement);
                    for (; !rs->eof(); rs->moveNext()) {
                    }
                } else {
                    cnn.execute(statement);
                }
            } catch (const platform::AppError &) {
            }
            ++count;
        }
    }
    EXPECT_GT(count, 0);
}

}  // namespace
