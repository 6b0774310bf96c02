// The demo builder: its DBF sources read back exactly, and the schema it saves
// loads with the expected objects, sources, mappings, SQL and diagram relation,
// passes the schema check, and its statements read the expected rows from the
// demo folder.
#include "app/demobuilder.h"
#include "engine/enginestate.h"
#include "platform/apperror.h"
#include "engine/shemacheck.h"
#include "dbf/dbffile.h"
#include "dbf/dbffolderconnection.h"
#include "platform/odbcconnection.h"
#include "platform/recordset.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/objects.h"
#include "schema/shemafile.h"
#include "schema/shemaload.h"
#include "schema/shemaports.h"
#include "schema/shemasave.h"
#include "fakeports.h"
#include "scriptedprompt.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Collects the schema list in memory so that load can compare the names and look up an id. The map
// keeps its keys sorted, so keys() does not depend on the order in which the items were added.
class SchemaNames final : public SchemaListPort {
public:
    void Clear() override { items.clear(); }
    // The text is the key: a second item with the same text would replace the id of the first.
    void AddItem(const QString &text, qint32 id) override { items.insert(text, id); }
    QMap<QString, qint32> items;
};

// Gives NULL a text of its own, so an expected row can tell a missing value from an empty string.
// The last position, which has no category, is expected as "Категория должности=NULL".
QString text(const QVariant &value)
{
    return platform::isNullValue(value) ? QStringLiteral("NULL") : value.toString();
}

// The rows of a statement on a DBF folder, each as "column=value" texts.
QList<QStringList> rowsOf(const QString &folder, const QString &sql)
{
    // Declared before the recordset, so it is destroyed after it: locals go in reverse order, and
    // the rows are read while the folder connection is still open.
    platform::DbfFolderConnection cnn(folder);
    auto rs = cnn.openRecordset(sql);
    QList<QStringList> rows;
    for (; !rs->eof(); rs->moveNext()) {
        QStringList row;
        // Recordset columns are numbered from 0, while the fields, tables and relations of a
        // cIObject below are numbered from 1.
        for (int i = 0; i < rs->fieldCount(); ++i)
            row << rs->fieldName(i) + QLatin1Char('=') + text(rs->value(i));
        // Sorting the cells takes the column order out of the comparison; row() sorts its cells
        // the same way, and the two must stay alike for equal rows to compare equal.
        row.sort();
        rows << row;
    }
    // Rows are ordered by their sorted cells, so the order of the records does not matter either.
    // Duplicates stay in the list, so a row read twice still differs from the expected result. An
    // empty recordset gives an empty list.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Builds an expected row in the form rowsOf returns. The cells can be written in a readable order,
// since they are sorted here; the literals are taken as UTF-8 because of the Cyrillic names.
QStringList row(std::initializer_list<const char *> cells)
{
    QStringList result;
    for (const char *cell : cells)
        result << QString::fromUtf8(cell);
    result.sort();
    return result;
}

// A mapped field as "code: table.column mark type" for comparisons.
QStringList mappings(const cIObject &obj)
{
    QStringList result;
    // Properties are numbered from 1 up to and including PropertyCount().
    for (qint16 i = 1; i <= obj.PropertyCount(); ++i) {
        const DestFieldRec &f = obj.field(i);
        // Only visible fields are listed, so an expected list need not name the hidden ones.
        if (!f.VISIBLE)
            continue;
        // The three names go in with a single arg() call, so a percent sign in one of them is not
        // taken as a place for the next. The two other values fill %4 and %5, giving for example
        // "REF_SUBDIV_KIND_LINK: PODR.VID 3 adChar".
        result << QStringLiteral("%1: %2.%3 %4 %5")
                      .arg(f.CODE, f.SOURCE_TNAME, f.SOURCE_FNAME)
                      .arg(f.PRIZNAK)
                      .arg(f.DEST_FTYPE);
    }
    // The expected lists must be written in this same order, by character code: "DATE: ..." comes
    // before "DATE_PROV: ..." because a colon sorts before an underscore.
    result.sort();
    return result;
}

}  // namespace

