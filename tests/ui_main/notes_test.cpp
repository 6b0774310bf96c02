// The note windows: creation and reset, placing and sizing, their texts with
// bold labels and coloured result words, closing, moving and resizing.
#include "mainwinfixture.h"

#include "engine/cprotokol.h"
#include "engine/enginestate.h"
#include "ui/main/infopanel.h"
#include "ui/main/notetext.h"
#include "ui/main/objectlistview.h"

#include <QLabel>
#include <QPushButton>
#include <QToolBar>

namespace {

// A note's position and size in twips, in the order left, top, width, height. Exact comparison of
// the doubles works because the tests use whole numbers of twips.
struct Place {
    double left, top, width, height;
    bool operator==(const Place &other) const = default;
};

// Lets a failed comparison print the four numbers, as in "(120, 2000, 2865 x 1305)".
std::ostream &operator<<(std::ostream &os, const Place &place)
{
    return os << '(' << place.left << ", " << place.top << ", " << place.width << " x "
              << place.height << ')';
}

// Reads the four values back from the note, so the tests compare what the window reports and not
// what was passed to it.
Place placeOf(const NoteWindow *note)
{
    return {note->leftTwips(), note->topTwips(), note->widthTwips(), note->heightTwips()};
}

// Three labelled lines broken by a plain "\n". The CrLfBreaks case covers the other kind of line
// break.
const QString kNote1Text = QStringLiteral(
    "Тип: Подсистемы Телнира \nРасположение: [Сервер - srv] , [База данных - budget] \n"
    "Соединение: установлено");

}  // namespace

TEST_F(MainWindowTest, CreateNoteWindowsMakesFourHiddenNotes)
{
    frmMain &main = form();
    // The main window is shown first. Otherwise a note would report itself invisible merely
    // because its parent is, and the check below could not fail.
    main.show();
    main.CreateNoteWindows();
    // note(n) is used for 1 to 4 below, so a wrong count has to stop the test here.
    ASSERT_EQ(main.noteCount(), 4);
    const QStringList titles = {"Приемник", "Выбранный объект", "Проверка схемы",
                                "Протокол конвертирования"};
    const QList<Place> places = {{120, 2000, 2865, 1305},
                                 {120, 3500, 2865, 1800},
                                 {120, 5400, 5730, 1305},
                                 {5400, 5400, 5730, 1305}};
    for (int n = 1; n <= 4; ++n) {
        // Notes are numbered from 1 and the lists from 0, hence n - 1.
        EXPECT_EQ(main.note(n)->title()->text(), titles[n - 1]);
        EXPECT_EQ(placeOf(main.note(n)), places[n - 1]) << "note " << n;
        EXPECT_FALSE(main.note(n)->isVisible());
        EXPECT_EQ(main.note(n)->parentWidget(), main.pbMain());
    }
    // Pixels at the widget edge: 15 twips a pixel.
    EXPECT_EQ(main.note(4)->geometry(), QRect(360, 360, 382, 87));
    EXPECT_EQ(main.note(4)->closeButton()->text(), QStringLiteral("x"));

    // The sink and the body of note 4 are two views of one text: what is written through the sink
    // is read back from both.
    main.protocolSink().setText(QStringLiteral("report.txt"));
    EXPECT_EQ(main.note(4)->body()->toPlainText(), QStringLiteral("report.txt"));
    EXPECT_EQ(main.protocolSink().text(), QStringLiteral("report.txt"));

    // The run protocol writes into note 4.
    ASSERT_NE(state::engine().objProtokol, nullptr);
    state::engine().objProtokol->PrintString(QStringLiteral("В файле: Банки.txt"));
    // The text set above is gone, so the first printed line replaces what the note held.
    EXPECT_EQ(main.note(4)->body()->toPlainText(), QStringLiteral("В файле: Банки.txt"));
}

