// The ПАРУС 4.40 stock analysis: lists the open inventory cards of inbase.dbf
// whose МОЛ has no balance of the same item in mcbase05.dbf, and the items whose
// balances for one МОЛ lie on more than one subaccount, into "АнализТМЦ.txt" in
// the program's writable folder, then opens the report.
#pragma once

#include <QString>
#include <functional>

class QProgressBar;
class QWidget;

namespace wizard {

inline const QString kStockReport = QStringLiteral("АнализТМЦ.txt");

// Opens a file with the system's viewer (QDesktopServices::openUrl in the
// program; tests replace it).
std::function<void(const QString &path)> &reportOpener();

// The inventory number of a card: 3 characters of subs without "/" and "-",
// gnum, and the last 4 characters of inum padded with "0".
QString InventoryNumber(const QString &subs, const QString &gnum, const QString &inum);

// The check on the wizard's source folder (strSourcePath); progress on bar
// (may be null). Every failure is shown; the report is then not opened.
void AnalyzeStock(QWidget *owner, QProgressBar *bar);

}  // namespace wizard
