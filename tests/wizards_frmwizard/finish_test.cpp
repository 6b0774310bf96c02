// The finish of the АКСИОК wizard: the postings transfer file, and the run of
// the schema's priority-99 objects on the wizard's folder against the
// destination, with the menus after it.
#include "wizardfixture.h"

#include "engine/cconvert.h"
#include "engine/enginestate.h"
#include "engine/preparecommands.h"
#include "schema/ciobject.h"
#include "schema/objects.h"
#include "ui/main/objectlistview.h"
#include "wizards/wizardcommands.h"
#include "wizards/wizardgrid.h"

#include <QAction>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Pairs a destination field code with the 1-based place of its value in the SELECT that
// buildSchema gives the postings object. A column of 0 leaves the field without a source, and
// buildSchema then also makes it invisible.
struct PostingField {
    const char *code;
    qint16 column;  // SELECT position, 0: not read
};
// The numbers follow the order of the SELECT list in buildSchema, so the two must change together:
// SUMMA has 6 because S.sum is the sixth column, NAME has 12 because S.sod is the last. DATE and
// DATE_PROV read the same S.data_op through two columns, 2 and 4.
const PostingField kPostingFields[] = {
    {"NUMBER", 1}, {"DATE", 2},   {"OBJECT", 3},  {"DATE_PROV", 4}, {"NAME_OPER", 5},
    {"SUMMA", 6},  {"QUANTITY", 0}, {"STORNO", 0}, {"DEBIT", 7},     {"OSGU_D", 8},
    {"CREDIT", 9}, {"OSGU_K", 10}, {"ECON_OPER", 11}, {"NAME", 12},
};

}  // namespace

// Each test runs the wizard to its last page through toFinish and then looks at three places: the
// s_prov.dbf it wrote, the rows in g_prov, and the schema and menu state. buildSchema is called
// only by the tests that need objects to run.
class WizardFinishTest : public DestinationWizardTest {
protected:
    // Records 11 and 13 share one set of accounts (211, 401/20, 302/11), while record 12 differs
    // in kre_d. Mapping only the first operation therefore lets 11 and 13 into the transfer file
    // and leaves 12 out, which is where the expected two rows come from.
    void prepare() override
    {
        writeJournal({{{"docp_id", 11}, {"zap_n", 1}, {"vid_dok", "ПП"}, {"nm_dok", "Платёж 'А'"},
                       {"n_dok", "15"}, {"undok", "U1"}, {"data_op", QDate(2006, 2, 1)},
                       {"sum", 123.45}, {"sod", "Оплата труда"}, {"kek", "211"},
                       {"deb", "401"}, {"deb_d", "20"}, {"kre", "302"}, {"kre_d", "11"},
                       {"k_fuk", "0104"}, {"tabnum", "77"}, {"ist", "1"}},
                      {{"docp_id", 12}, {"zap_n", 2}, {"vid_dok", "ПП"}, {"n_dok", "16"},
                       {"data_op", QDate(2006, 2, 3)}, {"sum", 10}, {"sod", "Второй"},
                       {"kek", "211"}, {"deb", "401"}, {"deb_d", "20"}, {"kre", "302"},
                       {"kre_d", "12"}},
                      {{"docp_id", 13}, {"zap_n", 3}, {"vid_dok", "ПП"}, {"n_dok", "15"},
                       {"data_op", QDate(2006, 2, 1)}, {"sum", 7.5}, {"sod", "Третий"},
                       {"kek", "211"}, {"deb", "401"}, {"deb_d", "20"}, {"kre", "302"},
                       {"kre_d", "11"}}});
    }

