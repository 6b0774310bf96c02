// Runs of objects made only through the object editor's operations, against a
// scratch destination: source files whose names are no plain identifiers, and
// the closing text of a relation that writes nothing.
#include "scratchrunfixture.h"

#include "dbftables.h"
#include "editorobjects.h"
#include "engine/objectchecks.h"
#include "engine/shemacheck.h"
#include "schema/fieldlookups.h"
#include "schema/destkind.h"

namespace {

const QString kSubdivisions = QStringLiteral("Подразделения");

// A department table of n rows: KOD "001".., NAME, VID (the kind of department).
void writeDepartments(const QString &path, int n, const QString &kind)
{
    QVector<QVector<QVariant>> rows;
    for (int i = 1; i <= n; ++i)
        rows.append({QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')),
                     QStringLiteral("Отдел № %1").arg(i), kind});
    writeDbfRows(path,
                 {dbfField("KOD", 'C', 10), dbfField("NAME", 'C', 40), dbfField("VID", 'C', 5)},
                 rows, 0x65);
}

}  // namespace

class EditorMadeRunTest : public ScratchRunTest {
protected:
    QString sourcePath(const QString &fileName) const
    {
        return QDir(sourceFolder()).filePath(fileName);
    }

    QVariant scalar(const QString &sql, const QVariantList &params = {})
    {
        auto rs = dest.connection->openRecordset(sql, params);
        return rs->eof() ? QVariant() : rs->value(0);
    }

    qint16 departments(const QString &name, const QString &path, QList<int> options,
                       bool withKind = false)
    {
        QList<EditorMapping> mappings = {{QStringLiteral("DICT_CODE"), QStringLiteral("KOD"), prCode},
                                         {QStringLiteral("DICT_NAME"), QStringLiteral("NAME"), prName}};
        if (withKind)
            mappings.append({QStringLiteral("REF_SUBDIV_KIND_LINK"), QStringLiteral("VID"), prFK});
        return makeEditorObject({name, {path}, ObjectGroup::Brastin, QStringLiteral("REF_SUBDIV"),
                                 140, kSubdivisions, mappings, options});
    }
};

// Options 1 on and 3 off: the run groups by the code column, named as the
// generated statement names its table; the check sends that same statement.
TEST_F(EditorMadeRunTest, SourceFilesOfAnyNameAreConvertedWholeAndCheckedAsRun)
{
    struct Case {
        const char *file;
        const char *grouping;  // the end of the statement check and run send
    };
    const QList<Case> cases = {
        {"2006.DBF", " GROUP BY _2006.KOD"},
        {"ORDER.DBF", " GROUP BY ORDER_.KOD"},
        {"podr-2006.dbf", " GROUP BY podr_2006.KOD"},
        {"Подразделения 2006.dbf", " GROUP BY Подразделения_2006.KOD"},
    };
    for (const Case &c : cases) {
        const QString file = QString::fromUtf8(c.file);
        SCOPED_TRACE(file.toStdString());
        state::schema().objectList().clear();
        state::schema().IObjects.resize(1);
        state::schema().nIObjectCount = 0;
        writeDepartments(sourcePath(file), 300, QStringLiteral("1"));
        const QString name = QStringLiteral("Подразделения из ") + file;
        const qint16 index = departments(name, sourcePath(file), {1});
        ASSERT_FALSE(object(index).Options(3));

        state::schema().strSQL.clear();
        EXPECT_EQ(TestShema(), name + QStringLiteral(":  Успешно \r\n\r\n"));
        const QString checked = state::schema().strSQL;
        EXPECT_TRUE(checked.endsWith(QString::fromUtf8(c.grouping))) << checked.toStdString();

        state::schema().strSQL.clear();
        nameReport();
        run();
        EXPECT_EQ(state::schema().strSQL, checked);
        // Every code has its record: the key map holds each for the object.
        EXPECT_EQ(scalar("SELECT count(DISTINCT d.link) FROM convert_table c JOIN diction d "
                         "ON d.link = c.link WHERE c.i_object = ?",
                         {name})
                      .toInt(),
                  300);
        EXPECT_EQ(box.text(), QStringLiteral("Процесс конвертирования завершен\n") + name
                                  + QStringLiteral(": прочитано 300, записано 300, отказано 0"));
    }
}

