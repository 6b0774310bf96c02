// The script dialog: choosing a file, the shortened path, running in verbose mode.
#include "fakeports.h"
#include "scratchdestination.h"
#include "schema/shemaports.h"
#include "scriptedprompt.h"
#include "ui/frmexecscript.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Drives the script dialog through its own buttons and reads the outcome back from its public
// widgets. A scripted file dialog and a scripted prompt stand in for the modal windows, so each
// must be set up before the click that opens it. Two of the tests run SQL on a scratch destination
// and are skipped where none is available; the rest need no server.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

// Copies the item texts in list order, so that a whole run can be compared in one expectation,
// order and count included.
QStringList listLines(const frmExecScript &form)
{
    QStringList lines;
    for (int i = 0; i < form.List1->count(); ++i)
        lines << form.List1->item(i)->text();
    return lines;
}

}  // namespace

TEST(frmExecScript, CaptionsAndControls)
{
    frmExecScript form;
    EXPECT_EQ(form.windowTitle(), "Выполнение скрипта T-SQL");
    EXPECT_EQ(form.Label1->text(), "Путь к файлу:");
    EXPECT_EQ(form.Label2->text(), "Скрипт:");
    EXPECT_EQ(form.Label3->text(), "Результат выполнения:");
    EXPECT_EQ(form.btnPath->text(), "...");
    EXPECT_EQ(form.btnExec->text(), "Выполнить");
    EXPECT_EQ(form.btnCancel->text(), "Закрыть");
    EXPECT_TRUE(form.fldPath->text().isEmpty());
    EXPECT_EQ(form.List1->count(), 0);
}

TEST(frmExecScript, ChoosingAFileLoadsItAndShortensThePath)
{
    QTemporaryDir dir;
    ScriptedFileDialog files;
    frmExecScript form;
    // Has to come before the first click. The fake is declared ahead of the form, so it is
    // destroyed after it and the form's pointer stays valid.
    form.setFileDialog(&files);

    // Written with CRLF ends, while the check below expects plain line feeds, as toPlainText()
    // gives them.
    const QString shortPath = writeFile(dir, "a.sql", "SELECT 1\r\nGO\r\n");
    files.fallback = shortPath;
    QTest::mouseClick(form.btnPath, Qt::LeftButton);
    EXPECT_TRUE(files.emptiedBeforeShow);
    EXPECT_EQ(form.rtbScript->toPlainText(), "SELECT 1\nGO\n");
    // A path of up to 67 characters is shown whole; from 68 on it becomes three dots and its last
    // 67 characters, 70 in all. The length of the temporary folder differs between machines, so
    // either form is accepted here.
    EXPECT_EQ(form.fldPath->text(), shortPath.size() < 68 ? shortPath : "..." + shortPath.right(67));

    // The folder name alone has 70 characters and "/b.sql" adds 6, so the second path passes the
    // limit of 68 wherever the temporary folder lies. The folder is made first because writeFile
    // creates no folders.
    QDir(dir.path()).mkpath(QString(70, QLatin1Char('d')));
    const QString longPath = writeFile(dir, QString(70, QLatin1Char('d')) + "/b.sql", "SELECT 2");
    ASSERT_GE(longPath.size(), 68);
    files.fallback = longPath;
    QTest::mouseClick(form.btnPath, Qt::LeftButton);
    EXPECT_EQ(form.fldPath->text(), "..." + longPath.right(67));
    EXPECT_EQ(form.rtbScript->toPlainText(), "SELECT 2");

    // Cancelling the file dialog changes nothing.
    files.fallback.clear();
    QTest::mouseClick(form.btnPath, Qt::LeftButton);
    EXPECT_EQ(form.rtbScript->toPlainText(), "SELECT 2");
    // The cancelled click counts as well: the dialog was shown a third time, so the unchanged text
    // is the result of cancelling and not of a click that did nothing.
    EXPECT_EQ(files.shown.count(QStringLiteral("open")), 3);
}

