// A QTableWidget seen as a wizard grid (WizardGridPort): grid row 0 is the
// header with the column captions, data rows 1 .. Rows() - 1 are the widget's
// rows 0 .., column 0 is the hidden fixed column. Widths are set in twips.
#pragma once

#include "wizards/wizardgrid.h"

#include <QStringList>

class QTableWidget;

namespace wizard {

class TableGrid final : public WizardGridPort {
public:
    explicit TableGrid(QTableWidget *table) : m_table(table) {}

    int Rows() const override;
    int Cols() const override;
    // Outside the grid: the subscript error.
    QString TextMatrix(int row, int col) const override;
    int Row() const override;
    void setCellBackColor(int row, int col, quint32 color) override;

    void setTextMatrix(int row, int col, const QString &text) override;
    // Column widths in twips, column 1 first.
    int ColWidth(int col) const;

    // Replaces every column and row: captions and widths (twips) of columns
    // 1 .., then the rows' texts.
    void load(const QStringList &captions, const QVector<int> &widths,
              const QVector<QStringList> &rows);

    QTableWidget *widget() const { return m_table; }

private:
    QTableWidget *m_table;
    QVector<int> m_widths;  // twips of columns 1 .., as last set
};

}  // namespace wizard
