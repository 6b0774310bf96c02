// Inputs kept from fuzzing (tests/platform_dbf/crashers) and the fuzz seeds, read as the fuzz
// targets read them (fuzzinputs.h): each must give rows or an AppError, never a crash.
// Tables (*.bin) as fuzz/dbf_fuzz.cpp frames them, every record; statements (*.sql) on
// the fixture folder of fuzz/sql_fuzz.cpp.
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
    for (const QString &folder : {QStringLiteral(TEST_REPO_DIR "/tests/platform_dbf/crashers"),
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
            fuzzinputs::writeStatementFolder(fixture.path());
            try {
                platform::DbfFolderConnection cnn(fixture.path());
                cnn.setCommandTimeout(1);
                const QString statement = fuzzinputs::statementOf(file.readAll());
                if (fuzzinputs::isSelect(statement))
                    fuzzinputs::runSelect(cnn, statement);
                else
                    fuzzinputs::runChange(cnn, statement);
            } catch (const platform::AppError &) {
            }
            ++count;
        }
    }
    EXPECT_GT(count, 0);
}

}  // namespace
