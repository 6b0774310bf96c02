// Pages 4 and 5 of the 1С wizard without windows.
#include "wizards/valuemapping.h"

#include "platform/apperror.h"
#include "platform/connection.h"
#include "platform/errortext.h"
#include "platform/prompt.h"
#include "platform/recordset.h"
#include "wizards/wizard.h"

#include <QHash>
#include <QSet>

namespace wizard {

namespace {

// The numeric value of a text as FoxPro's VAL reads it: leading blanks, a sign,
// digits and one decimal point; anything else ends the number (none gives 0).
double foxVal(const QString &text)
{
    // Takes the longest numeric prefix and converts just that: "12.50abc" gives 12.5, "1.2.3"
    // gives 1.2, and "007" and "7" both give 7.
    const QString t = text.trimmed();
    qsizetype n = 0;
    if (n < t.size() && (t.at(n) == QLatin1Char('-') || t.at(n) == QLatin1Char('+')))
        ++n;
    bool point = false;
    while (n < t.size()) {
        const QChar c = t.at(n);
        if (c.isDigit() && c.unicode() < 128) {
            ++n;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
            ++n;
        } else {
            break;
        }
    }
    bool ok = false;
    const double value = t.left(n).toDouble(&ok);
    // A prefix with no digits, such as a lone sign or an empty string, fails to convert and counts
    // as 0.
    return ok ? value : 0.0;
}

// Distinct values of one column, in the order met, appended to values.
void addDistinct(platform::Connection &cnn, const QString &sql, const QVariantList &params,
                 QStringList &values, QSet<QString> &seen)
{
    // The query must select the wanted column first. The caller shares seen between several calls,
    // so a value met in an earlier query is not added again. Null and blank cells both become an
    // empty string, which is kept once.
    auto rs = cnn.openRecordset(sql, params);
    for (; !rs->eof(); rs->moveNext()) {
        const QString value = rtrim(valueText(rs->value(0)));
        if (!seen.contains(value)) {
            seen.insert(value);
            values << value;
        }
    }
    rs->close();
}

}  // namespace

QVector<DictionItem> ReadDictionList(platform::Connection &cnn)
{
    QVector<DictionItem> items;
    auto rs = cnn.openRecordset(QStringLiteral(
        "SELECT num_ap, name_Ap FROM teln_ap WHERE prizn_sop = 1 ORDER BY name_Ap"));
    for (; !rs->eof(); rs->moveNext())
        items.append({rs->value(0).toInt(), valueText(rs->value(1))});
    rs->close();
    return items;
}

// Collects the matching levels of 1c_sbs for each analytic and inserts them afterwards. One
// account can give several rows, for example when levels 1 and 3 are both mapped to analytics of
// the list.
void Make1C_Dict(platform::Connection &cnn)
{
    // Replaces the file left by an earlier run, so repeating the step does not pile up rows.
    CopyTemplate(QStringLiteral("1c_dict.dbf"));
    QStringList names;
    for (const DictionItem &item : ReadDictionList(cnn))
        names << rtrim(item.name);
    struct Row {
        QString sbs, kind, dict;
        int level;
    };
    QVector<Row> rows;
    for (const QString &name : std::as_const(names)) {
        for (int level = 1; level <= 5; ++level) {
            // The level number is part of the column names and is put into the text in each place;
            // the analytic's name goes in as a parameter.
            auto rs = cnn.openRecordset(
                QStringLiteral("SELECT DISTINCT sbs, s_a%1, teln_dict%1 FROM 1c_sbs "
                               "WHERE teln_dict%1 = ?")
                    .arg(level),
                {name});
            for (; !rs->eof(); rs->moveNext()) {
                rows.append({valueText(rs->value(0)), valueText(rs->value(1)),
                             valueText(rs->value(2)), level});
            }
            rs->close();
        }
    }
    for (const Row &row : std::as_const(rows)) {
        cnn.execute(QStringLiteral(
                        "INSERT INTO 1c_dict (s_sbs, s_dict, teln_dict, lev) VALUES (?, ?, ?, ?)"),
                    {row.sbs, row.kind, row.dict, row.level});
    }
}

// Reads 1c_dict and looks up 1c_vygr, so both must be in place, and 1c_ap must be freshly copied
// because rows are just added. The dictionary rows are held in memory, so their recordset is
// closed before the nested queries and inserts begin.
void Make1C_AP(platform::Connection &cnn)
{
    struct DictRow {
        QString sbs, kind, dict;
        int level;
    };
    QVector<DictRow> dictRows;
    {
        auto rs = cnn.openRecordset(
            QStringLiteral("SELECT s_sbs, s_dict, teln_dict, lev FROM 1c_dict ORDER BY RECNO()"));
        for (; !rs->eof(); rs->moveNext()) {
            dictRows.append({valueText(rs->value(0)), valueText(rs->value(1)),
                             valueText(rs->value(2)), rs->value(3).toInt()});
        }
        rs->close();
    }
    for (const DictRow &row : std::as_const(dictRows)) {
        // The level becomes part of the column names below, and the source has just five of them.
        if (row.level < 1 || row.level > 5)
            throw platform::AppError(platform::Error::Subscript);
        const QString level = QString::number(row.level);
        // Every value of the level the account carries: balances, then debit and
        // credit sides of the postings, each value once.
        QStringList values;
        // Fresh for each 1c_dict row: the same value on two levels of an account gets a row for
        // each.
        QSet<QString> seen;
        addDistinct(cnn, QStringLiteral("SELECT subk%1 FROM saldo WHERE schet = ? ORDER BY RECNO()")
                             .arg(level),
                    {row.sbs}, values, seen);
        addDistinct(cnn,
                    QStringLiteral("SELECT d%1 FROM prov_ki WHERE debet = ? ORDER BY RECNO()")
                        .arg(level),
                    {row.sbs}, values, seen);
        addDistinct(cnn,
                    QStringLiteral("SELECT k%1 FROM prov_ki WHERE kredit = ? ORDER BY RECNO()")
                        .arg(level),
                    {row.sbs}, values, seen);

        // Names from the kind's dictionary file, by the numeric value of the code.
        QHash<double, QString> names;
        // An empty result means the kind has no dictionary file; its values are still inserted,
        // with an empty name.
        const QString file = GetDictFile(row.kind);
        if (!file.isEmpty()) {
            // The table name cannot be a query parameter, so it is checked by tableOfFile before
            // it enters the SQL text.
            const QString table = tableOfFile(file);
            auto rs = cnn.openRecordset(
                QStringLiteral("SELECT code, name FROM %1 ORDER BY RECNO()").arg(table));
            for (; !rs->eof(); rs->moveNext()) {
                const double code = foxVal(valueText(rs->value(0)));
                // Codes that are numerically equal share one entry and the first in the file keeps
                // it: after "007", a later "7" is ignored.
                if (!names.contains(code))
                    names.insert(code, rtrim(valueText(rs->value(1))));
            }
            rs->close();
        }
        for (const QString &value : std::as_const(values)) {
            // A code missing from the dictionary gives an empty name. Because foxVal reads a text
            // without a leading number as 0, such a value takes the name stored for code 0, if
            // there is one.
            const QString name = file.isEmpty() ? QString() : names.value(foxVal(value));
            cnn.execute(QStringLiteral("INSERT INTO 1c_ap (s_sbs, s_dict, s_val, s_name, "
                                       "teln_dict) VALUES (?, ?, ?, ?, ?)"),
                        {row.sbs, row.kind, value, name, row.dict});
        }
    }
}

const QVector<GridColumn> &ValueGridColumns()
{
    static const QVector<GridColumn> columns{
        {QStringLiteral("s_sbs"), QStringLiteral("Субсчет 1C"), 700},
        {QStringLiteral("s_dict"), QStringLiteral("[1c]аналитика"), 1500},
        {QStringLiteral("s_val"), QStringLiteral("значение аналитики"), 1000},
        {QStringLiteral("s_name"), QStringLiteral("расшифровка"), 1500},
        {QStringLiteral("teln_dict"), QStringLiteral("аналитика Нолвар"), 1500},
        {QStringLiteral("dict_val"), QStringLiteral("значение из Нолвар"), 1000},
        {QStringLiteral("dict_name"), QStringLiteral("расшифровка"), 2000},
    };
    return columns;
}

// The record number settles ties, so rows of the same account and kind keep their order in the
// file.
MappingGridRows ReadValueGrid(platform::Connection &cnn, const QString &strTable)
{
    return ReadGridRows(cnn, ValueGridColumns(), strTable,
                        QStringLiteral("s_sbs, s_dict, RECNO()"));
}

bool DoStep5(bool bNewTable, const std::function<void(const MappingGridRows &)> &bindGrid)
{
    WizardState &s = state();
    if (s.nWizardMode != 2)
        return true;
    try {
        const QString table = s.step(s.nWizardMode, 5).TableName;
        // Binding no rows first empties the grid before the files under it are replaced, and
        // leaves it empty if the preparation fails.
        if (bindGrid)
            bindGrid(MappingGridRows{ValueGridColumns(), {}});
        platform::Connection &cnn = dbf();
        if (bNewTable) {
            // The order matters: Make1C_AP reads the rows Make1C_Dict writes and finds dictionary
            // files through 1c_vygr. Copying the template also discards destination values entered
            // earlier, which is why this runs just for a new table.
            CopyTemplate(table);
            Make1C_Dict(cnn);
            CopyTemplate(QStringLiteral("1c_vygr.dbf"));
            Make1C_AP(cnn);
        }
        const MappingGridRows rows = ReadValueGrid(cnn, table);
        if (bindGrid)
            bindGrid(rows);
    } catch (const std::exception &error) {
        const QString title = QStringLiteral("Сбой в шаге 5");
        // Raised by dbf() when no folder connection is open; it gets its own wording and a milder
        // icon than other failures.
        if (platform::isError(error, platform::Error::ConnectionClosed))
            platform::MsgBox(QStringLiteral("Не установлено соединение с сервером"),
                             platform::PromptButtons::Ok, platform::PromptIcon::Exclamation,
                             title);
        else
            platform::MsgBox(platform::errorText(error), platform::PromptButtons::Ok,
                             platform::PromptIcon::Critical, title);
        return false;
    }
    return true;
}

}  // namespace wizard
