/*
 * Reduces one statement's result to a single string, so that two ways of running it can be
 * compared as text. Both runners follow StatementCase::rows: with it set they end in
 * recordsetOutcome, otherwise they give the affected-row count as a number. Database failures come
 * back as text too, so a test can compare errors like results.
 */
#include "statementoutcome.h"

#include "platform/apperror.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

using namespace platform;

QString recordsetOutcome(Recordset &rows)
{
    QStringList parts;
    for (int i = 0; i < rows.fieldCount(); ++i)
        parts << rows.fieldName(i) + QLatin1Char(':') + QString::number(rows.fieldType(i));
    for (; !rows.eof(); rows.moveNext())
        for (int i = 0; i < rows.fieldCount(); ++i) {
            // The type name keeps the number 1 (int=1) apart from the text 1 (QString=1).
            const QVariant value = rows.value(i);
            parts << (isNullValue(value)
                          ? QStringLiteral("NULL")
                          : QString::fromUtf8(value.typeName()) + QLatin1Char('=') + value.toString());
        }
    return parts.join(QLatin1Char(' '));
}

QString oneOffOutcome(Connection &connection, const StatementCase &statement)
{
    try {
        if (statement.rows)
            return recordsetOutcome(*connection.openRecordset(statement.sql, statement.params));
        return QString::number(connection.execute(statement.sql, statement.params));
    } catch (const ConnectionLostError &error) {
        return QStringLiteral("lost: ") + error.description();
    } catch (const AppError &error) {
        return QStringLiteral("error: ") + error.description();
    }
}

QString preparedOutcome(const QSqlDatabase &db, const StatementCase &statement)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    bool ok = query.prepare(statement.sql);
    for (const QVariant &value : statement.params)
        query.addBindValue(value);
    // A failed prepare leaves ok false, so exec is skipped and lastError still holds the prepare's
    // error.
    ok = ok && query.exec();
    if (!ok)
        return QStringLiteral("error: ") + query.lastError().databaseText().trimmed();
    if (!statement.rows)
        return QString::number(query.numRowsAffected());
    QueryRecordset rows(std::move(query));
    return recordsetOutcome(rows);
}
