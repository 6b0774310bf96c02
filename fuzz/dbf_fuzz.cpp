// libFuzzer target for the DBF and memo readers and the folder connection's loader.
//
// Input layout: byte 0 chooses the memo file (0 none, 1 .fpt, 2 .dbt), bytes 1-4
// (little endian) the length of the table part; the table follows, the memo file
// takes the rest. Every record and field is decoded, then the table is loaded
// through a DBF folder connection. An AppError is the expected answer to a
// damaged file; anything else (a crash, a sanitizer report) is a finding.
#include "platform/apperror.h"
#include "platform/dbffile.h"
#include "platform/dbffolderconnection.h"
#include "platform/recordset.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstring>

namespace {

void writeFile(const QString &path, const char *data, size_t size)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(data, qint64(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "dbf_fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    static QTemporaryDir dir;
    (void)app;
    if (size < 5)
        return 0;
    const int memoKind = data[0] % 3;
    quint32 tableLength = 0;
    std::memcpy(&tableLength, data + 1, 4);
    const size_t rest = size - 5;
    const size_t table = qMin<size_t>(tableLength, rest);
    const char *bytes = reinterpret_cast<const char *>(data + 5);
    QFile::remove(dir.filePath(QStringLiteral("t.fpt")));
    QFile::remove(dir.filePath(QStringLiteral("t.dbt")));
    writeFile(dir.filePath(QStringLiteral("t.dbf")), bytes, table);
    if (memoKind == 1)
        writeFile(dir.filePath(QStringLiteral("t.fpt")), bytes + table, rest - table);
    else if (memoKind == 2)
        writeFile(dir.filePath(QStringLiteral("t.dbt")), bytes + table, rest - table);

    try {
        platform::DbfFile file;
        file.open(dir.filePath(QStringLiteral("t.dbf")));
        const quint32 count = qMin<quint32>(file.recordCount(), 2000);
        for (quint32 r = 0; r < count; ++r) {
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
    return 0;
}
