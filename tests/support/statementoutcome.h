// What a statement with values gave, as one text to compare: run once through a
// connection as the program runs it, or prepared and executed through Qt SQL.
#pragma once

#include "platform/connection.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

// How a statement is run and what is read of it: rows (columns with their types,
// every value with its type), else the rows it affected.
struct StatementCase {
    QString sql;
    QVariantList params;
    bool rows = false;
};

// The columns and rows of rows from its current row on: "NAME:ADOTYPE ... TYPE=VALUE ...",
// a Null as "NULL".
QString recordsetOutcome(platform::Recordset &rows);
// The statement run once through connection (openRecordset or execute); a failure
// as "error: " and its description, a lost connection as "lost: ".
QString oneOffOutcome(platform::Connection &connection, const StatementCase &statement);
// The statement prepared and then executed with its values bound on db; a failure
// as "error: " and the server's text.
QString preparedOutcome(const QSqlDatabase &db, const StatementCase &statement);
