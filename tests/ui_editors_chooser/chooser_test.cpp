// The destination-item chooser against a scratch destination: the trees of the
// groups, what OK binds or adds, failures of the destination and Close.
#include "busyrecorder.h"
#include "scratchdestination.h"
#include "scriptedprompt.h"
#include "testutil.h"

#include "engine/enginestate.h"
#include "schema/decl.h"
#include "schema/objects.h"
#include "ui/editors/frmprop.h"
#include "ui/editors/frmaddobject.h"
#include "ui/main/diagramdialogs.h"
#include "ui/main/frmshema.h"
#include "ui/main/objectlistview.h"
#include "schema/mainformport.h"
#include "schema/objectlistmodel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

// Text expected whenever a test has closed dest.connection itself. The chooser shows it alone for
// the table list, after a function prefix for FACE_MAP, and on a second line when the binding
// fails.
const QString kClosed = QStringLiteral(
    "The connection cannot be used to perform this operation. It is either closed or "
    "invalid in this context.");

// One line per node, indented by depth: "key|text|tag", "+" after an expanded node.
QStringList dump(const QTreeWidgetItem *node, int depth = 0)
{
    const QVariant tag = frmAddObject::nodeTag(node);
    // The plus sign follows the tag directly. An expanded root without a tag therefore ends in
    // "|+", a collapsed one in "|", and a leaf with link 100 in "|100".
    QStringList lines{QString(depth * 2, QLatin1Char(' ')) + frmAddObject::nodeKey(node)
                      + QLatin1Char('|') + node->text(0) + QLatin1Char('|')
                      + (tag.isValid() ? tag.toString() : QString())
                      + (node->isExpanded() ? QStringLiteral("+") : QString())};
    // Children are written whether or not their parent is expanded, so a loaded but collapsed
    // branch still shows up in full.
    for (int i = 0; i < node->childCount(); ++i)
        lines += dump(node->child(i), depth + 1);
    return lines;
}

// Joins the dumps of the top-level nodes. An empty tree gives an empty list.
QStringList dump(const frmAddObject &chooser)
{
    QStringList lines;
    for (int i = 0; i < chooser.tvTree()->topLevelItemCount(); ++i)
        lines += dump(chooser.tvTree()->topLevelItem(i));
    return lines;
}

}  // namespace

