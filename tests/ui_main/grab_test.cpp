// Grabs the main window with a small schema shown into mainwin.png in the
// build folder, so that its look can be reviewed.
// A review picture, not a test that counts: run it by hand with
// --gtest_also_run_disabled_tests --gtest_filter=*Grabs*.
#include "mainwinfixture.h"

#include "schema/decl.h"
#include "schema/objects.h"

#include "schema/objectlistmodel.h"

#include <QDir>
#include <QLabel>
#include <QPixmap>

// Builds a schema of four objects in the shared state, fills the panel and the notes through the
// main window's own methods, and saves a grab of the window as a PNG file. The placement is stored
// before the window is created, and the notes are created before text is put into them. Beyond the
// picture being valid, as large as the window and saved, nothing about its look is checked.
TEST_F(MainWindowTest, DISABLED_GrabsTheMainWindowWithASchema)
{
    storePlacement({{"MainWidth", "13500"}, {"MainHeight", "9750"}});
    frmMain &main = form();
    main.show();

    SchemaState &schema = state::schema();
    schema.strShemaName = QStringLiteral("Кадры и зарплата");
    schema.nDestType = 1;
    main.setCaption(QStringLiteral("Ворсент 1.06 [/home/operator/схемы/кадры.mdb]"));
    struct Row {
        const char *name;
        qint16 priority;
        const char *source;
        quint8 mode;
    };
    for (const Row &row : {Row{"Подразделения", 1, "DEPART.DBF", 0}, Row{"Должности", 2, "DOLGN.DBF", 0},
                           Row{"Сотрудники", 10, "KADRY.DBF", 1}, Row{"Штатное расписание", 20,
                                                                      "SHTAT.DBF", 2}}) {
        // The new object becomes the current one, which is how the lookup by nCurIObject below
        // finds it; nothing may change the current object in between.
        AddObject(QString::fromUtf8(row.name), state::schema().objectList(), row.priority,
                  QStringLiteral("Local"));
        cIObject &object = schema.object(schema.nCurIObject);
        object.setCMode(row.mode);
        object.setDestProperty(pcDestName, QString::fromUtf8(row.name));
        object.setCount(1);
        // Source tables are numbered from 1, so with a count of 1 this is the object's single
        // source.
        object.tableRef(1).FILENAME = QString::fromUtf8(row.source);
    }
    state::schema().objectList().setChecked(0, true);
    state::schema().objectList().setChecked(2, true);
    main.SortByProirity();

    main.CreateNoteWindows();
    main.AddNoteText(1, QStringLiteral("Тип: Подсистемы Телнира \nРасположение: [Сервер - srv01] , "
                                       "[База данных - budget] \nСоединение: не установлено"));
    main.DisplayNote(1, true, 120, 2000);
    main.DrawInfo();
    // Moved after DrawInfo, which may itself place this note, so that the position given here is
    // the one in the picture.
    main.note(2)->moveTwips(3300, 3200);
    main.AddProtocolText(3, QStringLiteral("Подразделения:  Успешно \nСотрудники: Предупреждение - "
                                           "нет поля CODE \nДолжности: Ошибка в источнике. "));
    main.note(3)->title()->setText(QStringLiteral("Проверка объектов схемы"));
    main.DisplayNote(3, true, 3300, 5300);
    main.DrawMenu(6);
    // Lets pending layout and paint events run before the window is grabbed.
    QCoreApplication::processEvents();

    // The picture goes to the folder the test is started from, and the full path is printed at the
    // end so that it can be found.
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("mainwin.png"));
    const QPixmap picture = main.grab();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), main.size());
    ASSERT_TRUE(picture.save(path, "PNG"));
    std::cout << "main window picture: " << path.toStdString() << std::endl;
}
