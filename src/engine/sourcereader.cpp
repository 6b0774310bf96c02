// Source rows of a conversion object, from a DBF folder or the source SQL Server.
#include "engine/sourcereader.h"

#include "engine/convertsupport.h"
#include "engine/cprotokol.h"
#include "engine/enginestate.h"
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
#include <optional>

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

bool isPostgreSql(const platform::Connection &cnn)
{
    return SourceDialect(cnn) == platform::QueryDialect::PostgreSql;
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
    // A rollback keeps the session's advisory locks a statement may have taken.
    if (isPostgreSql(cnn)) {
        QSqlQuery unlock(db);
        unlock.exec(QStringLiteral("SELECT pg_catalog.pg_advisory_unlock_all()"));
    }
}

// The settings that change how PostgreSQL reads statement text, as the guard
// reads it and as the program sends it (the driver's UTF-8).
const QString kFixSettings[] = {
    QStringLiteral("SET LOCAL standard_conforming_strings = on"),
    QStringLiteral("SET LOCAL client_encoding = 'UTF8'"),
};

// What a PostgreSQL reading confirms after its sending, named by the catalogue
// alone so that no setting of the session changes what it reads.
const QString kReadingState = QStringLiteral(
    "SELECT pg_catalog.current_setting('transaction_read_only'), "
    "pg_catalog.current_setting('standard_conforming_strings'), "
    "pg_catalog.current_setting('client_encoding'), "
    "(SELECT l.virtualxid FROM pg_catalog.pg_locks l "
    "WHERE l.pid = pg_catalog.pg_backend_pid() AND l.locktype = 'virtualxid')");

struct ReadingState {
    bool readOnly = false;
    bool conforming = false;
    QString encoding;
    QString transaction;
};

ReadingState readingState(platform::Connection &cnn)
{
    auto rs = cnn.openRecordset(kReadingState);
    ReadingState state;
    if (!rs->eof()) {
        state.readOnly = rs->value(0).toString() == QLatin1String("on");
        state.conforming = rs->value(1).toString() == QLatin1String("on");
        state.encoding = rs->value(2).toString();
        state.transaction = rs->value(3).toString();
    }
    rs->close();
    return state;
}

// ";SET LOCAL statement_timeout = <the connection's command time-out>": a
// statement may set a time limit so short that nothing after it would get past
// it, so the limit is restored in the message that ran it, no answer awaited.
QString restoredTimeLimit(const platform::Connection &cnn)
{
    return QStringLiteral(";SET LOCAL statement_timeout = %1")
        .arg(qint64(qMax(cnn.commandTimeout(), 0)) * 1000);
}

// The state after a sending, with the time limit restored in the same message.
ReadingState stateAfterSending(platform::Connection &cnn)
{
    QSqlQuery query(cnn.database());
    query.setForwardOnly(true);
    const QString sql = restoredTimeLimit(cnn).mid(1) + QStringLiteral("; ") + kReadingState;
    {
        const auto waiting = cnn.waitForServer();
        if (!query.exec(sql)) {
            platform::raiseIfConnectionLost(query);
            throw platform::AppError(platform::Error::Provider, QStringLiteral("Источник"),
                                     errorText(query.lastError()));
        }
        // The SET gives no rows; the state is the next result.
        while (!query.isSelect() && query.nextResult()) {
        }
    }
    ReadingState state;
    if (!query.isSelect() || !query.next())
        throw platform::AppError(platform::Error::Provider, QStringLiteral("Источник"),
                                 QStringLiteral("состояние транзакции чтения не получено"));
    state.readOnly = query.value(0).toString() == QLatin1String("on");
    state.conforming = query.value(1).toString() == QLatin1String("on");
    state.encoding = query.value(2).toString();
    state.transaction = query.value(3).toString();
    return state;
}

// Makes the transaction just begun on PostgreSQL read-only; gives its virtual
// transaction id.
QString beginReadOnly(platform::Connection &cnn)
{
    cnn.execute(QStringLiteral("SET TRANSACTION READ ONLY"));
    const QString transaction = readingState(cnn).transaction;
    if (transaction.isEmpty())
        throw platform::AppError(platform::Error::Provider, QStringLiteral("Источник"),
                                 QStringLiteral("транзакция чтения не найдена"));
    return transaction;
}

