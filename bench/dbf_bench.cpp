// DBF benchmark, run by hand.
//
// Generates a table of 1,000,000 records (ten fields of types C, N, D, L; Cyrillic
// text in CP866) and a second table of 10,000 records, then measures in one run:
// decoding every record, loading the table into a DBF folder connection, a join
// of the two tables with GROUP BY, the path a conversion's source takes (a new
// folder connection loading the table and every value of SELECT * read through
// the recordset), and Debian's pgdbf converting the same file (output
// discarded). Prints rows per second and the ratios to pgdbf, wall clock and
// processor time (user + system; pgdbf's as a child process).
//
//   dbf_bench [records] [--rounds R] [--source-only]
//
// --rounds R runs every measure R times and reports the best (least) round of
// each, since other work on a shared machine only ever adds time;
// --source-only measures only the source path and pgdbf (for profiling).
#include "dbftables.h"
#include "dbf/dbffile.h"
#include "dbf/dbffolderconnection.h"
#include "platform/recordset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

using platform::DbfField;
using platform::DbfFile;

namespace {

void generate(const QString &bigPath, const QString &smallPath, int records, int keys)
{
    const QStringList names = {QStringLiteral("Иванов"), QStringLiteral("Петрова"),
                               QStringLiteral("Сидоренко"), QStringLiteral("Ёлкин"),
                               QStringLiteral("Жукова"), QStringLiteral("Шевчук")};
    DbfFile::create(bigPath,
                    {dbfField("CODE", 'C', 10), dbfField("NAME", 'C', 30), dbfField("SUMMA", 'N', 12, 2),
                     dbfField("QTY", 'N', 6), dbfField("DAT", 'D', 8), dbfField("FLAG", 'L', 1),
                     dbfField("NOTE", 'C', 40), dbfField("RATE", 'N', 8, 3), dbfField("DAT2", 'D', 8),
                     dbfField("DEPT", 'C', 8)},
                    0x65);
    DbfFile big;
    big.open(bigPath);
    const QVector<bool> all(10, true);
    QVector<QByteArray> batch;
    for (int i = 0; i < records; ++i) {
        const QString name = names[i % names.size()] + QLatin1Char(' ') + QString::number(i % 977);
        batch.append(big.encodeRecord(
            {QString::number(i % keys), name, (i % 100000) / 100.0, i % 1000,
             QDate(2000, 1, 1).addDays(i % 9000), (i % 3) == 0,
             QStringLiteral("Примечание к записи номер %1").arg(i), (i % 5000) / 1000.0,
             QDate(2020, 6, 1).addDays(i % 300), QStringLiteral("Отд%1").arg(i % 40)},
            all));
        if (batch.size() == 50000) {
            big.appendRecords(batch);
            batch.clear();
        }
    }
    big.appendRecords(batch);

    DbfFile::create(smallPath, {dbfField("CODE", 'C', 10), dbfField("NAME", 'C', 30)}, 0x65);
    DbfFile small;
    small.open(smallPath);
    batch.clear();
    for (int i = 0; i < keys; ++i)
        batch.append(small.encodeRecord({QString::number(i), QStringLiteral("Группа %1").arg(i % 50)},
                                        {true, true}));
    small.appendRecords(batch);
}

double seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// Processor time (user + system) of this process so far, or of its waited-for
// children with children set.
double processorSeconds(bool children = false)
{
    rusage usage{};
    getrusage(children ? RUSAGE_CHILDREN : RUSAGE_SELF, &usage);
    auto secs = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return secs(usage.ru_utime) + secs(usage.ru_stime);
}

// The best (least) wall and processor time of a measure over the rounds.
struct Best {
    double wall = -1;
    double cpu = -1;
    void add(double w, double c)
    {
        wall = wall < 0 ? w : std::min(wall, w);
        cpu = cpu < 0 ? c : std::min(cpu, c);
    }
};

// Times one run of work: wall clock and processor time of this process (or of
// the children it waits for).
template <typename Work>
void measure(Best &best, Work work, bool children = false)
{
    const double cpuBefore = processorSeconds(children);
    QElapsedTimer timer;
    timer.start();
    work();
    best.add(seconds(timer), processorSeconds(children) - cpuBefore);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int records = 1000000;
    int rounds = 1;
    bool sourceOnly = false;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--source-only"))
            sourceOnly = true;
        else
            records = args[i].toInt();
    }
    const int keys = 10000;
    QTemporaryDir dir;
    const QString bigPath = dir.filePath(QStringLiteral("big.dbf"));
    const QString smallPath = dir.filePath(QStringLiteral("small.dbf"));
    std::printf("generating %d + %d records...\n", records, keys);
    generate(bigPath, smallPath, records, keys);

