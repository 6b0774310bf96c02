// libFuzzer target for the FoxPro SQL translator and the DBF folder connection's
// statements. The input is one statement (UTF-8, else Latin-1), run against the small
// fixture folder of tests/support/fuzzinputs.h: dBASE III and Visual FoxPro tables with
// memo, null flags, dates and fields named like SQL words. Changing statements run on a
// fresh copy of the folder. An AppError is the expected answer to a bad statement;
// anything else is a finding.
#include "fuzzinputs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>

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
        fuzzinputs::writeStatementFolder(fixed.path());
        reading = std::make_unique<platform::DbfFolderConnection>(fixed.path());
        reading->setCommandTimeout(1);
    }
    const QString statement = fuzzinputs::statementOf(
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    try {
        if (fuzzinputs::isSelect(statement)) {
            fuzzinputs::runSelect(*reading, statement);
        } else {
            for (const QString &file : QDir(scratch.path()).entryList(QDir::Files))
                QFile::remove(scratch.filePath(file));
            fuzzinputs::writeStatementFolder(scratch.path());
            platform::DbfFolderConnection changing(scratch.path());
            changing.setCommandTimeout(1);
            fuzzinputs::runChange(changing, statement);
        }
    } catch (const platform::AppError &) {
    }
    return 0;
}
