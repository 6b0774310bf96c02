// Relations between objects made the way the object editor makes them (AddObject,
// AddTable, SetDestItem, the mapping grid, MakeStrSQL), drawn on the diagram and
// stored by the relation dialog: a dictionary referring to a dictionary already in
// the destination, and a staff schedule referring to the posts dictionary. A run on
// the PostgreSQL destination writes the references; the same relation, realised
// through FreeTDS by the T-SQL server part on the same destination rows, writes the
// same ones. Every reference a relation writes is kept and counted once, also
// when a lost connection stops it; and postings, which go through the same two
// server parts, find their document by its posting date too.
#include "../engine_run/scratchrunfixture.h"

#include "dbf/dbffolderconnection.h"
#include "dbftables.h"
#include "destinationcopy.h"
#include "engine/procbar.h"
#include "platform/odbcconnection.h"
#include "schema/destitem.h"
#include "schema/destkind.h"
#include "schema/mappinggrid.h"
#include "schema/objects.h"
#include "scriptedprompt.h"
#include "seams.h"
#include "stallingrelay.h"
#include "tdsendpoint.h"
#include "ui/editors/frmobjectrel.h"

#include <QComboBox>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

namespace {

using platform::DbfField;

struct Mapped {
    const char *code;    // destination field code
    const char *column;  // source column
    quint8 mark;
};

// The dictionary of department kinds already in the destination: K1 and K2 hold
// each other's code in their field "Организация" (order number 1), K3 holds "K9".
const char *const kExistingKinds =
    "INSERT INTO diction (link, object, code, name) VALUES "
    "(8001, 110, 'K1', 'Бюджетное'), (8002, 110, 'K2', 'Казённое'), (8003, 110, 'K3', 'Прочее');"
    "INSERT INTO diction_app (link_up, object, value) VALUES "
    "(8001, 111, 'K2'), (8002, 111, 'K1'), (8003, 111, 'K9')";

// Posts: two with known kind codes, one unknown, one blank.
const QVector<QVector<QVariant>> kPostRows = {
    {"01", "Бухгалтер", "K1"}, {"02", "Кассир", "K2"}, {"03", "Сторож", "K9"},
    {"04", "Дворник", ""}};

class EditorRelationTest : public ScratchRunTest {
protected:
    void SetUp() override
    {
        ScratchRunTest::SetUp();
        if (IsSkipped())
            return;
        InitDestTypes();
        InitSourceTypes();
        state::schema().nDestType = 1;
        writeDbfRows(source("DOLGN.DBF"),
                     {dbfField("KOD", 'C', 6), dbfField("NAIM", 'C', 40), dbfField("VID", 'C', 10)},
                     kPostRows);
    }

    QString source(const char *file) const
    {
        return QDir(sourceFolder()).filePath(QString::fromLatin1(file));
    }

    static qint16 fieldByCode(const cIObject &obj, const QString &code)
    {
        for (qint16 i = 1; i <= obj.PropertyCount(); ++i) {
            if (obj.field(i).CODE == code)
                return i;
        }
        ADD_FAILURE() << "no destination field " << code.toStdString();
        return 0;
    }

    // A "Local" object as the editor makes it from one DBF file, ticked to run.
    qint16 editorObject(const QString &name, const char *file, const QString &group,
                        const QString &code, qint32 link, const QVector<Mapped> &mappings,
                        bool unique = true)
    {
        SchemaState &schema = state::schema();
        AddObject(name, schema.objectList(), 1, kLocationLocal);
        const qint16 index = schema.nIObjectCount;
        cIObject &obj = schema.object(index);
        obj.setCMode(0);
        obj.setOptionsStr(QString(20, QLatin1Char('0')));
        obj.setOptions(1, unique);
        QString path = source(file);
        obj.AddTable(path, kSourceTypeDbf, QString::fromLatin1(file));
        EXPECT_EQ(obj.Count(), 1);
        SetDestItem(obj, code, link, name, group);
        const SourceTableRec &table = obj.table(1);
        auto column = [&](const char *name) -> const SourceFieldRec & {
            for (qsizetype i = 1; i < table.Fields.size(); ++i) {
                if (table.Fields.at(i).SF_NAME.compare(QLatin1String(name), Qt::CaseInsensitive)
                    == 0)
                    return table.Fields.at(i);
            }
            ADD_FAILURE() << "no source column " << name;
            return table.Fields.at(0);
        };
        MappingGrid grid;
        obj.ShowProp(grid);
        for (const Mapped &m : mappings) {
            const qint16 row = fieldByCode(obj, QString::fromLatin1(m.code));
            const SourceFieldRec &col = column(m.column);
            grid.setTextMatrix(row, 1, col.SF_NAME);
            obj.setObjectProperty(row, pcSourceFName, col.SF_NAME);
            grid.setTextMatrix(row, 2, table.SOURCE_ALIAS.isEmpty() ? table.SOURCE_ITEM
                                                                   : table.SOURCE_ALIAS);
            obj.setObjectProperty(row, pcSourceTName, grid.TextMatrix(row, 2));
            grid.setTextMatrix(row, 3, col.SF_DATATYPE);
            obj.setObjectProperty(row, pcDestFType, col.SF_DATATYPE);
            obj.setObjectProperty(row, pcVisible, true);
            if (m.mark != prNone)
                obj.setObjectProperty(row, pcPriznak, int(m.mark));
        }
        obj.MakeStrSQL(grid);
        EXPECT_FALSE(obj.SQL().isEmpty()) << name.toStdString();
        list.setObjectChecked(index, true);
        return index;
    }

