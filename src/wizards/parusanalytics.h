// Page 3's view of the ПАРУС 4.40 analytic values (PaBase.dbf in the source
// folder) of the subaccount and analytic level of the current mapping cell.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace platform {
class Connection;
}

namespace wizard {

// What gridAP shows: captions and widths (twips) of columns 1 .., and rows.
struct AnalyticValues {
    QStringList captions;
    QVector<int> widths;
    QVector<QStringList> rows;
};

// The analytic level of a mapping-grid column: the last character of its
// header when that is a digit, else empty (such a column lists nothing).
QString AnalyticLevel(const QString &header);

// The PaBase rows of subaccount strSubs and level strLevel on cnn, in file
// order; no rows for an empty level. Both values are bound. Throws.
AnalyticValues ReadParusAnalytics(platform::Connection &cnn, const QString &strSubs,
                                  const QString &strLevel);

}  // namespace wizard
