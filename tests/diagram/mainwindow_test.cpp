// The main window's diagram entry and toolbar button.
#include "diagramfixture.h"

#include "schema/mainformport.h"
#include "ui/main/frmmain.h"

#include <QSettings>
#include <QTemporaryDir>

// Drives a real frmMain over a schema of one object and checks the diagram window it opens: when
// its two commands are enabled, that both lead to the same frmShema, and how closing the main
// window treats the diagram and its unsaved changes. Each test hands its window to setMainForm
// before using it and resets that to null before the inner scope destroys the window.
TEST_F(DiagramTest, MainWindowShowsOneDiagramItOwns)
{
    // Settings paths apply only to QSettings objects created later, so the redirect comes before
    // frmMain is built.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    addObject(QStringLiteral("Подразделения"));
    {
        frmMain main;
        setMainForm(&main);
        main.show();
        main.DrawMenu(1);
        EXPECT_FALSE(main.menuAction(QStringLiteral("mnuDiagramm"))->isEnabled());
        EXPECT_FALSE(main.toolButton(QStringLiteral("Shema"))->isEnabled());
        main.DrawMenu(6);
        ASSERT_TRUE(main.menuAction(QStringLiteral("mnuDiagramm"))->isEnabled());
        ASSERT_TRUE(main.toolButton(QStringLiteral("Shema"))->isEnabled());

        main.menuAction(QStringLiteral("mnuDiagramm"))->trigger();
        frmShema *shema = frmShema::instance();
        ASSERT_NE(shema, nullptr);
        EXPECT_TRUE(shema->isVisible());
        EXPECT_EQ(shema->parentWidget(), &main);
        EXPECT_TRUE(shema->isWindow());
        EXPECT_EQ(shema->boxIndices().size(), 1);

        // Showing it again only brings it forward.
        shema->lower();
        main.toolButton(QStringLiteral("Shema"))->trigger();
        EXPECT_EQ(frmShema::instance(), shema);

        // Closing the main window closes the diagram too.
        QPointer<frmShema> guard(shema);
        // The QPointer becomes null if closing deletes the diagram, so the check accepts a hidden
        // window as well as a destroyed one.
        main.close();
        EXPECT_FALSE(guard && guard->isVisible());
        // No event loop runs here, so pending deleteLater calls are delivered by hand while main
        // still exists.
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
        state::schema().strShemaName = QStringLiteral("Кадры");
        main.show();
        main.DrawMenu(6);
        main.menuAction(QStringLiteral("mnuDiagramm"))->trigger();
        frmShema *shema = frmShema::instance();
        ASSERT_NE(shema, nullptr);
        // Picks up box 1, placed at 500, 200, and drops it elsewhere; this move is the unsaved
        // change that makes closing ask.
        shema->pbObject_MouseDown(1, Qt::LeftButton, 45, 60);
        shema->pbShema_DragDrop(3000, 3000);

        prompt.expect(box(QStringLiteral("Сохранить схему 'Кадры'?"), QStringLiteral("Сообщение"),
                          PromptIcon::Question, PromptButtons::YesNoCancel),
                      PromptAnswer::Cancel);
        EXPECT_FALSE(main.close());
        EXPECT_TRUE(main.isVisible());
        // Cancel left the change unsaved, so a second close asks the same question again, and No
        // lets it finish.
        prompt.expect(box(QStringLiteral("Сохранить схему 'Кадры'?"), QStringLiteral("Сообщение"),
                          PromptIcon::Question, PromptButtons::YesNoCancel),
                      PromptAnswer::No);
        EXPECT_TRUE(main.close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setMainForm(nullptr);
    }
}