// Fixture with a scratch destination and scripted message boxes for each test. The schema state,
// the shared chooser and the table of diagram dialogs are global, so TearDown has to put them back
// before the next test.
class ChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and the test body is not run, but GoogleTest still calls
        // TearDown. TearDown must therefore work when nothing below this line has happened.
        if (!dest.available())
            GTEST_SKIP() << dest.skipReason().toStdString();
        dest.makeCurrent();
        // The model's catalogues, and under Брастин a branch three levels deep.
        const QList<QVariantList> rows = {
            {510, "DEPTS", "Подразделения", 10, 3},
            {511, "DEPTS_MAIN", "Основные подразделения", 510, 1},
            {512, "DEPTS_DEEP", "Участки", 511, 1},
            {513, "DEPTS_OTHER", "Прочие подразделения", 510, 2},
        };
        // Values are in the order of the column list: link, code, name, link_self, orders. The
        // chain 510, 511, 512 through link_self gives the three levels, and orders 1 and 2 put
        // DEPTS_MAIN before DEPTS_OTHER.
        for (const QVariantList &row : rows)
            dest.connection->execute(
                QStringLiteral("INSERT INTO s_objects (link, code, name, link_self, orders) "
                               "VALUES (?, ?, ?, ?, ?)"),
                row);
        state::schema().nDestType = 1;
    }

    void TearDown() override
    {
        // The shared chooser keeps its group and pick between openings, so without the release
        // they would leak into the next test.
        frmAddObject::releaseInstance();
        diagramDialogs() = DiagramDialogs();
        // Destroyed by hand because the fixture's members go only after TearDown, when resetAll
        // has already cleared the schema state.
        m_diagram.reset();
        prompt.verifyDone();
        state::resetAll();
    }

    // Chooses the group as the operator does in the drop-down list.
    static void chooseGroup(frmAddObject &chooser, const QString &group)
    {
        const int position = chooser.cmbClass()->findText(group);
        // A fatal assertion in a helper leaves only the helper. The calling test goes on, so its
        // later checks may fail as a consequence of this one.
        ASSERT_GE(position, 0) << group.toStdString();
        chooser.cmbClass()->setCurrentIndex(position);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
        // signal is sent by hand. It also goes out when the group was already the current one.
        emit chooser.cmbClass()->activated(position);
    }

    // Clicks the node with that key.
    static void click(frmAddObject &chooser, const QString &key)
    {
        QTreeWidgetItem *node = chooser.node(key);
        ASSERT_NE(node, nullptr) << key.toStdString();
        // Opens collapsed parents and scrolls the node into view. Without this a node such as
        // STAFF_DATA, whose root starts collapsed, would have no visible rectangle to click.
        chooser.tvTree()->scrollToItem(node);
        const QRect area = chooser.tvTree()->visualItemRect(node);
        // visualItemRect is in viewport coordinates, so the click has to go to the viewport and
        // not to the tree widget.
        QTest::mouseClick(chooser.tvTree()->viewport(), Qt::LeftButton, {}, area.center());
        // Makes sure the click reached the intended node, so that a later check of OK does not run
        // on a missing or different pick.
        ASSERT_EQ(chooser.pickedKey(), key);
    }

    // An object with a name but no destination properties, so any link, code or group found on it
    // later was put there by the binding.
    std::shared_ptr<cIObject> editedObject()
    {
        auto object = std::make_shared<cIObject>();
        object->setObjectName(QStringLiteral("Объект"));
        return object;
    }

    // OK in the chooser, then what the object editor does with the pick: true
    // when the item was bound to object.
    static bool okAndBind(frmAddObject &chooser, cIObject &object)
    {
        chooser.btnOK_Click();
        // BindDestItem is called only when OK left a choice. False can thus mean either no pick or
        // a failed binding; tests tell them apart by whether the chooser is still visible.
        return chooser.chosen() && frmProp::BindDestItem(object, *chooser.chosen());
    }

    // Creates the diagram at the first call and returns the same one for the rest of the test.
    // Tests that never call it run without a diagram window.
    frmShema &diagram()
    {
        if (!m_diagram)
            m_diagram = std::make_unique<frmShema>();
        return *m_diagram;
    }

    ScratchDestination dest;
    ScriptedPrompt prompt;

private:
    std::unique_ptr<frmShema> m_diagram;
};

// State of a chooser just built: the groups in their fixed order, an empty tree and no pick, which
// is shown as link 0 and an empty name.
TEST_F(ChooserTest, OffersTheSevenGroupsAndNoPickAtFirst)
{
    frmAddObject chooser;
    EXPECT_EQ(chooser.windowTitle(), QStringLiteral("Добавление объекта комплекса Телнира"));
    // Wide enough for the whole title in a bold title bar font, with the bar's
    // icon and buttons (the title alone is wider than the dialog's controls).
    QFont bold = QApplication::font();
    bold.setBold(true);
    // The bound is computed from the application's font, so it moves with the machine that runs
    // the test, whereas EachGroupsTreeFromTheDestination fixes the width at 409.
    EXPECT_GE(chooser.width(),
              QFontMetrics(bold).horizontalAdvance(chooser.windowTitle()) + 5 * QFontMetrics(bold).height());
    QStringList groups;
    for (int i = 0; i < chooser.cmbClass()->count(); ++i)
        groups << chooser.cmbClass()->itemText(i);
    EXPECT_EQ(groups, QStringList({ObjectGroup::Brastin, ObjectGroup::Kalvor, ObjectGroup::Zentra,
                                   ObjectGroup::Staff, ObjectGroup::Orders, ObjectGroup::SqlTables,
                                   ObjectGroup::Postings}));
    // The Cyrillic letter that looks the same is a different character. Retyping the group name
    // with it would break every comparison with that string, including the lookup by findText.
    EXPECT_TRUE(groups.at(0).startsWith(QLatin1Char('C')));  // Latin C
    EXPECT_FALSE(chooser.cmbClass()->isEditable());
    EXPECT_EQ(chooser.pickedLink(), 0);
    EXPECT_EQ(chooser.pickedName(), QString());
    EXPECT_EQ(chooser.tvTree()->topLevelItemCount(), 0);
    EXPECT_TRUE(chooser.btnOK()->isDefault());
    EXPECT_EQ(chooser.btnCancel()->text(), QStringLiteral("Закрыть"));
}