    // An existing destination dictionary put on the diagram, as the diagram's
    // "add from the destination" command does.
    qint16 externalDictionary(const QString &name, const QString &code, qint32 link)
    {
        SchemaState &schema = state::schema();
        AddObject(name, schema.objectList(), 0, kLocationExternal);
        const qint16 index = schema.nIObjectCount;
        cIObject &obj = schema.object(index);
        obj.setDestProperty(pcDestLink, link);
        obj.setDestProperty(pcDestGroup, ObjectGroup::Brastin);
        obj.setDestProperty(pcDestName, name);
        obj.setDestProperty(pcDestCode, code);
        obj.setInDiagramma(true);
        return index;
    }

    // A relation drawn from left to right on its foreign-key field (type 0, key 0);
    // with a key to choose, confirmed in the relation dialog with that key.
    qint16 drawRelation(qint16 left, qint16 right, const QString &fkCode,
                        std::optional<qint32> key)
    {
        qint16 type = 0;
        AddDiagrRelation(left, right, fieldByCode(state::schema().object(left), fkCode), type, 0);
        const qint16 index = state::schema().nDiagrRelCount;
        if (!key)
            return index;
        frmObjectRel dialog;
        dialog.FormLoad({index});
        if (state::schema().object(right).Location() == kLocationExternal)
            dialog.cmbPK()->setCurrentIndex(dialog.cmbPK()->findData(*key));
        EXPECT_GT(dialog.cmbPK()->currentIndex(), 0);
        dialog.btnOK_Click();
        const std::optional<frmObjectRel::Result> &chosen = dialog.chosen();
        EXPECT_TRUE(chosen.has_value());
        if (chosen) {
            // What the diagram stores from the dialog.
            DiagrRelation &relation = state::schema().DiagrRelations.at(size_t(index));
            relation.DGR_RTYPE = chosen->type;
            relation.DGR_FK = chosen->foreignKey;
            relation.DGR_PK = chosen->primaryKey;
        }
        return index;
    }

    QStringList references(const QString &sql) const { return dest.rows(sql); }

    // The relation once more, through FreeTDS into the test endpoint, whose T-SQL
    // server part works on a copy of the destination's rows without references:
    // the references it writes, realised times times.
    std::optional<QStringList> referencesByTsql(qint16 relationIndex, const QString &sql,
                                                int times = 1)
    {
        const DiagrRelation relation = state::schema().DiagrRelations.at(size_t(relationIndex));
        cIObject &left = object(relation.DGR_LOBJECT);
        cIObject &right = object(relation.DGR_ROBJECT);
        return byTsql(
            [&] {
                for (int time = 0; time < times; ++time) {
                    platform::DbfFolderConnection sources(sourceFolder());
                    std::unique_ptr<platform::Recordset> rows = sources.openRecordset(left.SQL());
                    NullProcBar bar;
                    state::engine().objConvert->RelateObjects(
                        *rows, left, right, left.DestProperty(pcDestGroup).toString(),
                        right.DestProperty(pcDestGroup).toString(), relation.DGR_FK,
                        relation.DGR_PK, bar);
                }
            },
            sql);
    }

    // work done through FreeTDS into the test endpoint, whose T-SQL server part
    // works on a copy of the destination's rows without references, documents
    // and postings; then the rows of sql in that copy.
    std::optional<QStringList> byTsql(const std::function<void()> &work, const QString &sql)
    {
        const QString file = QDir(sourceFolder()).filePath(QStringLiteral("destination.sqlite"));
        QFile::remove(file);
        if (!copyDestination(file))
            return std::nullopt;
        TdsEndpoint endpoint(QJsonObject{{"bodies", file}});
        if (!endpoint.available()) {
            m_tdsSkip = endpoint.skipReason();
            return std::nullopt;
        }
        std::shared_ptr<platform::OdbcConnection> tds =
            platform::openDestination(endpoint.server(), "BUDGET", false, "sa", "x");
        state::connections().cnnDest = tds;
        state::engine().objProtokol->setFileName(QStringLiteral("tsql.txt"));
        work();
        state::connections().cnnDest = dest.connection;
        tds.reset();
        for (const QJsonObject &fault : endpoint.received("fault"))
            ADD_FAILURE() << "endpoint fault: " << fault.value("error").toString().toStdString();
        return sqliteRows(file, sql);
    }

    QString tdsSkip() const { return m_tdsSkip; }

    // The closing text's line of the relation of left and right; empty when none.
    QString relationLine(const QString &left, const QString &right) const
    {
        const QString start = QStringLiteral("Связь ") + left + QStringLiteral(" - ") + right
                              + QStringLiteral(": ");
        for (const QString &line : box.text().split(QLatin1Char('\n'))) {
            if (line.startsWith(start))
                return line;
        }
        return QString();
    }

    // A new schema: no object, no relation.
    void newSchema()
    {
        ClearObjects(list);
        state::schema().DiagrRelations.resize(1);
        state::schema().nDiagrRelCount = 0;
    }

private:
    // The destination tables the relations read, in an SQLite file; DICTION_REF empty.
    bool copyDestination(const QString &file)
    {
        m_tdsSkip = ::copyDestination(*dest.connection, file,
                                      {"s_objects", "diction", "diction_app", "diction_ref",
                                       "convert_table", "subdiv", "posts", "staff_head",
                                       "departments", "empl", "buh_doc", "g_prov"},
                                      {"diction_ref", "buh_doc", "g_prov"});
        return m_tdsSkip.isEmpty();
    }

    static QStringList sqliteRows(const QString &file, const QString &sql)
    {
        return ::sqliteRows(file, sql);
    }

