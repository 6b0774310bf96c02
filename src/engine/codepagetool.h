// The DBF code-page tool: reports the code-page mark (header byte 29) of every
// source file of the loaded schema and, on request, writes the mark of code
// page 866 into the files that have none or an unknown one.
#pragma once

#include <QString>

namespace codepage {
inline const QString kNone = QStringLiteral("Нет кодовой страницы");
inline const QString kRussianDos = QStringLiteral("Russian DOS");
inline const QString kRussianWindows = QStringLiteral("Russian Windows");
inline const QString kUnknown = QStringLiteral("Неизвестная кодовая страница");

constexpr quint8 kDosMark = 101;      // 0x65, code page 866
constexpr quint8 kWindowsMark = 201;  // 0xC9, code page 1251

// The report's name of a mark.
QString markName(quint8 mark);
}  // namespace codepage

// The file of a source table: its location, or, when the location is a folder
// (or ends with a path separator), the table's file strFileName in it.
QString SourceTableFile(const QString &strLocation, const QString &strFileName);

// The name of the mark of the table file strFile as found. With bSet, a mark of
// 0 or an unknown one is then replaced by nNewCode. Only a file that reads as a
// valid DBF table is written, and only its byte 29. A failure shows its message
// and gives empty text (the name of the mark when only the write failed).
QString DbfCodePage(const QString &strFile, bool bSet, quint8 nNewCode);

// The report over every source table of every object; bBad tells whether some
// file has no mark or an unknown one. bSet and nNewCode go to DbfCodePage. A
// table that cannot be read gets its error on its line, not a message box.
QString TestCodePage(bool bSet, bool &bBad, quint8 nNewCode);
