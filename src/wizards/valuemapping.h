// The value mapping of the 1С wizard (pages 4 and 5) without windows: the
// analytics that need their values mapped, the analytic kinds per account and
// level (1c_dict.dbf), the value table (1c_ap.dbf) built from the balances and
// postings, and the rows page 5's grid shows.
#pragma once

#include "wizards/wizardsteps.h"

#include <QString>
#include <QVector>
#include <functional>

namespace platform {
class Connection;
}

namespace wizard {

// An analytic of page 4's list: its number (item data) and name (item text).
struct DictionItem {
    int num_ap = 0;
    QString name;
};

// The analytics of teln_ap.dbf with prizn_sop = 1, by name. Throws.
QVector<DictionItem> ReadDictionList(platform::Connection &cnn);

// Rebuilds 1c_dict.dbf (template copied) from 1c_sbs.dbf: per analytic that
// needs values and per level mapped to it, the account's 1C analytic kind of
// that level. Throws.
void Make1C_Dict(platform::Connection &cnn);

// Fills the fresh 1c_ap.dbf: per 1c_dict.dbf row, every value the account
// carries on that level in the balances and in the postings, once each, with
// its name from the 1C dictionary file of the kind (1c_vygr.dbf) when there is
// one. The file must be a plain file of the source folder. Throws.
void Make1C_AP(platform::Connection &cnn);

// The seven columns of page 5's grid (mode 2).
const QVector<GridColumn> &ValueGridColumns();

// Page 5's grid rows: the value table by s_sbs, s_dict. Throws.
MappingGridRows ReadValueGrid(platform::Connection &cnn, const QString &strTable);

// Page 5's preparation on cnnDbf. Mode 1 does nothing. Mode 2 with bNewTable
// builds the value table anew (1c_ap, 1c_dict, 1c_vygr from their templates),
// then hands the table's rows to bindGrid. A failure is shown titled
// "Сбой в шаге 5" and ends the preparation; false then.
bool DoStep5(bool bNewTable, const std::function<void(const MappingGridRows &)> &bindGrid);

}  // namespace wizard
