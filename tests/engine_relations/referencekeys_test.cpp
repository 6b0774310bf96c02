// A reference a routine resolves names the record its relation's key means, with
// objects made through the editor's operations and relations stored by the
// relation dialog: a staff table (an SQL-table object) refers to departments
// converted in the same run (by their code, by a field of their own, or as rows of
// a table with a dropped column) and to posts already in the destination (by code
// or by an attribute's order number); a run whose look-ups find nothing says so.
#include "../engine_run/scratchrunfixture.h"

#include "dbftables.h"
#include "destinationcopy.h"
#include "editorobjects.h"
#include "engine/cconvert.h"
#include "engine/enginestate.h"
#include "engine/linklookups.h"
#include "engine/routinesteps.h"
#include "engine/runcontext.h"
#include "tdsendpoint.h"
#include "platform/odbcconnection.h"
#include "schema/destkind.h"
#include "ui/editors/frmobjectrel.h"

#include <QComboBox>
#include <QJsonObject>

namespace {

const QString kTableKind = QStringLiteral("Таблицы SQL Server");

// Posts already in the destination: code, and REF_POST_CATEGORY (order number 1).
const char *const kExistingPosts =
    "INSERT INTO diction (link, object, code, name) VALUES "
    "(8101, 100, '01', 'Бухгалтер'), (8102, 100, '02', 'Кассир'), (8103, 100, '03', 'Сторож');"
    "INSERT INTO diction_app (link_up, object, value) VALUES "
    "(8101, 101, '03'), (8102, 101, 'A'), (8103, 101, 'B')";

class ReferenceKeyTest : public ScratchRunTest {
protected:
    void SetUp() override
    {
        ScratchRunTest::SetUp();
        if (IsSkipped())
            return;
        InitDestTypes();
        InitSourceTypes();
        state::schema().nDestType = 1;
        dest.connection->execute(QString::fromUtf8(kExistingPosts));
        nameReport();
    }

    QString source(const char *file) const
    {
        return QDir(sourceFolder()).filePath(QString::fromLatin1(file));
    }

    // Staff cells: department value, post value, ETS.
    qint16 staffTable(const QVector<QVector<QVariant>> &rows)
    {
        writeDbfRows(source("SHT.DBF"),
                     {dbfField("OTD", 'C', 6), dbfField("DOL", 'C', 6), dbfField("ETS", 'N', 3)},
                     rows);
        const qint16 index = makeEditorObject(
            {QStringLiteral("Штат"), {source("SHT.DBF")}, kTableKind, QStringLiteral("STAFF_HEAD"),
             0, QStringLiteral("STAFF_HEAD"),
             {{QStringLiteral("SUBDIV_LINK"), QStringLiteral("OTD"), prFK},
              {QStringLiteral("POST_LINK"), QStringLiteral("DOL"), prFK},
              {QStringLiteral("ETS"), QStringLiteral("ETS"), prNone}},
             {}});
        object(index).setCMode(1);
        return index;
    }

    // Departments: code, name and their own field REF_SUBDIV_KIND_LINK.
    qint16 departments()
    {
        writeDbfRows(source("PODR.DBF"),
                     {dbfField("KOD", 'C', 6), dbfField("NAIM", 'C', 40), dbfField("VID", 'C', 6)},
                     {{"001", "Бухгалтерия", "K1"}, {"002", "Склад", "001"}, {"003", "Гараж", "K2"}});
        const qint16 index = makeEditorObject(
            {QStringLiteral("Подразделения"), {source("PODR.DBF")}, ObjectGroup::Brastin,
             QStringLiteral("REF_SUBDIV"), 140, QStringLiteral("Подразделения"),
             {{QStringLiteral("DICT_CODE"), QStringLiteral("KOD"), prCode},
              {QStringLiteral("DICT_NAME"), QStringLiteral("NAIM"), prName},
              {QStringLiteral("REF_SUBDIV_KIND_LINK"), QStringLiteral("VID"), prNone}},
             {1}});
        object(index).setCMode(0);
        return index;
    }

