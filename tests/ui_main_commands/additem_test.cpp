// frmAddItem in its three modes.
#include "commandsfixture.h"

#include "schema/ciobject.h"
#include "schema/shemaload.h"
#include "ui/main/diagramdialogs.h"
#include "ui/main/frmshema.h"

#include <QApplication>
#include <QTest>

// Runs the add dialog in its three modes: objects not yet on the diagram, schemas stored in the
// open file, and foreign keys of one object. A test first fills the shared schema or the schema
// file, then open() loads the dialog for a mode, and the test picks rows and clicks buttons as a
// user would. Mode 1 hands its result to the diagram adder and stays open, while modes 2 and 3
// leave theirs in chosen(). Prompts raised during loading have to be queued before open().
class AddItemTest : public CommandsTest {
protected:
    // Loads the dialog without showing it; a test that needs focus or key presses calls show()
    // itself. Both numbers are narrowed to 16 bits, so value has to fit that range.
    frmAddItem &open(int mode, qint32 value = 0)
    {
        form();
        frmAddItem &dialog = frmAddItem::instance(&form());
        dialog.FormLoad({static_cast<qint16>(mode), static_cast<qint16>(value)});
        return dialog;
    }

    // Keeps the list order, so comparing the result checks the sorting as well as the content.
    static QStringList rows(const frmAddItem &dialog)
    {
        QStringList texts;
        for (int i = 0; i < dialog.List1()->count(); ++i)
            texts << dialog.List1()->item(i)->text();
        return texts;
    }

    static void select(frmAddItem &dialog, int row)
    {
        dialog.List1()->setCurrentRow(row);
    }

    void addObjects(const QStringList &names)
    {
        form();  // the window installs its own diagram adder when it is made
        for (const QString &name : names)
            AddObject(name, state::schema().objectList(), 1, kLocationLocal);
    }
};

TEST_F(AddItemTest, ModeOneListsObjectsOffTheDiagramAndAddsThemOneByOne)
{
    addObjects({QStringLiteral("А"), QStringLiteral("Б"), QStringLiteral("В")});
    AddObject(QStringLiteral("Внешний"), state::schema().objectList(), 0, kLocationExternal);
    // Objects count from 1, so this is "Б", which is then missing from the list. The external
    // object added above is listed like the local ones.
    state::schema().object(2).setInDiagramma(true);

    QList<qint16> added;
    // Set after addObjects() has made the window, which would otherwise replace it with its own
    // adder. Marking the object as on the diagram is part of the adder's work here.
    frmAddItem::setDiagramAdder([&added](qint16 &index) {
        added << index;
        state::schema().object(index).setInDiagramma(true);
    });
    frmAddItem &dialog = open(1);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Добавление объекта"));
    EXPECT_EQ(dialog.lblInfo()->text(),
              QStringLiteral("Выберите необходимый объект импортирования и нажмите кнопку Добавить"));
    EXPECT_EQ(dialog.btnAdd()->text(), QStringLiteral("Добавить"));
    // isHidden() tells whether the button itself was hidden. isVisible() would be false in every
    // mode, because the dialog is not shown.
    EXPECT_TRUE(dialog.btnRemove()->isHidden());
    EXPECT_EQ(rows(dialog), (QStringList{QStringLiteral("А"), QStringLiteral("В"),
                                         QStringLiteral("Внешний")}));

    // A marker that is neither Accepted (1) nor Rejected (0). If it is still there at the end, no
    // click has closed the dialog.
    dialog.setResult(-1);
    dialog.List1()->clearSelection();
    dialog.List1()->setCurrentRow(-1);
    dialog.btnAdd()->click();  // nothing selected: nothing happens
    EXPECT_TRUE(added.isEmpty());

    // Row 1 is "В", object 3. Once it is gone, row 0 is still "А", object 1, so the adder gets 3
    // and then 1: object numbers, not rows.
    select(dialog, 1);
    dialog.btnAdd()->click();
    select(dialog, 0);
    dialog.btnAdd()->click();
    EXPECT_EQ(added, (QList<qint16>{3, 1}));
    EXPECT_EQ(rows(dialog), QStringList{QStringLiteral("Внешний")});
    EXPECT_EQ(dialog.result(), -1);  // stays open
    dialog.List1_DblClick();         // no effect in mode 1
    EXPECT_EQ(added.size(), 2);
    // The lambda refers to the local list added, so it must not stay installed after the test.
    frmAddItem::setDiagramAdder(nullptr);
}

