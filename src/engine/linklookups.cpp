// Look-ups that turn what a source row says about a record (a source key, a
// code, a tab number, a key column's value) into the LINK of a destination
// record. They only read the destination.
#include "engine/linklookups.h"

#include "engine/cconvert.h"
#include "engine/convertsupport.h"
#include "engine/routinesteps.h"
#include "engine/runcontext.h"
#include "platform/odbcconnection.h"
#include "platform/recordset.h"
#include "platform/tableappender.h"
#include "platform/variantvalue.h"
#include "schema/decl.h"

#include <QHash>
#include <QRegularExpression>
#include <limits>
#include <functional>
#include <optional>

namespace {

// The remembered answer under key in run, or the one ask() gives (remembered
// while a routine converts the object, when ask() did not throw).
QString rememberedAnswer(engine::RunContext &run, const QString &key,
                         const std::function<QString()> &ask)
{
    auto &answers = run.lookups;
    if (answers) {
        const auto it = answers->constFind(key);
        if (it != answers->constEnd())
            return *it;
    }
    // When ask() throws, the insert below is not reached, so a failed look-up is asked again the
    // next time. An empty answer is remembered like any other.
    const QString answer = ask();
    if (answers)
        answers->insert(key, answer);
    return answer;
}

QString lookupKey(const char *kind, const QString &name, int number)
{
    // The separator character keeps the parts apart: without it name "T1" with number 2 and name
    // "T" with number 12 would both end in "T12" and share one remembered answer.
    return QLatin1String(kind) + QChar(0x1F) + name + QChar(0x1F) + QString::number(number);
}

const QString kDepartmentDictionary = QStringLiteral("DICTIONARY_DEPARTMENT");
const QString kDepartmentObject = QStringLiteral("Учреждения");

// Reads the rows into memory, so they stay valid and independent of the
// connection once the look-up has returned.
std::unique_ptr<platform::MemoryRecordset> rowsInMemory(platform::Recordset &rows)
{
    // Names and types are taken before the rows, because the copy needs its columns first. The
    // source is read from its current row to its end and then closed, so the caller cannot read it
    // again.
    QVector<platform::MemoryRecordset::Column> columns;
    for (int i = 0; i < rows.fieldCount(); ++i)
        columns.append({rows.fieldName(i), rows.fieldType(i)});
    auto copy = std::make_unique<platform::MemoryRecordset>(columns, QVector<QVector<QVariant>>{});
    for (; !rows.eof(); rows.moveNext()) {
        QVector<QVariant> row;
        for (int i = 0; i < rows.fieldCount(); ++i)
            row.append(rows.value(i));
        copy->addRow(row);
    }
    rows.close();
    return copy;
}

}  // namespace

// Asks the primary-link command for the record that a source key, with an optional second key, was
// converted to. The result is the LINK of the first row, and rec receives all rows for callers
// that need further columns. When no row is found the result is 0 and rec keeps what it held, so
// callers should test the link before using rec.
qint32 cConvert::GetLinkForKey(const QString &cCODE, const QString &strObject,
                               const QString &cCODE2, const QString &cObjectName,
                               std::unique_ptr<platform::Recordset> &rec)
{
    const RunForCall handed(*this);
    qint32 link = 0;
    engine::attemptStep(run(), [&] {
        platform::Command &cmd = engine::onDestination(cmdGetPrimaryLink());
        cmd.setValue(QStringLiteral("OBJECT"), strObject);
        cmd.setValue(QStringLiteral("FIELDORIGVALUE1"), cCODE);
        cmd.setValue(QStringLiteral("FIELDORIGVALUE2"), cCODE2);
        cmd.setValue(QStringLiteral("I_OBJECT"), cObjectName);
        auto rows = rowsInMemory(*cmd.openRecordset());
        if (rows->eof())
            return;
        // Converted before rec is replaced: if the conversion throws, rec and link both stay as
        // they were.
        const qint32 found = platform::toInt32(rows->value(QStringLiteral("LINK")));
        rec = std::move(rows);
        link = found;
    }, engine::tellFailure(run(), QStringLiteral("Сбой в функции GetLinkForKey():\n")));
    return link;
}

