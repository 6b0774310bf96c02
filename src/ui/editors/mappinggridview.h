// The object editor's mapping grid widget: shows a MappingGrid model (row 0
// as the header, rows 1.. as widget rows 0..), column 0 as the fixed column,
// pictures "CHECK2" / "UNCHECK" drawn as check marks, texts in their colours.
#pragma once

#include <QTableWidget>

class MappingGrid;

class MappingGridView final : public QTableWidget {
    Q_OBJECT
public:
    explicit MappingGridView(QWidget *parent = nullptr);

    // Column widths of the grid, in twips (column 0 2300, column 1 2000).
    void setColumnWidthTwips(int col, int twipsWidth);
    void showModel(const MappingGrid &grid);

    static QColor colorOf(quint32 bgr);
};

// The sources canvas (pbFields): the frames lie on it and the join lines are
// drawn on it, in twips converted at the edge.
class SourceCanvas final : public QWidget {
    Q_OBJECT
public:
    explicit SourceCanvas(QWidget *parent = nullptr) : QWidget(parent) {}
    void setLines(const QList<QLine> &lines, quint32 color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QLine> m_lines;
    quint32 m_color = 0;
};
