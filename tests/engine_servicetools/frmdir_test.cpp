// The folder dialog frmDir and the folder it gives back, and the path
// correction command that opens it.
#include "seams.h"
#include "servicefixture.h"

#include "engine/sourcepaths.h"
#include "ui/frmdir.h"
#include "ui/main/objectlistview.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;
using platform::PromptRequest;

namespace {

const PromptRequest kPointAtFolder = {
    QStringLiteral("Укажите папку, котрая объединяет все файлы данных (включая подпапки),  "
                   "чтобы программа смогла автоматически скорректировать пути к источникам"),
    QStringLiteral("Корректировка путей"), PromptIcon::Information, PromptButtons::Ok};

// Runs action on the modal frmDir as soon as it is shown.
void onDialog(std::function<void(frmDir &)> action)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (auto *dialog = qobject_cast<frmDir *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(*dialog);
        }
    });
    timer->start();
}

int rowOf(const DirListBox &list, const QString &folder)
{
    for (int row = 0; row < list.count(); ++row) {
        if (list.linePath(row) == folder)
            return row;
    }
    return -1;
}

// Opens a line of the folder list as a double click does.
void openLine(DirListBox &list, const QString &folder)
{
    const int row = rowOf(list, folder);
    ASSERT_GE(row, 0) << folder.toStdString();
    emit list.itemActivated(list.item(row));
}

}  // namespace

// The dialog starts in the folder last chosen, else in the demo's sources
// folder, else in the home folder; its result starts empty.
TEST_F(ServiceToolTest, FolderDialogStartsAtTheLastFolderAndEmptiesTheResult)
{
    const QString program = QFileInfo(path(QStringLiteral("prog/bin/x"))).absolutePath();
    const QString sources = QFileInfo(path(QStringLiteral("prog/demo/sources/x"))).absolutePath();
    const QString chosen = QFileInfo(path(QStringLiteral("chosen/x"))).absolutePath();
    ScopedProgramFolder programFolder(program);
    const QString savedLast = frmDir::lastFolder();

    frmDir::lastFolder().clear();
    {
        frmDir dialog;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Открыть папку"));
        EXPECT_EQ(dialog.btnOK()->text(), QStringLiteral("ОК"));
        EXPECT_EQ(dialog.btnCancel()->text(), QStringLiteral("Отмена"));
        EXPECT_FALSE(dialog.chosen());
        EXPECT_EQ(dialog.Dir1()->path(), QDir(sources).canonicalPath());
        EXPECT_EQ(dialog.fldPath()->text(), QDir::toNativeSeparators(dialog.Dir1()->path()));
        EXPECT_GE(dialog.Drive1()->findText(QStringLiteral("/")), 0);
        // The buttons sit in a standard button box, so they keep the style's spacing.
        EXPECT_NE(qobject_cast<QDialogButtonBox *>(dialog.btnOK()->parentWidget()), nullptr);
        EXPECT_EQ(dialog.btnOK()->parentWidget(), dialog.btnCancel()->parentWidget());

        dialog.Dir1()->setPath(chosen);
        QTest::mouseClick(dialog.btnOK(), Qt::LeftButton);
        EXPECT_EQ(dialog.chosen(), chosen);
    }
    {
        frmDir dialog;
        EXPECT_EQ(dialog.Dir1()->path(), chosen);
    }
    // A last folder that is gone, and no demo: the home folder.
    QDir(chosen).removeRecursively();
    QDir(sources).removeRecursively();
    {
        frmDir dialog;
        EXPECT_EQ(dialog.Dir1()->path(), QDir(QDir::homePath()).absolutePath());
    }
    frmDir::lastFolder() = savedLast;
}

