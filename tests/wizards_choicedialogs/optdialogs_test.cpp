// The wizard's choice dialog, option dialog and row painter, driven offscreen
// through the modal runner.
#include "seams.h"
#include "platform/apperror.h"
#include "platform/recordset.h"
#include "scriptedprompt.h"
#include "testutil.h"
#include "ui/editors/modaldialog.h"
#include "wizards/choicedialogs.h"
#include "wizards/wizard.h"
#include "wizards/wizardgrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>

using platform::MemoryRecordset;
using platform::PromptButtons;
using platform::PromptIcon;
using namespace wizard;

namespace {

// Account codes and names; names padded as fixed-width fields are.
MemoryRecordset accounts(int rows = 3)
{
    // Row i gets code 100 + i, so accounts(60) runs from 101 to 160 and row 40 holds 140. With
    // rows = 0 the recordset has its two fields and no records.
    MemoryRecordset rs({{QStringLiteral("CODE")}, {QStringLiteral("NAME")}}, {});
    for (int i = 1; i <= rows; ++i)
        rs.addRow({QStringLiteral("%1").arg(100 + i), QStringLiteral("Счет %1   ").arg(i)});
    return rs;
}

// Fixture that replaces the modal loop of the dialogs with a callback. A test registers a step
// with onDialog, then calls the function that opens the dialog; the step runs inside that call and
// has to close the form itself, since nobody else will.
class OptDialogsTest : public ::testing::Test {
protected:
    // Shows the modal dialogs through runner until the test ends.
    void setModalRunner(ModalRunner runner) { m_modalRunner.set(std::move(runner)); }

    // The next modal dialog is shown and handed to step.
    template <class Form>
    void onDialog(std::function<void(Form &)> step)
    {
        // The step is captured by copy because the runner outlives this call. It stays in place
        // for later dialogs too, until another onDialog replaces it.
        setModalRunner([this, step](QDialog &dialog) {
            ++shown;
            // A failed ASSERT here leaves only the lambda, not the test: the dialog is then never
            // shown and the test goes on after its call with the failure recorded.
            auto *form = qobject_cast<Form *>(&dialog);
            ASSERT_NE(form, nullptr) << dialog.objectName().toStdString();
            dialog.show();
            // Lets pending show and layout events run, so the step can rely on visibility,
            // positions and scrolling.
            QApplication::processEvents();
            step(*form);
        });
    }

    // By default the code is returned, the name goes to second and nothing is searched for. A
    // gridCol2 of 0 asks for no second value.
    QString choose(MemoryRecordset &rs, QString &second, const QString &search = {},
                   int searchCol = 1, int symCount = 0, int gridCol2 = 2)
    {
        return ChooseFromRecordset(nullptr, rs, QStringLiteral("Выберите субсчет"), 1, search,
                                   searchCol, symCount, gridCol2, second);
    }

    // Counts each dialog that reaches the runner, before its class is checked, so 0 proves that no
    // dialog was opened at all.
    int shown = 0;

private:
    ScopedModalRunner m_modalRunner;
};

TEST_F(OptDialogsTest, ChoiceShowsTheRowsWithItsTexts)
{
    MemoryRecordset rs = accounts();
    onDialog<frmWizardChoice>([](frmWizardChoice &form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Выбор данных из  \"Зентра\""));
        EXPECT_EQ(form.lblInfo->text(), QStringLiteral("Выберите субсчет"));
        EXPECT_EQ(form.btnOK->text(), QStringLiteral("ОК"));
        EXPECT_EQ(form.btnCancel->text(), QStringLiteral("Отмена"));
        EXPECT_TRUE(form.btnOK->isDefault());
        // Three records plus the caption row, which is row 0 of TextMatrix. Column 0 is hidden, so
        // the fields start at column 1.
        EXPECT_EQ(form.gridRows(), 4);
        EXPECT_EQ(form.TextMatrix(0, 1), QStringLiteral("CODE"));
        // The grid keeps the padding of the name, while the value handed back in second is
        // trimmed, as checked after the dialog.
        EXPECT_EQ(form.TextMatrix(2, 2), QStringLiteral("Счет 2   "));
        EXPECT_TRUE(form.grid->isColumnHidden(0));
        // Integer division: 2000 / 15 gives 133 pixels.
        EXPECT_EQ(form.grid->columnWidth(1), 2000 / 15);
        form.btnOK->click();
    });
    QString second;
    // No row was picked, so OK answers with the first record.
    EXPECT_EQ(choose(rs, second), QStringLiteral("101"));
    EXPECT_EQ(second, QStringLiteral("Счет 1"));
    EXPECT_EQ(shown, 1);
}