// Every table is read back with its code page, fields and rows as written;
// the Cyrillic text is stored in CP866 bytes; writing again replaces the files.
TEST(DemoSources, WrittenInCp866AndReadBackExactly)
{
    QTemporaryDir dir;
    // The sub-folder does not exist yet, so the first writeSources call also has to create it.
    const QString folder = dir.filePath(QStringLiteral("sources"));
    demo::writeSources(folder);
    // The second call must replace the files. Had it appended to them, the record counts compared
    // below would be doubled.
    demo::writeSources(folder);

    QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    // The whole listing is compared, so a stray file in the folder fails the test as well as a
    // missing one.
    EXPECT_EQ(names, (QStringList{"DOLGN.DBF", "KATDOLG.DBF", "PODR.DBF", "VIDPODR.DBF"}));
    for (const demo::SourceTable &table : demo::sourceTables()) {
        SCOPED_TRACE(table.fileName.toStdString());
        platform::DbfFile file;
        file.open(QDir(folder).filePath(table.fileName));
        EXPECT_EQ(file.codePageMark(), 0x65);
        EXPECT_EQ(file.codePage().name(), QStringLiteral("IBM866"));
        // An ASSERT, because the loops below index the fields of both sides by the same number;
        // with unequal sizes they would run past the shorter one. The record count is guarded in
        // the same way.
        ASSERT_EQ(file.fields().size(), table.fields.size());
        for (int f = 0; f < table.fields.size(); ++f) {
            EXPECT_EQ(file.fields().at(f).name, table.fields.at(f).name);
            EXPECT_EQ(file.fields().at(f).type, 'C');
            EXPECT_EQ(file.fields().at(f).length, table.fields.at(f).length);
        }
        ASSERT_EQ(file.recordCount(), static_cast<quint32>(table.rows.size()));
        for (quint32 r = 0; r < file.recordCount(); ++r) {
            EXPECT_FALSE(file.isDeleted(r));
            // Compared as texts, so the blanks that pad a short value in the file must not come
            // back with it.
            for (int f = 0; f < table.fields.size(); ++f)
                EXPECT_EQ(file.recordValue(r, f).toString(), table.rows.at(r).at(f).toString());
        }
    }

    // "Цех" in CP866, blank-padded, in the third record of VIDPODR.
    QFile raw(QDir(folder).filePath(QStringLiteral("VIDPODR.DBF")));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    platform::DbfFile file;
    file.open(raw.fileName());
    // Records follow the header without gaps, so the third one starts after the header and two
    // whole records.
    const qsizetype third = file.headerLength() + 2 * file.recordLength();
    // Eight bytes are compared: the deletion mark (a blank for a live record), the two characters
    // of the code "03", then the first five of the name, which are three CP866 letters and two
    // padding blanks. This catches a wrong encoding that reading back through DbfFile could hide
    // by making the same mistake both ways.
    EXPECT_EQ(bytes.mid(third, 1 + 2 + 5), QByteArray(" 03\x96\xa5\xe5  ", 8));
}

TEST(DemoSources, FolderThatCannotBeMadeIsReported)
{
    QTemporaryDir dir;
    // An ordinary file takes the place of the parent folder, so creating a sub-folder under it
    // fails whatever rights the test runs with.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(demo::writeSources(blocker.fileName() + QStringLiteral("/sources")),
                 platform::AppError);
}

