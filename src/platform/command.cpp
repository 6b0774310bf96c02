#include "platform/command.h"

#include "platform/apperror.h"
#include "platform/recordset.h"
#include "platform/odbcconnection.h"
#include "platform/variantvalue.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <limits>
#include <utility>

namespace platform {

namespace {

AppError itemNotFound()
{
    return AppError(Error::ItemNotFound, QStringLiteral("ADODB.Parameters"));
}

// Qt's ODBC driver binds whole-number outputs without a Null indicator, so a
// driver that returns Null leaves the bound value as it was: it is bound as a
// value no key or result takes, and read back as Null.
constexpr qint32 kNullInteger = std::numeric_limits<qint32>::min();
constexpr qint16 kNullSmallInt = std::numeric_limits<qint16>::min();

// The value bound to an output parameter: its type, and for text its buffer.
QVariant outputPlaceholder(const ParameterType &declared)
{
    switch (declared.type) {
    case adInteger: return QVariant::fromValue<qint32>(kNullInteger);
    case adSmallInt: return QVariant::fromValue<qint16>(kNullSmallInt);
    case adBoolean: return false;
    case adDate: return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    case adNumeric: return QString(declared.precision + 2, QLatin1Char(' '));
    // Room for the text in UTF-8 (up to 3 bytes a character from a one-byte
    // server code page) and its terminating NUL.
    default: return QString(3 * qMax(declared.size, 1) + 1, QLatin1Char(' '));
    }
}

std::function<void(const QString &)> &prepareObserver()
{
    static std::function<void(const QString &)> observer;
    return observer;
}

// A text output comes back as the whole bound buffer: the driver's text ends at
// the first NUL, the rest is the placeholder. Without Unicode mode (FreeTDS)
// the buffer holds UTF-8 bytes.
QString boundText(const QVariant &bound)
{
    if (bound.metaType().id() == QMetaType::QByteArray) {
        QByteArray bytes = bound.toByteArray();
        const qsizetype end = bytes.indexOf('\0');
        if (end >= 0)
            bytes.truncate(end);
        return QString::fromUtf8(bytes);
    }
    QString text = bound.toString();
    const qsizetype end = text.indexOf(QChar(0));
    if (end >= 0)
        text.truncate(end);
    return text;
}

QVariant readOutput(const QVariant &bound, const ParameterType &declared)
{
    if (isNullValue(bound))
        return QVariant();
    switch (declared.type) {
    case adNumeric:
        return boundText(bound).trimmed().toDouble();
    case adInteger:
        return bound.toInt() == kNullInteger ? QVariant() : bound;
    case adSmallInt:
        return bound.toInt() == kNullSmallInt ? QVariant() : bound;
    case adBoolean:
    case adDate:
        return bound;
    default:
        return boundText(bound);
    }
}

}  // namespace

void Command::append(const QString &name, int type, int direction, int size, int precision,
                     int numericScale)
{
    Parameter parameter;
    parameter.declared = ParameterType{name, type, size, precision, numericScale};
    parameter.direction = direction;
    m_parameters.append(parameter);
}

qint32 Command::newRecordLink(const QString &name) const
{
    const QVariant link = value(name);
    if (isNullValue(link))
        throw AppError(Error::InvalidUseOfNull, commandText,
                       QStringLiteral("Процедура %1 не вернула ключ записи: %2 = Null")
                           .arg(commandText, parameter(name).declared.name));
    return toInt32(link);
}

Parameter &Command::parameter(const QString &name)
{
    for (Parameter &p : m_parameters)
        if (p.declared.name.compare(name, Qt::CaseInsensitive) == 0)
            return p;
    throw itemNotFound();
}

const Parameter &Command::parameter(const QString &name) const
{
    return const_cast<Command *>(this)->parameter(name);
}

QSqlQuery &Command::run(bool readOutputs)
{
    if (!activeConnection || !activeConnection->isOpen())
        throw AppError(Error::ConnectionClosed, QStringLiteral("ADODB.Command"));
    // A call that fails delivers no output: nothing of an earlier call is left to be read.
    for (Parameter &p : m_parameters)
        if (p.direction == adParamOutput)
            p.value = QVariant();
    activeConnection->checkNotRefused();
    // Inputs are converted before anything is sent, so a refused value sends nothing.
    QVector<QVariant> bound;
    bound.reserve(m_parameters.size());
    for (Parameter &p : m_parameters) {
        if (p.direction != adParamOutput) {
            if (!p.convertedFrom.isValid() || p.value.metaType() != p.convertedFrom.metaType()
                || p.value != p.convertedFrom) {
                p.converted = columnNamed(p.column, [&] {
                    // A date goes to SQL Server as text (datetime: to the millisecond),
                    // so the driver neither drops its fraction nor shifts an early day.
                    if ((p.declared.type == adDate || p.declared.type == adDBDate
                         || p.declared.type == adDBTimeStamp)
                        && !isNullValue(p.value)
                        && dialectOf(activeConnection.get()).kind() == DialectKind::SqlServer)
                        return QVariant(sqlServerDateText(p.value, p.declared));
                    return toParameterValue(p.value, p.declared);
                });
                p.convertedFrom = p.value;
            }
            // A text the database cannot hold is refused before anything is sent.
            if (p.converted.metaType().id() == QMetaType::QString)
                columnNamed(p.column, [&] {
                    activeConnection->checkText(p.converted.toString(), p.declared.name);
                });
            bound.append(p.converted);
        } else if (readOutputs) {
            bound.append(outputPlaceholder(p.declared));
        } else {
            bound.append(QVariant(outputPlaceholder(p.declared).metaType()));
        }
    }

    QString text = QStringLiteral("{call ") + commandText + QLatin1Char('(');
    for (int i = 0; i < m_parameters.size(); ++i)
        text += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    text += QStringLiteral(")}");

    // Prepared once per connection; each call only binds and executes.
    const auto waiting = activeConnection->waitForServer();
    QSqlQuery *query = activeConnection->keptStatement(text);
    QSqlQuery unprepared;
    bool ok = query != nullptr;
    if (!ok) {
        QSqlQuery fresh(activeConnection->database());
        fresh.setForwardOnly(true);
        if (prepareObserver())
            prepareObserver()(text);
        ok = fresh.prepare(text);
        if (ok) {
            query = &activeConnection->keepStatement(text, std::move(fresh));
        } else {
            unprepared = std::move(fresh);
            query = &unprepared;
        }
    }
    if (ok) {
        for (int i = 0; i < m_parameters.size(); ++i)
            query->bindValue(i, bound.at(i),
                             readOutputs && m_parameters.at(i).direction == adParamOutput
                                 ? QSql::Out : QSql::In);
        const auto running = activeConnection->waitForServer(statementOf(*query));
        activeConnection->noteRequestSent();
        ok = query->exec();
    }
    if (!ok) {
        const QSqlError error = query->lastError();
        // A statement that failed is prepared afresh next time (the connection
        // may have been lost under it).
        const QSqlQuery failed = std::move(*query);
        activeConnection->dropKeptStatement(text);
        raiseIfTimedOut(*activeConnection);
        raiseIfConnectionLost(failed);
        QString message = error.databaseText().trimmed();
        if (message.isEmpty())
            message = error.text().trimmed();
        throw AppError(Error::Provider, commandText, message);
    }
    statementDone();
    for (int i = 0; readOutputs && i < m_parameters.size(); ++i) {
        Parameter &p = m_parameters[i];
        if (p.direction == adParamOutput)
            p.value = readOutput(query->boundValue(i), p.declared);
    }
    return *query;
}

void Command::execute()
{
    const auto connection = activeConnection;
    QSqlQuery &query = run(true);
    const auto waiting = connection->waitForServer(statementOf(query));
    query.finish();
}

std::unique_ptr<Recordset> Command::openRecordset()
{
    // A client-side copy: the prepared statement is free for the next call at once.
    QSqlQuery &query = run(false);
    const QSqlRecord record = query.record();
    QVector<MemoryRecordset::Column> columns;
    for (int i = 0; i < record.count(); ++i)
        columns.append({record.fieldName(i), QueryRecordset::adoTypeOf(record.field(i).metaType())});
    auto rows = std::make_unique<MemoryRecordset>(columns, QVector<QVector<QVariant>>());
    {
        const auto waiting = activeConnection->waitForServer(statementOf(query));
        while (query.next()) {
            QVector<QVariant> row;
            row.reserve(columns.size());
            for (int i = 0; i < columns.size(); ++i)
                row.append(query.value(i));
            rows->addRow(std::move(row));
        }
        // The rest of the answer (the call's outputs) is read too, so that letting
        // go of the statement needs no cancel.
        while (query.nextResult())
            while (query.next()) {
            }
    }
    raiseIfTimedOut(*activeConnection);
    const auto waiting = activeConnection->waitForServer();
    query.finish();
    return rows;
}

std::function<void(const QString &)> setPrepareObserver(
    std::function<void(const QString &)> observer)
{
    return std::exchange(prepareObserver(), std::move(observer));
}

}  // namespace platform
