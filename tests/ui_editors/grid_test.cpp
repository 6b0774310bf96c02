// The mapping grid: the cell editor over columns 1 to 3, the output toggle with
// the SQL command, the marks and the clear commands.
#include "editorfixture.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

namespace {

// Drives the editor's click, commit and menu handlers directly and compares what they leave in the
// object's properties with what the grid shows. A test first prepares its object and sets mappings
// on it, then calls open(), because the editor is built from the object as it stands at that
// moment. Handler calls follow in the order a user would cause them: a click on a cell, then text
// in the combo, then the loss of focus that commits it. A question the editor is going to ask is
// scripted before the action that raises it, and the fixture's TearDown verifies the script.
QStringList itemsOf(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    return items;
}

// Looks the action up by object name, so the tests do not depend on the Russian captions.
// findChild returns null for an unknown name, and callers use the result at once, so the name
// passed in has to exist in the menu.
QAction *menuItem(QMenu *menu, const char *name)
{
    return menu->findChild<QAction *>(QLatin1String(name));
}

}  // namespace

// Helpers that count rows as the editor does: row 1 is the first field and column 0 holds its
// caption, so (2, 1) is the source field of the second field. They go through the fixture's editor
// pointer, which is empty until open() has run.
class GridTest : public EditorTest {
protected:
    // Types text into cell (row, col) through the cell editor and commits it.
    void edit(int row, int col, const QString &text)
    {
        // The click has to come first, because it opens the combo for this cell; the text set next
        // would otherwise belong to no cell.
        editor->gridQuery_Click(row, col);
        // isHidden() is used because the window is normally not shown in these tests, and
        // isVisible() is false for every child of an unshown window. A failed ASSERT here leaves
        // only this helper; the calling test goes on.
        ASSERT_FALSE(editor->cmbExpression()->isHidden());
        editor->cmbExpression()->setEditText(text);
        editor->cmbExpression_LostFocus();
    }
    QString cell(int row, int col) const { return editor->gridModel().TextMatrix(row, col); }
    // The widget counts data rows from 0 and keeps its headers apart, hence the shift: shown(2, 1)
    // reads item(1, 1). The row must lie between 1 and the number of fields, as item() returns
    // null outside the table.
    QString shown(int row, int col) const { return editor->gridQuery()->item(row - 1, col)->text(); }
};

// Field 1 is fully mapped while fields 2 and 3 have only captions, so one grid shows both states.
TEST_F(GridTest, ShowsTheFieldsWithTheirMappings)
{
    cIObject &obj = twoTableObject();
    obj.setObjectProperty(1, pcSourceFName, QStringLiteral("TAB"));
    obj.setObjectProperty(1, pcSourceTName, QStringLiteral("EMP"));
    obj.setObjectProperty(1, pcDestFType, QStringLiteral("adInteger"));
    obj.setObjectProperty(1, pcVisible, true);
    obj.setObjectProperty(1, pcPriznak, int(prPK));
    open();
    QTableWidget *grid = editor->gridQuery();
    ASSERT_EQ(grid->rowCount(), 3);
    QStringList headers;
    for (int c = 0; c < grid->columnCount(); ++c)
        headers.append(grid->horizontalHeaderItem(c)->text());
    EXPECT_EQ(headers, (QStringList{"", "Поле источника", "Источник", "Тип", "Вывод на экран",
                                    "Признак"}));
    EXPECT_EQ(shown(1, 0), QStringLiteral("Табельный номер"));
    EXPECT_EQ(shown(1, 1), QStringLiteral("TAB"));
    EXPECT_EQ(shown(1, 2), QStringLiteral("EMP"));
    EXPECT_EQ(shown(1, 3), QStringLiteral("adInteger"));
    // The output column's state is read from Qt::UserRole and not from the cell text: CHECK2 for
    // the visible field 1, UNCHECK for field 2.
    EXPECT_EQ(grid->item(0, 4)->data(Qt::UserRole).toString(), QStringLiteral("CHECK2"));
    EXPECT_EQ(grid->item(1, 4)->data(Qt::UserRole).toString(), QStringLiteral("UNCHECK"));
    EXPECT_EQ(shown(1, 5), QStringLiteral("<PK>"));
    EXPECT_EQ(grid->item(0, 5)->foreground().color(), QColor(0, 0, 0x80));
    // At 15 twips to the pixel, 2300 / 15 = 153.3 and 2000 / 15 = 133.3; the whole part is
    // expected.
    EXPECT_EQ(grid->columnWidth(0), 153);  // 2300 twips
    EXPECT_EQ(grid->columnWidth(1), 133);  // 2000 twips
    EXPECT_TRUE(editor->toolButton("SQL")->isEnabled());
}

