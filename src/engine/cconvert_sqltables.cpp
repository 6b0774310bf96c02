// Any user table of the destination: rows added (after a clearing in mode 0)
// as parameterised INSERTs, or, in mode 2, found through os_GetTableLink by the
// key columns and updated. Foreign-key columns receive the LINK of the record
// that a diagram relation points to.
#include "engine/cconvert.h"

#include "engine/convertsupport.h"
#include "engine/fieldvalues.h"
#include "engine/procbar.h"
#include "engine/routinesteps.h"
#include "engine/runcontext.h"
#include "platform/odbcconnection.h"
#include "platform/tableappender.h"
#include "platform/variantvalue.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/objectmode.h"

#include <QStringList>
#include <functional>
#include <utility>

using engine::protocolLine;

namespace {

// Column values of one destination row, set by name as a cursor would take them.
class RowValues {
public:
    explicit RowValues(QStringList columns) : m_columns(std::move(columns)) {}

    // A name that is no column of the table is a failure. source: the source
    // column the value was read from, if any.
    void set(const QString &code, const QVariant &value, const QString &source = QString())
    {
        QString column;
        for (const QString &name : m_columns)
            if (name.compare(code, Qt::CaseInsensitive) == 0) {
                column = name;
                break;
            }
        if (column.isEmpty())
            throw platform::AppError(platform::Error::ItemNotFound,
                                     QStringLiteral("ADODB.Recordset"),
                                     QStringLiteral("Поле \"") + code
                                         + QStringLiteral("\" не найдено в таблице приемника"));
        for (Entry &entry : m_values)
            if (entry.column == column) {
                entry.value = value;
                entry.source = source;
                return;
            }
        m_values.append({column, value, source});
    }

    struct Entry {
        QString column;
        QVariant value;
        QString source;
    };
    const QVector<Entry> &values() const { return m_values; }

private:
    QStringList m_columns;
    QVector<Entry> m_values;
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

// One run of ConvertToSQL over an object's source rows: each row added (modes
// 0 and 1) or found and updated (mode 2); every step runs under the routine's
// trap, which logs the failure and goes on.
class SqlTableConversion {
public:
    SqlTableConversion(cConvert &convert, platform::Recordset &rec, const cIObject &iObject)
        : m_convert(convert), m_rec(rec), m_iObject(iObject),
          m_table(iObject.DestProperty(pcDestCode).toString()),
          m_dialect(platform::dialectOf(state::connections().cnnDest.get())),
          m_quotedTable(m_dialect.quoteIdentifier(m_table)),
          m_onFailure(engine::logFailure(run(), QStringLiteral("Сбой при добавлении в таблицу ")
                                                    + m_table + QStringLiteral(".\n")))
    {
    }

    bool step(const std::function<void()> &body)
    {
        return engine::attemptStep(run(), body, m_onFailure);
    }

    void announceMode(ObjectMode mode)
    {
        if (const ObjectModeCaptions *captions = objectModeCaptions(mode))
            protocolLine(run(), captions->heading.toString(), true);
    }

    void clearTarget()
    {
        engine::clearObject(run(), [&](engine::Clearing &clearing) {
            protocolLine(run(), QStringLiteral("Очистка приемника ") + m_table);
            protocolLine(run(), engine::deletedLine(clearing.run(
                QStringLiteral("удалении из ") + m_table,
                QStringLiteral("DELETE FROM ") + m_quotedTable)));
        });
    }

    // Modes 0 and 1: the destination table's columns, read once.
    void readTableColumns()
    {
        m_tableOpen = step([&] {
            sql() = QStringLiteral("SELECT * FROM ") + m_quotedTable
                + QStringLiteral(" WHERE 1 = 0");
            m_columnTypes = platform::readDestinationColumns(engine::destination(), m_table);
            for (const platform::DestColumn &column : m_columnTypes)
                m_tableColumns << engine::blanksTrimmed(column.name);
        });
    }

