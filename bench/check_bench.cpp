// Schema check benchmark, run by hand.
//
// Writes one DBF table of R records (CODE, NAME; CP866) and a schema of N ticked
// objects that all read it (dictionary objects with the key test on), then runs
// the schema check once and prints how many times a table was loaded from its
// file, the time the check took, and the time one object's check takes alone.
// The check reads a table once for all the objects on it, so the loads stay 1
// and the whole check costs about one load plus N statements on loaded rows.
//
//   check_bench [records] [objects]     (defaults: 100000 200)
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
#include <QTemporaryDir>
#include <cstdio>

namespace {

void writeSource(const QString &path, int records)
{
    QVector<QVector<QVariant>> rows;
    rows.reserve(records);
    for (int i = 1; i <= records; ++i)
        rows.append({QString::number(i), QStringLiteral("Запись № %1").arg(i)});
    writeDbfRows(path, {dbfField("CODE", 'C', 10), dbfField("NAME", 'C', 30)}, rows, 0x65);
}

// A dictionary object on T with CODE and NAME mapped and options 1 and 3 on.
void addObject(const QString &folder, int n)
{
    SchemaState &schema = state::schema();
    AddObject(QStringLiteral("Объект %1").arg(n), schema.objectList(), 0, kLocationLocal);
    cIObject &obj = schema.object(schema.nCurIObject);
    obj.setDestProperty(pcDestGroup, ObjectGroup::Brastin);
    obj.setCount(1);
    SourceTableRec &table = obj.tableRef(1);
    table.SOURCE_POS = 1;
    table.SOURCE_ITEM = QStringLiteral("T");
    table.SOURCE_PATH = QDir(folder).filePath(QStringLiteral("T.dbf"));
    table.SOURCE_TYPE = stDbf;
    obj.setPropertyCount(2);
    const char *columns[] = {"CODE", "NAME"};
    for (qint16 i = 1; i <= 2; ++i) {
        DestFieldRec &field = obj.fieldRef(i);
        field.DEST_FNAME = QString::fromLatin1(columns[i - 1]);
        field.SOURCE_TNAME = QStringLiteral("T");
        field.SOURCE_FNAME = QString::fromLatin1(columns[i - 1]);
        field.SOURCE_FPOS = i;
        field.PRIZNAK = i == 1 ? prCode : prName;
    }
    obj.setSQL(QStringLiteral("SELECT T.CODE AS 'Код', T.NAME AS 'Наименование' FROM T"));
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
    QTemporaryDir dir;
    writeSource(dir.filePath(QStringLiteral("T.dbf")), records);
    InitDestTypes();
    InitSourceTypes();
    state::schema().nDestType = 1;
    state::schema().IObjects.resize(1);

    // One object's check alone: one load and its statements.
    addObject(dir.path(), 1);
    QElapsedTimer clock;
    clock.start();
    QString strMsg;
    CheckByDestKind(state::schema().object(1), strMsg);
    const qint64 single = clock.elapsed();

    for (int n = 2; n <= objects; ++n)
        addObject(dir.path(), n);
    const quint64 before = platform::DbfFolderConnection::tablesLoaded();
    clock.restart();
    const SchemaCheckResult result = CheckSchema();
    const qint64 whole = clock.elapsed();
    const quint64 loads = platform::DbfFolderConnection::tablesLoaded() - before;

    std::printf("records %d, objects %d\n", records, objects);
    std::printf("table loads in the check: %llu\n", static_cast<unsigned long long>(loads));
    std::printf("check of all objects: %lld ms (%.1f ms an object)\n", static_cast<long long>(whole),
                double(whole) / objects);
    std::printf("one object checked alone: %lld ms\n", static_cast<long long>(single));
    std::printf("ratio of the whole check to %d lone checks: %.2f\n", objects,
                double(whole) / double(qMax<qint64>(1, single * objects)));
    std::printf("report blocking: %s\n", result.blocking ? "yes" : "no");
    return 0;
}
