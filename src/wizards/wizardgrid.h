// The wizard's mapping grids as the back end sees them: row 0 holds the column
// captions, data rows are 1 to Rows() - 1, column 0 is the fixed column without
// data, column j >= 1 shows the j-th column of the grid's rows. The windows put
// their grid behind WizardGridPort; WizardGrid is a plain model of it.
#pragma once

#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

namespace platform {
class Connection;
}

namespace wizard {

class WizardGridPort {
public:
    virtual ~WizardGridPort() = default;
    virtual int Rows() const = 0;
    virtual int Cols() const = 0;
    virtual QString TextMatrix(int row, int col) const = 0;
    // The current row.
    virtual int Row() const = 0;
    // Background colour of a cell, as 0x00BBGGRR.
    virtual void setCellBackColor(int row, int col, quint32 color) = 0;
    // Outside the grid: the subscript error.
    virtual void setTextMatrix(int row, int col, const QString &text) = 0;
};

class WizardGrid final : public WizardGridPort {
public:
    WizardGrid() = default;
    // Captions of columns 1 ..; column 0 gets an empty caption.
    explicit WizardGrid(const QStringList &captions);

    int Rows() const override { return int(m_cells.size()); }
    int Cols() const override { return m_cols; }
    // Outside the grid: the subscript error.
    QString TextMatrix(int row, int col) const override;
    int Row() const override { return m_row; }
    void setRow(int row);
    // Outside the grid: the subscript error. Cells never coloured are white.
    void setCellBackColor(int row, int col, quint32 color) override;
    quint32 CellBackColor(int row, int col) const;
    void setTextMatrix(int row, int col, const QString &text) override;
    // Appends a data row with the texts of columns 1 ..
    void addRow(const QStringList &texts);

private:
    int m_cols = 1;
    int m_row = 0;
    QHash<QPair<int, int>, quint32> m_backColors;
    QVector<QVector<QString>> m_cells = QVector<QVector<QString>>(1, QVector<QString>(1));
};

// The write-back of the step-3 grid into its table (s_sbs.dbf in mode 1, 1c_sbs.dbf
// in mode 2) on cnn (cnnDbf; nullptr counts as a closed connection). Each data row
// updates the first record whose first field equals the row's column 1. Failures
// show "Ошибка записи таблицы <table>." and the error in a plain box and end the
// write-back (rows written stay); gives false then.
bool SaveMappingGrid(const WizardGridPort &grid, const QString &strTable,
                     platform::Connection *cnn, int nFirstValueLevel);

// The write-back of the step-5 grid into 1c_ap.dbf on cnnDbf: per data row, every
// record of the row's account, analytic kind and source value gets the destination
// analytic code, value and name. Failures as SaveMappingGrid.
bool SaveValueGrid(const WizardGridPort &grid, const QString &strTable,
                   platform::Connection *cnn, int nFirstRow);

}  // namespace wizard