// Finds an employee by tab number within an organisation. A LINK other than 0 is taken as the
// organisation's link and saves the first look-up; with 0 the link is found from nOrgValue through
// GetLinkForKey. Both searches write a heading and an outcome line to the protocol.
qint32 cConvert::FindEmpl(qint32 nOrgValue, const QString &strTN, qint32 LINK)
{
    const RunForCall handed(*this);
    qint32 orgLink = LINK;
    if (orgLink == 0) {
        engine::protocolLine(run(), QStringLiteral(" * Поиск LINK для организации [norg-")
                                    + QString::number(nOrgValue) + QLatin1Char(']'));
        // GetLinkForKey hands its rows back through a parameter; only the link is needed here, so
        // they are dropped.
        std::unique_ptr<platform::Recordset> unused;
        orgLink = GetLinkForKey(QString::number(nOrgValue), kDepartmentDictionary, QString(),
                                kDepartmentObject, unused);
        // An organisation that was not found is reported but does not end the search: the employee
        // command below still runs, with the link as it is.
        if (orgLink < 1)
            engine::protocolLine(run(), QStringLiteral("!!! Не найден"));
        else
            engine::protocolLine(run(), QStringLiteral(" OK!  [") + QString::number(orgLink)
                                        + QLatin1Char(']'));
    }
    engine::protocolLine(run(), QStringLiteral(" * Находим сотрудника [tn-")
                                    + engine::blanksTrimmed(strTN) + QStringLiteral("],[norg-")
                                    + QString::number(nOrgValue) + QLatin1Char(']'));
    // This call is not wrapped in attemptStep as the other look-ups by command are, so an
    // exception from it goes straight to the caller of FindEmpl.
    platform::Command &cmd = engine::onDestination(cmdFindEmployee());
    cmd.setValue(QStringLiteral("ORGLINK"), orgLink);
    cmd.setValue(QStringLiteral("TABNUM"), strTN);
    cmd.execute();
    const qint32 employee = platform::toInt32(cmd.value(QStringLiteral("EMPLLINK")));
    engine::protocolLine(run(), employee < 1 ? QStringLiteral("!!! Сотр. не найден")
                                      : QStringLiteral(" OK! "));
    return employee;
}

// Looks a code up in a dictionary, with strFieldCode naming the field the code belongs to. The
// command gives its answer in its LINK parameter and not as rows, so the value is read after
// execute(). The result stays 0 when the step does not get that far.
qint32 cConvert::GetFromDICTION(const QString &cCODE, const QString &strObject,
                                const QString &strFieldCode)
{
    const RunForCall handed(*this);
    qint32 link = 0;
    engine::attemptStep(run(), [&] {
        platform::Command &cmd = engine::onDestination(cmdGeDictionLink());
        cmd.setValue(QStringLiteral("OBJECTCODE"), strObject);
        cmd.setValue(QStringLiteral("LINK_CODE"), cCODE);
        cmd.setValue(QStringLiteral("FIELDCODE"), strFieldCode);
        cmd.execute();
        link = platform::toInt32(cmd.value(QStringLiteral("LINK")));
    }, engine::tellFailure(run(), QStringLiteral("Сбой в функции GetFromDICTION():\n")));
    return link;
}

// The key column is given by its position in the table, matched with colorder in the catalogue.
qint32 cConvert::GetLinkFromSQLTable(const QString &strValue, const QString &strTable,
                                     qint16 nFieldNum, const QString &strFKCode,
                                     const QString &sourceColumn)
{
    return linkFromSqlTable(strValue, strTable, {KeyColumn::ByOrder, QString(), nFieldNum},
                            strFKCode, sourceColumn);
}

// The key column is given by its name; the position 0 is only a filler that the look-up by name
// does not read.
qint32 cConvert::GetLinkFromSQLTable(const QString &strValue, const QString &strTable,
                                     const QString &keyColumn, const QString &strFKCode,
                                     const QString &sourceColumn)
{
    return linkFromSqlTable(strValue, strTable, {KeyColumn::ByName, keyColumn, 0}, strFKCode,
                            sourceColumn);
}

