// Values reach SQL Server as the source held them, through the FreeTDS driver and
// the test endpoint: dates and timestamps of every kind, through the SQL-table
// routine and as procedure parameters; a look-up compares a key in its column's
// own type; an open whose server stops answering after the login is refused
// within the command time-out.
#include "seams.h"
#include "engine/cconvert.h"
#include "engine/conversiondispatch.h"
#include "engine/cprotokol.h"
#include "engine/enginestate.h"
#include "engine/preparecommands.h"
#include "platform/apperror.h"
#include "platform/command.h"
#include "platform/odbcconnection.h"
#include "platform/programfolder.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "../engine_diction/dictionfixture.h"
#include "fakeports.h"
#include "scriptedprompt.h"
#include "dbf/dbffolderconnection.h"
#include "dbffixtures.h"
#include "tdsendpoint.h"
#include "tdsfixture.h"

#include <QCoreApplication>
#include <QDate>
#include <QJsonArray>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// A date value read back as text: a date "yyyy-MM-dd", a date-time to the
// millisecond, a finer timestamp as the recordset gives it.
QString momentText(const QVariant &value)
{
    if (isNullValue(value))
        return QStringLiteral("NULL");
    if (value.metaType().id() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    return value.toString();
}

class SqlServerValues : public TdsFixture {
protected:
    // The parameter values of the last statement sent with parameters.
    static QJsonArray lastStatementValues(const TdsEndpoint &endpoint)
    {
        QJsonObject last;
        for (const QJsonObject &call : endpoint.received("rpc"))
            if (call.contains("statement"))
                last = call;
        QJsonArray values;
        const QJsonArray params = last.value("parameters").toArray();
        const int first = last.value("procedure").toString() == "sp_executesql" ? 2 : 3;
        for (int i = first; i < params.size(); ++i)
            values.append(params[i].toObject().value("value"));
        return values;
    }
};

}  // namespace