    QString m_tdsSkip;
};

// The references of the posts: post code and the kind's code, through the
// field REF_POST_CATEGORY (101). Also the T-SQL side's statement (SQLite).
const QString kPostReferences =
    "SELECT p.code || '>' || f.code FROM diction_ref r JOIN diction p ON p.link = r.link_primary "
    "JOIN diction f ON f.link = r.link_foreign WHERE r.object = 101 ORDER BY p.code";

struct ExternalCase {
    const char *name;
    std::optional<qint32> key;  // the key chosen in the dialog; none: never opened
    bool unique;                // option 1 of the posts: one-to-one, else many-to-one
    QStringList references;
};

void PrintTo(const ExternalCase &c, std::ostream *os) { *os << c.name; }

class ExternalDictionaryRelation : public EditorRelationTest,
                                   public ::testing::WithParamInterface<ExternalCase> {};

}  // namespace

// The posts refer to the kinds of an existing dictionary, by each key the relation
// can hold: the kind's own code (the relation as drawn, key 0) or its field
// "Организация" (order number 1, the dialog's only field for it). Every post whose
// value names a kind gets its reference; the others none, and the relation says so.
TEST_P(ExternalDictionaryRelation, FindsTheRecordInTheNamedDictionaryByTheKey)
{
    const ExternalCase &c = GetParam();
    dest.connection->execute(QString::fromUtf8(kExistingKinds));
    const qint16 posts = editorObject(
        QStringLiteral("Должности"), "DOLGN.DBF", ObjectGroup::Brastin, "REF_POST", 100,
        {{"DICT_CODE", "KOD", prCode}, {"DICT_NAME", "NAIM", prName},
         {"REF_POST_CATEGORY", "VID", prFK}},
        c.unique);
    const qint16 kinds =
        externalDictionary(QStringLiteral("Виды подразделений"), "REF_SUBDIV_KIND", 110);
    const qint16 relation = drawRelation(posts, kinds, "REF_POST_CATEGORY", c.key);
    EXPECT_EQ(state::schema().DiagrRelations.at(size_t(relation)).DGR_PK, c.key.value_or(0));
    state::schema().nUseConvTable = 1;
    nameReport();

    run();

    EXPECT_EQ(object(posts).Status(), 1);
    EXPECT_EQ(references(kPostReferences), c.references);
    const QString file = contentOf("связь REF_POST - REF_SUBDIV_KIND.txt");
    const qint32 without = 4 - qint32(c.references.size());
    EXPECT_TRUE(file.contains("!!! Записано ссылок: " + QString::number(c.references.size())
                              + "; записей без ссылки: " + QString::number(without) + " из 4"))
        << file.toStdString();

    const std::optional<QStringList> tsql = referencesByTsql(relation, kPostReferences);
    if (!tsql)
        GTEST_SKIP() << tdsSkip().toStdString();
    EXPECT_EQ(*tsql, c.references);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ExternalDictionaryRelation,
    ::testing::Values(
        ExternalCase{"CodeOneToOne", std::nullopt, true, {"01>K1", "02>K2"}},
        ExternalCase{"CodeManyToOne", std::nullopt, false, {"01>K1", "02>K2"}},
        ExternalCase{"FieldOneToOne", 1, true, {"01>K2", "02>K1", "03>K3"}},
        ExternalCase{"FieldManyToOne", 1, false, {"01>K2", "02>K1", "03>K3"}}),
    [](const auto &info) { return std::string(info.param.name); });

namespace {

// The staff cells' references: department and post code of the cell, the post
// record's code, filed under the posts dictionary (100).
const QString kStaffReferences =
    "SELECT s.code || '/' || p.code || '>' || f.code FROM diction_ref r "
    "JOIN staff_head h ON h.link = r.link_primary JOIN subdiv s ON s.link = h.subdiv_link "
    "JOIN posts p ON p.link = h.post_link JOIN diction f ON f.link = r.link_foreign "
    "WHERE r.object = 100 ORDER BY 1";

struct StaffCase {
    const char *name;
    qint16 useConvTable;
    bool existingPosts;  // the posts dictionary is already in the destination
};

void PrintTo(const StaffCase &c, std::ostream *os) { *os << c.name; }

class StaffRelation : public EditorRelationTest,
                      public ::testing::WithParamInterface<StaffCase> {};

}  // namespace