    // The employee's tab. number of the order item tables.
    void showEmployee()
    {
        step([&] {
            int tabColumn = 0;
            if (m_table == QLatin1String("ITEM_MOVE"))
                tabColumn = 2;
            else if (m_table == QLatin1String("ITEM_DIS_FACE")
                     || m_table == QLatin1String("ITEM_TRAVEL")
                     || m_table == QLatin1String("ITEM_VACATION"))
                tabColumn = 1;
            if (tabColumn > 0)
                protocolLine(run(), QStringLiteral("Для сотрудника с таб№: ")
                                    + engine::blanksTrimmed(shownValue(m_rec, tabColumn)));
        });
    }

    // A pending new row: any failure cancels it whole.
    void insertRow()
    {
        step([&] {
            if (!m_tableOpen)
                throw platform::AppError(platform::Error::ObjectClosed,
                                         QStringLiteral("ADODB.Recordset"),
                                         QStringLiteral("Таблица приемника ") + m_table
                                             + QStringLiteral(" не открыта"));
            RowValues values(m_tableColumns);
            for (int p = 1; p <= m_rec.fieldCount(); ++p)
                setInsertValue(values, p);
            QStringList names;
            QStringList markers;
            QVariantList params;
            for (const RowValues::Entry &entry : values.values()) {
                const platform::BoundColumn value = bound(entry);
                names << m_dialect.quoteIdentifier(entry.column);
                markers << value.marker;
                params << value.value;
            }
            const QString insert = QStringLiteral("INSERT INTO ") + m_quotedTable;
            sql() = names.isEmpty()
                ? insert + QStringLiteral(" DEFAULT VALUES")
                : insert + QStringLiteral(" (")
                      + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
                      + markers.join(QStringLiteral(", ")) + QLatin1Char(')');
            addRow(params, values);
            protocolLine(run(), QStringLiteral("ОК. Запись добавлена успешно"));
        });
    }

    // Finds the record by the key columns among SELECT positions 1 to 5 and
    // updates it.
    void updateRow()
    {
        protocolLine(run(), QStringLiteral("поиск записи: "));
        platform::Command &cmd = engine::onDestination(m_convert.cmdGetTableLink());
        QVector<int> keys;
        for (int p = 1; p <= m_rec.fieldCount(); ++p)
            if (IsKeyField(m_iObject, qint16(p)))
                keys << p;
        if (!step([&] { checkSearchKeys(keys); }))
            return;
        const qint32 link = findRecord(cmd, keys);
        bool found = false;
        QStringList recordColumns;
        step([&] {
            sql() = QStringLiteral("SELECT * FROM ") + m_quotedTable + QStringLiteral(" WHERE ")
                + m_dialect.quoteIdentifier(QStringLiteral("LINK")) + QStringLiteral(" = ?");
            auto rs = engine::destination().openRecordset(sql(), {link});
            found = !rs->eof();
            recordColumns = columnNames(*rs);
            rs->close();
        });
        RowValues values(recordColumns);
        for (int p = 1; p <= m_rec.fieldCount(); ++p)
            step([&] { setUpdateValue(values, p, found); });
        if (found)
            step([&] { writeUpdate(values, link); });
    }

private:
    QString &sql() { return m_convert.strConvSQL; }

    // The destination column of SELECT position p.
    QString columnCode(int p) const
    {
        return engine::blanksTrimmed(PropCodeBy(m_iObject, pcSourceFPos, p));
    }

    // A value bound with its column's type (typed Nulls, numbers into texts,
    // texts of Unicode columns as Unicode); a text the column cannot hold is
    // refused, naming the column and the source column.
    platform::BoundColumn bound(const RowValues::Entry &entry) const
    {
        for (const platform::DestColumn &type : m_columnTypes)
            if (engine::blanksTrimmed(type.name) == entry.column)
                return platform::bindForColumn(engine::destination(), type,
                                               platform::valueForColumn(type, entry.value),
                                               entry.source);
        return {QStringLiteral("?"), entry.value};
    }

