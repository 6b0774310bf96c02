// The sources panel and the source dialog: frames, activation, adding,
// editing and deleting source tables with their messages, the table chooser.
#include "seams.h"
#include "editorfixture.h"
#include "fakeports.h"
#include "ui/editors/mappinggridview.h"

#include "platform/connection.h"
#include "platform/recordset.h"
#include "schema/shemaports.h"
#include "ui/editors/frmsourceprop.h"
#include "ui/editors/frmsqltable.h"

#include <QAction>
#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTextEdit>

namespace {

// Averages the alpha of the pixels, from 0 for fully transparent to 255 for opaque. The divisor is
// at least 1, so a null or empty pixmap gives 0 instead of a division by zero.
double meanAlpha(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            sum += qAlpha(image.pixel(x, y));
    }
    return sum / qMax(1, image.width() * image.height());
}

// The source dialog as the operator fills it: a DBF file, an alias, a description.
struct SourceInput {
    // Path handed to the scripted file dialog. It is read when a source is added; in the edit mode
    // it goes unused, so those tests leave it empty.
    QString path;
    QString alias;
    QString description;
};

using SourceDialog =
    std::function<std::optional<frmSourceProp::Result>(QWidget *, const frmSourceProp::Input &)>;

SourceDialog sourceDialogFilledWith(SourceInput input)
{
    return [input](QWidget *owner, const frmSourceProp::Input &in) {
        frmSourceProp dialog(in, owner);
        // Mode 1 adds a source and mode 2 edits the active one. The type has to be set before
        // btnFile_Click(), which refuses to choose a file without a type; in the edit mode the
        // type and the file are fixed, so the step is skipped.
        if (in.mode == 1) {
            dialog.setFileDialog(std::make_unique<ScriptedFileDialog>(input.path));
            dialog.cmbSourceType()->setCurrentIndex(0);
            dialog.btnFile_Click();
        }
        dialog.fldAlias()->setText(input.alias);
        dialog.fldDescription()->setPlainText(input.description);
        dialog.btnOK_Click();
        // Empty unless btnOK_Click() accepted the input, so a refusal reaches the editor as a
        // cancelled dialog does.
        return dialog.chosen();
    };
}

// The source dialog's input as the editor gives it: the table is appended to obj.
frmSourceProp::Input sourceInput(qint16 mode, cIObject &obj)
{
    // The lambda keeps a reference to obj, so obj must outlive the dialog. The dialog calls it on
    // OK in mode 1, which means that the table is already in obj when chosen() gets its value.
    return {mode, &obj, [&obj](const frmSourceProp::Result &r) { return frmProp::AddSourceTable(obj, r); }};
}

// What the tests compare of a source frame. The fields are filled by position, so their order must
// match the braces in the tests: {"DEPT", 2395, 90, 2} is the caption, left, top and the number of
// the table shown.
struct FrameState {
    QString caption;
    int left, top;
    qint16 tag;
    bool operator==(const FrameState &) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FrameState. A failed comparison then reads like "EMP @500,990 #1" instead of a dump of bytes.
void PrintTo(const FrameState &f, std::ostream *os)
{
    *os << f.caption.toStdString() << " @" << f.left << ',' << f.top << " #" << f.tag;
}

}  // namespace

class SourcesTest : public EditorTest {
protected:
    void TearDown() override
    {
        EditorTest::TearDown();
    }
    // Takes the control index of the frame, not the table number; the two drift apart once a
    // source is deleted. The index must belong to an existing frame, as the caption label is read
    // through its pointer.
    FrameState frameAt(qint16 c) const
    {
        const frmProp::SourceFrame &f = editor->frames().value(c);
        return {f.caption->text(), f.left, f.top, f.tag};
    }
    bool enabled(const char *key) const { return editor->toolButton(QLatin1String(key))->isEnabled(); }

    // Gives access to the function through which the editor runs its source dialog. A test that
    // adds or edits a source calls set() before the command, so that no modal window waits for
    // input.
    ScopedSeam<SourceDialog> m_sourceDialog{frmProp::sourceDialog()};
};