    // The schema: a priority-99 "Local" postings object on s_prov.dbf and a
    // second table, a priority-99 "External" object, a checked priority-10 one.
    void buildSchema()
    {
        form();  // its load makes the engine object
        state::engine().objConvert = std::make_shared<cConvert>();
        PrepareConvertOnce();
        ASSERT_TRUE(state::engine().bCommandsPrepared);
        SchemaState &schema = state::schema();
        schema.strShemaName = QStringLiteral("Схема мастера");
        ObjectListModel &list = state::schema().objectList();
        // Objects are numbered from 1 in the order they are added, so the calls below must keep
        // their order: object(2) is the postings object and object(3) the external one.
        AddObject(QStringLiteral("Справочник"), list, 10, QStringLiteral("Local"));
        AddObject(QStringLiteral("Проводки"), list, 99, QStringLiteral("Local"));
        AddObject(QStringLiteral("Внешний"), list, 99, QStringLiteral("External"));

        cIObject &postings = schema.object(2);
        postings.setDestProperty(pcDestGroup, QStringLiteral("Операции (проводки)"));
        postings.setDestProperty(pcDestCode, QStringLiteral("G_PROV"));
        postings.setCMode(1);
        // The table count is set before tableRef is asked for tables 1 and 2. The property count
        // further down likewise comes before the fieldRef calls.
        postings.setCount(2);
        const char *tables[] = {"s_prov", "JOP"};
        for (qint16 t = 1; t <= 2; ++t) {
            SourceTableRec &table = postings.tableRef(t);
            table.SOURCE_ITEM = QString::fromLatin1(tables[t - 1]);
            // A path that the wizard's folder cannot match. Tests tell by it whether the finish
            // redirected the object to its own folder or left it alone.
            table.SOURCE_PATH = QStringLiteral("/old/place/") + table.SOURCE_ITEM + ".dbf";
            table.SOURCE_TYPE = stDbf;
        }
        postings.setPropertyCount(qint16(std::size(kPostingFields)));
        qint16 i = 0;
        for (const PostingField &f : kPostingFields) {
            // Field numbers start at 1, hence the increment before use: NUMBER becomes field 1 and
            // NAME field 14.
            DestFieldRec &field = postings.fieldRef(++i);
            field.CODE = QString::fromLatin1(f.code);
            field.DEST_FNAME = field.CODE;
            field.SOURCE_FPOS = f.column;
            field.VISIBLE = f.column > 0;
        }
        // The column order is what SOURCE_FPOS counts by. The second S.data_op has its own alias
        // because it fills a separate position.
        postings.setSQL(QStringLiteral(
            "SELECT S.n_dok, S.data_op, S.vid_dok, S.data_op AS dat_prov, S.nm_dok, S.sum, "
            "S.deb, S.deb_osgu, S.kre, S.kre_osgu, S.econ_oper, S.sod FROM s_prov S"));

        // Shares priority 99 with the postings object but is of the "External" kind, so it shows
        // that the finish redirects its path without running it.
        cIObject &external = schema.object(3);
        external.setCount(1);
        external.tableRef(1).SOURCE_PATH = QStringLiteral("/old/place/ext.dbf");
        external.tableRef(1).SOURCE_TYPE = stDbf;

        // Only the priority-10 object starts out checked. A started run takes that mark away and a
        // finish that runs nothing leaves it, so the mark serves as evidence in the tests below.
        ObjectListModel &rows = state::schema().objectList();
        for (int row = 0; row < rows.rowCount(); ++row)
            rows.setChecked(row, rows.name(row) == QStringLiteral("Справочник"));
        form().DrawMenu(6);
    }

    // Opens the wizard, maps the first operation on page 3 (when newTable) or
    // keeps the table, and goes on to page 6.
    frmWizard &toFinish(bool newTable)
    {
        frmWizard &w = openWizard(1);
        // Page 1 does not let the wizard go on without a four-digit year.
        w.fldYear->setText(QStringLiteral("2006"));
        w.btnNext->click();
        (newTable ? w.Option1 : w.Option2)->setChecked(true);
        w.btnNext->click();
        if (newTable) {
            wizard::TableGrid &grid = w.gridTablePort();
            // The values go into columns 5 to 10 of the first operation: debit account and its
            // code, credit account and its code, the economic operation, and a name. For example c
            // = 2 puts "1.302.11" into column 7, which ends up as kre in the transfer file.
            const QStringList mapped{"1.401.20", "211", "1.302.11", "212", "E01", "Зарплата"};
            for (int c = 0; c < mapped.size(); ++c)
                grid.setTextMatrix(1, 5 + c, mapped.at(c));
        }
        // Three clicks lead from page 3 over pages 4 and 5 to page 6.
        w.btnNext->click();
        w.btnNext->click();
        w.btnNext->click();
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns a reference.
        EXPECT_EQ(w.shownPage(), 6);
        return w;
    }