TEST_F(MainWindowTest, CreatingAgainResetsPlacesButKeepsTextsAndTitles)
{
    frmMain &main = form();
    main.show();
    main.CreateNoteWindows();
    // Each note is given a place, size, text and visibility that differ from the initial ones, so
    // that the second creation shows which of them it resets.
    for (int n = 1; n <= 4; ++n) {
        main.note(n)->moveTwips(3000 + n, 900);
        main.note(n)->setWidthTwips(4000);
        main.note(n)->setHeightTwips(2500);
        main.AddNoteText(n, QStringLiteral("текст %1").arg(n));
        // Zero coordinates show a note without moving it.
        main.DisplayNote(n, true, 0, 0);
    }
    main.note(3)->title()->setText(QStringLiteral("Проверка объектов схемы"));
    // Holding the old protocol keeps it alive. If it were freed, the new one could be allocated at
    // the same address and the comparison below would fail by chance.
    const std::shared_ptr<cProtokol> previous = state::engine().objProtokol;

    main.CreateNoteWindows();
    ASSERT_EQ(main.noteCount(), 4);
    // Left and top return to their starting values for each note, but sizes only in part: note 2
    // gets its height of 1800 back, notes 3 and 4 their width of 5730. The other dimensions keep
    // the 4000 and 2500 set above.
    const QList<Place> places = {{120, 2000, 4000, 2500},
                                 {120, 3500, 4000, 1800},
                                 {120, 5400, 5730, 2500},
                                 {5400, 5400, 5730, 2500}};
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(placeOf(main.note(n)), places[n - 1]) << "note " << n;
        EXPECT_FALSE(main.note(n)->isVisible());
        EXPECT_EQ(main.note(n)->body()->toPlainText(), QStringLiteral("текст %1").arg(n));
        // The body is 300 twips lower than the note, so a height of 2500 gives 2200 and 1800 gives
        // 1500. This shows that the inner parts were fitted again after the reset.
        EXPECT_EQ(main.note(n)->bodyRect().height(), places[n - 1].height - 300);
    }
    EXPECT_EQ(main.note(3)->title()->text(), QStringLiteral("Проверка объектов схемы"));
    // Counting the children shows that the four notes were reused; creating new ones beside them
    // would give a larger number.
    EXPECT_EQ(main.pbMain()->findChildren<NoteWindow *>().size(), 5);  // with the template
    EXPECT_EQ(main.protocolSink().text(), QStringLiteral("текст 4"));
    // A new protocol, bound to the protocol window, replaced the previous one.
    ASSERT_NE(state::engine().objProtokol, nullptr);
    EXPECT_NE(state::engine().objProtokol, previous);
    EXPECT_EQ(state::engine().objProtokol->RichTextBox(), &main.protocolSink());
    EXPECT_EQ(state::engine().objProtokol->FileName(), QString());
}

// One DisplayNote call with the result expected from it. The arguments come first, then the place
// and visibility afterwards.
struct DisplayCase {
    // Becomes part of the test's name, so it must be unique within the suite and use letters and
    // digits alone.
    const char *name;
    int note;
    bool visible;
    double left, top;
    Place expected;  // from note 2 at (3000, 900), 4000 x 2500, and note 4 likewise
    bool shown;
};

// GoogleTest calls this to describe the parameter in its output; the case name is enough there.
void PrintTo(const DisplayCase &row, std::ostream *os)
{
    *os << row.name;
}

class DisplayNoteTest : public MainWindowTest, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(DisplayNoteTest, PlacesOnlyForPositiveCoordinates)
{
    const DisplayCase &row = GetParam();
    frmMain &main = form();
    main.show();
    main.CreateNoteWindows();
    // The three notes used by the cases start from the same place and size. ResizeNote follows the
    // setters so that the inner parts match the frame before the call under test.
    for (int n : {1, 2, 4}) {
        main.note(n)->moveTwips(3000, 900);
        main.note(n)->setWidthTwips(4000);
        main.note(n)->setHeightTwips(2500);
        main.ResizeNote(n);
    }
    main.DisplayNote(row.note, row.visible, row.left, row.top);
    // There is no note 5 to look at, so that case checks note 2 and expects it to be as it was,
    // still hidden.
    const int checked = row.note <= 4 ? row.note : 2;
    EXPECT_EQ(placeOf(main.note(checked)), row.expected);
    EXPECT_EQ(main.note(checked)->isVisible(), row.shown);
    EXPECT_EQ(main.note(checked)->bodyRect().height(), row.expected.height - 300);
    // The title strip is 30 twips narrower than the note: 5730 gives 5700 for note 4, 4000 gives
    // 3970 for the others.
    EXPECT_EQ(main.note(checked)->titleRect().width(), row.expected.width - 30);
}