// Branches are loaded to their full depth at once but left collapsed: DEPTS has no plus although
// its children are listed. DEPTS_DEEP is indented by six spaces, which is depth 3.
TEST_F(ChooserTest, EachGroupsTreeFromTheDestination)
{
    const struct {
        QString group;
        QStringList tree;
    } cases[] = {
        // The edit fields of a dictionary are not items under it.
        {ObjectGroup::Brastin,
         {"CATALOG_DICTION_KADR|Cправочники подсистемы Брастин|+", "  REF_POST|Должности|100",
          "  REF_SUBDIV_KIND|Виды подразделений|110",
          "  REF_SUBDIV|Подразделения|140", "  DEPTS|Подразделения|510",
          "    DEPTS_MAIN|Основные подразделения|511", "      DEPTS_DEEP|Участки|512",
          "    DEPTS_OTHER|Прочие подразделения|513"}},
        {ObjectGroup::Kalvor,
         {"CATALOG_DICT_SALARY|Cправочники подсистемы Кальвор|+", "  REF_PAY_KIND|Виды оплат|120"}},
        {ObjectGroup::Zentra, {"SMETA|Cправочники подсистемы Зентра|+", "  REF_KOSGU|КОСГУ|130"}},
        {ObjectGroup::Staff,
         {"Штатное расписание (STAFF)|Штатное расписание (STAFF)|",
          "  STAFF_DATA|Штатное расписание|676767"}},
        {ObjectGroup::Orders,
         {"CATALOG_DOCUMENTS_KADRY|Приказы Брастин|+", "  ITEM_DIS_FACE|ITEM_DIS_FACE|2",
          "  ITEM_MOVE|ITEM_MOVE|2", "  ITEM_TRAVEL|ITEM_TRAVEL|2",
          "  ITEM_VACATION|ITEM_VACATION|2"}},
        {ObjectGroup::Postings,
         {"Операции (проводки)|Операции (проводки)|",
          "  G_PROV|Операции по бухгалтерскому учету|1"}},
    };
    // One chooser serves all the groups, so each pass also proves that the tree of the group
    // before it was removed.
    frmAddObject chooser;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.group.toStdString());
        chooseGroup(chooser, c.group);
        EXPECT_EQ(dump(chooser), c.tree);
        // Filling the tree must not make a node current by itself; otherwise OK could take an item
        // the operator never clicked.
        EXPECT_EQ(chooser.tvTree()->currentItem(), nullptr);
        EXPECT_EQ(chooser.pickedLink(), 0);
        // isHidden is asked because the chooser is never shown here: isVisible would be false for
        // its child widgets in any case and would prove nothing.
        EXPECT_TRUE(chooser.Animation1()->isHidden());
    }
    // At 96 dpi a pixel is 15 twips, so 6135 / 15 = 409 and 7560 / 15 = 504. The size is checked
    // after all the loads, so none of them may resize the dialog.
    EXPECT_EQ(chooser.size(), QSize(409, 504));  // 6135 x 7560 twips
}