// One row into one date column of an SQL table: what the endpoint received and
// keeps is the source's value, to the column's scale; a date text in any form the
// server reads day first is the moment the server would read; a datetime and a
// smalldatetime are rounded only as the server rounds them; a date outside the
// column's range is the server's refusal.
TEST_F(SqlServerValues, DatesReachSqlTablesAsTheSourceHeldThem)
{
    const QDateTime fraction(QDate(2024, 3, 1), QTime(12, 34, 56, 125));
    struct Case {
        const char *label;
        const char *column;
        QVariant source;
        QString sent;    // the text the endpoint received
        QString stored;  // what it keeps, read back; empty: the row was refused
    } cases[] = {
        {"datetime2(7), seven digits", "D2", QStringLiteral("2024-03-01 12:34:56.1234567"),
         "2024-03-01T12:34:56.1234567", "2024-03-01 12:34:56.1234567"},
        {"datetime2(7), milliseconds", "D2", fraction, "2024-03-01T12:34:56.1250000",
         "2024-03-01 12:34:56.1250000"},
        {"datetime2(7), first day", "D2", QStringLiteral("0001-01-01"),
         "0001-01-01T00:00:00.0000000", "0001-01-01 00:00:00.0000000"},
        {"datetime2(7), 1600", "D2", QDate(1600, 1, 1), "1600-01-01T00:00:00.0000000",
         "1600-01-01 00:00:00.0000000"},
        {"datetime2(7), 1752", "D2", QDate(1752, 12, 31), "1752-12-31T00:00:00.0000000",
         "1752-12-31 00:00:00.0000000"},
        {"datetime2(7), last moment", "D2", QStringLiteral("9999-12-31 23:59:59.9999999"),
         "9999-12-31T23:59:59.9999999", "9999-12-31 23:59:59.9999999"},
        {"datetime2(3), seven digits rounded", "D3", QStringLiteral("2024-03-01 12:34:56.1234567"),
         "2024-03-01T12:34:56.123", "2024-03-01 12:34:56.123"},
        {"datetime, fraction rounded by the server", "DT", fraction, "2024-03-01T12:34:56.125",
         "2024-03-01 12:34:56.127"},
        {"datetime, 1752 out of its range", "DT", QDate(1752, 12, 31), "1752-12-31T00:00:00.000",
         QString()},
        {"date, first day", "D", QDate(1, 1, 1), "0001-01-01", "0001-01-01"},
        {"date, 1600", "D", QStringLiteral("01.01.1600"), "1600-01-01", "1600-01-01"},
        // Date texts in every form the server reads under DATEFORMAT dmy.
        {"datetime, minutes without seconds", "DT", QStringLiteral("01.03.2024 12:34"),
         "2024-03-01T12:34:00.000", "2024-03-01 12:34:00.000"},
        {"datetime, yyyymmdd", "DT", QStringLiteral("20240301"), "2024-03-01T00:00:00.000",
         "2024-03-01 00:00:00.000"},
        {"datetime, yyyymmdd with a time", "DT", QStringLiteral("20240301 07:05:09"),
         "2024-03-01T07:05:09.000", "2024-03-01 07:05:09.000"},
        {"datetime, dd/mm/yyyy", "DT", QStringLiteral("01/03/2024"), "2024-03-01T00:00:00.000",
         "2024-03-01 00:00:00.000"},
        {"datetime, dd-mm-yyyy", "DT", QStringLiteral("01-03-2024"), "2024-03-01T00:00:00.000",
         "2024-03-01 00:00:00.000"},
        {"datetime, dd.mm.yy", "DT", QStringLiteral("01.03.24"), "2024-03-01T00:00:00.000",
         "2024-03-01 00:00:00.000"},
        {"datetime, dd.mm.yy at the last year of the century", "DT",
         QStringLiteral("31.12.49 23:59"), "2049-12-31T23:59:00.000", "2049-12-31 23:59:00.000"},
        {"datetime, dd.mm.yy of the century before", "DT", QStringLiteral("1.1.50"),
         "1950-01-01T00:00:00.000", "1950-01-01 00:00:00.000"},
        {"date, dd/mm/yy", "D", QStringLiteral("01/03/24"), "2024-03-01", "2024-03-01"},
        // smalldatetime goes to the millisecond; only the server rounds it.
        {"smalldatetime, to the minute", "SD", fraction, "2024-03-01T12:34:56.125",
         "2024-03-01 12:35:00.000"},
        {"smalldatetime, 29.500 s", "SD", QStringLiteral("01.03.2024 12:34:29.5"),
         "2024-03-01T12:34:29.500", "2024-03-01 12:34:00.000"},
        {"smalldatetime, 29.998 s", "SD", QStringLiteral("01.03.2024 12:34:29.998"),
         "2024-03-01T12:34:29.998", "2024-03-01 12:34:00.000"},
        {"smalldatetime, 29.999 s", "SD", QStringLiteral("01.03.2024 12:34:29.999"),
         "2024-03-01T12:34:29.999", "2024-03-01 12:35:00.000"},
        {"smalldatetime, last minute of its range", "SD", QStringLiteral("06.06.2079 23:59:29.5"),
         "2079-06-06T23:59:29.500", "2079-06-06 23:59:00.000"},
        {"smalldatetime, past its range", "SD", QStringLiteral("06.06.2079 23:59:29.999"),
         "2079-06-06T23:59:29.999", QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ScriptedPrompt prompt;
        TdsEndpoint endpoint(QJsonObject{{"tables", QJsonObject{{"DATES", QJsonArray{
            QJsonArray{"LINK", "int"}, QJsonArray{"D2", "datetime2(7)"},
            QJsonArray{"D3", "datetime2(3)"}, QJsonArray{"DT", "datetime"},
            QJsonArray{"D", "date"}, QJsonArray{"SD", "smalldatetime"}}}}}});
        SKIP_WITHOUT_ENDPOINT(endpoint);
        auto cnn = endpoint.open();
        state::connections().cnnDest = cnn;
        state::connections().bDestConnected = true;
        auto obj = makeObject(QStringLiteral("Даты"), ObjectGroup::SqlTables,
                              QStringLiteral("DATES"),
                              {{"LINK", 1, prPK}, {QString::fromUtf8(c.column), 2}}, 1);
        auto rec = std::make_unique<MemoryRecordset>(
            QVector<MemoryRecordset::Column>{{"link", adInteger}, {"moment", adDBTimeStamp}},
            QVector<QVector<QVariant>>{{1, c.source}});
        RecordingBar bar;
        CallConversionRoutine(*state::engine().objConvert, *rec, *obj, bar);

        const QJsonArray sent = lastStatementValues(endpoint);
        ASSERT_EQ(sent.size(), 2);
        EXPECT_EQ(sent[1].toString(), c.sent);
        const auto rows = cnn->openRecordset(
            QStringLiteral("SELECT [%1] FROM [DATES]").arg(QString::fromUtf8(c.column)));
        if (c.stored.isEmpty()) {
            EXPECT_TRUE(rows->eof());
            const QString kind = QString::fromUtf8(c.column) == QLatin1String("SD")
                ? QStringLiteral("smalldatetime") : QStringLiteral("datetime");
            EXPECT_TRUE(protocol().contains(QStringLiteral(
                "The conversion of a varchar data type to a %1 data type resulted in an "
                "out-of-range value.").arg(kind)))
                << protocol().toStdString();
        } else {
            ASSERT_FALSE(rows->eof()) << protocol().toStdString();
            EXPECT_EQ(momentText(rows->value(0)), c.stored);
        }
        state::connections().cnnDest.reset();
    }
}

// N(17,2), N(19,4) and N(20,0) values at the full width of their fields, read from
// a DBF file through the folder connection, reach numeric columns of an SQL table
// with every digit: what the server received and what it keeps.
TEST_F(SqlServerValues, WideDbfNumbersReachNumericColumnsWithEveryDigit)
{
    const struct {
        QByteArray s, r, w;
    } values[] = {
        {"99999999999998.99", "99999999999998.9999", "99999999999999999999"},
        {"99999999999998.98", "12345678901234.5678", "99999999999999999998"},
        {"-9999999999999.99", "-9999999999999.9999", "-9999999999999999999"},
        {"             1.50", "             0.0001", " 9223372036854775807"},
    };
    const char *stored[][3] = {
        {"99999999999998.99", "99999999999998.9999", "99999999999999999999"},
        {"99999999999998.98", "12345678901234.5678", "99999999999999999998"},
        {"-9999999999999.99", "-9999999999999.9999", "-9999999999999999999"},
        {"1.5", "0.0001", "9223372036854775807"},  // read back as numbers
    };
    QTemporaryDir source;
    QVector<QByteArray> records;
    for (int i = 0; i < int(std::size(values)); ++i)
        records.append(QByteArray::number(i + 1).rightJustified(2) + values[i].s + values[i].r
                       + values[i].w);
    dbffix::writeFile(source.filePath(QStringLiteral("sums.dbf")),
                      dbffix::rawTable(0x03, {dbffix::field("ID", 'N', 2),
                                              dbffix::field("S", 'N', 17, 2),
                                              dbffix::field("R", 'N', 19, 4),
                                              dbffix::field("W", 'N', 20)},
                                       records));

    ScriptedPrompt prompt;
    TdsEndpoint endpoint(QJsonObject{{"tables", QJsonObject{{"SUMS", QJsonArray{
        QJsonArray{"LINK", "int"}, QJsonArray{"S", "numeric(17,2)"},
        QJsonArray{"R", "numeric(19,4)"}, QJsonArray{"W", "numeric(20,0)"}}}}}});
    SKIP_WITHOUT_ENDPOINT(endpoint);
    auto cnn = endpoint.open();
    state::connections().cnnDest = cnn;
    state::connections().bDestConnected = true;
    auto obj = makeObject(QStringLiteral("Суммы"), ObjectGroup::SqlTables, QStringLiteral("SUMS"),
                          {{"LINK", 1, prPK}, {"S", 2}, {"R", 3}, {"W", 4}}, 1);
    platform::DbfFolderConnection folder(source.path());
    auto rec = folder.openRecordset(QStringLiteral("SELECT ID, S, R, W FROM sums ORDER BY ID"));
    RecordingBar bar;
    CallConversionRoutine(*state::engine().objConvert, *rec, *obj, bar);

    const auto rows = cnn->openRecordset(QStringLiteral("SELECT [S], [R], [W] FROM [SUMS]"));
    int row = 0;
    for (; !rows->eof(); rows->moveNext(), ++row) {
        SCOPED_TRACE(row + 1);
        ASSERT_LT(row, int(std::size(stored)));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(rows->value(i).toString(), QString::fromLatin1(stored[row][i]));
    }
    EXPECT_EQ(row, int(std::size(stored))) << protocol().toStdString();
    state::connections().cnnDest.reset();
}

// A date parameter of a procedure: a datetime to the millisecond, as the server
// rounds it; a finer parameter (datetime2(7)) to its seven digits; a date the
// datetime parameter cannot hold is the server's refusal, never a shifted day.
TEST_F(SqlServerValues, DatesReachProcedureParametersAsTheSourceHeldThem)
{
    struct Case {
        const char *label;
        int type;
        int scale;
        QVariant source;
        QString sent;     // the text the endpoint received
        QString refused;  // part of the failure, empty: none
    } cases[] = {
        {"datetime, milliseconds", adDate, 0, QDateTime(QDate(2024, 3, 1), QTime(12, 34, 56, 123)),
         "2024-03-01T12:34:56.123", QString()},
        {"datetime, seven digits", adDate, 0, QStringLiteral("2024-03-01 12:34:56.1234567"),
         "2024-03-01T12:34:56.123", QString()},
        {"datetime, 1600", adDate, 0, QDate(1600, 1, 1), "1600-01-01T00:00:00.000",
         "Error converting data type varchar to datetime."},
        {"datetime2(7), seven digits", adDBTimeStamp, 7,
         QStringLiteral("9999-12-31 23:59:59.9999999"), "9999-12-31T23:59:59.9999999", QString()},
        {"datetime2(7), first day", adDBTimeStamp, 7, QDate(1, 1, 1),
         "0001-01-01T00:00:00.0000000", QString()},
        {"datetime2(7), 1752", adDBTimeStamp, 7, QStringLiteral("31.12.1752"),
         "1752-12-31T00:00:00.0000000", QString()},
        {"datetime, minutes without seconds", adDate, 0, QStringLiteral("01.03.2024 12:34"),
         "2024-03-01T12:34:00.000", QString()},
        {"datetime, yyyymmdd", adDate, 0, QStringLiteral("20240301"), "2024-03-01T00:00:00.000",
         QString()},
        {"datetime, dd/mm/yyyy", adDate, 0, QStringLiteral("01/03/2024"),
         "2024-03-01T00:00:00.000", QString()},
        {"datetime, dd.mm.yy", adDate, 0, QStringLiteral("01.03.24"), "2024-03-01T00:00:00.000",
         QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TdsEndpoint endpoint;
        SKIP_WITHOUT_ENDPOINT(endpoint);
        // os_GetBuhDoc's dates are datetime; a procedure of no catalogue takes any.
        Command cmd;
        cmd.commandText = c.type == adDate ? "os_GetBuhDoc" : "test_Moment";
        cmd.commandType = adCmdStoredProc;
        if (c.type == adDate) {
            cmd.append("CNUMBER", adVarChar, adParamInput, 8);
            cmd.append("CDATE", adDate, adParamInput, 0);
            cmd.append("OBJECT", adVarChar, adParamInput, 100);
            cmd.append("CDATEPROV", adDate, adParamInput, 0);
            cmd.append("DOCLINK", adInteger, adParamOutput, 0);
            cmd.setValue("CNUMBER", "1");
            cmd.setValue("OBJECT", "G_PROV");
            cmd.setValue("CDATEPROV", QDate(2024, 3, 1));
        } else {
            cmd.append("CDATE", c.type, adParamInput, 0, 0, c.scale);
        }
        cmd.setValue("CDATE", c.source);
        cmd.activeConnection = endpoint.open();
        QString failure;
        try {
            cmd.execute();
        } catch (const AppError &error) {
            failure = error.description();
        }
        EXPECT_EQ(failure.isEmpty(), c.refused.isEmpty()) << failure.toStdString();
        EXPECT_TRUE(failure.contains(c.refused)) << failure.toStdString();
        const QJsonArray params = endpoint.lastCall(cmd.commandText).value("parameters").toArray();
        const int at = c.type == adDate ? 1 : 0;
        ASSERT_GT(params.size(), at);
        EXPECT_EQ(params[at].toObject().value("value").toString(), c.sent);
    }
}

// A look-up by a key compares in the key column's type: an nvarchar key as
// Unicode, so keys that differ only in characters outside the code page find each
// its own row; a varchar key refuses such a value, naming both columns.
TEST_F(SqlServerValues, LookUpComparesInTheKeyColumnsType)
{
    struct Case {
        const char *label;
        const char *keyType;
        QString value;
        qint32 link;
        QString refusal;  // the box's second line, empty: none
    } cases[] = {
        {"nvarchar, Kazakh letters", "nvarchar", QStringLiteral("Қазақ"), 1, QString()},
        {"nvarchar, first of two", "nvarchar", QStringLiteral("Код中"), 2, QString()},
        {"nvarchar, second of two", "nvarchar", QStringLiteral("Код国"), 3, QString()},
        {"nvarchar, case aside", "nvarchar", QStringLiteral("қазақ"), 1, QString()},
        {"varchar, Cyrillic", "varchar", QStringLiteral("Касса"), 4, QString()},
        {"varchar, outside the code page", "varchar", QStringLiteral("Код中"), 0,
         QStringLiteral("Поле CODE таблицы REF: символ '中' не представим в кодировке базы "
                        "данных (CP1251) (столбец источника kod)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ScriptedPrompt prompt;
        if (!c.refusal.isEmpty())
            prompt.expect({QStringLiteral("Сбой в функции GetLinkFromSQLTable():\n") + c.refusal,
                           QString(), PromptIcon::None, PromptButtons::Ok},
                          PromptAnswer::Ok);
        const QString type = QString::fromUtf8(c.keyType) + QStringLiteral("(20)");
        TdsEndpoint endpoint(QJsonObject{
            {"batches", QJsonArray{QJsonObject{
                            {"match", "FROM syscolumns"},
                            {"results", QJsonArray{QJsonObject{
                                            {"columns", endpointColumns({{"name", "varchar(128)"},
                                                                         {"type", "varchar(128)"}})},
                                            {"rows", QJsonArray{QJsonArray{"CODE", c.keyType}}}}}}}}},
            {"tables", QJsonObject{{"REF", QJsonObject{
                           {"columns", QJsonArray{QJsonArray{"LINK", "int"},
                                                  QJsonArray{"CODE", type}}},
                           {"rows", QJsonArray{QJsonArray{1, QStringLiteral("Қазақ")},
                                               QJsonArray{2, QStringLiteral("Код中")},
                                               QJsonArray{3, QStringLiteral("Код国")},
                                               QJsonArray{4, QStringLiteral("Касса")}}}}}}}});
        SKIP_WITHOUT_ENDPOINT(endpoint);
        state::connections().cnnDest = endpoint.open();
        state::connections().bDestConnected = true;
        EXPECT_EQ(state::engine().objConvert->GetLinkFromSQLTable(c.value, "REF", 2, QString(),
                                                                  "kod"),
                  c.link);
        prompt.verifyDone();
        state::connections().cnnDest.reset();
    }
}

// A look-up by a whole-number key sends the number, compared with the column as
// it is (so the server's index serves it), and only for the canonical text of a
// number in the column's range; any other text finds nothing without a query, as
// the column's text would not equal it. The key column named by its name too.
TEST_F(SqlServerValues, LookUpByANumberKeyComparesAsTheNumber)
{
    struct Case {
        const char *label;
        const char *keyType;
        const char *value;
        qint32 link;
        const char *sent;  // the look-up's condition, empty: no look-up sent
    } cases[] = {
        {"int, a number", "int", "7", 1, "WHERE [NUM] = @P1"},
        {"int, negative", "int", "-3", 2, "WHERE [NUM] = @P1"},
        {"int, leading zeros", "int", "007", 0, ""},
        {"int, a fraction", "int", "7.0", 0, ""},
        {"int, no number", "int", "abc", 0, ""},
        {"int, out of range", "int", "3000000000", 0, ""},
        {"smallint, a number", "smallint", "7", 1, "WHERE [NUM] = @P1"},
        {"varchar, the text", "varchar", "007", 3, "WHERE [NUM] = @P1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QString type = QString::fromUtf8(c.keyType) == QLatin1String("varchar")
                                 ? QStringLiteral("varchar(10)") : QString::fromUtf8(c.keyType);
        const bool text = type.startsWith(QLatin1String("varchar"));
        TdsEndpoint endpoint(QJsonObject{
            {"batches", QJsonArray{QJsonObject{
                            {"match", "FROM syscolumns"},
                            {"results", QJsonArray{QJsonObject{
                                            {"columns", endpointColumns({{"name", "varchar(128)"},
                                                                         {"type", "varchar(128)"}})},
                                            {"rows", QJsonArray{QJsonArray{"NUM", c.keyType}}}}}}}}},
            {"tables",
             QJsonObject{{"REF", QJsonObject{
                              {"columns", QJsonArray{QJsonArray{"LINK", "int"},
                                                     QJsonArray{"NUM", type}}},
                              {"rows", text ? QJsonArray{QJsonArray{3, "007"}}
                                            : QJsonArray{QJsonArray{1, 7}, QJsonArray{2, -3}}}}}}}});
        SKIP_WITHOUT_ENDPOINT(endpoint);
        state::connections().cnnDest = endpoint.open();
        state::connections().bDestConnected = true;
        EXPECT_EQ(state::engine().objConvert->GetLinkFromSQLTable(
                      QString::fromUtf8(c.value), "REF", QStringLiteral("NUM"), QString()),
                  c.link);
        QStringList lookUps;
        bool byName = false;
        for (const QJsonObject &request : endpoint.received()) {
            const QString statement = request.value("statement").toString()
                                      + request.value("text").toString();
            if (statement.contains(QLatin1String("FROM [REF]")))
                lookUps << statement.mid(statement.indexOf(QLatin1String("WHERE")));
            byName = byName || statement.contains(QLatin1String("c.name = @P2"));
        }
        EXPECT_TRUE(byName);
        EXPECT_EQ(lookUps, c.sent[0] ? QStringList{QString::fromUtf8(c.sent)} : QStringList());
        state::connections().cnnDest.reset();
    }
}

// An open whose server answers the login and then no more: every statement of the
// open waits within the command time-out and is cancelled (an attention), and the
// open is refused, saying so.
TEST_F(SqlServerValues, OpenWhoseServerStopsAfterTheLoginIsRefused)
{
    QTemporaryDir settingsFolder;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder.path());
    {
        QSettings settings(QSettings::IniFormat, QSettings::UserScope,
                           QCoreApplication::applicationName());
        settings.beginGroup(QStringLiteral("Settings"));
        settings.setValue(QStringLiteral("CommandTimeout"), QStringLiteral("1"));
    }
    struct Case {
        const char *label;
        const char *stall;
    } cases[] = {{"the driver's own statement", "QUOTED_IDENTIFIER"},
                 {"every statement", "."},
                 {"the session's setup", "DATEFORMAT"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TdsEndpoint endpoint(QJsonObject{{"stalls", QJsonArray{c.stall}}});
        SKIP_WITHOUT_ENDPOINT(endpoint);
        QString failure;
        try {
            endpoint.open();
        } catch (const AppError &error) {
            failure = error.description();
        }
        EXPECT_TRUE(failure.startsWith(QStringLiteral("Открытие соединения не завершено: ")))
            << failure.toStdString();
        bool cancelled = false;
        for (const QJsonObject &attention : endpoint.received("attention"))
            cancelled = cancelled || !attention.value("during").toString().isEmpty();
        EXPECT_TRUE(cancelled);
    }
}

// An open whose code-page query goes unanswered is refused, saying so: the session
// would otherwise take only ASCII texts with a code page it never learnt.
TEST_F(SqlServerValues, OpenWhoseCodePageQueryStallsIsRefused)
{
    QTemporaryDir settingsFolder;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder.path());
    {
        QSettings settings(QSettings::IniFormat, QSettings::UserScope,
                           QCoreApplication::applicationName());
        settings.beginGroup(QStringLiteral("Settings"));
        settings.setValue(QStringLiteral("CommandTimeout"), QStringLiteral("1"));
    }
    const QString head = QStringLiteral("Открытие соединения не завершено: сервер не ответил на "
                                        "запрос кодовой страницы базы данных: ");
    // Whether the driver or the program's watch gives up first on a server deaf to
    // the cancel is a matter of timing: only the head of that failure is fixed.
    struct Case {
        const char *label;
        bool deaf;
        QString tail;  // the rest of the failure; empty: not fixed
    } cases[] = {
        {"cancelled at the time-out", false,
         QStringLiteral("Время ожидания команды истекло (1 сек.)")},
        {"cancel unanswered", true, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TdsEndpoint endpoint(QJsonObject{{"stalls", QJsonArray{"COLLATIONPROPERTY"}},
                                         {"deaf", c.deaf}});
        SKIP_WITHOUT_ENDPOINT(endpoint);
        QString failure;
        try {
            endpoint.open();
        } catch (const AppError &error) {
            failure = error.description();
        }
        EXPECT_TRUE(failure.startsWith(head)) << failure.toStdString();
        if (!c.tail.isEmpty()) {
            EXPECT_EQ(failure, head + c.tail);
        }
    }
}