    // Departments as rows of table OTD, whose column numbers have a gap.
    qint16 departmentTable()
    {
        dest.connection->execute(
            "CREATE TABLE otd (link serial PRIMARY KEY, old integer, code varchar(6), "
            "name varchar(40)); ALTER TABLE otd DROP COLUMN old");
        writeDbfRows(source("OTD.DBF"), {dbfField("KOD", 'C', 6), dbfField("NAIM", 'C', 40)},
                     {{"001", "Бухгалтерия"}, {"002", "Склад"}, {"K1", "Прочее"}});
        const qint16 index = makeEditorObject(
            {QStringLiteral("Отделы"), {source("OTD.DBF")}, kTableKind, QStringLiteral("OTD"), 0,
             QStringLiteral("OTD"),
             {{QStringLiteral("CODE"), QStringLiteral("KOD"), prCode},
              {QStringLiteral("NAME"), QStringLiteral("NAIM"), prNone}},
             {}});
        object(index).setCMode(1);
        return index;
    }

    // The posts dictionary of the destination put on the diagram.
    qint16 existingPosts()
    {
        SchemaState &schema = state::schema();
        AddObject(QStringLiteral("Должности"), schema.objectList(), 0, kLocationExternal);
        const qint16 index = schema.nIObjectCount;
        cIObject &obj = object(index);
        obj.setDestProperty(pcDestLink, 100);
        obj.setDestProperty(pcDestGroup, ObjectGroup::Brastin);
        obj.setDestProperty(pcDestName, QStringLiteral("Должности"));
        obj.setDestProperty(pcDestCode, QStringLiteral("REF_POST"));
        obj.setInDiagramma(true);
        return index;
    }

    // A relation drawn from left's field fkCode to right; confirmed in the relation
    // dialog with the key row carrying key (none: the dialog's own choice), or,
    // without a dialog, as drawn (key 0).
    void drawRelation(qint16 left, qint16 right, const QString &fkCode,
                      std::optional<qint32> key, bool confirmed = true)
    {
        qint16 type = 0;
        AddDiagrRelation(left, right, destFieldByCode(object(left), fkCode), type, 0);
        const qint16 index = state::schema().nDiagrRelCount;
        if (!confirmed)
            return;
        frmObjectRel dialog;
        dialog.FormLoad({index});
        if (key)
            dialog.cmbPK()->setCurrentIndex(dialog.cmbPK()->findData(*key));
        ASSERT_GT(dialog.cmbPK()->currentIndex(), 0);
        dialog.btnOK_Click();
        ASSERT_TRUE(dialog.chosen().has_value());
        DiagrRelation &relation = state::schema().DiagrRelations.at(size_t(index));
        relation.DGR_RTYPE = dialog.chosen()->type;
        relation.DGR_FK = dialog.chosen()->foreignKey;
        relation.DGR_PK = dialog.chosen()->primaryKey;
    }

    // The staff cells: ETS, then what each reference names (department code and
    // the post's code), NULL where there is none.
    QStringList staffCells(bool departmentsAsTable)
    {
        const QString department = departmentsAsTable
            ? QStringLiteral("(SELECT o.code FROM otd o WHERE o.link = h.subdiv_link)")
            : QStringLiteral("(SELECT d.code FROM diction d WHERE d.link = h.subdiv_link "
                             "AND d.object = 140)");
        return dest.rows("SELECT h.ets || '|' || coalesce(" + department + ", 'NULL') || '|' || "
                         "coalesce((SELECT d.code FROM diction d WHERE d.link = h.post_link "
                         "AND d.object = 100), 'NULL') FROM staff_head h ORDER BY h.ets");
    }

