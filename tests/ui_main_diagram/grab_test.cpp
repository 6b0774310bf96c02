// Grabs the diagram with two related boxes into diagram.png in the build
// folder, so that its look can be reviewed.
// A review picture, not a test that counts: run it by hand with
// --gtest_also_run_disabled_tests --gtest_filter=*Grabs*.
#include "diagramfixture.h"

#include <QDir>
#include <QPixmap>

TEST_F(DiagramTest, DISABLED_GrabsTwoRelatedBoxes)
{
    addObject(QStringLiteral("Штатное расписание"), kLocationLocal, true, 600, 400);
    addObject(QStringLiteral("Подразделения"), kLocationExternal, true, 4200, 1900);
    addObject(QStringLiteral("Должности"), kLocationLocal, true, 4200, 300);
    relate(1, 2);
    relate(1, 3);
    frmShema &shema = diagram();
    shema.resize(620, 420);
    shema.show();
    shema.ActivateObject(1);
    shema.pbShema_MouseUp(Qt::LeftButton, 3800, 300 + 525);  // selects the relation to Должности
    ASSERT_EQ(shema.nActiveRelation, 2);
    QCoreApplication::processEvents();

    const QString path = QDir::current().absoluteFilePath(QStringLiteral("diagram.png"));
    const QPixmap picture = shema.grab();
    ASSERT_FALSE(picture.isNull());
    ASSERT_TRUE(picture.save(path, "PNG"));
    std::cout << "diagram picture: " << path.toStdString() << std::endl;
}