// A statement sent on a query of its own, within the connection's time-out.
// Throws AppError with the server's text.
QSqlQuery sentQuery(platform::Connection &cnn, const QString &sql)
{
    const QSqlDatabase db = cnn.database();
    if (!db.isValid() || !db.isOpen())
        throw platform::AppError(platform::Error::ConnectionClosed, QStringLiteral("Connection"));
    cnn.checkNotRefused();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    bool sent = false;
    {
        const auto running = cnn.waitForServer(platform::statementOf(query));
        cnn.noteRequestSent();
        sent = query.exec(sql);
    }
    if (!sent) {
        platform::raiseIfTimedOut(cnn);
        platform::raiseIfConnectionLost(query);
        throw platform::AppError(platform::Error::Provider, db.driverName(),
                                 errorText(query.lastError()));
    }
    platform::statementDone();
    return query;
}

// The count a count query gave; -1 when it does not fit.
int countOf(QSqlQuery &query)
{
    if (!query.next())
        return -1;
    bool ok = false;
    const qlonglong count = query.value(0).toLongLong(&ok);
    return ok && count >= 0 && count <= std::numeric_limits<int>::max() ? int(count) : -1;
}

// The rows of a sent statement, typed by the driver's column types.
std::unique_ptr<platform::Recordset> recordsetOf(platform::Connection &cnn, QSqlQuery query)
{
    QVector<int> types;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        const int ado = adoTypeOfOdbcSqlType(field.typeID());
        types.append(ado == platform::adVariant
                         ? platform::QueryRecordset::adoTypeOf(field.metaType())
                         : ado);
    }
    auto rows = std::make_unique<platform::QueryRecordset>(std::move(query), types);
    rows->watchedBy(cnn.answerWatch());
    return rows;
}

}  // namespace

platform::QueryDialect SourceDialect(const platform::Connection &cnn)
{
    return platform::dialectOf(&cnn).kind() == platform::DialectKind::PostgreSql
               ? platform::QueryDialect::PostgreSql
               : platform::QueryDialect::SqlServer;
}

SourceQueryRefused::SourceQueryRefused(const QString &refusal)
    : platform::AppError(platform::Error::Provider, QStringLiteral("Источник"), refusal)
{
}

SourceReadingBroken::SourceReadingBroken(const QString &description)
    : platform::AppError(platform::Error::Provider, QStringLiteral("Источник"), description)
{
}

SourceConnectionLost::SourceConnectionLost(const QString &reason)
    : platform::AppError(platform::Error::Provider, QStringLiteral("Источник"),
                         QStringLiteral("потеряно соединение с сервером-источником: ") + reason)
{
}

SourceReading::SourceReading(std::shared_ptr<platform::Connection> cnn) : m_cnn(std::move(cnn))
{
    if (!m_cnn || !m_cnn->isOpen())
        throw platform::AppError(platform::Error::ConnectionClosed, QStringLiteral("Connection"));
    if (m_cnn->readingOpen())
        throw platform::AppError(platform::Error::Provider, QStringLiteral("Источник"),
                                 QStringLiteral("соединение с сервером-источником занято "
                                                "другим чтением"));
    QSqlDatabase db = m_cnn->database();
    bool begun = false;
    {
        const auto waiting = m_cnn->waitForServer();
        begun = db.transaction();
    }
    if (!begun) {
        const auto *odbc = dynamic_cast<const platform::OdbcConnection *>(m_cnn.get());
        if (odbc && odbc->isDead())
            throw platform::ConnectionLostError(errorText(db.lastError()));
        throw platform::AppError(platform::Error::Provider, db.driverName(),
                                 errorText(db.lastError()));
    }
    try {
        if (isPostgreSql(*m_cnn))
            m_transaction = beginReadOnly(*m_cnn);
    } catch (...) {
        endTransaction(*m_cnn);
        throw;
    }
    m_cnn->setReadingOpen(true);
}