TEST_F(SourcesTest, LoadsOneFramePerTableWithNoSourceActive)
{
    cIObject &obj = twoTableObject();
    // Set before open() to show that loading drops a stored active source: ActiveSource() is 0
    // afterwards.
    obj.setActiveSource(2);
    open();
    // The place follows from the control index: left is 500 + 1895 * (index - 1), top is 990 for
    // odd indexes and 90 for even ones. Index 2 gives 500 + 1895 = 2395 and 90.
    EXPECT_EQ(frameAt(1), (FrameState{"EMP", 500, 990, 1}));
    EXPECT_EQ(frameAt(2), (FrameState{"DEPT", 2395, 90, 2}));
    QStringList fields;
    for (int i = 0; i < editor->frames()[1].list->count(); ++i)
        fields.append(editor->frames()[1].list->item(i)->text());
    EXPECT_EQ(fields, (QStringList{"TAB", "FIO", "DEP"}));
    EXPECT_EQ(editor->frames()[1].captionColor, 0x808080u);
    // Index 0 holds a hidden frame, and the frames of the sources start at 1. isVisibleTo() asks
    // whether the frame would show if the editor did, so the check means something even while the
    // editor itself is not on the screen.
    EXPECT_FALSE(editor->frames()[0].frame->isVisibleTo(editor.get()));
    EXPECT_EQ(obj.ActiveSource(), 0);
    EXPECT_EQ(editor->nActiveControl(), 0);
    EXPECT_TRUE(enabled("Add"));
    EXPECT_FALSE(enabled("Property"));
    EXPECT_FALSE(enabled("Delete"));
    EXPECT_FALSE(enabled("SHEMA"));
    // The buttons show icons only: each has its command's caption as tooltip.
    const struct {
        const char *key;
        const char *tip;
    } tips[] = {{"Add", "Добавить источник"},
                {"Property", "Свойства источника"},
                {"Delete", "Удалить источник"},
                {"SQL", "Сгенерировать SQL запрос"},
                {"SHEMA", "Объединения источников"}};
    for (const auto &tip : tips)
        EXPECT_EQ(editor->toolButton(tip.key)->toolTip(), QString::fromUtf8(tip.tip)) << tip.key;
    // A disabled button's icon is plainly faded, not only a shade lighter.
    const QIcon joins = editor->toolButton("SHEMA")->icon();
    // Compares mean alphas, as fading lowers the opacity of the whole icon: the disabled pixmap
    // must have less than half the mean of the normal one.
    EXPECT_LT(meanAlpha(joins.pixmap(QSize(16, 16), QIcon::Disabled)),
              meanAlpha(joins.pixmap(QSize(16, 16))) / 2);

    // The arguments are the control index and the row of the field in its list. Pressing the mouse
    // on a list activates its source, which recolours the caption and turns on the commands that
    // need an active source.
    editor->lstSource_MouseDown(2, 1);
    EXPECT_EQ(obj.ActiveSource(), 2);
    EXPECT_EQ(editor->frames()[2].captionColor, 0x800000u);
    EXPECT_TRUE(enabled("Property"));
    EXPECT_TRUE(editor->mnuDeleteSource()->isEnabled());
    // One source is active at a time: activating frame 1 must return frame 2 to the inactive
    // colour.
    editor->lstSource_MouseDown(1, 0);
    EXPECT_EQ(editor->frames()[2].captionColor, 0x808080u);
}

TEST_F(SourcesTest, AddsASourceThroughTheSourceDialog)
{
    cIObject &obj = twoTableObject();
    open();
    // The blanks around the alias are deliberate: the stored alias is expected without them.
    m_sourceDialog.set(sourceDialogFilledWith(
        {folder.filePath(QStringLiteral("EMP.dbf")), QStringLiteral(" Кадры "), QStringLiteral("второй")}));
    editor->toolbarClick(QStringLiteral("Add"));
    ASSERT_EQ(obj.Count(), 3);
    EXPECT_EQ(obj.TableProperty(3, pcSourceAlias).toString(), QStringLiteral("Кадры"));
    EXPECT_EQ(obj.TableProperty(3, pcSourceDescr).toString(), QStringLiteral("второй"));
    EXPECT_EQ(obj.TableProperty(3, pcSourceType).toInt(), int(stDbf));
    // The new source takes control index 3 and table number 3, so its left is 500 + 2 * 1895 =
    // 4290 and its top is that of an odd index. It also becomes the active source without a click.
    EXPECT_EQ(frameAt(3), (FrameState{"Кадры", 4290, 990, 3}));
    EXPECT_EQ(editor->nActiveControl(), 3);
    EXPECT_EQ(obj.ActiveSource(), 3);
    EXPECT_TRUE(editor->btnApply()->isEnabled());
}