// Works on row 2 in a fixed order, since later lists depend on earlier commits: the source table
// chosen in column 2 decides which fields column 1 offers.
TEST_F(GridTest, CellEditorListsByColumn)
{
    cIObject &obj = twoTableObject();
    open();
    // Column 1 with an empty source: an empty list; the typed expression is stored trimmed.
    edit(2, 1, QStringLiteral("  FIO + ' ' "));
    // Only the outer blanks are cut; the one between the quotes is part of the expression and
    // stays.
    EXPECT_EQ(obj.ObjectProperty(2, pcSourceFName).toString(), QStringLiteral("FIO + ' '"));
    EXPECT_EQ(shown(2, 1), QStringLiteral("FIO + ' '"));

    editor->gridQuery_Click(2, 2);
    EXPECT_EQ(itemsOf(editor->cmbExpression()), (QStringList{"EMP", "DEPT"}));
    editor->cmbExpression()->setEditText(QStringLiteral("EMP"));
    editor->cmbExpression_LostFocus();
    EXPECT_EQ(obj.ObjectProperty(2, pcSourceTName).toString(), QStringLiteral("EMP"));

    editor->gridQuery_Click(2, 1);
    // Row 2 now names EMP, so its fields are offered in table order. The stored expression is not
    // one of them and must still appear as the combo's text.
    EXPECT_EQ(itemsOf(editor->cmbExpression()), (QStringList{"TAB", "FIO", "DEP"}));
    EXPECT_EQ(editor->cmbExpression()->currentText(), QStringLiteral("FIO + ' '"));
    editor->cmbExpression_LostFocus();

    editor->gridQuery_Click(2, 3);
    EXPECT_EQ(itemsOf(editor->cmbExpression()),
              (QStringList{"adChar", "adCurrency", "adDBDate", "adDate", "adBoolean", "adDouble",
                           "adNumeric", "adLongVarBinary", "adInteger", "adLongVarChar"}));
    editor->cmbExpression()->setEditText(QStringLiteral("adChar"));
    editor->cmbExpression_LostFocus();
    EXPECT_EQ(obj.ObjectProperty(2, pcDestFType).toString(), QStringLiteral("adChar"));

    // The type editor does not open on an unmapped row.
    editor->gridQuery_Click(3, 3);
    EXPECT_TRUE(editor->cmbExpression()->isHidden());
}

// Asks the same question twice about field 1, answered No and then Yes, to show that a refusal
// restores the cell and a consent clears the mapping.
TEST_F(GridTest, EmptyingTheSourceColumnAsksBeforeClearing)
{
    cIObject &obj = twoTableObject();
    for (qint16 f : {1, 2}) {
        obj.setObjectProperty(f, pcSourceFName, QStringLiteral("TAB"));
        obj.setObjectProperty(f, pcSourceTName, QStringLiteral("EMP"));
        obj.setObjectProperty(f, pcDestFType, QStringLiteral("adInteger"));
        obj.setObjectProperty(f, pcVisible, true);
        // Each field gets its own code and link, C1 and 101 for field 1, so the later check can
        // tell kept values from defaults.
        obj.setObjectProperty(f, pcCode, QStringLiteral("C%1").arg(f));
        obj.setObjectProperty(f, pcLink, 100 + f);
    }
    obj.setObjectProperty(1, pcPriznak, int(prCode));
    open();
    prompt.expect({"Очистить сопоставление для поля 'Табельный номер'", "Сопоствление полей",
                   PromptIcon::Question, PromptButtons::YesNo},
                  PromptAnswer::No);
    // Blanks count as empty, because the text is trimmed on commit; this raises the same question
    // as the empty string below.
    edit(1, 1, QStringLiteral("  "));
    EXPECT_EQ(obj.ObjectProperty(1, pcSourceFName).toString(), QStringLiteral("TAB"));
    EXPECT_EQ(shown(1, 1), QStringLiteral("TAB"));

    prompt.expect({"Очистить сопоставление для поля 'Табельный номер'", "Сопоствление полей",
                   PromptIcon::Question, PromptButtons::YesNo},
                  PromptAnswer::Yes);
    edit(1, 1, QString());
    const DestFieldRec &field = obj.field(1);
    EXPECT_EQ(field.SOURCE_FNAME, QString());
    EXPECT_EQ(field.SOURCE_TNAME, QString());
    EXPECT_EQ(field.DEST_FTYPE, QString());
    EXPECT_FALSE(field.VISIBLE);
    EXPECT_EQ(field.PRIZNAK, prNone);
    // Code and link do not belong to the mapping, so they outlive the clearing of source, type,
    // output and mark.
    EXPECT_EQ(field.CODE, QStringLiteral("C1"));
    EXPECT_EQ(field.LINK, 101);
    EXPECT_EQ(shown(1, 1), QString());
}

