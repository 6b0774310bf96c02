// Tables kept from fuzzing (tests/dbf_file/crashers) and the fuzz seeds, read as
// fuzz/dbf_fuzz.cpp frames them (fuzzinputs.h), every record: each must give rows or an
// AppError, never a crash.
#include "fuzzinputs.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(DbfKeptInputs, EveryKeptInputReadsWithoutCrashing)
{
    int count = 0;
    for (const QString &folder : {QStringLiteral(TEST_REPO_DIR "/tests/dbf_file/crashers"),
                                  QStringLiteral(TEST_REPO_DIR "/fuzz/corpus")}) {
        const QDir dir(folder);
        for (const QString &name : dir.entryList({QStringLiteral("*.bin")}, QDir::Files)) {
            SCOPED_TRACE(name.toStdString());
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray input = file.readAll();
            QTemporaryDir scratch;
            if (fuzzinputs::writeFramedTable(scratch.path(), input.constData(),
                                             size_t(input.size())))
                fuzzinputs::readFramedTable(scratch.path());
            ++count;
        }
    }
    EXPECT_GT(count, 0);  // the seeds at least
}

}  // namespace