// A staff schedule made by the editor (the staff kind's own nine fields) refers
// to the posts dictionary by its post code, through the key map or by the
// record's code, or to a posts dictionary already in the destination (which the
// key map does not know): each cell whose post the dictionary holds gets its
// reference, also where the department's name is longer than a code.
TEST_P(StaffRelation, EachCellReferencesThePostOfItsPostCode)
{
    writeDbfRows(source("SHTAT.DBF"),
                 {dbfField("KODP", 'C', 6), dbfField("NAIMP", 'C', 60), dbfField("KODD", 'C', 6),
                  dbfField("NAIMD", 'C', 40), dbfField("OKLAD", 'N', 10, 2),
                  dbfField("ETS", 'N', 2), dbfField("STAVKI", 'N', 5, 2), dbfField("DATN", 'D', 8),
                  dbfField("DATK", 'D', 8)},
                 {{"01", "Централизованная бухгалтерия управления", "01", "Бухгалтер", 12000.5,
                   10, 1.0, QDate(2006, 1, 1), QDate(2006, 12, 31)},
                  {"01", "Централизованная бухгалтерия управления", "02", "Кассир", 9000, 8, 0.5,
                   QDate(2006, 1, 1), QDate(2006, 12, 31)},
                  {"02", "Хозяйственный отдел", "03", "Сторож", 7000, 4, 2.0, QDate(2006, 1, 1),
                   QDate(2006, 12, 31)},
                  {"02", "Хозяйственный отдел", "07", "Истопник", 7500, 5, 1.0, QDate(2006, 1, 1),
                   QDate(2006, 12, 31)},
                  {"02", "Хозяйственный отдел", "", "", 0, 0, 1.0, QDate(2006, 1, 1),
                   QDate(2006, 12, 31)}});
    const StaffCase &c = GetParam();
    if (c.existingPosts)
        dest.connection->execute(
            "INSERT INTO diction (link, object, code, name) VALUES (8101, 100, '01', 'Бухгалтер'), "
            "(8102, 100, '02', 'Кассир'), (8103, 100, '03', 'Сторож')");
    const qint16 posts =
        c.existingPosts
            ? externalDictionary(QStringLiteral("Должности"), "REF_POST", 100)
            : editorObject(QStringLiteral("Должности"), "DOLGN.DBF", ObjectGroup::Brastin,
                           "REF_POST", 100,
                           {{"DICT_CODE", "KOD", prCode}, {"DICT_NAME", "NAIM", prName}});
    const qint16 staff = editorObject(
        QStringLiteral("Штатное расписание"), "SHTAT.DBF", ObjectGroup::Staff, "STAFF", 0,
        {{"SUBDIV", "KODP", prNone}, {"SUBDIVNAME", "NAIMP", prNone}, {"POST", "KODD", prFK},
         {"POSTNAME", "NAIMD", prNone}, {"OKLAD", "OKLAD", prNone}, {"ETS", "ETS", prNone},
         {"NUM_STAKE", "STAVKI", prNone}, {"DATE_BEGIN", "DATN", prNone},
         {"DATE_END", "DATK", prNone}},
        false);
    const qint16 relation =
        drawRelation(staff, posts, "POST", c.existingPosts ? std::nullopt : std::optional(0));
    state::schema().nUseConvTable = c.useConvTable;
    nameReport();

    run();

    EXPECT_EQ(object(staff).Status(), 1);
    const QStringList expected = {"01/01>01", "01/02>02", "02/03>03"};
    EXPECT_EQ(references(kStaffReferences), expected);
    EXPECT_EQ(dest.rows("SELECT count(*) FROM staff_head"), QStringList({"4"}));
    const QString file = contentOf("связь STAFF - REF_POST.txt");
    EXPECT_TRUE(file.contains("!!! Записано ссылок: 3; записей без ссылки: 2 из 5 (пустое "
                              "значение внешнего ключа - 1, ссылка не записана - 1)"))
        << file.toStdString();

    const std::optional<QStringList> tsql = referencesByTsql(relation, kStaffReferences);
    if (!tsql)
        GTEST_SKIP() << tdsSkip().toStdString();
    EXPECT_EQ(*tsql, expected);
}

// A staff relation without a foreign-key field is refused with a message, before
// any row.
TEST_F(EditorRelationTest, StaffRelationWithoutForeignKeyIsRefused)
{
    writeDbfRows(source("SHTAT.DBF"), {dbfField("KODP", 'C', 6), dbfField("KODD", 'C', 6)},
                 {{"01", "01"}});
    const qint16 posts = editorObject(QStringLiteral("Должности"), "DOLGN.DBF",
                                      ObjectGroup::Brastin, "REF_POST", 100,
                                      {{"DICT_CODE", "KOD", prCode}});
    const qint16 staff = editorObject(QStringLiteral("Штаты"), "SHTAT.DBF", ObjectGroup::Staff,
                                      "STAFF", 0,
                                      {{"SUBDIV", "KODP", prNone}, {"POST", "KODD", prFK}});
    prompt.expect({"Нет внешнего ключа в объединении Штаты - Должности", "Внимание!",
                   platform::PromptIcon::Critical, platform::PromptButtons::Ok},
                  platform::PromptAnswer::Ok);
    platform::DbfFolderConnection sources(sourceFolder());
    std::unique_ptr<platform::Recordset> rows = sources.openRecordset(object(staff).SQL());
    NullProcBar bar;
    state::engine().objConvert->RelateObjects(*rows, object(staff), object(posts),
                                              ObjectGroup::Staff, ObjectGroup::Brastin, 0, 1, bar);
    EXPECT_FALSE(rows->eof());
    EXPECT_EQ(dest.rows("SELECT count(*) FROM diction_ref"), QStringList({"0"}));
}

