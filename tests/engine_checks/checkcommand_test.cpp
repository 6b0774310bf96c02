// The main window's check command: the report of the ticked objects in note 3,
// retitled "Проверка объектов схемы", shown with its result words coloured.
#include "checkfixture.h"
#include "../ui_main/mainwinfixture.h"

#include "schema/objectlistmodel.h"
#include "schema/objects.h"
#include "ui/main/notewindow.h"

#include <QAction>
#include <QLabel>
#include <QScrollBar>
#include <QTextDocument>

using namespace checkfixture;

namespace {

// Runs the check command over objects that read small DBF tables and examines the text, colours
// and placement of the report in note 3. addChecked registers each object in the list and then
// puts a fully mapped one in its schema slot; the table, the marks and the tick it is given decide
// what the report says. Tests that expect a report choose the destination type and create the
// notes before adding objects.
class CheckCommandTest : public MainWindowTest {
protected:
    // Adds a Local object through the main window's list, reading table of the folder.
    void addChecked(const QString &name, const QString &kind, const QString &table,
                    quint8 codeMark, quint8 nameMark, bool ticked)
    {
        ObjectListModel &list = state::schema().objectList();
        AddObject(name, list, 0, kLocationLocal);
        // AddObject has just appended the object, so the count is its index; read it before adding
        // another.
        const qint16 index = state::schema().nIObjectCount;
        auto made = makeObject(kind, folder.path(table), table, codeMark, nameMark);
        made->setObjectName(name);
        made->setLocation(kLocationLocal);
        // Replaces the object AddObject stored. makeObject sets neither name nor location, so both
        // are given again above, while the list row and its tick still go by index.
        state::schema().IObjects[index] = made;
        list.setChecked(list.rowOf(index), ticked);
    }

    Folder folder;
};

// Each object stands for one outcome. Отделы has both marks and unique codes, so it succeeds;
// Кадры lacks prName and gets a warning; Проводки reads D, where code 1 occurs twice, and fails on
// its key. Не отмечен has no marks at all but isn't ticked, so it must not appear.
TEST_F(CheckCommandTest, ReportGoesToNoteThree)
{
    useTelnira();
    frmMain &main = form();
    main.CreateNoteWindows();
    addChecked(QStringLiteral("Отделы"), ObjectGroup::Brastin, QStringLiteral("U"), prCode,
               prName, true);
    addChecked(QStringLiteral("Кадры"), ObjectGroup::Brastin, QStringLiteral("U"), prCode, prNone,
               true);
    addChecked(QStringLiteral("Проводки"), ObjectGroup::Postings, QStringLiteral("D"), prCode,
               prNone, true);
    // Objects count from 1 in the order added, so 3 is Проводки.
    state::schema().object(3).setOptions(1, true);
    state::schema().object(3).setOptions(3, true);
    addChecked(QStringLiteral("Не отмечен"), ObjectGroup::Staff, QStringLiteral("U"), prNone,
               prNone, false);
    main.DrawMenu(6);
    QAction *command = main.menuAction(QStringLiteral("mnuTestShema"));
    ASSERT_TRUE(command->isEnabled());

    command->trigger();
    NoteWindow *note = main.note(3);
    EXPECT_EQ(note->title()->text(), QStringLiteral("Проверка объектов схемы"));
    // isVisibleTo asks whether the note would show if main did, so the check holds even while main
    // is hidden.
    EXPECT_TRUE(note->isVisibleTo(&main));
    EXPECT_EQ(note->body()->toPlainText(),
              QStringLiteral("Отделы:  Успешно \n\n"
                             "Кадры:  Предупреждение в сопоставлении полей! Не указано поле "
                             "[NAME].\n\n"
                             "Проводки:  Ошибка при проверке первичного ключа! Первичный ключ "
                             "не уникален.\n\n"));
    // The whole list must match, so only the three result words may be bold, not the object names
    // or the explanations.
    EXPECT_EQ(boldRuns(note->body()),
              (QList<FormattedRun>{{"Успешно", 0x800000}, {"Предупреждение", 0x0080FF},
                                   {"Ошибка", 0x0000FF}}));
    // The report came from the objects, not from the window: its progress is gone.
    EXPECT_FALSE(main.pbCommon()->isVisible());
}

TEST_F(CheckCommandTest, NothingTickedSaysSo)
{
    useTelnira();
    frmMain &main = form();
    main.CreateNoteWindows();
    // The object is mapped like the successful one above, so only the missing tick accounts for
    // the message.
    addChecked(QStringLiteral("Отделы"), ObjectGroup::Brastin, QStringLiteral("U"), prCode,
               prName, false);
    main.mnuTestShema_Click();
    EXPECT_EQ(main.note(3)->body()->toPlainText(), QStringLiteral("Не отмечено ни одного объекта"));
}

// The report shows whole, beside the protocol note rather than over it.
TEST_F(CheckCommandTest, ReportNoteShowsEveryLineBesideTheProtocol)
{
    useTelnira();
    frmMain &main = form();
    main.CreateNoteWindows();
    main.show();
    // Four objects without prName give four warnings, making the report long enough to test
    // whether it fits.
    for (const QString &name : {QStringLiteral("Отделы"), QStringLiteral("Кадры"),
                                QStringLiteral("Должности"), QStringLiteral("Группы")})
        addChecked(name, ObjectGroup::Brastin, QStringLiteral("U"), prCode, prNone, true);
    // The protocol note is opened first so that the report has a neighbour to keep clear of.
    main.DisplayNote(4, true, 0, 0);
    main.mnuTestShema_Click();

    const NoteWindow *check = main.note(3);
    const NoteWindow *protocol = main.note(4);
    // The right edge of the report may touch the left edge of the protocol but not pass it.
    EXPECT_LE(check->leftTwips() + check->widthTwips(), protocol->leftTwips());
    const QTextEdit *body = check->body();
    EXPECT_LE(body->document()->size().height(), body->viewport()->height());
    EXPECT_EQ(body->verticalScrollBar()->maximum(), 0);
}

// Before any note exists the command does nothing visible and ends quietly.
TEST_F(CheckCommandTest, WithoutNotesNothingFails)
{
    frmMain &main = form();
    // The object is ticked, so the command gets past the case of nothing to check; it must not
    // create a note of its own either.
    addChecked(QStringLiteral("Отделы"), ObjectGroup::Staff, QStringLiteral("U"), prNone, prNone,
               true);
    main.mnuTestShema_Click();
    EXPECT_EQ(main.noteCount(), 0);
}

}  // namespace
