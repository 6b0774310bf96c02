// A picture of the editor's sources page with a two-table object, for a look
// by eye (editor.png in the test's build folder).
// A review picture, not a test that counts: run it by hand with
// --gtest_also_run_disabled_tests --gtest_filter=*Grabs*.
#include "editorfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QTabWidget>
#include <QTest>
#include <iostream>

TEST_F(EditorTest, DISABLED_GrabsTheSourcesPageOfATwoTableObject)
{
    cIObject &obj = twoTableObject();
    obj.setObjectProperty(1, pcSourceFName, QStringLiteral("TAB"));
    obj.setObjectProperty(1, pcSourceTName, QStringLiteral("EMP"));
    obj.setObjectProperty(1, pcVisible, true);
    obj.setObjectProperty(1, pcPriznak, int(prCode));
    obj.setObjectProperty(2, pcSourceFName, QStringLiteral("FIO"));
    obj.setObjectProperty(2, pcSourceTName, QStringLiteral("EMP"));
    obj.setObjectProperty(2, pcVisible, true);
    obj.setObjectProperty(2, pcPriznak, int(prName));
    obj.setObjectProperty(3, pcSourceFName, QStringLiteral("NAME"));
    obj.setObjectProperty(3, pcSourceTName, QStringLiteral("DEPT"));
    obj.AddRelation(QStringLiteral("<EMP>-<DEPT>"), 1, 2, 3, 1, 1);
    frmProp &dialog = open();
    dialog.resize(760, 620);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.tbsOptions()->setCurrentIndex(1);
    dialog.lstSource_MouseDown(1, 1);
    QCoreApplication::processEvents();

    const QString path = QDir::current().absoluteFilePath(QStringLiteral("editor.png"));
    const QPixmap picture = dialog.grab();
    ASSERT_FALSE(picture.isNull());
    ASSERT_TRUE(picture.save(path, "PNG"));
    std::cout << "editor picture: " << path.toStdString() << std::endl;
}