SourceReading::~SourceReading()
{
    m_cnn->setReadingOpen(false);
    endTransaction(*m_cnn);
}

void SourceReading::fixSettings()
{
    for (const QString &setting : kFixSettings)
        m_cnn->execute(setting);
}

void SourceReading::confirm(const QString &objectName)
{
    QString problem;
    bool known = true;
    try {
        const ReadingState state = stateAfterSending(*m_cnn);
        auto changed = [](const char *setting) {
            return QStringLiteral("изменило параметр %1, по которому оно было проверено")
                .arg(QLatin1String(setting));
        };
        if (state.transaction != m_transaction || !state.readOnly)
            problem = QStringLiteral("завершило транзакцию только для чтения, в которой оно "
                                     "читалось");
        else if (!state.conforming)
            problem = changed("standard_conforming_strings");
        else if (state.encoding.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) != 0)
            problem = changed("client_encoding");
    } catch (const platform::ConnectionLostError &) {
        throw;
    } catch (const std::exception &error) {
        known = false;
        problem = QStringLiteral("не дало проверить транзакцию чтения (")
                  + platform::errorText(error) + QLatin1Char(')');
    }
    if (problem.isEmpty())
        return;
    throw SourceReadingBroken(QStringLiteral("Объект '") + objectName
                              + QStringLiteral("': предложение источника ") + problem
                              + (known ? QStringLiteral(". Источник мог быть изменен: "
                                                        "проверьте его.")
                                       : QStringLiteral(". Изменен ли источник, неизвестно: "
                                                        "проверьте его."))
                              + QStringLiteral(" Соединение с сервером-источником закрыто."));
}

QSqlQuery SourceReading::send(const QString &sql, const QString &objectName)
{
    // Sent twice in one transaction, a statement could be read the second time
    // by settings it changed the first.
    if (m_sent)
        throw platform::AppError(platform::Error::Provider, QStringLiteral("Источник"),
                                 QStringLiteral("предложение уже прочитано в этой транзакции"));
    m_sent = true;
    const bool postgreSql = isPostgreSql(*m_cnn);
    try {
        if (postgreSql)
            fixSettings();
        // A failed sending is rolled back with the reading: the driver may have
        // ended the transaction on the error, so it is not confirmed. On PostgreSQL
        // the time limit is restored in the same message (on a line of its own,
        // after a statement the guard read whole): the driver asks the catalogue
        // about the result's columns before anything else can be sent.
        const QString text =
            postgreSql ? sql + QLatin1Char('\n') + restoredTimeLimit(*m_cnn) : sql;
        QSqlQuery query = sentQuery(*m_cnn, text);
        if (postgreSql)
            confirm(objectName);
        return query;
    } catch (const platform::ConnectionLostError &error) {
        // A lost session says nothing of what the statement did: the server
        // rolled its read-only transaction back.
        throw SourceConnectionLost(platform::errorText(error));
    }
}

int SourceReading::count(const QString &sql, const QString &objectName)
{
    try {
        QSqlQuery query = send(QStringLiteral("SELECT COUNT(*) FROM (") + sql
                                   + QStringLiteral("\n) source_rows"),
                               objectName);
        return countOf(query);
    } catch (const SourceReadingBroken &) {
        throw;
    } catch (const SourceConnectionLost &) {
        throw;
    } catch (const std::exception &) {
        // A statement the server cannot count that way (a trailing ";"): its
        // rows are copied instead.
        return -1;
    }
}

std::unique_ptr<platform::Recordset> SourceReading::rows(const QString &sql,
                                                         const QString &objectName)
{
    return recordsetOf(*m_cnn, send(sql, objectName));
}

namespace {

// A name no statement text can carry: it holds a control character.
bool unwritable(const QString &name)
{
    for (const QChar ch : name) {
        if (ch.category() == QChar::Other_Control || ch.category() == QChar::Other_Format)
            return true;
    }
    return false;
}

}  // namespace