// Works in two steps: the catalogue gives the key column's name and type, then the table is
// searched with a comparison suited to that type. The first answer is remembered per table and
// column, so repeated look-ups during an object's conversion send only the second statement. The
// result is 0 when no row matches or the value cannot occur in the column.
qint32 cConvert::linkFromSqlTable(const QString &strValue, const QString &strTable,
                                  const KeyColumn &keyColumnOf, const QString &strFKCode,
                                  const QString &sourceColumn)
{
    const RunForCall handed(*this);
    qint32 link = 0;
    engine::attemptStep(run(), [&] {
        platform::Connection &cnn = engine::destination();
        const platform::DestDialect &dialect = platform::dialectOf(&cnn);
        const bool sqlServer = dialect.kind() == platform::DialectKind::SqlServer;
        const bool byName = keyColumnOf.by == KeyColumn::ByName;
        // The key column's name and type, as the catalogue names them.
        strConvSQL = QStringLiteral("SELECT c.name, %1 FROM syscolumns c "
                                    "INNER JOIN sysobjects o ON c.id = o.id "
                                    "WHERE o.name = ? AND o.xtype = 'U' AND %2")
                         .arg(sqlServer ? QStringLiteral("TYPE_NAME(c.xtype)")
                                        : QStringLiteral("c.typename"),
                              byName ? QStringLiteral("c.name = ?")
                                     : QStringLiteral("c.colorder = ?"));
        // Bound to the second placeholder, so it must follow the same choice as the condition
        // above: a name for c.name, a number for c.colorder.
        const QVariant which = byName ? QVariant(keyColumnOf.name)
                                      : QVariant(int(keyColumnOf.order));
        // The two ways of naming a column use different kinds of key, so their answers stay apart.
        // The answer packs name and type into one text, parted by 0x1F, such as "CODE", the
        // separator and "varchar"; it is taken apart again below.
        const QString keyAnswer = rememberedAnswer(
            run(),
            byName ? lookupKey("key column name", strTable + QChar(0x1F) + keyColumnOf.name, 0)
                   : lookupKey("key column", strTable, keyColumnOf.order),
            [&] {
                // Read to its end: a result closed early costs the driver a cancel.
                auto rows = platform::MemoryRecordset::readAll(
                    *cnn.openRecordset(strConvSQL, {strTable, which}));
                // Thrown inside the asking function, so a missing column is not remembered and the
                // table is not searched.
                if (rows->eof())
                    throw platform::AppError::application(
                        25, QStringLiteral("GetLinkFromSQLTable()"),
                        QStringLiteral("Не найдено имя поля для первичного ключа таблицы ")
                            + strTable);
                QString answer = platform::toText(rows->value(0));
                // The type is put in lower case because keyComparison compares type names exactly.
                // Without a second column the type reads back as empty, and the key is then
                // compared through a cast to text.
                if (rows->fieldCount() > 1)
                    answer += QChar(0x1F) + platform::toText(rows->value(1)).trimmed().toLower();
                return answer;
            });
        const QString keyColumn = engine::blanksTrimmed(keyAnswer.section(QChar(0x1F), 0, 0));
        const QString keyType = keyAnswer.section(QChar(0x1F), 1, 1);
        // The column whose value is returned depends on the table and on strFKCode. The PERS_LINK
        // test comes second and so wins over the choice made for SUBDIV.
        QString linkColumn = strTable == QLatin1String("SUBDIV") ? QStringLiteral("LINK_UP")
                                                                 : QStringLiteral("LINK");
        if (strFKCode == QLatin1String("PERS_LINK"))
            linkColumn = QStringLiteral("PERS_LINK");

        const engine::KeyComparison compare =
            engine::keyComparison(dialect.kind(), dialect.quoteIdentifier(keyColumn), keyType,
                                  strValue);
        // This leaves the step, not the whole function: link is still 0, and no search is sent.
        // That is an ordinary "not found", not a failure, so nothing is reported.
        if (compare.condition.isEmpty())
            return;  // no row of that column can hold the value
        // Set only where the value is bound as text. Numbers and values sent as Unicode bytes do
        // not pass through the database's code page and need no check.
        if (compare.text) {
            // A value the database's code page cannot hold names its column.
            const QString column = keyColumn + QStringLiteral(" таблицы ") + strTable;
            try {
                cnn.checkText(strValue, column);
            } catch (const platform::AppError &error) {
                // Number and source of the error are kept; only its description is reworded, so
                // that it can name the source column along with the destination column.
                throw platform::AppError(error.number(), error.source(),
                                         platform::columnRefusal(error.description(), column,
                                                                 sourceColumn));
            }
        }
        // Table and column names cannot be bound as parameters, so they are quoted into the
        // statement; the value itself goes in as the one parameter.
        strConvSQL = QStringLiteral("SELECT %1 FROM %2 WHERE ")
                         .arg(dialect.quoteIdentifier(linkColumn),
                              dialect.quoteIdentifier(strTable))
                     + compare.condition;
        auto rows =
            platform::MemoryRecordset::readAll(*cnn.openRecordset(strConvSQL, {compare.value}));
        // Only the first row counts, and no row gives 0.
        link = rows->eof() ? 0 : platform::toInt32(rows->value(0));
    }, engine::tellFailure(run(), QStringLiteral("Сбой в функции GetLinkFromSQLTable():\n")));
    return link;
}

