// Source rows of a conversion object, from a DBF folder or the source SQL Server.
#include "engine/sourcereader.h"

#include "engine/convertsupport.h"
#include "platform/apperror.h"
#include "platform/busy.h"
#include "dbf/dbffolderconnection.h"
#include "platform/odbcconnection.h"
#include "platform/prompt.h"
#include "dbf/querytext.h"
#include "platform/errortext.h"
#include "dbf/foxprosql.h"
#include "platform/recordset.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/fieldlookups.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <limits>
#include <map>

using platform::MsgBox;
using platform::PromptButtons;
using platform::PromptIcon;

int adoTypeOfOdbcSqlType(int sqlType)
{
    switch (sqlType) {
    case 1: return platform::adChar;           // SQL_CHAR
    case 12: return platform::adVarChar;       // SQL_VARCHAR
    case -1: return platform::adLongVarChar;   // SQL_LONGVARCHAR
    case -8: return platform::adWChar;         // SQL_WCHAR
    case -9: return platform::adVarWChar;      // SQL_WVARCHAR
    case -10: return platform::adLongVarWChar; // SQL_WLONGVARCHAR
    case 2: case 3: return platform::adNumeric; // SQL_NUMERIC, SQL_DECIMAL
    case 4: return platform::adInteger;        // SQL_INTEGER
    case 5: return platform::adSmallInt;       // SQL_SMALLINT
    case -6: return platform::adUnsignedTinyInt; // SQL_TINYINT
    case -5: return platform::adBigInt;        // SQL_BIGINT
    case 7: return platform::adSingle;         // SQL_REAL
    case 6: case 8: return platform::adDouble; // SQL_FLOAT, SQL_DOUBLE
    case -7: return platform::adBoolean;       // SQL_BIT
    case 9: case 91: return platform::adDBDate; // SQL_DATE, SQL_TYPE_DATE
    case 10: case 92: case -154: return platform::adDBTime;  // time types
    case 11: case 93: case -155: return platform::adDBTimeStamp;  // timestamp types
    case -2: return platform::adBinary;        // SQL_BINARY
    case -3: return platform::adVarBinary;     // SQL_VARBINARY
    case -4: return platform::adLongVarBinary; // SQL_LONGVARBINARY
    case -11: return platform::adGUID;         // SQL_GUID
    default: return platform::adVariant;
    }
}

namespace {

// Server rows read forward, with the row count found beforehand; the reading
// they belong to ends when they are closed or dropped.
class ReadingRecordset final : public platform::Recordset {
public:
    ReadingRecordset(std::unique_ptr<platform::Recordset> rows, int count,
                     std::unique_ptr<SourceReading> reading)
        : m_reading(std::move(reading)), m_rows(std::move(rows)), m_count(count)
    {
    }
    int fieldCount() const override { return m_rows->fieldCount(); }
    QString fieldName(int index) const override { return m_rows->fieldName(index); }
    int fieldType(int index) const override { return m_rows->fieldType(index); }
    QVariant value(int index) const override { return m_rows->value(index); }
    using Recordset::value;
    bool eof() const override { return m_rows->eof(); }
    void moveNext() override { m_rows->moveNext(); }
    void close() override
    {
        m_rows->close();
        m_reading.reset();
    }
    int recordCount() const override { return m_count; }

private:
    // Declared first: the rows go before their reading ends.
    std::unique_ptr<SourceReading> m_reading;
    std::unique_ptr<platform::Recordset> m_rows;
    int m_count;
};

// Readings open per source connection; the transaction ends with the last.
std::map<const platform::Connection *, int> &openReadings()
{
    static std::map<const platform::Connection *, int> readings;
    return readings;
}

QString errorText(const QSqlError &error)
{
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}

void endTransaction(platform::Connection &cnn)
{
    QSqlDatabase db = cnn.database();
    if (!db.isOpen())
        return;
    const auto waiting = cnn.waitForServer();
    db.rollback();
}

}  // namespace

platform::QueryDialect SourceDialect(const platform::Connection &cnn)
{
    return platform::dialectOf(&cnn).kind() == platform::DialectKind::PostgreSql
               ? platform::QueryDialect::PostgreSql
               : platform::QueryDialect::SqlServer;
}

