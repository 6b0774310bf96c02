// The editing rules of the mapping grids on plain grids: the caption -> picker
// rule, each picker's text and arguments, the value lists by analytic code,
// the copy-down of both modes and the rows ApplyValue changes.
#include "wizards/gridediting.h"
#include "wizards/wizard.h"
#include "wizards/wizardgrid.h"
#include "wizards/valuemapping.h"
#include "wizards/wizardsteps.h"

#include "platform/recordset.h"

#include <gtest/gtest.h>

using namespace wizard;

namespace {

// Grid column numbers in these tests are one higher than the index in this list: caption 0 heads
// column 1.
QStringList captionsOf(const QVector<GridColumn> &columns)
{
    QStringList captions;
    for (const GridColumn &column : columns)
        captions << column.caption;
    return captions;
}

// Starts at column 1, so the text of column c is found at index c - 1 of the result.
QStringList rowOf(const WizardGrid &grid, int row)
{
    QStringList texts;
    for (int c = 1; c < grid.Cols(); ++c)
        texts << grid.TextMatrix(row, c);
    return texts;
}

// Pairs the analytic names shown in the grids with their codes. The value picker finds a code by
// name here, so a name outside these three rows has no code.
std::shared_ptr<RowList> apList()
{
    platform::MemoryRecordset rs({{QStringLiteral("name_Ap")}, {QStringLiteral("code_ap")}}, {});
    rs.addRow({QStringLiteral("Таб.номер"), QStringLiteral("EMP")});
    rs.addRow({QStringLiteral("Организация"), QStringLiteral("DEP")});
    rs.addRow({QStringLiteral("Номенклатура"), QStringLiteral("NOMEN")});
    return RowList::read(rs, {QStringLiteral("Наименование аналитики"),
                              QStringLiteral("Код аналитики")});
}

// The wizard state is shared by the whole test program, so it is reset on both sides of a test.
// The analytic list goes in after the reset, onto a fresh state.
class GridEditingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state().reset();
        state().recApList = apList();
    }
    void TearDown() override { state().reset(); }
};

TEST_F(GridEditingTest, CaptionGivesThePickerOfTheFirstMatchingRule)
{
    // The cases pin how loosely a caption may match. Letter case does not matter, and (70н) may
    // stand after other text, while (107н) is no match. An analytic caption must begin with the
    // word, so the [1C] prefix rules it out, and the operation kind must match to its end, as the
    // trailing 2 shows.
    const struct {
        const char *caption;
        PickerKind kind;
    } cases[] = {
        {"Аналитика 2", PickerKind::Analytics},
        {"аналитика Нолвар", PickerKind::Analytics},
        {"(70н)", PickerKind::Accounts70},
        {"Дб(70н)", PickerKind::Accounts70},
        {"Кт(70Н)", PickerKind::Accounts70},
        {"осгу(дб)", PickerKind::Osgu},
        {"осгу(кт)", PickerKind::Osgu},
        {"Вид операции", PickerKind::EconOper},
        {"Вид операции 2", PickerKind::None},
        {"значение из Нолвар", PickerKind::DictValue},
        {"[1C]Аналитика 1", PickerKind::None},
        {"[1C]Субсчет ", PickerKind::None},
        {"Ном", PickerKind::None},
        {"Дб(107н)", PickerKind::None},
        {"(Журнал ГК) Наименование операции", PickerKind::None},
        {"расшифровка", PickerKind::None},
    };
    // The table holds plain UTF-8 char literals, so each caption is converted before the rule sees
    // it, and the raw bytes are printed on failure.
    for (const auto &c : cases)
        EXPECT_EQ(PickerRuleFor(QString::fromUtf8(c.caption)), c.kind) << c.caption;
}

