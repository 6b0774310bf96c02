// The wizard on the demo, as the README tells an operator to run it: the demo
// schema and destination rows, the 1С folder of the demo, an analytic chosen
// and a value picked, and a finish with a run that converts the transfer files.
#include "wizardfixture.h"

#include "app/demobuilder.h"
#include "engine/cconvert.h"
#include "engine/enginestate.h"
#include "engine/preparecommands.h"
#include "schema/ciobject.h"
#include "schema/objects.h"
#include "ui/frmdir.h"
#include "ui/main/notewindow.h"
#include "wizards/choicedialogs.h"
#include "wizards/wizardgrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QTextEdit>
#include <QTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>

class DemoPassTest : public DestinationWizardTest {
protected:
    void prepare() override
    {
        ASSERT_TRUE(m_demo.isValid());
        // The picker answers by the text of a list row; the option dialog by option.
        setModalRunner([this](QDialog &dialog) {
            if (auto *choice = qobject_cast<wizard::frmWizardChoice *>(&dialog)) {
                ASSERT_FALSE(picks.isEmpty()) << "unexpected picker";
                const QString wanted = picks.takeFirst();
                for (int r = 1; r < choice->gridRows(); ++r) {
                    if (choice->TextMatrix(r, 1) == wanted) {
                        choice->grid->setCurrentCell(r - 1, 1);
                        choice->btnOK->click();
                        return;
                    }
                }
                ADD_FAILURE() << "no row " << wanted.toStdString();
                choice->btnCancel->click();
            } else if (auto *opt = qobject_cast<wizard::frmOpt *>(&dialog)) {
                opt->Option1[1]->click();  // only this sub-account
                opt->btnOK->click();
            }
        });
    }