TEST_F(AddItemTest, ModeOnePutsTheObjectOnTheOpenDiagram)
{
    addObjects({QStringLiteral("Подразделения"), QStringLiteral("Должности")});
    form().show();
    frmShema *diagram = frmShema::showDiagram(&form());
    ASSERT_NE(diagram, nullptr);
    ASSERT_TRUE(bool(diagramDialogs().showAddItem));
    // The check below is for one box more than this, whatever the diagram held at the start.
    const int boxes = diagram->boxIndices().size();

    // Given before mnuAdd_Click(), which opens the dialog. Row 1 is "Должности", object 2, and the
    // list loses a row as soon as it is added.
    onDialog<frmAddItem>([](frmAddItem &dialog) {
        ASSERT_EQ(dialog.List1()->count(), 2);
        dialog.List1()->setCurrentRow(1);
        dialog.btnAdd()->click();
        EXPECT_EQ(dialog.List1()->count(), 1);
        dialog.btnCancel()->click();
    });
    diagram->mnuAdd_Click();
    EXPECT_EQ(diagram->boxIndices().size(), boxes + 1);
    EXPECT_TRUE(state::schema().object(2).InDiagramma());
    EXPECT_FALSE(state::schema().object(1).InDiagramma());
    diagram->close();
}

TEST_F(AddItemTest, ModeTwoChoosesOrDeletesASchemaOfTheFile)
{
    const QString file = path(QStringLiteral("f.mdb"));
    // Saved out of alphabetical order, so that the list can be seen to sort by name.
    createAndSave(QStringLiteral("Бета"), file);
    createAndSave(QStringLiteral("Альфа"), file);
    createAndSave(QStringLiteral("Гамма"), file);

    frmAddItem &dialog = open(2, 77);
    // The number passed to open() must not turn up as a choice.
    EXPECT_FALSE(dialog.chosen());
    EXPECT_FALSE(dialog.btnRemove()->isHidden());
    ASSERT_EQ(rows(dialog), (QStringList{QStringLiteral("Альфа"), QStringLiteral("Бета"),
                                         QStringLiteral("Гамма")}));

    // Closing without a choice gives 0; the main button without a row does nothing.
    dialog.List1()->setCurrentRow(-1);
    dialog.btnAdd()->click();
    dialog.btnCancel()->click();
    EXPECT_FALSE(dialog.chosen());

    const platform::PromptRequest removeBeta{
        QStringLiteral("Удалить схему конвертирования 'Бета'"),
        QStringLiteral("Подтверждение команды"), PromptIcon::Question, PromptButtons::YesNo};
    select(dialog, 1);
    prompt.expect(removeBeta, PromptAnswer::No);
    dialog.btnRemove()->click();
    EXPECT_EQ(rows(dialog).size(), 3);
    // Selected anew, so that the second try is sure to aim at "Бета" whatever the refused delete
    // did to the selection.
    select(dialog, 1);
    prompt.expect(removeBeta, PromptAnswer::Yes);
    dialog.btnRemove()->click();
    EXPECT_EQ(rows(dialog), (QStringList{QStringLiteral("Альфа"), QStringLiteral("Гамма")}));

    // Row 1 is now "Гамма", which moved up when "Бета" was deleted.
    select(dialog, 1);
    dialog.btnAdd()->click();
    // No choice becomes 0 and fails the next check. Loading by this id then proves that it belongs
    // to the selected row.
    const qint32 id = dialog.chosen().value_or(0);
    EXPECT_NE(id, 0);
    EXPECT_TRUE(LoadSchemaById(id));
    EXPECT_EQ(state::schema().strShemaName, QStringLiteral("Гамма"));
}