TEST_F(SourcesTest, CancelledDialogsStillMarkTheEditorChanged)
{
    cIObject &obj = twoTableObject();
    open();
    // Cancel leaves chosen() empty, so no table is added. The editor still enables Apply, because
    // it marks itself changed after the dialog whatever the dialog returned.
    m_sourceDialog.set([](QWidget *owner, const frmSourceProp::Input &in) {
        frmSourceProp dialog(in, owner);
        dialog.btnCancel_Click();
        return dialog.chosen();
    });
    editor->mnuAddSource_Click();
    EXPECT_EQ(obj.Count(), 2);
    EXPECT_TRUE(editor->btnApply()->isEnabled());
}

TEST_F(SourcesTest, DeletingASourceAsksRefusesJoinedOnesAndClearsItsMappings)
{
    cIObject &obj = twoTableObject();
    addDbf(obj, QStringLiteral("DEPT"));  // a third table, aliased DEPT_1 or similar
    // Objects 1 and 2 tell apart how a mapping is matched to a source. Object 1 names EMP as its
    // table; object 2 has "EMP" only inside the field name and another table, so it must survive
    // the deletion of EMP.
    obj.setObjectProperty(1, pcSourceFName, QStringLiteral("TAB"));
    obj.setObjectProperty(1, pcSourceTName, QStringLiteral("EMP"));
    obj.setObjectProperty(1, pcVisible, true);
    obj.setObjectProperty(2, pcSourceFName, QStringLiteral("EMP.FIO"));
    obj.setObjectProperty(2, pcSourceTName, QStringLiteral("Другой"));
    // Joins tables 2 and 3 by the first field of each. This blocks the deletion of table 2 and
    // leaves table 1 free to go.
    ASSERT_EQ(obj.AddRelation(QStringLiteral("j"), 2, 3, 1, 1, 1), 1);
    open();
    const QString third = editor->frames()[3].caption->text();

    editor->lstSource_MouseDown(2, 0);
    // Prompts are scripted before the command, as the command asks for its answers while it runs.
    // Answering No ends the deletion after this one question.
    prompt.expect({"Удалить источник DEPT", "Удаление источника", PromptIcon::Question,
                   PromptButtons::YesNo},
                  PromptAnswer::No);
    editor->mnuDeleteSource()->trigger();
    // The join is checked after the operator has confirmed, so Yes brings a second box with the
    // refusal. Both boxes must be queued in that order, and the three tables stay.
    prompt.expect({"Удалить источник DEPT", "Удаление источника", PromptIcon::Question,
                   PromptButtons::YesNo},
                  PromptAnswer::Yes);
    prompt.expect({"Источник DEPT учавствует в объединении.\nСначала удалите объединение",
                   "Удаление источника", PromptIcon::Critical, PromptButtons::Ok},
                  PromptAnswer::Ok);
    editor->mnuDeleteSource()->trigger();
    prompt.verifyDone();
    EXPECT_EQ(obj.Count(), 3);

    editor->lstSource_MouseDown(1, 0);
    prompt.expect({"Удалить источник EMP", "Удаление источника", PromptIcon::Question,
                   PromptButtons::YesNo},
                  PromptAnswer::Yes);
    editor->toolbarClick(QStringLiteral("Delete"));
    prompt.verifyDone();
    ASSERT_EQ(obj.Count(), 2);
    // Frames keep their control index and place when another one goes, while the table numbers
    // close up. Key 1 disappears, frame 2 now shows table 1 and frame 3 shows table 2, still at
    // left 4290.
    EXPECT_FALSE(editor->frames().contains(1));
    EXPECT_EQ(frameAt(2).tag, 1);
    EXPECT_EQ(frameAt(3), (FrameState{third, 4290, 990, 2}));
    // The relation refers to tables by number, so it has to shift with them: 2 and 3 become 1 and
    // 2. Left alone it would point past the two remaining tables.
    EXPECT_EQ(obj.RelatProperty(1, pcRelLTable).toInt(), 1);
    EXPECT_EQ(obj.RelatProperty(1, pcRelRTable).toInt(), 2);
    // The mapping whose table name was the deleted caption is emptied; the one that names another
    // table keeps its field.
    EXPECT_EQ(obj.ObjectProperty(1, pcSourceFName).toString(), QString());
    EXPECT_EQ(obj.ObjectProperty(2, pcSourceFName).toString(), QStringLiteral("EMP.FIO"));
    // The removed source is no longer active: its commands are off.
    EXPECT_EQ(editor->nActiveControl(), 0);
    EXPECT_FALSE(enabled("Property"));
    EXPECT_FALSE(enabled("Delete"));
    EXPECT_FALSE(enabled("SQL"));
    EXPECT_FALSE(editor->btnApply()->isEnabled());

    // A source added now takes the free control index 1 and the table number 3.
    m_sourceDialog.set(sourceDialogFilledWith({folder.filePath(QStringLiteral("EMP.dbf")), {}, {}}));
    editor->mnuAddSource_Click();
    ASSERT_EQ(obj.Count(), 3);
    // The place comes from the reused index 1, hence 500 and 990 again, while the tag is 3 because
    // the table was appended after the two that remained. With no alias given, the caption is the
    // file's name.
    EXPECT_EQ(frameAt(1), (FrameState{"EMP", 500, 990, 3}));
    EXPECT_EQ(editor->nActiveControl(), 1);
    // ControlIndex() goes the other way, from a table number to the frame showing it. Here the two
    // numbers differ, so mixing them up would be noticed.
    EXPECT_EQ(editor->ControlIndex(3), 1);
}

