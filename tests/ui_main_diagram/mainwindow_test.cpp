// The main window's diagram entry and toolbar button.
#include "diagramfixture.h"

#include "schema/mainformport.h"
#include "ui/editors/frmprop.h"
#include "ui/main/frmmain.h"

#include <QAction>
#include <QLineEdit>
#include <QApplication>
#include <QTimer>
#include <QPointer>

#include <QSettings>
#include <QTemporaryDir>

// Drives a real frmMain against the shared schema state and checks that the diagram window, its
// editor and the main window stay in step. The tests put an object in the schema, register the
// window with setMainForm, enable the entry with DrawMenu(6), open the diagram through the menu,
// then call its mouse and menu handlers directly. Message boxes are answered from a queue, so an
// expectation is placed before the call that asks. Settings are redirected before frmMain is
// built, and the registration is cleared before frmMain is destroyed.
TEST_F(DiagramTest, MainWindowShowsOneDiagramItOwns)
{
    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    addObject(QStringLiteral("Подразделения"));
    {
        // The inner block destroys the main window before the last check, which needs the window
        // gone to see that no diagram instance is left behind.
        frmMain main;
        setMainForm(&main);
        main.show();
        main.DrawMenu(1);
        // The menu entry and the toolbar button are separate actions, so both are checked in both
        // states: disabled after DrawMenu(1), enabled after DrawMenu(6).
        EXPECT_FALSE(main.menuAction(QStringLiteral("mnuDiagramm"))->isEnabled());
        EXPECT_FALSE(main.toolButton(QStringLiteral("Shema"))->isEnabled());
        main.DrawMenu(6);
        ASSERT_TRUE(main.menuAction(QStringLiteral("mnuDiagramm"))->isEnabled());
        ASSERT_TRUE(main.toolButton(QStringLiteral("Shema"))->isEnabled());

        main.menuAction(QStringLiteral("mnuDiagramm"))->trigger();
        frmShema *shema = frmShema::instance();
        ASSERT_NE(shema, nullptr);
        EXPECT_TRUE(shema->isVisible());
        // The diagram is a Qt child of the main window, so it is destroyed with it, yet isWindow()
        // holds because it is a top-level window and not embedded in the parent.
        EXPECT_EQ(shema->parentWidget(), &main);
        EXPECT_TRUE(shema->isWindow());
        EXPECT_EQ(shema->boxIndices().size(), 1);

        // Showing it again only brings it forward.
        shema->lower();
        main.toolButton(QStringLiteral("Shema"))->trigger();
        EXPECT_EQ(frmShema::instance(), shema);

        // Closing the main window closes the diagram too.
        QPointer<frmShema> guard(shema);
        main.close();
        // Closing may either hide the diagram or already have deleted it. The guard turns null on
        // deletion, so both outcomes pass and a dead pointer is not read.
        EXPECT_FALSE(guard && guard->isVisible());
        // No event loop runs in the test body, so objects given to deleteLater() would stay
        // pending. Naming the DeferredDelete type delivers those events here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setMainForm(nullptr);
    }
    EXPECT_EQ(frmShema::instance(), nullptr);
}