    QStringList postingsInDestination()
    {
        // Each row comes back as one string with its columns joined by "|", and an empty column
        // leaves nothing between the bars. Ordering by link keeps the comparison with a fixed list
        // stable.
        return destinationRows(QStringLiteral(
            "SELECT nameoper, summa, debit, osgu_d, credit, osgu_k, econ_oper, rtrim(nameprov) "
            "FROM g_prov ORDER BY link"));
    }

    bool rowChecked(const QString &name)
    {
        return rowCheckedByName(state::schema().objectList(), name);
    }
};

// Finishes twice on the same schema. The first pass chooses not to start and must leave only the
// file behind; the second keeps the mapping table, starts the run and must bring the same two
// records into the destination.
TEST_F(WizardFinishTest, PostponedFinishBuildsTheFileAndStartedFinishRunsThePostings)
{
    buildSchema();
    frmWizard &w = toFinish(true);
    prompt.verifyDone();
    w.OptCancel->setChecked(true);
    w.btnNext->click();
    prompt.verifyDone();
    EXPECT_FALSE(w.isVisible());

    const auto file = readTable(src(QStringLiteral("s_prov.dbf")));
    ASSERT_EQ(file.size(), 2);
    QMap<QString, QString> first = file[0];
    // The whole record is compared, so a missing or an extra column fails too. The accounts are
    // the mapped ones (journal 401 became 1.401.20), the other values come from the journal, and
    // columns the journal record did not fill are empty strings.
    const QMap<QString, QString> wanted{
        {"docp_id", "11"},        {"zap_n", "1"},        {"vid_dok", "ПП"},
        {"nm_dok", "Платёж 'А'"}, {"n_dok", "15"},       {"undok", "U1"},
        {"data_op", "01.02.2006"}, {"deb", "1.401.20"},  {"deb_osgu", "211"},
        {"kre", "1.302.11"},      {"kre_osgu", "212"},   {"econ_oper", "E01"},
        {"sum", "123.45"},        {"sod", "Оплата труда"}, {"k_fuk", "0104"},
        {"kek", "211"},           {"k_org", ""},         {"k_urg", ""},
        {"k_vsd", ""},            {"tabnum", "77"},      {"modp3", ""},
        {"ist", "1"}};
    EXPECT_EQ(first, wanted);
    // Record 12 belongs to the operation that was not mapped, so the second row is already 13.
    EXPECT_EQ(file[1]["docp_id"], "13");
    EXPECT_EQ(file[1]["sum"], "7.5");
    // Nothing ran.
    EXPECT_TRUE(postingsInDestination().isEmpty());
    EXPECT_TRUE(rowChecked(QStringLiteral("Справочник")));

    // Again, with the mapping kept, and the run started.
    frmWizard &again = toFinish(false);
    prompt.verifyDone();
    // Starting is the default choice on page 6, even though the previous opening ended with the
    // other option.
    EXPECT_TRUE(again.OptStart->isChecked());
    again.btnNext->click();
    prompt.verifyDone();

    // The last column is the journal's sod, not the name "Зарплата" typed into the mapping. The
    // second row begins with an empty operation name because record 13 has no nm_dok.
    EXPECT_EQ(postingsInDestination(),
              QStringList({"Платёж 'А'|123.45|1.401.20|211|1.302.11|212|E01|Оплата труда",
                           "|7.5|1.401.20|211|1.302.11|212|E01|Третий"}));
    SchemaState &schema = state::schema();
    // Both priority-99 objects are redirected, the external one included. Each table's path
    // becomes the folder with a closing slash and no file name, while TableLocation gives the
    // folder without the slash.
    for (qint16 k : {2, 3}) {
        const cIObject &obj = schema.object(k);
        for (qint16 t = 1; t <= obj.Count(); ++t) {
            EXPECT_EQ(obj.TableProperty(t, pcSourcePath).toString(),
                      QDir::cleanPath(source) + QLatin1Char('/'));
        }
        EXPECT_EQ(obj.TableLocation(), QDir::cleanPath(source));
    }
    EXPECT_EQ(schema.object(2).Status(), 1);
    EXPECT_EQ(schema.object(3).Status(), 0);  // External: no row, not run
    EXPECT_EQ(schema.object(1).Status(), 0);
    // The priority-10 object loses its mark because the run selects its own objects, and the
    // postings object loses its mark once it has run.
    EXPECT_FALSE(rowChecked(QStringLiteral("Справочник")));
    EXPECT_FALSE(rowChecked(QStringLiteral("Проводки")));
    // The redirected paths do not count as an edit of the schema.
    EXPECT_FALSE(schema.bShemaChanged);
    // Mode 6: everything but Stop, the wizards on.
    EXPECT_TRUE(form().menuAction(QStringLiteral("mnuStart"))->isEnabled());
    EXPECT_FALSE(form().menuAction(QStringLiteral("mnuStop"))->isEnabled());
    EXPECT_EQ(wizard::state().cnnDbf, nullptr);
    EXPECT_FALSE(state::engine().bRunActive);
}