TEST_F(GridEditingTest, PickersOfTheAccountGridsWithTheirTextsAndArguments)
{
    WizardGrid aksiok(captionsOf(MappingGridColumns(1)));
    // Counting from column 1, the debit account is in column 5 and the credit account in column 7.
    // The pickers further right take their arguments from these two cells.
    aksiok.addRow({"1", "40120", "30211", "211", "1.401.20", "211", "1.302.11", "", "", ""});

    PickerRequest debit = PickerForCell(aksiok, 1, 5);
    EXPECT_EQ(debit.kind, PickerKind::Accounts70);
    EXPECT_EQ(debit.info, QStringLiteral("Список субсчетов подсистемы 'Зентра'. Выберите "
                                         "необходимый субсчет и нажмите кнопку 'ОК'"));
    PickerRequest osgu = PickerForCell(aksiok, 1, 8);
    EXPECT_EQ(osgu.kind, PickerKind::Osgu);
    // The list for column 8 is narrowed by the account directly to its left, in column 7, and the
    // same account is put into the help text.
    EXPECT_EQ(osgu.arguments, QVariantList({QStringLiteral("1.302.11")}));
    EXPECT_EQ(osgu.info, QStringLiteral("Список ОСГУ для субсчета 1.302.11. Выберите "
                                        "необходимый код ОСГУ и нажмите кнопку 'ОК'"));
    PickerRequest oper = PickerForCell(aksiok, 1, 9);
    // The operation kind depends on both sides of the entry, so the arguments are the accounts of
    // columns 5 and 7, debit first. The picked name belongs in column 10, next to the code.
    EXPECT_EQ(oper.kind, PickerKind::EconOper);
    EXPECT_EQ(oper.arguments,
              QVariantList({QStringLiteral("1.401.20"), QStringLiteral("1.302.11")}));
    EXPECT_EQ(oper.info,
              QStringLiteral("Список видов операций 'Зентра'. Выберите необходимый вид операции"));
    EXPECT_EQ(oper.nGridCol2, 2);
    EXPECT_EQ(oper.nameColumn, 10);
    // Columns 1 to 4 hold source values and column 10 is the name that goes with column 9, so none
    // of them opens a picker of its own.
    for (int col : {1, 2, 3, 4, 10})
        EXPECT_EQ(PickerForCell(aksiok, 1, col).kind, PickerKind::None) << col;

    // Empty accounts: the operation kinds of two empty texts.
    aksiok.addRow({"2"});
    // The row was added with one value, so its remaining cells read as empty. The argument list
    // still has two entries; its length does not depend on what is filled in.
    EXPECT_EQ(PickerForCell(aksiok, 2, 9).arguments, QVariantList({QString(), QString()}));

    WizardGrid oneC(captionsOf(MappingGridColumns(2)));
    oneC.addRow({"101.11.1", "1.101.11", "Сотрудники", "Таб.номер"});
    EXPECT_EQ(PickerForCell(oneC, 1, 2).kind, PickerKind::Accounts70);
    const PickerRequest analytic = PickerForCell(oneC, 1, 4);
    EXPECT_EQ(analytic.kind, PickerKind::Analytics);
    EXPECT_EQ(analytic.info, QStringLiteral("Список аналитических признаков комплекса Телнира. "
                                            "Выберите необходимый признак и нажмите кнопку 'ОК'"));
    // Zero means that there is no name column to fill: an analytic is stored in its own cell
    // alone.
    EXPECT_EQ(analytic.nameColumn, 0);
    for (int col : {1, 3, 5})
        EXPECT_EQ(PickerForCell(oneC, 1, col).kind, PickerKind::None) << col;
}