TEST_F(ChooserTest, AllTablesOfTheDestinationInNameOrder)
{
    frmAddObject chooser;
    chooseGroup(chooser, ObjectGroup::SqlTables);
    const QTreeWidgetItem *root = chooser.tvTree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(frmAddObject::nodeKey(root), ObjectGroup::SqlTables);
    EXPECT_FALSE(root->isExpanded());
    QStringList tables;
    for (int i = 0; i < root->childCount(); ++i) {
        const QTreeWidgetItem *table = root->child(i);
        EXPECT_EQ(frmAddObject::nodeKey(table), table->text(0));
        // Tables have no link of their own: each one carries the tag 2, and only the key tells
        // them apart.
        EXPECT_EQ(frmAddObject::nodeTag(table).toInt(), 2);
        tables << table->text(0);
    }
    // Only a few names are checked rather than the whole list, so a new table in the scratch
    // schema does not break the test.
    for (const char *table : {"CONVERT_TABLE", "S_OBJECTS", "ITEM_MOVE", "DICTION"})
        EXPECT_TRUE(tables.contains(QLatin1String(table))) << table;
    EXPECT_FALSE(tables.contains(QStringLiteral("SYSOBJECTS")));
    // In the destination's name order.
    qsizetype previous = -1;
    for (const char *table : {"BUH_DOC", "CONVERT_TABLE", "ITEM_MOVE", "PERSON", "WF_EVENTS"}) {
        const qsizetype position = tables.indexOf(QLatin1String(table));
        // Other tables may stand between these. A missing table fails too, since indexOf then
        // gives -1, which is never greater than previous, even at its starting value of -1.
        EXPECT_GT(position, previous) << table;
        previous = position;
    }
}

TEST_F(ChooserTest, GroupsOutsideTheList)
{
    const struct {
        QString group;
        QStringList tree;
    } cases[] = {
        {ObjectGroup::FaceMap,
         {"LK_FORM|Физические лица (FACE_MAP)|+", "  FACE_PASSPORT|Паспортные данные|1",
          "  FACE_ADDRESS|Адрес|0"}},
        {ObjectGroup::Accounts,
         {"ACCOUNTS|План счетов (ACCOUNTS)|", "  Субсчета|Субсчета|1",
          "  Аналитические признаки|Аналитические признаки|2"}},
        {ObjectGroup::Tables,
         {"Таблицы |Таблицы |", "  PAYS|PAYS|2", "  PAYS_EMPL|PAYS_EMPL|2",
          "  CALCULATE_JURNAL|CALCULATE_JURNAL|2"}},
        {ObjectGroup::Rest,
         {"Остатки по счетам (REST)|Остатки по счетам (REST)|",
          "  Синтетические остатки|Синтетические остатки|1",
          "  Аналитические остатки|Аналитические остатки|1"}},
    };
    frmAddObject chooser;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.group.toStdString());
        // These groups are not in the drop-down list, where chooseGroup would fail to find them,
        // so the tree is filled directly. The address node shows a real tag of 0, unlike the root,
        // which has none and shows nothing after its last bar.
        chooser.FillItemsTree(c.group);
        EXPECT_EQ(dump(chooser), c.tree);
    }
}

TEST_F(ChooserTest, AKeyAlreadyInTheTreeStopsTheLoadingThere)
{
    // Under Должности an item takes the code DEPTS_MAIN first (the destination
    // gives it the children of the first row of that code); the branch of
    // Подразделения meets the code again and the loading ends there.
    dest.connection->execute(QStringLiteral(
        "INSERT INTO s_objects (link, code, name, link_self, orders) VALUES "
        "(521, 'DEPTS_MAIN', 'Повтор', 100, 5), (522, 'POST_KIND', 'Виды', 100, 6), "
        "(530, 'LAST', 'Последний', 10, 9)"));
    frmAddObject chooser;
    chooseGroup(chooser, ObjectGroup::Brastin);
    // Code 521 takes the key DEPTS_MAIN and shows DEPTS_DEEP below it. When row 511 brings the key
    // again under DEPTS, the nodes already added stay, DEPTS remains without children, and neither
    // DEPTS_OTHER nor LAST, which sorts after it, is loaded.
    EXPECT_EQ(dump(chooser),
              QStringList({"CATALOG_DICTION_KADR|Cправочники подсистемы Брастин|+",
                           "  REF_POST|Должности|100", "    DEPTS_MAIN|Повтор|521",
                           "      DEPTS_DEEP|Участки|512", "    POST_KIND|Виды|522", "  REF_SUBDIV_KIND|Виды подразделений|110",
                           "  REF_SUBDIV|Подразделения|140",
                           "  DEPTS|Подразделения|510"}));
}