// A note moves when left and top are both above zero; (120, 0) and (-5, 100) leave it in place but
// still show it. Moving also restores the height of note 2 and the width of note 4, and it happens
// even when the note stays hidden.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayNoteTest,
    ::testing::Values(
        DisplayCase{"ShowWhereItIs", 2, true, 0, 0, {3000, 900, 4000, 2500}, true},
        DisplayCase{"ZeroTopDoesNotMove", 2, true, 120, 0, {3000, 900, 4000, 2500}, true},
        DisplayCase{"NegativeLeftDoesNotMove", 2, true, -5, 100, {3000, 900, 4000, 2500}, true},
        DisplayCase{"Note2GetsItsHeight", 2, true, 120, 3500, {120, 3500, 4000, 1800}, true},
        DisplayCase{"Note4GetsItsWidth", 4, false, 150, 60, {150, 60, 5730, 2500}, false},
        DisplayCase{"Note1KeepsItsSize", 1, true, 120, 2000, {120, 2000, 4000, 2500}, true},
        DisplayCase{"NumberAboveTheCount", 5, true, 100, 100, {3000, 900, 4000, 2500}, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, DisplayNoteBeforeTheNotesExistDoesNothing)
{
    frmMain &main = form();
    // With no notes created the call is quietly ignored, whereas AddNoteText throws. Callers may
    // show a note early but may not write to it early.
    main.DisplayNote(2, true, 120, 3500);
    EXPECT_EQ(main.noteCount(), 0);
    EXPECT_THROW(main.AddNoteText(1, QStringLiteral("x")), platform::AppError);
}

TEST_F(MainWindowTest, ResizeNoteFitsThePartsToTheFrame)
{
    frmMain &main = form();
    main.CreateNoteWindows();
    NoteWindow *note = main.note(1);
    // The setters change the frame, and ResizeNote then derives the parts from it. The size
    // differs from the initial 2865 x 1305, so stale parts would be noticed.
    note->setWidthTwips(4500);
    note->setHeightTwips(2100);
    main.ResizeNote(1);
    // The width is 4500 - 30 = 4470. The 30 twips left over on the right are where the shadow
    // shows.
    EXPECT_EQ(note->titleRect(), QRectF(0, 0, 4470, 255));
    // Shifted by 30 twips both ways, the shadow ends exactly at the frame: 30 + 4470 = 4500 and 30
    // + 2070 = 2100.
    EXPECT_EQ(note->shadowRect(), QRectF(30, 30, 4470, 2070));
    // The body starts at 270, just below the title, and ends 30 above the lower edge: 270 + 1800 =
    // 2070.
    EXPECT_EQ(note->bodyRect(), QRectF(0, 270, 4470, 1800));
    // The button ends flush with the title: 4305 + 165 = 4470. In pixels that is 4305 / 15 = 287
    // and 30 / 15 = 2, with a size of 11 by 15.
    EXPECT_EQ(note->closeRect(), QRectF(4305, 30, 165, 225));
    EXPECT_EQ(note->closeButton()->geometry(), QRect(287, 2, 11, 15));
}

TEST(NoteText, LabelWordsIncludeTheLineBreakBeforeThem)
{
    const QString text = QStringLiteral("Тип: A \r\nРасположение: B \r\nСоединение: установлено");
    const QList<NoteWordFormat> formats = noteLabelFormats(text);
    // The ranges are indexed below, so a wrong count must end the test here.
    ASSERT_EQ(formats.size(), 3);
    EXPECT_EQ(text.mid(formats[0].start, formats[0].length), QStringLiteral("Тип:"));
    // Each range is cut out of the text again, which checks start and length together. The break
    // belongs to the label that follows it, and the first label has none.
    EXPECT_EQ(text.mid(formats[1].start, formats[1].length), QStringLiteral("\r\nРасположение:"));
    EXPECT_EQ(text.mid(formats[2].start, formats[2].length), QStringLiteral("\r\nСоединение:"));
    for (const NoteWordFormat &format : formats)
        EXPECT_TRUE(format.bold);
    EXPECT_EQ(noteLabelFormats(QStringLiteral("Соединение:")).size(), 1);
    // A colon set apart by spaces still yields one label, and the doubled space before it does not
    // produce a second.
    EXPECT_TRUE(noteLabelFormats(QStringLiteral("a  b : c")).size() == 1);
    EXPECT_TRUE(noteLabelFormats(QString()).isEmpty());
}

struct TextCase {
    const char *name;
    // Chooses the method under test: AddProtocolText when true, AddNoteText when false.
    bool protocol;
    QString text;
    // The bold runs expected in the body, in text order, each with its colour. Labels use 0, which
    // is black; result words have colours of their own.
    QList<FormattedRun> bold;
};

void PrintTo(const TextCase &row, std::ostream *os)
{
    *os << row.name;
}

class NoteTextTest : public MainWindowTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(NoteTextTest, FormatsTheQualifyingWords)
{
    const TextCase &row = GetParam();
    frmMain &main = form();
    main.CreateNoteWindows();
    // A previous text's formatting does not carry over.
    main.AddProtocolText(3, QStringLiteral("Успешно Ошибка"));
    if (row.protocol)
        main.AddProtocolText(3, row.text);
    else
        main.AddNoteText(3, row.text);
    QTextEdit *body = main.note(3)->body();
    // QTextEdit turns "\r\n" into a paragraph break and returns it as a single "\n", so the
    // expected text is converted in the same way.
    QString expectedPlain = row.text;
    expectedPlain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(body->toPlainText(), expectedPlain);
    // The complete list of runs is compared, so a word that is bold without reason fails the case
    // just like a missing one.
    EXPECT_EQ(boldRuns(body), row.bold);
    if (row.protocol) {
        // Everything else is plain black.
        QTextCursor cursor(body->document());
        // A cursor reports the format of the character before it, so it has to step past the first
        // one. The protocol cases each begin with an unmarked character, which must be black.
        cursor.movePosition(QTextCursor::NextCharacter);
        EXPECT_EQ(bgr(cursor.charFormat().foreground().color()), 0u);
    }
}

// In ErrorWordOnly just the first of three similar words is marked: "Ошибка:" has a colon attached
// and "ошибка" is in lower case. CheckReport likewise skips "Предупреждение:" and marks the later
// word without a colon.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoteTextTest,
    ::testing::Values(
        TextCase{"DestinationNote", false, kNote1Text,
                 {{"Тип:", 0}, {"Расположение:", 0}, {"Соединение:", 0}}},
        TextCase{"EndsWithALabel", false, QStringLiteral("Соединение: не установлено Соединение:"),
                 {{"Соединение:", 0}, {"Соединение:", 0}}},
        TextCase{"LabelAlone", false, QStringLiteral("Соединение:"), {{"Соединение:", 0}}},
        TextCase{"CrLfBreaks", false, QStringLiteral(" Наименование: A\r\n Приемник: B"),
                 {{"Наименование:", 0}, {"Приемник:", 0}}},
        TextCase{"ErrorWordOnly", true,
                 QStringLiteral(" Ошибка в источнике. Необходимо проверить пути или SQL "
                                "предложение. Ошибка: ошибка "),
                 {{"Ошибка", 0x0000FF}}},
        TextCase{"CheckReport", true,
                 QStringLiteral("Отделы:  Успешно \nКадры: Предупреждение: нет CODE "
                                "Предупреждение \nСчета: Ошибка"),
                 {{"Успешно", 0x800000}, {"Предупреждение", 0x0080FF}, {"Ошибка", 0x0000FF}}},
        TextCase{"NoLabelsInProtocolText", true, QStringLiteral("Тип: ничего"), {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, CloseButtonHidesTheNoteAndKeepsIt)
{
    frmMain &main = form();
    main.show();
    main.CreateNoteWindows();
    main.AddNoteText(1, kNote1Text);
    main.DisplayNote(1, true, 120, 2000);
    ASSERT_TRUE(main.note(1)->isVisible());
    QTest::mouseClick(main.note(1)->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(main.note(1)->isVisible());
    // Shown again without coordinates, the note must come back at the same place with the same
    // text, so closing merely hides it.
    main.DisplayNote(1, true, 0, 0);
    EXPECT_TRUE(main.note(1)->isVisible());
    // The parentheses are needed because the macro would otherwise take the commas inside the
    // braces as separators between its arguments.
    EXPECT_EQ(placeOf(main.note(1)), (Place{120, 2000, 2865, 1305}));
    EXPECT_EQ(main.note(1)->body()->toPlainText(), QString(kNote1Text));
}

// Drags note 1 by its title strip, grabbed 10 pixels in and 5 down, and lets
// go at a point given in another widget's pixels.
class NoteDragTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        frmMain &main = form();
        main.resize(900, 700);
        main.show();
        main.CreateNoteWindows();
        for (int n = 1; n <= 4; ++n)
            main.DisplayNote(n, true, 0, 0);
        // Moves note 2 well to the right of note 1, so that the two do not overlap and a drop
        // point lies on one of them.
        main.note(2)->moveTwips(7500, 3000);
        // Pending layout and move events have to be handled first, since the drop points are
        // computed from the widgets' positions on screen.
        QCoreApplication::processEvents();
    }

    // The drop point is given in the target's own pixels. The whole gesture is sent to the title
    // of note 1, as a widget keeps receiving the mouse while a button is held on it.
    void drag(QWidget *dropOn, QPoint dropAt)
    {
        QLabel *title = form().note(1)->title();
        sendMouse(title, QEvent::MouseButtonPress, QPoint(10, 5), Qt::LeftButton, Qt::LeftButton);
        // Goes through screen coordinates to express the target's point in the title's pixels,
        // which may lie far outside the title or be negative.
        const QPoint inTitle = title->mapFromGlobal(dropOn->mapToGlobal(dropAt));
        // A move has no button of its own, so the held one is given as state; for the release it
        // is the other way round.
        sendMouse(title, QEvent::MouseMove, inTitle, Qt::NoButton, Qt::LeftButton);
        sendMouse(title, QEvent::MouseButtonRelease, inTitle, Qt::LeftButton, Qt::NoButton);
    }

    QPointF noteOne() { return {form().note(1)->leftTwips(), form().note(1)->topTwips()}; }
};

TEST_F(NoteDragTest, DropOnItsOwnTitleMovesByThePointersTravel)
{
    drag(form().note(1)->title(), QPoint(30, 9));
    // Grabbed at (10, 5) and dropped at (30, 9), the pointer travels 20 and 4 pixels, which takes
    // the note to (420, 2060).
    EXPECT_EQ(noteOne(), QPointF(120 + 20 * 15, 2000 + 4 * 15));
}

TEST_F(NoteDragTest, DropOnAnotherNotesTitleOrBody)
{
    drag(form().note(2)->title(), QPoint(40, 6));
    // Grab point (10.5, 5.5) px; drop (40.5, 6.5) px in note 2's title.
    EXPECT_EQ(noteOne(), QPointF(7500 + 30 * 15, 3000 + 15));
    drag(form().note(2)->body(), QPoint(12, 20));
    // The body lies 270 twips below the top of note 2. The drop is 2 and 15 pixels from the grab
    // point, so note 1 lands at (7530, 3495).
    EXPECT_EQ(noteOne(), QPointF(7500 + 2 * 15, 3000 + 270 + 15 * 15));
}

TEST_F(NoteDragTest, DropOnTheListOrThePanel)
{
    drag(form().lvObjects(), QPoint(50, 100));
    // The list begins 3030 twips from the left and at the top: 3030 + 40 * 15 = 3630 and 95 * 15 =
    // 1425.
    EXPECT_EQ(noteOne(), QPointF(3030 + 40 * 15, 95 * 15));
    drag(form().pbInfo(), QPoint(60, 70));
    // A drop on the panel adds no offset: 50 * 15 = 750 and 65 * 15 = 975.
    EXPECT_EQ(noteOne(), QPointF(50 * 15, 65 * 15));
    drag(form().pbInfo()->lblInfo(7), QPoint(0, 0));  // a label of the panel is the panel
    // The label's position in the panel is added to the drop point (0, 0), and the grab point of
    // (10, 5) is then taken off.
    const QPoint label = form().pbInfo()->lblInfo(7)->pos();
    EXPECT_EQ(noteOne(), QPointF((label.x() - 10) * 15, (label.y() - 5) * 15));
}

TEST_F(NoteDragTest, DropElsewhereLeavesTheNote)
{
    const QPointF before = noteOne();
    NoteWindow *other = form().note(2);
    drag(other->closeButton(), QPoint(3, 3));
    // The last pixel of the shadow is not covered by the title or the body, so the drop really
    // hits the shadow.
    drag(other->shadow(), QPoint(other->shadow()->width() - 1, other->shadow()->height() - 1));
    drag(form().tbToolBar(), QPoint(5, 5));
    drag(&form(), QPoint(-40, -40));  // outside the window
    // The place is compared once after four drops, none of which may move the note.
    EXPECT_EQ(noteOne(), before);
}

// Resizes note 1 by its shadow: a move without a button picks the mode, then a
// left-button drag from the press point.
class NoteResizeTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Window and note must be visible so that the shadow has its real size when corner() is
        // read.
        form().show();
        form().CreateNoteWindows();
        form().DisplayNote(1, true, 0, 0);
    }

    // The path must hold at least one point because the release happens at its last one. The
    // button can be changed to show that others have no effect.
    void resize(QPoint pickAt, QList<QPoint> path, Qt::MouseButton button = Qt::LeftButton)
    {
        QLabel *shadow = form().note(1)->shadow();
        // The shadow chooses what to resize while the pointer hovers, so this move has to come
        // before the press.
        sendMouse(shadow, QEvent::MouseMove, pickAt, Qt::NoButton, Qt::NoButton);
        sendMouse(shadow, QEvent::MouseButtonPress, pickAt, button, button);
        for (const QPoint &point : path)
            sendMouse(shadow, QEvent::MouseMove, point, Qt::NoButton, button);
        sendMouse(shadow, QEvent::MouseButtonRelease, path.last(), button, Qt::NoButton);
    }

    QSizeF size() { return {form().note(1)->widthTwips(), form().note(1)->heightTwips()}; }
    // The last pixel inside the shadow. It follows the note's current size, so it must be read
    // again after each resize.
    QPoint corner() { return {form().note(1)->shadow()->width() - 1, form().note(1)->shadow()->height() - 1}; }
};

