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

// Every template, in a fixed order.
const QVector<TemplateTable> &wizardTemplates();

// The analytic codes of teln_ap.dbf; 1c_rest.dbf has a field per code, 1c_prov.dbf
// a "d_" and a "k_" field per code.
QStringList analyticCodes();

// Writes every template into folder (created when missing), replacing files there.
// Throws AppError on failure.
void writeWizardTemplates(const QString &folder);

}  // namespace wizard