    qint64 checksum = 0;
    int groups = 0;
    QString loaded;
    Best decode, decodeCells, load, join, stream, pgdbf;
    const QString pgdbfPath = QStandardPaths::findExecutable(QStringLiteral("pgdbf"));
    for (int round = 0; round < rounds; ++round) {
        if (!sourceOnly) {
            // 1. decoding every record (every field to its value)
            measure(decode, [&] {
                DbfFile file;
                file.open(bigPath);
                for (quint32 r = 0; r < file.recordCount(); ++r) {
                    if (file.isDeleted(r))
                        continue;
                    const QVector<QVariant> values = file.record(r);
                    checksum += values.size();
                }
            });

            // 1b. the same into reused cells (the form the folder connection loads)
            measure(decodeCells, [&] {
                DbfFile file;
                file.open(bigPath);
                std::vector<platform::DbfCell> cells(size_t(file.fields().size()));
                for (quint32 r = 0; r < file.recordCount(); ++r) {
                    const char *rec = file.recordData(r);
                    if (rec[0] == '*')
                        continue;
                    for (int i = 0; i < file.fields().size(); ++i) {
                        file.decodeCell(rec, i, cells[size_t(i)]);
                        checksum += cells[size_t(i)].kind;
                    }
                }
            });

            // 2. loading into a folder connection; 3. join with GROUP BY on it
            platform::DbfFolderConnection cnn(dir.path());
            std::unique_ptr<platform::Recordset> count;
            measure(load, [&] { count = cnn.openRecordset(QStringLiteral("SELECT COUNT(*) FROM big")); });
            loaded = count->value(0).toString();
            cnn.openRecordset(QStringLiteral("SELECT COUNT(*) FROM small"));
            measure(join, [&] {
                auto grouped = cnn.openRecordset(QStringLiteral(
                    "SELECT s.NAME, COUNT(*) AS N, SUM(b.SUMMA) AS S FROM big b "
                    "INNER JOIN small s ON b.CODE = s.CODE GROUP BY s.NAME"));
                groups = 0;
                for (; !grouped->eof(); grouped->moveNext())
                    ++groups;
            });
        }

        // 3b. the path a conversion's source takes: a new folder connection loads the
        // table and SELECT * is read through the recordset, every value of every row
        measure(stream, [&] {
            qint64 streamed = 0;
            platform::DbfFolderConnection source(dir.path());
            auto rows = source.openStream(QStringLiteral("SELECT * FROM big"));
            const int fields = rows->fieldCount();
            for (; !rows->eof(); rows->moveNext()) {
                for (int i = 0; i < fields; ++i)
                    checksum += rows->value(i).isValid() ? 1 : 0;
                ++streamed;
            }
            if (streamed != rows->recordCount())
                std::printf("counted %d rows, read %lld\n", rows->recordCount(),
                            static_cast<long long>(streamed));
        });

        // 4. pgdbf on the same file (its processor time is the child's)
        if (!pgdbfPath.isEmpty()) {
            measure(
                pgdbf,
                [&] {
                    QProcess process;
                    process.setStandardOutputFile(QProcess::nullDevice());
                    process.start(pgdbfPath, {QStringLiteral("-s"), QStringLiteral("cp866"), bigPath});
                    process.waitForFinished(-1);
                },
                true);
        }
    }

    std::printf("records: %d (checksum %lld, loaded %s, %d groups), best of %d round(s)\n",
                records, static_cast<long long>(checksum), qPrintable(loaded), groups, rounds);
    std::printf("%-32s %9s %12s %10s %9s %10s\n", "", "wall", "rows/s", "vs pgdbf", "processor",
                "vs pgdbf");
    auto line = [&](const char *what, const Best &b) {
        if (b.wall < 0)
            return;
        std::printf("%-32s %8.3fs %12.0f", what, b.wall, records / b.wall);
        if (pgdbf.wall > 0)
            std::printf(" %9.2fx", b.wall / pgdbf.wall);
        std::printf(" %8.3fs", b.cpu);
        if (pgdbf.cpu > 0)
            std::printf(" %9.2fx", b.cpu / pgdbf.cpu);
        std::printf("\n");
    };
    line("decode to QVariant values", decode);
    line("decode into cells", decodeCells);
    line("load into folder connection", load);
    line("join + GROUP BY", join);
    line("load + read SELECT * (source)", stream);
    if (pgdbf.wall > 0)
        line("pgdbf", pgdbf);
    else
        std::printf("pgdbf not installed\n");
    return 0;
}
