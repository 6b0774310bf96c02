// Drawing the diagram: box frames and texts, the active box, and the elbow
// lines of the relations on the canvas.
#include "ui/main/frmshema.h"

#include "platform/errortext.h"
#include "platform/failurepolicy.h"
#include "platform/prompt.h"
#include "schema/decl.h"
#include "schema/objects.h"
#include "ui/main/drawingsurface.h"
#include "ui/main/twips.h"

#include <QCoreApplication>

using platform::MsgBox;

// Boxes come before lines because the ends of a line are computed from the rectangles of its two
// boxes.
void frmShema::DrawDiagramm()
{
    DrawObjects();
    DrawObjectsRelations();
}

void frmShema::DrawObjects()
{
    try {
        SchemaState &schema = state::schema();
        // Objects are numbered from 1; one that is not flagged InDiagramma gets no box.
        for (qint16 i = 1; i <= schema.nIObjectCount; ++i) {
            if (schema.object(i).InDiagramma())
                AddItem(i);
        }
        // Passes the number that is already active, so ActivateObject redraws no box here and just
        // lets pending events run.
        ActivateObject(nActiveItem);
    } catch (const std::exception &error) {
        MsgBox(QStringLiteral("Error ") + platform::errorText(error));
    }
}

void frmShema::DrawObjectsRelations()
{
    try {
        // Lines are not erased singly: the canvas is cleared and the relations are drawn again
        // from the schema. A relation stores object numbers, which ControlIndex turns into the box
        // keys DrawRelation takes. With nActiveRelation at 0 no line is drawn as selected, since
        // numbering starts at 1.
        m_pbShema->Cls();
        const SchemaState &schema = state::schema();
        for (qint16 i = 1; i <= schema.nDiagrRelCount; ++i) {
            const DiagrRelation &relation = schema.DiagrRelations.at(i);
            DrawRelation(ControlIndex(relation.DGR_LOBJECT), ControlIndex(relation.DGR_ROBJECT),
                         i == nActiveRelation);
        }
    } catch (const std::exception &error) {
        MsgBox(QStringLiteral("Error ") + platform::errorText(error));
    }
}

void frmShema::DrawRelation(qint16 a, qint16 b, bool bSelected)
{
    const diagram::Ends ends = diagram::RelationEnds(boxRect(a), boxRect(b));
    DrawBeautyLine(ends.x1, ends.y1, ends.x2, ends.y2, bSelected);
}

void frmShema::DrawBeautyLine(double x1, double y1, double x2, double y2, bool bSelected)
{
    // A failure is reported here, so the loop in DrawObjectsRelations goes on with the next
    // relation.
    try {
        m_pbShema->drawSegments(diagram::BeautyLine(x1, y1, x2, y2, bSelected));
    } catch (const std::exception &error) {
        MsgBox(platform::errorText(error));
    }
}

void frmShema::DrawBorder(DrawingSurface *box, double nLeft, double nTop, int nPercent)
{
    // Starts at -1 and not 0, because nActiveItem is 0 when nothing is active and a surface
    // missing from m_boxes would then get the active colour. Such a surface is framed by its pixel
    // size.
    qint16 k = -1;
    diagram::Rect rect{0, 0, twips::fromPixels(box->width()), twips::fromPixels(box->height())};
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it) {
        if (it.value().pb == box) {
            k = it.key();
            rect = it.value().rect;
        }
    }
    const quint32 color = k == nActiveItem ? diagram::kNavy : diagram::kGrey;
    double cut = 0;
    const QVector<diagram::Segment> frame =
        diagram::FrameSegments(rect.width, rect.height, nLeft, nTop, nFrameCut, nPercent, color, cut);
    // PrintText takes its left margin and first line from this value, so the border has to be
    // drawn before the text.
    nTextIndent = cut;
    box->drawSegments(frame);
}

void frmShema::PrintText(DrawingSurface *box, const QString &strText, const QString &strFootnote)
{
    bool active = false;
    double height = twips::fromPixels(box->height());
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it) {
        if (it.value().pb == box) {
            active = it.key() == nActiveItem;
            height = it.value().rect.height;
        }
    }
    const quint32 color = active ? diagram::kNavy : diagram::kBlack;
    const double lineHeight = box->TextHeight(QStringLiteral("A"));
    double y = nTextIndent / 2;
    for (const QString &line : diagram::BoxTextLines(strText)) {
        box->print(nTextIndent, y, line, color);
        // Lines are set closer than the font's height: a text height of 240 gives steps of 160.
        y += lineHeight / 1.5;
    }
    if (strFootnote == kLocationExternal)
        box->print(nTextIndent, height - lineHeight, strFootnote + QStringLiteral("  "),
                   diagram::kGreen);
}

void frmShema::redrawBox(qint16 k)
{
    if (!m_boxes.contains(k))
        return;
    DrawingSurface *box = m_boxes.value(k).pb;
    QString name;
    QString location;
    try {
        // The tag is the object's number in the schema, which can differ from the box key k.
        const cIObject &object = state::schema().object(m_boxes.value(k).tag);
        name = object.ObjectName();
        location = object.Location();
    } catch (const std::exception &) {
        // A box whose object cannot be found is drawn with an empty text.
    }
    box->Cls();
    DrawBorder(box, nFrameOffset, nFrameOffset, 10);
    PrintText(box, name, location);
}

void frmShema::ActivateObject(qint16 nIndex)
{
    const qint16 old = nActiveItem;
    // Set before the redraws, because DrawBorder and PrintText compare the box key with
    // nActiveItem to choose their colours. The old box thereby loses the active colour and the new
    // one gains it.
    nActiveItem = nIndex;
    if (old != nIndex) {
        platform::attemptStep([&] { redrawBox(old); }, platform::ignoreFailure());
        platform::attemptStep([&] { redrawBox(nIndex); }, platform::ignoreFailure());
    }
    QCoreApplication::processEvents();
}
