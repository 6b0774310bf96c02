// The object editor's mapping grid as a plain model: a header row 0 and one
// row per destination field, six columns, each cell with text, picture name,
// text colour and picture alignment. The widget grid shows this model; the
// schema code and tests read and write it directly.
#pragma once

#include <QString>
#include <QVector>

struct GridCell {
    QString text;
    QString picture;          // resource picture name ("CHECK2", "UNCHECK"), empty for none
    quint32 foreColor = 0;    // &HBBGGRR
    int pictureAlignment = 0; // 0 left, 1 centre
};

class MappingGrid {
public:
    static constexpr int kColumns = 6;

    int Rows() const { return m_cells.size(); }
    // Sets the number of rows; kept rows keep their cells.
    void setRows(int rows) { m_cells.resize(rows < 0 ? 0 : rows, QVector<GridCell>(kColumns)); }
    int Cols() const { return kColumns; }

    int Row() const { return m_row; }
    int Col() const { return m_col; }
    void setRow(int row) { m_row = row; }
    void setCol(int col) { m_col = col; }

    // TextMatrix(row, col); reading outside the grid throws the subscript error.
    QString TextMatrix(int row, int col) const { return cell(row, col).text; }
    void setTextMatrix(int row, int col, const QString &text) { cellRef(row, col).text = text; }

    // The current cell (Row, Col).
    const GridCell &currentCell() const { return cell(m_row, m_col); }
    void setCellText(const QString &text) { cellRef(m_row, m_col).text = text; }
    void setCellPicture(const QString &picture) { cellRef(m_row, m_col).picture = picture; }
    void setCellForeColor(quint32 color) { cellRef(m_row, m_col).foreColor = color; }
    void setCellPictureAlignment(int alignment) { cellRef(m_row, m_col).pictureAlignment = alignment; }

    const GridCell &cell(int row, int col) const;
    GridCell &cellRef(int row, int col);

private:
    QVector<QVector<GridCell>> m_cells = QVector<QVector<GridCell>>(1, QVector<GridCell>(kColumns));
    int m_row = 0;
    int m_col = 0;
};