TEST_F(SourcesTest, EditingRenamesTheMappingsOfTheOldCaption)
{
    cIObject &obj = twoTableObject();
    obj.setObjectProperty(1, pcSourceTName, QStringLiteral("EMP"));
    // Differs from the caption in case alone. The renaming compares exactly, so this mapping must
    // keep "emp" while object 1 follows the source from "EMP" to "E".
    obj.setObjectProperty(2, pcSourceTName, QStringLiteral("emp"));
    obj.setTableProperty(1, pcSourceDescr, 0, QStringLiteral("описание"));
    open();
    editor->lstSource_MouseDown(1, 0);
    // The path is empty because editing does not choose a file. The description is emptied too,
    // and the stored one is expected to remain.
    m_sourceDialog.set(sourceDialogFilledWith({{}, QStringLiteral("E"), QString()}));
    editor->mnuSourceProp_Click();
    EXPECT_EQ(obj.TableProperty(1, pcSourceAlias).toString(), QStringLiteral("E"));
    EXPECT_EQ(obj.TableProperty(1, pcSourceDescr).toString(), QStringLiteral("описание"));
    EXPECT_EQ(editor->frames()[1].caption->text(), QStringLiteral("E"));
    EXPECT_EQ(obj.ObjectProperty(1, pcSourceTName).toString(), QStringLiteral("E"));
    EXPECT_EQ(obj.ObjectProperty(2, pcSourceTName).toString(), QStringLiteral("emp"));
    // The grid has to be refreshed along with the object, otherwise it would go on showing the old
    // table name for the first destination field.
    EXPECT_EQ(editor->gridModel().TextMatrix(1, 2), QStringLiteral("E"));

    // An emptied alias keeps the stored one.
    m_sourceDialog.set(sourceDialogFilledWith({{}, QString(), QString()}));
    editor->mnuSourceProp_Click();
    EXPECT_EQ(obj.TableProperty(1, pcSourceAlias).toString(), QStringLiteral("E"));
}