// A folder typed or pasted into the path field is taken; one that does not
// exist is refused with a message and the dialog stays.
TEST_F(ServiceToolTest, FolderDialogTakesATypedFolderAndRefusesAMissingOne)
{
    const QString typed = QFileInfo(path(QStringLiteral("typed/deeper/x"))).absolutePath();
    const QString savedLast = frmDir::lastFolder();
    frmDir dialog;
    dialog.show();  // the button box picks its default button when shown
    QApplication::processEvents();
    dialog.Dir1()->setPath(dir.path());

    const QString missing = dir.filePath(QStringLiteral("no such folder"));
    dialog.fldPath()->setText(missing);
    prompt.expect({QStringLiteral("Папка не найдена: ") + missing, QStringLiteral("Ошибка открытия"),
                   PromptIcon::Critical, PromptButtons::Ok},
                  PromptAnswer::Ok);
    QTest::mouseClick(dialog.btnOK(), Qt::LeftButton);
    prompt.verifyDone();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.chosen());
    EXPECT_EQ(dialog.Dir1()->path(), QDir(dir.path()).absolutePath());

    // Enter on a missing folder: one message, and the dialog stays.
    dialog.fldPath()->setText(missing);
    prompt.expect({QStringLiteral("Папка не найдена: ") + missing, QStringLiteral("Ошибка открытия"),
                   PromptIcon::Critical, PromptButtons::Ok},
                  PromptAnswer::Ok);
    QTest::keyClick(dialog.fldPath(), Qt::Key_Return);
    prompt.verifyDone();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.isVisible());

    // Enter in the field chooses the folder typed there.
    dialog.fldPath()->setText(QStringLiteral("  ") + typed + QStringLiteral("/ "));
    QTest::keyClick(dialog.fldPath(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.chosen(), typed);

    frmDir pasted;
    pasted.show();
    QApplication::processEvents();
    pasted.Dir1()->setPath(dir.path());
    pasted.fldPath()->setText(QFileInfo(typed).absolutePath());  // pasted over, OK at once
    QTest::mouseClick(pasted.btnOK(), Qt::LeftButton);
    EXPECT_EQ(pasted.result(), QDialog::Accepted);
    EXPECT_EQ(pasted.chosen(), QFileInfo(typed).absolutePath());
    frmDir::lastFolder() = savedLast;
}

// Enter in the folder list chooses the highlighted line's folder; on
// "Отмена" it cancels.
TEST_F(ServiceToolTest, FolderDialogEnterInTheListChoosesTheHighlightedFolder)
{
    const QString savedLast = frmDir::lastFolder();
    const QString data = QDir(path(QStringLiteral("data/"))).absolutePath();
    QDir().mkpath(path(QStringLiteral("data/kadry")));
    {
        frmDir dialog;
        dialog.show();
        QApplication::processEvents();
        dialog.Dir1()->setPath(data);
        const int kadry = dialog.Dir1()->openRow() + 1;
        ASSERT_EQ(dialog.Dir1()->linePath(kadry), QDir(data).filePath(QStringLiteral("kadry")));
        dialog.Dir1()->setFocus();
        dialog.Dir1()->setCurrentRow(kadry);
        QTest::keyClick(dialog.Dir1(), Qt::Key_Return);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.chosen(), QDir(data).filePath(QStringLiteral("kadry")));
    }
    {
        frmDir dialog;
        dialog.show();
        QApplication::processEvents();
        dialog.Dir1()->setPath(data);
        dialog.btnCancel()->setFocus();
        QTest::keyClick(dialog.btnCancel(), Qt::Key_Return);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_FALSE(dialog.chosen());
    }
    frmDir::lastFolder() = savedLast;
}

