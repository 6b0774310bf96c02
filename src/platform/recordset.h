// Forward-only recordsets with named, typed fields: what the engine reads
// from every source. Field types are ADO data-type numbers, since schema files
// store their names and the checks compare them. A Null value is an invalid
// or null QVariant (see isNullValue).
#pragma once

#include "platform/answerwatch.h"

#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>

namespace platform {

// ADO data-type numbers.
enum AdoType : int {
    adEmpty = 0, adSmallInt = 2, adInteger = 3, adSingle = 4, adDouble = 5, adCurrency = 6,
    adDate = 7, adBSTR = 8, adIDispatch = 9, adError = 10, adBoolean = 11, adVariant = 12,
    adIUnknown = 13, adDecimal = 14, adTinyInt = 16, adUnsignedTinyInt = 17,
    adUnsignedSmallInt = 18, adUnsignedInt = 19, adBigInt = 20, adUnsignedBigInt = 21,
    adGUID = 72, adBinary = 128, adChar = 129, adWChar = 130, adNumeric = 131,
    adUserDefined = 132, adDBDate = 133, adDBTime = 134, adDBTimeStamp = 135,
    adVarChar = 200, adLongVarChar = 201, adVarWChar = 202, adLongVarWChar = 203,
    adVarBinary = 204, adLongVarBinary = 205, adArray = 8192
};

inline bool isNullValue(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

// One field of the current row.
struct Field {
    QString name;
    int type = adEmpty;  // ADO data-type number
    QVariant value;      // Null: isNullValue(value)
};

class Recordset {
public:
    virtual ~Recordset() = default;

    virtual int fieldCount() const = 0;
    virtual QString fieldName(int index) const = 0;
    virtual int fieldType(int index) const = 0;
    // Value of a field of the current row; undefined at EOF.
    virtual QVariant value(int index) const = 0;
    virtual bool eof() const = 0;
    virtual void moveNext() = 0;
    virtual void close() {}
    // Number of rows of a client-side cursor; -1 when the cursor cannot tell.
    virtual int recordCount() const { return -1; }

    Field field(int index) const { return Field{fieldName(index), fieldType(index), value(index)}; }
    // 0-based position of the field named name (case-insensitive), -1 when none.
    int indexOf(const QString &name) const;
    QVariant value(const QString &name) const;
};

// A recordset held in memory: fixtures in tests, small look-up results.
class MemoryRecordset final : public Recordset {
public:
    struct Column {
        QString name;
        int type = adVarChar;
    };

    MemoryRecordset() = default;
    MemoryRecordset(QVector<Column> columns, QVector<QVector<QVariant>> rows)
        : m_columns(std::move(columns)), m_rows(std::move(rows))
    {
    }

    void addRow(QVector<QVariant> row) { m_rows.append(std::move(row)); }
    int rowCount() const { return m_rows.size(); }
    int recordCount() const override { return m_rows.size(); }

    // A client-side copy of the rows of source from its current row on.
    static std::unique_ptr<MemoryRecordset> readAll(Recordset &source);

    int fieldCount() const override { return m_columns.size(); }
    QString fieldName(int index) const override { return m_columns.at(index).name; }
    int fieldType(int index) const override { return m_columns.at(index).type; }
    QVariant value(int index) const override { return m_rows.at(m_position).value(index); }
    using Recordset::value;
    bool eof() const override { return m_position >= m_rows.size(); }
    void moveNext() override { ++m_position; }

private:
    QVector<Column> m_columns;
    QVector<QVector<QVariant>> m_rows;
    int m_position = 0;
};

// A forward-only recordset over an executed QSqlQuery. Field types are given
// by the caller (the provider's type names), or guessed from the Qt types.
// On ODBC, decimal, numeric and money values are read exactly, as decimal text
// without trailing zeros of the fraction (a double keeps 15 digits only); time
// values as text to their scale; and without the driver's Unicode mode (FreeTDS)
// texts are read whole, and dates and timestamps from the driver's text: a date as
// QDate, a timestamp to its scale (as QDateTime up to milliseconds, else as the text
// "yyyy-MM-dd hh:mm:ss.fffffff" to the column's scale).
class QueryRecordset final : public Recordset {
public:
    explicit QueryRecordset(QSqlQuery query, QVector<int> types = {});
    ~QueryRecordset() override;

    // Reading on and letting go wait for the server within watch's time-out.
    void watchedBy(std::shared_ptr<const AnswerWatch> watch) { m_watch = std::move(watch); }

    int fieldCount() const override;
    QString fieldName(int index) const override;
    int fieldType(int index) const override;
    QVariant value(int index) const override;
    using Recordset::value;
    bool eof() const override { return m_eof; }
    void moveNext() override;
    void close() override;

    // The ADO type a Qt metatype stands for.
    static int adoTypeOf(QMetaType type);

private:
    // How a column's values are read.
    enum class Read { ByQt, WholeText, Decimal, Time, Date, Timestamp };

    // Reads the current row's values when some are not read by Qt.
    void readRow();
    // After the last row: reads what the statement still answers.
    void readToEnd();

    QSqlQuery m_query;
    QVector<int> m_types;
    QStringList m_names;
    QVector<Read> m_reads;  // per column; empty when Qt reads every value
    QVector<int> m_scales;  // per column: the declared scale of a time column
    QVector<QVariant> m_row;
    bool m_eof = true;
    std::shared_ptr<const AnswerWatch> m_watch;
};

}  // namespace platform
