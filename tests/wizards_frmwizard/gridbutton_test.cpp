// The "..." button of the wizard's grids on the demo's АКСИОК and 1С folders: it
// shows only over a column that has a picker, and beside it the whole value of
// the cell stays in sight (text width by the grid's own font metrics).
#include "wizardfixture.h"

#include "app/demobuilder.h"
#include "ui/formhelpers.h"
#include "wizards/wizardgrid.h"

#include <QPushButton>
#include <QStyle>
#include <QTableWidget>

namespace {

enum class Page { AccountsAksiok, AccountsOneC, ValuesOneC };

// The width of the cell's text left visible: up to the button when it shows.
int visibleTextWidth(QTableWidget *grid, QPushButton *button)
{
    const QRect cell = grid->visualRect(grid->currentIndex());
    const int right = button->isVisibleTo(grid) ? button->geometry().left() : cell.right() + 1;
    return right - cell.left();
}

}  // namespace

class GridButtonTest : public DestinationWizardTest {
protected:
    void prepare() override
    {
        ASSERT_TRUE(m_demo.isValid());
        demo::writeSources(m_demo.path());
    }

    frmWizard &open(int mode, const QString &folder)
    {
        wizard::state().strSourcePath = m_demo.filePath(folder);
        folderChoice = wizard::state().strSourcePath;
        return toPage3(mode);
    }

    QTemporaryDir m_demo;
};

TEST_F(GridButtonTest, ButtonOnlyOnPickerColumnsAndTheValueBesideItWhole)
{
    const struct {
        Page page;
        int keyColumn;      // no picker: no button
        int otherColumn;    // a source column without a picker
        int mappingColumn;  // a picker: the button and the whole value
        QString value;
    } cases[] = {
        {Page::AccountsAksiok, 1, 2, 5, QStringLiteral("1.302.21")},  // "Ном", "Дб(107н)", "Дб(70н)"
        {Page::AccountsAksiok, 1, 4, 6, QStringLiteral("211")},       // "ЭКР", "осгу(дб)"
        {Page::AccountsOneC, 1, 3, 2, QStringLiteral("1.302.21")},    // "[1C]Аналитика 1", "(70н)"
        {Page::AccountsOneC, 1, 3, 4, QStringLiteral("Таб.номер")},   // "Аналитика 1"
        {Page::ValuesOneC, 1, 3, 6, QStringLiteral("0001-длинный-код")},  // "значение из Нолвар"
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.page) * 100 + c.mappingColumn);
        frmWizard &w = c.page == Page::AccountsAksiok
                           ? open(1, demo::kAksiokFolder)
                           : open(2, demo::kOneCFolder);
        QTableWidget *grid = w.gridTable;
        QPushButton *button = w.btnChange;
        wizard::TableGrid *port = &w.gridTablePort();
        if (c.page == Page::ValuesOneC) {
            // Employees on level 1 of the salaries account, then page 5.
            for (int r = 1; r < port->Rows(); ++r) {
                if (port->TextMatrix(r, 1) == QStringLiteral("302.11.1"))
                    port->setTextMatrix(r, 4, QStringLiteral("Таб.номер"));
            }
            w.btnNext->click();
            w.btnNext->click();
            ASSERT_EQ(w.shownPage(), 5);
            grid = w.gridMol;
            button = w.btnChangeMol;
            port = &w.gridMolPort();
        }
        w.show();
        ASSERT_GE(port->Rows(), 2);

        for (int column : {c.keyColumn, c.otherColumn}) {
            grid->setCurrentCell(0, column);
            EXPECT_FALSE(button->isVisibleTo(grid)) << column;
        }

        grid->setCurrentCell(0, c.mappingColumn);
        EXPECT_TRUE(button->isVisibleTo(grid));
        // A value set while the cell is current (as a picker does), then the cell entered again.
        port->setTextMatrix(1, c.mappingColumn, c.value);
        grid->setCurrentCell(0, c.keyColumn);
        grid->setCurrentCell(0, c.mappingColumn);
        ASSERT_TRUE(button->isVisibleTo(grid));
        EXPECT_GE(visibleTextWidth(grid, button), CellTextWidth(grid, c.value))
            << c.value.toStdString();
        // The button lies over the cell's right end, inside the cell.
        const QRect cell = grid->visualRect(grid->currentIndex());
        EXPECT_EQ(button->geometry().right(), cell.right());
        EXPECT_GE(button->geometry().left(), cell.left());
        w.hide();
    }
}
