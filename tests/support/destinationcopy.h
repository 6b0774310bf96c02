// The destination's rows in an SQLite file, for the T-SQL server part the test
// endpoint runs on it: copyDestination writes the named tables (the emptied ones
// with no rows), sqliteRows reads the rows of a statement back, cells joined by '|'.
#pragma once

#include "platform/odbcconnection.h"
#include "platform/recordset.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QUuid>

// Gives an empty string on success, or the reason the SQLite file could not be opened. Errors in
// creating or filling a table are reported as test failures instead, and the copying goes on.
inline QString copyDestination(platform::Connection &from, const QString &file,
                               const QStringList &tables, const QStringList &emptied)
{
    // A fresh name keeps this connection from replacing another one registered with Qt.
    const QString name = QUuid::createUuid().toString();
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (!db.open())
            failure = QStringLiteral("no SQLite driver: ") + db.lastError().text();
        // After a failed open the list is empty, so control still reaches the close and the
        // removal below.
        for (const QString &table : failure.isEmpty() ? tables : QStringList()) {
            // The false condition yields the columns without rows, so an emptied table is still
            // created.
            auto rows = from.openRecordset("SELECT * FROM " + table
                                           + (emptied.contains(table) ? " WHERE 1 = 0" : ""));
            QStringList columns;
            // The first column becomes the key, so its values must be integers without repeats.
            // The others get no type.
            for (int i = 0; i < rows->fieldCount(); ++i)
                columns << rows->fieldName(i).toUpper()
                               + (i == 0 ? QStringLiteral(" INTEGER PRIMARY KEY") : QString());
            QSqlQuery create(db);
            EXPECT_TRUE(create.exec("CREATE TABLE " + table.toUpper() + " (" + columns.join(", ")
                                    + ")"))
                << create.lastError().text().toStdString();
            // One mark per column: three columns give "?, ?, ?".
            const QString marks = QStringList(QList<QString>(columns.size(), "?")).join(", ");
            for (; !rows->eof(); rows->moveNext()) {
                QSqlQuery insert(db);
                insert.prepare("INSERT INTO " + table.toUpper() + " VALUES (" + marks + ")");
                for (int i = 0; i < rows->fieldCount(); ++i) {
                    const QVariant value = rows->value(i);
                    // An empty QVariant is what Qt binds as SQL NULL.
                    insert.addBindValue(platform::isNullValue(value) ? QVariant() : value);
                }
                EXPECT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
            }
        }
        db.close();
    }
    // Removed only after the block has destroyed db and its queries; Qt warns about a connection
    // still in use otherwise.
    QSqlDatabase::removeDatabase(name);
    return failure;
}

// A row of 1, Null and x comes back as "1|NULL|x", so a Null cell reads the same as the text NULL.
// A failed statement is reported as a test failure and gives an empty list.
inline QStringList sqliteRows(const QString &file, const QString &sql)
{
    const QString name = QUuid::createUuid().toString();
    QStringList result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        EXPECT_TRUE(query.exec(sql)) << query.lastError().text().toStdString();
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i)
                values << (query.isNull(i) ? QStringLiteral("NULL") : query.value(i).toString());
            result << values.join('|');
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}
