// A small writer of Jet 3 and Jet 4 database files (MDB) for test fixtures.
//
// It writes what a reader needs and nothing more: the header page with its
// masked part, one page of table usage maps, the catalogue table MSysObjects
// (definition on page 2), a definition page per table, the catalogue's rows,
// then per table its data pages and long-value pages. No indexes, no free-space bookkeeping. Jet 3 text is
// written in the given code page, Jet 4 text as UCS-2. Memo values up to
// inlineMemoLimit bytes stay in the row; longer ones go to one long-value
// page, or to a chain of them when one page does not hold them.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

namespace jetwriter {

enum class Version { Jet3, Jet4 };

enum class Type : unsigned char {
    Bool = 0x01,
    Byte = 0x02,
    Int = 0x03,
    Long = 0x04,
    Float = 0x06,
    Double = 0x07,
    Text = 0x0a,
    Ole = 0x0b,
    Memo = 0x0c,
};

struct Column {
    QString name;
    Type type = Type::Text;
    int size = 50;  // characters of a text column
};

// A row holds one value per column; an invalid QVariant is Null.
using Row = QList<QVariant>;

struct Table {
    QString name;
    QList<Column> columns;
    QList<Row> rows;
    QList<int> deleted = {};  // rows written but marked deleted (not counted in the definition)
    QList<int> moved = {};    // rows kept on an overflow page, reached through a pointer row
};

struct Options {
    Version version = Version::Jet3;
    int codePage = 1251;          // Jet 3 text and the header's code page
    int inlineMemoLimit = 1024;   // bytes of a memo value kept inside its row
    QStringList leaveOutOfCatalogue;  // tables written without an MSysObjects row
};

// The bytes of a database file holding the tables in the given order.
QByteArray build(const QList<Table> &tables, const Options &options = {});

// Writes build()'s bytes to path; false when the file cannot be written.
bool writeFile(const QString &path, const QList<Table> &tables, const Options &options = {});

// The page size of a version (2048 or 4096 bytes).
int pageSize(Version version);

}  // namespace jetwriter