    // Runs the INSERT in sql() and gives the row's write its witness: the LINK
    // the row got, where the dialect answers it; else what to look for.
    void addRow(const QVariantList &params, const RowValues &values)
    {
        const bool keyed = m_tableColumns.contains(QStringLiteral("LINK"), Qt::CaseInsensitive);
        const QString returning =
            keyed ? m_dialect.returningClause(QStringLiteral("LINK")) : QString();
        qint64 link = 0;
        if (returning.isEmpty()) {
            engine::destination().execute(sql(), params);
        } else {
            sql() += returning;
            const auto rows = engine::destination().openRecordset(sql(), params);
            if (!rows->eof())
                link = rows->value(0).toLongLong();
        }
        engine::noteRowWrite(run());
        if (link > 0) {
            engine::witnessWork(run(), engine::linkWitness(m_quotedTable, m_table, link));
            return;
        }
        QString check = QStringLiteral("запись ") + m_table;
        if (!values.values().isEmpty()) {
            const RowValues::Entry &first = values.values().first();
            check += QStringLiteral(" с ") + first.column + QStringLiteral(" = ")
                     + engine::shownText(first.value);
        }
        engine::witnessWork(run(), {QString(), {}, false, check});
    }

    // The name of the source column at SELECT position p.
    QString sourceName(int p) const { return engine::columnField(m_rec, p - 1).name; }

    // Resolves the foreign-key column at p; 0 when nothing is found.
    qint32 foreignLink(int p, const QString &code)
    {
        const QString value = engine::blanksTrimmed(shownValue(m_rec, p));
        qint16 pk = 0;
        const cIObject &referenced = engine::relatedObject(m_iObject, qint16(p), pk);
        protocolLine(run(), QStringLiteral(" * Поиск ссылки для [") + code + QStringLiteral("] = '")
                            + value + QStringLiteral("' в таблице '")
                            + referenced.DestProperty(pcDestCode).toString() + QLatin1Char('\''));
        const qint32 link =
            engine::referencedLink(m_convert, referenced, value, pk, code, sourceName(p));
        protocolLine(run(), link != 0 ? QStringLiteral(" Ссылка найдена - ") + QString::number(link)
                               : QStringLiteral(" !!! Не найдено"));
        // An empty value refers to nothing; only a value not found leaves the
        // row without its reference.
        if (link == 0 && !value.isEmpty())
            engine::noteReferenceNotFound(run());
        else if (link != 0)
            engine::noteReferenceFound(run());
        return link;
    }

    void setInsertValue(RowValues &values, int p)
    {
        const QString code = columnCode(p);
        if (!IsFKField(m_iObject, qint16(p))) {
            const QVariant value = engine::columnValue(m_rec, p - 1);
            const QString target = QStringLiteral(" * Запись в [") + code;
            protocolLine(run(), platform::isNullValue(value)
                             ? target + QStringLiteral("] <- NULL ")
                             : target + QStringLiteral("] <- ") + platform::toText(value));
            values.set(code, value, sourceName(p));
        } else if (const qint32 link = foreignLink(p, code); link != 0) {
            values.set(code, link);
        }
    }

    void setUpdateValue(RowValues &values, int p, bool found)
    {
        const QString code = columnCode(p);
        if (!IsFKField(m_iObject, qint16(p))) {
            if (!IsKeyField(m_iObject, qint16(p)) && found)
                values.set(code, engine::columnValue(m_rec, p - 1), sourceName(p));
        } else if (const qint32 ref = foreignLink(p, code); ref != 0 && found) {
            values.set(code, ref);
        }
    }

    // Every key column must reach the search, else another record could be
    // found: without them the row updates nothing.
    void checkSearchKeys(const QVector<int> &keys) const
    {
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
                    + QString::number(kSearchKeys) + QStringLiteral("; запись не обновлена"));
    }