// The command needs no input and gives its answer in RES. There is no attemptStep here, so a
// failure reaches the caller as an exception.
qint32 cConvert::OurDepartment()
{
    platform::Command &cmd = engine::onDestination(cmdMySelfDepartemnt());
    cmd.execute();
    return platform::toInt32(cmd.value(QStringLiteral("RES")));
}

qint32 FindOperationLink(const QString &strCode)
{
    // A context made for this call alone, for callers that have none to hand over; nothing kept in
    // it outlasts the call.
    engine::RunContext run;
    return FindOperationLink(run, strCode);
}

// Finds an operation by its code in PAYS, giving 0 when there is none. The outcome is written to
// the protocol either way, while an exception from the query passes to the caller.
qint32 FindOperationLink(engine::RunContext &run, const QString &strCode)
{
    // The code is trimmed for the protocol line only; the query below compares it as it was given.
    engine::protocolLine(run, QStringLiteral(" * Поиск операции  [код-")
                              + engine::trailingBlanksTrimmed(strCode) + QLatin1Char(']'));
    platform::Connection &cnn = engine::destination();
    // A reference to the program-wide statement text, so the statement can still be read there
    // after the call, also when the query failed.
    QString &sql = state::schema().strSQL;
    sql = QStringLiteral("SELECT LINK FROM PAYS WHERE CODE = ?");
    auto rows = platform::MemoryRecordset::readAll(*cnn.openRecordset(sql, {strCode}));
    qint32 link = 0;
    if (rows->eof()) {
        engine::protocolLine(run, QStringLiteral("!!! Операция не найдена"));
    } else {
        link = platform::toInt32(rows->value(0));
        engine::protocolLine(run, QStringLiteral(" OK! "));
    }
    rows->close();
    return link;
}

QString GetPKNameExt(const QString &strDictCode, qint16 nOrder)
{
    // As in FindOperationLink, the context lives for this call only, so answers are not shared
    // between calls made this way.
    engine::RunContext run;
    return GetPKNameExt(run, strDictCode, nOrder);
}

// Gives the code of the field that stands at position nOrder among a dictionary object's edit
// fields. Empty text means that the position is not positive, that no such field exists, or that
// the step failed; only the failure is reported.
QString GetPKNameExt(engine::RunContext &run, const QString &strDictCode, qint16 nOrder)
{
    // Positions count from 1, so 0 or less is answered without asking the destination.
    if (nOrder <= 0)
        return QString();
    QString code;
    engine::attemptStep(run, [&] {
        // A missing field is remembered too, as empty text, so a dictionary with one key field is
        // asked about its second only once while answers are kept.
        code = rememberedAnswer(run, lookupKey("key field", strDictCode, nOrder), [&] {
            platform::Connection &cnn = engine::destination();
            QString &sql = state::schema().strSQL;
            // The wanted row is a child of the object with the given code (LINK_SELF), belongs to
            // the edit field class (LINK_CLASS) and has the given ORDERS. The placeholders are
            // filled in that order: dictionary code, then position.
            sql = QStringLiteral(
                "SELECT CODE FROM S_OBJECTS "
                "WHERE LINK_SELF IN (SELECT LINK FROM S_OBJECTS WHERE CODE = ?) "
                "AND LINK_CLASS IN (SELECT LINK FROM S_OBJECTS WHERE CODE = 'EDIT_FIELD_CLASS') "
                "AND ORDERS = ?");
            auto rows = platform::MemoryRecordset::readAll(
                *cnn.openRecordset(sql, {strDictCode, int(nOrder)}));
            return rows->eof() ? QString()
                               : engine::trailingBlanksTrimmed(platform::toText(rows->value(0)));
        });
    }, engine::tellFailure(run, QStringLiteral("Ошибка в функции GetPKNameExt().\n")));
    return code;
}

