// The objects are made the way the object editor makes them: AddObject,
// AddTable per source file, a join, SetDestItem against the destination,
// marks and output flags on the fields, and the SELECT from the mapping grid.
#include "app/demobuilder.h"

#include "platform/apperror.h"
#include "platform/errortext.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/objectlistmodel.h"
#include "schema/destitem.h"
#include "schema/mainformport.h"
#include "schema/mappinggrid.h"
#include "schema/objects.h"
#include "wizards/wizardtemplates.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <stdexcept>

namespace demo {

namespace {

// These two bytes go to DbfFile::create as a table's code page. JOP.dbf uses the first and the 1С
// tables use the second, while sourceTables() names none and takes the default of SourceTable.
constexpr quint8 kCp866 = 0x65;
constexpr quint8 kCp1251 = 0xC9;

// The member order is name, type, length, decimals. Decimals are left to their default here, and
// the name is read as Latin-1, so field names must not hold Cyrillic letters.
platform::DbfField charField(const char *name, int length)
{
    return {QString::fromLatin1(name), 'C', length};
}

platform::DbfField numField(const char *name, int length, int decimals = 0)
{
    return {QString::fromLatin1(name), 'N', length, decimals};
}

platform::DbfField dateField(const char *name)
{
    // A DBF date is stored as eight characters, year, month and day, so the length is fixed and
    // not a parameter.
    return {QString::fromLatin1(name), 'D', 8};
}

// Character fields name1 .. name5.
QVector<platform::DbfField> fiveFields(const char *name, int length)
{
    // The number is appended to the name, so fiveFields("subk", 40) gives subk1 to subk5, each 40
    // characters long. Rows built for such a table must supply five values in a row at this place.
    QVector<platform::DbfField> fields;
    for (int n = 1; n <= 5; ++n)
        fields << charField(qPrintable(QLatin1String(name) + QString::number(n)), length);
    return fields;
}

// Turns one row of UTF-8 literals into string values. Values are matched to fields by position, so
// their order must follow the field list. It suits tables of character fields only; rows with
// numbers or dates are built as QVariant lists instead.
QVector<QVariant> row(std::initializer_list<const char *> values)
{
    QVector<QVariant> result;
    for (const char *v : values)
        result.append(QString::fromUtf8(v));
    return result;
}

// Derives from std::runtime_error so that the catch of std::exception in buildObjects() ends the
// build with a message.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Being noreturn lets fieldByCode() and columnNumber() end in a call of it without a return value,
// so their callers never have to test for a "not found" number.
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
    // Number of the source table within the object, counted from 1 in the order of
    // ObjectPlan::files: for the positions object 1 is DOLGN.DBF and 2 is KATDOLG.DBF.
    qint16 table;
    QString column;
    // Copied to PRIZNAK of the destination field. The dictionaries mark their code, name and
    // foreign key fields with it; plain data fields carry prNone.
    quint8 mark;
};

// Two source tables of one object joined by a column of each. Table numbers count from 1 as in
// Mapping, and the columns are given by name and turned into numbers only when the relation is
// added.
struct Join {
    qint16 left;
    QString leftColumn;
    qint16 right;
    QString rightColumn;
};

// Everything buildObject() needs for one object. The plans fill it by position in braces, so a new
// member belongs at the end with a default; inserting one in the middle would shift the values of
// every plan.
struct ObjectPlan {
    QString name;
    qint16 priority;
    QStringList files;
    QVector<Join> joins;
    // Handed to SetDestItem and then compared with what the object holds, so it must be spelled
    // exactly as the destination has it.
    QString destCode;
    qint32 destLink;
    QString destName;
    QVector<Mapping> mappings;
    // Left and top place the object on the diagram; they have no effect on the SQL built here.
    float left;
    float top;
    // The dictionary plans stop before this member and take both defaults; the transfer plans give
    // their own group and mode 1.
    QString group = ObjectGroup::Brastin;
    qint16 mode = 0;
};

// Finds the number of a destination field by a linear search. The comparison is exact, including
// case, and a missing code throws, so the result is a valid number from 1 to PropertyCount().
// buildObject() calls it only after SetDestItem has set the destination.
qint16 fieldByCode(const cIObject &obj, const QString &code)
{
    for (qint16 i = 1; i <= obj.PropertyCount(); ++i) {
        if (obj.field(i).CODE == code)
            return i;
    }
    fail(QStringLiteral("%1: в справочнике приемника %2 нет поля %3")
             .arg(obj.ObjectName(), obj.DestProperty(pcDestCode).toString(), code));
}

// Finds a source column by name, ignoring case, since DBF names come in both cases. Entry 0 of
// Fields is skipped. The result is SF_POS, which buildObject() also uses as an index into Fields,
// so the two numberings have to agree.
qint16 columnNumber(const SourceTableRec &table, const QString &column)
{
    for (qsizetype i = 1; i < table.Fields.size(); ++i) {
        if (table.Fields.at(i).SF_NAME.compare(column, Qt::CaseInsensitive) == 0)
            return table.Fields.at(i).SF_POS;
    }
    fail(QStringLiteral("В таблице %1 нет поля %2").arg(table.SOURCE_ITEM, column));
}

// Relation names and the grid's table column both go through this, so a table is called the same
// in the two places, by its alias if it has one.
QString shownName(const SourceTableRec &table)
{
    return table.SOURCE_ALIAS.isEmpty() ? table.SOURCE_ITEM : table.SOURCE_ALIAS;
}

// The destination's employees table as an external object of the diagram: the
// run converts nothing into it, postings look their employees up in it.
qint16 addEmployeesTable()
{
    SchemaState &shema = state::schema();
    AddObject(kEmployeesObject, shema.objectList(), 0, kLocationExternal);
    // The object just added is taken to be the last one, so its index is the new count. If nothing
    // was added, the count would point at some earlier object; the name check below stops the
    // build before that object is overwritten.
    const qint16 index = shema.nIObjectCount;
    cIObject &obj = shema.object(index);
    if (obj.ObjectName() != kEmployeesObject)
        fail(QStringLiteral("Объект %1 не добавлен").arg(kEmployeesObject));
    // The destination properties are written directly here, while buildObject() goes through
    // SetDestItem. This object has no source tables, mappings or SQL; it only serves as the
    // referenced end of relations.
    obj.setDestProperty(pcDestLink, 0);
    obj.setDestProperty(pcDestGroup, ObjectGroup::SqlTables);
    obj.setDestProperty(pcDestName, QStringLiteral("EMPL"));
    obj.setDestProperty(pcDestCode, QStringLiteral("EMPL"));
    obj.setInDiagramma(true);
    obj.setLeft(11000);
    obj.setTop(5500);
    return index;
}

// Builds one object in a fixed order: add it, attach its tables, join them, choose the
// destination, mark fields, fill the grid, make the SELECT. Later steps use numbers that earlier
// ones create. Each step is verified, and the first that had no effect throws.
qint16 buildObject(const ObjectPlan &plan, const QString &folder)
{
    SchemaState &shema = state::schema();
    AddObject(plan.name, state::schema().objectList(), plan.priority, kLocationLocal);
    const qint16 index = shema.nIObjectCount;
    cIObject &obj = shema.object(index);
    if (obj.ObjectName() != plan.name)
        fail(QStringLiteral("Объект %1 не добавлен").arg(plan.name));
    obj.setCMode(plan.mode);
    // Twenty zero characters reset the options. This has to come before
    // relateDepartmentsToKinds(), which switches option 1 on for the kinds object.
    obj.setOptionsStr(QString(20, QLatin1Char('0')));
    obj.setInDiagramma(true);
    obj.setLeft(plan.left);
    obj.setTop(plan.top);

    for (const QString &file : plan.files) {
        QString path = QDir(folder).filePath(file);
        // Whether the table was taken is judged by the count growing by exactly one. This also
        // keeps table numbers in step with plan.files, on which joins and mappings rely: a table
        // left out silently would shift all that follow.
        const qint16 before = obj.Count();
        obj.AddTable(path, kSourceTypeDbf, file);
        if (obj.Count() != before + 1)
            fail(QStringLiteral("%1: источник %2 не добавлен").arg(plan.name, path));
    }
    for (const Join &join : plan.joins) {
        const SourceTableRec &left = obj.table(join.left);
        const SourceTableRec &right = obj.table(join.right);
        const QString name = shownName(left) + QLatin1Char('_') + shownName(right);
        // A result of 0 means that the relation was not added. For the positions object the call
        // links KATEG of table 1 to KOD of table 2.
        if (obj.AddRelation(name, join.left, join.right, columnNumber(left, join.leftColumn),
                            columnNumber(right, join.rightColumn), 2)
            == 0)
            fail(QStringLiteral("%1: связь %2 не добавлена").arg(plan.name, name));
    }

    SetDestItem(obj, plan.destCode, plan.destLink, plan.destName, plan.group);
    // Success is judged by reading the code back. Without the destination in place, the field
    // codes of the mappings could not be looked up below.
    if (obj.DestProperty(pcDestCode).toString() != plan.destCode)
        fail(QStringLiteral("%1: справочник %2 не найден в приемнике").arg(plan.name,
                                                                             plan.destCode));

    MappingGrid grid;
    // Destination field numbers in the order of plan.mappings; the second loop pairs rows.at(k)
    // with mapping k, so each mapping must append exactly one entry. fieldByCode() throws rather
    // than skip, which keeps this true.
    QVector<qint16> rows;
    for (const Mapping &m : plan.mappings) {
        const qint16 i = fieldByCode(obj, m.fieldCode);
        const SourceTableRec &table = obj.table(m.table);
        const SourceFieldRec &column = table.Fields.at(columnNumber(table, m.column));
        DestFieldRec &field = obj.fieldRef(i);
        field.VISIBLE = true;
        field.PRIZNAK = m.mark;
        // The destination field takes over the type of the source column; the same type is written
        // to the grid further down.
        field.DEST_FTYPE = column.SF_DATATYPE;
        rows.append(i);
    }
    // The fields get their marks and visibility before the grid is shown, and the column texts are
    // written after it, hence two loops over the same mappings.
    obj.ShowProp(grid);
    for (qsizetype k = 0; k < plan.mappings.size(); ++k) {
        const Mapping &m = plan.mappings.at(k);
        const SourceTableRec &table = obj.table(m.table);
        const SourceFieldRec &column = table.Fields.at(columnNumber(table, m.column));
        // The grid row is the destination field's number; columns 1 to 3 hold the source column,
        // its table and its type. The table name is needed because column names repeat: in the
        // positions object NAIM of table 1 is the name and NAIM of table 2 is the category.
        grid.setTextMatrix(rows.at(k), 1, column.SF_NAME);
        grid.setTextMatrix(rows.at(k), 2, shownName(table));
        grid.setTextMatrix(rows.at(k), 3, column.SF_DATATYPE);
    }
    obj.MakeStrSQL(grid);
    // The built text is the only sign of success looked at here, so an empty one counts as
    // failure.
    if (obj.SQL().isEmpty())
        fail(QStringLiteral("%1: SQL предложение не построено").arg(plan.name));
    return index;
}

}  // namespace

