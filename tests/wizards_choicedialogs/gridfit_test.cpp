// The wizard's grids and its picker fit their captions and values at the
// test's font and at 125 % of it: every caption fits its column, and the
// longest value of each column either fits or is the cell's tooltip. Widths are
// compared with QFontMetrics of the grid's own font.
#include "platform/recordset.h"
#include "scaledfont.h"
#include "wizards/choicedialogs.h"
#include "wizards/tablegrid.h"
#include "wizards/valuemapping.h"
#include "wizards/wizardsteps.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>
#include <gtest/gtest.h>
#include <cmath>
#include <optional>

using namespace wizard;

namespace {

class GridFitTest : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override { m_font.emplace(GetParam()); }
    void TearDown() override { m_font.reset(); }

    // Captions fit their columns; the longest value of each column fits or is
    // its cell's tooltip. Hidden columns are left out.
    static void expectFits(const QTableWidget &grid)
    {
        const QHeaderView *header = grid.horizontalHeader();
        const QFontMetrics captionMetrics(header->font());
        const int captionMargins =
            2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        const QFontMetrics metrics(grid.font());
        const int margins =
            2 * (grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1);
        for (int c = 0; c < grid.columnCount(); ++c) {
            if (grid.isColumnHidden(c))
                continue;
            const QString caption = grid.horizontalHeaderItem(c)->text();
            SCOPED_TRACE(caption.toStdString());
            EXPECT_GE(grid.columnWidth(c), captionMetrics.horizontalAdvance(caption) + captionMargins);
            int longest = -1;
            for (int r = 0; r < grid.rowCount(); ++r) {
                if (longest < 0
                    || metrics.horizontalAdvance(grid.item(r, c)->text())
                           > metrics.horizontalAdvance(grid.item(longest, c)->text()))
                    longest = r;
            }
            if (longest < 0)
                continue;
            const QTableWidgetItem *item = grid.item(longest, c);
            // The view lays text out with fractional advances: its whole width, rounded up.
            const int advance =
                int(std::ceil(QFontMetricsF(grid.font()).horizontalAdvance(item->text())));
            if (grid.columnWidth(c) < advance + margins)
                EXPECT_EQ(item->toolTip(), item->text());
            else
                EXPECT_TRUE(item->toolTip().isEmpty());
        }
    }

private:
    std::optional<ScaledApplicationFont> m_font;
};

QStringList captionsOf(const QVector<GridColumn> &columns)
{
    QStringList captions;
    for (const GridColumn &column : columns)
        captions << column.caption;
    return captions;
}

QVector<int> widthsOf(const QVector<GridColumn> &columns)
{
    QVector<int> widths;
    for (const GridColumn &column : columns)
        widths << column.width;
    return widths;
}

}  // namespace

TEST_P(GridFitTest, AccountGridsOfBothModesAndTheValueGrid)
{
    const QString longName = QStringLiteral(
        "Начислена заработная плата работникам учреждения за счет средств бюджета по "
        "приносящей доход деятельности за декабрь");
    const struct {
        QVector<GridColumn> columns;
        QStringList row;
    } grids[] = {
        {MappingGridColumns(1),
         {"1", "40120", "30211", "211", "1.401.20", "211", "1.302.11", "212", "E1", longName}},
        {MappingGridColumns(2),
         {"302.11.1 ", "1.302.11", "Сотрудники", "Таб.номер", "Договоры с поставщиками",
          "Организация", "", "", "", "", "", ""}},
        {ValueGridColumns(),
         {"302.11.1", "Сотрудники", "0000000123", "Иванов Иван Иванович", "Таб.номер", "0001",
          longName}},
    };
    for (const auto &g : grids) {
        QTableWidget table;
        TableGrid grid(&table);
        grid.load(captionsOf(g.columns), widthsOf(g.columns), {g.row, QStringList(g.row.size(), "1")});
        expectFits(table);
        // Designed widths are a floor: fitting only widens.
        for (int c = 0; c < g.columns.size(); ++c)
            EXPECT_GE(grid.ColWidth(c + 1), g.columns[c].width - 15) << c;

        // A value set later is checked against its column too.
        grid.setTextMatrix(1, 1, longName + longName);
        EXPECT_EQ(table.item(0, 1)->toolTip(), longName + longName);
        grid.setTextMatrix(1, 1, QStringLiteral("1"));
        EXPECT_TRUE(table.item(0, 1)->toolTip().isEmpty());
    }
}

TEST_P(GridFitTest, PickerFitsCodesAndNames)
{
    platform::MemoryRecordset rs({{QStringLiteral("Код")}, {QStringLiteral("Наименование")}}, {});
    rs.addRow({QStringLiteral("1.302.11.001"), QStringLiteral("Расчеты по заработной плате")});
    rs.addRow({QStringLiteral("1.401.20.000"),
               QStringLiteral("Расходы текущего финансового года по приносящей доход "
                              "деятельности учреждения, отражаемые на счетах учета")});
    frmWizardChoice form;
    form.ensurePolished();
    form.bind(rs);
    expectFits(*form.grid);
}

INSTANTIATE_TEST_SUITE_P(Fonts, GridFitTest, ::testing::Values(1.0, 1.25));