TEST_F(ChooserTest, OkBindsThePickedItemToTheEditedObject)
{
    // fields is the expected number of properties after the binding, or -1 where it depends on the
    // table's columns. DEPTS_DEEP has just the two common fields; REF_POST has those and two of
    // its own, which makes 4.
    const struct {
        QString group, key, name, code;
        qint32 link;
        qint16 fields;
    } cases[] = {
        {ObjectGroup::Staff, "STAFF_DATA", "Штатное расписание", "STAFF_DATA", 676767, 9},
        // Every dictionary has the common code and name fields besides its own.
        {ObjectGroup::Brastin, "DEPTS_DEEP", "Участки", "DEPTS_DEEP", 512, 2},
        {ObjectGroup::Brastin, "REF_POST", "Должности", "REF_POST", 100, 4},
        {ObjectGroup::Orders, "ITEM_MOVE", "ITEM_MOVE", "ITEM_MOVE", 2, -1},
        {ObjectGroup::Postings, "G_PROV", "Операции по бухгалтерскому учету", "G_PROV", 1, 36},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        std::shared_ptr<cIObject> object = editedObject();
        frmAddObject chooser;
        chooseGroup(chooser, c.group);
        click(chooser, c.key);
        EXPECT_TRUE(okAndBind(chooser, *object));
        EXPECT_EQ(chooser.result(), QDialog::Accepted);
        EXPECT_EQ(object->DestProperty(pcDestName).toString(), c.name);
        EXPECT_EQ(object->DestProperty(pcDestLink).toInt(), c.link);
        // For an order the link is 2 whatever the table, so the code is what identifies the item.
        EXPECT_EQ(object->DestProperty(pcDestCode).toString(), c.code);
        EXPECT_EQ(object->DestProperty(pcDestGroup).toString(), c.group);
        if (c.fields >= 0)
            EXPECT_EQ(object->PropertyCount(), c.fields);
        else  // four fixed order fields, then the table's columns
            EXPECT_GT(object->PropertyCount(), 4);
        ASSERT_TRUE(chooser.chosen());
        EXPECT_EQ(chooser.chosen()->name, c.name);
        EXPECT_EQ(chooser.chosen()->link, c.link);
        EXPECT_EQ(chooser.chosen()->code, c.code);
        EXPECT_EQ(chooser.chosen()->group, c.group);
        // Binding changes the edited object only; it must not register a new object in the schema.
        EXPECT_EQ(state::schema().nIObjectCount, 0);
    }
}

TEST_F(ChooserTest, OkWithoutAPickOnTheRootOrAfterAChangeOfGroupDoesNothing)
{
    std::shared_ptr<cIObject> object = editedObject();
    frmAddObject chooser;
    // The chooser has to be shown first, because the checks below recognise a refused OK by the
    // window staying open.
    chooser.show();
    chooser.btnOK_Click();  // nothing chosen yet
    EXPECT_TRUE(chooser.isVisible());

    chooseGroup(chooser, ObjectGroup::Brastin);
    click(chooser, QStringLiteral("CATALOG_DICTION_KADR"));  // the root: no LINK
    EXPECT_EQ(chooser.pickedLink(), 0);
    chooser.btnOK_Click();
    EXPECT_TRUE(chooser.isVisible());

    // A pick in the staff tree is not carried over to the postings group.
    chooseGroup(chooser, ObjectGroup::Staff);
    click(chooser, QStringLiteral("STAFF_DATA"));
    // The change of group discards the pick. Otherwise OK would return the staff link 676767 while
    // the postings group is selected.
    chooseGroup(chooser, ObjectGroup::Postings);
    chooser.btnOK_Click();
    EXPECT_TRUE(chooser.isVisible());
    EXPECT_EQ(object->DestProperty(pcDestLink).toInt(), 0);
    EXPECT_EQ(object->DestProperty(pcDestName).toString(), QString());
    EXPECT_FALSE(chooser.chosen());
}

