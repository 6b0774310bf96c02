// Any user table of the destination: rows added (after a clearing in mode 0)
// as parameterised INSERTs, or, in mode 2, found through os_GetTableLink by the
// key columns and updated. Foreign-key columns receive the LINK of the record
// that a diagram relation points to.
#include "engine/cconvert.h"

#include "engine/convertsupport.h"
#include "engine/fieldvalues.h"
#include "engine/procbar.h"
#include "engine/routinesteps.h"
#include "platform/odbcconnection.h"
#include "platform/tableappender.h"
#include "platform/variantvalue.h"
#include "schema/ciobject.h"
#include "schema/decl.h"

#include <QStringList>
#include <utility>

using engine::protocolLine;

namespace {

// Column values of one destination row, set by name as a cursor would take them.
class RowValues {
public:
    explicit RowValues(QStringList columns) : m_columns(std::move(columns)) {}

    // A name that is no column of the table is a failure.
    void set(const QString &code, const QVariant &value)
    {
        QString column;
        for (const QString &name : m_columns)
            if (name.compare(code, Qt::CaseInsensitive) == 0) {
                column = name;
                break;
            }
        if (column.isEmpty())
            throw platform::AppError(
                platform::Error::ItemNotFound, QStringLiteral("ADODB.Recordset"),
                QStringLiteral("Поле \"") + code
                    + QStringLiteral("\" не найдено в таблице приемника"));
        for (auto &entry : m_values)
            if (entry.first == column) {
                entry.second = value;
                return;
            }
        m_values.append({column, value});
    }

    const QVector<std::pair<QString, QVariant>> &values() const { return m_values; }

private:
    QStringList m_columns;
    QVector<std::pair<QString, QVariant>> m_values;
};

QStringList columnNames(const platform::Recordset &rs)
{
    QStringList names;
    for (int c = 0; c < rs.fieldCount(); ++c)
        names << engine::blanksTrimmed(rs.fieldName(c));
    return names;
}

// The source column at SELECT position p as the protocol shows it.
QString shownValue(const platform::Recordset &rec, int p)
{
    return engine::shownText(engine::columnValue(rec, p - 1));
}

// Key columns the record search of mode 2 takes: SELECT positions 1 to 5.
constexpr int kSearchKeys = 5;

}  // namespace