SourceReading::SourceReading(std::shared_ptr<platform::Connection> cnn) : m_cnn(std::move(cnn))
{
    if (!m_cnn || !m_cnn->isOpen())
        throw platform::AppError(platform::Error::ConnectionClosed, QStringLiteral("Connection"));
    auto &readings = openReadings();
    if (const auto it = readings.find(m_cnn.get()); it != readings.end()) {
        ++it->second;
        return;
    }
    QSqlDatabase db = m_cnn->database();
    bool begun = false;
    {
        const auto waiting = m_cnn->waitForServer();
        begun = db.transaction();
    }
    if (!begun)
        throw platform::AppError(platform::Error::Provider, db.driverName(),
                                 errorText(db.lastError()));
    try {
        if (SourceDialect(*m_cnn) == platform::QueryDialect::PostgreSql) {
            m_cnn->execute(QStringLiteral("SET TRANSACTION READ ONLY"));
            // Strings are read as the guard reads them: a backslash is a character.
            m_cnn->execute(QStringLiteral("SET LOCAL standard_conforming_strings = on"));
        }
    } catch (...) {
        endTransaction(*m_cnn);
        throw;
    }
    readings[m_cnn.get()] = 1;
}

SourceReading::~SourceReading()
{
    auto &readings = openReadings();
    const auto it = readings.find(m_cnn.get());
    if (it == readings.end() || --it->second > 0)
        return;
    readings.erase(it);
    endTransaction(*m_cnn);
}

int ServerRowCount(platform::Connection &cnn, const QString &sql)
{
    try {
        auto rows = cnn.openRecordset(QStringLiteral("SELECT COUNT(*) FROM (") + sql
                                      + QStringLiteral("\n) source_rows"));
        if (rows->eof())
            return -1;
        bool ok = false;
        const qlonglong count = rows->value(0).toLongLong(&ok);
        rows->close();
        return ok && count >= 0 && count <= std::numeric_limits<int>::max() ? int(count) : -1;
    } catch (const std::exception &) {
        return -1;
    }
}

QString SourceStatement(const cIObject &obj, bool bAllow)
{
    QString s = obj.SQL();
    if (bAllow && obj.Options(1) && !obj.Options(3))
        s += QStringLiteral(" GROUP BY ") + SourceFieldRefBy(obj, pcPriznak, prCode);
    return s;
}

std::unique_ptr<platform::Recordset> OpenServerRecordset(platform::Connection &cnn,
                                                         const QString &sql)
{
    const QSqlDatabase db = cnn.database();
    if (!db.isValid() || !db.isOpen())
        return cnn.openRecordset(sql);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(sql)) {
        QString text = query.lastError().databaseText().trimmed();
        if (text.isEmpty())
            text = query.lastError().text();
        throw platform::AppError(platform::Error::Provider, db.driverName(), text);
    }
    QVector<int> types;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        const int ado = adoTypeOfOdbcSqlType(field.typeID());
        types.append(ado == platform::adVariant
                         ? platform::QueryRecordset::adoTypeOf(field.metaType())
                         : ado);
    }
    return std::make_unique<platform::QueryRecordset>(std::move(query), types);
}

QString NotAQueryMessage(const QString &objectName)
{
    return QStringLiteral("Объект '") + objectName
           + QStringLiteral("': предложение источника не является одним запросом SELECT. "
                            "Источник только читается: предложение не выполнено.");
}

QString SourceQueryRefusal(const QString &sql, const QString &objectName,
                           platform::QueryDialect dialect)
{
    QString text = NotAQueryMessage(objectName);
    if (dialect == platform::QueryDialect::FoxPro) {
        try {
            platform::translateFoxProSql(sql);
        } catch (const std::exception &error) {
            text += QLatin1Char('\n') + platform::errorText(error);
        }
    }
    return text;
}

void RequireSourceQuery(const QString &sql, const QString &objectName,
                        platform::QueryDialect dialect)
{
    if (!platform::isSingleQuery(sql, dialect))
        throw platform::AppError(platform::Error::Provider, QStringLiteral("Источник"),
                                 SourceQueryRefusal(sql, objectName, dialect));
}

void RequireServerQuery(const QString &sql, const QString &objectName)
{
    if (!platform::isSingleQuery(sql, platform::QueryDialect::SqlServer))
        RequireSourceQuery(sql, objectName, platform::QueryDialect::PostgreSql);
}