// Runs the full round trip for each test: SetUp writes the sources, buildAndSave makes the schema
// file and clears the global state, and load fills that state again from the file. A test calls
// them in this order and holds an installed main form from load onwards.
class DemoSchema : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dsn = testutil::destinationDsn();
        // Stands before the sources are written, since nothing in these tests works without the
        // destination that buildAndSave connects to.
        SKIP_OR_FAIL_WITHOUT_DESTINATION(m_dsn);
        m_folder = m_dir.filePath(QStringLiteral("sources"));
        m_file = m_dir.filePath(QStringLiteral("demo.mdb"));
        demo::writeSources(m_folder);
    }

    // The connections close before Qt SQL's statics go.
    void TearDown() override { state::resetAll(); }

    // Builds the demo the way vorsent_demo_schema does and saves it into m_file.
    void buildAndSave()
    {
        // The destination settings are put into the global state before the build, because
        // SaveShemaAs writes from there. The first test expects the server and database texts to
        // come back from the file.
        ConnectionState &c = state::connections();
        c.cnnDest = platform::openDestination(m_dsn, QString(), false, QString(), QString());
        c.bDestConnected = true;
        c.strDestServer = m_dsn;
        c.strDestDatabase = QStringLiteral("destination");
        c.strDestUser = QStringLiteral("postgres");
        InitDestTypes();
        InitSourceTypes();
        state::schema().strShemaName = demo::kSchemaName;
        state::schema().nDestType = 1;
        state::schema().nUseConvTable = 1;
        {
            // The inner block ends the life of the form, prompt and dialog before resetAll clears
            // the state they were used with.
            InstalledMainForm form;
            ScriptedPrompt prompt;  // no box on the way
            // ASSERT macros return from the function they stand in and so need one that returns
            // void; that is why buildAndSave and load give no result.
            ASSERT_TRUE(demo::buildObjects(m_folder));
            ScriptedFileDialog dialog(m_file);
            ASSERT_TRUE(SaveShemaAs(dialog));
            prompt.verifyDone();
        }
        // Empties the state after saving, so that what the tests see later was read from the file
        // and is not left over from the build.
        state::resetAll();
    }

    // Opens m_file and loads the schema "Демо" from it.
    void load(InstalledMainForm &)
    {
        // The unnamed parameter is not used here; it obliges the caller to hold an installed form
        // for the load and for the checks after it. The type tables are set up again because the
        // state was reset after the build.
        InitDestTypes();
        InitSourceTypes();
        // The file has to be open before the list is filled, as both FillShemaList and
        // LoadSchemaById work on this connection.
        state::connections().cnnShema = shemafile::openFile(m_file);
        SchemaNames names;
        FillShemaList(names);
        // Exactly one schema is expected, under the demo's name; its id is then taken from the
        // same map rather than assumed.
        ASSERT_EQ(names.items.keys(), QStringList{demo::kSchemaName});
        ASSERT_TRUE(LoadSchemaById(names.items.value(demo::kSchemaName)));
        // The list has a row for each of the six local objects. The external employees table is an
        // object too, which is why nIObjectCount is 7 in the first test.
        ASSERT_EQ(state::schema().objectList().rowCount(), 6);
    }

    const cIObject &byName(const QString &name)
    {
        // Objects are numbered from 1, so 0 means that the name was not found.
        const qint16 index = ObjectIndexByName(name);
        // An exception rather than an ASSERT, because the function returns a reference. The test
        // framework reports it as a failure with the missing name. The reference returned below
        // belongs to the global schema and must not be kept past resetAll.
        if (index == 0)
            throw std::runtime_error("no object " + name.toStdString());
        return state::schema().object(index);
    }

    QString m_dsn;
    // Removed with the fixture, after TearDown has closed the connections, so the schema file in
    // it is no longer held open.
    QTemporaryDir m_dir;
    QString m_folder;
    QString m_file;
};

