// The run header the run command writes into "report.txt" before the run
// driver starts.
//
//   WriteRunHeader(protokol, strShemaName, start)
//       clears the protocol window, names "report.txt" (deleting an older one),
//       shows that name, and writes the framed header: 80 "*", the schema
//       name, the start time, 80 "*".
//   RunStartText(start)
//       the start time as "hh:mm, dd-mmm-yyyy", the month by its abbreviated
//       Russian name ("17:05, 03-мар-2026"), whatever the locale.
#pragma once

#include <QDateTime>
#include <QString>

class cProtokol;

void WriteRunHeader(cProtokol &protokol, const QString &strShemaName, const QDateTime &start);
QString RunStartText(const QDateTime &start);