TEST_F(ChooserTest, ModeTwoAddsAnExternalObjectToTheDiagram)
{
    ObjectListModel &list = state::schema().objectList();
    ObjectListView view(list);
    AddObject(QStringLiteral("Сотрудники"), list, 1, kLocationLocal);
    AddObject(QStringLiteral("Отделы"), list, 1, kLocationLocal);
    // Counted after the two local objects are in, so any row added for an external object would
    // change the number.
    const int rows = state::schema().objectList().rowCount();
    state::schema().nCurIObject = 1;
    frmShema &shema = diagram();

    frmAddObject chooser;
    chooseGroup(chooser, ObjectGroup::Brastin);
    click(chooser, QStringLiteral("REF_POST"));
    chooser.btnOK_Click();
    ASSERT_TRUE(chooser.chosen());
    EXPECT_TRUE(shema.AddExternalObject(*chooser.chosen()));
    // Nothing filters out a repeated item: each OK followed by AddExternalObject gives another
    // object.
    chooser.btnOK_Click();  // the same pick again: a second object for the same item
    EXPECT_TRUE(shema.AddExternalObject(*chooser.chosen()));

    SchemaState &schema = state::schema();
    ASSERT_EQ(schema.nIObjectCount, 4);
    EXPECT_EQ(schema.nCurIObject, 1);
    EXPECT_EQ(state::schema().objectList().rowCount(), rows);  // no rows for external objects
    // Objects are numbered from 1. The two local ones hold 1 and 2, so the external ones are 3 and
    // 4.
    for (qint16 index : {qint16(3), qint16(4)}) {
        const cIObject &object = schema.object(index);
        EXPECT_EQ(object.ObjectName(), QStringLiteral("Должности"));
        EXPECT_EQ(object.Location(), kLocationExternal);
        EXPECT_EQ(object.CPriority(), 0);
        EXPECT_EQ(object.DestProperty(pcDestLink).toInt(), 100);
        EXPECT_EQ(object.DestProperty(pcDestGroup).toString(), ObjectGroup::Brastin);
        EXPECT_EQ(object.DestProperty(pcDestName).toString(), QStringLiteral("Должности"));
        EXPECT_EQ(object.DestProperty(pcDestCode).toString(), QStringLiteral("REF_POST"));
        EXPECT_TRUE(object.InDiagramma());
        // A non-zero control index shows that the object also got its control on the diagram, not
        // just an entry in the schema.
        EXPECT_NE(shema.ControlIndex(index), 0);
    }
}

TEST_F(ChooserTest, TheDiagramOpensTheChooserWhichKeepsItsStateBetweenOpenings)
{
    // Has to come before the menu click, which reaches the chooser through the diagram's table of
    // dialogs.
    InstallAddObjectDialog();
    frmShema &shema = diagram();
    int opened = 0;
    // The chooser runs modally: the operator's part is played once it shows.
    auto operate = [&](const std::function<void(frmAddObject &)> &part) {
        // Must be queued before the dialog opens, because the opening call blocks until the dialog
        // closes; the modal event loop then runs the timer. part is captured by value since
        // operate has returned by that time.
        QTimer::singleShot(0, [&, part] {
            ++opened;
            frmAddObject *chooser = frmAddObject::instance();
            EXPECT_TRUE(chooser->isVisible());
            part(*chooser);
            // Closes a chooser that the part left open, since the modal call would otherwise never
            // return and the test would hang.
            if (chooser->isVisible())
                chooser->btnCancel_Click();
        });
    };

    operate([&](frmAddObject &chooser) {
        chooseGroup(chooser, ObjectGroup::Staff);
        click(chooser, QStringLiteral("STAFF_DATA"));
        QTest::mouseClick(chooser.btnOK(), Qt::LeftButton);
    });
    shema.mnuAddFromComplex_Click();
    ASSERT_EQ(state::schema().nIObjectCount, 1);
    EXPECT_EQ(state::schema().object(1).DestProperty(pcDestLink).toInt(), 676767);
    // Adding from the diagram leaves the current object as it was, here none.
    EXPECT_EQ(state::schema().nCurIObject, 0);

    // Opened again: the same group and node; OK at once repeats the pick.
    operate([&](frmAddObject &chooser) {
        EXPECT_EQ(chooser.cmbClass()->currentText(), ObjectGroup::Staff);
        EXPECT_EQ(frmAddObject::nodeKey(chooser.tvTree()->currentItem()),
                  QStringLiteral("STAFF_DATA"));
        // Return sent to the dialog presses its default button, which is OK, without any new click
        // in the tree.
        QTest::keyClick(&chooser, Qt::Key_Return);
    });
    shema.mnuAddFromComplex_Click();
    EXPECT_EQ(state::schema().nIObjectCount, 2);

    // Close changes nothing.
    operate([&](frmAddObject &) {});
    EXPECT_FALSE(frmAddObject::open(&shema));
    EXPECT_EQ(state::schema().nIObjectCount, 2);
    // Counts the parts that really ran. Their checks sit in timer callbacks, so a chooser that
    // failed to open would otherwise skip them silently.
    EXPECT_EQ(opened, 3);
}