void cConvert::ConvertToSQL(platform::Recordset &rec, const cIObject &iObject, ProcBar &ProcBar)
{
    const QString table = iObject.DestProperty(pcDestCode).toString();
    const engine::FailureHandler onFailure = engine::logFailure(
        QStringLiteral("Сбой при добавлении в таблицу ") + table + QStringLiteral(".\n"));
    auto step = [&](const std::function<void()> &body) {
        return engine::attemptStep(body, onFailure);
    };
    const platform::DestDialect &dialect = platform::dialectOf(state::connections().cnnDest.get());
    const QString quotedTable = dialect.quoteIdentifier(table);
    const int mode = iObject.CMode();
    const bool updating = mode == 2;

    step([&] { engine::StartProcBar(ProcBar, rec); });
    if (mode == 0)
        protocolLine(QStringLiteral("Добавление данных  с предварительной очисткой"), true);
    else if (mode == 1)
        protocolLine(QStringLiteral("Добавление данных "), true);
    else if (mode == 2)
        protocolLine(QStringLiteral("Обновление данных "), true);

    if (mode == 0) {
        protocolLine(QStringLiteral("Очистка приемника ") + table);
        step([&] {
            strConvSQL = QStringLiteral("DELETE FROM ") + quotedTable;
            protocolLine(engine::deletedLine(engine::destination().execute(strConvSQL)));
        });
    }

    // Modes 0 and 1: the destination table's columns, read once.
    bool tableOpen = false;
    QStringList tableColumns;
    QVector<platform::DestColumn> columnTypes;
    if (!updating)
        tableOpen = step([&] {
            strConvSQL = QStringLiteral("SELECT * FROM ") + quotedTable + QStringLiteral(" WHERE 1 = 0");
            columnTypes = platform::readDestinationColumns(engine::destination(), table);
            for (const platform::DestColumn &column : columnTypes)
                tableColumns << engine::blanksTrimmed(column.name);
        });
    // A value bound with its column's type (typed Nulls, numbers into texts).
    auto bound = [&](const QString &column, const QVariant &value) {
        for (const platform::DestColumn &type : columnTypes)
            if (engine::blanksTrimmed(type.name) == column)
                return platform::valueForColumn(type, value);
        return value;
    };

    // The destination column of SELECT position p, and whether it is a
    // foreign key (mark 3) or a key (marks 2 and 5).
    auto columnCode = [&](int p) {
        return engine::blanksTrimmed(PropCodeBy(iObject, pcSourceFPos, p));
    };
    // Resolves the foreign-key column at p; 0 when nothing is found.
    auto foreignLink = [&](int p, const QString &code) {
        const QString value = engine::blanksTrimmed(shownValue(rec, p));
        qint16 pk = 0;
        const cIObject &referenced = engine::relatedObject(iObject, qint16(p), pk);
        protocolLine(QStringLiteral(" * Поиск ссылки для [") + code + QStringLiteral("] = '") + value
                     + QStringLiteral("' в таблице '")
                     + referenced.DestProperty(pcDestCode).toString() + QLatin1Char('\''));
        const qint32 link = engine::referencedLink(*this, referenced, value, pk, code);
        protocolLine(link != 0 ? QStringLiteral(" Ссылка найдена - ") + QString::number(link)
                               : QStringLiteral(" !!! Не найдено"));
        return link;
    };

    for (qint32 row = 1; !rec.eof(); ++row) {
        protocolLine(QStringLiteral("Запись № ") + QString::number(row), true);
        step([&] {
            int tabColumn = 0;
            if (table == QLatin1String("ITEM_MOVE"))
                tabColumn = 2;
            else if (table == QLatin1String("ITEM_DIS_FACE") || table == QLatin1String("ITEM_TRAVEL")
                     || table == QLatin1String("ITEM_VACATION"))
                tabColumn = 1;
            if (tabColumn > 0)
                protocolLine(QStringLiteral("Для сотрудника с таб№: ")
                             + engine::blanksTrimmed(shownValue(rec, tabColumn)));
        });
        const int columnCount = rec.fieldCount();

        if (!updating) {
            // A pending new row: any failure cancels it whole.
            step([&] {
                if (!tableOpen)
                    throw platform::AppError(
                        platform::Error::ObjectClosed, QStringLiteral("ADODB.Recordset"),
                        QStringLiteral("Таблица приемника ") + table
                            + QStringLiteral(" не открыта"));
                RowValues values(tableColumns);
                for (int p = 1; p <= columnCount; ++p) {
                    const QString code = columnCode(p);
                    if (!IsFKField(iObject, qint16(p))) {
                        const QVariant value = engine::columnValue(rec, p - 1);
                        protocolLine(platform::isNullValue(value)
                                         ? QStringLiteral(" * Запись в [") + code + QStringLiteral("] <- NULL ")
                                         : QStringLiteral(" * Запись в [") + code + QStringLiteral("] <- ")
                                               + platform::toText(value));
                        values.set(code, value);
                    } else if (const qint32 link = foreignLink(p, code); link != 0) {
                        values.set(code, link);
                    }
                }
                QStringList names;
                QStringList markers;
                QVariantList params;
                for (const auto &[column, value] : values.values()) {
                    names << dialect.quoteIdentifier(column);
                    markers << QStringLiteral("?");
                    params << bound(column, value);
                }
                strConvSQL = names.isEmpty()
                    ? QStringLiteral("INSERT INTO ") + quotedTable + QStringLiteral(" DEFAULT VALUES")
                    : QStringLiteral("INSERT INTO ") + quotedTable + QStringLiteral(" (")
                          + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
                          + markers.join(QStringLiteral(", ")) + QLatin1Char(')');
                engine::destination().execute(strConvSQL, params);
                protocolLine(QStringLiteral("ОК. Запись добавлена успешно"));
            });
        } else {
            // Find the record by the key columns among SELECT positions 1 to 5.
            protocolLine(QStringLiteral("поиск записи: "));
            platform::Command &cmd = engine::onDestination(cmdGetTableLink());
            QVector<int> keys;
            for (int p = 1; p <= columnCount; ++p)
                if (IsKeyField(iObject, qint16(p)))
                    keys << p;
            // Every key column must reach the search, else another record
            // could be found: without them the row updates nothing.
            const bool searchable = step([&] {
                if (keys.isEmpty())
                    throw platform::AppError(platform::Error::Unnumbered, QString(),
                                             QStringLiteral("Нет ключевых полей для поиска записи; "
                                                            "запись не обновлена"));
                if (keys.last() > kSearchKeys)
                    throw platform::AppError(
                        platform::Error::Unnumbered, QString(),
                        QStringLiteral("Ключевое поле ") + columnCode(keys.last())
                            + QStringLiteral(" стоит в позиции ") + QString::number(keys.last())
                            + QStringLiteral(" запроса, а для поиска записи ключевые поля должны "
                                             "стоять в позициях 1-")
                            + QString::number(kSearchKeys)
                            + QStringLiteral("; запись не обновлена"));
            });
            if (!searchable) {
                engine::finishRow(ProcBar, rec);
                continue;
            }
            step([&] {
                engine::clearInputs(cmd);
                cmd.setValue(QStringLiteral("TABLE_NAME"), table);
            });
            const QString digit = QStringLiteral("%1");
            for (int p : keys) {
                step([&] {
                    cmd.setValue(QStringLiteral("F_NAME") + digit.arg(p),
                                 PropCodeBy(iObject, pcSourceFPos, p));
                });
                step([&] {
                    cmd.setValue(QStringLiteral("F_VAL") + digit.arg(p), engine::columnValue(rec, p - 1));
                });
                step([&] {
                    cmd.setValue(QStringLiteral("F_TYPE") + digit.arg(p), rec.fieldType(p - 1));
                });
            }
            QString keyLine;
            for (int p : keys) {
                step([&] {
                    keyLine += cmd.value(QStringLiteral("F_NAME") + digit.arg(p)).toString()
                               + QStringLiteral(" = ")
                               + engine::shownText(cmd.value(QStringLiteral("F_VAL") + digit.arg(p)))
                               + QStringLiteral(" / ");
                });
            }
            protocolLine(keyLine);
            qint32 link = 0;
            step([&] {
                cmd.execute();
                link = platform::toInt32(cmd.value(QStringLiteral("LINK")));
                protocolLine(link < 1 ? QStringLiteral("Запись не найдена.")
                                      : QStringLiteral("Запись найдена. (LINK = ") + QString::number(link)
                                            + QLatin1Char(')'));
            });
            bool found = false;
            QStringList recordColumns;
            step([&] {
                strConvSQL = QStringLiteral("SELECT * FROM ") + quotedTable + QStringLiteral(" WHERE ")
                             + dialect.quoteIdentifier(QStringLiteral("LINK")) + QStringLiteral(" = ?");
                auto rs = engine::destination().openRecordset(strConvSQL, {link});
                found = !rs->eof();
                recordColumns = columnNames(*rs);
                rs->close();
            });
            RowValues values(recordColumns);
            for (int p = 1; p <= columnCount; ++p) {
                step([&] {
                    const QString code = columnCode(p);
                    if (!IsFKField(iObject, qint16(p))) {
                        if (!IsKeyField(iObject, qint16(p)) && found)
                            values.set(code, engine::columnValue(rec, p - 1));
                    } else if (const qint32 ref = foreignLink(p, code); ref != 0 && found) {
                        values.set(code, ref);
                    }
                });
            }
            if (found) {
                step([&] {
                    if (!values.values().isEmpty()) {
                        QStringList assignments;
                        QVariantList params;
                        if (columnTypes.isEmpty())
                            columnTypes = platform::readDestinationColumns(engine::destination(),
                                                                           table);
                        for (const auto &[column, value] : values.values()) {
                            assignments << dialect.quoteIdentifier(column) + QStringLiteral(" = ?");
                            params << bound(column, value);
                        }
                        params << link;
                        strConvSQL = QStringLiteral("UPDATE ") + quotedTable + QStringLiteral(" SET ")
                                     + assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ")
                                     + dialect.quoteIdentifier(QStringLiteral("LINK"))
                                     + QStringLiteral(" = ?");
                        engine::destination().execute(strConvSQL, params);
                    }
                    protocolLine(QStringLiteral("ОК. Запись обновлена успешно"));
                });
            }
        }
        engine::finishRow(ProcBar, rec);
    }
}
