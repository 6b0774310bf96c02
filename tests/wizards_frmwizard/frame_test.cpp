// The wizard's frame: caption, navigation buttons, page 1 with its checks and
// the balance date, the page texts by mode, Cancel, and the opening by mode.
#include "wizardfixture.h"

#include "platform/shortpath.h"
#include "ui/editors/modaldialog.h"
#include "wizards/wizardcommands.h"

#include <QAction>

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>

namespace {

// The page on screen and the step in the shared wizard state are separate values, and a refused
// step must move neither.
void expectPage1Stays(frmWizard &w)
{
    EXPECT_EQ(w.shownPage(), 1);
    EXPECT_EQ(wizard::state().nWizardStep, 1);
}

}  // namespace

// Walks through the checks of page 1 in the order they apply: the missing folder first, then the
// year, and last the balance date composed from day, month and year.
TEST_F(WizardWindowTest, FirstPageChecksTheFolderAndTheYear)
{
    expectNoDestination();
    frmWizard &w = openWizard(1);
    prompt.verifyDone();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Настройка сопоставлений "));
    EXPECT_EQ(w.shownPage(), 1);
    EXPECT_FALSE(w.btnPrev->isEnabled());
    EXPECT_EQ(w.btnNext->text(), QStringLiteral("Далее"));
    EXPECT_EQ(w.cmbTypeRest->currentText(), QStringLiteral("АКСИОК"));
    // The day is preset to the first of the month, which is why the dates expected below begin
    // with "01.".
    EXPECT_EQ(w.fldDate->text(), QStringLiteral("01"));
    EXPECT_EQ(w.lblTitle->text(), wizard::state().step(1, 1).Title);

    // No folder.
    prompt.expect({QStringLiteral("Не указано расположение исходных файлов"),
                   QStringLiteral("Мастер"), PromptIcon::Exclamation, PromptButtons::Ok},
                  PromptAnswer::Ok);
    w.btnNext->click();
    prompt.verifyDone();
    expectPage1Stays(w);

    // A folder chosen, then the dialog cancelled: the folder chosen stays.
    w.btnPath->click();
    // The state holds the full path, while the field shows it shortened to 60 characters.
    EXPECT_EQ(wizard::state().strSourcePath, source);
    EXPECT_EQ(w.fldPath->text(), ShortPath(source, 60));
    // An empty choice is how the folder dialog reports that it was cancelled.
    folderChoice.clear();
    w.btnPath->click();
    EXPECT_EQ(wizard::state().strSourcePath, source);
    EXPECT_EQ(w.fldPath->text(), ShortPath(source, 60));
    folderChoice = source;
    struct Case {
        int month;  // cmbMonth index
        const char *year;
        const char *date;  // nullptr: refused
    };
    // The refused years come first, because the accepted one leaves page 1 and ends the sequence.
    // "20x6" has the right length but a letter in it, "206" is too short and "20066" too long.
    const Case cases[] = {{0, "20x6", nullptr}, {0, "206", nullptr}, {0, "20066", nullptr},
                          {0, "2006", "01.01.2006"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.year);
        w.cmbMonth->setCurrentIndex(c.month);
        w.fldYear->setText(QString::fromLatin1(c.year));
        if (!c.date) {
            prompt.expect({QStringLiteral("Год должен состоять из четырех цифр"),
                           QStringLiteral("Мастер"), PromptIcon::Exclamation, PromptButtons::Ok},
                          PromptAnswer::Ok);
        }
        w.btnNext->click();
        prompt.verifyDone();
        if (!c.date) {
            expectPage1Stays(w);
            // A refused year leaves the window on page 1, ready for the next case.
            continue;
        }
        EXPECT_EQ(wizard::state().strRestDate, QString::fromLatin1(c.date));
        EXPECT_EQ(w.shownPage(), 2);
        EXPECT_TRUE(w.btnPrev->isEnabled());
    }

    // Back to page 1: December.
    expectNoDestination();
    w.btnPrev->click();
    prompt.verifyDone();
    // The index counts from 0, so 11 gives month 12 in the date. The year 2006 is still in its
    // field from before.
    w.cmbMonth->setCurrentIndex(11);
    w.btnNext->click();
    EXPECT_EQ(wizard::state().strRestDate, QStringLiteral("01.12.2006"));
}

