/*
 * Computes where diagram boxes go, how their text splits into lines, and which segments draw
 * frames and relations. Nothing is drawn here: results come back as values, lists of segments or
 * reference parameters, and no diagram state is kept between calls. For a relation, RelationEnds
 * orders the two ends from left to right, and BeautyLine and HitsRelation both bend the line
 * halfway between them.
 */
#include "ui/main/diagramgeometry.h"

#include <QRegularExpression>

namespace diagram {

void NextSlot(int k, const Rect &previous, double shemaWidth, double shemaHeight, double ratio,
              double &nextLeft, double &nextTop)
{
    if (k == 1) {
        nextLeft = 500 * ratio;
        nextTop = 200 * ratio;
        return;
    }
    // nextTop is left alone unless the row wraps, so the caller must pass back the value from the
    // previous call. With ratio 1, width 10000 and a previous box at 7000, 2000 wide, nextLeft
    // becomes 9500; that is over 9000, so the box starts a new row at 500.
    nextLeft = previous.left + previous.width + 500 * ratio;
    if (shemaWidth - 1000 * ratio < nextLeft) {
        nextLeft = 500 * ratio;
        nextTop = previous.top + previous.height + 200 * ratio;
    }
    if (shemaHeight - 400 * ratio < nextTop)
        nextTop = 200 * ratio;
}

double ScaleValue(const QString &text)
{
    // A decimal comma ends the number and a sign isn't accepted, so "-5" gives 0.
    static const QRegularExpression number(QStringLiteral("^\\s*([0-9]+(\\.[0-9]*)?|\\.[0-9]+)"));
    const QRegularExpressionMatch match = number.match(text);
    return match.hasMatch() ? match.captured(1).toDouble() : 0;
}

QString ScaleText(double value)
{
    return QString::number(value, 'g', 7) + QLatin1Char('%');
}

QStringList BoxTextLines(const QString &text)
{
    QStringList lines;
    const QString trimmed = text.trimmed();
    QString word;
    auto print = [&lines](const QString &w) {
        // A 12-character word stays whole; a longer one becomes 11 characters and a dot, 12 in
        // all.
        lines.append(w.size() > 12 ? w.left(11) + QLatin1Char('.') : w);
    };
    for (int i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        // Every space ends a line, so "a  b" gives "a", an empty line and "b".
        if (c == QLatin1Char(' ')) {
            print(word);
            word.clear();
            continue;
        }
        word += c;
        if (i == trimmed.size() - 1)
            print(word);
    }
    return lines;
}

QVector<Segment> FrameSegments(double w, double h, double x0, double y0, double frameCut,
                               int percent, quint32 color, double &cut)
{
    const double wf = w - frameCut;
    const double hf = h - frameCut;
    // The corner cut depends on the width alone and is used both across and down: w 1015, frameCut
    // 15 and percent 10 give 100.
    const double c = percent * wf / 100;
    cut = c;
    return {
        // The heavier right and lower sides.
        {x0 + wf - c, y0, x0 + wf, y0 + c, color, 2},
        {x0 + wf, y0 + c, x0 + wf, y0 + hf - c, color, 2},
        {x0 + wf, y0 + hf - c, x0 + wf - c, y0 + hf, color, 2},
        {x0 + wf - c, y0 + hf, x0 + c, y0 + hf, color, 2},
        {x0 + c, y0 + hf, x0, y0 + hf - c, color, 1},
        {x0, y0 + hf - c, x0, y0 + c, color, 1},
        {x0, y0 + c, x0 + c, y0, color, 1},
        {x0 + c, y0, x0 + wf - c, y0, color, 1},
    };
}

Ends RelationEnds(const Rect &a, const Rect &b)
{
    // With equal left edges b counts as the first box.
    const Rect &first = a.left < b.left ? a : b;
    const Rect &second = a.left < b.left ? b : a;
    return {first.left + first.width, first.top + first.height / 2, second.left,
            second.top + second.height / 2};
}

QVector<Segment> BeautyLine(double x1, double y1, double x2, double y2, bool selected)
{
    const double m = (x2 - x1) / 2;
    // The sign keeps the elbows from crossing. From (0, 0) to (200, 100) the vertical legs stand
    // at 115, 100 and 85; when the line rises, the order is reversed.
    const double d = y2 < y1 ? -15 : 15;
    const quint32 c = selected ? kNavy : kGrey;
    QVector<Segment> lines;
    auto elbow = [&lines, x1, x2, m](double ya, double yb, double shift, quint32 color) {
        lines.append({x1, ya, x1 + m + shift, ya, color, 1});
        lines.append({x1 + m + shift, ya, x1 + m + shift, yb, color, 1});
        lines.append({x1 + m + shift, yb, x2, yb, color, 1});
    };
    elbow(y1, y2, d, c);
    elbow(y1 + 15, y2 + 15, 0, kSilver);
    elbow(y1 + 30, y2 + 30, -d, c);
    return lines;
}

bool HitsRelation(const Ends &e, double x, double y)
{
    const double m = (e.x2 - e.x1) / 2;
    const double middle = e.x1 + m;
    if (e.x1 < x && x < middle && e.y1 - 15 <= y && y <= e.y1 + 15)
        return true;
    // The second end may be higher than the first, hence qMin and qMax.
    if (middle - 15 <= x && x <= middle + 15 && qMin(e.y1, e.y2) < y && y < qMax(e.y1, e.y2))
        return true;
    return middle < x && x < e.x2 && e.y2 - 15 <= y && y <= e.y2 + 15;
}

}  // namespace diagram
