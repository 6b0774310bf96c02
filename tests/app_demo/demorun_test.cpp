// The demo schema run against a scratch destination, twice, as an operator runs
// it: the departments' references to their kinds are written, and clearing the
// dictionaries on the second run leaves no attribute value or reference behind.
#include "seams.h"
#include "../engine_run/runfixture.h"
#include "app/demobuilder.h"
#include "engine/cconvert.h"
#include "engine/preparecommands.h"
#include "schema/objects.h"
#include "scratchdestination.h"

#include <QFile>

namespace {

// Runs the demo schema through RunConversion against a scratch database and judges the outcome
// from SQL rows and from the protocol text written to disk. SetUp fills the global state in a
// fixed order: destination settings, program folder, source files, type tables, prepared commands,
// protocol, and last the schema's objects. The tests then tick objects in the shared object list
// and start the run, and rows() turns query results into text that compares in one line. TearDown
// clears the global state while the fixture's own members still exist.
class DemoRun : public ::testing::Test {
protected:
    ScopedProgramFolder m_programFolder;  // reset when the test ends

    void SetUp() override
    {
        // A skip here leaves out the test body, but GoogleTest still calls TearDown, so TearDown
        // has to cope with a state that was never filled.
        if (!dest.available())
            GTEST_SKIP() << dest.skipReason().toStdString();
        ASSERT_TRUE(m_dir.isValid());
        dest.makeCurrent();
        ConnectionState &c = state::connections();
        c.strDestServer = dest.dsn;
        c.strDestDatabase = dest.databaseName;
        c.strDestUser = QStringLiteral("postgres");
        // relationProtocol() looks for the protocol file in this same directory, so the two must
        // stay in step.
        m_programFolder.set(m_dir.path());
        demo::writeSources(m_dir.filePath(QStringLiteral("sources")));
        InitDestTypes();
        InitSourceTypes();
        state::schema().strShemaName = demo::kSchemaName;
        state::schema().nDestType = 1;
        state::schema().nUseConvTable = 1;
        // PrepareConvertOnce() fills the commands of the object held here, so the object has to be
        // in place before the call.
        state::engine().objConvert = std::make_shared<cConvert>();
        PrepareConvertOnce();
        auto protocol = std::make_shared<cProtokol>();
        protocol->setRichTextBox(&box);
        state::engine().objProtokol = protocol;
        // Reads the folder that writeSources() filled above, so the two paths must match. A failed
        // assertion in SetUp keeps the test body from running.
        ASSERT_TRUE(demo::buildObjects(m_dir.filePath(QStringLiteral("sources"))));
    }

    void TearDown() override
    {
        // The protocol was given the address of the member box, so the global state is cleared
        // here, before the fixture's members are destroyed.
        state::resetAll();
        prompt.verifyDone();
    }

    void runAll()
    {
        state::schema().objectList().setAllChecked(true);
        RunConversion(state::schema().objectList(), process);
    }

    // The protocol file of the departments' relation to their kinds.
    QString relationProtocol() const
    {
        // A missing file gives an empty string, so the text checks fail with a readable message
        // instead of stopping the test.
        QFile file(m_dir.filePath(QStringLiteral("связь REF_SUBDIV - REF_SUBDIV_KIND.txt")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QStringList rows(const QString &sql)
    {
        QStringList result;
        auto rs = dest.connection->openRecordset(sql);
        // One string per record, cells joined by a bar: the codes 0001 and 01 become "0001|01". A
        // query without records gives an empty list.
        for (; !rs->eof(); rs->moveNext()) {
            QStringList cells;
            for (int c = 0; c < rs->fieldCount(); ++c)
                cells << rs->value(c).toString();
            result << cells.join(QLatin1Char('|'));
        }
        return result;
    }

    ScratchDestination dest;
    ScriptedPrompt prompt;
    StringSink box;
    RecordingProcessWindow process;
    LoopForm form;

private:
    QTemporaryDir m_dir;
};

TEST_F(DemoRun, RelationIsRealisedAndARerunLeavesNoOrphans)
{
    // Department code, then kind code. Departments 0002 and 0003 share kind 02, so three kinds
    // serve four references.
    const QStringList references = {"0001|01", "0002|02", "0003|02", "0004|03"};
    const QString referencesSql = QStringLiteral(
        "SELECT p.code, f.code FROM diction_ref r "
        "JOIN diction p ON p.link = r.link_primary JOIN diction f ON f.link = r.link_foreign "
        "JOIN s_objects o ON o.link = r.object WHERE o.code = 'REF_SUBDIV_KIND_LINK' "
        "ORDER BY 1, 2");
    // A count without GROUP BY gives a row even when nothing matches, so a clean database still
    // yields "app|0" and "ref|0". A reference counts as an orphan when either of its ends is gone.
    const QString orphansSql = QStringLiteral(
        "SELECT 'app', count(*) FROM diction_app a "
        "WHERE NOT EXISTS (SELECT 1 FROM diction d WHERE d.link = a.link_up) "
        "UNION ALL SELECT 'ref', count(*) FROM diction_ref r "
        "WHERE NOT EXISTS (SELECT 1 FROM diction d WHERE d.link = r.link_primary) "
        "OR NOT EXISTS (SELECT 1 FROM diction d WHERE d.link = r.link_foreign)");
    // Records and attribute values per dictionary: the second run replaces them.
    const QString countsSql = QStringLiteral(
        "SELECT o.code, count(DISTINCT d.link), count(a.link) FROM diction d "
        "JOIN s_objects o ON o.link = d.object LEFT JOIN diction_app a ON a.link_up = d.link "
        "GROUP BY o.code ORDER BY 1");
    // Code, records, attribute values. The join repeats a record for each of its values, hence the
    // DISTINCT in the query: REF_POST has 6 records with 11 values. The outer join keeps
    // dictionaries without values, and count(a.link) skips their nulls, giving 0.
    const QStringList counts = {"REF_POST|6|11", "REF_SUBDIV|4|0", "REF_SUBDIV_KIND|3|0"};
    // Both passes face the same expectations. Had the second run added to the first, REF_SUBDIV
    // would show 8 records instead of 4.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        runAll();
        EXPECT_EQ(rows(referencesSql), references);
        EXPECT_EQ(rows(orphansSql), (QStringList{"app|0", "ref|0"}));
        EXPECT_EQ(rows(countsSql), counts);
        EXPECT_TRUE(relationProtocol().contains(QStringLiteral("\nЗапись № 4, [CODE] = 0004\n"
                                                               "Записано ссылок: 4\n OK! \n")))
            << relationProtocol().toStdString();
    }
}

// The kinds not converted: the departments' keys find no kind, and the
// relation's protocol says so and counts no reference, with no " OK! " after it.
TEST_F(DemoRun, ARelationWhoseKeysFindNothingSaysSo)
{
    ObjectListModel &list = state::schema().objectList();
    list.setAllChecked(true);
    // Has to follow setAllChecked(true), which would tick the kinds again.
    list.setObjectChecked(ObjectIndexByName(demo::kKindsObject), false);
    RunConversion(list, process);
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM diction_ref")), QStringList{"0"});
    EXPECT_TRUE(relationProtocol().endsWith(
        QStringLiteral("\n!!! Записано ссылок: 0; записей без ссылки: 4 из 4 (по значению "
                       "внешнего ключа не найдена запись объекта 'Виды подразделений' - 4)\n")))
        << relationProtocol().toStdString();
}

}  // namespace
