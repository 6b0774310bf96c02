// Source statements are only read. isSingleQuery tells a statement that reads
// (one SELECT, nothing after it) from anything else, reading the text as the
// server of the dialect will:
//   FoxPro      the DBF folder's own translator (';' at a line end continues
//               the statement, && comments; "--" is two minus signs);
//   SqlServer   comments ended by CR or LF, nested /* */, '' in strings,
//               [names] and "names"; statements need no ';' between them, so
//               every word that begins a statement is refused, and a number
//               may not run into a word ("1eDELETE"); OFFSET ... FETCH passes,
//               NEXT VALUE FOR (a sequence no rollback undoes) does not;
//   PostgreSql  the same comments, E'' strings with backslash escapes, B'' X''
//               U&'' strings, strings continued across a line break, $tag$
//               quoting and "names"; a second statement needs ';'.
// A query may begin with WITH name AS (...) followed by its SELECT.
// Refused everywhere: a second statement, SELECT ... INTO, row locks, words
// that change data (a name after "alias." or in quotes is a name, not a word),
// and anything the tokenizer cannot read. Conservative: a doubtful text is
// refused. PostgreSQL strings are read with standard_conforming_strings on,
// which the source reader sets before every sending of a statement.
#pragma once

#include <QString>

namespace platform {

enum class QueryDialect { FoxPro, SqlServer, PostgreSql };

bool isSingleQuery(const QString &sql, QueryDialect dialect);

}  // namespace platform