// The rows refer to each other by code: VID in PODR.DBF holds a KOD of VIDPODR.DBF, so department
// 0004 with "03" is of the third kind, and KATEG in DOLGN.DBF holds a KOD of KATDOLG.DBF. The last
// position has an empty category, a row with no partner in the join. Changing a code means
// changing it in both tables.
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

const QVector<SourceTable> &aksiokTables()
{
    // Built once by the lambda at the first call; the returned reference stays valid until the
    // program ends.
    static const QVector<SourceTable> tables = [] {
        QVector<platform::DbfField> fields{
            numField("docp_id", 10), numField("zap_n", 10), charField("vid_dok", 5),
            charField("nm_dok", 50),  charField("n_dok", 10), charField("undok", 10),
            dateField("data_op"),     numField("sum", 15, 2), charField("sod", 254)};
        // Twelve more fields follow the nine above, so each row must have 21 values.
        for (const char *name : {"kek", "deb", "deb_d", "kre", "kre_d", "k_fuk", "k_org",
                                 "k_urg", "k_vsd", "tabnum", "modp3", "ist"})
            fields << charField(name, 10);
        // Fills a whole row from the values that differ between entries. Position decides the
        // field: "0709" is the 15th value and lands in k_fuk, the final "1" is the 21st and lands
        // in ist. Adding a field above means adding a value here at the same place.
        auto journal = [](int id, const char *kind, const char *document, const char *number,
                          QDate date, double sum, const char *text, const char *kek,
                          const char *deb, const char *debSub, const char *kre,
                          const char *kreSub) {
            return QVector<QVariant>{id, 1, QString::fromUtf8(kind), QString::fromUtf8(document),
                                     QString::fromUtf8(number), QString(), date, sum,
                                     QString::fromUtf8(text), QString::fromUtf8(kek),
                                     QString::fromUtf8(deb), QString::fromUtf8(debSub),
                                     QString::fromUtf8(kre), QString::fromUtf8(kreSub),
                                     QStringLiteral("0709"), QString(), QString(), QString(),
                                     QString(), QString(), QStringLiteral("1")};
        };
        // The entries agree with each other: the first credits account 302 11 with 20000 and the
        // second debits it with the same sum.
        return QVector<SourceTable>{
            {QStringLiteral("JOP.dbf"), fields,
             {journal(1, "ВП", "Ведомость на зарплату", "1", QDate(2006, 1, 10), 20000,
                      "Начислена заработная плата", "211", "401", "20", "302", "11"),
              journal(2, "ПП", "Платежное поручение", "15", QDate(2006, 1, 12), 20000,
                      "Выплачена заработная плата", "211", "302", "11", "201", "11"),
              journal(3, "СЧ", "Счет за услуги связи", "7", QDate(2006, 1, 20), 1500,
                      "Услуги связи за январь", "221", "401", "20", "302", "21")},
             kCp866}};
    }();
    return tables;
}