// Picking a row by click + OK, by double click, and cancelling by button or Escape.
TEST_F(OptDialogsTest, ChoiceHandsBackThePickedRowOrNothing)
{
    struct Case {
        const char *name;
        std::function<void(frmWizardChoice &)> act;
        QString result;
        QString second;
    };
    const QList<Case> cases = {
        {"ok on row 3",
         [](frmWizardChoice &f) {
             // The table widget counts records from 0 without the caption row: index 2 is the
             // third record, code 103.
             f.grid->setCurrentCell(2, 1);
             f.btnOK->click();
         },
         "103", "Счет 3"},
        {"double click on row 2",
         [](frmWizardChoice &f) {
             f.grid->setCurrentCell(1, 1);
             // The signal is emitted directly instead of simulating mouse events, so the row is
             // made current first, as a real double click would do.
             emit f.grid->cellDoubleClicked(1, 1);
         },
         "102", "Счет 2"},
        {"cancel button",
         [](frmWizardChoice &f) {
             f.grid->setCurrentCell(2, 1);
             f.btnCancel->click();
         },
         "", ""},
        {"escape",
         [](frmWizardChoice &f) {
             // A row other than the first is picked before leaving, so an empty result shows that
             // cancelling discards the pick.
             f.grid->setCurrentCell(2, 1);
             QTest::keyClick(&f, Qt::Key_Escape);
         },
         "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryRecordset rs = accounts();
        onDialog<frmWizardChoice>([&](frmWizardChoice &form) {
            c.act(form);
            // The runner never closes the form, so a hidden form here means that the action itself
            // ended the dialog.
            EXPECT_FALSE(form.isVisible());
        });
        QString second;
        EXPECT_EQ(choose(rs, second), c.result);
        // After a cancel only the empty main result is checked; nothing is required of second.
        if (!c.result.isEmpty()) {
            EXPECT_EQ(second, c.second);
        }
    }
}

TEST_F(OptDialogsTest, ChoiceWithoutSecondColumnLeavesSecondResultAlone)
{
    MemoryRecordset rs = accounts();
    onDialog<frmWizardChoice>([](frmWizardChoice &form) { form.btnOK->click(); });
    // A non-empty start value shows that second is cleared when there is no second column: the
    // caller gets an empty string, not its old text.
    QString second = QStringLiteral("before");
    EXPECT_EQ(choose(rs, second, {}, 1, 0, 0), QStringLiteral("101"));
    EXPECT_EQ(second, QString());
}

// The search scrolls the found row to the top but OK still gives the first row.
TEST_F(OptDialogsTest, SearchScrollsButDoesNotMoveTheCurrentRow)
{
    struct Case {
        const char *name;
        QString search;
        int symCount;
        int top;
    };
    // Only the first symCount characters are compared: "1402" with 3 looks for "140" and stops at
    // row 40. When nothing matches or nothing is compared, the top row stays 1.
    const QList<Case> cases = {
        {"prefix of row 40", "1402", 3, 40},  // "140" matches 140 first
        {"whole code of row 45", "145", 3, 45},
        {"no characters compared", "999", 0, 1},
        {"no match", "9", 1, 1},
        {"empty search", "", 3, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Sixty rows leave 15 below row 45, the lowest target. A row can scroll to the top only if
        // enough rows follow it to fill the view.
        MemoryRecordset rs = accounts(60);
        // Read inside the dialog but compared after it; -1 is no valid row, so it would reveal a
        // step that never ran.
        int top = -1;
        onDialog<frmWizardChoice>([&](frmWizardChoice &form) {
            top = form.TopRow();
            // Index 0 is the first record. Since scrolling leaves it current, OK returns 101 in
            // every case, whatever row is at the top.
            EXPECT_EQ(form.grid->currentRow(), 0);
            form.btnOK->click();
        });
        QString second;
        EXPECT_EQ(choose(rs, second, c.search, 1, c.symCount), QStringLiteral("101"));
        EXPECT_EQ(top, c.top);
    }
}

TEST_F(OptDialogsTest, EmptyRecordsetGivesNothing)
{
    // Without records OK has no row to return, so the answer is the same empty string as after a
    // cancel.
    MemoryRecordset rs = accounts(0);
    onDialog<frmWizardChoice>([](frmWizardChoice &form) { form.btnOK->click(); });
    QString second;
    EXPECT_EQ(choose(rs, second, QStringLiteral("1"), 1, 1), QString());
}

// A recordset that fails while it is read.
class BrokenRecordset final : public platform::Recordset {
public:
    int fieldCount() const override { return 1; }
    QString fieldName(int) const override { return QStringLiteral("CODE"); }
    int fieldType(int) const override { return platform::adVarChar; }
    QVariant value(int) const override
    {
        // The text given here must come back at the end of the message box text that the test
        // below expects.
        throw platform::AppError(3021, QStringLiteral("test"), QStringLiteral("Нет текущей записи"));
    }
    using Recordset::value;
    // Claiming that a record is present makes the reader go on to value(), where it fails. As
    // moveNext does nothing, only that exception ends a loop over the rows.
    bool eof() const override { return false; }
    void moveNext() override {}
};

TEST_F(OptDialogsTest, FailureIsShownAndGivesNothing)
{
    // Answers the message box in place of a user. The expected text is a fixed lead-in, a line
    // break and the text of the exception.
    ScriptedPrompt prompt;
    prompt.expect({QStringLiteral("Ошибка при открытии формы выбора: \nНет текущей записи"),
                   QStringLiteral("Мастер"), PromptIcon::Critical, PromptButtons::Ok},
                  platform::PromptAnswer::Ok);
    onDialog<frmWizardChoice>([](frmWizardChoice &) {});
    BrokenRecordset rs;
    QString second;
    // The exception must not reach the caller: it is turned into a message box and an empty
    // result.
    EXPECT_EQ(ChooseFromRecordset(nullptr, rs, {}, 1, {}, 1, 0, 0, second), QString());
    // The rows are read before the dialog is run, so a failing recordset means that the choice
    // form never appears.
    EXPECT_EQ(shown, 0);
    prompt.verifyDone();
}

void setOptions(int count)
{
    // The option dialog takes its input from this shared state and writes its result back there,
    // so every test and every loop pass fills it anew.
    WizardState &st = state();
    st.strOptInfo = QStringLiteral("Cопоставление значений для аналитики 'Сотрудники':");
    st.strOptBoldInfo = QStringLiteral("исходное: 12 - новое: 0034");
    st.nOptCount = count;
    // All items from 0 to 10 are filled whatever the count is. Options are numbered from 1, so
    // "Опция 0" must not show up in the dialog, and a count of 11 still writes nothing past index
    // 10.
    for (int i = 0; i <= 10; ++i)
        st.OptItems[i] = QStringLiteral("Опция %1").arg(i);
    // No outcome gives -1: cancel gives 0 and OK gives 1 or more. A dialog that left the result
    // unset would therefore be noticed.
    st.nOptResult = -1;
}

TEST_F(OptDialogsTest, OptionDialogShowsTheInputs)
{
    setOptions(2);
    onDialog<frmOpt>([](frmOpt &form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Выбор опции"));
        EXPECT_EQ(form.lblInfo->text(),
                  QStringLiteral("Cопоставление значений для аналитики 'Сотрудники':"));
        EXPECT_EQ(form.lblBoldInfo->text(), QStringLiteral("исходное: 12 - новое: 0034"));
        EXPECT_EQ(form.lblBoldInfo->font().weight(), QFont::Bold);
        EXPECT_NE(form.lblInfo->font().weight(), QFont::Bold);
        EXPECT_EQ(form.btnOK->text(), QStringLiteral("ОК"));
        EXPECT_EQ(form.btnCancel->text(), QStringLiteral("Отмена"));
        EXPECT_TRUE(form.btnOK->isDefault());
        ASSERT_EQ(form.Option1.size(), 2);
        // The button list counts from 0 and the options from 1, so button 0 carries option 1.
        EXPECT_EQ(form.Option1[0]->text(), QStringLiteral("Опция 1"));
        EXPECT_EQ(form.Option1[1]->text(), QStringLiteral("Опция 2"));
        // The first option is preselected, which is why OK without any click gives 1 below.
        EXPECT_TRUE(form.Option1[0]->isChecked());
        EXPECT_GT(form.Option1[1]->y(), form.Option1[0]->y());
        form.btnOK->click();
    });
    frmOpt::showModal(nullptr);
    EXPECT_EQ(state().nOptResult, 1);
}

TEST_F(OptDialogsTest, OptionDialogReturnsTheChosenNumber)
{
    struct Case {
        int count;
        int pick;  // 0: none clicked
        bool cancel;
        int result;
    };
    // {1, 0, false, 1} accepts the preselected option, {10, 7, false, 7} clicks button index 6,
    // and {3, 3, true, 0} shows that cancel wins over a pick. Ten is the largest count allowed.
    const QList<Case> cases = {
        {1, 0, false, 1}, {1, 1, true, 0},  {3, 2, false, 2}, {3, 3, false, 3},
        {3, 3, true, 0},  {10, 10, false, 10}, {10, 7, false, 7}, {10, 4, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " options, pick " << c.pick
                                        << (c.cancel ? ", cancel" : ", ok"));
        setOptions(c.count);
        onDialog<frmOpt>([&](frmOpt &form) {
            ASSERT_EQ(form.Option1.size(), c.count);
            for (int i = 0; i < c.count; ++i)
                EXPECT_EQ(form.Option1[i]->text(), QStringLiteral("Опция %1").arg(i + 1));
            if (c.pick > 0)
                form.Option1[c.pick - 1]->click();
            (c.cancel ? form.btnCancel : form.btnOK)->click();
            EXPECT_FALSE(form.isVisible());
        });
        frmOpt::showModal(nullptr);
        EXPECT_EQ(state().nOptResult, c.result);
    }
}

// Escape and the close box cancel as "Отмена" does; only "ОК" applies.
TEST_F(OptDialogsTest, OptionDialogEscapeAndCloseBoxCancel)
{
    const struct {
        const char *how;
        std::function<void(frmOpt &)> leave;
        int result;
    } ways[] = {
        {"Escape", [](frmOpt &form) { QTest::keyClick(&form, Qt::Key_Escape); }, 0},
        {"close box", [](frmOpt &form) { form.close(); }, 0},
        {"Отмена", [](frmOpt &form) { form.btnCancel->click(); }, 0},
        {"ОК", [](frmOpt &form) { form.btnOK->click(); }, 3},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.how);
        setOptions(3);
        onDialog<frmOpt>([&way](frmOpt &form) {
            // Option 3 is chosen before each way out, so a result of 3 can come only from applying
            // it and 0 only from dropping it.
            form.Option1[2]->click();
            way.leave(form);
        });
        frmOpt::showModal(nullptr);
        EXPECT_EQ(state().nOptResult, way.result);
    }
}

TEST_F(OptDialogsTest, OptionDialogRefusesMoreThanTenOptions)
{
    setOptions(11);
    onDialog<frmOpt>([](frmOpt &) {});
    // The count is checked before the dialog is run: the caller gets the exception, and the runner
    // is never reached.
    EXPECT_THROW(frmOpt::showModal(nullptr), platform::AppError);
    EXPECT_EQ(shown, 0);
}

TEST(PaintGridRowTest, ColoursTheCurrentRowButNotTheFixedColumn)
{
    WizardGrid grid({QStringLiteral("Счет"), QStringLiteral("Вид"), QStringLiteral("Значение")});
    for (int i = 0; i < 3; ++i)
        grid.addRow({QStringLiteral("10%1").arg(i), QStringLiteral("A"), QString()});
    // Rows count from the caption row 0, so row 2 is the second record added, "101".
    grid.setRow(2);
    PaintGridRow(grid, 0xC0C0C0);
    for (int r = 0; r < grid.Rows(); ++r) {
        for (int c = 0; c < grid.Cols(); ++c) {
            SCOPED_TRACE(testing::Message() << r << "," << c);
            // Only row 2 from column 1 on takes the colour; its column 0 and the other rows,
            // captions included, stay white.
            EXPECT_EQ(grid.CellBackColor(r, c), (r == 2 && c >= 1) ? 0xC0C0C0u : 0xFFFFFFu);
        }
    }
    // Painting must leave the current row where it was, or the next call would paint a different
    // row and the grey would remain.
    EXPECT_EQ(grid.Row(), 2);
    // Painting the same row white is how the highlight is taken off again; there is no separate
    // call for it here.
    PaintGridRow(grid, 0xFFFFFF);
    for (int c = 0; c < grid.Cols(); ++c)
        EXPECT_EQ(grid.CellBackColor(2, c), 0xFFFFFFu);
}

}  // namespace
