// Inputs kept from fuzzing (tests/dbf/crashers) and the fuzz seeds, read as the fuzz
// target reads them: each must give rows or an AppError, never a crash.
#include "testutil.h"

#include "platform/apperror.h"
#include "platform/dbffile.h"
#include "platform/dbffolderconnection.h"
#include "platform/recordset.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// Replays saved byte strings through the DBF reader. Each input is split into a table file and
// perhaps a memo file in a temporary folder, which is then read twice: record by record through
// DbfFile, and as a query through DbfFolderConnection. AppError is swallowed at each stage, so an
// input fails the test by crashing or by letting some other exception out.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The framing of fuzz/dbf_fuzz.cpp: memo kind, table length, table, memo.
void readFramed(const QByteArray &input)
{
    // One byte of memo kind and four of length are needed; a shorter input is skipped, though the
    // caller still counts it.
    if (input.size() < 5)
        return;
    QTemporaryDir dir;
    const int memoKind = quint8(input[0]) % 3;
    quint32 tableLength = 0;
    std::memcpy(&tableLength, input.constData() + 1, 4);
    const QByteArray rest = input.mid(5);
    // The stated length is clamped: 100 with 40 bytes left gives a 40-byte table and an empty
    // memo.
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
            // Caught per record, so one bad record does not stop the reading of those after it.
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
    for (const QString &folder : {QStringLiteral(TEST_REPO_DIR "/tests/dbf/crashers"),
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

}  // namespace
