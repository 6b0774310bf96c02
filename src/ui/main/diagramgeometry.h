// The diagram's arithmetic, free of widgets: the free slot of a new box, the
// scale text, the words of a box text, the box frame, and the three-line
// elbow of a relation with its hit test. Everything is in twips.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

namespace diagram {

// Colours as &HBBGGRR.
constexpr quint32 kNavy = 0x800000;
constexpr quint32 kGrey = 0x808080;
constexpr quint32 kBlack = 0x0;
constexpr quint32 kGreen = 0x8000;
constexpr quint32 kSilver = 0xC0C0C0;
constexpr quint32 kWhite = 0xFFFFFF;

struct Rect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

struct Segment {
    double x1, y1, x2, y2;
    quint32 color;
    int widthPixels;
    bool operator==(const Segment &other) const = default;
};

// The slot for box k: nextLeft / nextTop are updated as AddItem does; previous
// is box k - 1 (unused for k = 1); ratio is the latest scale ratio.
void NextSlot(int k, const Rect &previous, double shemaWidth, double shemaHeight, double ratio,
              double &nextLeft, double &nextTop);

// The number at the start of a scale text ("75%" 75, "60,5" 60, "abc" 0).
double ScaleValue(const QString &text);
// v written as a number followed by "%".
QString ScaleText(double value);

// The lines PrintText prints for a text, in order; empty lines included.
QStringList BoxTextLines(const QString &text);

// The frame of a box of width w and height h from (x0, y0), cut by percent of
// the frame width; cut receives the corner cut.
QVector<Segment> FrameSegments(double w, double h, double x0, double y0, double frameCut,
                               int percent, quint32 color, double &cut);

// End points of the line between box a (left object) and box b.
struct Ends {
    double x1, y1, x2, y2;
    bool operator==(const Ends &other) const = default;
};
Ends RelationEnds(const Rect &a, const Rect &b);

// The three elbows of one relation line.
QVector<Segment> BeautyLine(double x1, double y1, double x2, double y2, bool selected);

// Whether (x, y) lies on one of the three legs of the plain elbow.
bool HitsRelation(const Ends &ends, double x, double y);

}  // namespace diagram