INSTANTIATE_TEST_SUITE_P(Lookups, StaffRelation,
                         ::testing::Values(StaffCase{"ThroughTheKeyMap", 1, false},
                                           StaffCase{"ByTheRecordsCode", 0, false},
                                           StaffCase{"InAnExistingDictionary", 1, true}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

// Kinds of departments, three records of each code: the key map holds three
// records per kind code.
const QVector<QVector<QVariant>> kThreeOfEachKind = {
    {"K1", "Бюджетное 1"}, {"K1", "Бюджетное 2"}, {"K1", "Бюджетное 3"},
    {"K2", "Казённое 1"},  {"K2", "Казённое 2"},  {"K2", "Казённое 3"}};

// The references of a relation: what names both records, through the field it
// writes (as the destination holds them, in order).
const QString kSwappedReferences =
    "SELECT p.code || '>' || f.code FROM diction_ref r JOIN diction p ON p.link = r.link_primary "
    "JOIN diction f ON f.link = r.link_foreign WHERE r.object = 101 ORDER BY 1";
const QString kCellReferences =
    "SELECT s.code || '/' || p.code || ' ' || h.ets || '>' || f.code FROM diction_ref r "
    "JOIN staff_head h ON h.link = r.link_primary JOIN subdiv s ON s.link = h.subdiv_link "
    "JOIN posts p ON p.link = h.post_link JOIN diction f ON f.link = r.link_foreign "
    "WHERE r.object = 100 ORDER BY 1";

enum class Shape { OneToMany, OneToOneSwapped, StaffCells };

struct EveryReferenceCase {
    const char *name;
    Shape shape;
    QString field;     // diction_ref.object of the relation's references
    QString select;    // the references, named
    QStringList references;
    QString closing;   // the relation's closing line
};

void PrintTo(const EveryReferenceCase &c, std::ostream *os) { *os << c.name; }

class RelationSchemas : public EditorRelationTest {
protected:
    // The schema of the case, made by the editor's operations; the relation's index.
    qint16 makeSchema(Shape shape)
    {
        state::schema().nUseConvTable = 1;
        if (shape == Shape::StaffCells) {
            writeDbfRows(source("SHTAT.DBF"),
                         {dbfField("KODP", 'C', 6), dbfField("NAIMP", 'C', 40),
                          dbfField("KODD", 'C', 6), dbfField("NAIMD", 'C', 40),
                          dbfField("OKLAD", 'N', 10, 2), dbfField("ETS", 'N', 2),
                          dbfField("STAVKI", 'N', 5, 2), dbfField("DATN", 'D', 8),
                          dbfField("DATK", 'D', 8)},
                         {{"01", "Бухгалтерия", "01", "Бухгалтер", 12000, 10, 1.0,
                           QDate(2006, 1, 1), QDate(2006, 12, 31)},
                          {"01", "Бухгалтерия", "01", "Бухгалтер", 11000, 11, 0.5,
                           QDate(2006, 1, 1), QDate(2006, 12, 31)},
                          {"02", "Хозяйственный отдел", "03", "Сторож", 7000, 4, 1.0,
                           QDate(2006, 1, 1), QDate(2006, 12, 31)}});
            const qint16 posts = editorObject(QStringLiteral("Должности"), "DOLGN.DBF",
                                              ObjectGroup::Brastin, "REF_POST", 100,
                                              {{"DICT_CODE", "KOD", prCode},
                                               {"DICT_NAME", "NAIM", prName}});
            const qint16 staff = editorObject(
                QStringLiteral("Штатное расписание"), "SHTAT.DBF", ObjectGroup::Staff, "STAFF", 0,
                {{"SUBDIV", "KODP", prNone}, {"SUBDIVNAME", "NAIMP", prNone},
                 {"POST", "KODD", prFK}, {"POSTNAME", "NAIMD", prNone},
                 {"OKLAD", "OKLAD", prNone}, {"ETS", "ETS", prNone},
                 {"NUM_STAKE", "STAVKI", prNone}, {"DATE_BEGIN", "DATN", prNone},
                 {"DATE_END", "DATK", prNone}},
                false);
            return drawRelation(staff, posts, "POST", 0);
        }
        const bool oneToMany = shape == Shape::OneToMany;
        writeDbfRows(source("VIDY.DBF"), {dbfField("KOD", 'C', 6), dbfField("NAIM", 'C', 40)},
                     oneToMany ? kThreeOfEachKind
                               : QVector<QVector<QVariant>>{{"K1", "Бюджетное"},
                                                            {"K2", "Казённое"}});
        if (!oneToMany)
            writeDbfRows(source("DOLGN.DBF"),
                         {dbfField("KOD", 'C', 6), dbfField("NAIM", 'C', 40),
                          dbfField("VID", 'C', 10)},
                         {{"01", "Бухгалтер", "K1"}, {"02", "Кассир", "K1"},
                          {"03", "Сторож", "K2"}});
        const qint16 kinds = editorObject(QStringLiteral("Виды подразделений"), "VIDY.DBF",
                                          ObjectGroup::Brastin, "REF_SUBDIV_KIND", 110,
                                          {{"DICT_CODE", "KOD", prCode},
                                           {"DICT_NAME", "NAIM", prName}},
                                          !oneToMany);
        const qint16 posts = editorObject(
            QStringLiteral("Должности"), "DOLGN.DBF", ObjectGroup::Brastin, "REF_POST", 100,
            {{"DICT_CODE", "KOD", prCode}, {"DICT_NAME", "NAIM", prName},
             {"REF_POST_CATEGORY", "VID", prFK}});
        // Option 2: the kind refers to the post.
        if (!oneToMany)
            object(posts).setOptions(2, true);
        return drawRelation(posts, kinds, "REF_POST_CATEGORY", 0);
    }
};

class EveryReference : public RelationSchemas,
                       public ::testing::WithParamInterface<EveryReferenceCase> {};

}  // namespace

// Every reference a relation makes is in the destination and counted once: a
// one-to-many relation refers to each of the three records of a kind code, two
// posts of one kind refer to it with option 2, two staff cells of one department
// and post each get their own reference. A second run leaves the same
// references, and the T-SQL server part realising the relation twice does too.
TEST_P(EveryReference, IsKeptAndCountedOnce)
{
    const EveryReferenceCase &c = GetParam();
    const qint16 relation = makeSchema(c.shape);
    nameReport();

    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE("run " + std::to_string(time));
        run();
        EXPECT_EQ(references(c.select), c.references);
        const QDir programFolder(folder());
        const DiagrRelation &drawn = state::schema().DiagrRelations.at(size_t(relation));
        const QString line = relationLine(object(drawn.DGR_LOBJECT).ObjectName(),
                                          object(drawn.DGR_ROBJECT).ObjectName());
        EXPECT_EQ(line, c.closing) << box.text().toStdString();
        EXPECT_EQ(dest.rows("SELECT count(*) FROM diction_ref WHERE object = " + c.field),
                  QStringList{QString::number(c.references.size())});
        EXPECT_TRUE(contentOf("report.txt").contains(c.closing + "\n"));
        for (qint16 i = 1; i <= state::schema().nIObjectCount; ++i)
            list.setObjectChecked(i, true);
    }

    const std::optional<QStringList> tsql = referencesByTsql(relation, c.select, 2);
    if (!tsql)
        GTEST_SKIP() << tdsSkip().toStdString();
    EXPECT_EQ(*tsql, c.references);
    // The second realisation counts what it leaves.
    const QString file = contentOf("tsql.txt");
    QRegularExpressionMatchIterator counts =
        QRegularExpression("Записано ссылок: (\\d+)").globalMatch(file);
    QStringList counted;
    while (counts.hasNext())
        counted << counts.next().captured(1);
    EXPECT_EQ(counted, QStringList(2, QString::number(c.references.size()))) << file.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Types, EveryReference,
    ::testing::Values(
        EveryReferenceCase{"OneToManyThreeKeyMapRecords", Shape::OneToMany, "101",
                           kPostReferences,
                           {"01>K1", "01>K1", "01>K1", "02>K2", "02>K2", "02>K2"},
                           "Связь Должности - Виды подразделений: записано ссылок 6 из 4 "
                           "(пустое значение внешнего ключа - 1, по значению внешнего ключа не "
                           "найдена запись объекта 'Виды подразделений' - 1)"},
        EveryReferenceCase{"OneToOneWithOption2", Shape::OneToOneSwapped, "101",
                           kSwappedReferences, {"K1>01", "K1>02", "K2>03"},
                           "Связь Должности - Виды подразделений: записано ссылок 3 из 3"},
        EveryReferenceCase{"TwoStaffCellsOfOneDepartmentAndPost", Shape::StaffCells, "100",
                           kCellReferences, {"01/01 10>01", "01/01 11>01", "02/03 4>03"},
                           "Связь Штатное расписание - Должности: записано ссылок 3 из 3"}),
    [](const auto &info) { return std::string(info.param.name); });

