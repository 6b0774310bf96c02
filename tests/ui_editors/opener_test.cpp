// The destination-item button (through the chooser hook) and the editor's
// one-instance opener used by the diagram.
#include "editorfixture.h"

#include "ui/main/diagramdialogs.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {

// A chooser that binds an item with the given fields to the editor's object
// (or picks nothing), as SetDestItem does: the fields come without mappings.
std::function<std::optional<frmAddObject::Result>(QWidget *)> chooserPicking(QString item,
                                                                            QStringList fields,
                                                                            int link = 0)
{
    // Captures by value, because the editor calls the function after chooserPicking has returned
    // and its parameters are gone.
    return [item, fields, link](QWidget *owner) -> std::optional<frmAddObject::Result> {
        auto *editor = qobject_cast<frmProp *>(owner);
        EXPECT_NE(editor, nullptr);
        // EXPECT_NE only records a failure and goes on, so the null test is repeated here before
        // the pointer is used.
        if (item.isEmpty() || !editor)
            return std::nullopt;
        cIObject &obj = editor->editObject();
        obj.setDestProperty(pcDestName, item);
        obj.setDestProperty(pcDestLink, link);
        obj.setPropertyCount(static_cast<qint16>(fields.size()));
        for (int i = 0; i < fields.size(); ++i)
            obj.setObjectProperty(static_cast<qint16>(i + 1), pcDestFName, fields[i]);
        // The result is empty even after a pick; the editor has to learn of it from the object's
        // name, link and fields.
        return std::nullopt;
    };
}

}  // namespace

// Covers hooks that outlive a single test: the item chooser, the diagram's showProp and the editor
// returned by instance(). What one test installs has to be undone before the next begins.
class OpenerTest : public EditorTest {
protected:
    // The hooks are cleared first, so nothing can open an editor during clean-up. The fixture's
    // own editor goes next, and then whatever instance() still returns; deleting null does
    // nothing. The base version runs last: its reset finds an empty pointer, and it verifies the
    // prompts once all editors are gone.
    void TearDown() override
    {
        frmProp::destItemChooser() = nullptr;
        diagramDialogs().showProp = nullptr;
        editor.reset();
        delete frmProp::instance();  // the diagram's modeless editor
        EditorTest::TearDown();
    }
};

TEST_F(OpenerTest, ChoosingTheDestinationItemRefillsTheGrid)
{
    // Mode 1 is a new object. It has no sources and no destination fields yet, so the grid can
    // only be filled by choosing an item.
    addObject(QStringLiteral("Новый объект"), 0, 1);
    frmProp &dialog = open();
    // No item picked: every source command stays off.
    frmProp::destItemChooser() = chooserPicking(QString(), {});
    dialog.btnDestItem_Click();
    EXPECT_FALSE(dialog.toolButton("Add")->isEnabled());

    frmProp::destItemChooser() = chooserPicking(QStringLiteral("Должности"),
                                                {QStringLiteral("Код"), QStringLiteral("Имя")});
    dialog.btnDestItem_Click();
    EXPECT_EQ(dialog.fldItemName()->text(), QStringLiteral("Должности"));
    EXPECT_EQ(dialog.gridQuery()->rowCount(), 2);
    EXPECT_EQ(dialog.gridQuery()->item(1, 0)->text(), QStringLiteral("Имя"));
    // A destination item is what makes adding sources possible. Property stays off, since there is
    // still no source to show.
    EXPECT_TRUE(dialog.toolButton("Add")->isEnabled());
    EXPECT_TRUE(dialog.mnuAddSource()->isEnabled());
    EXPECT_FALSE(dialog.toolButton("Property")->isEnabled());
    EXPECT_FALSE(dialog.btnApply()->isEnabled());  // the changed state is not touched
}

TEST_F(OpenerTest, AnExistingObjectKeepsItsGridWhenTheItemIsUnchanged)
{
    cIObject &obj = twoTableObject();
    frmProp &dialog = open();
    // The chooser closes without a pick: same item name, nothing happens.
    frmProp::destItemChooser() = chooserPicking(QString(), {});
    dialog.btnDestItem_Click();
    // The three fields come from twoTableObject; neither the grid nor the object may be emptied by
    // a chooser that picked nothing.
    EXPECT_EQ(dialog.gridQuery()->rowCount(), 3);
    EXPECT_EQ(obj.PropertyCount(), 3);
}