QString GroupingColumn(const cIObject &obj)
{
    const QString head = QStringLiteral("Объект '") + obj.ObjectName()
                         + QStringLiteral("': записи группируются по полю [CODE] (параметр 1 "
                                          "включен, параметр 3 выключен), но ");
    const qint16 index = PropIndexByRole(obj, prCode);
    if (index <= 0 || obj.field(index).SOURCE_FNAME.trimmed().isEmpty())
        throw SourceQueryRefused(head + QStringLiteral("поле [CODE] не сопоставлено с полем "
                                                       "источника."));
    const DestFieldRec &code = obj.field(index);
    if (unwritable(code.SOURCE_TNAME) || unwritable(code.SOURCE_FNAME))
        throw SourceQueryRefused(head + QStringLiteral("имя его источника содержит управляющие "
                                                       "символы и не может быть записано в "
                                                       "предложение."));
    if (!code.SOURCE_TNAME.isEmpty()) {
        bool shown = false;
        for (qint16 t = 1; t <= obj.Count() && !shown; ++t) {
            const QString alias = obj.TableProperty(t, pcSourceAlias).toString();
            shown = (alias.isEmpty() ? obj.TableProperty(t, pcSourceItem).toString() : alias)
                        .compare(code.SOURCE_TNAME, Qt::CaseInsensitive)
                    == 0;
        }
        if (!shown)
            throw SourceQueryRefused(head + QStringLiteral("его таблица '") + code.SOURCE_TNAME
                                     + QStringLiteral("' не является источником объекта."));
    }
    return SourceColumnRefOf(obj, index);
}

QString SourceStatement(const cIObject &obj, bool bAllow)
{
    QString s = obj.SQL();
    if (bAllow && obj.Options(1) && !obj.Options(3))
        s += QStringLiteral(" GROUP BY ") + GroupingColumn(obj);
    return s;
}

QString NotAQueryMessage(const QString &objectName)
{
    return QStringLiteral("Объект '") + objectName
           + QStringLiteral("': предложение источника не является одним запросом SELECT. "
                            "Источник только читается: предложение не выполнено.");
}

void RequireSourceQuery(const QString &sql, const QString &objectName,
                        platform::QueryDialect dialect)
{
    if (!platform::isSingleQuery(sql, dialect))
        throw SourceQueryRefused(NotAQueryMessage(objectName));
}

platform::FoxTranslation RequireFoxProQuery(const QString &sql, const QString &objectName)
{
    QString why;
    try {
        platform::FoxTranslation translation = platform::translateFoxProSql(sql);
        if (translation.kind == platform::FoxStatementKind::Select)
            return translation;
    } catch (const std::exception &error) {
        why = QLatin1Char('\n') + platform::errorText(error);
    }
    throw SourceQueryRefused(NotAQueryMessage(objectName) + why);
}

namespace {

// A source session that is not used again: the next reading connects anew.
void closeSource(const std::shared_ptr<platform::Connection> &cnn)
{
    cnn->close();
    ConnectionState &connections = state::connections();
    if (connections.cnnSource == cnn)
        connections.bSrcConnected = false;
}

}  // namespace

std::unique_ptr<platform::Recordset> OpenSourceRows(const std::shared_ptr<platform::Connection> &cnn,
                                                    const QString &sql,
                                                    const QString &objectName, bool counted)
{
    if (!cnn || !cnn->isOpen())
        throw platform::AppError(platform::Error::ConnectionClosed, QStringLiteral("Connection"));
    RequireSourceQuery(sql, objectName, SourceDialect(*cnn));
    try {
        int count = -1;
        if (counted) {
            SourceReading counting(cnn);
            count = counting.count(sql, objectName);
        }
        auto reading = std::make_unique<SourceReading>(cnn);
        auto rows = reading->rows(sql, objectName);
        return std::make_unique<ReadingRecordset>(std::move(rows), count, std::move(reading));
    } catch (const SourceReadingBroken &) {
        // The session may keep what the statement set: it is not used again.
        closeSource(cnn);
        throw;
    } catch (const SourceConnectionLost &) {
        closeSource(cnn);
        throw;
    } catch (const platform::ConnectionLostError &error) {
        closeSource(cnn);
        throw SourceConnectionLost(platform::errorText(error));
    }
}