TEST_F(DemoSchema, LoadsWithItsObjectsSourcesMappingsAndRelation)
{
    buildAndSave();
    InstalledMainForm form;
    load(form);
    const SchemaState &s = state::schema();
    EXPECT_EQ(s.strShemaName, demo::kSchemaName);
    EXPECT_EQ(s.nDestType, 1);
    EXPECT_EQ(s.nUseConvTable, 1);
    EXPECT_EQ(state::connections().strDestServer, m_dsn);
    EXPECT_EQ(state::connections().strDestDatabase, QStringLiteral("destination"));
    ASSERT_EQ(s.nIObjectCount, 7);
    // The object described is the highlighted row's, not the external object loaded last.
    EXPECT_NE(s.objectList().selectedObject(), 0);
    EXPECT_EQ(s.nCurIObject, s.objectList().selectedObject());
    EXPECT_EQ(s.object(s.nCurIObject).Location(), QStringLiteral("Local"));

    const QString aksiok = QDir(m_folder).filePath(demo::kAksiokFolder);
    const QString oneC = QDir(m_folder).filePath(demo::kOneCFolder);
    // The cases are filled by position, so the order of these members is fixed, and those with
    // defaults must stay last. The first three cases leave out group, mode and folder; the
    // transfer-file cases give all three.
    const struct {
        QString name;
        int priority;
        QString destCode;
        int destLink;
        // Kept in the order of the object's tables, not sorted: for the positions DOLGN is table 1
        // and KATDOLG table 2, the numbers their relation uses.
        QStringList sources;
        QStringList mapped;
        // Compared to the character, double blanks included. A table whose name starts with a
        // digit is quoted and given an alias with a leading underscore, as in "1c_rest" AS
        // _1c_rest, while the mappings keep the plain name; s_prov needs neither.
        QString sql;
        QString group = ObjectGroup::Brastin;
        int mode = 0;
        QString folder = QString();  // empty: the sources folder, file names in upper case
    } cases[] = {
        {demo::kKindsObject, 1, "REF_SUBDIV_KIND", 110, {"VIDPODR"},
         {"DICT_CODE: VIDPODR.KOD 2 adChar", "DICT_NAME: VIDPODR.NAIM 1 adChar"},
         "SELECT VIDPODR.KOD  AS 'Код' , VIDPODR.NAIM  AS 'Наименование'  FROM VIDPODR"},
        {demo::kDepartmentsObject, 2, "REF_SUBDIV", 140, {"PODR"},
         {"DICT_CODE: PODR.KOD 2 adChar", "DICT_NAME: PODR.NAIM 1 adChar",
          "REF_SUBDIV_KIND_LINK: PODR.VID 3 adChar"},
         "SELECT PODR.KOD  AS 'Код' , PODR.NAIM  AS 'Наименование' , "
         "PODR.VID  AS 'Вид подразделения'  FROM PODR"},
        {demo::kPositionsObject, 3, "REF_POST", 100, {"DOLGN", "KATDOLG"},
         {"DICT_CODE: DOLGN.KOD 2 adChar", "DICT_NAME: DOLGN.NAIM 1 adChar",
          "REF_POST_CATEGORY: KATDOLG.NAIM 0 adChar",
          "REF_POST_SHORT: DOLGN.KRNAIM 0 adChar"},
         "SELECT DOLGN.KOD  AS 'Код' , DOLGN.NAIM  AS 'Наименование' , "
         "KATDOLG.NAIM  AS 'Категория должности' , DOLGN.KRNAIM  AS 'Краткое наименование'  "
         "FROM DOLGN LEFT JOIN KATDOLG ON DOLGN.KATEG = KATDOLG.KOD"},
        // The wizard's transfer files, read where its finish points them, adding rows.
        {demo::kAksiokPostingsObject, 99, "G_PROV", 1, {"s_prov"},
         {"CREDIT: s_prov.kre 0 adChar", "DATE: s_prov.data_op 0 adDBDate",
          "DATE_PROV: s_prov.data_op 0 adDBDate", "DEBIT: s_prov.deb 0 adChar", "ECON_OPER: s_prov.econ_oper 0 adChar",
          "NAME: s_prov.sod 0 adChar", "NAME_OPER: s_prov.nm_dok 0 adChar",
          "NUMBER: s_prov.n_dok 0 adChar", "OBJECT: s_prov.vid_dok 0 adChar",
          "OSGU_D: s_prov.deb_osgu 0 adChar", "OSGU_K: s_prov.kre_osgu 0 adChar",
          "SUMMA: s_prov.sum 0 adNumeric"},
         "SELECT s_prov.n_dok  AS 'Номер документа' , s_prov.data_op  AS 'Дата документа' , "
         "s_prov.vid_dok  AS 'Тип документа' , s_prov.data_op  AS 'Дата проведения' , "
         "s_prov.nm_dok  AS 'Наимен. операции' , "
         "s_prov.sum  AS 'Сумма' , s_prov.deb  AS 'Счет дебета' , "
         "s_prov.deb_osgu  AS 'ОСГУ (Дб)' , s_prov.kre  AS 'Счет кредита' , "
         "s_prov.kre_osgu  AS 'ОСГУ (Кт)' , s_prov.econ_oper  AS 'Вид операции' , "
         "s_prov.sod  AS 'Описание проводки'  FROM s_prov",
         ObjectGroup::Postings, 1, aksiok},
        {demo::kOneCRestObject, 99, "Аналитические остатки", 1, {"1c_rest"},
         {"KOL: 1c_rest.kol 0 adNumeric", "MON: 1c_rest.dat 0 adChar",
          "SBS: 1c_rest.teln_sbs 0 adChar", "SUM_D: 1c_rest.sum_d 0 adNumeric",
          "SUM_K: 1c_rest.sum_k 0 adNumeric"},
         "SELECT _1c_rest.teln_sbs  AS 'Субсчет' , _1c_rest.dat  AS 'Дата' , "
         "_1c_rest.sum_d  AS 'Сумма по дебету' , _1c_rest.sum_k  AS 'Сумма по кредиту' , "
         "_1c_rest.kol  AS 'Количество'  FROM \"1c_rest\" AS _1c_rest",
         ObjectGroup::Rest, 1, oneC},
        {demo::kOneCPostingsObject, 99, "G_PROV", 1, {"1c_prov"},
         {"CREDIT: 1c_prov.kredit 0 adChar", "DATE: 1c_prov.data 0 adDBDate",
          "DATE_PROV: 1c_prov.data 0 adDBDate", "DEBIT: 1c_prov.debet 0 adChar", "ECON_OPER: 1c_prov.econ_oper 0 adChar",
          "EMPDT: 1c_prov.d_EMP 3 adChar", "EMPKT: 1c_prov.k_EMP 3 adChar",
          "NAME: 1c_prov.prov_name 0 adChar", "NAME_OPER: 1c_prov.oper_name 0 adChar",
          "NUMBER: 1c_prov.nom_doc 0 adChar", "OBJECT: 1c_prov.type_doc 0 adChar",
          "QUANTITY: 1c_prov.kol_vo 0 adNumeric", "SUMMA: 1c_prov.sum 0 adNumeric"},
         "SELECT _1c_prov.nom_doc  AS 'Номер документа' , _1c_prov.data  AS 'Дата документа' , "
         "_1c_prov.type_doc  AS 'Тип документа' , _1c_prov.data  AS 'Дата проведения' , "
         "_1c_prov.oper_name  AS 'Наимен. операции' , "
         "_1c_prov.sum  AS 'Сумма' , _1c_prov.kol_vo  AS 'Кол-во' , "
         "_1c_prov.debet  AS 'Счет дебета' , _1c_prov.kredit  AS 'Счет кредита' , "
         "_1c_prov.econ_oper  AS 'Вид операции' , _1c_prov.prov_name  AS 'Описание проводки' , "
         "_1c_prov.d_EMP  AS 'Дт Таб.номер' , _1c_prov.k_EMP  AS 'Кт Таб.номер'  "
         "FROM \"1c_prov\" AS _1c_prov",
         ObjectGroup::Postings, 1, oneC},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const cIObject &obj = byName(c.name);
        EXPECT_EQ(obj.Location(), kLocationLocal);
        EXPECT_EQ(obj.CPriority(), c.priority);
        EXPECT_EQ(obj.CMode(), c.mode);
        EXPECT_EQ(obj.DestProperty(pcDestGroup).toString(), c.group);
        EXPECT_EQ(obj.DestProperty(pcDestCode).toString(), c.destCode);
        EXPECT_EQ(obj.DestProperty(pcDestLink).toInt(), c.destLink);
        EXPECT_TRUE(obj.InDiagramma());
        QStringList sources;
        for (qint16 t = 1; t <= obj.Count(); ++t) {
            sources << obj.table(t).SOURCE_ITEM;
            EXPECT_EQ(obj.table(t).SOURCE_TYPE, stDbf);
            // The letter case of the extension counts: PODR gives PODR.DBF in the sources folder,
            // s_prov gives s_prov.dbf in the folder of its case.
            EXPECT_EQ(obj.table(t).SOURCE_PATH,
                      c.folder.isEmpty()
                          ? QDir(m_folder).filePath(obj.table(t).SOURCE_ITEM + QStringLiteral(".DBF"))
                          : QDir(c.folder).filePath(obj.table(t).SOURCE_ITEM + QStringLiteral(".dbf")));
        }
        EXPECT_EQ(sources, c.sources);
        EXPECT_EQ(mappings(obj), c.mapped);
        EXPECT_EQ(obj.SQL(), c.sql);
    }

    const cIObject &positions = byName(demo::kPositionsObject);
    ASSERT_EQ(positions.RelatCount(), 1);
    // The left and right sides are table numbers of this object and the field numbers are column
    // positions in those tables, all from 1. Together with the type they stand for the LEFT JOIN
    // in the statement expected above.
    EXPECT_EQ(positions.relation(1).SREL_LTABLE, 1);
    EXPECT_EQ(positions.relation(1).SREL_RTABLE, 2);
    EXPECT_EQ(positions.relation(1).SREL_LFIELD, 4);  // DOLGN.KATEG
    EXPECT_EQ(positions.relation(1).SREL_RFIELD, 1);  // KATDOLG.KOD
    EXPECT_EQ(positions.relation(1).SREL_TYPE, 2);

    // Checked with an ASSERT because relations 1 to 3 are read by number below.
    ASSERT_EQ(s.nDiagrRelCount, 3);
    const DiagrRelation &relation = s.DiagrRelations.at(1);
    const qint16 departments = ObjectIndexByName(demo::kDepartmentsObject);
    const qint16 kinds = ObjectIndexByName(demo::kKindsObject);
    // The left object holds the reference and the right one the key it points to: departments
    // refer to kinds.
    EXPECT_EQ(relation.DGR_LOBJECT, departments);
    EXPECT_EQ(relation.DGR_ROBJECT, kinds);
    EXPECT_EQ(relation.DGR_RTYPE, 2);
    // DGR_FK is a field number in the left object and DGR_PK one in the right, so each is looked
    // up in its own object and compared by code, which does not depend on the numbering.
    EXPECT_EQ(s.object(departments).field(relation.DGR_FK).CODE,
              QStringLiteral("REF_SUBDIV_KIND_LINK"));
    EXPECT_EQ(s.object(kinds).field(relation.DGR_PK).CODE, QStringLiteral("DICT_CODE"));

    // The 1С postings' employees (debit and credit) refer to the destination's employees
    // table, an external object of the diagram, by its column TAB (column 2).
    const qint16 employees = ObjectIndexByName(demo::kEmployeesObject);
    const cIObject &table = s.object(employees);
    EXPECT_EQ(table.Location(), kLocationExternal);
    EXPECT_TRUE(table.InDiagramma());
    EXPECT_EQ(table.DestProperty(pcDestGroup).toString(), ObjectGroup::SqlTables);
    EXPECT_EQ(table.DestProperty(pcDestCode).toString(), QStringLiteral("EMPL"));
    const qint16 postings = ObjectIndexByName(demo::kOneCPostingsObject);
    QStringList employeeRelations;
    // Relation 1 is the one between departments and kinds, so the two employee relations are 2 and
    // 3.
    for (int r = 2; r <= 3; ++r) {
        const DiagrRelation &rel = s.DiagrRelations.at(r);
        EXPECT_EQ(rel.DGR_LOBJECT, postings);
        EXPECT_EQ(rel.DGR_ROBJECT, employees);
        // For the external table the key is compared as a column number, not looked up as a field
        // code.
        EXPECT_EQ(rel.DGR_PK, demo::kEmployeesTabColumn);
        employeeRelations << s.object(postings).field(rel.DGR_FK).CODE;
    }
    // Not sorted, so the debit relation must come before the credit one.
    EXPECT_EQ(employeeRelations, QStringList({"EMPDT", "EMPKT"}));
}

