// The balance file of the DOS accounting complex: the per-subaccount balance
// files of one folder merged, for one balance date, into rest.dbf.
#pragma once

#include <QDate>
#include <QString>

namespace restfile {
inline const QString kDefaultProtocol = QStringLiteral("файл_остатков.txt");
inline const QString kTitle = QStringLiteral("Внимание");
inline const QString kDone = QStringLiteral("Файл остатков rest.dbf сформирован успешно");
inline const QString kNoFolder = QStringLiteral("Укажите расположение исходных файлов");
}  // namespace restfile

// Rebuilds strFolder/rest.dbf from the template Source/rest.dbf of the program
// folder: one row per row of every subaccount's balance file ("?_gs<code>.dbf"),
// the columns of dtRest's month. 31 December takes the year-end columns (13) and
// moves dtRest to 1 January of the next year. The protocol goes to strProtocol
// in the writable program folder; a failure is protocolled and shown, and rows
// already written stay.
void BuildRestFile(QDate &dtRest, const QString &strFolder, const QString &strProtocol);