    // The demo destination's rows (statements end with a semicolon at a line end).
    void loadDemoRows()
    {
        QFile file(QDir(testutil::repoDir()).filePath(QStringLiteral("demo/destination/demo.sql")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(file.readAll());
        text.remove(QRegularExpression(QStringLiteral("^--[^\n]*\n"),
                                       QRegularExpression::MultilineOption));
        for (const QString &statement : text.split(QStringLiteral(";\n"), Qt::SkipEmptyParts)) {
            if (!statement.trimmed().isEmpty())
                exec(statement.trimmed());
        }
    }

    int gridRowOf(wizard::TableGrid &grid, int column, const QString &text)
    {
        for (int r = 1; r < grid.Rows(); ++r) {
            if (grid.TextMatrix(r, column) == text)
                return r;
        }
        ADD_FAILURE() << "no grid row " << text.toStdString();
        return 1;
    }

    QTemporaryDir m_demo;
    QStringList picks;
};

TEST_F(DemoPassTest, OneCFolderOfTheDemoConvertsIntoTheDemoDestination)
{
    loadDemoRows();
    const QString sources = m_demo.filePath(QStringLiteral("sources"));
    demo::writeSources(sources);
    form();
    InitDestTypes();
    InitSourceTypes();
    state::schema().strShemaName = demo::kSchemaName;
    state::engine().objConvert = std::make_shared<cConvert>();
    PrepareConvertOnce();
    ASSERT_TRUE(demo::buildObjects(sources));
    form().DrawMenu(6);

    const QString folder = QDir(sources).filePath(demo::kOneCFolder);
    folderChoice = folder;
    wizard::state().strSourcePath = folder;
    frmWizard &w = openWizard(2);
    w.fldYear->setText(QStringLiteral("2006"));
    w.btnNext->click();
    w.btnNext->click();
    prompt.verifyDone();
    ASSERT_EQ(w.shownPage(), 3);

    // Every account has its proposed sub-account; employees on level 1 of 302.11.1.
    wizard::TableGrid &accounts = w.gridTablePort();
    ASSERT_EQ(accounts.Rows(), 5);
    const int salaries = gridRowOf(accounts, 1, QStringLiteral("302.11.1"));
    EXPECT_EQ(accounts.TextMatrix(salaries, 2), QStringLiteral("1.302.11"));
    picks = {QStringLiteral("Таб.номер")};
    w.gridTable->setCurrentCell(salaries - 1, 4);
    emit w.gridTable->cellDoubleClicked(salaries - 1, 4);
    EXPECT_TRUE(picks.isEmpty());
    EXPECT_EQ(accounts.TextMatrix(salaries, 4), QStringLiteral("Таб.номер"));
    w.btnNext->click();
    w.btnNext->click();
    prompt.verifyDone();
    ASSERT_EQ(w.shownPage(), 5);

    // Values 1 and 2 named from sotr.dbf; 1 picked, 2 left to pass as it is.
    wizard::TableGrid &values = w.gridMolPort();
    ASSERT_EQ(values.Rows(), 3);
    EXPECT_EQ(values.TextMatrix(1, 3), QStringLiteral("1"));
    EXPECT_EQ(values.TextMatrix(1, 4), QStringLiteral("Иванов Иван Иванович"));
    EXPECT_EQ(values.TextMatrix(2, 4), QStringLiteral("Петрова Анна Сергеевна"));
    picks = {QStringLiteral("0001")};
    w.gridMol->setCurrentCell(0, 6);
    emit w.gridMol->cellDoubleClicked(0, 6);
    EXPECT_TRUE(picks.isEmpty());
    EXPECT_EQ(values.TextMatrix(1, 6), QStringLiteral("0001"));
    w.btnNext->click();
    ASSERT_EQ(w.shownPage(), 6);
    EXPECT_TRUE(w.OptStart->isChecked());
    w.btnNext->click();
    prompt.verifyDone();

    const auto prov = readTable(QDir(folder).filePath(QStringLiteral("1c_prov.dbf")));
    QStringList employees;
    for (const auto &record : prov)
        employees << record["nom_doc"] + "|" + record["sum"] + "|" + record["d_emp"] + "|"
                         + record["k_emp"];
    employees.sort();  // by code point
    EXPECT_EQ(employees, QStringList({"15|12000|0001|", "1|12000||0001", "1|8000||2", "7|1500||"}));

    EXPECT_EQ(destinationRows(QStringLiteral(
                  "SELECT a.code, s.restdate, s.sum_d, s.sum_k FROM saldo s "
                  "JOIN s_accounts a ON a.link = s.account_link ORDER BY s.link")),
              QStringList({"1.201.11|01.01.2006|50000|0", "1.302.11|01.01.2006|0|12000",
                           "1.302.11|01.01.2006|0|8000"}));
    EXPECT_EQ(destinationRows(QStringLiteral(
                  "SELECT d.cnumber, d.cdate::date, p.summa, p.debit, p.credit, p.econ_oper, "
                  "p.nameoper FROM g_prov p JOIN buh_doc d ON d.link = p.doc_link "
                  "ORDER BY d.cdate, p.summa DESC")),
              QStringList({"1|2006-01-10|12000|1.401.20|1.302.11|01|Начислена заработная плата",
                           "1|2006-01-10|8000|1.401.20|1.302.11|01|Начислена заработная плата",
                           "15|2006-01-12|12000|1.302.11|1.201.11|03|Выплачена заработная плата",
                           "7|2006-01-20|1500|1.401.20|1.302.21|02|Услуги связи за январь"}));
    // The picked employee reaches the postings' analytics (debit and credit side);
    // the value 2, left without a pick, finds no employee and adds none.
    EXPECT_EQ(destinationRows(QStringLiteral(
                  "SELECT d.cnumber, p.summa, a.dictioncode, a.db_kt, e.tab, pe.fm "
                  "FROM g_prov_ap a JOIN g_prov p ON p.link = a.prov_link "
                  "JOIN buh_doc d ON d.link = p.doc_link JOIN empl e ON e.link = a.diction_link "
                  "JOIN person pe ON pe.link = e.pers_link ORDER BY d.cnumber, a.db_kt")),
              QStringList({"1|12000|EMP|1|0001|Иванов", "15|12000|EMP|0|0001|Иванов"}));
    EXPECT_EQ(destinationRows(QStringLiteral("SELECT count(*) FROM g_prov_ap")),
              QStringList({"2"}));
    // Only the transfer-file objects ran.
    for (const QString &name : {demo::kKindsObject, demo::kDepartmentsObject,
                                demo::kPositionsObject})
        EXPECT_EQ(state::schema().object(ObjectIndexByName(name)).Status(), 0)
            << name.toStdString();
    EXPECT_EQ(state::schema().object(ObjectIndexByName(demo::kOneCRestObject)).Status(), 1);
    EXPECT_EQ(state::schema().object(ObjectIndexByName(demo::kOneCPostingsObject)).Status(), 1);

    // The service tools after the pass: the transfer objects' tables sit in the
    // folder the wizard left as their location. The code-page check reports
    // every table on a line of its own and shows no box.
    form().CreateNoteWindows();
    form().mnuTestCodePage_Click();
    prompt.verifyDone();
    const QStringList report =
        form().note(3)->body()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const SchemaState &schema = state::schema();
    QStringList expected;
    for (qint16 i = 1; i <= schema.nIObjectCount; ++i) {
        for (qint16 j = 1; j <= schema.object(i).Count(); ++j)
            expected << schema.object(i).ObjectName() + " ("
                            + schema.object(i).TableProperty(j, pcFileName).toString() + ") - ";
    }
    ASSERT_EQ(report.size(), expected.size()) << report.join("\n").toStdString();
    for (int line = 0; line < report.size(); ++line)
        EXPECT_TRUE(report[line].startsWith(expected[line])) << report[line].toStdString();
    EXPECT_TRUE(report.contains(demo::kOneCRestObject + " (1c_rest.dbf) - Russian Windows"))
        << report.join("\n").toStdString();
    EXPECT_TRUE(report.contains(demo::kOneCPostingsObject + " (1c_prov.dbf) - Russian Windows"))
        << report.join("\n").toStdString();

    // The path correction over the demo's sources: its request and its result,
    // nothing else; the transfer objects point at their files again.
    prompt.expect({QStringLiteral("Укажите папку, котрая объединяет все файлы данных (включая "
                                  "подпапки),  чтобы программа смогла автоматически "
                                  "скорректировать пути к источникам"),
                   QStringLiteral("Корректировка путей"), PromptIcon::Information,
                   PromptButtons::Ok},
                  PromptAnswer::Ok);
    prompt.expectAny(PromptAnswer::Ok);
    QTimer::singleShot(0, [sources] {
        if (auto *dialog = qobject_cast<frmDir *>(QApplication::activeModalWidget())) {
            dialog->Dir1()->setPath(sources);
            dialog->btnOK()->click();
        }
    });
    form().mnuPath_Click();
    prompt.verifyDone();
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.shown().last().title, QStringLiteral("Установка пути"));
    EXPECT_EQ(schema.object(ObjectIndexByName(demo::kOneCRestObject))
                  .TableProperty(1, pcSourcePath)
                  .toString(),
              QDir(folder).filePath(QStringLiteral("1c_rest.dbf")));
}