namespace {

struct LossCase {
    const char *name;
    Shape shape;
    QString field;
    int whole;  // the references of a whole run
};

void PrintTo(const LossCase &c, std::ostream *os) { *os << c.name; }

class RelationStoppedByALoss : public RelationSchemas,
                               public ::testing::WithParamInterface<LossCase> {};

}  // namespace

// The destination session ends after each statement of a run in turn: a
// relation stopped by the loss counts what the destination holds.
TEST_P(RelationStoppedByALoss, CountsWhatTheDestinationHolds)
{
    const LossCase &c = GetParam();
    const QRegularExpression counted(
        QStringLiteral("^Связь [^:]+: записано ссылок (\\d+) из (\\d+)(.*)$"));
    bool stoppedInside = false;
    bool whole = false;
    for (int k = 1; !whole && k < 400; ++k) {
        SCOPED_TRACE("session ended after statement " + std::to_string(k));
        dest.connection->execute("DELETE FROM diction_ref");
        dest.connection->execute("DELETE FROM diction WHERE object IN (100, 110)");
        dest.connection->execute("DELETE FROM convert_table");
        dest.connection->execute("DELETE FROM staff_head");
        newSchema();
        const qint16 relation = makeSchema(c.shape);
        nameReport();

        runEndingSessionAfter(k);

        const DiagrRelation &drawn = state::schema().DiagrRelations.at(size_t(relation));
        const QString line = relationLine(object(drawn.DGR_LOBJECT).ObjectName(),
                                          object(drawn.DGR_ROBJECT).ObjectName());
        whole = !box.text().startsWith(QStringLiteral("Процесс конвертирования остановлен"));
        if (line.isEmpty()) {
            EXPECT_FALSE(whole) << box.text().toStdString();
            continue;
        }
        const QRegularExpressionMatch match = counted.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        const int held = dest.rows("SELECT count(*) FROM diction_ref WHERE object = " + c.field)
                             .value(0)
                             .toInt();
        EXPECT_EQ(match.captured(1).toInt(), held) << line.toStdString();
        if (whole) {
            EXPECT_EQ(held, c.whole);
            continue;
        }
        EXPECT_TRUE(match.captured(3).endsWith(
            ", остановлена: потеряно соединение с сервером-приемником"))
            << line.toStdString();
        if (held > 0 && held < c.whole)
            stoppedInside = true;
    }
    EXPECT_TRUE(whole) << "the sweep did not reach a whole run";
    EXPECT_TRUE(stoppedInside) << "no loss stopped the relation between its passes";
}

INSTANTIATE_TEST_SUITE_P(
    Types, RelationStoppedByALoss,
    ::testing::Values(LossCase{"OneToMany", Shape::OneToMany, "101", 6},
                      LossCase{"StaffCells", Shape::StaffCells, "100", 3}),
    [](const auto &info) { return std::string(info.param.name); });