TEST_F(SourcesTest, SourceDialogRefusals)
{
    cIObject &obj = twoTableObject();
    obj.setTableProperty(2, pcSourceAlias, 0, QStringLiteral("Отд"));
    {
        frmSourceProp dialog(sourceInput(1, obj));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Источник данных"));
        EXPECT_EQ(dialog.cmbSourceType()->count(), 2);
        prompt.expect({"Не указан тип источника.", "Свойства источника", PromptIcon::Critical,
                       PromptButtons::Ok},
                      PromptAnswer::Ok);
        // With no type chosen the file button stops at a message and opens no file dialog. OK then
        // complains about the missing file, as nothing has been picked yet.
        dialog.btnFile_Click();
        prompt.expect({"Не указан файл (таблица) источника", "Свойства источника",
                       PromptIcon::Critical, PromptButtons::Ok},
                      PromptAnswer::Ok);
        dialog.btnOK_Click();

        // The dialog takes ownership of the scripted file dialog; the raw pointer is kept to read
        // the filter it was given, and is valid as long as the dialog holds that object.
        auto *files = new ScriptedFileDialog(folder.filePath(QStringLiteral("EMP.dbf")));
        dialog.setFileDialog(std::unique_ptr<CommonDialogPort>(files));
        dialog.cmbSourceType()->setCurrentIndex(0);
        dialog.btnFile_Click();
        EXPECT_EQ(files->filter, QStringLiteral("Файл DBF FoxPro|*.dbf"));
        EXPECT_EQ(dialog.fldFileName()->text(), QStringLiteral("EMP"));
        // Table 2 already has this alias. The refusal leaves chosen() empty and the object at two
        // tables, and the dialog can still be corrected and confirmed below.
        dialog.fldAlias()->setText(QStringLiteral("Отд"));
        prompt.expect({"Псевдоним 'Отд' уже задействован.\nВыберите другой.", "Свойства источника",
                       PromptIcon::Critical, PromptButtons::Ok},
                      PromptAnswer::Ok);
        dialog.btnOK_Click();
        prompt.verifyDone();
        EXPECT_FALSE(dialog.chosen());
        EXPECT_EQ(obj.Count(), 2);

        // Another case is another alias.
        dialog.fldAlias()->setText(QStringLiteral("ОТД"));
        dialog.btnOK_Click();
        // OK itself ran the adding function from sourceInput(), so the object has its third table
        // here though no editor took part.
        ASSERT_TRUE(dialog.chosen());
        EXPECT_EQ(dialog.chosen()->alias, QStringLiteral("ОТД"));
        EXPECT_EQ(obj.Count(), 3);
    }
    // Changing the type empties the choice.
    {
        frmSourceProp dialog(sourceInput(1, obj));
        dialog.setFileDialog(std::make_unique<ScriptedFileDialog>(folder.filePath(QStringLiteral("DEPT.dbf"))));
        dialog.cmbSourceType()->setCurrentIndex(0);
        dialog.btnFile_Click();
        dialog.fldAlias()->setText(QStringLiteral("x"));
        dialog.cmbSourceType()->setCurrentIndex(1);
        // The handler is called by hand after the index has changed. It clears the path, the file
        // name and the alias, so OK is refused as if no file had been picked: a DBF file must not
        // stay chosen under another type.
        dialog.cmbSourceType_Click();
        EXPECT_EQ(dialog.fldPath()->text(), QString());
        EXPECT_EQ(dialog.fldFileName()->text(), QString());
        EXPECT_EQ(dialog.fldAlias()->text(), QString());
        prompt.expect({"Не указан файл (таблица) источника", "Свойства источника",
                       PromptIcon::Critical, PromptButtons::Ok},
                      PromptAnswer::Ok);
        dialog.btnOK_Click();
    }
}

TEST_F(SourcesTest, AFailedAddKeepsTheSourceDialogOpen)
{
    cIObject &obj = twoTableObject();
    frmSourceProp dialog(sourceInput(1, obj));
    // Choosing the file raises no message; the failure comes at OK, when the table is really
    // added.
    dialog.setFileDialog(std::make_unique<ScriptedFileDialog>(folder.filePath(QStringLiteral("NONE.dbf"))));
    dialog.cmbSourceType()->setCurrentIndex(0);
    dialog.btnFile_Click();
    prompt.expectAny(PromptAnswer::Ok);  // AddTable's own message
    dialog.btnOK_Click();
    // The text of the message is left open by expectAny(), so the test checks the count and the
    // title. chosen() stays empty after a failed add, which lets the operator pick another file in
    // the same dialog.
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown()[0].title, QStringLiteral("Добавление источника"));
    EXPECT_FALSE(dialog.chosen());
    EXPECT_EQ(obj.Count(), 2);
}