TEST_F(NoteResizeTest, BottomStripChangesTheHeightDownTo500)
{
    const QPoint bottom(50, corner().y());
    resize(bottom, {bottom + QPoint(7, 20)});
    // 20 pixels down add 300 twips, giving 1605. The 7 pixels sideways are ignored because the
    // bottom strip changes the height alone.
    EXPECT_EQ(size(), QSizeF(2865, 1305 + 300));  // the width stays
    EXPECT_EQ(form().note(1)->bodyRect().height(), 1605 - 300);
    EXPECT_EQ(form().note(1)->shadow()->cursor().shape(), Qt::SizeVerCursor);

    // The lower edge has moved with the first drag, so the press point is computed anew.
    const QPoint again(50, form().note(1)->shadow()->height() - 1);
    // The three steps ask for heights of 705, 510 and 255. The last is refused, and the note keeps
    // the height from the step before it.
    resize(again, {again - QPoint(0, 60), again - QPoint(0, 73), again - QPoint(0, 90)});
    // 1605 - 73 * 15 = 510 was the last height above 500.
    EXPECT_EQ(size(), QSizeF(2865, 510));
}

TEST_F(NoteResizeTest, RightStripChangesTheWidth)
{
    const QPoint right(corner().x(), 30);
    resize(right, {right + QPoint(100, 3)});
    // 100 pixels are 1500 twips, which makes the width 4365; the 3 pixels down do not count here.
    EXPECT_EQ(size(), QSizeF(2865 + 1500, 1305));
    EXPECT_EQ(form().note(1)->titleRect().width(), 4365 - 30);
    EXPECT_EQ(form().note(1)->shadow()->cursor().shape(), Qt::SizeHorCursor);
}