// A grouping column the statement cannot name: the check refuses the object
// before the run, with the reason.
TEST_F(EditorMadeRunTest, AGroupingColumnThatCannotBeNamedIsRefusedByTheCheck)
{
    writeDepartments(sourcePath(QStringLiteral("PODR.DBF")), 3, QStringLiteral("1"));
    const qint16 index = makeEditorObject(
        {kSubdivisions, {sourcePath(QStringLiteral("PODR.DBF"))}, ObjectGroup::Brastin,
         QStringLiteral("REF_SUBDIV"), 140, kSubdivisions,
         {{QStringLiteral("DICT_NAME"), QStringLiteral("NAME"), prName}}, {1}});
    const SchemaCheckResult result = CheckSchema();
    EXPECT_TRUE(result.blocking);
    EXPECT_EQ(result.report,
              kSubdivisions + QStringLiteral(": ") + checktext::kSourceHeading
                  + QStringLiteral("Объект 'Подразделения': записи группируются по полю [CODE] "
                                   "(параметр 1 включен, параметр 3 выключен), но поле [CODE] не "
                                   "сопоставлено с полем источника.\r\n\r\n"));
    (void)index;
}

// A relation whose keys find nothing: its line in the closing text and in
// report.txt, the run "с ошибками", and no " OK! " after its "!!!" line.
TEST_F(EditorMadeRunTest, ARelationThatWritesNothingIsInTheClosingText)
{
    writeDepartments(sourcePath(QStringLiteral("PODR.DBF")), 3, QStringLiteral("9"));
    writeDbfRows(sourcePath(QStringLiteral("VIDY.DBF")),
                 {dbfField("KOD", 'C', 5), dbfField("NAME", 'C', 40)},
                 {{QStringLiteral("1"), QStringLiteral("Основное")}}, 0x65);
    const QString kinds = QStringLiteral("Виды подразделений");
    const qint16 kindIndex = makeEditorObject(
        {kinds, {sourcePath(QStringLiteral("VIDY.DBF"))}, ObjectGroup::Brastin,
         QStringLiteral("REF_SUBDIV_KIND"), 110, kinds,
         {{QStringLiteral("DICT_CODE"), QStringLiteral("KOD"), prCode},
          {QStringLiteral("DICT_NAME"), QStringLiteral("NAME"), prName}},
         {1}});
    const qint16 subdivIndex =
        departments(kSubdivisions, sourcePath(QStringLiteral("PODR.DBF")), {1}, true);
    addEditorRelation(subdivIndex, kindIndex,
                      destFieldByCode(object(subdivIndex), QStringLiteral("REF_SUBDIV_KIND_LINK")),
                      PropIndexByRole(object(kindIndex), prCode), 0);
    state::engine().objProtokol->setFileName(QStringLiteral("report.txt"));

    run();

    const QString relationLine = QStringLiteral(
        "Связь Подразделения - Виды подразделений: записано ссылок 0 из 3 (по значению внешнего "
        "ключа не найдена запись объекта 'Виды подразделений' - 3)");
    const QString first = QStringLiteral(
        "Процесс конвертирования завершен с ошибками: связей с ошибками - 1, не найдено ни "
        "одной ссылки - связь Подразделения - Виды подразделений");
    EXPECT_TRUE(box.text().startsWith(first + '\n')) << box.text().toStdString();
    EXPECT_TRUE(box.text().endsWith('\n' + relationLine)) << box.text().toStdString();
    const QString report = contentOf(QStringLiteral("report.txt"));
    // The list shows the object added last first: it runs first.
    EXPECT_TRUE(report.endsWith(QStringLiteral("\n\n") + first + '\n' + kSubdivisions
                                + QStringLiteral(": прочитано 3, записано 3, отказано 0\n")
                                + kinds
                                + QStringLiteral(": прочитано 1, записано 1, отказано 0\n")
                                + relationLine + '\n'))
        << report.toStdString();
    const QString relationFile =
        contentOf(QStringLiteral("связь REF_SUBDIV - REF_SUBDIV_KIND.txt"));
    EXPECT_TRUE(relationFile.endsWith(
        QStringLiteral("\n!!! Записано ссылок: 0; записей без ссылки: 3 из 3 (по значению "
                       "внешнего ключа не найдена запись объекта 'Виды подразделений' - 3)\n")))
        << relationFile.toStdString();
}