// The first schema stands selected, so Enter opens it; also after a delete.
TEST_F(AddItemTest, ModeTwoPreselectsTheFirstSchemaForEnter)
{
    const QString file = path(QStringLiteral("f.mdb"));
    createAndSave(QStringLiteral("Бета"), file);
    createAndSave(QStringLiteral("Альфа"), file);

    frmAddItem &dialog = open(2);
    dialog.show();
    // There is no focus widget until a window of the program is active, and the key press below
    // needs one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(dialog.List1()->currentRow(), 0);
    EXPECT_TRUE(dialog.List1()->currentItem()->isSelected());
    // The schema id travels with the list item, so it does not depend on the row position.
    const qint32 alpha = dialog.List1()->item(0)->data(Qt::UserRole).toInt();
    // Sent to whichever widget has the focus, without clicking the list first, as for a user who
    // just presses Enter.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(dialog.chosen(), alpha);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    prompt.expectAny(PromptAnswer::Yes);
    dialog.btnRemove()->click();  // deletes "Альфа"
    ASSERT_EQ(rows(dialog), QStringList{QStringLiteral("Бета")});
    // The selection has to be set again after the delete, or Enter would have nothing to open.
    EXPECT_EQ(dialog.List1()->currentRow(), 0);
    EXPECT_TRUE(dialog.List1()->currentItem()->isSelected());
    dialog.hide();
}

TEST_F(AddItemTest, ModeTwoWithoutASchemaFileSaysSo)
{
    // Drops the connection to the schema file, so mode 2 has nothing to read. The message comes up
    // while the dialog loads, and the list stays empty.
    state::connections().cnnShema.reset();
    prompt.expect({QStringLiteral("Сбой при открытии файла. \nВозможно файл не предназначен для "
                                  "хранения схемы конвертирования"),
                   QStringLiteral("Открытие схемы"), PromptIcon::Critical, PromptButtons::Ok},
                  PromptAnswer::Ok);
    frmAddItem &dialog = open(2);
    EXPECT_EQ(dialog.List1()->count(), 0);
}

TEST_F(AddItemTest, ModeThreeListsForeignKeysOnly)
{
    addObjects({QStringLiteral("Сотрудники"), QStringLiteral("Пусто")});
    cIObject &object = state::schema().object(1);
    // Just the two prFK fields should be listed. "Ключ" with prPKFK is left out, like the plain
    // fields.
    const QList<QPair<QString, int>> fields = {
        {QStringLiteral("Код"), prCode},     {QStringLiteral("Отдел"), prFK},
        {QStringLiteral("Ключ"), prPKFK},    {QStringLiteral("Должность"), prFK},
        {QStringLiteral("Имя"), prName}};
    object.setPropertyCount(static_cast<qint16>(fields.size()));
    // Properties count from 1 and the list from 0, hence fields[i - 1]. The property count is set
    // first, so that the indexes exist.
    for (qint16 i = 1; i <= fields.size(); ++i) {
        object.setObjectProperty(i, pcDestFName, fields[i - 1].first);
        object.setObjectProperty(i, pcPriznak, fields[i - 1].second);
    }

    frmAddItem &dialog = open(3, 1);
    EXPECT_FALSE(dialog.chosen());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Создание связи между объектами"));
    EXPECT_EQ(dialog.lblInfo()->text(),
              QStringLiteral("Укажите внешний ключ объекта 'Сотрудники', по которому будет "
                             "организована связь и нажмите кнопку Выбрать"));
    EXPECT_EQ(dialog.btnAdd()->text(), QStringLiteral("Выбрать"));
    EXPECT_TRUE(dialog.btnRemove()->isHidden());
    EXPECT_EQ(rows(dialog), (QStringList{QStringLiteral("Отдел"), QStringLiteral("Должность")}));
    select(dialog, 1);
    dialog.List1_DblClick();  // no effect in mode 3
    EXPECT_FALSE(dialog.chosen());
    dialog.btnAdd()->click();
    // "Должность" is row 1 of the list but the fourth field of the object; the dialog returns the
    // field number.
    EXPECT_EQ(dialog.chosen(), 4);

    frmAddItem &empty = open(3, 2);
    EXPECT_EQ(empty.List1()->count(), 0);
    empty.btnCancel()->click();
    EXPECT_FALSE(empty.chosen());

    prompt.expect({QStringLiteral("Сбой в функции LoadFKey(): Subscript out of range"), QString(),
                   PromptIcon::None, PromptButtons::Ok},
                  PromptAnswer::Ok);
    // There are just two objects, so 9 is out of range. The error is reported in a message and
    // does not leave open() as an exception.
    open(3, 9);
}