// OK hands over the folder opened in the list, not a merely highlighted line;
// the lines show the way up to the root and the open folder's sub-folders.
TEST_F(ServiceToolTest, FolderDialogHandsOverTheOpenedFolder)
{
    const QString data = path(QStringLiteral("data/"));
    QDir().mkpath(path(QStringLiteral("data/kadry")));
    QDir().mkpath(path(QStringLiteral("data/Buh")));
    frmDir dialog;
    dialog.Dir1()->setPath(dir.path());
    openLine(*dialog.Dir1(), QDir(data).absolutePath());
    EXPECT_EQ(dialog.Dir1()->path(), QDir(data).absolutePath());
    const int open = dialog.Dir1()->openRow();
    EXPECT_EQ(dialog.Dir1()->linePath(0), QStringLiteral("/"));
    EXPECT_EQ(dialog.Dir1()->linePath(open + 1), QDir(data).filePath(QStringLiteral("Buh")));
    EXPECT_EQ(dialog.Dir1()->linePath(open + 2), QDir(data).filePath(QStringLiteral("kadry")));
    EXPECT_EQ(dialog.Dir1()->count(), open + 3);

    dialog.Dir1()->setCurrentRow(open + 2);  // highlighted only
    QTest::mouseClick(dialog.btnOK(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.chosen(), QDir(data).absolutePath());
}

TEST_F(ServiceToolTest, FolderDialogCancelAndCloseLeaveNoFolder)
{
    for (bool viaButton : {true, false}) {
        onDialog([this, viaButton](frmDir &dialog) {
            dialog.Dir1()->setPath(dir.path());
            if (viaButton)
                QTest::mouseClick(dialog.btnCancel(), Qt::LeftButton);
            else
                dialog.close();
        });
        EXPECT_FALSE(frmDir::open(nullptr));
    }
}

// A drive that cannot be opened: the message, and the folder list unchanged.
TEST_F(ServiceToolTest, FolderDialogReportsADriveThatCannotBeOpened)
{
    frmDir dialog;
    dialog.Dir1()->setPath(dir.path());
    const int lines = dialog.Dir1()->count();
    const QString gone = path(QStringLiteral("unplugged"));
    dialog.Drive1()->addItem(gone);
    prompt.expect({QStringLiteral("Папка недоступна: ") + gone, QStringLiteral("Ошибка открытия"),
                   PromptIcon::Critical, PromptButtons::Ok},
                  PromptAnswer::Ok);
    dialog.Drive1()->setCurrentIndex(dialog.Drive1()->count() - 1);
    prompt.verifyDone();
    EXPECT_EQ(dialog.Dir1()->path(), QDir(dir.path()).absolutePath());
    EXPECT_EQ(dialog.Dir1()->count(), lines);

    dialog.Drive1()->setCurrentIndex(dialog.Drive1()->findText(QStringLiteral("/")));
    EXPECT_EQ(dialog.Dir1()->path(), QStringLiteral("/"));
}

// The menu command: the request, the folder dialog, the correction and its message.
TEST_F(ServiceToolTest, PathCommandCorrectsPathsBelowTheChosenFolder)
{
    frmMain &main = form();
    const QString root = QDir(path(QStringLiteral("moved/"))).absolutePath();
    QDir().mkpath(root + QStringLiteral("/deep"));
    QFile file(root + QStringLiteral("/deep/PERSON.dbf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    addObject(QStringLiteral("Сотрудники"),
              {{QStringLiteral("person.DBF"), QStringLiteral("D:\\old\\person.DBF")}});

    prompt.expect(kPointAtFolder, PromptAnswer::Ok);
    prompt.expect({sourcepaths::kAllCorrected, sourcepaths::kTitle, PromptIcon::Information,
                   PromptButtons::Ok},
                  PromptAnswer::Ok);
    std::optional<QString> handedOver;
    onDialog([root, &handedOver](frmDir &dialog) {
        dialog.Dir1()->setPath(root);
        QTest::mouseClick(dialog.btnOK(), Qt::LeftButton);
        handedOver = dialog.chosen();
    });
    main.mnuPath_Click();
    prompt.verifyDone();
    EXPECT_EQ(handedOver, root);
    EXPECT_EQ(state::schema().object(1).TableProperty(1, pcSourcePath).toString(),
              root + QStringLiteral("/deep/PERSON.dbf"));
    EXPECT_TRUE(state::schema().objectList().isChecked(0));
}

TEST_F(ServiceToolTest, PathCommandCancelledChangesNothing)
{
    frmMain &main = form();
    addObject(QStringLiteral("Сотрудники"),
              {{QStringLiteral("person.dbf"), QStringLiteral("D:\\old\\person.dbf")}});
    main.ChekedShema(true);
    prompt.expect(kPointAtFolder, PromptAnswer::Ok);
    onDialog([this](frmDir &dialog) {
        dialog.Dir1()->setPath(dir.path());
        QTest::mouseClick(dialog.btnCancel(), Qt::LeftButton);
    });
    main.mnuPath_Click();
    prompt.verifyDone();  // no final message
    EXPECT_EQ(state::schema().object(1).TableProperty(1, pcSourcePath).toString(),
              QStringLiteral("D:\\old\\person.dbf"));
    EXPECT_TRUE(state::schema().objectList().isChecked(0));
}
