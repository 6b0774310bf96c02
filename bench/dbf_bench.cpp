// DBF benchmark, run by hand: build/bin/dbf_bench [records]
//
// Generates a table of 1,000,000 records (ten fields of types C, N, D, L; Cyrillic
// text in CP866) and a second table of 10,000 records, then measures in one run:
// decoding every record, loading the table into a DBF folder connection, a join
// of the two tables with GROUP BY, the path a conversion's source takes (a new
// folder connection loading the table and every value of SELECT * read through
// the recordset), and Debian's pgdbf converting the same file (output
// discarded). Prints rows per second and the ratios to pgdbf.
#include "platform/dbffile.h"
#include "platform/dbffolderconnection.h"
#include "platform/recordset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

using platform::DbfField;
using platform::DbfFile;

namespace {

DbfField field(const char *name, char type, int length, int decimals = 0)
{
    DbfField f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.length = length;
    f.decimals = decimals;
    return f;
}

void generate(const QString &bigPath, const QString &smallPath, int records, int keys)
{
    const QStringList names = {QStringLiteral("Иванов"), QStringLiteral("Петрова"),
                               QStringLiteral("Сидоренко"), QStringLiteral("Ёлкин"),
                               QStringLiteral("Жукова"), QStringLiteral("Шевчук")};
    DbfFile::create(bigPath,
                    {field("CODE", 'C', 10), field("NAME", 'C', 30), field("SUMMA", 'N', 12, 2),
                     field("QTY", 'N', 6), field("DAT", 'D', 8), field("FLAG", 'L', 1),
                     field("NOTE", 'C', 40), field("RATE", 'N', 8, 3), field("DAT2", 'D', 8),
                     field("DEPT", 'C', 8)},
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

    DbfFile::create(smallPath, {field("CODE", 'C', 10), field("NAME", 'C', 30)}, 0x65);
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

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int records = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 1000000;
    const int keys = 10000;
    QTemporaryDir dir;
    const QString bigPath = dir.filePath(QStringLiteral("big.dbf"));
    const QString smallPath = dir.filePath(QStringLiteral("small.dbf"));
    std::printf("generating %d + %d records...\n", records, keys);
    generate(bigPath, smallPath, records, keys);

    // 1. decoding every record (every field to its value)
    QElapsedTimer timer;
    timer.start();
    qint64 checksum = 0;
    {
        DbfFile file;
        file.open(bigPath);
        for (quint32 r = 0; r < file.recordCount(); ++r) {
            if (file.isDeleted(r))
                continue;
            const QVector<QVariant> values = file.record(r);
            checksum += values.size();
        }
    }
    const double decode = seconds(timer);

    // 1b. the same into reused cells (the form the folder connection loads)
    timer.restart();
    {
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
    }
    const double decodeCells = seconds(timer);

    // 2. loading into a folder connection; 3. join with GROUP BY on it
    platform::DbfFolderConnection cnn(dir.path());
    timer.restart();
    auto count = cnn.openRecordset(QStringLiteral("SELECT COUNT(*) FROM big"));
    const double load = seconds(timer);
    cnn.openRecordset(QStringLiteral("SELECT COUNT(*) FROM small"));
    timer.restart();
    auto grouped = cnn.openRecordset(QStringLiteral(
        "SELECT s.NAME, COUNT(*) AS N, SUM(b.SUMMA) AS S FROM big b "
        "INNER JOIN small s ON b.CODE = s.CODE GROUP BY s.NAME"));
    const double join = seconds(timer);
    int groups = 0;
    for (; !grouped->eof(); grouped->moveNext())
        ++groups;

    // 3b. the path a conversion's source takes: a new folder connection loads the
    // table and SELECT * is read through the recordset, every value of every row
    double stream = 0;
    qint64 streamed = 0;
    {
        timer.restart();
        platform::DbfFolderConnection source(dir.path());
        auto rows = source.openStream(QStringLiteral("SELECT * FROM big"));
        const int fields = rows->fieldCount();
        for (; !rows->eof(); rows->moveNext()) {
            for (int i = 0; i < fields; ++i)
                checksum += rows->value(i).isValid() ? 1 : 0;
            ++streamed;
        }
        stream = seconds(timer);
        if (streamed != rows->recordCount())
            std::printf("counted %d rows, read %lld\n", rows->recordCount(),
                        static_cast<long long>(streamed));
    }

    // 4. pgdbf on the same file
    double pgdbf = -1;
    const QString pgdbfPath = QStandardPaths::findExecutable(QStringLiteral("pgdbf"));
    if (!pgdbfPath.isEmpty()) {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        timer.restart();
        process.start(pgdbfPath, {QStringLiteral("-s"), QStringLiteral("cp866"), bigPath});
        process.waitForFinished(-1);
        pgdbf = seconds(timer);
    }

    std::printf("records: %d (checksum %lld, loaded %s, %d groups)\n", records,
                static_cast<long long>(checksum), qPrintable(count->value(0).toString()), groups);
    auto line = [&](const char *what, double s) {
        std::printf("%-32s %8.3f s %12.0f rows/s", what, s, records / s);
        if (pgdbf > 0)
            std::printf("   %.2fx pgdbf's time", s / pgdbf);
        std::printf("\n");
    };
    line("decode to QVariant values", decode);
    line("decode into cells", decodeCells);
    line("load into folder connection", load);
    line("join + GROUP BY", join);
    line("load + read SELECT * (source)", stream);
    if (pgdbf > 0)
        line("pgdbf", pgdbf);
    else
        std::printf("pgdbf not installed\n");
    return 0;
}