// The picker for a value depends on the analytic named in the cell to its left. That name is
// looked up in recApList, and the code found there selects the list to show.
TEST_F(GridEditingTest, ValuePickerListsByTheAnalyticsCode)
{
    const QStringList captions{"Субсчет 1C",       "[1c]аналитика",      "значение аналитики",
                               "расшифровка",      "аналитика Нолвар",   "значение из Нолвар",
                               "расшифровка"};
    WizardGrid grid(captions);
    // The fourth name is unknown and ends in a space, the fifth is empty. An unknown name still
    // gets a picker, with an empty code and the general dictionary, and its help text shows the
    // name without the space.
    const QStringList analytics{"Таб.номер", "Организация", "Номенклатура", "Неизвестная ", ""};
    for (const QString &name : analytics)
        grid.addRow({"101", "Сотрудники", "5", "", name});

    const struct {
        int row;
        const char *code;
        ValueListKind list;
    } cases[] = {
        {1, "EMP", ValueListKind::Employees},
        {2, "DEP", ValueListKind::Departments},
        {3, "NOMEN", ValueListKind::Dictionary},
        {4, "", ValueListKind::Dictionary},
    };
    for (const auto &c : cases) {
        const PickerRequest request = ValuePickerForCell(grid, c.row, 6, 2);
        EXPECT_EQ(request.kind, PickerKind::DictValue) << c.row;
        EXPECT_EQ(request.analyticCode, QString::fromLatin1(c.code)) << c.row;
        EXPECT_EQ(ValueListFor(request.analyticCode), c.list) << c.row;
        EXPECT_EQ(request.nGridCol2, 2);
        // Two columns share the caption расшифровка, 4 and 7. The name goes to the one right after
        // the value column.
        EXPECT_EQ(request.nameColumn, 7);
    }
    // These two codes are not in the fixture's analytic list, so the choice of list is checked
    // directly.
    EXPECT_EQ(ValueListFor(QStringLiteral("KAU")), ValueListKind::AnalyticalCodes);
    EXPECT_EQ(ValueListFor(QStringLiteral("DEP_ACC")), ValueListKind::DepartmentAccounts);
    EXPECT_EQ(ValuePickerForCell(grid, 1, 6, 2).info,
              QStringLiteral("Справочник Таб.номер комплекса Телнира. Выберите необходимое "
                             "значение и нажмите кнопку 'ОК'"));
    EXPECT_EQ(ValuePickerForCell(grid, 4, 6, 2).info,
              QStringLiteral("Справочник Неизвестная комплекса Телнира. Выберите необходимое "
                             "значение и нажмите кнопку 'ОК'"));
    // No analytic in the cell to the left: no picker.
    EXPECT_EQ(ValuePickerForCell(grid, 5, 6, 2).kind, PickerKind::None);
    // Columns left of the value column and the name column have none.
    for (int col : {1, 2, 3, 4, 5, 7})
        EXPECT_EQ(ValuePickerForCell(grid, 1, col, 2).kind, PickerKind::None) << col;
    // Mode 3: no second result.
    EXPECT_EQ(ValuePickerForCell(grid, 1, 6, 3).nGridCol2, 0);
}

TEST_F(GridEditingTest, CopyDownOfBothModes)
{
    // The last two letters are Cyrillic. The C key types them under the Russian layout, so copying
    // down works without switching the keyboard.
    for (const char16_t key : {u'C', u'c', u'С', u'с'})
        EXPECT_TRUE(IsCopyDownKey(QChar(key)));
    for (const char16_t key : {u'D', u'х', u' '})
        EXPECT_FALSE(IsCopyDownKey(QChar(key)));

    WizardGrid aksiok(captionsOf(MappingGridColumns(1)));
    aksiok.addRow({"1", "a", "b", "c", "1.401.20", "211", "1.302.11", "212", "E1", "Оплата"});
    aksiok.addRow({"2", "d", "e", "f", "", "", "", "", "", ""});
    // The current column is 3, yet columns 5 to 10 are copied as a block to the next row. Columns
    // 1 to 4 of that row stay, as they identify its own source operation.
    CopyDown(aksiok, 1, 1, 3);
    EXPECT_EQ(rowOf(aksiok, 2), QStringList({"2", "d", "e", "f", "1.401.20", "211", "1.302.11",
                                             "212", "E1", "Оплата"}));
    aksiok.setTextMatrix(2, 5, "X");
    // Row 0 holds the headings, so two data rows give Rows() == 3 and row 2 is the last. No row is
    // appended, and the X just set does not travel up to row 1.
    CopyDown(aksiok, 1, 2, 5);  // the last row: nothing
    EXPECT_EQ(aksiok.Rows(), 3);
    EXPECT_EQ(aksiok.TextMatrix(1, 5), "1.401.20");

    WizardGrid oneC(captionsOf(MappingGridColumns(2)));
    oneC.addRow({"1", "", "Сотрудники", "Старая", "Склад", "Ст2"});
    oneC.addRow({"2", "", "Сотрудники", "", "Склад", "Новая"});
    oneC.addRow({"3", "", "Договоры", "", "Склад ", "Ст3"});
    oneC.addRow({"4", "", "Сотрудники", "", "Склад", "Ст4"});
    oneC.addRow({"5", "", "Договоры", "", "Склад", "Ст5"});
    // Mode 2 copies one column to the rows below whose source kind, one column to the left, is the
    // same. Row 3 keeps its value because its kind ends in a space and the comparison is exact.
    // Row 5 is filled although its level 1 kind differs, and filled cells are overwritten. Row 1
    // matches too but lies above.
    CopyDown(oneC, 2, 2, 6);  // level 2 of row 2
    QStringList level2;
    for (int r = 1; r < oneC.Rows(); ++r)
        level2 << oneC.TextMatrix(r, 6);
    EXPECT_EQ(level2, QStringList({"Ст2", "Новая", "Ст3", "Новая", "Новая"}));
    oneC.setTextMatrix(2, 4, "Таб.номер");
    // Level 1 compares column 3 instead: from row 2 only row 4 is also Сотрудники, while rows 3
    // and 5 are Договоры.
    CopyDown(oneC, 2, 2, 4);
    QStringList level1;
    for (int r = 1; r < oneC.Rows(); ++r)
        level1 << oneC.TextMatrix(r, 4);
    EXPECT_EQ(level1, QStringList({"Старая", "Таб.номер", "", "Таб.номер", ""}));

    // Other modes: nothing.
    CopyDown(oneC, 3, 1, 4);
    EXPECT_EQ(oneC.TextMatrix(2, 4), "Таб.номер");
}

