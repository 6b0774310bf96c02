/*
 * Finds the analytic level in a mapping column's header and reads the PaBase rows that belong to
 * it. An empty level stops ReadParusAnalytics before the query, so the grid still gets its
 * captions and widths but no rows.
 */
#include "wizards/parusanalytics.h"

#include "platform/connection.h"
#include "platform/recordset.h"
#include "wizards/wizard.h"

namespace wizard {

QString AnalyticLevel(const QString &header)
{
    // Only the last character counts, so "Аналитика 12" gives "2".
    if (header.isEmpty() || !header.back().isDigit())
        return QString();
    return QString(header.back());
}

AnalyticValues ReadParusAnalytics(platform::Connection &cnn, const QString &strSubs,
                                  const QString &strLevel)
{
    AnalyticValues values;
    values.captions = {QStringLiteral("Субсчет ПАРУС"), QStringLiteral("Уровень аналитики"),
                       QStringLiteral("Значение аналитики"), QStringLiteral("Расшифровка")};
    values.widths = {1200, 1200, 2000, 3000};
    if (strLevel.isEmpty())
        return values;
    auto rs = cnn.openRecordset(QStringLiteral("SELECT Subs, Slev, Suba, Snam FROM PaBase "
                                               "WHERE Subs = ? AND Slev = ? ORDER BY RECNO()"),
                                {strSubs, strLevel});
    for (; !rs->eof(); rs->moveNext()) {
        QStringList row;
        // The four columns follow the order of the captions above; change both together.
        for (int c = 0; c < 4; ++c)
            row << valueText(rs->value(c));
        values.rows.append(row);
    }
    rs->close();
    return values;
}

}  // namespace wizard