TEST_F(DemoSchema, ObjectsPassTheSchemaCheck)
{
    buildAndSave();
    InstalledMainForm form;
    load(form);
    state::schema().objectList().setAllChecked(true);
    // Given no answers, as the check is expected to finish without asking anything; verifyDone is
    // called before the report is compared.
    ScriptedPrompt prompt;
    const QString report = TestShema();
    prompt.verifyDone();
    const QString ok = QStringLiteral(":  Успешно \r\n\r\n");
    // The report is one text, so the order of the objects counts as well: by priority 1, 2, 3,
    // then the three transfer objects with 99. The external employees table has no entry.
    EXPECT_EQ(report, demo::kKindsObject + ok + demo::kDepartmentsObject + ok
                          + demo::kPositionsObject + ok + demo::kAksiokPostingsObject + ok
                          + demo::kOneCRestObject + ok + demo::kOneCPostingsObject + ok);
}

TEST_F(DemoSchema, StatementsReadTheDemoRows)
{
    buildAndSave();
    InstalledMainForm form;
    load(form);
    const struct {
        QString name;
        QList<QStringList> rows;
    } cases[] = {
        {demo::kKindsObject,
         {row({"Код=01", "Наименование=Управление"}), row({"Код=02", "Наименование=Отдел"}),
          row({"Код=03", "Наименование=Цех"})}},
        {demo::kDepartmentsObject,
         {row({"Код=0001", "Наименование=Администрация", "Вид подразделения=01"}),
          row({"Код=0002", "Наименование=Бухгалтерия", "Вид подразделения=02"}),
          row({"Код=0003", "Наименование=Отдел кадров", "Вид подразделения=02"}),
          row({"Код=0004", "Наименование=Механический цех", "Вид подразделения=03"})}},
        {demo::kPositionsObject,
         {row({"Код=0001", "Наименование=Директор", "Краткое наименование=Дир.",
               "Категория должности=Руководители"}),
          row({"Код=0002", "Наименование=Главный бухгалтер", "Краткое наименование=Гл. бух.",
               "Категория должности=Руководители"}),
          row({"Код=0003", "Наименование=Бухгалтер", "Краткое наименование=Бух.",
               "Категория должности=Специалисты"}),
          row({"Код=0004", "Наименование=Инспектор по кадрам", "Краткое наименование=Инсп.",
               "Категория должности=Специалисты"}),
          row({"Код=0005", "Наименование=Токарь", "Краткое наименование=Ток.",
               "Категория должности=Рабочие"}),
          // No category: the left join keeps the position.
          row({"Код=0006", "Наименование=Стажёр", "Краткое наименование=Стаж.",
               "Категория должности=NULL"})}},
        // The empty transfer files until the wizard writes them.
        {demo::kAksiokPostingsObject, {}},
        {demo::kOneCRestObject, {}},
        {demo::kOneCPostingsObject, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const cIObject &obj = byName(c.name);
        // The expected rows are copied and sorted because rowsOf returns sorted rows. For the
        // positions the category cell sorts first, so code 0006 with "NULL" leads the list
        // although it is written last: Latin letters come before Cyrillic ones.
        QList<QStringList> expected = c.rows;
        std::sort(expected.begin(), expected.end());
        // Runs the object's own statement on its own folder, both as loaded from the schema file,
        // so a wrong path or a wrong join shows up here as wrong rows.
        EXPECT_EQ(rowsOf(obj.TableLocation(), obj.SQL()), expected);
    }
}