TEST_F(OpenerTest, PickingTheSameItemAgainKeepsTheMappings)
{
    cIObject &obj = twoTableObject();
    // The link has to equal the one passed to the chooser below, 7, because an item is recognised
    // by both name and link.
    obj.setDestProperty(pcDestLink, 7);
    obj.setObjectProperty(1, pcSourceFName, QStringLiteral("TAB"));
    obj.setObjectProperty(1, pcSourceTName, QStringLiteral("EMP"));
    obj.setObjectProperty(3, pcSourceFName, QStringLiteral("NAME"));
    obj.setObjectProperty(3, pcSourceTName, QStringLiteral("DEPT"));
    frmProp &dialog = open();
    const QStringList fields = {QStringLiteral("Табельный номер"), QStringLiteral("ФИО"),
                                QStringLiteral("Отдел")};
    // The chooser writes the same name, link and captions back into the object, as picking the
    // same item again would; the mappings set above must survive that.
    frmProp::destItemChooser() = chooserPicking(QStringLiteral("Сотрудники"), fields, 7);
    dialog.btnDestItem_Click();
    ASSERT_EQ(obj.PropertyCount(), 3);
    EXPECT_EQ(obj.ObjectProperty(1, pcSourceFName), QStringLiteral("TAB"));
    EXPECT_EQ(obj.ObjectProperty(3, pcSourceTName), QStringLiteral("DEPT"));
    ASSERT_EQ(dialog.gridQuery()->rowCount(), 3);
    EXPECT_EQ(dialog.gridQuery()->item(0, 1)->text(), QStringLiteral("TAB"));
    EXPECT_EQ(dialog.gridQuery()->item(2, 1)->text(), QStringLiteral("NAME"));
}

TEST_F(OpenerTest, PickingAnotherItemShowsExactlyItsFields)
{
    // Another item by its link, also when its name is the same, and with fewer fields.
    const struct {
        const char *name;
        // The object starts with link 7. The first pick keeps the name but brings link 8, the
        // second keeps the link but brings another name, so each difference alone has to count as
        // another item.
        int link;
    } picks[] = {{"Сотрудники", 8}, {"Подразделения", 7}};
    for (const auto &pick : picks) {
        SCOPED_TRACE(pick.name);
        // Each pass adds an object of its own and makes it current, so the second pick does not
        // start from the result of the first.
        cIObject &obj = twoTableObject();
        obj.setDestProperty(pcDestLink, 7);
        obj.setObjectProperty(1, pcSourceFName, QStringLiteral("TAB"));
        obj.setObjectProperty(1, pcSourceTName, QStringLiteral("EMP"));
        // open() builds the new editor before the assignment destroys the one from the previous
        // pass, so for a moment two exist.
        frmProp &dialog = open();
        frmProp::destItemChooser() = chooserPicking(QString::fromUtf8(pick.name),
                                                    {QStringLiteral("Код")}, pick.link);
        dialog.btnDestItem_Click();
        ASSERT_EQ(obj.PropertyCount(), 1);
        // Field 1 had a mapping before the pick. Being in the same position does not let the new
        // item's first field inherit it.
        EXPECT_EQ(obj.ObjectProperty(1, pcSourceFName).toString(), QString());
        ASSERT_EQ(dialog.gridQuery()->rowCount(), 1);
        EXPECT_EQ(dialog.gridQuery()->item(0, 0)->text(), QStringLiteral("Код"));
        EXPECT_EQ(dialog.gridQuery()->item(0, 1)->text(), QString());
        EXPECT_EQ(dialog.fldItemName()->text(), QString::fromUtf8(pick.name));
    }
}