// With no objects to run, the finish still writes the transfer file, and the menus must return to
// the state that fits the schema: one pass without a schema, one with a named but empty one.
TEST_F(WizardFinishTest, WithoutObjectsTheMenusFollowTheSchema)
{
    wizard::InstallWizardCommands();
    struct Case {
        const char *schemaName;  // nullptr: no schema loaded
        bool saveOn;             // mode 2 has save, mode 1 not
    };
    for (const Case &c : {Case{nullptr, false}, Case{"Пустая", true}}) {
        SCOPED_TRACE(c.schemaName ? c.schemaName : "no schema");
        // The absence of a schema is expressed by the reserved name, not by an empty string.
        state::schema().strShemaName =
            c.schemaName ? QString::fromUtf8(c.schemaName) : kNoSchemaName;
        form().DrawMenu(c.schemaName ? 2 : 1);
        frmWizard &w = toFinish(true);
        prompt.verifyDone();
        w.btnNext->click();
        prompt.verifyDone();
        EXPECT_EQ(readTable(src(QStringLiteral("s_prov.dbf"))).size(), 2);
        // Save is the entry that tells the two modes apart; the three checks after it expect the
        // same in both passes.
        EXPECT_EQ(form().menuAction(QStringLiteral("mnuSave"))->isEnabled(), c.saveOn);
        EXPECT_FALSE(form().menuAction(QStringLiteral("mnuStart"))->isEnabled());
        EXPECT_TRUE(form().menuAction(QStringLiteral("mnuCreate"))->isEnabled());
        EXPECT_TRUE(form().menuAction(QStringLiteral("mnuAksiok"))->isEnabled());
    }
}

TEST_F(WizardFinishTest, AnIncompleteTransferFileStartsNoRun)
{
    buildSchema();
    frmWizard &w = toFinish(true);
    prompt.verifyDone();
    // Removed only after page 6 is reached, so the failure falls into the building of the file and
    // not into an earlier page.
    QFile::remove(src(QStringLiteral("JOP.dbf")));
    // Both answers are queued before the click, because the messages come up while the click is
    // being handled. The text of the first is left open here and checked by its beginning
    // afterwards.
    prompt.expectAny(PromptAnswer::Ok);  // the builder's own message
    prompt.expect({QStringLiteral("Конвертирование не запущено: файл переноса сформирован не "
                                  "полностью."),
                   QStringLiteral("Мастер"), PromptIcon::Exclamation, PromptButtons::Ok},
                  PromptAnswer::Ok);
    w.btnNext->click();
    prompt.verifyDone();
    // The wizard's own message is the last one shown, so the builder's is the one before it.
    EXPECT_TRUE(prompt.shown().at(prompt.shown().size() - 2).text.startsWith(
        QStringLiteral("Ошибка создания файла s_prov.dbf.\n")));
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(postingsInDestination().isEmpty());
    EXPECT_TRUE(rowChecked(QStringLiteral("Справочник")));
    // The old path and the kept check mark show that the finish stopped before it touched the
    // schema.
    EXPECT_EQ(state::schema().object(2).tableRef(1).SOURCE_PATH,
              QStringLiteral("/old/place/s_prov.dbf"));
}

