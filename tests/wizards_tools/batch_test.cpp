// The pre-processing commands window: the text is kept only by "ОК", lives
// for the program's run and nothing runs it.
#include "mainwindowfixture.h"
#include "wizards/frmbatch.h"
#include "wizards/toolcommands.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

using wizard::frmBatch;

namespace {

// Opens the window through its menu handler and checks which text outlives it. The kept text sits
// in strBatchText(), which is shared by all windows, so TearDown() clears it to keep tests
// independent. A test that reopens the window closes the previous one first, and close() waits for
// its deletion, so that open() finds the new window and not a leftover.
class BatchTest : public MainWindowFixture {
protected:
    void TearDown() override
    {
        wizard::strBatchText().clear();
        MainWindowFixture::TearDown();
    }

    // Opens the window through the menu entry's handler.
    frmBatch *open()
    {
        wizard::mnuBatch_Click(form());
        frmBatch *window = nullptr;
        // The window is looked up by type among the visible top-level widgets. The result stays
        // null when none is found, hence the ASSERT_NE after each open().
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *candidate = qobject_cast<frmBatch *>(widget); candidate && candidate->isVisible())
                window = candidate;
        }
        return window;
    }

    // Closes the window with "Закрыть" and lets it delete itself.
    void close(frmBatch *window)
    {
        QPointer<frmBatch> guard(window);
        window->btnClose->click();
        // A deferred deletion is only a posted event, so it is delivered here by hand. Afterwards
        // the caller's pointer is dangling and must be replaced by a new open().
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(guard.isNull());
    }
};

}  // namespace

TEST_F(BatchTest, TextsOfTheWindow)
{
    frmBatch *window = open();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->windowTitle(), "Предварительные преобразования источника");
    EXPECT_EQ(window->Label1->text(), "Команды:");
    EXPECT_EQ(window->Label2->text(), "Результат выполнения:");
    EXPECT_EQ(window->btnSave->text(), "ОК");
    EXPECT_EQ(window->btnExec->text(), "Выполнить");
    EXPECT_EQ(window->btnClose->text(), "Закрыть");
    EXPECT_TRUE(window->rtbBatch->toPlainText().isEmpty());
    close(window);
}

TEST_F(BatchTest, OnlyATextKeptWithOkIsShownAgain)
{
    frmBatch *window = open();
    ASSERT_NE(window, nullptr);
    window->rtbBatch->setPlainText(QStringLiteral("UPDATE a\nDELETE b"));
    window->btnSave->click();
    EXPECT_TRUE(window->isVisible());  // "ОК" keeps the window open
    // Text typed after "ОК" shows that the text is taken at the click and not when the window
    // closes.
    window->rtbBatch->setPlainText(QStringLiteral("typed after ОК"));
    close(window);
    EXPECT_EQ(wizard::strBatchText(), "UPDATE a\nDELETE b");

    window = open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->rtbBatch->toPlainText(), "UPDATE a\nDELETE b");
    window->rtbBatch->setPlainText(QStringLiteral("not kept"));
    close(window);

    window = open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->rtbBatch->toPlainText(), "UPDATE a\nDELETE b");
    close(window);
}

TEST_F(BatchTest, ExecuteChangesNothing)
{
    // Kept and typed text differ, so the checks would notice if the button stored the typed text
    // or put the kept one back.
    wizard::strBatchText() = QStringLiteral("kept");
    frmBatch *window = open();
    ASSERT_NE(window, nullptr);
    window->rtbBatch->setPlainText(QStringLiteral("typed"));
    window->btnExec->click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->rtbBatch->toPlainText(), "typed");
    EXPECT_TRUE(window->fldResult->toPlainText().isEmpty());
    EXPECT_EQ(wizard::strBatchText(), "kept");
    close(window);
}
