/*
 * Starts a run's protocol in the report file and frames the schema name and start time between two
 * rows of asterisks. The file naming is shared with runs that write no header.
 */
#include "engine/runheader.h"

#include "engine/cprotokol.h"

namespace {

const QString kStars = QString(80, QLatin1Char('*'));
const QString kReportFile = QStringLiteral("report.txt");

}  // namespace

QString RunStartText(const QDateTime &start)
{
    static const char *const kMonths[12] = {"янв", "фев", "мар", "апр", "май", "июн",
                                            "июл", "авг", "сен", "окт", "ноя", "дек"};
    const QDate date = start.date();
    // month() counts from 1, so March, 3, takes entry 2. The start must hold a valid date, since
    // an invalid one gives month 0. A year such as 926 is padded to 0926.
    return start.toString(QStringLiteral("hh:mm, dd-")) + QString::fromUtf8(kMonths[date.month() - 1])
           + QLatin1Char('-') + QString::number(date.year()).rightJustified(4, QLatin1Char('0'));
}

void WriteRunHeader(cProtokol &protokol, const QString &strShemaName, const QDateTime &start)
{
    protokol.Clear();
    NameRunReport(protokol);
    protokol.PrintString(kReportFile);
    protokol.AddText(kStars);
    protokol.AddText(QStringLiteral("Конвертирование по схеме '") + strShemaName
                     + QLatin1Char('\''));
    protokol.AddText(QStringLiteral("(начало ") + RunStartText(start) + QLatin1Char(')'));
    protokol.AddText(kStars);
}

void NameRunReport(cProtokol &protokol)
{
    protokol.setFileName(kReportFile);
}