// The copy-down key on a key column (or a source column in mode 2) changes
// nothing, so the write-back still finds every row's record; on a mapping
// column it copies down as before.
TEST_F(GridEditingTest, CopyDownActsOnlyOnMappingColumns)
{
    // The two filled results show the different reach of the modes. Mode 2 fills the matching rows
    // below, here row 2 but not the Договоры row, while mode 1 fills just the next row and leaves
    // row 3 empty.
    const struct {
        int mode;
        int col;
        QList<QStringList> after;  // empty: the grid as it was
    } cases[] = {
        {2, 1, {}},  // the account: the key
        {2, 3, {}},  // the 1C kind of level 1: a source value
        {2, 4,
         {{"302.11.1", "1.302.11", "Сотрудники", "Таб.номер", "Склад", ""},
          {"401.20.1", "1.401.20", "Сотрудники", "Таб.номер", "Склад", ""},
          {"201.11.1", "1.201.11", "Договоры", "", "Склад", ""}}},
        {1, 1, {}},  // the operation number: the key
        {1, 5,
         {{"1", "a", "b", "c", "1.401.20", "211", "1.302.11", "212", "E1", "Оплата"},
          {"2", "d", "e", "f", "1.401.20", "211", "1.302.11", "212", "E1", "Оплата"},
          {"3", "g", "h", "i", "", "", "", "", "", ""}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", column " << c.col);
        WizardGrid grid(captionsOf(MappingGridColumns(c.mode)));
        if (c.mode == 2) {
            grid.addRow({"302.11.1", "1.302.11", "Сотрудники", "Таб.номер", "Склад", ""});
            grid.addRow({"401.20.1", "1.401.20", "Сотрудники", "", "Склад", ""});
            grid.addRow({"201.11.1", "1.201.11", "Договоры", "", "Склад", ""});
        } else {
            grid.addRow({"1", "a", "b", "c", "1.401.20", "211", "1.302.11", "212", "E1", "Оплата"});
            grid.addRow({"2", "d", "e", "f", "", "", "", "", "", ""});
            grid.addRow({"3", "g", "h", "i", "", "", "", "", "", ""});
        }
        QList<QStringList> before;
        for (int r = 1; r < grid.Rows(); ++r)
            before << rowOf(grid, r).mid(0, c.after.isEmpty() ? 99 : c.after[0].size());
        CopyDown(grid, c.mode, 1, c.col);
        QList<QStringList> now;
        for (int r = 1; r < grid.Rows(); ++r)
            now << rowOf(grid, r).mid(0, before[0].size());
        EXPECT_EQ(now, c.after.isEmpty() ? before : c.after);
    }
}

// In mode 2 the account is column 2, and level n has its source kind in column 2n + 1 and its
// mapping in 2n + 2, so five levels end at column 12. The loops start at 0, which also shows that
// column 0 is not a mapping column.
TEST_F(GridEditingTest, MappingColumnsOfEachGrid)
{
    WizardGrid oneC(captionsOf(MappingGridColumns(2)));
    WizardGrid aksiok(captionsOf(MappingGridColumns(1)));
    WizardGrid values(captionsOf(ValueGridColumns()));
    QVector<int> oneCMapping, aksiokMapping, valueMapping;
    for (int c = 0; c < oneC.Cols(); ++c) {
        if (IsMappingColumn(oneC, 3, 2, c))
            oneCMapping << c;
    }
    for (int c = 0; c < aksiok.Cols(); ++c) {
        if (IsMappingColumn(aksiok, 3, 1, c))
            aksiokMapping << c;
    }
    for (int c = 0; c < values.Cols(); ++c) {
        if (IsMappingColumn(values, 5, 2, c))
            valueMapping << c;
    }
    EXPECT_EQ(oneCMapping, QVector<int>({2, 4, 6, 8, 10, 12}));
    EXPECT_EQ(aksiokMapping, QVector<int>({5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(valueMapping, QVector<int>({5, 6, 7}));
}

TEST_F(GridEditingTest, ApplyValueChangesTheRowsOfTheSourceValueOrOnlyTheCurrentOne)
{
    WizardGrid grid({"Субсчет 1C", "[1c]аналитика", "значение аналитики", "расшифровка",
                     "аналитика Нолвар", "значение из Нолвар", "расшифровка"});
    grid.addRow({"101", "Сотрудники", "5", "", "Таб.номер", "", ""});
    grid.addRow({"205", "Сотрудники", "5 ", "", "Таб.номер", "", "старое"});
    grid.addRow({"206", "Договоры", "5", "", "Таб.номер", "", ""});
    grid.addRow({"302", "Сотрудники", "5", "", "Таб.номер", "", ""});
    grid.addRow({"303", "Сотрудники", "6", "", "Таб.номер", "", ""});
    // Rows belong together when the source analytic and its value are equal. The account is
    // ignored and so is the trailing space in row 2. Row 3 differs in the analytic and row 5 in
    // the value. The current row is part of the result.
    EXPECT_EQ(ApplyValueRows(grid, 2), QVector<int>({1, 2, 4}));

    WizardGrid all = grid;
    // Option 1 writes to the whole group and returns the number of rows changed. Working on a copy
    // keeps grid as the baseline for the rows that must stay the same.
    EXPECT_EQ(ApplyValueOption(all, 2, 6, 1, "T-05", "Иванов"), 3);
    for (int r : {1, 2, 4}) {
        EXPECT_EQ(all.TextMatrix(r, 6), "T-05") << r;
        EXPECT_EQ(all.TextMatrix(r, 7), "Иванов") << r;
    }
    for (int r : {3, 5})
        EXPECT_EQ(rowOf(all, r), rowOf(grid, r)) << r;

    // An empty name keeps the names there.
    WizardGrid noName = grid;
    EXPECT_EQ(ApplyValueOption(noName, 1, 6, 1, "T-05", ""), 3);
    EXPECT_EQ(noName.TextMatrix(2, 7), "старое");

    WizardGrid one = grid;
    // Option 2 changes the current row alone, although rows 1 and 4 have the same source value.
    EXPECT_EQ(ApplyValueOption(one, 2, 6, 2, "T-05", "Иванов"), 1);
    for (int r = 1; r < one.Rows(); ++r) {
        QStringList expected = rowOf(grid, r);
        if (r == 2) {
            // Index 5 is grid column 6, the value, and index 6 is column 7, its name.
            expected[5] = "T-05";
            expected[6] = "Иванов";
        }
        EXPECT_EQ(rowOf(one, r), expected) << r;
    }

    WizardGrid none = grid;
    // Option 0 writes nothing and reports zero rows.
    EXPECT_EQ(ApplyValueOption(none, 2, 6, 0, "T-05", "Иванов"), 0);
    for (int r = 1; r < none.Rows(); ++r)
        EXPECT_EQ(rowOf(none, r), rowOf(grid, r));
}

}  // namespace
