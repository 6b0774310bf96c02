// libFuzzer target for the Jet (MDB) import. A sample schema file of the old
// program's layout is written (byte 0 of the input chooses Jet 3 or Jet 4), the
// rest of the input changes bytes after its header page: five bytes per change,
// a position (little endian, taken modulo the bytes after page 0) and a value.
// A refusal (AppError) is the expected answer to a damaged file; anything else
// (a crash, a sanitizer report) is a finding.
#include "jetsample.h"
#include "jetwriter.h"
#include "platform/apperror.h"
#include "schema/jetimport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "jet_fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    static QTemporaryDir dir;
    (void)app;
    if (size < 1)
        return 0;
    jetwriter::Options options;
    options.version = data[0] % 2 ? jetwriter::Version::Jet4 : jetwriter::Version::Jet3;
    static const QByteArray samples[2] = {
        jetwriter::build(sampleJetSchema(12), jetwriter::Options{jetwriter::Version::Jet3, 1251, 1024, {}}),
        jetwriter::build(sampleJetSchema(12), jetwriter::Options{jetwriter::Version::Jet4, 1251, 1024, {}})};
    QByteArray bytes = samples[data[0] % 2];
    const qsizetype page = jetwriter::pageSize(options.version);
    for (size_t at = 1; at + 5 <= size; at += 5) {
        quint32 position;
        std::memcpy(&position, data + at, 4);
        bytes[page + qsizetype(position % quint32(bytes.size() - page))] = char(data[at + 4]);
    }
    const QString path = dir.filePath(QStringLiteral("fuzz.mdb"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(bytes);
    file.close();
    try {
        jetimport::importFile(path);
    } catch (const platform::AppError &) {
    }
    return 0;
}