    // The staff cells as the look-ups of the staff table find them through FreeTDS,
    // by the T-SQL server part, on a copy of the destination's dictionaries after
    // the run: ETS, the department's code, the post's code (NULL: none found).
    std::optional<QStringList> cellsByTsql(qint16 staff, const QVector<QVector<QVariant>> &rows)
    {
        const QString file = QDir(sourceFolder()).filePath(QStringLiteral("destination.sqlite"));
        QFile::remove(file);
        m_tdsSkip = copyDestination(*dest.connection, file,
                                    {"s_objects", "diction", "diction_app"}, {});
        if (!m_tdsSkip.isEmpty())
            return std::nullopt;
        TdsEndpoint endpoint(QJsonObject{{"bodies", file}});
        if (!endpoint.available()) {
            m_tdsSkip = endpoint.skipReason();
            return std::nullopt;
        }
        std::shared_ptr<platform::OdbcConnection> tds =
            platform::openDestination(endpoint.server(), "BUDGET", false, "sa", "x");
        state::connections().cnnDest = tds;
        QStringList cells;
        {
            cConvert &convert = *state::engine().objConvert;
            engine::RunContext lookups;
            const cConvert::Handing handing(convert, lookups);
            const cIObject &table = object(staff);
            // The code of the record the column's relation finds for value; NULL: none.
            auto found = [&](const char *fkCode, const char *column, const QString &value,
                             int dictionary) {
                qint16 pk = 0;
                const qint16 right = GetRelatedObject(
                    table, destFieldByCode(table, QString::fromLatin1(fkCode)), pk);
                EXPECT_GT(right, 0) << fkCode;
                if (right < 1 || value.trimmed().isEmpty())
                    return QStringLiteral("NULL");
                const qint32 link =
                    engine::referencedLink(convert, object(right), value, pk,
                                           QString::fromLatin1(fkCode), QString::fromLatin1(column));
                const QStringList code = sqliteRows(
                    file, QStringLiteral("SELECT code FROM diction WHERE link = %1 AND object = %2")
                              .arg(link)
                              .arg(dictionary));
                return code.isEmpty() ? QStringLiteral("NULL") : code.first();
            };
            for (const QVector<QVariant> &row : rows)
                cells << row.at(2).toString() + '|'
                             + found("SUBDIV_LINK", "OTD", row.at(0).toString(), 140) + '|'
                             + found("POST_LINK", "DOL", row.at(1).toString(), 100);
        }
        state::connections().cnnDest = dest.connection;
        tds.reset();
        for (const QJsonObject &fault : endpoint.received("fault"))
            ADD_FAILURE() << "endpoint fault: " << fault.value("error").toString().toStdString();
        return cells;
    }

    QString m_tdsSkip;
};

enum class Departments { ByCode, ByOwnField, AsTableWithGap };

struct KeyCase {
    const char *name;
    Departments departments;
    bool postsByCategory;  // the posts' key chosen: REF_POST_CATEGORY (else as drawn: code)
    QStringList cells;
};

void PrintTo(const KeyCase &c, std::ostream *os) { *os << c.name; }

class ReferenceKeys : public ReferenceKeyTest, public ::testing::WithParamInterface<KeyCase> {};

}  // namespace

