// The wizard's page preparations that need no window: the destination's own
// organisation (page 1), the account-mapping table of page 3 with its grid rows
// and the two lists the page's pickers offer. The window (frmWizard) shows what
// these give; tests run them on DBF fixtures and the destination.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>

namespace platform {
class Connection;
}

namespace wizard {

class RowList;

// A column of the page-3 grid: the table field, its caption and width in twips.
struct GridColumn {
    QString field;
    QString caption;
    int width;
};

// The page-3 grid's columns of the mode (modes 1 and 2; none for the others).
// The captions matter: the pickers and the write-back recognise columns by them.
const QVector<GridColumn> &MappingGridColumns(int mode);

// What the page-3 grid shows: its columns and, per record of the table in table
// order, the texts of those columns.
struct MappingGridRows {
    QVector<GridColumn> columns;
    QVector<QStringList> rows;
};

// Page 1: lngOwnDepLink from os_MySelfDepartemnt, then strOwnDepCode = the CODE
// of that DICTION row ("" when none). Failures are shown titled "Ошибка при
// запуске мастера"; a value not yet read keeps what it held. False after one.
bool DoStep1();

// Fills the fresh copy of the step-3 table (s_sbs or 1c_sbs, already copied)
// from the source program's files on cnn: mode 1 one record per distinct
// operation of JOP numbered by cnt, mode 2 one per used balance-sheet account of
// ps01 with its proposed sub-account. Rows come in the order of their first
// occurrence in the source file. Other modes fill nothing. Throws on failure.
void FillMappingTable(platform::Connection &cnn, int mode, const QString &strTable);

// The rows of strTable on cnn as grid texts, one per record, with the given
// columns, in the order orderBy names. Throws.
MappingGridRows ReadGridRows(platform::Connection &cnn, const QVector<GridColumn> &columns,
                             const QString &strTable, const QString &orderBy);

// The grid rows of the step-3 table on cnn, with the mode's columns. Throws.
MappingGridRows ReadMappingGrid(platform::Connection &cnn, int mode, const QString &strTable);

// recAccList70: the destination's 8-character S_ACCOUNTS codes ("сч70", "Наим."),
// by code. Throws on failure (no destination: the closed-connection error).
std::shared_ptr<RowList> ReadAccList70();

// Page 3's preparation: a new cnnDbf on the source folder; with bNewTable the
// table and teln_ap.dbf copied from their templates and the table filled; the
// rows handed to bindGrid; recApList and recAccList70 read anew. A failure is
// shown titled "Сбой в шаге 3" and ends the preparation; false then.
bool DoStep3(bool bNewTable, const std::function<void(const MappingGridRows &)> &bindGrid);

}  // namespace wizard
