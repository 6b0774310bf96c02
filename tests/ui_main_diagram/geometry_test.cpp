// The diagram's arithmetic: free slots, scale texts, box text lines, frames,
// relation end points, the three elbows and the hit test.
#include "testutil.h"
#include "ui/main/diagramgeometry.h"

#include <gtest/gtest.h>

using namespace diagram;

namespace diagram {

// GoogleTest finds this by argument-dependent lookup, so it stands in namespace diagram.
std::ostream &operator<<(std::ostream &os, const Segment &s)
{
    // std::hex stays set on the stream, so std::dec must come before the width.
    return os << '(' << s.x1 << ',' << s.y1 << ")-(" << s.x2 << ',' << s.y2 << ") &H" << std::hex
              << s.color << std::dec << " w" << s.widthPixels;
}

}  // namespace diagram

// NextSlot writes the new place into left and top. In a row the step is the previous left, its
// width and a gap of 500 times the ratio: 500 + 1505 + 500 = 2505.
TEST(DiagramGeometry, NextSlotFollowsTheRowsAndWraps)
{
    struct Case {
        const char *name;
        int k;
        Rect previous;
        double width, height, ratio;
        // Inside a row top comes back as it went in, even where the previous box stands at another
        // height.
        double left, top;  // before the call
        double expectedLeft, expectedTop;
    };
    // The limits are strict and grow with the ratio. 6515 + 1505 + 500 = 8520 passes 9000 - 1000,
    // so the box goes to left 500 and top 200 + 1050 + 200 = 1450; 5995 gives exactly 8000 and
    // stays. A new row at 17750 passes 18000 - 400 and starts again at top 200.
    const Case cases[] = {
        {"first box", 1, {}, 24000, 18000, 1, 7, 9, 500, 200},
        {"first box after a zoom back", 1, {}, 24000, 18000, 2, 0, 0, 1000, 400},
        {"next in the row keeps top", 2, {500, 200, 1505, 1050}, 24000, 18000, 1, 500, 200, 2505, 200},
        {"row keeps a top set earlier", 3, {2505, 3000, 1505, 1050}, 24000, 18000, 1, 2505, 200,
         4510, 200},
        {"new row when past width - 1000", 5, {6515, 200, 1505, 1050}, 9000, 18000, 1, 6515, 200,
         500, 1450},
        {"exactly width - 1000 stays", 2, {5995, 200, 1505, 1050}, 9000, 18000, 1, 0, 200, 8000, 200},
        {"ratio 2 widens the gaps", 2, {1000, 400, 3010, 2100}, 24000, 18000, 2, 0, 400, 5010, 400},
        {"ratio 2 wraps at width - 2000", 2, {18000, 400, 3010, 2100}, 24000, 18000, 2, 0, 400,
         1000, 2900},
        {"back to the top past height - 400", 2, {6515, 16500, 1505, 1050}, 9000, 18000, 1, 0,
         16500, 500, 200},
    };
    for (const Case &c : cases) {
        double left = c.left, top = c.top;
        NextSlot(c.k, c.previous, c.width, c.height, c.ratio, left, top);
        EXPECT_DOUBLE_EQ(left, c.expectedLeft) << c.name;
        EXPECT_DOUBLE_EQ(top, c.expectedTop) << c.name;
    }
}

// Reading stops at the first character that cannot belong to the number, so a decimal comma cuts
// 60,5 to 60. Without a leading number the value is 0; above 100 it is not capped.
TEST(DiagramGeometry, ScaleTextReadsTheLeadingNumber)
{
    const struct {
        const char *text;
        double value;
        const char *written;
    } cases[] = {
        {"75%", 75, "75%"}, {"60", 60, "60%"}, {"60,5", 60, "60%"}, {"62.5", 62.5, "62.5%"},
        {"abc", 0, "0%"},   {" 30 %", 30, "30%"}, {"120", 120, "120%"}, {"%50", 0, "0%"},
    };
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(ScaleValue(QString::fromUtf8(c.text)), c.value) << c.text;
        EXPECT_EQ(ScaleText(ScaleValue(QString::fromUtf8(c.text))), QString::fromUtf8(c.written));
    }
}