// Postings of one document number, date and kind with two posting dates: each
// posting is under a document of its own posting date, on both server parts.
TEST_F(EditorRelationTest, EachPostingIsUnderTheDocumentOfItsPostingDate)
{
    const QDate day(2024, 1, 10), later(2024, 1, 15);
    writeDbfRows(source("PROV.DBF"),
                 {dbfField("NUM", 'C', 8), dbfField("DAT", 'D', 8), dbfField("VID", 'C', 20),
                  dbfField("DATP", 'D', 8), dbfField("OPER", 'C', 20),
                  dbfField("SUMMA", 'N', 12, 2), dbfField("DT", 'C', 10),
                  dbfField("KT", 'C', 10)},
                 {{"7", day, "Прочие", day, "Оплата", 100, "1.302.11", "1.201.11"},
                  {"7", day, "Прочие", later, "Оплата", 50, "1.302.11", "1.201.11"},
                  {"7", day, "Прочие", day, "Оплата", 25, "1.302.11", "1.201.11"}});
    editorObject(QStringLiteral("Проводки"), "PROV.DBF", ObjectGroup::Postings, "G_PROV", 1,
                 {{"NUMBER", "NUM", prNone}, {"DATE", "DAT", prNone}, {"OBJECT", "VID", prNone},
                  {"DATE_PROV", "DATP", prNone}, {"NAME_OPER", "OPER", prNone},
                  {"SUMMA", "SUMMA", prNone}, {"DEBIT", "DT", prNone}, {"CREDIT", "KT", prNone}},
                 false);
    nameReport();

    run();

    EXPECT_EQ(dest.rows("SELECT g.summa || ' ' || to_char(d.cdateprov, 'DD.MM.YYYY') FROM g_prov g "
                        "JOIN buh_doc d ON d.link = g.doc_link ORDER BY g.link"),
              QStringList({"100.00 10.01.2024", "50.00 15.01.2024", "25.00 10.01.2024"}));
    EXPECT_EQ(dest.rows("SELECT count(*) FROM buh_doc"), QStringList{"2"});

    // The T-SQL server part, asked as the routine asks it, row by row.
    const std::optional<QStringList> tsql = byTsql(
        [&] {
            platform::DbfFolderConnection sources(sourceFolder());
            std::unique_ptr<platform::Recordset> rows = sources.openRecordset(object(1).SQL());
            NullProcBar bar;
            state::engine().objConvert->ConvertToGProv(*rows, object(1), bar);
        },
        "SELECT CAST(g.SUMMA AS integer) || ' ' || substr(d.CDATEPROV, 1, 10) FROM G_PROV g "
        "JOIN BUH_DOC d ON d.LINK = g.DOC_LINK ORDER BY g.LINK");
    if (!tsql)
        GTEST_SKIP() << tdsSkip().toStdString();
    EXPECT_EQ(*tsql, QStringList({"100 2024-01-10", "50 2024-01-15", "25 2024-01-10"}));
}

// The answer to the commit of a one-to-many relation's pass never comes (the
// network stops right after the COMMIT went out): the destination is asked, the
// pass counts as committed, and the closing line counts what DICTION_REF holds.
TEST_F(RelationSchemas, APassWhoseCommitWentUnansweredCountsAsTheDestinationHoldsIt)
{
    for (const int pass : {1, 2}) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        dest.connection->execute("DELETE FROM diction_ref");
        dest.connection->execute("DELETE FROM diction WHERE object IN (100, 110)");
        dest.connection->execute("DELETE FROM convert_table");
        newSchema();
        makeSchema(Shape::OneToMany);
        nameReport();
        process = RecordingProcessWindow();

        StallingRelay relay;
        if (!relay.available())
            GTEST_SKIP() << relay.skipReason().toStdString();
        auto victim =
            platform::openDestination(relay.dsn(), dest.databaseName, false, QString(), QString());
        victim->setCommandTimeout(1);
        state::connections().cnnDest = victim;
        state::connections().bDestConnected = true;
        ScriptedPrompt asked;
        asked.expectAny(platform::PromptAnswer::Ok);
        {
            bool armed = false;
            ScopedStatementProbe probe([&] {
                if (armed || process.lblObject() != "Должности - Виды подразделений"
                    || process.bar1.value() != pass - 1)
                    return;
                armed = true;
                relay.stallAfterCommit(1);
            });
            run();
        }
        state::connections().cnnDest = dest.connection;
        victim.reset();

        EXPECT_EQ(dest.rows("SELECT count(*) FROM diction_ref WHERE object = 101"),
                  QStringList{QString::number(3 * pass)});
        EXPECT_EQ(relationLine("Должности", "Виды подразделений"),
                  "Связь Должности - Виды подразделений: записано ссылок "
                      + QString::number(3 * pass) + " из " + QString::number(pass)
                      + ", остановлена: потеряно соединение с сервером-приемником")
            << box.text().toStdString();
        ASSERT_EQ(asked.shown().size(), 1);
        EXPECT_TRUE(asked.shown().first().text.contains(
            "Ответ на COMMIT не получен; приемник проверен: запись № " + QString::number(pass)
            + " сохранена"))
            << asked.shown().first().text.toStdString();
    }
}

namespace {

struct LocalCase {
    const char *name;
    bool ownField;  // the key chosen in the dialog: the kinds' own field (else their code)
    QStringList references;
};

void PrintTo(const LocalCase &c, std::ostream *os) { *os << c.name; }

class LocalDictionaryRelation : public EditorRelationTest,
                                public ::testing::WithParamInterface<LocalCase> {};

}  // namespace