// The tables are tied by their values: the accounts in saldo.dbf and prov_ki.dbf are those of
// ps01.dbf, and the analytics "1" and "2" of account 302.11.1 are employee codes in sotr.dbf. The
// two accruals, 12000 and 8000, add up to the 20000 of the single accrual in aksiokTables().
const QVector<SourceTable> &oneCTables()
{
    static const QVector<SourceTable> tables = [] {
        auto text = [](const char *value) { return QVariant(QString::fromUtf8(value)); };
        QVector<platform::DbfField> chart{charField("code", 20)};
        chart << fiveFields("subk", 40) << numField("Zabalans", 1);
        // Seven values for seven fields: the code, the first of five subk fields, four empty ones
        // and Zabalans.
        auto account = [&](const char *code, const char *kind) {
            return QVector<QVariant>{text(code), text(kind), QString(), QString(), QString(),
                                     QString(), 0};
        };
        QVector<platform::DbfField> saldo{charField("schet", 20)};
        saldo << fiveFields("subk", 20) << numField("sum_d", 15, 2) << numField("sum_k", 15, 2)
              << numField("kol_vo", 12, 3);
        // Nine values: the account, its first analytic value, four empty ones, debit, credit and a
        // zero quantity.
        auto balance = [&](const char *code, const char *value, double debit, double credit) {
            return QVector<QVariant>{text(code), text(value), QString(), QString(), QString(),
                                     QString(), debit, credit, 0};
        };
        QVector<platform::DbfField> postings{dateField("data"), charField("debet", 20)};
        postings << fiveFields("d", 20) << charField("kredit", 20) << fiveFields("k", 20)
                 << numField("sum_rur", 15, 2) << charField("nom_doc", 10)
                 << charField("type_doc", 20) << numField("kol_vo", 12, 3) << charField("a1", 20)
                 << charField("a2", 30) << charField("a3", 100);
        // Twenty values in field order. Each side has an account and five analytics, of which only
        // the first is filled. After the sum, number and kind come a zero kol_vo and an empty a1,
        // so the operation code falls into a2 and the posting's name into a3.
        auto posting = [&](QDate date, const char *debit, const char *debitValue,
                           const char *credit, const char *creditValue, double sum,
                           const char *number, const char *kind, const char *operation,
                           const char *name) {
            return QVector<QVariant>{date,       text(debit),       text(debitValue), QString(),
                                     QString(),  QString(),         QString(),        text(credit),
                                     text(creditValue), QString(),  QString(),        QString(),
                                     QString(),  sum,               text(number),     text(kind),
                                     0,          QString(),         text(operation),  text(name)};
        };
        return QVector<SourceTable>{
            {QStringLiteral("ps01.dbf"), chart,
             {account("201.11.1", ""), account("302.11.1", "Сотрудники"),
              account("302.21.1", "Договоры"), account("401.20.1", "Статьи затрат")},
             kCp1251},
            {QStringLiteral("saldo.dbf"), saldo,
             {balance("201.11.1", "", 50000, 0), balance("302.11.1", "1", 0, 12000),
              balance("302.11.1", "2", 0, 8000)},
             kCp1251},
            {QStringLiteral("prov_ki.dbf"), postings,
             {posting(QDate(2006, 1, 10), "401.20.1", "Оплата труда", "302.11.1", "1", 12000,
                      "1", "Ведомость", "01", "Начислена заработная плата"),
              posting(QDate(2006, 1, 10), "401.20.1", "Оплата труда", "302.11.1", "2", 8000,
                      "1", "Ведомость", "01", "Начислена заработная плата"),
              posting(QDate(2006, 1, 12), "302.11.1", "1", "201.11.1", "", 12000, "15",
                      "Платежное поручение", "03", "Выплачена заработная плата"),
              posting(QDate(2006, 1, 20), "401.20.1", "Связь", "302.21.1", "Д-15", 1500, "7",
                      "Счет", "02", "Услуги связи за январь")},
             kCp1251},
            {QStringLiteral("sotr.dbf"), {numField("code", 5), charField("name", 40)},
             {{1, text("Иванов Иван Иванович")}, {2, text("Петрова Анна Сергеевна")}},
             kCp1251}};
    }();
    return tables;
}