TEST_F(NoteResizeTest, CornerWaitsForAWidthAbove5000)
{
    const QPoint start = corner();
    resize(start, {start + QPoint(100, 10), start + QPoint(150, 10)});
    // 2865 + 1500 = 4365 changes nothing; 2865 + 2250 = 5115 changes both.
    EXPECT_EQ(size(), QSizeF(5115, 1455));
    EXPECT_EQ(form().note(1)->shadow()->cursor().shape(), Qt::SizeFDiagCursor);

    const QPoint again = corner();
    // The height would grow to 1605, but it is held back together with the width, 5115 - 300 =
    // 4815.
    resize(again, {again + QPoint(-20, 10)});
    EXPECT_EQ(size(), QSizeF(5115, 1455));  // 4815 wide: neither changes
}

TEST_F(NoteResizeTest, RightButtonAndInnerPointsDoNotResize)
{
    // The same corner with the left button would pass the width limit: 2865 + 3000 = 5865. So the
    // button is what stops the resize.
    resize(corner(), {corner() + QPoint(200, 30)}, Qt::RightButton);
    EXPECT_EQ(size(), QSizeF(2865, 1305));
    resize(QPoint(40, 40), {QPoint(140, 90)});  // mode 0 under the body
    EXPECT_EQ(size(), QSizeF(2865, 1305));
}
