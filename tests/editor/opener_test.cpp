// The destination-item button (through the chooser hook) and the editor's
// one-instance opener used by the diagram.
#include "editorfixture.h"

#include "ui/main/diagramdialogs.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {

// A chooser that binds an item with the given fields to EditIObject (or picks nothing).
std::function<void(QWidget *)> chooserPicking(QString item, QStringList fields)
{
    return [item, fields](QWidget *) {
        EXPECT_EQ(state::dialogs().nAddObjectMode, 1);
        if (item.isEmpty())
            return;
        cIObject &obj = *state::dialogs().EditIObject;
        obj.setDestProperty(pcDestName, item);
        obj.setPropertyCount(static_cast<qint16>(fields.size()));
        for (int i = 0; i < fields.size(); ++i)
            obj.setObjectProperty(static_cast<qint16>(i + 1), pcDestFName, fields[i]);
    };
}

}  // namespace

class OpenerTest : public EditorTest {
protected:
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
    EXPECT_EQ(dialog.gridQuery()->rowCount(), 3);
    EXPECT_EQ(obj.PropertyCount(), 3);
}

TEST_F(OpenerTest, TheDiagramOpensOneModelessEditorForItsObject)
{
    frmProp::install();
    ASSERT_TRUE(bool(diagramDialogs().showProp));
    addObject(QStringLiteral("Первый"));
    std::shared_ptr<cIObject> first = state::dialogs().EditIObject;
    diagramDialogs().showProp(nullptr);
    frmProp *editor = frmProp::instance();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isModal());
    EXPECT_TRUE(editor->isVisible());

    // A request for another object brings the open editor forward; it keeps its object.
    addObject(QStringLiteral("Второй"));
    diagramDialogs().showProp(nullptr);
    EXPECT_EQ(frmProp::instance(), editor);
    EXPECT_EQ(state::dialogs().EditIObject, first);
    EXPECT_EQ(state::schema().nCurIObject, 1);
    editor->fldName()->setText(QStringLiteral("Первый объект"));
    EXPECT_FALSE(state::schema().bShemaChanged);
    editor->btnOK_Click();
    // Confirmed edits from the diagram are unsaved work too.
    EXPECT_TRUE(state::schema().bShemaChanged);
    EXPECT_EQ(first->ObjectName(), QStringLiteral("Первый объект"));
    EXPECT_EQ(state::schema().object(2).ObjectName(), QStringLiteral("Второй"));
    EXPECT_EQ(form.list.rowText(ListPosByTag(form.list, 1)), QStringLiteral("Первый объект"));
    EXPECT_EQ(form.list.rowText(ListPosByTag(form.list, 2)), QStringLiteral("Второй"));
}
