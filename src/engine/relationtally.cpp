/*
 * Turns the counters of one relation into the Russian text lines for its protocol and for the
 * run's closing text. Rows without a reference are gathered as pairs of reason and count; their
 * sum decides whether the file line gets the "!!!" warning, and both lines can print the same list
 * of reasons. Nothing is cached, so each line shows the fields as they stand at the call.
 */
#include "engine/relationtally.h"

#include <QStringList>

namespace engine {

namespace {

QString reasonsText(const std::vector<std::pair<QString, qint32>> &reasons)
{
    QStringList parts;
    for (const auto &[reason, count] : reasons)
        parts << reason + QStringLiteral(" - ") + QString::number(count);
    return parts.join(QStringLiteral(", "));
}

}  // namespace

void RelationTally::add(const QString &reason, qint32 count)
{
    // Zero or negative counts are dropped here, so they neither show up as a reason nor lower the
    // sum in without(). Equal reasons are not merged.
    if (count > 0)
        reasons.emplace_back(reason, count);
}

qint32 RelationTally::without() const
{
    qint32 n = 0;
    for (const auto &reason : reasons)
        n += reason.second;
    return n;
}

QString RelationTally::fileLine() const
{
    const QString written = QStringLiteral("Записано ссылок: ") + QString::number(links);
    if (without() == 0)
        return written;
    return QStringLiteral("!!! ") + written + QStringLiteral("; записей без ссылки: ")
           + QString::number(without()) + QStringLiteral(" из ") + QString::number(rows)
           + QStringLiteral(" (") + reasonsText(reasons) + QLatin1Char(')');
}

QString RelationTally::closingLine(const QString &left, const QString &right) const
{
    QString line = QStringLiteral("Связь ") + left + QStringLiteral(" - ") + right
                   + QStringLiteral(": записано ссылок ") + QString::number(links)
                   + QStringLiteral(" из ") + QString::number(rows);
    if (unknown > 0)
        line += QStringLiteral(", не известно ") + QString::number(unknown);
    // A refusal takes the place of the reasons: with both present only the refusal is printed.
    if (!refusal.isEmpty())
        line += QStringLiteral(" (") + refusal + QLatin1Char(')');
    else if (!reasons.empty())
        line += QStringLiteral(" (") + reasonsText(reasons) + QLatin1Char(')');
    return line;
}

}  // namespace engine