TEST_F(WizardFinishTest, NoSecondRunWhileOneIsGoing)
{
    buildSchema();
    frmWizard &w = openWizard(1);
    // The flag alone stands for a running conversion, and StartObject is called directly, without
    // going through the pages. The flag is cleared by hand below, since no real run exists to do
    // it.
    state::engine().bRunActive = true;
    prompt.expect({QStringLiteral("Конвертирование не запущено: уже идет процесс "
                                  "конвертирования."),
                   QStringLiteral("Мастер"), PromptIcon::Exclamation, PromptButtons::Ok},
                  PromptAnswer::Ok);
    w.StartObject(99);
    prompt.verifyDone();
    state::engine().bRunActive = false;
    EXPECT_TRUE(rowChecked(QStringLiteral("Справочник")));
    EXPECT_TRUE(postingsInDestination().isEmpty());
}

// A journal content longer than the posting procedure takes a posting's name is
// cut in the transfer file to that width and counted in the builder's notice, so
// the run writes every posting instead of refusing the long one.
TEST_F(WizardFinishTest, ALongContentIsCutToThePostingNameWidthAndEveryPostingWritten)
{
    // Two characters over the limit of 250. The letter takes two bytes in UTF-8, so the expected
    // left(250) also shows that the width is counted in characters and not in bytes.
    const QString longText = QString(252, QChar(u'ж'));
    // Replaces the journal from prepare before the wizard opens. Both records carry the same
    // accounts, so the single operation that toFinish maps covers them both.
    writeJournal({{{"docp_id", 11}, {"zap_n", 1}, {"vid_dok", "ПП"}, {"n_dok", "15"},
                   {"data_op", QDate(2006, 2, 1)}, {"sum", 123.45}, {"sod", longText},
                   {"kek", "211"}, {"deb", "401"}, {"deb_d", "20"}, {"kre", "302"},
                   {"kre_d", "11"}},
                  {{"docp_id", 13}, {"zap_n", 3}, {"vid_dok", "ПП"}, {"n_dok", "16"},
                   {"data_op", QDate(2006, 2, 3)}, {"sum", 7.5}, {"sod", "Короткий"},
                   {"kek", "211"}, {"deb", "401"}, {"deb_d", "20"}, {"kre", "302"},
                   {"kre_d", "11"}}});
    buildSchema();
    frmWizard &w = toFinish(true);
    prompt.verifyDone();
    w.OptStart->setChecked(true);
    // The notice counts cut values, not records: of the two contents only the long one is cut,
    // hence 1.
    prompt.expect({QStringLiteral("В таблице s_prov.dbf значений, обрезанных по ширине поля: 1"),
                   QString(), PromptIcon::None, PromptButtons::Ok},
                  PromptAnswer::Ok);
    w.btnNext->click();
    prompt.verifyDone();

    const auto file = readTable(src(QStringLiteral("s_prov.dbf")));
    ASSERT_EQ(file.size(), 2);
    EXPECT_EQ(file[0]["sod"], longText.left(250));
    EXPECT_EQ(postingsInDestination(),
              QStringList({"|123.45|1.401.20|211|1.302.11|212|E01|" + longText.left(250),
                           "|7.5|1.401.20|211|1.302.11|212|E01|Короткий"}));
    EXPECT_EQ(destinationRows(QStringLiteral("SELECT count(*) FROM g_prov")),
              QStringList({"2"}));
    // The closing text at the end of the run's header file.
    QFile report(QDir(program).filePath(QStringLiteral("report.txt")));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QString header = QString::fromUtf8(report.readAll());
    // Only the end of the file is compared, so the lines written at the start of the run do not
    // matter here. Two read, two written and none refused agree with the count taken from g_prov.
    EXPECT_TRUE(header.endsWith(QStringLiteral("\n\nПроцесс конвертирования завершен\n"
                                                "Проводки: прочитано 2, записано 2, отказано 0\n")))
        << header.toStdString();
    EXPECT_EQ(state::schema().object(2).Status(), 1);
}