// A folder typed into the path field (the whole path shows while it is
// edited) is the folder the wizard works in; a typed folder that does not
// exist keeps page 1 with a message.
TEST_F(WizardWindowTest, FirstPageTakesATypedFolder)
{
    expectNoDestination();
    frmWizard &w = openWizard(1);
    prompt.verifyDone();
    // The path field changes its text when it gains or loses focus, and focus events need a window
    // that is really shown and active.
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.fldYear->setText(QStringLiteral("2006"));
    EXPECT_FALSE(w.fldPath->isReadOnly());

    const QString missing = source + QStringLiteral("/нет такой");
    // Typed as a paste over the field's text (Ctrl+A, Ctrl+V).
    const auto typeIn = [&w](const QString &text) {
        // Focus comes first so that the paste replaces the editable full path. Selecting
        // everything before pasting keeps the old text from mixing with the new.
        w.fldPath->setFocus();
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(w.fldPath, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w.fldPath, Qt::Key_V, Qt::ControlModifier);
    };
    typeIn(missing);
    ASSERT_EQ(w.fldPath->text(), missing);
    prompt.expect({QStringLiteral("Папка не найдена: ") + missing, QStringLiteral("Мастер"),
                   PromptIcon::Exclamation, PromptButtons::Ok},
                  PromptAnswer::Ok);
    w.btnNext->click();
    prompt.verifyDone();
    expectPage1Stays(w);

    // The blanks around the path and the slash at its end are dropped, so the state holds exactly
    // the source folder.
    typeIn(QStringLiteral(" ") + source + QStringLiteral("/ "));
    w.btnNext->setFocus();  // leaving the field takes the folder
    EXPECT_EQ(wizard::state().strSourcePath, source);
    EXPECT_EQ(w.fldPath->text(), ShortPath(source, 60));
    // Coming back to the field shows the full path again, with the separators of the platform.
    w.fldPath->setFocus();
    EXPECT_EQ(w.fldPath->text(), QDir::toNativeSeparators(source));
    w.btnNext->click();
    prompt.verifyDone();
    EXPECT_EQ(w.shownPage(), 2);
    EXPECT_EQ(wizard::state().strSourcePath, source);
}

TEST_F(WizardWindowTest, PagesFollowTheSourceProgramChosenOnPageOne)
{
    // Set before the window is created, as if an earlier opening had left it there; no folder is
    // chosen in this test.
    wizard::state().strSourcePath = source;
    expectNoDestination();
    frmWizard &w = openWizard(1);
    prompt.verifyDone();
    // A folder kept from an earlier opening is shown and used.
    EXPECT_EQ(w.fldPath->text(), ShortPath(source, 60));
    w.cmbTypeRest->setCurrentIndex(1);
    // QComboBox emits activated only for a choice made by the user, so setCurrentIndex alone would
    // not reach a handler of that signal. Index 1 stands for mode 2.
    emit w.cmbTypeRest->activated(1);
    EXPECT_EQ(wizard::state().nWizardMode, 2);
    w.btnNext->click();
    EXPECT_EQ(w.shownPage(), 2);
    EXPECT_EQ(w.lblTableSBS->text(), QStringLiteral("1c_sbs.dbf"));
    EXPECT_EQ(w.lblTitle->text(),
              QStringLiteral("Необходимо сделать настройку на соответствие субсчетов и аналитики"));

    // Jumps straight to page 6 of mode 2, without filling in the pages between.
    w.ShowWizardInfo(2, 6);
    EXPECT_EQ(w.shownPage(), 6);
    EXPECT_EQ(w.btnNext->text(), QStringLiteral("Закончить"));
    EXPECT_TRUE(w.OptStart->isChecked());
}