// Only spaces split words. Up to 12 characters stay whole; a longer word keeps its first 11 and
// gets a dot. Outer spaces vanish, but a double space inside leaves an empty line.
TEST(DiagramGeometry, BoxTextPrintsWordByWord)
{
    const struct {
        const char *text;
        QStringList lines;
    } cases[] = {
        {"Штатное расписание", {"Штатное", "расписание"}},
        {"Подразделения_организации", {"Подразделен."}},  // 25 characters
        {"ABCDEFGHIJKLMNOPQRSTUV", {"ABCDEFGHIJK."}},          // 22 characters
        {"ABCDEFGHIJKL", {"ABCDEFGHIJKL"}},                    // exactly 12
        {"ABCDEFGHIJKLM", {"ABCDEFGHIJK."}},                   // 13
        {"Отделы  кадров", {"Отделы", "", "кадров"}},
        {"   Отделы   ", {"Отделы"}},
        {"", {}},
        {"A", {"A"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BoxTextLines(QString::fromUtf8(c.text)), c.lines) << c.text;
}

TEST(DiagramGeometry, FrameOfABoxAtFullScale)
{
    double cut = 0;
    // cut is an output: 147.5, a tenth of the 1475 twips between the sides at 15 and 1490.
    const QVector<Segment> frame = FrameSegments(1505, 1050, 15, 15, 30, 10, kNavy, cut);
    EXPECT_DOUBLE_EQ(cut, 147.5);
    // Clockwise from the top right corner, each segment starting where the one before ended. The
    // first four are 2 pixels wide, the rest 1.
    const QVector<Segment> expected = {
        {1342.5, 15, 1490, 162.5, kNavy, 2},   {1490, 162.5, 1490, 887.5, kNavy, 2},
        {1490, 887.5, 1342.5, 1035, kNavy, 2}, {1342.5, 1035, 162.5, 1035, kNavy, 2},
        {162.5, 1035, 15, 887.5, kNavy, 1},    {15, 887.5, 15, 162.5, kNavy, 1},
        {15, 162.5, 162.5, 15, kNavy, 1},      {162.5, 15, 1342.5, 15, kNavy, 1},
    };
    ASSERT_EQ(frame.size(), expected.size());
    for (int i = 0; i < frame.size(); ++i)
        EXPECT_EQ(frame[i], expected[i]) << "segment " << i << ": " << frame[i];
}

TEST(DiagramGeometry, RelationEndsRunFromTheLeftBoxToTheRightOne)
{
    const Rect a{500, 200, 1505, 1050};
    const Rect b{4510, 1450, 1505, 1050};
    // The line leaves at the right edge, 500 + 1505 = 2005, at half height, 200 + 525 = 725.
    EXPECT_EQ(RelationEnds(a, b), (Ends{2005, 725, 4510, 1975}));
    // The left object further right: the line starts at the right object's box.
    EXPECT_EQ(RelationEnds(b, a), (Ends{2005, 725, 4510, 1975}));
    // Equal lefts: from the right edge of the right object's box to the left edge of the other.
    const Rect c{500, 3000, 1505, 1050};
    // Here x1 is greater than x2, so the ends cannot be taken as sorted from left to right.
    EXPECT_EQ(RelationEnds(a, c), (Ends{2005, 3525, 500, 725}));
}

TEST(DiagramGeometry, ThreeElbowsNestAtBothCorners)
{
    struct Case {
        const char *name;
        double x1, y1, x2, y2;
        bool selected;
        QVector<Segment> lines;
    };
    // The middle elbow turns halfway, at 3000. Going down, the top line turns 15 further right and
    // the lowest 15 further left; going up it is the other way round, so the lines do not cross.
    // Selection recolours the outer two only.
    const Case cases[] = {
        {"going down, grey", 2000, 700, 4000, 2000, false,
         {{2000, 700, 3015, 700, kGrey, 1}, {3015, 700, 3015, 2000, kGrey, 1},
          {3015, 2000, 4000, 2000, kGrey, 1},
          {2000, 715, 3000, 715, kSilver, 1}, {3000, 715, 3000, 2015, kSilver, 1},
          {3000, 2015, 4000, 2015, kSilver, 1},
          {2000, 730, 2985, 730, kGrey, 1}, {2985, 730, 2985, 2030, kGrey, 1},
          {2985, 2030, 4000, 2030, kGrey, 1}}},
        {"going up, selected", 2000, 2000, 4000, 700, true,
         {{2000, 2000, 2985, 2000, kNavy, 1}, {2985, 2000, 2985, 700, kNavy, 1},
          {2985, 700, 4000, 700, kNavy, 1},
          {2000, 2015, 3000, 2015, kSilver, 1}, {3000, 2015, 3000, 715, kSilver, 1},
          {3000, 715, 4000, 715, kSilver, 1},
          {2000, 2030, 3015, 2030, kNavy, 1}, {3015, 2030, 3015, 730, kNavy, 1},
          {3015, 730, 4000, 730, kNavy, 1}}},
    };
    for (const Case &c : cases) {
        const QVector<Segment> lines = BeautyLine(c.x1, c.y1, c.x2, c.y2, c.selected);
        ASSERT_EQ(lines.size(), c.lines.size()) << c.name;
        for (int i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i], c.lines[i]) << c.name << " line " << i << ": " << lines[i];
    }
}

// The test follows one elbow through the given ends, not the three drawn lines: 15 twips to either
// side count, 16 do not, so the lowest line, drawn 30 below, is missed. Leg ends are excluded,
// which leaves the corner (3000, 2000) outside both legs that meet there.
TEST(DiagramGeometry, HitTestUsesThePlainElbow)
{
    const Ends down{2000, 700, 4000, 2000};   // middle leg at 3000
    const Ends up{2000, 2000, 4000, 700};
    const struct {
        const char *name;
        Ends ends;
        double x, y;
        bool hit;
    } cases[] = {
        {"first leg", down, 2500, 700, true},
        {"first leg, 15 below", down, 2500, 715, true},
        {"first leg, 16 below", down, 2500, 716, false},
        {"lowest line of the band", down, 2500, 730, false},
        {"first leg, its start excluded", down, 2000, 700, false},
        {"vertical leg", down, 3000, 1200, true},
        {"vertical leg, 15 aside", down, 3015, 1200, true},
        {"vertical leg, 16 aside", down, 2984, 1200, false},
        {"vertical leg of a line going up", up, 3010, 1200, true},
        {"the corner itself excluded", down, 3000, 2000, false},
        {"second leg", down, 3500, 2000, true},
        {"second leg end excluded", down, 4000, 2000, false},
        {"nowhere", down, 2500, 1200, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HitsRelation(c.ends, c.x, c.y), c.hit) << c.name;
}
