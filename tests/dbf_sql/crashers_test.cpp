// Statements kept from fuzzing (tests/dbf_sql/crashers) and the fuzz seeds, run on the
// fixture folder of fuzz/sql_fuzz.cpp (fuzzinputs.h): each must give rows or an AppError,
// never a crash.
#include "fuzzinputs.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(DbfKeptInputs, EveryKeptStatementRunsOrIsRefused)
{
    int count = 0;
    for (const QString &folder : {QStringLiteral(TEST_REPO_DIR "/tests/dbf_sql/crashers"),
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
