// The objects are made the way the object editor makes them: AddObject,
// AddTable per source file, a join, SetDestItem against the destination,
// marks and output flags on the fields, and the SELECT from the mapping grid.
#include "app/demobuilder.h"

#include "platform/apperror.h"
#include "platform/errortext.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/destitem.h"
#include "schema/mainformport.h"
#include "schema/mappinggrid.h"
#include "schema/objects.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <stdexcept>

namespace demo {

namespace {

constexpr quint8 kCp866 = 0x65;

platform::DbfField charField(const char *name, int length)
{
    platform::DbfField f;
    f.name = QString::fromLatin1(name);
    f.type = 'C';
    f.length = length;
    return f;
}

QVector<QVariant> row(std::initializer_list<const char *> values)
{
    QVector<QVariant> result;
    for (const char *v : values)
        result.append(QString::fromUtf8(v));
    return result;
}

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const QString &text)
{
    throw Failure(text.toStdString());
}

// Dictionary fields every dictionary of the destination has.
const QString kCodeField = QStringLiteral("DICT_CODE");
const QString kNameField = QStringLiteral("DICT_NAME");

// One mapped destination field: its code, the source table and column, the mark.
struct Mapping {
    QString fieldCode;
    qint16 table;
    QString column;
    quint8 mark;
};

struct Join {
    qint16 left;
    QString leftColumn;
    qint16 right;
    QString rightColumn;
};

struct ObjectPlan {
    QString name;
    qint16 priority;
    QStringList files;
    QVector<Join> joins;
    QString destCode;
    qint32 destLink;
    QString destName;
    QVector<Mapping> mappings;
    float left;
    float top;
};

qint16 fieldByCode(const cIObject &obj, const QString &code)
{
    for (qint16 i = 1; i <= obj.PropertyCount(); ++i) {
        if (obj.field(i).CODE == code)
            return i;
    }
    fail(QStringLiteral("%1: в справочнике приемника %2 нет поля %3")
             .arg(obj.ObjectName(), obj.DestProperty(pcDestCode).toString(), code));
}

qint16 columnNumber(const SourceTableRec &table, const QString &column)
{
    for (qsizetype i = 1; i < table.Fields.size(); ++i) {
        if (table.Fields.at(i).SF_NAME.compare(column, Qt::CaseInsensitive) == 0)
            return table.Fields.at(i).SF_POS;
    }
    fail(QStringLiteral("В таблице %1 нет поля %2").arg(table.SOURCE_ITEM, column));
}

QString shownName(const SourceTableRec &table)
{
    return table.SOURCE_ALIAS.isEmpty() ? table.SOURCE_ITEM : table.SOURCE_ALIAS;
}

qint16 buildObject(const ObjectPlan &plan, const QString &folder)
{
    SchemaState &shema = state::schema();
    AddObject(plan.name, objMainForm().objectList(), plan.priority, kLocationLocal);
    const qint16 index = shema.nIObjectCount;
    cIObject &obj = shema.object(index);
    if (obj.ObjectName() != plan.name)
        fail(QStringLiteral("Объект %1 не добавлен").arg(plan.name));
    obj.setCMode(0);
    obj.setOptionsStr(QString(20, QLatin1Char('0')));
    obj.setInDiagramma(true);
    obj.setLeft(plan.left);
    obj.setTop(plan.top);

    for (const QString &file : plan.files) {
        QString path = QDir(folder).filePath(file);
        const qint16 before = obj.Count();
        obj.AddTable(path, kSourceTypeDbf, file);
        if (obj.Count() != before + 1)
            fail(QStringLiteral("%1: источник %2 не добавлен").arg(plan.name, path));
    }
    for (const Join &join : plan.joins) {
        const SourceTableRec &left = obj.table(join.left);
        const SourceTableRec &right = obj.table(join.right);
        const QString name = shownName(left) + QLatin1Char('_') + shownName(right);
        if (obj.AddRelation(name, join.left, join.right, columnNumber(left, join.leftColumn),
                            columnNumber(right, join.rightColumn), 2)
            == 0)
            fail(QStringLiteral("%1: связь %2 не добавлена").arg(plan.name, name));
    }

    SetDestItem(obj, plan.destCode, plan.destLink, plan.destName, ObjectGroup::Brastin);
    if (obj.DestProperty(pcDestCode).toString() != plan.destCode)
        fail(QStringLiteral("%1: справочник %2 не найден в приемнике").arg(plan.name,
                                                                             plan.destCode));

    MappingGrid grid;
    QVector<qint16> rows;
    for (const Mapping &m : plan.mappings) {
        const qint16 i = fieldByCode(obj, m.fieldCode);
        const SourceTableRec &table = obj.table(m.table);
        const SourceFieldRec &column = table.Fields.at(columnNumber(table, m.column));
        DestFieldRec &field = obj.fieldRef(i);
        field.VISIBLE = true;
        field.PRIZNAK = m.mark;
        field.DEST_FTYPE = column.SF_DATATYPE;
        rows.append(i);
    }
    obj.ShowProp(grid);
    for (qsizetype k = 0; k < plan.mappings.size(); ++k) {
        const Mapping &m = plan.mappings.at(k);
        const SourceTableRec &table = obj.table(m.table);
        const SourceFieldRec &column = table.Fields.at(columnNumber(table, m.column));
        grid.setTextMatrix(rows.at(k), 1, column.SF_NAME);
        grid.setTextMatrix(rows.at(k), 2, shownName(table));
        grid.setTextMatrix(rows.at(k), 3, column.SF_DATATYPE);
    }
    obj.MakeStrSQL(grid);
    if (obj.SQL().isEmpty())
        fail(QStringLiteral("%1: SQL предложение не построено").arg(plan.name));
    return index;
}

}  // namespace