namespace {

// Writes each table anew, creating the folder when needed. A folder that cannot be made or a file
// that cannot be replaced throws AppError, and tables written before that stay on disk.
void writeTables(const QString &folder, const QVector<SourceTable> &tables)
{
    if (!QDir().mkpath(folder))
        throw platform::AppError(platform::Error::PathFileAccess, QStringLiteral("demo"),
                                 QStringLiteral("Папка не создана: ") + folder);
    for (const SourceTable &table : tables) {
        const QString path = QDir(folder).filePath(table.fileName);
        // An existing file is removed first, so a repeated run starts from fresh tables instead of
        // adding rows to old ones.
        if (QFile::exists(path) && !QFile::remove(path))
            throw platform::AppError(platform::Error::PathFileAccess, QStringLiteral("demo"),
                                     QStringLiteral("Файл не заменен: ") + path);
        platform::DbfFile::create(path, table.fields, table.codePage);
        platform::DbfFile file;
        file.open(path);
        // One flag per field, all set: every value of the row is encoded.
        const QVector<bool> all(table.fields.size(), true);
        QVector<QByteArray> records;
        // Rows are encoded through the opened file and appended in one call. For the transfer
        // files the list is empty and the table keeps its header only.
        for (const auto &values : table.rows)
            records.append(file.encodeRecord(values, all));
        file.appendRecords(records);
    }
}

// The wizard's transfer files, empty: the objects of priority 99 read their
// fields from them, and a finish with a run finds all three in either folder.
QVector<SourceTable> transferFiles()
{
    // The field lists come from the wizard's own templates, so these files cannot drift from the
    // layout the wizard uses. Names are compared exactly, and a template that is absent just
    // yields one file fewer.
    QVector<SourceTable> tables;
    for (const wizard::TemplateTable &t : wizard::wizardTemplates()) {
        if (t.fileName == QStringLiteral("s_prov.dbf") || t.fileName == QStringLiteral("1c_rest.dbf")
            || t.fileName == QStringLiteral("1c_prov.dbf"))
            tables.append({t.fileName, t.fields, {}, t.codePage});
    }
    return tables;
}

}  // namespace