TEST_F(SourcesTest, SourceDialogShowsTheEditedTableAndItsLocation)
{
    cIObject &obj = twoTableObject();
    obj.setTableProperty(1, pcSourceAlias, 0, QStringLiteral("Сотр"));
    obj.setTableProperty(2, pcSourceAlias, 0, QStringLiteral("Отд"));
    // Mode 2 edits the active source of the object, so this line decides which table the dialog
    // shows.
    obj.setActiveSource(1);
    frmSourceProp dialog(sourceInput(2, obj));
    // The folder of the test differs from run to run, so the expected text is worked out from the
    // real path. The tool tip carries the path uncut.
    const QString path = obj.TableProperty(1, pcSourcePath).toString();
    EXPECT_EQ(dialog.fldPath()->toolTip(), path);
    EXPECT_EQ(dialog.fldPath()->text(),
              path.size() > 53 ? QStringLiteral("...") + path.right(53) : path);
    EXPECT_EQ(dialog.fldFileName()->text(), QStringLiteral("EMP"));
    EXPECT_EQ(dialog.fldAlias()->text(), QStringLiteral("Сотр"));
    EXPECT_EQ(dialog.cmbSourceType()->currentIndex(), 0);
    EXPECT_FALSE(dialog.cmbSourceType()->isEnabled());
    EXPECT_FALSE(dialog.btnFile()->isEnabled());
    // The check for a taken alias must skip the edited table itself, or no source could be
    // confirmed unchanged. In this mode OK appends nothing, so the count stays 2.
    dialog.btnOK_Click();  // its own alias is no conflict
    EXPECT_TRUE(dialog.chosen());
    EXPECT_EQ(obj.Count(), 2);
}

// Tries both sides of the limit. A path of 53 characters is shown whole; one of 60 loses its first
// 7 and appears as "..." and the last 53, 56 characters together.
TEST(SourceDialogPaths, LongLocationsShowTheirLast53Characters)
{
    InitSourceTypes();
    for (int length : {53, 60}) {
        // The slash and "/DATA.DBF" take 1 + 9 = 10 characters, so length - 10 letters fill the
        // rest: 43 for 53 and 50 for 60.
        const QString path = QStringLiteral("/") + QString(length - 10, QLatin1Char('d'))
                             + QStringLiteral("/DATA.DBF");
        ASSERT_EQ(path.size(), length);
        // Neither an object nor an adding function is given. That is enough here, as the test
        // chooses a file and does not press OK.
        frmSourceProp dialog(frmSourceProp::Input{1, nullptr, {}});
        dialog.setFileDialog(std::make_unique<ScriptedFileDialog>(path));
        dialog.cmbSourceType()->setCurrentIndex(0);
        dialog.btnFile_Click();
        EXPECT_EQ(dialog.fldPath()->text(),
                  length > 53 ? QStringLiteral("...") + path.right(53) : path);
        EXPECT_EQ(dialog.fldFileName()->text(), QStringLiteral("DATA"));
    }
}

namespace {

// A source server that lists fixed objects by kind and records the statements.
class FakeServer final : public platform::Connection {
public:
    bool isOpen() const override { return true; }
    void close() override {}
    int execute(const QString &, const QVariantList &) override { return 0; }
    std::unique_ptr<platform::Recordset> openRecordset(const QString &sql,
                                                       const QVariantList &params) override
    {
        // Statement and kind are noted before the failure is thrown, so a failed listing is
        // recorded too.
        statements.append(sql);
        kinds.append(params.value(0).toString());
        if (fail)
            throw std::runtime_error("list failed");
        using Column = platform::MemoryRecordset::Column;
        // The first parameter is the kind of object. "V" gives one view; another value, or no
        // parameter at all, gives the two tables.
        const bool views = params.value(0).toString() == QStringLiteral("V");
        QVector<QVector<QVariant>> rows;
        if (views)
            rows = {{1, QStringLiteral("vEmp")}};
        else
            rows = {{2, QStringLiteral("Dept")}, {3, QStringLiteral("Emp")}};
        return std::make_unique<platform::MemoryRecordset>(
            QVector<Column>{{QStringLiteral("id"), platform::adInteger},
                            {QStringLiteral("name"), platform::adVarChar}},
            rows);
    }
    QSqlDatabase database() const override { return QSqlDatabase(); }
    QStringList statements;
    QStringList kinds;
    bool fail = false;
};

}  // namespace

