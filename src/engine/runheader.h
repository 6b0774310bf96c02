// The run header the run command writes into "report.txt" before the run
// driver starts, and the naming of that file for a run started without it.
//
//   WriteRunHeader(protokol, strShemaName, start)
//       clears the protocol window, names "report.txt" (deleting an older one),
//       shows that name, and writes the framed header: 80 "*", the schema
//       name, the start time, 80 "*".
//   NameRunReport(protokol)
//       names "report.txt" afresh (deleting an older one) for a run that
//       writes no header, so the run driver's opening line goes there and not
//       into a file of an earlier run.
//   RunStartText(start)
//       the start time as "hh:mm, dd-mmm-yyyy", the month by its abbreviated
//       Russian name ("17:05, 03-мар-2026"), whatever the locale.
#pragma once

#include <QDateTime>
#include <QString>

class cProtokol;

void WriteRunHeader(cProtokol &protokol, const QString &strShemaName, const QDateTime &start);
void NameRunReport(cProtokol &protokol);
QString RunStartText(const QDateTime &start);