// Every non-blank key the relation's key knows is linked to the record with that
// code (or field, or column); the others to nothing. The closing line counts
// exactly the rows written without a reference.
TEST_P(ReferenceKeys, EveryKnownKeyLinksTheRecordTheKeyNames)
{
    const KeyCase &c = GetParam();
    // Rows: department value, post value, ETS.
    const QVector<QVector<QVariant>> rows = {{"001", "01", 1}, {"002", "03", 2}, {"K1", "A", 3},
                                             {"", "", 4}, {"009", "09", 5}};
    const qint16 staff = staffTable(rows);
    const qint16 posts = existingPosts();
    qint16 referenced = 0;
    switch (c.departments) {
    case Departments::ByCode:
        referenced = departments();
        drawRelation(staff, referenced, QStringLiteral("SUBDIV_LINK"), std::nullopt);
        break;
    case Departments::ByOwnField:
        referenced = departments();
        drawRelation(staff, referenced, QStringLiteral("SUBDIV_LINK"),
                     destFieldByCode(object(referenced), QStringLiteral("REF_SUBDIV_KIND_LINK")));
        break;
    case Departments::AsTableWithGap:
        referenced = departmentTable();
        drawRelation(staff, referenced, QStringLiteral("SUBDIV_LINK"), std::nullopt);
        break;
    }
    if (c.postsByCategory)
        drawRelation(staff, posts, QStringLiteral("POST_LINK"), 1);
    else
        drawRelation(staff, posts, QStringLiteral("POST_LINK"), std::nullopt, false);

    run();

    EXPECT_EQ(staffCells(c.departments == Departments::AsTableWithGap), c.cells);
    qint32 without = 0;
    for (const QString &cell : c.cells)
        without += cell.endsWith(QLatin1String("|NULL")) || cell.contains(QLatin1String("|NULL|"))
                       ? 1 : 0;
    // Row 4 has blank keys only: it refers to nothing and lacks nothing.
    without -= 1;
    const QString line = QStringLiteral("Штат: прочитано 5, записано 5, без найденной ссылки ")
                         + QString::number(without) + QStringLiteral(", отказано 0");
    EXPECT_TRUE(box.text().startsWith(QStringLiteral("Процесс конвертирования завершен\n")))
        << box.text().toStdString();
    EXPECT_TRUE(box.text().contains(line)) << box.text().toStdString();
    const QString file = contentOf(QStringLiteral("Штат.txt"));
    EXPECT_FALSE(file.contains(QStringLiteral("Не найдено имя поля"))) << file.toStdString();

    // The same look-ups by the T-SQL server part find what the destination holds.
    // A table's key column is found through the server's column catalogue, which
    // the test endpoint does not keep: that case runs on PostgreSQL only.
    if (c.departments == Departments::AsTableWithGap)
        return;
    const std::optional<QStringList> tsql = cellsByTsql(staff, rows);
    if (!tsql)
        GTEST_SKIP() << m_tdsSkip.toStdString();
    EXPECT_EQ(*tsql, c.cells);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ReferenceKeys,
    ::testing::Values(
        KeyCase{"DepartmentsByCodePostsByCode", Departments::ByCode, false,
                {"1|001|01", "2|002|03", "3|NULL|NULL", "4|NULL|NULL", "5|NULL|NULL"}},
        KeyCase{"DepartmentsByCodePostsByCategory", Departments::ByCode, true,
                {"1|001|NULL", "2|002|01", "3|NULL|02", "4|NULL|NULL", "5|NULL|NULL"}},
        KeyCase{"DepartmentsByTheirOwnField", Departments::ByOwnField, false,
                {"1|002|01", "2|NULL|03", "3|001|NULL", "4|NULL|NULL", "5|NULL|NULL"}},
        KeyCase{"DepartmentsInATableWithADroppedColumn", Departments::AsTableWithGap, true,
                {"1|001|NULL", "2|002|01", "3|K1|02", "4|NULL|NULL", "5|NULL|NULL"}}),
    [](const auto &info) { return std::string(info.param.name); });

namespace {

struct NothingCase {
    const char *name;
    QVector<QVector<QVariant>> rows;  // department value, post value, ETS
    const char *first;                // the closing text's first line
};

void PrintTo(const NothingCase &c, std::ostream *os) { *os << c.name; }

class FoundNothing : public ReferenceKeyTest,
                     public ::testing::WithParamInterface<NothingCase> {};

}  // namespace

// A run whose look-ups found none of the non-blank keys they looked for is not
// "завершен", though every row was written: the text names the object. Blank keys
// alone name nothing to find.
TEST_P(FoundNothing, TheClosingTextNamesTheObject)
{
    const NothingCase &c = GetParam();
    const qint16 staff = staffTable(c.rows);
    const qint16 posts = existingPosts();
    drawRelation(staff, posts, QStringLiteral("SUBDIV_LINK"), std::nullopt, false);
    drawRelation(staff, posts, QStringLiteral("POST_LINK"), std::nullopt, false);

    run();

    EXPECT_TRUE(box.text().startsWith(QString::fromUtf8(c.first) + '\n'))
        << box.text().toStdString();
    EXPECT_EQ(dest.rows("SELECT count(*) FROM staff_head"),
              QStringList({QString::number(c.rows.size())}));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FoundNothing,
    ::testing::Values(
        NothingCase{"NothingFound",
                    {{"009", "09", 1}, {"", "", 2}, {"K1", "A", 3}},
                    "Процесс конвертирования завершен с ошибками: не найдено ни одной ссылки - "
                    "объект 'Штат'"},
        NothingCase{"OneFound", {{"009", "09", 1}, {"", "01", 2}},
                    "Процесс конвертирования завершен"},
        NothingCase{"BlankKeysOnly", {{"", "", 1}}, "Процесс конвертирования завершен"}),
    [](const auto &info) { return std::string(info.param.name); });
