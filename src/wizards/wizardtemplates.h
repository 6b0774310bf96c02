// The wizard's empty DBF templates, installed in the program folder's Source
// sub-folder: their field layouts and the rows of the two reference tables
// (teln_ap.dbf, 1c_vygr.dbf). The build writes them with writeWizardTemplates.
#pragma once

#include "dbf/dbffile.h"

#include <QString>
#include <QVariant>
#include <QVector>

namespace wizard {

struct TemplateTable {
    QString fileName;  // "s_sbs.dbf"
    QVector<platform::DbfField> fields;
    QVector<QVector<QVariant>> rows;
    quint8 codePage = 0xC9;  // header byte 29
};

// The texts a posting's operation and posting names are taken from (1c_prov.dbf
// oper_name, s_prov.dbf sod) are as wide as os_AddProv takes NAMEOPER and NAMEPROV:
// a longer one is cut in the file, and counted, rather than refused by the run.
constexpr int kPostingTextWidth = 250;

// Every template, in a fixed order.
const QVector<TemplateTable> &wizardTemplates();

// The analytic codes of teln_ap.dbf; 1c_rest.dbf has a field per code, 1c_prov.dbf
// a "d_" and a "k_" field per code.
QStringList analyticCodes();

// Writes every template into folder (created when missing), replacing files there.
// Throws AppError on failure.
void writeWizardTemplates(const QString &folder);

}  // namespace wizard