namespace {

// "сервер-источник, <tables>: " or "каталог <folder>: ", naming where a reading failed.
QString sourcePlace(const cIObject &obj, bool server)
{
    try {
        if (!server)
            return QStringLiteral("каталог ") + obj.TableLocation() + QStringLiteral(": ");
        QStringList tables;
        for (qint16 t = 1; t <= obj.Count(); ++t)
            tables.append(obj.TableProperty(t, pcSourceItem).toString());
        return QStringLiteral("сервер-источник, ") + tables.join(QStringLiteral(", "))
               + QStringLiteral(": ");
    } catch (const std::exception &) {
        return QString();
    }
}

// The statement s of obj read on the source SQL Server (cnnSource, connected on
// first use); gives why not when it is not.
std::optional<QString> readServerSource(const cIObject &obj, const QString &s,
                                        std::unique_ptr<platform::Recordset> &rs)
{
    ConnectionState &connections = state::connections();
    if (!connections.bSrcConnected) {
        connections.bSrcConnected = ConnectSqlServer(
            connections.strSrcServer, connections.strSrcDatabase, connections.bSrcWinAuth,
            connections.cnnSource, connections.strSrcUser, connections.strSrcPassword);
        if (!connections.bSrcConnected) {
            MsgBox(QStringLiteral("Соединение с сервером-источником не установлено"),
                   PromptButtons::Ok, PromptIcon::Critical, QStringLiteral("Ворсент 1.06"));
            return QStringLiteral("соединение с сервером-источником не установлено");
        }
    }
    if (!connections.cnnSource)
        return QStringLiteral("соединение с сервером-источником не установлено");
    // Rows are fetched as they are read, counted first by the server; a
    // statement the server cannot count is copied to the client.
    auto rows = OpenSourceRows(connections.cnnSource, s, obj.ObjectName(), true);
    if (rows->recordCount() < 0) {
        rs = platform::MemoryRecordset::readAll(*rows);
        rows->close();
    } else {
        rs = std::move(rows);
    }
    return std::nullopt;
}

// The statement s of obj read on a read-only DBF folder connection over the
// folder of its last source table, as its translator reads it.
void readFolderSource(const cIObject &obj, const QString &s,
                      std::unique_ptr<platform::Recordset> &rs)
{
    const platform::FoxTranslation query = RequireFoxProQuery(s, obj.ObjectName());
    // Rows stepped as they are read; they keep the folder's loaded tables.
    platform::DbfFolderConnection cnn(obj.TableLocation(),
                                      platform::DbfFolderConnection::Access::ReadOnly);
    rs = cnn.openStream(query);
    // Read before any routine runs: the lines go to the protocol as they come.
    const auto &protocol = state::engine().objProtokol;
    for (const QString &warning : cnn.takeWarnings())
        if (protocol)
            protocol->AddText(warning);
}

}  // namespace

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
        state::schema().strSQL = s;
        if (!server) {
            readFolderSource(obj, s, rs);
            return true;
        }
        if (const std::optional<QString> why = readServerSource(obj, s, rs))
            return fail(*why);
        return true;
    } catch (const SourceReadingBroken &) {
        throw;
    } catch (const SourceQueryRefused &refusal) {
        return fail(refusal.description());
    } catch (const SourceConnectionLost &lost) {
        return fail(lost.description());
    } catch (const std::exception &error) {
        return fail(sourcePlace(obj, server) + platform::errorText(error));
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
    } catch (const std::exception &error) {
        cnn.reset();
        // The driver's own reason follows; a password it might repeat is masked.
        QString reason = platform::errorText(error);
        if (!strPassword.isEmpty())
            reason.replace(strPassword, QStringLiteral("***"));
        MsgBox(QStringLiteral("Не удалось соединениться с сервером по текущим настройкам схемы:\n"
                              "Настройте приемник (меню 'Cвойства схемы') и сохраните схему.\n")
                   + reason,
               PromptButtons::Ok, PromptIcon::Exclamation, QStringLiteral("Свойства соединения"));
        return false;
    }
}