// The posts refer to kinds of department converted in the same run, by the key the
// relation dialog stored: the kinds' CODE field (the dialog's own choice) finds the
// kind whose code is the value; the kinds' own field "Организация" finds the kind
// whose field holds it. On PostgreSQL and through the T-SQL server part alike.
TEST_P(LocalDictionaryRelation, FindsTheRecordTheStoredKeyNames)
{
    const LocalCase &c = GetParam();
    writeDbfRows(source("VIDY.DBF"),
                 {dbfField("KOD", 'C', 6), dbfField("NAIM", 'C', 40), dbfField("ORG", 'C', 6)},
                 {{"K1", "Бюджетное", "K2"}, {"K2", "Казённое", "K1"}, {"K3", "Прочее", "K9"}});
    const qint16 posts = editorObject(
        QStringLiteral("Должности"), "DOLGN.DBF", ObjectGroup::Brastin, "REF_POST", 100,
        {{"DICT_CODE", "KOD", prCode}, {"DICT_NAME", "NAIM", prName},
         {"REF_POST_CATEGORY", "VID", prFK}});
    const qint16 kinds = editorObject(
        QStringLiteral("Виды подразделений"), "VIDY.DBF", ObjectGroup::Brastin, "REF_SUBDIV_KIND",
        110,
        {{"DICT_CODE", "KOD", prCode}, {"DICT_NAME", "NAIM", prName},
         {"REF_LINK_DEPARTMENT02", "ORG", prNone}});
    qint16 type = 0;
    AddDiagrRelation(posts, kinds, fieldByCode(object(posts), "REF_POST_CATEGORY"), type, 0);
    const qint16 relation = state::schema().nDiagrRelCount;
    {
        frmObjectRel dialog;
        dialog.FormLoad({relation});
        if (c.ownField)
            dialog.cmbPK()->setCurrentIndex(dialog.cmbPK()->findData(
                int(fieldByCode(object(kinds), "REF_LINK_DEPARTMENT02"))));
        ASSERT_GT(dialog.cmbPK()->currentIndex(), 0);
        dialog.btnOK_Click();
        ASSERT_TRUE(dialog.chosen().has_value());
        DiagrRelation &stored = state::schema().DiagrRelations.at(size_t(relation));
        stored.DGR_RTYPE = dialog.chosen()->type;
        stored.DGR_FK = dialog.chosen()->foreignKey;
        stored.DGR_PK = dialog.chosen()->primaryKey;
    }
    state::schema().nUseConvTable = 1;
    nameReport();

    run();

    EXPECT_EQ(object(posts).Status(), 1);
    EXPECT_EQ(references(kPostReferences), c.references);
    const QString file = contentOf("связь REF_POST - REF_SUBDIV_KIND.txt");
    EXPECT_TRUE(file.contains("!!! Записано ссылок: " + QString::number(c.references.size())
                              + "; записей без ссылки: "
                              + QString::number(4 - c.references.size()) + " из 4"))
        << file.toStdString();

    const std::optional<QStringList> tsql = referencesByTsql(relation, kPostReferences);
    if (!tsql)
        GTEST_SKIP() << tdsSkip().toStdString();
    EXPECT_EQ(*tsql, c.references);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LocalDictionaryRelation,
    ::testing::Values(LocalCase{"ByCode", false, {"01>K1", "02>K2"}},
                      LocalCase{"ByTheirOwnField", true, {"01>K2", "02>K1", "03>K3"}}),
    [](const auto &info) { return std::string(info.param.name); });

// A staff schedule refers to an existing posts dictionary by the attribute the
// dialog offered (REF_POST_CATEGORY, order number 1): each cell gets the post whose
// attribute holds its value, and a value no post holds gets nothing, though a post
// has it as its code.
TEST_F(EditorRelationTest, StaffRelationByAnAttributeOfAnExistingDictionary)
{
    writeDbfRows(source("SHTAT.DBF"),
                 {dbfField("KODP", 'C', 6), dbfField("NAIMP", 'C', 60), dbfField("KODD", 'C', 6),
                  dbfField("NAIMD", 'C', 40), dbfField("OKLAD", 'N', 10, 2),
                  dbfField("ETS", 'N', 2), dbfField("STAVKI", 'N', 5, 2), dbfField("DATN", 'D', 8),
                  dbfField("DATK", 'D', 8)},
                 {{"01", "Бухгалтерия", "A", "Бухгалтер", 12000, 10, 1.0, QDate(2006, 1, 1),
                   QDate(2006, 12, 31)},
                  {"01", "Бухгалтерия", "B", "Кассир", 9000, 8, 1.0, QDate(2006, 1, 1),
                   QDate(2006, 12, 31)},
                  {"02", "Склад", "01", "Сторож", 7000, 4, 1.0, QDate(2006, 1, 1),
                   QDate(2006, 12, 31)}});
    dest.connection->execute(
        "INSERT INTO diction (link, object, code, name) VALUES (8101, 100, '01', 'Бухгалтер'), "
        "(8102, 100, '02', 'Кассир'), (8103, 100, '03', 'Сторож');"
        "INSERT INTO diction_app (link_up, object, value) VALUES "
        "(8101, 101, 'B'), (8102, 101, 'A'), (8103, 101, 'C')");
    const qint16 posts = externalDictionary(QStringLiteral("Должности"), "REF_POST", 100);
    const qint16 staff = editorObject(
        QStringLiteral("Штатное расписание"), "SHTAT.DBF", ObjectGroup::Staff, "STAFF", 0,
        {{"SUBDIV", "KODP", prNone}, {"SUBDIVNAME", "NAIMP", prNone}, {"POST", "KODD", prFK},
         {"POSTNAME", "NAIMD", prNone}, {"OKLAD", "OKLAD", prNone}, {"ETS", "ETS", prNone},
         {"NUM_STAKE", "STAVKI", prNone}, {"DATE_BEGIN", "DATN", prNone},
         {"DATE_END", "DATK", prNone}},
        false);
    drawRelation(staff, posts, "POST", 1);
    state::schema().nUseConvTable = 1;
    nameReport();

    run();

    EXPECT_EQ(references(kStaffReferences), QStringList({"01/A>02", "01/B>01"}));
    const QString file = contentOf("связь STAFF - REF_POST.txt");
    EXPECT_TRUE(file.contains("!!! Записано ссылок: 2; записей без ссылки: 1 из 3 (ссылка не "
                              "записана - 1)"))
        << file.toStdString();
}