std::unique_ptr<platform::Recordset> OpenSourceRows(const std::shared_ptr<platform::Connection> &cnn,
                                                    const QString &sql,
                                                    const QString &objectName, bool counted)
{
    if (!cnn || !cnn->isOpen())
        throw platform::AppError(platform::Error::ConnectionClosed, QStringLiteral("Connection"));
    RequireSourceQuery(sql, objectName, SourceDialect(*cnn));
    auto reading = std::make_unique<SourceReading>(cnn);
    const int count = counted ? ServerRowCount(*cnn, sql) : -1;
    auto rows = OpenServerRecordset(*cnn, sql);
    return std::make_unique<ReadingRecordset>(std::move(rows), count, std::move(reading));
}

bool GetSourceRecordset(const cIObject &obj, std::unique_ptr<platform::Recordset> &rs,
                        bool bAllow, QString *reason)
{
    auto fail = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (obj.SQL().trimmed().isEmpty())
        return fail(QStringLiteral("нет SQL предложения"));
    const bool server = obj.TableProperty(1, pcSourceType).toInt() == stSqlServer;
    try {
        const QString s = SourceStatement(obj, bAllow);
        // Refused before anything is opened when no reading of the source's kind takes it.
        if (!server && !platform::isSingleQuery(s, platform::QueryDialect::FoxPro))
            return fail(SourceQueryRefusal(s, obj.ObjectName(), platform::QueryDialect::FoxPro));
        if (server && !platform::isSingleQuery(s, platform::QueryDialect::SqlServer)
            && !platform::isSingleQuery(s, platform::QueryDialect::PostgreSql))
            return fail(NotAQueryMessage(obj.ObjectName()));
        ConnectionState &connections = state::connections();
        if (server) {
            if (!connections.bSrcConnected) {
                connections.bSrcConnected = ConnectSqlServer(
                    connections.strSrcServer, connections.strSrcDatabase,
                    connections.bSrcWinAuth, connections.cnnSource, connections.strSrcUser,
                    connections.strSrcPassword);
                if (!connections.bSrcConnected) {
                    MsgBox(QStringLiteral("Соединение с сервером-источником не установлено"),
                           PromptButtons::Ok, PromptIcon::Critical, QStringLiteral("Ворсент 1.06"));
                    return fail(QStringLiteral("соединение с сервером-источником не установлено"));
                }
            }
            if (!connections.cnnSource)
                return fail(QStringLiteral("соединение с сервером-источником не установлено"));
            if (!platform::isSingleQuery(s, SourceDialect(*connections.cnnSource)))
                return fail(NotAQueryMessage(obj.ObjectName()));
            // Rows are fetched as they are read, counted first by the server;
            // a statement the server cannot count is copied to the client.
            auto rows = OpenSourceRows(connections.cnnSource, s, obj.ObjectName(), true);
            if (rows->recordCount() < 0) {
                rs = platform::MemoryRecordset::readAll(*rows);
                rows->close();
            } else {
                rs = std::move(rows);
            }
            return true;
        }
        // Rows stepped as they are read; they keep the folder's loaded tables.
        platform::DbfFolderConnection cnn(obj.TableLocation(),
                                          platform::DbfFolderConnection::Access::ReadOnly);
        rs = cnn.openStream(s);
        for (const QString &warning : cnn.takeWarnings())
            engine::protocolLine(warning);
        return true;
    } catch (const std::exception &error) {
        QString where;
        try {
            if (server) {
                QStringList tables;
                for (qint16 t = 1; t <= obj.Count(); ++t)
                    tables.append(obj.TableProperty(t, pcSourceItem).toString());
                where = QStringLiteral("сервер-источник, ") + tables.join(QStringLiteral(", "))
                        + QStringLiteral(": ");
            } else {
                where = QStringLiteral("каталог ") + obj.TableLocation() + QStringLiteral(": ");
            }
        } catch (const std::exception &) {
        }
        return fail(where + platform::errorText(error));
    }
}

bool ConnectSqlServer(const QString &strServer, const QString &strDatabase, bool bWinAuth,
                      std::shared_ptr<platform::Connection> &cnn, const QString &strUser,
                      const QString &strPassword)
{
    cnn.reset();
    try {
        platform::BusyScope busy;
        cnn = platform::openDestination(strServer, strDatabase, bWinAuth,
                                        bWinAuth ? QString() : strUser,
                                        bWinAuth ? QString() : strPassword);
        return true;
    } catch (const std::exception &) {
        cnn.reset();
        MsgBox(QStringLiteral("Не удалось соединениться с сервером по текущим настройкам схемы:\n"
                              "Настройте приемник (меню 'Cвойства схемы') и сохраните схему.\n"),
               PromptButtons::Ok, PromptIcon::Exclamation, QStringLiteral("Свойства соединения"));
        return false;
    }
}