    // The LINK os_GetTableLink gives for the row's key values (0 when none).
    qint32 findRecord(platform::Command &cmd, const QVector<int> &keys)
    {
        step([&] {
            engine::clearInputs(cmd);
            cmd.setValue(QStringLiteral("TABLE_NAME"), m_table);
        });
        const QString digit = QStringLiteral("%1");
        for (int p : keys) {
            step([&] {
                cmd.setValue(QStringLiteral("F_NAME") + digit.arg(p),
                             PropCodeBy(m_iObject, pcSourceFPos, p));
            });
            step([&] {
                cmd.setValue(QStringLiteral("F_VAL") + digit.arg(p),
                             engine::columnValue(m_rec, p - 1));
            });
            step([&] {
                cmd.setValue(QStringLiteral("F_TYPE") + digit.arg(p), m_rec.fieldType(p - 1));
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
        protocolLine(run(), keyLine);
        qint32 link = 0;
        step([&] {
            cmd.execute();
            link = platform::toInt32(cmd.value(QStringLiteral("LINK")));
            protocolLine(run(), link < 1 ? QStringLiteral("Запись не найдена.")
                                  : QStringLiteral("Запись найдена. (LINK = ")
                                        + QString::number(link) + QLatin1Char(')'));
        });
        return link;
    }

    void writeUpdate(const RowValues &values, qint32 link)
    {
        // Whether an update was committed cannot be read back: the record is named.
        engine::witnessWork(run(), {QString(), {}, false,
                                    QStringLiteral("запись ") + m_table
                                        + QStringLiteral(" с LINK = ") + QString::number(link)});
        if (!values.values().isEmpty()) {
            QStringList assignments;
            QVariantList params;
            if (m_columnTypes.isEmpty())
                m_columnTypes = platform::readDestinationColumns(engine::destination(), m_table);
            for (const RowValues::Entry &entry : values.values()) {
                const platform::BoundColumn value = bound(entry);
                assignments << m_dialect.quoteIdentifier(entry.column) + QStringLiteral(" = ")
                                   + value.marker;
                params << value.value;
            }
            params << link;
            sql() = QStringLiteral("UPDATE ") + m_quotedTable + QStringLiteral(" SET ")
                + assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ")
                + m_dialect.quoteIdentifier(QStringLiteral("LINK")) + QStringLiteral(" = ?");
            engine::destination().execute(sql(), params);
            engine::noteRowWrite(run());
        }
        protocolLine(run(), QStringLiteral("ОК. Запись обновлена успешно"));
    }

    // The run handed to the routine.
    engine::RunContext &run() const { return m_convert.run(); }

    cConvert &m_convert;
    platform::Recordset &m_rec;
    const cIObject &m_iObject;
    const QString m_table;
    const platform::DestDialect &m_dialect;
    const QString m_quotedTable;
    const engine::FailureHandler m_onFailure;
    bool m_tableOpen = false;
    QStringList m_tableColumns;
    QVector<platform::DestColumn> m_columnTypes;
};

}  // namespace

void cConvert::ConvertToSQL(platform::Recordset &rec, const cIObject &iObject, ProcBar &ProcBar)
{
    const RunForCall handed(*this);
    SqlTableConversion conversion(*this, rec, iObject);
    const ObjectMode mode = iObject.Mode();
    conversion.step([&] { engine::StartProcBar(ProcBar, rec); });
    conversion.announceMode(mode);
    if (mode == ObjectMode::ClearThenAdd)
        conversion.clearTarget();
    if (mode != ObjectMode::Update)
        conversion.readTableColumns();
    for (qint32 row = 1; !rec.eof(); ++row) {
        protocolLine(run(), QStringLiteral("Запись № ") + QString::number(row), true);
        conversion.showEmployee();
        if (mode == ObjectMode::Update)
            conversion.updateRow();
        else
            conversion.insertRow();
        engine::finishRow(run(), ProcBar, rec);
    }
}
