// SQL preview benchmark, run by hand: build/bin/preview_bench [records]
//
// Writes a DBF table of 1,000,000 records (six fields, Cyrillic text in CP866)
// and opens "SELECT * FROM BIG" in the object editor's SQL page, each way in a
// process of its own so that memory is measured alone:
//   stream  the editor's preview: the rows are read in batches as the grid asks;
//           timed until the first batch is on the page, then one more batch
//           (a scroll to the end of the grid);
//   whole   the former preview: every row read into the grid before it shows.
//   load    the folder connection loading the table and counting it, which
//           every statement on a DBF folder pays before its first row.
// Prints the seconds and the growth of the peak resident memory of each way.
#include "dbf/dbffile.h"
#include "dbf/dbffolderconnection.h"
#include "platform/recordset.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/objects.h"
#include "ui/editors/frmprop.h"
#include "ui/editors/previewrowsmodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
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

void generate(const QString &path, int records)
{
    DbfFile::create(path,
                    {field("CODE", 'C', 10), field("NAME", 'C', 30), field("SUMMA", 'N', 12, 2),
                     field("DAT", 'D', 8), field("FLAG", 'L', 1), field("NOTE", 'C', 40)},
                    0x65);
    DbfFile file;
    file.open(path);
    const QVector<bool> all(6, true);
    QVector<QByteArray> batch;
    for (int i = 0; i < records; ++i) {
        batch.append(file.encodeRecord(
            {QString::number(i), QStringLiteral("Сотрудник %1").arg(i % 977),
             (i % 100000) / 100.0, QDate(2000, 1, 1).addDays(i % 9000), (i % 3) == 0,
             QStringLiteral("Примечание к записи номер %1").arg(i)},
            all));
        if (batch.size() == 50000) {
            file.appendRecords(batch);
            batch.clear();
        }
    }
    file.appendRecords(batch);
}

// Peak resident memory of this process, kB (VmHWM).
long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

double seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

const QString kStatement = QStringLiteral("SELECT * FROM BIG");

// The editor's preview of the table's statement.
int runStream(const QString &path)
{
    InitDestTypes();
    InitSourceTypes();
    state::schema().nDestType = 1;
    auto obj = std::make_shared<cIObject>();
    QString location = path;
    obj->AddTable(location, kSourceTypeDbf, QString());
    frmProp dialog({obj, 2});
    dialog.fldSQL()->setPlainText(kStatement);
    const long before = peakKb();
    QElapsedTimer timer;
    timer.start();
    dialog.btnExecute_Click();
    const double first = seconds(timer);
    const long afterFirst = peakKb();
    QAbstractItemModel *model = dialog.DataGrid1()->model();
    const int shown = model->rowCount();
    timer.restart();
    model->fetchMore(QModelIndex());
    const double next = seconds(timer);
    std::printf("stream %.3f %.4f %ld %d %s\n", first, next, afterFirst - before,
                shown, qPrintable(dialog.lblRow()->text()));
    return 0;
}

// The former preview: every row read, then put into the grid.
int runWhole(const QString &path)
{
    const long before = peakKb();
    QElapsedTimer timer;
    timer.start();
    platform::DbfFolderConnection cnn(QFileInfo(path).absolutePath(),
                                      platform::DbfFolderConnection::Access::ReadOnly);
    std::unique_ptr<platform::Recordset> rs = cnn.openRecordset(kStatement);
    QStringList headers;
    for (int i = 0; i < rs->fieldCount(); ++i)
        headers.append(rs->fieldName(i));
    QList<QStringList> rows;
    for (; !rs->eof(); rs->moveNext()) {
        QStringList values;
        for (int i = 0; i < rs->fieldCount(); ++i) {
            const QVariant value = rs->value(i);
            values.append(platform::isNullValue(value) ? QString() : value.toString());
        }
        rows.append(values);
    }
    rs->close();
    QTableWidget grid;
    grid.setColumnCount(int(headers.size()));
    grid.setHorizontalHeaderLabels(headers);
    grid.setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c)
            grid.setItem(r, c, new QTableWidgetItem(rows[r][c]));
    }
    const double all = seconds(timer);
    std::printf("whole %.3f 0 %ld %d -\n", all, peakKb() - before, grid.rowCount());
    return 0;
}

// Loading the table alone: what every statement on the folder pays first.
int runLoad(const QString &path)
{
    const long before = peakKb();
    QElapsedTimer timer;
    timer.start();
    platform::DbfFolderConnection cnn(QFileInfo(path).absolutePath(),
                                      platform::DbfFolderConnection::Access::ReadOnly);
    std::unique_ptr<platform::Recordset> rs =
        cnn.openRecordset(QStringLiteral("SELECT COUNT(*) FROM BIG"));
    const int count = rs->value(0).toInt();
    std::printf("load %.3f 0 %ld %d -\n", seconds(timer), peakKb() - before, count);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QStringLiteral("--mode"))
        return args[2] == QStringLiteral("stream") ? runStream(args[3])
               : args[2] == QStringLiteral("load") ? runLoad(args[3])
                                                    : runWhole(args[3]);

    const int records = args.size() > 1 ? args[1].toInt() : 1000000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("BIG.dbf"));
    QElapsedTimer timer;
    timer.start();
    generate(path, records);
    std::printf("%d records written in %.1f s (%lld MB)\n", records, seconds(timer),
                QFileInfo(path).size() / (1024 * 1024));

    QMap<QString, QStringList> figures;
    for (const QString &mode :
         {QStringLiteral("load"), QStringLiteral("stream"), QStringLiteral("whole")}) {
        QProcess child;
        child.start(app.applicationFilePath(), {QStringLiteral("--mode"), mode, path});
        child.waitForFinished(-1);
        const QString out = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        figures[mode] = out.split(QLatin1Char(' '));
        if (child.exitCode() != 0 || figures[mode].size() < 5) {
            std::printf("%s failed: %s %s\n", qPrintable(mode), qPrintable(out),
                        child.readAllStandardError().constData());
            return 1;
        }
    }
    // Each line: mode, seconds to show, seconds of the next batch, peak kB, rows, label.
    const QStringList s = figures[QStringLiteral("stream")];
    const QStringList w = figures[QStringLiteral("whole")];
    std::printf("stream: %s rows on the page after %s s, next batch %s s, peak memory +%ld MB, "
                "\"%s\"\n",
                qPrintable(s[4]), qPrintable(s[1]), qPrintable(s[2]), s[3].toLong() / 1024,
                qPrintable(s.mid(5).join(QLatin1Char(' '))));
    std::printf("whole:  %s rows on the page after %s s, peak memory +%ld MB\n",
                qPrintable(w[4]), qPrintable(w[1]), w[3].toLong() / 1024);
    const QStringList l = figures[QStringLiteral("load")];
    std::printf("load:   the table loaded and counted alone in %s s, peak memory +%ld MB\n",
                qPrintable(l[1]), l[3].toLong() / 1024);
    std::printf("ratio whole/stream: time %.1f, memory %.1f\n", w[1].toDouble() / s[1].toDouble(),
                double(w[3].toLong()) / double(qMax(1L, s[3].toLong())));
    return 0;
}