TEST_F(ChooserTest, CloseChangesNothing)
{
    std::shared_ptr<cIObject> object = editedObject();
    // Earlier values that differ from those of STAFF_DATA, so an overwritten binding would be
    // noticed.
    object->setDestProperty(pcDestLink, 7);
    object->setDestProperty(pcDestName, QStringLiteral("Прежний"));
    frmAddObject chooser;
    chooser.show();
    chooseGroup(chooser, ObjectGroup::Staff);
    click(chooser, QStringLiteral("STAFF_DATA"));
    // QDialog turns Escape into a reject, the same outcome as the Close button, which is tried
    // below on the same chooser.
    QTest::keyClick(&chooser, Qt::Key_Escape);
    EXPECT_FALSE(chooser.isVisible());
    EXPECT_EQ(chooser.result(), QDialog::Rejected);
    EXPECT_EQ(object->DestProperty(pcDestLink).toInt(), 7);
    EXPECT_EQ(object->DestProperty(pcDestName).toString(), QStringLiteral("Прежний"));
    EXPECT_EQ(object->PropertyCount(), 0);

    chooser.show();
    chooser.btnCancel_Click();
    EXPECT_FALSE(chooser.isVisible());
    EXPECT_EQ(state::schema().nIObjectCount, 0);
    EXPECT_FALSE(chooser.chosen());
}

TEST_F(ChooserTest, WithoutTheDestinationEachGroupReportsAsItShould)
{
    // What each group does on a closed connection. Brastin and the orders keep a bare root without
    // a message, the table list and FACE_MAP each report in their own form, and the staff tree is
    // complete because it does not need the destination.
    const struct {
        QString group;
        QString message;  // empty: no box
        PromptIcon icon;
        QString title;
        QStringList tree;
    } cases[] = {
        {ObjectGroup::Brastin, {}, PromptIcon::None, {},
         {"CATALOG_DICTION_KADR|Cправочники подсистемы Брастин|+"}},
        {ObjectGroup::Orders, {}, PromptIcon::None, {},
         {"CATALOG_DOCUMENTS_KADRY|Приказы Брастин|+"}},
        {ObjectGroup::SqlTables, kClosed, PromptIcon::None, {},
         {"Таблицы SQL Server|Таблицы SQL Server|"}},
        {ObjectGroup::FaceMap, QStringLiteral("Сбой в ф-ции FaceMapObjects(): ") + kClosed,
         PromptIcon::Critical, QStringLiteral("Внимание"),
         {"LK_FORM|Физические лица (FACE_MAP)|+"}},
        {ObjectGroup::Staff, {}, PromptIcon::None, {},
         {"Штатное расписание (STAFF)|Штатное расписание (STAFF)|",
          "  STAFF_DATA|Штатное расписание|676767"}},
    };
    dest.connection->close();
    frmAddObject chooser;
    BusyRecorder busy;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.group.toStdString());
        if (!c.message.isEmpty())
            prompt.expect({c.message, c.title, c.icon, PromptButtons::Ok}, PromptAnswer::Ok);
        // Cleared for each group so that the check below sees exactly one on and off pair for this
        // load.
        busy.events.clear();
        chooser.FillItemsTree(c.group);
        // Checked inside the loop so that a box which never appeared is reported under the group
        // that should have shown it.
        prompt.verifyDone();
        EXPECT_EQ(dump(chooser), c.tree);
        // The wait pointer for the loading, back also after a failure.
        EXPECT_EQ(busy.events, QStringList({"on", "off"}));
    }
    // OK on the root does nothing.
    std::shared_ptr<cIObject> object = editedObject();
    chooser.show();
    chooser.FillItemsTree(ObjectGroup::Brastin);
    click(chooser, QStringLiteral("CATALOG_DICTION_KADR"));
    EXPECT_FALSE(okAndBind(chooser, *object));
    EXPECT_TRUE(chooser.isVisible());
    EXPECT_EQ(object->DestProperty(pcDestName).toString(), QString());
}