// Cancel, Escape and the window's close button all ask before leaving.
TEST_F(WizardWindowTest, CancelAsksAndClosesTheFolderConnection)
{
    const platform::PromptRequest question{QStringLiteral("Выйти из мастера"),
                                           QStringLiteral("Подтверждение"), PromptIcon::Question,
                                           PromptButtons::YesNo};
    // One row for each way out, so that all of them go through the same two answers, first No and
    // then Yes.
    const struct {
        const char *how;
        std::function<void(frmWizard &)> leave;
    } ways[] = {
        {"Отмена", [](frmWizard &w) { w.btnCancel->click(); }},
        {"Escape", [](frmWizard &w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"close box", [](frmWizard &w) { w.close(); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.how);
        expectNoDestination();
        frmWizard &w = openWizard(2);
        prompt.verifyDone();
        EXPECT_EQ(w.cmbTypeRest->currentText(), QStringLiteral("1С Бухгалтерия"));
        w.show();
        ASSERT_TRUE(wizard::OpenDbfConnection(source));
        // Kept apart from the state, whose pointer is null after leaving, so that the connection
        // itself can still be asked whether it was closed.
        const auto connection = wizard::state().cnnDbf;

        // No must leave both the window and the open connection as they were, which lets the same
        // window be left again with Yes.
        prompt.expect(question, PromptAnswer::No);
        way.leave(w);
        prompt.verifyDone();
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(connection->isOpen());

        prompt.expect(question, PromptAnswer::Yes);
        way.leave(w);
        prompt.verifyDone();
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(w.result(), QDialog::Rejected);
        EXPECT_FALSE(connection->isOpen());
        EXPECT_EQ(wizard::state().cnnDbf, nullptr);
    }
}

TEST_F(WizardWindowTest, OnlyTheTwoSourceProgramsOpenAWindow)
{
    int shown = 0;
    // Takes the place of the modal loop: it counts the dialog, checks which one it is and returns
    // at once, so no window waits for input.
    setModalRunner([&](QDialog &dialog) {
        ++shown;
        EXPECT_EQ(dialog.objectName(), QStringLiteral("frmWizard"));
    });
    // For these modes the message must come instead of a window, so the counter stays at 0.
    for (int mode : {0, 3, 4, 5}) {
        wizard::state().nWizardMode = mode;
        prompt.expect({QStringLiteral("Неизвестный тип исходной программы"),
                       QStringLiteral("Мастер"), PromptIcon::Exclamation, PromptButtons::Ok},
                      PromptAnswer::Ok);
        frmWizard::open(&form());
        prompt.verifyDone();
    }
    EXPECT_EQ(shown, 0);
    // The menu entries open modes 1 and 2; the entry of mode 4 stays hidden.
    wizard::InstallWizardCommands();
    form().DrawMenu(1);
    EXPECT_FALSE(form().menuAction(QStringLiteral("mnuWizardP7"))->isVisible());
    struct Entry {
        const char *name;
        int mode;
    };
    for (const Entry &entry : {Entry{"mnuAksiok", 1}, Entry{"mnuWizard1C", 2}}) {
        // Reset before each entry, so that the mode found afterwards can only come from the menu
        // command.
        wizard::state().nWizardMode = 0;
        QAction *action = form().menuAction(QString::fromLatin1(entry.name));
        ASSERT_TRUE(action->isEnabled());
        expectNoDestination();
        action->trigger();
        prompt.verifyDone();
        EXPECT_EQ(wizard::state().nWizardMode, entry.mode);
    }
    EXPECT_EQ(shown, 2);
    // The runner refers to the local counter and must be taken out before the test returns. The
    // installed commands are removed as well, so that they do not carry over into other tests.
    setModalRunner({});
    frmMain::removeInstalledCommands();
}