// Row 1 has a source field and a table, row 2 only a table. Both lose the table without a
// question, but only row 1 loses its mark.
TEST_F(GridTest, EmptyingTheSourceTableResetsTheMarkOfAMappedRowOnly)
{
    cIObject &obj = twoTableObject();
    obj.setObjectProperty(1, pcSourceFName, QStringLiteral("TAB"));
    obj.setObjectProperty(1, pcSourceTName, QStringLiteral("EMP"));
    obj.setObjectProperty(1, pcPriznak, int(prCode));
    obj.setObjectProperty(2, pcSourceTName, QStringLiteral("EMP"));
    obj.setObjectProperty(2, pcPriznak, int(prName));
    open();
    edit(1, 2, QString());
    EXPECT_EQ(obj.ObjectProperty(1, pcSourceTName).toString(), QString());
    EXPECT_EQ(obj.ObjectProperty(1, pcPriznak).toInt(), prNone);
    EXPECT_TRUE(editor->btnApply()->isEnabled());
    edit(2, 2, QString());
    EXPECT_EQ(obj.ObjectProperty(2, pcSourceTName).toString(), QString());
    EXPECT_EQ(obj.ObjectProperty(2, pcPriznak).toInt(), prName);
}

TEST_F(GridTest, OutputToggleSwitchesTheSqlCommand)
{
    cIObject &obj = twoTableObject();
    obj.setObjectProperty(1, pcSourceFName, QStringLiteral("TAB"));
    obj.setObjectProperty(1, pcSourceTName, QStringLiteral("EMP"));
    open();
    // A mapping alone is not enough for the SQL command: field 1 has a source but its output is
    // still off.
    EXPECT_FALSE(editor->toolButton("SQL")->isEnabled());
    // Column 4 reacts to the click itself, with no cell editor and no commit step.
    editor->gridQuery_Click(1, 4);
    EXPECT_TRUE(obj.ObjectProperty(1, pcVisible).toBool());
    EXPECT_EQ(editor->gridQuery()->item(0, 4)->data(Qt::UserRole).toString(), QStringLiteral("CHECK2"));
    EXPECT_TRUE(editor->toolButton("SQL")->isEnabled());
    EXPECT_TRUE(editor->btnApply()->isEnabled());
    editor->gridQuery_Click(1, 4);
    EXPECT_FALSE(obj.ObjectProperty(1, pcVisible).toBool());
    // Field 1 was the only one with output on, so switching it off takes the command away again.
    EXPECT_FALSE(editor->toolButton("SQL")->isEnabled());
    // An unmapped row ignores the toggle.
    editor->gridQuery_Click(2, 4);
    EXPECT_FALSE(obj.ObjectProperty(2, pcVisible).toBool());
}