TEST(frmExecScript, UnreadableFileIsReported)
{
    ScriptedPrompt prompt;
    prompt.expect({"Ошибка открытия файла. Убедитесь в правильности формата", "Выполнение скрипта",
                   PromptIcon::Critical, PromptButtons::Ok},
                  PromptAnswer::Ok);
    ScriptedFileDialog files;
    files.fallback = "/no/such/folder/x.sql";
    frmExecScript form;
    form.setFileDialog(&files);
    QTest::mouseClick(form.btnPath, Qt::LeftButton);
    prompt.verifyDone();
    // The path of a file that could not be opened does not stay in the field.
    EXPECT_TRUE(form.fldPath->text().isEmpty());
}

// No destination is set up here, so each run ends in one error line. The second run adds its line
// below the first one instead of emptying the list.
TEST(frmExecScript, ResultsOfRunsFollowOneAnother)
{
    frmExecScript form;
    form.rtbScript->setPlainText("SELECT 1\nGO\n");
    QTest::mouseClick(form.btnExec, Qt::LeftButton);
    QTest::mouseClick(form.btnExec, Qt::LeftButton);
    EXPECT_EQ(listLines(form), QStringList({"Error! Соединение с сервером не установлено",
                                            "Error! Соединение с сервером не установлено"}));
    // A failed run must leave the button enabled, since a disabled one would not react to the next
    // click.
    EXPECT_TRUE(form.btnExec->isEnabled());
}

TEST(frmExecScript, RunsTheScriptOnTheDestination)
{
    ScratchDestination dest(QStringLiteral("tmpl_model"));
    if (!dest.available())
        GTEST_SKIP() << dest.skipReason().toStdString();
    // The form is given no connection, so the destination has to be made current before the button
    // is clicked.
    dest.makeCurrent();
    frmExecScript form;
    // The separator is in lower case and the last batch has none after it; both batches must still
    // run, each giving an "exec:" line and an "OK!" line.
    form.rtbScript->setPlainText("CREATE TABLE dlg1 (x int)\ngo\nINSERT INTO dlg1 VALUES (1)");
    QTest::mouseClick(form.btnExec, Qt::LeftButton);
    EXPECT_EQ(listLines(form), QStringList({"exec: CREATE TABLE dlg1 (x int)...", "OK!",
                                            "exec: INSERT INTO dlg1 VALUES (1)...", "OK!"}));
    // Asks the database itself, so that the "OK!" lines are not the sole evidence that both
    // batches took effect.
    auto rs = dest.connection->openRecordset("SELECT count(*) FROM dlg1");
    EXPECT_EQ(rs->value(0).toInt(), 1);
}

// A long script's lines: each item one line high (a batch of several lines is
// shown on one), and the list scrolled to the last line when the run ends.
TEST(frmExecScript, ALongRunEndsScrolledToItsLastLine)
{
    ScratchDestination dest(QStringLiteral("tmpl_model"));
    if (!dest.available())
        GTEST_SKIP() << dest.skipReason().toStdString();
    dest.makeCurrent();
    frmExecScript form;
    // Shown so that the list has a real size on screen; the row heights and the scroll position
    // below depend on it.
    form.show();
    QString script = QStringLiteral("SELECT 1,\n       2\nGO\n");
    // With the batch above this makes 60 batches of two lines each, hence 120 items with 119 as
    // the last index.
    for (int i = 2; i <= 60; ++i)
        script += QStringLiteral("SELECT %1\nGO\n").arg(i);
    form.rtbScript->setPlainText(script);
    QTest::mouseClick(form.btnExec, Qt::LeftButton);
    const QStringList lines = listLines(form);
    ASSERT_EQ(lines.size(), 120);
    // The line break became one space in front of the seven that indent the second line, which
    // gives eight.
    EXPECT_EQ(lines.first(), "exec: SELECT 1,        2...");
    EXPECT_EQ(lines.last(), "OK!");
    QListWidget *list = form.List1;
    // Item 0 comes from the two-line batch and item 1 is a plain "OK!", so equal heights show that
    // the batch takes one line.
    EXPECT_EQ(list->visualItemRect(list->item(0)).height(),
              list->visualItemRect(list->item(1)).height());
    const QRect last = list->visualItemRect(list->item(119));
    // The whole rectangle must lie in the viewport; a last line that is partly cut off fails. The
    // test itself does no scrolling.
    EXPECT_TRUE(list->viewport()->rect().contains(last)) << last.y();
}
