// What the diagram draws: the active box in navy, the footnote of an external
// object, and the relation elbows on the canvas.
#include "diagramfixture.h"

#include "schema/objectlistmodel.h"

#include <QSet>

namespace {

// The colours (&HBBGGRR) present in a rectangle of a surface, in twips.
QSet<quint32> colorsIn(const DrawingSurface *surface, double left, double top, double right,
                       double bottom)
{
    QSet<quint32> colors;
    for (double y = top; y < bottom; y += 15)
        for (double x = left; x < right; x += 15)
            colors.insert(surface->Point(x, y));
    return colors;
}

// The texts a box printed with their colours, in order (font-independent).
QList<QPair<QString, quint32>> printedTexts(const DrawingSurface *box)
{
    QList<QPair<QString, quint32>> texts;
    for (const DrawingSurface::Printed &printed : box->printed())
        texts.append({printed.text, printed.color});
    return texts;
}

using Texts = QList<QPair<QString, quint32>>;

}  // namespace

TEST_F(DiagramTest, ActiveBoxIsNavyAndTheOthersGrey)
{
    addObject(QStringLiteral("Отделы"));
    addObject(QStringLiteral("Должности"));
    frmShema &shema = diagram();
    ASSERT_EQ(shema.nActiveItem, 2);
    // The top side of the frame runs at 15 from 162.5 to 1342.5.
    EXPECT_EQ(shema.pbObject(2)->Point(700, 15), diagram::kNavy);
    EXPECT_EQ(shema.pbObject(1)->Point(700, 15), diagram::kGrey);
    EXPECT_EQ(printedTexts(shema.pbObject(2)),
              (Texts{{QStringLiteral("Должности"), diagram::kNavy}}));
    EXPECT_EQ(printedTexts(shema.pbObject(1)),
              (Texts{{QStringLiteral("Отделы"), diagram::kBlack}}));

    shema.ActivateObject(1);
    EXPECT_EQ(shema.nActiveItem, 1);
    EXPECT_EQ(shema.pbObject(1)->Point(700, 15), diagram::kNavy);
    EXPECT_EQ(shema.pbObject(2)->Point(700, 15), diagram::kGrey);
    EXPECT_EQ(printedTexts(shema.pbObject(1)),
              (Texts{{QStringLiteral("Отделы"), diagram::kNavy}}));
    EXPECT_EQ(printedTexts(shema.pbObject(2)),
              (Texts{{QStringLiteral("Должности"), diagram::kBlack}}));
}

// The diagram follows the object list: a renamed object's box shows the new
// name without being told by the editor.
TEST_F(DiagramTest, ARenamedObjectsBoxShowsTheNewName)
{
    addObject(QStringLiteral("Отделы"));
    addObject(QStringLiteral("Должности"));
    frmShema &shema = diagram();
    state::schema().object(1).setObjectName(QStringLiteral("Службы"));
    state::schema().objectList().objectChanged(1);
    EXPECT_EQ(printedTexts(shema.pbObject(1)),
              (Texts{{QStringLiteral("Службы"), diagram::kBlack}}));
    EXPECT_EQ(printedTexts(shema.pbObject(2)),
              (Texts{{QStringLiteral("Должности"), diagram::kNavy}}));
}

TEST_F(DiagramTest, ExternalObjectsCarryAGreenFootnote)
{
    addObject(QStringLiteral("Отделы"), kLocationExternal);
    addObject(QStringLiteral("Сотрудники"));
    frmShema &shema = diagram();
    const QVector<DrawingSurface::Printed> &external = shema.pbObject(1)->printed();
    ASSERT_EQ(external.size(), 2);
    EXPECT_EQ(external[1].text, QStringLiteral("External  "));
    EXPECT_EQ(external[1].color, diagram::kGreen);
    // At the foot of the box, one line high, at the text's indent.
    const double line = shema.pbObject(1)->TextHeight(QStringLiteral("A"));
    EXPECT_DOUBLE_EQ(external[1].y, 1050 - line);
    EXPECT_DOUBLE_EQ(external[1].x, external[0].x);
    EXPECT_EQ(printedTexts(shema.pbObject(2)),
              (Texts{{QStringLiteral("Сотрудники"), diagram::kNavy}}));
}

TEST_F(DiagramTest, RelationLinesRunAsThreeElbows)
{
    addObject(QStringLiteral("A"), kLocationLocal, true, 500, 200);
    addObject(QStringLiteral("B"), kLocationLocal, true, 4510, 1450);
    frmShema &shema = diagram();
    EXPECT_EQ(colorsIn(shema.pbShema(), 0, 0, 6000, 3000), QSet<quint32>{diagram::kWhite});

    relate(1, 2);
    shema.DrawObjectsRelations();
    // From (2005, 725) to (4510, 1975): the middle leg at 3257.5, the first
    // outer one 15 to its right (the line goes down).
    const struct {
        double x, y;
        quint32 color;
    } points[] = {
        {2500, 725, diagram::kGrey},    {2500, 740, diagram::kSilver}, {2500, 755, diagram::kGrey},
        {3272.5, 1200, diagram::kGrey}, {3257.5, 1200, diagram::kSilver},
        {3242.5, 1200, diagram::kGrey}, {4000, 1975, diagram::kGrey},
        {4000, 1990, diagram::kSilver}, {4000, 2005, diagram::kGrey},
        {2500, 1200, diagram::kWhite},
    };
    for (const auto &p : points)
        EXPECT_EQ(shema.pbShema()->Point(p.x, p.y), p.color) << p.x << ", " << p.y;

    shema.nActiveRelation = 1;
    shema.DrawObjectsRelations();
    EXPECT_EQ(shema.pbShema()->Point(2500, 725), diagram::kNavy);
    EXPECT_EQ(shema.pbShema()->Point(2500, 740), diagram::kSilver);
}