const QVector<SourceTable> &sourceTables()
{
    static const QVector<SourceTable> tables = {
        {QStringLiteral("VIDPODR.DBF"),
         {charField("KOD", 2), charField("NAIM", 40)},
         {row({"01", "Управление"}), row({"02", "Отдел"}), row({"03", "Цех"})}},
        {QStringLiteral("PODR.DBF"),
         {charField("KOD", 4), charField("NAIM", 50), charField("VID", 2)},
         {row({"0001", "Администрация", "01"}), row({"0002", "Бухгалтерия", "02"}),
          row({"0003", "Отдел кадров", "02"}), row({"0004", "Механический цех", "03"})}},
        {QStringLiteral("DOLGN.DBF"),
         {charField("KOD", 4), charField("NAIM", 50), charField("KRNAIM", 20),
          charField("KATEG", 1)},
         {row({"0001", "Директор", "Дир.", "1"}),
          row({"0002", "Главный бухгалтер", "Гл. бух.", "1"}),
          row({"0003", "Бухгалтер", "Бух.", "2"}), row({"0004", "Инспектор по кадрам", "Инсп.", "2"}),
          row({"0005", "Токарь", "Ток.", "3"}), row({"0006", "Стажёр", "Стаж.", ""})}},
        {QStringLiteral("KATDOLG.DBF"),
         {charField("KOD", 1), charField("NAIM", 30)},
         {row({"1", "Руководители"}), row({"2", "Специалисты"}), row({"3", "Рабочие"})}},
    };
    return tables;
}

void writeSources(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw platform::AppError(75, QStringLiteral("demo"),
                                 QStringLiteral("Папка не создана: ") + folder);
    for (const SourceTable &table : sourceTables()) {
        const QString path = QDir(folder).filePath(table.fileName);
        if (QFile::exists(path) && !QFile::remove(path))
            throw platform::AppError(75, QStringLiteral("demo"),
                                     QStringLiteral("Файл не заменен: ") + path);
        platform::DbfFile::create(path, table.fields, kCp866);
        platform::DbfFile file;
        file.open(path);
        const QVector<bool> all(table.fields.size(), true);
        QVector<QByteArray> records;
        for (const auto &values : table.rows)
            records.append(file.encodeRecord(values, all));
        file.appendRecords(records);
    }
}

bool buildObjects(const QString &folder)
{
    const QVector<ObjectPlan> plans = {
        {kKindsObject, 1, {QStringLiteral("VIDPODR.DBF")}, {},
         QStringLiteral("REF_SUBDIV_KIND"), 110, QStringLiteral("Виды подразделений"),
         {{kCodeField, 1, QStringLiteral("KOD"), prCode},
          {kNameField, 1, QStringLiteral("NAIM"), prName}},
         500, 500},
        {kDepartmentsObject, 2, {QStringLiteral("PODR.DBF")}, {},
         QStringLiteral("REF_SUBDIV"), 140, QStringLiteral("Подразделения"),
         {{kCodeField, 1, QStringLiteral("KOD"), prCode},
          {kNameField, 1, QStringLiteral("NAIM"), prName},
          {QStringLiteral("REF_SUBDIV_KIND_LINK"), 1, QStringLiteral("VID"), prFK}},
         4000, 500},
        {kPositionsObject, 3, {QStringLiteral("DOLGN.DBF"), QStringLiteral("KATDOLG.DBF")},
         {{1, QStringLiteral("KATEG"), 2, QStringLiteral("KOD")}},
         QStringLiteral("REF_POST"), 100, QStringLiteral("Должности"),
         {{kCodeField, 1, QStringLiteral("KOD"), prCode},
          {kNameField, 1, QStringLiteral("NAIM"), prName},
          {QStringLiteral("REF_POST_SHORT"), 1, QStringLiteral("KRNAIM"), prNone},
          {QStringLiteral("REF_POST_CATEGORY"), 2, QStringLiteral("NAIM"), prNone}},
         500, 3000},
    };
    try {
        QVector<qint16> indices;
        for (const ObjectPlan &plan : plans)
            indices.append(buildObject(plan, folder));
        // Each department refers to its kind: many departments to one kind.
        const cIObject &departments = state::schema().object(indices.at(1));
        cIObject &kinds = state::schema().object(indices.at(0));
        // A referenced dictionary needs unique keys, or the run refuses the
        // relation as many-to-many.
        kinds.setOptions(1, true);
        qint16 type = 2;
        const qint16 before = state::schema().nDiagrRelCount;
        AddDiagrRelation(indices.at(1), indices.at(0),
                         fieldByCode(departments, QStringLiteral("REF_SUBDIV_KIND_LINK")), type,
                         fieldByCode(kinds, kCodeField));
        if (state::schema().nDiagrRelCount != before + 1)
            fail(QStringLiteral("Связь на диаграмме не добавлена"));
        state::schema().nCurIObject = indices.at(0);
        return true;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "demo: %s\n", qPrintable(platform::errorText(error)));
        return false;
    }
}

}  // namespace demo