// Has to run before buildObjects() on the same folder, which attaches these files and looks up
// their columns. The older program's tables go into the folder itself, the other two sets into
// subfolders. Errors of writeTables() pass through to the caller.
void writeSources(const QString &folder)
{
    writeTables(folder, sourceTables());
    writeTables(QDir(folder).filePath(kAksiokFolder), aksiokTables() + transferFiles());
    writeTables(QDir(folder).filePath(kOneCFolder), oneCTables() + transferFiles());
}

namespace {

// The three dictionaries of the older personnel program's sources.
QVector<ObjectPlan> dictionaryPlans()
{
    // The order matters: buildObjects() takes the first result as the kinds and the second as the
    // departments. In the positions plan the category is filled with the name from the joined
    // table, so KATEG "3" meets KOD "3" and gives "Рабочие".
    return {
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
}

// The objects of priority 99 that read the wizard's transfer files.
QVector<ObjectPlan> transferPlans()
{
    // The postings of 1С must remain third, because buildObjects() relates the third object to the
    // employees and needs its EMPDT and EMPKT fields. One source column may feed two destination
    // fields, as data_op does for DATE and DATE_PROV.
    return {
        {kAksiokPostingsObject, 99, {QStringLiteral("s_prov.dbf")}, {},
         QStringLiteral("G_PROV"), 1, QStringLiteral("Операции по бухгалтерскому учету"),
         {{QStringLiteral("NUMBER"), 1, QStringLiteral("n_dok"), prNone},
          {QStringLiteral("DATE"), 1, QStringLiteral("data_op"), prNone},
          {QStringLiteral("DATE_PROV"), 1, QStringLiteral("data_op"), prNone},
          {QStringLiteral("OBJECT"), 1, QStringLiteral("vid_dok"), prNone},
          {QStringLiteral("NAME_OPER"), 1, QStringLiteral("nm_dok"), prNone},
          {QStringLiteral("SUMMA"), 1, QStringLiteral("sum"), prNone},
          {QStringLiteral("DEBIT"), 1, QStringLiteral("deb"), prNone},
          {QStringLiteral("OSGU_D"), 1, QStringLiteral("deb_osgu"), prNone},
          {QStringLiteral("CREDIT"), 1, QStringLiteral("kre"), prNone},
          {QStringLiteral("OSGU_K"), 1, QStringLiteral("kre_osgu"), prNone},
          {QStringLiteral("ECON_OPER"), 1, QStringLiteral("econ_oper"), prNone},
          {QStringLiteral("NAME"), 1, QStringLiteral("sod"), prNone}},
         500, 5500, ObjectGroup::Postings, 1},
        {kOneCRestObject, 99, {QStringLiteral("1c_rest.dbf")}, {},
         QStringLiteral("Аналитические остатки"), 1, QStringLiteral("Аналитические остатки"),
         {{QStringLiteral("SBS"), 1, QStringLiteral("teln_sbs"), prNone},
          {QStringLiteral("MON"), 1, QStringLiteral("dat"), prNone},
          {QStringLiteral("SUM_D"), 1, QStringLiteral("sum_d"), prNone},
          {QStringLiteral("SUM_K"), 1, QStringLiteral("sum_k"), prNone},
          {QStringLiteral("KOL"), 1, QStringLiteral("kol"), prNone}},
         4000, 5500, ObjectGroup::Rest, 1},
        {kOneCPostingsObject, 99, {QStringLiteral("1c_prov.dbf")}, {},
         QStringLiteral("G_PROV"), 1, QStringLiteral("Операции по бухгалтерскому учету"),
         {{QStringLiteral("NUMBER"), 1, QStringLiteral("nom_doc"), prNone},
          {QStringLiteral("DATE"), 1, QStringLiteral("data"), prNone},
          {QStringLiteral("DATE_PROV"), 1, QStringLiteral("data"), prNone},
          {QStringLiteral("OBJECT"), 1, QStringLiteral("type_doc"), prNone},
          {QStringLiteral("NAME_OPER"), 1, QStringLiteral("oper_name"), prNone},
          {QStringLiteral("SUMMA"), 1, QStringLiteral("sum"), prNone},
          {QStringLiteral("QUANTITY"), 1, QStringLiteral("kol_vo"), prNone},
          {QStringLiteral("DEBIT"), 1, QStringLiteral("debet"), prNone},
          {QStringLiteral("CREDIT"), 1, QStringLiteral("kredit"), prNone},
          {QStringLiteral("ECON_OPER"), 1, QStringLiteral("econ_oper"), prNone},
          {QStringLiteral("NAME"), 1, QStringLiteral("prov_name"), prNone},
          // The employees picked in the wizard: analytics of the posting (G_PROV_AP),
          // found by their number in the destination's employees.
          {QStringLiteral("EMPDT"), 1, QStringLiteral("d_EMP"), prFK},
          {QStringLiteral("EMPKT"), 1, QStringLiteral("k_EMP"), prFK}},
         7500, 5500, ObjectGroup::Postings, 1},
    };
}

// Links a field of the foreign object to a key field of the referenced one. The first two
// arguments are object indexes, the last two are field numbers within those objects. A relation
// count that has not grown by one is treated as failure.
void addRelation(qint16 foreign, qint16 referenced, qint16 foreignField, qint16 key)
{
    qint16 type = 2;  // many-to-one
    const qint16 before = state::schema().nDiagrRelCount;
    AddDiagrRelation(foreign, referenced, foreignField, type, key);
    if (state::schema().nDiagrRelCount != before + 1)
        fail(QStringLiteral("Связь на диаграмме не добавлена"));
}

// Each department refers to its kind: many departments to one kind.
void relateDepartmentsToKinds(qint16 departmentsIndex, qint16 kindsIndex)
{
    const cIObject &departments = state::schema().object(departmentsIndex);
    cIObject &kinds = state::schema().object(kindsIndex);
    // A referenced dictionary needs unique keys, or the run refuses the
    // relation as many-to-many.
    kinds.setOptions(1, true);
    // Both numbers are looked up by code, so the relation does not depend on the order of fields
    // in the destination.
    addRelation(departmentsIndex, kindsIndex,
                fieldByCode(departments, QStringLiteral("REF_SUBDIV_KIND_LINK")),
                fieldByCode(kinds, kCodeField));
}

// The 1С postings' employees refer to the destination's employees table, an
// existing item on the diagram only, by its column TAB.
void relatePostingsToEmployees(qint16 postingsIndex)
{
    // The table is added before the postings are fetched, so no reference to an object is held
    // while the object list grows.
    const qint16 employees = addEmployeesTable();
    const cIObject &postings = state::schema().object(postingsIndex);
    // Two relations to the same table, one for the debit employee and one for the credit employee,
    // both by the same column.
    for (const QString &code : {QStringLiteral("EMPDT"), QStringLiteral("EMPKT")})
        addRelation(postingsIndex, employees, fieldByCode(postings, code), kEmployeesTabColumn);
}

}  // namespace

// Adds all objects and relations to the shared state::schema(). It returns false after printing
// the reason to stderr. Nothing is taken back then: objects added before the failure remain, so
// the schema is complete only when the result is true.
bool buildObjects(const QString &folder)
{
    try {
        QVector<qint16> indices;
        for (const ObjectPlan &plan : dictionaryPlans())
            indices.append(buildObject(plan, folder));
        // The wizard's finish points these at its folder; they add to what is there.
        QVector<qint16> transferIndices;
        // The plan's name chooses the subfolder: the first transfer plan reads from kAksiokFolder,
        // the two for 1С from kOneCFolder. These are the folders writeSources() puts the transfer
        // files in.
        for (const ObjectPlan &plan : transferPlans())
            transferIndices.append(buildObject(
                plan, QDir(folder).filePath(plan.name == kAksiokPostingsObject ? kAksiokFolder
                                                                                : kOneCFolder)));
        // Relations come last because both ends must already exist and have their destination
        // fields.
        relateDepartmentsToKinds(indices.at(1), indices.at(0));
        relatePostingsToEmployees(transferIndices.at(2));
        // Set after the last object is added, so the first dictionary, the kinds, ends up as the
        // current object.
        state::schema().nCurIObject = indices.at(0);
        return true;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "demo: %s\n", qPrintable(platform::errorText(error)));
        return false;
    }
}

}  // namespace demo
