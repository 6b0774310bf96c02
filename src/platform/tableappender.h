// Appending rows to a destination table, in place of an updatable cursor opened
// on the table: open() reads the table's columns once, addNew() starts a row,
// setField() gives a column its value, update() writes the row with one
// parameterised INSERT of the columns that were set, cancelUpdate() drops it.
//
// setField() fails (AppError) for a name that is no column of the table
// (compared ignoring case, error 3265) and for a value the column cannot take:
// text longer than the column, a number out of its range or scale, no date for
// a date column. Such a value is never cut: the row it was meant for is refused,
// and update() of that row fails too, so no row is stored without a value that
// was given for it. Names are quoted identifiers; values are always bound.
#pragma once

#include "platform/connection.h"
#include "platform/paramvalue.h"

#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>

namespace platform {

// A destination column: its declared type (type 0: values go as they are) and
// the Null it takes, typed so that the server accepts it for the column.
struct DestColumn {
    QString name;         // as the destination spells it
    ParameterType type;
    QVariant null;
};

// The columns of a destination table ("SELECT * ... WHERE 1 = 0"). Throws AppError.
QVector<DestColumn> readDestinationColumns(Connection &connection, const QString &table);

// A value as it is bound for a column: Null as the column's Null, a fractional
// number going to a text column as its decimal text (AppError when it does not
// fit), anything else as it is.
QVariant valueForColumn(const DestColumn &column, const QVariant &value);

// Text columns: char, varchar, text and their Unicode kinds (nchar, nvarchar, ntext).
bool isTextColumn(const DestColumn &column);
bool isUnicodeColumn(const DestColumn &column);
// Date columns: date, datetime, smalldatetime, datetime2 (and other timestamps).
bool isDateColumn(const DestColumn &column);

// How a value bound for a column appears in an INSERT or UPDATE: its marker and
// the value bound to it. On SQL Server a text for a Unicode column travels as its
// UTF-16LE bytes ("CAST(CAST(? AS varbinary(max)) AS nvarchar(max))"), since the
// driver sends bound texts in the database's code page; a text for any other
// column is refused when that code page cannot hold it, with an AppError that
// names the column and sourceColumn (when given). A date for a date column goes to
// SQL Server as text to the column's scale (sqlServerDateText), from the value as
// the source gave it.
struct BoundColumn {
    QString marker;
    QVariant value;
};
BoundColumn bindForColumn(const Connection &connection, const DestColumn &column,
                          const QVariant &value, const QString &sourceColumn = QString());

// A refusal of a value ("Параметр COLUMN: ...") as told of the column "Поле
// COLUMN: ...", followed by " (столбец источника SOURCE)" when a source is given.
QString columnRefusal(const QString &description, const QString &column,
                      const QString &sourceColumn);

class TableAppender {
public:
    // Reads the table's columns; throws AppError when the table cannot be read.
    void open(std::shared_ptr<Connection> connection, const QString &table);
    bool isOpen() const { return m_connection != nullptr; }
    void close();

    const QString &table() const { return m_table; }
    // 0-based position of a column (ignoring case); -1 when none.
    int columnIndex(const QString &name) const;

    // Starts a new row; a row still pending is dropped.
    void addNew();
    bool editing() const { return m_editing; }
    // Sets a column of the pending row. Throws AppError (see above); a refusal
    // names sourceColumn, the column the value was read from, when given.
    void setField(const QString &name, const QVariant &value,
                  const QString &sourceColumn = QString());
    // Writes the pending row; the row is no longer pending afterwards, whether
    // it was written or not. Throws AppError when there is no pending row, when
    // a value of it was refused, or when the server refuses it.
    void update();
    void cancelUpdate();

private:
    std::shared_ptr<Connection> m_connection;
    QString m_table;
    QVector<DestColumn> m_columns;
    QVector<QVariant> m_values;
    QVector<BoundColumn> m_bound;
    QVector<bool> m_set;
    QString m_refused;        // description of the first value the pending row refused
    bool m_editing = false;
};

}  // namespace platform
