// libFuzzer target for the DBF and memo readers and the folder connection's loader.
//
// The input is framed as tests/support/fuzzinputs.h tells: a byte for the memo file,
// the table's length, the table, the memo file. Every record and field is decoded
// (the first 2000 records), then the table is loaded through a DBF folder connection.
// An AppError is the expected answer to a damaged file; anything else (a crash, a
// sanitizer report) is a finding.
#include "fuzzinputs.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "dbf_fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    static QTemporaryDir dir;
    (void)app;
    if (fuzzinputs::writeFramedTable(dir.path(), reinterpret_cast<const char *>(data), size))
        fuzzinputs::readFramedTable(dir.path(), 2000);
    return 0;
}