TEST_F(GridTest, MarksFollowTheObjectsRules)
{
    cIObject &obj = twoTableObject();
    for (qint16 f : {1, 2}) {
        // Row 3 is left unmapped on purpose; a later step tries to mark it.
        obj.setObjectProperty(f, pcSourceFName, QStringLiteral("F%1").arg(f));
        obj.setObjectProperty(f, pcSourceTName, QStringLiteral("EMP"));
    }
    open();
    QMenu *menu = editor->mnuTable();
    QStringList captions;
    // A separator is written as "-", so that the comparison covers the grouping of the menu too.
    for (QAction *action : menu->actions())
        captions.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(captions, (QStringList{"Поле 'Код' (CODE)", "Поле 'Наименование' (NAME)",
                                     "Первичный ключ (PK)", "Внешний ключ (FK)",
                                     "Код объекта Телнира", "-", "Сбросить признак", "-",
                                     "Очистить свойство"}));
    // Each step starts from the marks the step before it left, so the order matters. <NAME> exists
    // once and moves from row 1 to row 2; <FK> joins an existing <PK>, and mnuKeyAdd then brings
    // the row back to <PK> alone. Item names are no guide to the mark: mnuBase gives <NAME>,
    // mnuPrmaryKey gives <CODE>.
    const struct {
        int row;
        const char *item;
        QStringList marks;  // column 5 of rows 1..3 afterwards
    } steps[] = {
        {1, "mnuBase", {"<NAME>", "", ""}},
        {2, "mnuBase", {"", "<NAME>", ""}},
        {1, "mnuKeyAdd", {"<PK>", "<NAME>", ""}},
        {1, "mnuExternalKey", {"<PK><FK>", "<NAME>", ""}},
        {1, "mnuKeyAdd", {"<PK>", "<NAME>", ""}},
        {2, "mnuSObjects", {"<PK>", "<OBJECT>", ""}},
        {2, "mnuPrmaryKey", {"<PK>", "<CODE>", ""}},
        {3, "mnuBase", {"<PK>", "<CODE>", ""}},  // unmapped row: nothing set
        {1, "mnuNoPriznak", {"", "<CODE>", ""}},
    };
    for (const auto &step : steps) {
        // The menu commands act on the row clicked last. Column 0 has no cell editor, so the click
        // only selects.
        editor->gridQuery_Click(step.row, 0);
        menuItem(menu, step.item)->trigger();
        EXPECT_EQ((QStringList{shown(1, 5), shown(2, 5), shown(3, 5)}), step.marks)
            << step.row << ' ' << step.item;
    }
    EXPECT_TRUE(editor->btnApply()->isEnabled());
}

// Unlike emptying column 1 by hand, the menu command clears without a question, so none is
// scripted.
TEST_F(GridTest, ClearCommandKeepsCodeAndLinkAndSwitchesSqlOff)
{
    cIObject &obj = twoTableObject();
    obj.setObjectProperty(1, pcSourceFName, QStringLiteral("TAB"));
    obj.setObjectProperty(1, pcSourceTName, QStringLiteral("EMP"));
    obj.setObjectProperty(1, pcVisible, true);
    obj.setObjectProperty(1, pcCode, QStringLiteral("TABN"));
    open();
    EXPECT_TRUE(editor->toolButton("SQL")->isEnabled());
    editor->gridQuery_Click(1, 0);
    menuItem(editor->mnuTable(), "mnuClear")->trigger();
    EXPECT_EQ(obj.ObjectProperty(1, pcSourceFName).toString(), QString());
    EXPECT_EQ(obj.ObjectProperty(1, pcCode).toString(), QStringLiteral("TABN"));
    EXPECT_FALSE(editor->toolButton("SQL")->isEnabled());
    EXPECT_FALSE(editor->btnApply()->isEnabled());  // clearing does not mark the editor changed
}

TEST_F(GridTest, ScrollingTheGridCommitsTheEdit)
{
    cIObject &obj = twoTableObject();
    // Sixty fields make the grid taller than the 500 pixel window. With the three usual fields
    // there might be nothing to scroll, and the commit would never be triggered.
    setFields(obj, QStringList(60, QStringLiteral("Поле")));
    open();
    editor->resize(700, 500);
    editor->show();
    editor->tbsOptions()->setCurrentIndex(1);
    editor->gridQuery_Click(1, 1);
    editor->cmbExpression()->setEditText(QStringLiteral("TAB"));
    editor->gridQuery()->scrollToBottom();
    // isVisible() means something here because the window is shown and its sources page is
    // selected; in an unshown window it would be false anyway.
    EXPECT_FALSE(editor->cmbExpression()->isVisible());
    EXPECT_EQ(obj.ObjectProperty(1, pcSourceFName).toString(), QStringLiteral("TAB"));
}
