// The information panel and note 2 ("Выбранный объект") drawn by DrawInfo.
#include "mainwinfixture.h"

#include "schema/decl.h"
#include "schema/objects.h"
#include "ui/main/infopanel.h"

#include <QLabel>

namespace {

// Checks what DrawInfo writes from the shared schema state into the panel's labels and into note
// 2. Each case gives a mode and a list of source files, which the parameterized test puts into an
// object before comparing the note's whole text and its bold captions. The other tests cover the
// object count, an empty schema and a current object that does not exist. The notes have to be
// created before DrawInfo can fill them, but the labels are drawn without them.
struct InfoCase {
    const char *name;
    int mode;
    QStringList sources;
    QString expected;
};

// Gives GoogleTest the case name to print in place of the bytes of the structure.
void PrintTo(const InfoCase &row, std::ostream *os)
{
    *os << row.name;
}

class InfoNoteTest : public MainWindowTest, public ::testing::WithParamInterface<InfoCase> {};

}  // namespace

TEST_P(InfoNoteTest, Note2DescribesTheCurrentObject)
{
    const InfoCase &row = GetParam();
    frmMain &main = form();
    main.show();
    main.CreateNoteWindows();
    AddObject(QStringLiteral("Первый"), state::schema().objectList(), 1, QStringLiteral("Local"));
    // The object added last becomes the current one, so the note must describe this second object
    // and not the first.
    AddObject(QStringLiteral("Сотрудники"), state::schema().objectList(), 2, QStringLiteral("Local"));
    cIObject &object = state::schema().object(2);
    object.setDestProperty(pcDestName, QStringLiteral("Сотрудники (PERSON)"));
    object.setCMode(static_cast<quint8>(row.mode));
    object.setCount(static_cast<qint16>(row.sources.size()));
    // The list counts from 0 and the object's tables from 1, hence the shift by one.
    for (int i = 0; i < row.sources.size(); ++i)
        object.tableRef(static_cast<qint16>(i + 1)).FILENAME = row.sources[i];

    main.DrawInfo();
    EXPECT_EQ(main.note(2)->body()->toPlainText(), row.expected);
    EXPECT_TRUE(main.note(2)->isVisible());
    // Just the four captions are bold, and all are black (0). The values between them are plain
    // text, so a bold value would show up here as an additional or longer run.
    EXPECT_EQ(boldRuns(main.note(2)->body()),
              (QList<FormattedRun>{{"Наименование:", 0}, {"Приемник:", 0}, {"Источники:", 0},
                                   {"Режим:", 0}}));
}

// Several sources are joined with a comma and a space. Without sources the caption and its
// trailing space remain, and mode 7, which has no text of its own, leaves the mode line empty in
// the same way.
INSTANTIATE_TEST_SUITE_P(
    Modes, InfoNoteTest,
    ::testing::Values(
        InfoCase{"ClearAndAdd", 0, {QStringLiteral("EMPL.DBF"), QStringLiteral("DEPT.DBF")},
                 QStringLiteral(" Наименование: Сотрудники\n Приемник: Сотрудники (PERSON)\n"
                                " Источники: EMPL.DBF, DEPT.DBF\n Режим: [Очистка+Добавление]")},
        InfoCase{"Add", 1, {QStringLiteral("EMPL.DBF")},
                 QStringLiteral(" Наименование: Сотрудники\n Приемник: Сотрудники (PERSON)\n"
                                " Источники: EMPL.DBF\n Режим: [Добавление]")},
        InfoCase{"UpdateWithoutSources", 2, {},
                 QStringLiteral(" Наименование: Сотрудники\n Приемник: Сотрудники (PERSON)\n"
                                " Источники: \n Режим: [Обновление]")},
        InfoCase{"UnknownMode", 7, {QStringLiteral("A.DBF")},
                 QStringLiteral(" Наименование: Сотрудники\n Приемник: Сотрудники (PERSON)\n"
                                " Источники: A.DBF\n Режим: ")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, PanelCountsOnlyLocalObjects)
{
    frmMain &main = form();
    state::schema().strShemaName = QStringLiteral("Кадры 2024");
    for (const char *name : {"А", "Б", "В"})
        AddObject(QString::fromUtf8(name), state::schema().objectList(), 0, QStringLiteral("Local"));
    // These two bring the list to five objects, but the count below must stay at 3.
    for (const char *name : {"Г", "Д"})
        AddObject(QString::fromUtf8(name), state::schema().objectList(), 0, QStringLiteral("External"));
    main.DrawInfo();
    EXPECT_EQ(main.pbInfo()->lblInfo(0)->text(), QStringLiteral("Кадры 2024"));
    EXPECT_EQ(main.pbInfo()->lblInfo(7)->text(), QStringLiteral("Количество объектов:3"));

    // An empty name leaves the label as it was.
    state::schema().strShemaName.clear();
    // Draws again with the name cleared; the first call has put a name into the label, so there is
    // something to keep.
    main.DrawInfo();
    EXPECT_EQ(main.pbInfo()->lblInfo(0)->text(), QStringLiteral("Кадры 2024"));
}

TEST_F(MainWindowTest, NoObjectLeftHidesNote2AtItsHome)
{
    frmMain &main = form();
    main.show();
    main.CreateNoteWindows();
    AddObject(QStringLiteral("Один"), state::schema().objectList(), 0, QStringLiteral("Local"));
    main.DrawInfo();
    // Moved away from its home first, so that the position checked below, 120 and 3500, can come
    // only from DrawInfo putting the note back.
    main.note(2)->moveTwips(4000, 600);
    ASSERT_TRUE(main.note(2)->isVisible());

    // Empties the object list, so the next DrawInfo has no current object to describe.
    ClearObjects(state::schema().objectList());
    main.DrawInfo();
    EXPECT_FALSE(main.note(2)->isVisible());
    EXPECT_EQ(main.note(2)->leftTwips(), 120);
    EXPECT_EQ(main.note(2)->topTwips(), 3500);
    EXPECT_EQ(main.pbInfo()->lblInfo(7)->text(), QStringLiteral("Количество объектов:0"));
}

TEST_F(MainWindowTest, DrawInfoPassesOverWhatFails)
{
    frmMain &main = form();
    // No notes yet and a current object that does not exist: the labels are drawn.
    state::schema().nIObjectCount = 1;
    // Set directly and not through AddObject, which gives a current number of 5 with a count of 1.
    state::schema().nCurIObject = 5;
    state::schema().strShemaName = QStringLiteral("Схема");
    main.DrawInfo();
    // The failed object lookup must not keep the schema name from being drawn.
    EXPECT_EQ(main.pbInfo()->lblInfo(0)->text(), QStringLiteral("Схема"));

    main.CreateNoteWindows();
    main.DrawInfo();
    EXPECT_EQ(main.note(2)->body()->toPlainText(), QString());
    // The main window is not shown in this test, so isVisible() could be false whatever DrawInfo
    // did; isHidden() tells whether the note itself was hidden.
    EXPECT_FALSE(main.note(2)->isHidden());
}