// Work done on the diagram is asked about when the program closes.
TEST_F(DiagramTest, AMovedBoxIsAskedAboutOnExit)
{
    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    addObject(QStringLiteral("Подразделения"), kLocationLocal, true, 500, 200);
    {
        frmMain main;
        setMainForm(&main);
        // The name is set because the question on closing quotes it, and the expected text has to
        // match.
        state::schema().strShemaName = QStringLiteral("Кадры");
        main.show();
        main.DrawMenu(6);
        main.menuAction(QStringLiteral("mnuDiagramm"))->trigger();
        frmShema *shema = frmShema::instance();
        ASSERT_NE(shema, nullptr);
        // The box is grabbed 45, 60 inside its corner and dropped at 3000, 3000, far from its
        // start at 500, 200. That move is the unsaved work the close then asks about.
        shema->pbObject_MouseDown(1, Qt::LeftButton, 45, 60);
        shema->pbShema_DragDrop(3000, 3000);

        prompt.expect(box(QStringLiteral("Сохранить схему 'Кадры'?"), QStringLiteral("Сообщение"),
                          PromptIcon::Question, PromptButtons::YesNoCancel),
                      PromptAnswer::Cancel);
        // close() asks its question before it returns. Cancel refuses the close event, so close()
        // gives false and the window stays visible for the second attempt.
        EXPECT_FALSE(main.close());
        EXPECT_TRUE(main.isVisible());
        prompt.expect(box(QStringLiteral("Сохранить схему 'Кадры'?"), QStringLiteral("Сообщение"),
                          PromptIcon::Question, PromptButtons::YesNoCancel),
                      PromptAnswer::No);
        // No lets the window close without saving. The expectation is queued again because the
        // first one was used up by the Cancel.
        EXPECT_TRUE(main.close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setMainForm(nullptr);
    }
}

namespace {

// The object name a box shows (its printed lines, footnote left out).
QString shownName(frmShema &shema, qint16 k)
{
    QStringList lines;
    for (const DrawingSurface::Printed &printed : shema.pbObject(k)->printed()) {
        // The colour is what tells the footnote from the name. A name printed over several lines
        // is put together with one space at each line break.
        if (printed.color != diagram::kGreen)
            lines.append(printed.text);
    }
    return lines.join(QLatin1Char(' '));
}

// Finds a box by what it displays, so a test need not assume how boxes are numbered. Returns the
// first match, or 0 when no box shows the name; 0 can mean "not found" because box numbers start
// at 1.
qint16 boxShowing(frmShema &shema, const QString &name)
{
    for (qint16 k : shema.boxIndices()) {
        if (shownName(shema, k) == name)
            return k;
    }
    return 0;
}

}  // namespace

// An object deleted in the main window: the open diagram is made again, so
// every box acts on the object it shows.
TEST_F(DiagramTest, TheOpenDiagramFollowsADeleteInTheMainWindow)
{
    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    frmMain main;
    setMainForm(&main);
    // Objects in the main window's list.
    for (const char *name : {"A", "B", "C"}) {
        AddObject(QString::fromLatin1(name), state::schema().objectList(), 1, kLocationLocal);
        // The count has just grown, so it is the index of the new object: 1, 2 and 3 for A, B and
        // C.
        cIObject &added = object(state::schema().nIObjectCount);
        added.setInDiagramma(true);
        // Spreads the boxes in one row: A at 500, B at 4500, C at 8500. The last value is checked
        // again after B has been dragged.
        added.setLeft(500 + 4000 * (state::schema().nIObjectCount - 1));
        added.setTop(200);
        withForeignKey(state::schema().nIObjectCount);
    }
    main.show();
    main.DrawMenu(6);
    main.menuAction(QStringLiteral("mnuDiagramm"))->trigger();
    frmShema *shema = frmShema::instance();
    ASSERT_NE(shema, nullptr);
    // Before the deletion B is in box 2, matching its place in the object list. Taking A out moves
    // the objects up, which is why B and C are looked up again afterwards.
    ASSERT_EQ(boxShowing(*shema, QStringLiteral("B")), 2);

    prompt.expect(box(QStringLiteral("Удалить объект 'A'"), QString(), PromptIcon::Question,
                      PromptButtons::YesNo),
                  PromptAnswer::Yes);
    main.DeleteIObject(1);
    prompt.verifyDone();
    ASSERT_EQ(shema->boxIndices().size(), 2);
    const qint16 b = boxShowing(*shema, QStringLiteral("B"));
    const qint16 c = boxShowing(*shema, QStringLiteral("C"));
    ASSERT_NE(b, 0);
    ASSERT_NE(c, 0);
    // Box numbers and object indices are kept apart: b and c go to the diagram's handlers, objectB
    // and objectC to the schema. A box still tied to an old index would move or relate the wrong
    // object.
    const qint16 objectB = ObjectIndexByName(QStringLiteral("B"));
    const qint16 objectC = ObjectIndexByName(QStringLiteral("C"));

    // Dragging the box that shows B moves B, and C stays.
    shema->pbObject_MouseDown(b, Qt::LeftButton, 45, 60);
    // The new corner is the drop point less the grab point: 3045 - 45 = 3000 and 3060 - 60 = 3000.
    shema->pbShema_DragDrop(3045, 3060);
    EXPECT_FLOAT_EQ(object(objectB).Left(), 3000);
    EXPECT_FLOAT_EQ(object(objectB).Top(), 3000);
    EXPECT_FLOAT_EQ(object(objectC).Left(), 8500);
    EXPECT_FLOAT_EQ(object(objectC).Top(), 200);

    // Relating B to C names the shown objects and relates them.
    diagramDialogs().showAddItem = [](QWidget *, const frmAddItem::Input &) {
        return std::optional<qint32>(1);
    };
    prompt.expect(box(QStringLiteral("Создать связь между объектами 'B' и 'C'"),
                      QStringLiteral("Диаграмма"), PromptIcon::Question, PromptButtons::YesNo),
                  PromptAnswer::Yes);
    // A relation is drawn as press, move, drop. The drop is told just the target box, so the
    // source has to come from the press on b.
    shema->lblObject_MouseDown(b, Qt::LeftButton, 100, 100);
    shema->lblObject_MouseMove(b, 130, 120);
    shema->lblObject_DragDrop(c, 200, 200);
    ASSERT_EQ(state::schema().nDiagrRelCount, 1);
    // The box dragged from becomes the left object and the box dropped on the right one, both
    // stored as object indices.
    EXPECT_EQ(state::schema().DiagrRelations.at(1).DGR_LOBJECT, objectB);
    EXPECT_EQ(state::schema().DiagrRelations.at(1).DGR_ROBJECT, objectC);

    // Taking C off names C and takes C off.
    shema->ActivateObject(c);
    // Two boxes are expected in this order: the confirmation, then the notice that C still has
    // relations, which follows from the relation to B made above.
    prompt.expect(box(QStringLiteral("Удалить объект 'C'"), QStringLiteral("Диаграмма"),
                      PromptIcon::Question, PromptButtons::YesNo),
                  PromptAnswer::Yes);
    prompt.expect(box(QStringLiteral("Объект 'C' связан с другими объектами диаграммы. \r\n"
                                     " Необходимо удалить связи"),
                      QStringLiteral("Диаграмма"), PromptIcon::Critical),
                  PromptAnswer::Ok);
    // The handler takes no box number, so it works on the box activated just before.
    shema->mnuDelete_Click();
    prompt.verifyDone();

    // A schema replaced in the main window closes the diagram.
    QPointer<frmShema> guard(shema);
    frmShema::schemaReplaced();
    // The guard turns null when the window is really destroyed, so pending deletions are delivered
    // before it is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    // hide() sends no close event, so the question about unsaved changes is not reached here.
    main.hide();
    setMainForm(nullptr);
}

// A new object asked for while the diagram's editor is open gets an editor of its own.
TEST_F(DiagramTest, ANewObjectBesideTheDiagramsEditorGetsItsOwnEditor)
{
    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    addObject(QStringLiteral("Подразделения"), kLocationLocal, true, 500, 200);
    frmProp::install();
    {
        frmMain main;
        setMainForm(&main);
        state::schema().strShemaName = QStringLiteral("Кадры");
        main.show();
        main.DrawMenu(6);
        main.menuAction(QStringLiteral("mnuDiagramm"))->trigger();
        frmShema *shema = frmShema::instance();
        ASSERT_NE(shema, nullptr);
        // The property entry takes no box number, so the press on box 1 comes first to pick the
        // object to edit.
        shema->pbObject_MouseDown(1, Qt::LeftButton, 45, 60);
        shema->menuItem(QStringLiteral("mnuProperty"))->trigger();
        QPointer<frmProp> diagramEditor = frmProp::instance();
        ASSERT_FALSE(diagramEditor.isNull());
        // The diagram's editor is not modal, so trigger() returns with it still open, and the main
        // window can be used beside it.
        EXPECT_FALSE(diagramEditor->isModal());

        QString shownTitle;
        // The new object's editor is modal and blocks trigger() in its own event loop. The timer
        // is therefore set beforehand and fires inside that loop; the captured locals stay alive
        // because the test is waiting there.
        QTimer::singleShot(0, [&] {
            auto *editor = qobject_cast<frmProp *>(QApplication::activeModalWidget());
            // The cast gives null when the active modal widget is missing or of another type. The
            // early return keeps the lines below from using a null pointer or filling in the
            // diagram's editor by mistake.
            if (!editor || editor == diagramEditor) {
                ADD_FAILURE() << "the new object has no editor of its own";
                return;
            }
            // The title is copied while the editor is open, because OK ends the dialog.
            shownTitle = editor->windowTitle();
            editor->fldName()->setText(QStringLiteral("Должности"));
            editor->btnOK_Click();
        });
        main.menuAction(QStringLiteral("mnuNewObject"))->trigger();
        EXPECT_EQ(shownTitle, QStringLiteral("Новый объект: объект конвертирования"));
        ASSERT_EQ(state::schema().nIObjectCount, 2);
        EXPECT_EQ(object(2).ObjectName(), QStringLiteral("Должности"));
        // instance() still names the diagram's editor, so the modal editor did not take over that
        // role, and the object being edited is unchanged though the list has grown.
        EXPECT_EQ(frmProp::instance(), diagramEditor.data());
        EXPECT_EQ(diagramEditor->editObject().ObjectName(), QStringLiteral("Подразделения"));

        diagramEditor->btnCancel_Click();
        prompt.expect(box(QStringLiteral("Сохранить схему 'Кадры'?"), QStringLiteral("Сообщение"),
                          PromptIcon::Question, PromptButtons::YesNoCancel),
                      PromptAnswer::No);
        main.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setMainForm(nullptr);
    }
}

// The diagram's editor never outlives its object, and Ctrl+P opens the main
// window's current object, not the editor open for another one.
TEST_F(DiagramTest, TheDiagramsEditorClosesWithItsObject)
{
    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    addObject(QStringLiteral("Подразделения"), kLocationLocal, true, 500, 200);
    addObject(QStringLiteral("Должности"), kLocationLocal, true, 3000, 200);
    frmProp::install();
    {
        frmMain main;
        setMainForm(&main);
        main.show();
        main.DrawMenu(6);
        main.menuAction(QStringLiteral("mnuDiagramm"))->trigger();
        frmShema *shema = frmShema::instance();
        ASSERT_NE(shema, nullptr);
        shema->pbObject_MouseDown(1, Qt::LeftButton, 45, 60);
        shema->menuItem(QStringLiteral("mnuProperty"))->trigger();
        QPointer<frmProp> diagramEditor = frmProp::instance();
        ASSERT_FALSE(diagramEditor.isNull());

        // Ctrl+P on the second object gets that object's editor.
        state::schema().nCurIObject = 2;
        QString shownName;
        // Set before the trigger for the same reason as in the previous test: the modal editor
        // holds up the call until it is closed from inside.
        QTimer::singleShot(0, [&] {
            auto *editor = qobject_cast<frmProp *>(QApplication::activeModalWidget());
            if (!editor || editor == diagramEditor) {
                ADD_FAILURE() << "Ctrl+P raised the diagram's editor";
                return;
            }
            shownName = editor->editObject().ObjectName();
            editor->btnCancel_Click();
        });
        main.menuAction(QStringLiteral("mnuObjectProp"))->trigger();
        EXPECT_EQ(shownName, QStringLiteral("Должности"));
        // The second object's editor has come and gone without replacing the one the diagram
        // opened.
        EXPECT_EQ(frmProp::instance(), diagramEditor.data());

        // Declining the deletion keeps the editor; deleting closes it.
        state::schema().nCurIObject = 1;
        prompt.expect(box(QStringLiteral("Удалить объект 'Подразделения'"), QString(),
                          PromptIcon::Question, PromptButtons::YesNo),
                      PromptAnswer::No);
        main.DeleteIObject(1);
        EXPECT_FALSE(diagramEditor.isNull() || diagramEditor->isHidden());
        prompt.expect(box(QStringLiteral("Удалить объект 'Подразделения'"), QString(),
                          PromptIcon::Question, PromptButtons::YesNo),
                      PromptAnswer::Yes);
        main.DeleteIObject(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A hidden editor and a deleted one both count as closed. The next check is stricter:
        // instance() must have let go of it in either case.
        EXPECT_TRUE(diagramEditor.isNull() || diagramEditor->isHidden());
        EXPECT_EQ(frmProp::instance(), nullptr);
        // The remaining object moves from index 2 to index 1.
        ASSERT_EQ(state::schema().nIObjectCount, 1);
        EXPECT_EQ(object(1).ObjectName(), QStringLiteral("Должности"));

        // The deletion changed the schema. Clearing the flag lets close() finish without the save
        // question, for which no answer is queued.
        state::schema().bShemaChanged = false;
        main.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setMainForm(nullptr);
    }
}
