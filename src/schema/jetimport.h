// Reading schema files written on Windows (Jet 3 or Jet 4 MDB) through
// mdbtools' library. The seven tables of the file are copied into a new
// in-memory schema database (shemafile::createInMemory), which the loader
// then reads like any schema file; the Jet file itself is never written.
//
// Copy rules: text arrives as UTF-8 (Jet 3 decoded by the code page in the
// file's header, Jet 4 from UCS-2); Null stays Null and an empty text stays
// empty; booleans become -1/0; numbers keep their exact stored value; memo
// texts arrive whole; srelation and diagr keep the file's row order in
// SREL_POS and DGR_POS. Table and column names match without regard to case.
//
// The library reports damage on standard error and carries on, so the file is
// checked here as well: its size is a whole number of pages, every table is in
// the catalogue and readable, every page a table's map names is in the file,
// every value is where its row says, and no table yields fewer rows than its
// definition counts.
#pragma once

#include <QString>
#include <memory>

namespace platform { class Connection; }

namespace jetimport {

// The schema database read from the Jet file at path. Throws AppError whose
// description names the file and what could not be read.
std::shared_ptr<platform::Connection> importFile(const QString &path);

}  // namespace jetimport
