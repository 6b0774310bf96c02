// Schema check benchmark, run by hand.
//
// Writes T DBF tables of R records each (CODE, NAME; CP866) and a schema of N
// ticked objects, object n reading table ((n - 1) mod T) + 1 (dictionary objects
// with the key test on), then runs the schema check once and prints how many
// times a table was loaded from its file, the time the check took, the time one
// object's check takes alone, and the peak memory of the check.
// On one table the check reads it once for all the objects on it, so the loads
// stay 1 and the whole check costs about one load plus N statements on loaded
// rows. On many large tables the check holds only a bounded part of them at a
// time, so its peak memory stays near that of one table.
//
//   check_bench [records] [objects] [tables]     (defaults: 100000 200 1)
//   check_bench 1000000 8 8                      (eight large tables, one object each)
#include "dbftables.h"
#include "dbf/dbffolderconnection.h"
#include "engine/objectchecks.h"
#include "engine/shemacheck.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/destkind.h"
#include "schema/objectlistmodel.h"
#include "schema/objects.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Written in parts, so that the bench's own rows do not stay in its memory.
void writeSource(const QString &path, int records)
{
    platform::DbfFile::create(path, {dbfField("CODE", 'C', 10), dbfField("NAME", 'C', 30)}, 0x65,
                              0x03);
    platform::DbfFile file;
    file.open(path);
    const QVector<bool> set(2, true);
    for (int first = 1; first <= records; first += 10000) {
        QVector<QByteArray> part;
        for (int i = first; i <= records && i < first + 10000; ++i)
            part.append(file.encodeRecord(
                {QString::number(i), QStringLiteral("Запись № %1").arg(i)}, set));
        file.appendRecords(part);
    }
}

QString tableName(int table)
{
    return QStringLiteral("T%1").arg(table);
}

// A line of /proc/self/status in kB ("VmHWM", "VmRSS"); -1 when it cannot be read.
long statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Starts the peak (VmHWM) again from the present size; false where the kernel cannot.
bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// A dictionary object on table Tt with CODE and NAME mapped and options 1 and 3 on.
void addObject(const QString &folder, int n, int tables)
{
    const QString name = tableName((n - 1) % tables + 1);
    SchemaState &schema = state::schema();
    AddObject(QStringLiteral("Объект %1").arg(n), schema.objectList(), 0, kLocationLocal);
    cIObject &obj = schema.object(schema.nCurIObject);
    obj.setDestProperty(pcDestGroup, ObjectGroup::Brastin);
    obj.setCount(1);
    SourceTableRec &table = obj.tableRef(1);
    table.SOURCE_POS = 1;
    table.SOURCE_ITEM = name;
    table.SOURCE_PATH = QDir(folder).filePath(name + QStringLiteral(".dbf"));
    table.SOURCE_TYPE = stDbf;
    obj.setPropertyCount(2);
    const char *columns[] = {"CODE", "NAME"};
    for (qint16 i = 1; i <= 2; ++i) {
        DestFieldRec &field = obj.fieldRef(i);
        field.DEST_FNAME = QString::fromLatin1(columns[i - 1]);
        field.SOURCE_TNAME = name;
        field.SOURCE_FNAME = QString::fromLatin1(columns[i - 1]);
        field.SOURCE_FPOS = i;
        field.PRIZNAK = i == 1 ? prCode : prName;
    }
    obj.setSQL(QStringLiteral("SELECT %1.CODE AS 'Код', %1.NAME AS 'Наименование' FROM %1").arg(name));
    obj.setOptions(1, true);
    obj.setOptions(3, true);
    schema.objectList().setChecked(schema.objectList().rowOf(schema.nCurIObject), true);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int records = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int objects = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 200;
    const int tables = qBound(1, argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 1, objects);
    QTemporaryDir dir;
    for (int t = 1; t <= tables; ++t)
        writeSource(dir.filePath(tableName(t) + QStringLiteral(".dbf")), records);
    InitDestTypes();
    InitSourceTypes();
    state::schema().nDestType = 1;
    state::schema().IObjects.resize(1);

    // One object's check alone: one load and its statements.
    addObject(dir.path(), 1, tables);
    QElapsedTimer clock;
    clock.start();
    QString strMsg;
    CheckByDestKind(state::schema().object(1), strMsg);
    const qint64 single = clock.elapsed();

    for (int n = 2; n <= objects; ++n)
        addObject(dir.path(), n, tables);
    const quint64 before = platform::DbfFolderConnection::tablesLoaded();
    const long startKb = statusKb("VmRSS");
    const bool peakReset = resetPeak();
    clock.restart();
    const SchemaCheckResult result = CheckSchema();
    const qint64 whole = clock.elapsed();
    const long peakKb = statusKb("VmHWM");
    const quint64 loads = platform::DbfFolderConnection::tablesLoaded() - before;

    std::printf("records %d, objects %d, tables %d\n", records, objects, tables);
    std::printf("table loads in the check: %llu\n", static_cast<unsigned long long>(loads));
    std::printf("check of all objects: %lld ms (%.1f ms an object)\n", static_cast<long long>(whole),
                double(whole) / objects);
    std::printf("one object checked alone: %lld ms\n", static_cast<long long>(single));
    std::printf("ratio of the whole check to %d lone checks: %.2f\n", objects,
                double(whole) / double(qMax<qint64>(1, single * objects)));
    std::printf("report blocking: %s\n", result.blocking ? "yes" : "no");
    if (peakReset)
        std::printf("memory: %.1f MB before the check, peak %.1f MB during it\n", startKb / 1024.0,
                    peakKb / 1024.0);
    else
        std::printf("memory: the peak could not be reset (/proc/self/clear_refs)\n");
    return 0;
}