TEST_F(OpenerTest, TheDiagramOpensOneModelessEditorForItsObject)
{
    // Connects the diagram to the editor by filling showProp; without it the hook would be empty
    // and the calls below would throw.
    frmProp::install();
    ASSERT_TRUE(bool(diagramDialogs().showProp));
    addObject(QStringLiteral("Первый"));
    // The next addObject overwrites edited, so the first object is held here for the checks that
    // follow.
    std::shared_ptr<cIObject> first = edited.object;
    diagramDialogs().showProp(nullptr, edited);
    // This local hides the fixture's editor member, which stays empty here; the diagram's editor
    // is reached through instance().
    frmProp *editor = frmProp::instance();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isModal());
    EXPECT_TRUE(editor->isVisible());

    // A request for another object brings the open editor forward; it keeps its object.
    addObject(QStringLiteral("Второй"));
    diagramDialogs().showProp(nullptr, edited);
    EXPECT_EQ(frmProp::instance(), editor);
    EXPECT_EQ(&editor->editObject(), first.get());
    // addObject had just made the second object current. Bringing the open editor forward has to
    // make its own object, number 1, current again.
    EXPECT_EQ(state::schema().nCurIObject, 1);
    editor->fldName()->setText(QStringLiteral("Первый объект"));
    // Typing alone does not touch the schema's changed flag; it is set by OK.
    EXPECT_FALSE(state::schema().bShemaChanged);
    editor->btnOK_Click();
    // Confirmed edits from the diagram are unsaved work too.
    EXPECT_TRUE(state::schema().bShemaChanged);
    EXPECT_EQ(first->ObjectName(), QStringLiteral("Первый объект"));
    EXPECT_EQ(state::schema().object(2).ObjectName(), QStringLiteral("Второй"));
    // rowOf turns an object number into its row in the list, so the check does not depend on how
    // the list is ordered.
    EXPECT_EQ(state::schema().objectList().name(state::schema().objectList().rowOf(1)), QStringLiteral("Первый объект"));
    EXPECT_EQ(state::schema().objectList().name(state::schema().objectList().rowOf(2)), QStringLiteral("Второй"));
}

TEST_F(OpenerTest, ANewObjectGetsAnEditorOfItsOwnBesideTheDiagramsEditor)
{
    frmProp::install();
    addObject(QStringLiteral("Первый"));
    std::shared_ptr<cIObject> first = edited.object;
    diagramDialogs().showProp(nullptr, edited);
    frmProp *diagramEditor = frmProp::instance();
    ASSERT_NE(diagramEditor, nullptr);

    // The main window's new object, confirmed and then left without OK.
    const struct {
        bool confirm;
        // Confirming goes from one object to two. Cancelling adds a third and deletes it again, so
        // the count is back at 2.
        qint16 objectsAfter;
    } cases[] = {{true, 2}, {false, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.confirm);
        addObject(QStringLiteral("Новый объект"), 0, 1);
        std::shared_ptr<cIObject> fresh = edited.object;
        frmProp *shown = nullptr;
        // showEditor blocks until its modal editor closes, so the steps inside that editor are
        // queued beforehand. The zero timer fires once the dialog's event loop is running.
        QTimer::singleShot(0, [&] {
            shown = qobject_cast<frmProp *>(QApplication::activeModalWidget());
            if (!shown || shown == diagramEditor) {
                ADD_FAILURE() << "no editor of its own";
                // If the expected editor did not appear, any modal editor is rejected here, so
                // that showEditor can return and the test fails instead of hanging.
                for (QWidget *w : QApplication::topLevelWidgets()) {
                    if (auto *dialog = qobject_cast<frmProp *>(w); dialog && dialog->isModal())
                        dialog->reject();
                }
                return;
            }
            EXPECT_EQ(&shown->editObject(), fresh.get());
            // While the modal editor is open, instance() names it; after it closes, the check
            // below expects the diagram's editor back.
            EXPECT_EQ(frmProp::instance(), shown);
            if (c.confirm) {
                shown->fldName()->setText(QStringLiteral("Второй"));
                shown->btnOK_Click();
            } else {
                shown->btnCancel_Click();
            }
        });
        // Leaving a new object without OK asks whether to delete it. The answer must be scripted
        // now, because the question comes up inside the blocking call.
        if (!c.confirm)
            prompt.expect({"Удалить объект 'Новый объект'", "", PromptIcon::Question,
                           PromptButtons::YesNo},
                          PromptAnswer::Yes);
        frmProp::showEditor(nullptr, true, edited);
        prompt.verifyDone();
        EXPECT_NE(shown, nullptr);
        EXPECT_EQ(frmProp::instance(), diagramEditor);
        EXPECT_EQ(state::schema().nIObjectCount, c.objectsAfter);
    }
    // The object confirmed in the first pass must not be affected by the cancelled one in the
    // second.
    EXPECT_EQ(state::schema().object(2).ObjectName(), QStringLiteral("Второй"));

    // The diagram's editor goes on with its own object.
    diagramEditor->fldName()->setText(QStringLiteral("Первый объект"));
    // The diagram's editor was open through both passes; its OK has to write to the first object,
    // although others were current in between.
    diagramEditor->btnOK_Click();
    EXPECT_EQ(first->ObjectName(), QStringLiteral("Первый объект"));
    EXPECT_EQ(state::schema().object(2).ObjectName(), QStringLiteral("Второй"));
}
