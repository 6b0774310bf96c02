#include "platform/connection.h"

#include "platform/apperror.h"
#include "platform/odbcconnection.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QSqlQuery>

namespace platform {

QSqlQuery *Connection::keptStatement(const QString &text)
{
    const auto it = m_kept.find(text);
    return it == m_kept.end() ? nullptr : &it->second;
}

QSqlQuery &Connection::keepStatement(const QString &text, QSqlQuery &&query)
{
    return m_kept.insert_or_assign(text, std::move(query)).first->second;
}

SqlConnection::SqlConnection(QString connectionName) : m_name(std::move(connectionName)) {}

SqlConnection::~SqlConnection()
{
    dropKeptStatements();
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

bool SqlConnection::isOpen() const
{
    return QSqlDatabase::database(m_name, false).isOpen();
}

void SqlConnection::close()
{
    dropKeptStatements();
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    db.close();
}

static QSqlQuery prepareAndRun(const QSqlDatabase &db, const QString &sql,
                               const QVariantList &params)
{
    if (!db.isOpen())
        throw AppError(Error::ConnectionClosed, QStringLiteral("Connection"));
    QSqlQuery query(db);
    query.setForwardOnly(true);
    bool ok = false;
    if (params.isEmpty()) {
        ok = query.exec(sql);
    } else {
        ok = query.prepare(sql);
        if (ok) {
            for (const QVariant &value : params)
                query.addBindValue(value);
            ok = query.exec();
        }
    }
    if (!ok) {
        raiseIfConnectionLost(query);
        const QSqlError error = query.lastError();
        QString text = error.databaseText();
        if (text.isEmpty())
            text = error.text();
        throw AppError(Error::Provider, db.driverName(), text.trimmed());
    }
    statementDone();
    return query;
}

int SqlConnection::execute(const QString &sql, const QVariantList &params)
{
    QSqlQuery query = prepareAndRun(database(), sql, params);
    return query.numRowsAffected();
}

std::unique_ptr<Recordset> SqlConnection::openRecordset(const QString &sql,
                                                        const QVariantList &params)
{
    return std::make_unique<QueryRecordset>(prepareAndRun(database(), sql, params));
}

QSqlDatabase SqlConnection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

QString SqlConnection::uniqueName(const QString &prefix)
{
    static QAtomicInt counter;
    return prefix + QLatin1Char('_') + QString::number(counter.fetchAndAddRelaxed(1) + 1);
}

}  // namespace platform