TEST_F(ChooserTest, AConnectionLostAfterThePickGivesTheBindingMessage)
{
    std::shared_ptr<cIObject> object = editedObject();
    frmAddObject chooser;
    chooser.show();
    chooseGroup(chooser, ObjectGroup::Brastin);
    click(chooser, QStringLiteral("REF_POST"));
    // Closed only after the tree is loaded and the node picked, so the failure falls in the
    // binding and not in the loading.
    dest.connection->close();
    prompt.expect({QStringLiteral("Сбой при определении свойств объекта Телнира.") + "\n" + kClosed,
                   QString(), PromptIcon::None, PromptButtons::Ok},
                  PromptAnswer::Ok);
    EXPECT_FALSE(okAndBind(chooser, *object));
    EXPECT_EQ(object->DestProperty(pcDestName).toString(), QString());
    // A failed binding must leave the object untouched, with neither a name nor some of the
    // fields.
    EXPECT_EQ(object->PropertyCount(), 0);
    // OK had already accepted the pick and closed the chooser before the binding was tried, so the
    // false result above comes from the binding.
    EXPECT_FALSE(chooser.isVisible());
}

TEST_F(ChooserTest, AServerThatDropsTheConnectionIsReportedForTheTableList)
{
    // The server ends the session behind the open connection.
    std::shared_ptr<platform::OdbcConnection> other = dest.openAnother();
    // The process id is read through the connection under test, so the second connection ends
    // precisely that session. The client side is not closed and learns of the loss only at its
    // next query.
    const auto pid = dest.connection->openRecordset(QStringLiteral("SELECT pg_backend_pid()"));
    other->execute(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid->value(0)});
    // The wording comes from the driver or the server and is not fixed, so any text is accepted
    // here; below it only has to be non-empty, in a single box.
    prompt.expectAny(PromptAnswer::Ok);
    frmAddObject chooser;
    chooseGroup(chooser, ObjectGroup::SqlTables);
    prompt.verifyDone();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_FALSE(prompt.shown().at(0).text.isEmpty());
    EXPECT_EQ(prompt.shown().at(0).icon, PromptIcon::None);
    EXPECT_EQ(prompt.shown().at(0).title, QString());
    EXPECT_EQ(dump(chooser), QStringList({"Таблицы SQL Server|Таблицы SQL Server|"}));
}

TEST_F(ChooserTest, TheGroupListIsLockedWhileATreeLoads)
{
    frmAddObject chooser;
    bool lockedWhileLoading = false;
    // Runs inside the loading, when the message loop turns: another group is chosen.
    QTimer::singleShot(0, [&] {
        lockedWhileLoading = !chooser.cmbClass()->isEnabled();
        // setCurrentIndex and a signal emitted by hand also work on a disabled combo box, so this
        // request gets past the lock. The tree at the end must still be the one of the group that
        // was loading.
        chooseGroup(chooser, ObjectGroup::Postings);
    });
    chooseGroup(chooser, ObjectGroup::Kalvor);
    EXPECT_TRUE(lockedWhileLoading);
    // The lock has to be lifted once the load ends, or the operator could not choose another
    // group.
    EXPECT_TRUE(chooser.cmbClass()->isEnabled());
    EXPECT_EQ(dump(chooser),
              QStringList({"CATALOG_DICT_SALARY|Cправочники подсистемы Кальвор|+",
                           "  REF_PAY_KIND|Виды оплат|120"}));
}
