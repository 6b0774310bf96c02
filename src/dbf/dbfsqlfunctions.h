// What the DBF folder connection adds to SQLite: the RUSSIAN collation (letter
// case and trailing blanks ignored, Russian alphabetical order with Ё after Е)
// and the FoxPro functions operators' statements use. Dates travel as ISO text
// ("yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss").
#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3;

namespace platform {

// Registers the collation and the functions on a database handle.
void registerDbfSqlFunctions(sqlite3 *db);

// Whether a statement may call the function (letter case ignored): the FoxPro
// functions registered here and SQL's COUNT, MIN, MAX, SUM, AVG, ABS and ROUND.
// SQLite's other functions are no part of the statements' language.
bool isDbfSqlFunction(const char *name);

// The RUSSIAN collation's comparison of two UTF-8 texts (<0, 0, >0).
int russianCompare(const char *a, int aLength, const char *b, int bLength);

// A key of a text under the RUSSIAN collation: two texts compare equal exactly
// when their keys are equal (for hashing what the connection's "=" matches).
QByteArray russianKey(const QString &text);

}  // namespace platform