TEST_F(EditorTest, TableChooserListsTablesOrViews)
{
    auto server = std::make_shared<FakeServer>();
    // The chooser reads the connection and the names for its caption from this shared state. The
    // local pointer to the same server lets the test read the recorded statements and switch the
    // failure on.
    state::connections().cnnSource = server;
    state::connections().bSrcConnected = true;
    state::connections().strSrcServer = QStringLiteral("src");
    state::connections().strSrcDatabase = QStringLiteral("base");
    frmSQLTable chooser;
    EXPECT_EQ(chooser.windowTitle(), QStringLiteral("Выбор объекта SQL Server"));
    EXPECT_EQ(chooser.lblSourceInfo()->text(), QStringLiteral("[Сервер - src] , [База данных - base]"));
    chooser.cmbType()->setCurrentIndex(0);
    chooser.cmbType_Click();
    EXPECT_EQ(chooser.lblList()->text(), QStringLiteral("Список таблиц:"));
    EXPECT_EQ(chooser.List1()->count(), 2);
    chooser.cmbType()->setCurrentIndex(1);
    chooser.cmbType_Click();
    EXPECT_EQ(chooser.lblList()->text(), QStringLiteral("Список представлений:"));
    ASSERT_EQ(chooser.List1()->count(), 1);
    EXPECT_EQ(server->statements.value(0),
              QStringLiteral("Select id,name from sysobjects where xtype = ? Order by 2"));
    // Two entries for two calls of cmbType_Click(): neither building the chooser nor changing the
    // index sends a statement by itself. The first type asks for "U", the second for "V".
    EXPECT_EQ(server->kinds, (QStringList{"U", "V"}));

    chooser.btnOK_Click();  // nothing selected: nothing happens
    EXPECT_EQ(chooser.chosen(), std::nullopt);
    chooser.List1()->setCurrentRow(0);
    chooser.btnOK_Click();
    EXPECT_EQ(chooser.chosen(), QStringLiteral("vEmp"));

    // A failed listing shows the text of the exception and leaves the list empty, so the view
    // listed before cannot be picked by mistake.
    server->fail = true;
    prompt.expect({"list failed", "", PromptIcon::None, PromptButtons::Ok}, PromptAnswer::Ok);
    chooser.cmbType_Click();
    EXPECT_EQ(chooser.List1()->count(), 0);
}

// Fourteen sources: the canvas grows with the frames, so the last ones can be
// scrolled to, activated and deleted.
TEST_F(SourcesTest, SourcesBeyondTheEleventhLieOnTheCanvas)
{
    cIObject &obj = twoTableObject();
    // Adds twelve tables to the two there are. They come from the same file, so each needs a
    // caption of its own to be told apart.
    for (int i = 3; i <= 14; ++i)
        addDbf(obj, QStringLiteral("DEPT"));
    ASSERT_EQ(obj.Count(), 14);
    open();
    for (qint16 c = 1; c <= 14; ++c) {
        // The geometry is relative to the parent and is compared with the rectangle of the canvas.
        // Each frame must lie wholly inside, since a part beyond the edge could not be scrolled
        // to.
        const QRect frame = editor->frames()[c].frame->geometry();
        EXPECT_TRUE(editor->pbFields()->rect().contains(frame)) << c;
    }
    editor->lstSource_MouseDown(14, 0);
    EXPECT_EQ(obj.ActiveSource(), 14);
    EXPECT_EQ(editor->frames()[14].captionColor, 0x800000u);
    // Read now because the frame is gone after the deletion, while the mapping and the question
    // below still need its caption.
    const QString caption = editor->frames()[14].caption->text();
    // Its field NAME mapped onto the third destination field.
    editor->lstSource_MouseDown(14, 1);
    editor->lstSource_MouseMove(14, 300);
    // The drop names a row counted from 0, whereas objects count from 1: row 2 is object 3. The
    // dragged field is row 1 of the list, the second field of DEPT.
    editor->gridQuery_DragDrop(2);
    EXPECT_EQ(obj.ObjectProperty(3, pcSourceFName).toString(), QStringLiteral("NAME"));
    EXPECT_EQ(obj.ObjectProperty(3, pcSourceTName).toString(), caption);
    EXPECT_EQ(editor->gridQuery()->item(2, 1)->text(), QStringLiteral("NAME"));
    prompt.expect({QStringLiteral("Удалить источник ") + caption, "Удаление источника",
                   PromptIcon::Question, PromptButtons::YesNo},
                  PromptAnswer::Yes);
    editor->mnuDeleteSource()->trigger();
    EXPECT_EQ(obj.Count(), 13);
    EXPECT_FALSE(editor->frames().contains(14));
    // Deleting the source must clear the mapping just made, as its table name was this caption.
    EXPECT_EQ(obj.ObjectProperty(3, pcSourceFName).toString(), QString());
}