namespace engine {

namespace {

// The range of a whole-number column type as the catalogue names it; false
// for any other type.
bool wholeNumberRange(platform::DialectKind kind, const QString &type, qint64 &low, qint64 &high)
{
    // The two servers name their types differently: the 32-bit type is "int" on SQL Server and
    // "integer" on the other, and tinyint is recognised on SQL Server only. When the result is
    // false, low and high are left untouched.
    const bool sqlServer = kind == platform::DialectKind::SqlServer;
    if (sqlServer && type == QLatin1String("tinyint")) {
        // SQL Server's tinyint is unsigned, so a negative value names no row.
        low = 0;
        high = 255;
    } else if (type == QLatin1String("smallint")) {
        low = std::numeric_limits<qint16>::min();
        high = std::numeric_limits<qint16>::max();
    } else if (type == (sqlServer ? QLatin1String("int") : QLatin1String("integer"))) {
        low = std::numeric_limits<qint32>::min();
        high = std::numeric_limits<qint32>::max();
    } else if (type == QLatin1String("bigint")) {
        low = std::numeric_limits<qint64>::min();
        high = std::numeric_limits<qint64>::max();
    } else {
        return false;
    }
    return true;
}

}  // namespace

// Chooses how a source value given as text is compared with a key column of the given type. The
// result holds the condition with one placeholder, the value to bind to it, and whether that value
// travels as text and needs the code page check. An empty condition means that no row can match.
// quotedKey goes into the statement as it is, so the caller must have quoted it.
KeyComparison keyComparison(platform::DialectKind kind, const QString &quotedKey,
                            const QString &keyType, const QString &value)
{
    const bool sqlServer = kind == platform::DialectKind::SqlServer;
    qint64 low = 0;
    qint64 high = 0;
    if (wholeNumberRange(kind, keyType, low, high)) {
        // The column's text is the number's canonical text: any other text
        // names no row; that one is compared as the number.
        static const QRegularExpression canonical(QStringLiteral("^(0|-?[1-9][0-9]*)$"));
        // Stays false when the pattern does not match, so the one test below covers every refusal.
        // "007" fails the pattern, a number of twenty nines passes it but overflows toLongLong,
        // and "300" converts but lies outside tinyint's 0 to 255.
        bool ok = false;
        const qint64 number = canonical.match(value).hasMatch() ? value.toLongLong(&ok) : 0;
        if (!ok || number < low || number > high)
            return {};
        // Bound as a 32-bit number where it fits, and as 64-bit only beyond that: 2147483647 goes
        // as qint32, 2147483648 as qint64.
        const QVariant bound = number >= std::numeric_limits<qint32>::min()
                                       && number <= std::numeric_limits<qint32>::max()
                                   ? QVariant(qint32(number)) : QVariant(number);
        return {quotedKey + QStringLiteral(" = ?"), bound, false};
    }
    // The text is bound as its UTF-16 bytes, two for each code unit, so a three-letter key is sent
    // as 6 bytes, and the server casts them back to nvarchar. An ntext column is cast as well,
    // because SQL Server does not allow "=" on ntext.
    if (sqlServer && (keyType == QLatin1String("nvarchar") || keyType == QLatin1String("nchar")
                      || keyType == QLatin1String("ntext"))) {
        // The value as Unicode, as the INSERT sends it: the driver would send a
        // bound text in the database's code page.
        return {(keyType == QLatin1String("ntext")
                     ? QStringLiteral("CAST(%1 AS nvarchar(max))").arg(quotedKey) : quotedKey)
                    + QStringLiteral(" = CAST(CAST(? AS varbinary(max)) AS nvarchar(max))"),
                QByteArray(reinterpret_cast<const char *>(value.utf16()),
                           value.size() * qsizetype(sizeof(char16_t))),
                false};
    }
    // PostgreSQL's name for the type may carry a length, as in "character varying(20)", so only
    // its beginning is compared; SQL Server's names come without one and are compared whole.
    const bool plainText = sqlServer
        ? keyType == QLatin1String("varchar") || keyType == QLatin1String("char")
        : keyType.startsWith(QLatin1String("character varying")) || keyType == QLatin1String("text");
    // The column stands bare in this condition, so an index on it can serve the search. Types that
    // match no branch, an empty type name among them, fall through to the cast below.
    if (plainText)
        return {quotedKey + QStringLiteral(" = ?"), value, true};
    // Any other type: its text compared with the value, as the column shows it.
    return {QStringLiteral("CAST(%1 AS varchar(8000)) = ?").arg(quotedKey), value, true};
}

}  // namespace engine
