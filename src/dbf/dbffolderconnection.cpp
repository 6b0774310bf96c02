// The DBF folder connection. A statement is translated, then prepared on the
// in-memory database with an authorizer that collects the tables it uses and
// refuses everything but reading and changing rows. "no such table" loads the
// table from its file and prepares again; a used table whose file changed is
// loaded again. A changing statement runs inside a savepoint while the update
// hook records the rows it touched; the records are encoded first (a value the
// file cannot take rolls everything back, nothing written), then written.
#include "dbf/dbffolderconnection.h"

#include "platform/apperror.h"
#include "dbf/dbffile.h"
#include "dbf/dbfsqlfunctions.h"
#include "dbf/foxprosql.h"
#include "platform/recordset.h"
#include "dbf/sqlitememory.h"
#include "dbf/sqlitestatement.h"
#include "dbf/storeddate.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <cstring>
#include <sqlite3.h>

namespace platform {

namespace {

// Before main, so before any other SQLite user in the process.
[[maybe_unused]] const bool kSqliteMemoryInstalled = installSqliteMemory();

const QString kSource = QStringLiteral("DBF");

// Doubling inner quotes keeps a name in one piece: a"b becomes "a""b".
QString quoteIdentifier(const QString &name)
{
    QString out = name;
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// Declared column type per DBF type: the affinity word first, the DBF type last.
QString declaredType(const DbfField &field, bool visualFoxPro)
{
    // The letter after the last underscore is read back by dbfTypeOf from the result column's
    // declared type, so both functions must change together. The word before it gives SQLite the
    // column's affinity.
    switch (field.type) {
    case 'C': return QStringLiteral("TEXT_C COLLATE RUSSIAN");
    case 'V': return QStringLiteral("TEXT_V COLLATE RUSSIAN");
    case 'M': return QStringLiteral("TEXT_M COLLATE RUSSIAN");
    // REAL where the reader gives doubles, so that 5.00 stays 5.0, not the integer 5.
    case 'N': return field.decimals > 0 ? QStringLiteral("REAL_N") : QStringLiteral("NUMERIC_N");
    case 'F': return field.decimals > 0 ? QStringLiteral("REAL_F") : QStringLiteral("NUMERIC_F");
    case 'D': return QStringLiteral("TEXT_D");
    case 'L': return QStringLiteral("BOOL_L");
    case 'I': return QStringLiteral("INTEGER_I");
    case 'Y': return QStringLiteral("REAL_Y");
    // B is a double in Visual FoxPro and a binary memo elsewhere. Declaring the latter as W lets
    // the letter B in a result stand for the double alone.
    case 'B': return visualFoxPro ? QStringLiteral("REAL_B") : QStringLiteral("BLOB_W");
    case 'T': return QStringLiteral("TEXT_T");
    case 'G': case 'P': case 'W': return QStringLiteral("BLOB_W");
    case 'Q': return QStringLiteral("BLOB_Q");
    default: return QStringLiteral("TEXT_C COLLATE RUSSIAN");
    }
}

// The DBF type letter of a declared column type, 0 for an expression.
char dbfTypeOf(const char *declared)
{
    // SQLite gives no declared type for an expression, which is how computed columns are told from
    // those of a table.
    if (!declared)
        return 0;
    const char *underscore = std::strrchr(declared, '_');
    return underscore && underscore[1] ? underscore[1] : 0;
}

// N and F values with more significant digits than a double holds (DbfCell::Decimal).
// Each is stored as a double of its own: the nearest one that no other such value
// took and that no value of at most 15 digits reads as, so statements compute on it
// as on any number, and a column passed through unchanged is known by its bits and
// given back as the exact text.
class WideDecimals {
public:
    // The double to store for text; nearest is the double closest to it.
    double store(const std::string &text, double nearest)
    {
        // The same text gets the same double, so equal wide values in different tables still
        // compare and join as equal.
        if (const auto it = m_bits.find(text); it != m_bits.end())
            return fromBits(it->second);
        // nearest, then one step above, one below, two above, ...
        for (int step = 0; step < 4096; ++step) {
            // An odd step goes up and an even one down, by (step + 1) / 2 neighbouring doubles:
            // step 0 is nearest itself, 1 is one up, 2 one down, 3 two up.
            double d = nearest;
            const double toward = step % 2 ? HUGE_VAL : -HUGE_VAL;
            for (int j = 0; j < (step + 1) / 2; ++j)
                d = std::nextafter(d, toward);
            const quint64 bits = toBits(d);
            // A double is passed over when it is infinite, already stands for another text, or is
            // what a short decimal would be stored as. Accepting the last kind would turn an
            // ordinary number into a long text on reading.
            if (!std::isfinite(d) || m_texts.count(bits) || readsAsShortDecimal(d))
                continue;
            m_texts.emplace(bits, text);
            m_bits.emplace(text, bits);
            return d;
        }
        // No free double was found: the value is stored as the nearest one and its text is not
        // recorded.
        return nearest;
    }

    // The exact text stored as d, or null.
    const std::string *textOf(double d) const
    {
        // The lookup is by exact bits, so a result of arithmetic is an ordinary number unless it
        // lands on a recorded double.
        const auto it = m_texts.find(toBits(d));
        return it == m_texts.end() ? nullptr : &it->second;
    }

    bool isEmpty() const { return m_texts.empty(); }

private:
    static quint64 toBits(double d)
    {
        quint64 bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        return bits;
    }
    static double fromBits(quint64 bits)
    {
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    // Whether a decimal of at most 15 significant digits reads as d: a narrower
    // value may be stored so.
    static bool readsAsShortDecimal(double d)
    {
        // Prints d with 15 digits and reads it back. If the same double returns, as with 0.1, a
        // short decimal owns it.
        char text[40];
        const auto written = std::to_chars(text, text + sizeof text, d,
                                           std::chars_format::general, 15);
        double back = 0;
        const auto read = std::from_chars(text, written.ptr, back);
        return read.ec == std::errc() && back == d;
    }

    // The two maps are inverses and are filled together in store; entries are not removed while
    // the object lives.
    std::unordered_map<quint64, std::string> m_texts;
    std::unordered_map<std::string, quint64> m_bits;
};

// With SQLITE_TRANSIENT SQLite copies text and blobs at once. With SQLITE_STATIC it keeps the
// pointer, so the cell must stay unchanged until the statement has been stepped.
void bindCell(sqlite3_stmt *stmt, int column, const DbfCell &cell,
              sqlite3_destructor_type lifetime = SQLITE_TRANSIENT)
{
    switch (cell.kind) {
    case DbfCell::Null: sqlite3_bind_null(stmt, column); break;
    case DbfCell::Integer: sqlite3_bind_int64(stmt, column, cell.integer); break;
    // A Decimal is bound by its double, so the caller must first have replaced cell.real with the
    // one from WideDecimals::store.
    case DbfCell::Real: case DbfCell::Decimal: sqlite3_bind_double(stmt, column, cell.real); break;
    case DbfCell::Text:
        sqlite3_bind_text(stmt, column, cell.text.data(), int(cell.text.size()), lifetime);
        break;
    case DbfCell::Blob:
        sqlite3_bind_blob(stmt, column, cell.blob.constData(), int(cell.blob.size()), lifetime);
        break;
    }
}

// Compares a cell decoded from the file with the loaded value. encodeUpdates relies on it to
// decide which fields a statement really changed.
bool sameValue(const DbfCell &cell, sqlite3_value *value)
{
    const int type = sqlite3_value_type(value);
    switch (cell.kind) {
    case DbfCell::Null: return type == SQLITE_NULL;
    case DbfCell::Integer:
        // A numeric column may hold a whole number as an integer or as a float, so 5 and 5.0 count
        // as the same.
        return (type == SQLITE_INTEGER && sqlite3_value_int64(value) == cell.integer)
               || (type == SQLITE_FLOAT && sqlite3_value_double(value) == double(cell.integer));
    case DbfCell::Real: case DbfCell::Decimal:
        return (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
               && sqlite3_value_double(value) == cell.real;
    case DbfCell::Text:
        // Bytes are compared, not collation order: a change of letter case alone is still a change
        // to be written.
        return type == SQLITE_TEXT && size_t(sqlite3_value_bytes(value)) == cell.text.size()
               && std::memcmp(sqlite3_value_text(value), cell.text.data(), cell.text.size()) == 0;
    case DbfCell::Blob:
        return type == SQLITE_BLOB && sqlite3_value_bytes(value) == cell.blob.size()
               && std::memcmp(sqlite3_value_blob(value), cell.blob.constData(),
                              size_t(cell.blob.size())) == 0;
    }
    return false;
}

QVariant plainValue(sqlite3_value *value, const WideDecimals *wide = nullptr)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER: return qlonglong(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
        if (wide) {
            // A recorded double is given back as text, because a number could not carry the
            // digits. encodeNumber accepts such text and keeps them.
            if (const std::string *text = wide->textOf(sqlite3_value_double(value)))
                return QString::fromLatin1(*text);
        }
        return sqlite3_value_double(value);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(value)),
                                 sqlite3_value_bytes(value));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_value_blob(value)),
                          sqlite3_value_bytes(value));
    default: return QVariant();
    }
}

// A result column value typed by the DBF type of its column; a wide N or F value
// of a column passed through unchanged as its exact text.
QVariant typedValue(sqlite3_stmt *stmt, int column, char dbfType,
                    const WideDecimals *wide = nullptr)
{
    // Where the storage does not suit the DBF type, the switch is left and the value is returned
    // as stored.
    sqlite3_value *value = sqlite3_column_value(stmt, column);
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_NULL)
        return QVariant();
    switch (dbfType) {
    case 'D':
        if (type == SQLITE_TEXT) {
            const QDate date = storedDate(
                reinterpret_cast<const char *>(sqlite3_value_text(value)), sqlite3_value_bytes(value));
            // Date text that does not parse gives null, not the raw text.
            return date.isValid() ? QVariant(date) : QVariant();
        }
        break;
    case 'T':
        if (type == SQLITE_TEXT) {
            const QDateTime stamp = storedTimestamp(
                reinterpret_cast<const char *>(sqlite3_value_text(value)), sqlite3_value_bytes(value));
            return stamp.isValid() ? QVariant(stamp) : QVariant();
        }
        break;
    case 'L':
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            return sqlite3_value_double(value) != 0;
        break;
    case 'I':
        if (type == SQLITE_INTEGER)
            return int(sqlite3_value_int64(value));
        break;
    case 'N': case 'F':
        return plainValue(value, wide);
    case 0:
        // An expression: dates and datetimes are held as ISO text here, so a computed
        // date (MAX(d), d + 1, NVL(d1, d2)) is known by its form.
        if (type == SQLITE_TEXT) {
            const int bytes = sqlite3_value_bytes(value);
            const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(value));
            // The length and the dashes are a cheap first test, and the parsers decide. Text that
            // looks like "2024-99-99" fails there and stays text.
            if ((bytes == 10 || bytes == 19) && p[4] == '-' && p[7] == '-') {
                if (bytes == 10) {
                    const QDate date = storedDate(p, bytes);
                    if (date.isValid())
                        return date;
                } else if (const QDateTime stamp = storedTimestamp(p, bytes); stamp.isValid()) {
                    return stamp;
                }
            }
        }
        break;
    default:
        break;
    }
    // No wide lookup here: a computed number stays a double even if its bits equal those of a
    // recorded wide value.
    return plainValue(value);
}

// The name of a result column without the collation the translator wraps function
// results in: "(UPPER(x) COLLATE RUSSIAN)" reads "UPPER(x)".
QString plainColumnName(QString name)
{
    static const QString wrap = QStringLiteral(" COLLATE RUSSIAN)");
    // Each turn removes one wrapper. In "(UPPER(x) COLLATE RUSSIAN)" the collation starts at 9;
    // going back, the pair around x is skipped by depth, and the bracket at 0 is the wrapper's
    // own.
    for (qsizetype end = name.indexOf(wrap); end >= 0; end = name.indexOf(wrap)) {
        int depth = 0;
        qsizetype open = -1;
        for (qsizetype i = end - 1; i >= 0; --i) {
            if (name.at(i) == QLatin1Char(')')) {
                ++depth;
            } else if (name.at(i) == QLatin1Char('(')) {
                if (depth == 0) {
                    open = i;
                    break;
                }
                --depth;
            }
        }
        // No opening bracket matches. Leaving the loop is necessary, as the same place would be
        // found again without end.
        if (open < 0)
            break;
        // The tail is removed first, since taking out the earlier bracket would shift its
        // position.
        name.remove(end, wrap.size());
        name.remove(open, 1);
    }
    // Collations without a wrapping bracket after them are cut here.
    return name.replace(QLatin1String(" COLLATE RUSSIAN"), QString());
}

// A table column is typed by its DBF letter and a computed one by its value: date and datetime
// first, then the SQLite storage class.
int adoTypeOfColumn(char dbfType, int storage, const QVariant &value = QVariant())
{
    if (!dbfType && value.typeId() == QMetaType::QDate)
        return adDBDate;
    if (!dbfType && value.typeId() == QMetaType::QDateTime)
        return adDBTimeStamp;
    if (dbfType) {
        DbfField field;
        // W is the shared letter for the binary memo types, so one of them, G, stands in for it.
        // The Visual FoxPro flag is passed as true because the letter B reaches here just for
        // doubles.
        field.type = dbfType == 'W' ? 'G' : dbfType;
        return dbfAdoType(field, true);
    }
    switch (storage) {
    case SQLITE_INTEGER: case SQLITE_FLOAT: return adNumeric;
    case SQLITE_BLOB: return adLongVarBinary;
    default: return adChar;
    }
}

// The tables a statement names (after FROM, JOIN, INTO, UPDATE), for messages.
QStringList statementTables(const QString &sql)
{
    // Takes the one name right after the keyword, so "FROM a, b" yields a alone.
    // refuseQuotedFieldNames uses this list too, next to the tables the authorizer saw.
    static const QRegularExpression pattern(
        QStringLiteral("\\b(?:FROM|JOIN|INTO|UPDATE)\\s+(\"[^\"]+\"|[\\w]+)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QStringList names;
    for (auto it = pattern.globalMatch(sql); it.hasNext();) {
        QString name = it.next().captured(1);
        if (name.startsWith(QLatin1Char('"')))
            name = name.mid(1, name.size() - 2);
        // SELECT following one of the keywords is not a table. Names that differ in case alone are
        // listed once.
        if (name.compare(QLatin1String("SELECT"), Qt::CaseInsensitive) != 0
            && !names.contains(name, Qt::CaseInsensitive))
            names << name;
    }
    return names;
}

// An SQLite error in Russian, naming the statement's function, field or tables: no
// English text of the engine reaches the operator.
QString describeSqliteError(const QString &message, int code, const QStringList &tables)
{
    // Empty without tables, otherwise a bracketed list in the singular or plural, put after
    // messages that ask for it.
    const QString where = tables.isEmpty()
                              ? QString()
                              : (tables.size() == 1 ? QStringLiteral(" (таблица %1)")
                                                    : QStringLiteral(" (таблицы %1)"))
                                    .arg(tables.join(QLatin1String(", ")));
    struct Pattern {
        const char *regex;
        const char *text;  // %1 the first captured part
        // Set where naming the tables helps to find the error; left off where the message already
        // names the object or has nothing to do with a table.
        bool withTables;
    };
    // Tried from top to bottom and the first match wins, so a broad pattern must stand below a
    // narrower one that it would also match.
    static const Pattern patterns[] = {
        {"^no such function: (.+)$", "Не поддерживается в запросах к таблицам DBF: функция %1()",
         false},
        {"^wrong number of arguments to function (\\w+)\\(\\)",
         "Неверное число аргументов функции %1()", false},
        {"^no such column: (.+)$", "Неизвестное поле %1", true},
        {"^ambiguous column name: (.+)$",
         "Поле %1 есть в нескольких таблицах запроса: укажите таблицу", true},
        {"^no such table: (?:main\\.)?(.+)$", "Не найдена таблица %1", false},
        {"^near \"(.*)\": syntax error$",
         "Синтаксическая ошибка или конструкция, не поддерживаемая в запросах к таблицам DBF, "
         "рядом с \"%1\"", true},
        {"^(incomplete input)$", "Запрос оборван: не хватает его окончания", true},
        {"^unrecognized token: (.+)$", "Непонятный знак в запросе: %1", true},
        {"not authorized",
         "Не поддерживается в запросах к таблицам DBF: оператор, меняющий структуру данных",
         false},
        {"^misuse of aggregate(?: function)?:? (\\w+)\\(\\)",
         "Итоговая функция %1() стоит там, где она недопустима", true},
        {"^aggregate functions are not allowed in the GROUP BY clause",
         "Итоговые функции недопустимы в GROUP BY", true},
        {"^a GROUP BY clause is required before HAVING", "HAVING без GROUP BY", true},
        {"do not have the same number of result columns",
         "Части объединения (UNION) дают разное число столбцов", true},
        {"^(\\d+)\\w* (?:ORDER|GROUP) BY term out of range",
         "Номер столбца в ORDER BY или GROUP BY (%1-й) больше числа столбцов", true},
        {"ORDER BY term does not match any column in the result set",
         "В запросе с UNION порядок задаётся столбцами результата или их номерами", true},
        {"^sub-select returns (\\d+) columns",
         "Вложенный запрос даёт %1 столбца(ов), а нужен один", true},
        {"^row value misused", "Неверное использование списка значений в скобках", true},
        {"^integer overflow", "Переполнение целого числа", true},
        {"too big", "Слишком длинное значение", true},
        {"^interrupted", "Запрос прерван", true},
        {"out of memory", "Недостаточно памяти для выполнения запроса", true},
        {"datatype mismatch", "Значение не подходит по типу", true},
        {"^too many", "Запрос слишком сложен", true},
        {"^(?:duplicate column name|table \\S+ has \\d+ columns but)",
         "Число или имена полей не согласуются с таблицей", true},
        {"^(\\d+) values for (\\d+) columns", "Число значений не равно числу полей", true},
    };
    for (const Pattern &p : patterns) {
        const QRegularExpression regex(QString::fromLatin1(p.regex));
        const auto match = regex.match(message);
        if (!match.hasMatch())
            continue;
        QString text = QString::fromUtf8(p.text);
        // Some texts have no place for a captured part, and arg on those would make Qt print a
        // warning.
        if (text.contains(QLatin1String("%1")))
            text = text.arg(match.captured(1));
        return p.withTables ? text + where : text;
    }
    // Texts of our own functions are Russian already.
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    if (cyrillic.match(message).hasMatch())
        return message + where;
    // What no pattern knows is reported by its code, with the English text left out.
    return QStringLiteral("Ошибка выполнения запроса к таблицам DBF%1 (код %2)").arg(where).arg(code);
}

}  // namespace

namespace {

// Rows of a prepared SELECT, stepped as they are read; the connection has
// already counted them and found their types (Impl::surveyRows).
class DbfStream final : public Recordset {
public:
    struct Survey {
        // Points into the connection's Impl; the stream's m_owner keeps that alive.
        const WideDecimals *wide = nullptr;
        // DBF type letter per column, 0 for an expression. It has the same length and order as
        // names and types.
        QVector<char> dbfTypes;
        QStringList names;
        QVector<int> types;
        int count = 0;
    };

    DbfStream(std::shared_ptr<void> owner, SqliteStatement stmt, Survey survey,
              std::function<QString()> error)
        : m_owner(std::move(owner)), m_stmt(std::move(stmt)), m_survey(std::move(survey)),
          m_error(std::move(error))
    {
        // The first row is fetched at once, so value() and eof() are right before moveNext is
        // called. The destructor does not run when a constructor throws, hence the explicit close.
        try {
            step();
        } catch (...) {
            close();
            throw;
        }
    }
    ~DbfStream() override { close(); }

    int fieldCount() const override { return int(m_survey.names.size()); }
    QString fieldName(int index) const override { return m_survey.names.at(index); }
    int fieldType(int index) const override { return m_survey.types.at(index); }
    QVariant value(int index) const override
    {
        // Past the end or outside the columns the answer is an empty value, not an error.
        if (m_eof || index < 0 || index >= m_survey.names.size())
            return QVariant();
        // Decoded from the statement's current row on each call; nothing is kept, so a value must
        // be read before moveNext.
        return typedValue(m_stmt.get(), index, m_survey.dbfTypes[index], m_survey.wide);
    }
    using Recordset::value;
    bool eof() const override { return m_eof; }
    void moveNext() override
    {
        // A finished statement must not be stepped again: SQLite would start it over from the
        // first row.
        if (!m_eof)
            step();
    }
    void close() override
    {
        m_stmt.reset();
        m_eof = true;
    }
    // Counted before the first row was handed out, so it is known without reading to the end.
    int recordCount() const override { return m_survey.count; }

private:
    void step()
    {
        // Stepped without the clock of Impl::userStep, so the command time-out covers the survey
        // before the stream but not the reading of its rows.
        const int rc = sqlite3_step(m_stmt.get());
        // Set before the throw, so a stream that failed reads as ended.
        m_eof = rc != SQLITE_ROW;
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw AppError(Error::Provider, kSource, m_error());
    }

    // Declared before m_stmt, so it is destroyed after it: the statement is finalized while its
    // database is still held.
    std::shared_ptr<void> m_owner;  // the connection's database and loaded tables
    SqliteStatement m_stmt;
    Survey m_survey;
    std::function<QString()> m_error;
    bool m_eof = true;
};

}  // namespace

// Tables loaded from their files by every connection of the process.
static std::atomic<quint64> &tableLoads()
{
    static std::atomic<quint64> loads{0};
    return loads;
}

struct DbfFolderConnection::Impl {
    struct TableInfo {
        QString name;
        QString path;
        // Field names in file order, used to recognise a quoted text that is really a field.
        QStringList fields;
        // Size and time of the file as last loaded or written by this connection. A missing file
        // is noted as -1, and -2 forces a reload.
        qint64 size = 0;
        qint64 modified = 0;
    };
    struct Change {
        QString table;
        // The SQLite action code: SQLITE_INSERT, SQLITE_UPDATE or SQLITE_DELETE.
        int op = 0;
        qint64 rowid = 0;
    };

    QString folder;
    sqlite3 *db = nullptr;
    QHash<QString, TableInfo> tables;  // by lower-case name
    // True just while a user's statement is being prepared. The authorizer lets everything through
    // otherwise, so the connection's own CREATE, DROP and SAVEPOINT pass.
    bool collecting = false;
    // Lower-case names from the last prepare of a user's statement, matching the keys of tables.
    QSet<QString> used;
    QVector<Change> changes;
    QStringList warnings;
    QString statement;  // the translated statement being run, for messages
    int timeoutSeconds = 15;
    QElapsedTimer clock;  // runs while a statement's rows are computed
    // Added up by userStep and set back to zero at the start of a statement.
    qint64 elapsedBefore = 0;  // milliseconds spent in the statement's earlier steps
    bool timedOut = false;
    bool readOnly = false;
    // Shared by the connection's tables, so that one wide number has one double in them all.
    WideDecimals wide;
    QString deniedFunction;  // a function the statement may not call, met while preparing
    bool changesLost = false;  // a changed row could not be recorded (no memory)

    ~Impl() { closeDb(); }

    void closeDb()
    {
        // sqlite3_close_v2 puts off the real closing while statements are open, so a DbfStream can
        // still hold and finalize its own after this.
        if (db)
            sqlite3_close_v2(db);
        db = nullptr;
    }

    [[noreturn]] void raise(const QString &message) const
    {
        throw AppError(Error::Provider, kSource, message);
    }

    // Stops a statement that runs longer than the command time-out (not the loading
    // of tables, which takes as long as the files need).
    static int progress(void *self) noexcept
    {
        auto *impl = static_cast<Impl *>(self);
        // The clock is valid only inside userStep. With a limit of 15 the statement stops once the
        // earlier steps and the current one pass 15000 ms; a limit of zero or less means none.
        if (impl->clock.isValid() && impl->timeoutSeconds > 0
            && impl->elapsedBefore + impl->clock.elapsed()
                   > qint64(impl->timeoutSeconds) * 1000) {
            // The non-zero return makes the step fail as interrupted; the flag lets sqlError name
            // the time-out as the cause.
            impl->timedOut = true;
            return 1;
        }
        return 0;
    }

    // Times the step alone, so the work the caller does between rows does not use up the limit.
    int userStep(sqlite3_stmt *stmt)
    {
        clock.start();
        const int rc = sqlite3_step(stmt);
        elapsedBefore += clock.elapsed();
        clock.invalidate();
        return rc;
    }

    // The last SQLite error of the statement being run, in Russian.
    QString sqlError() const
    {
        // Checked first, as a denied function would otherwise be reported in SQLite's general
        // words about authorization.
        if (!deniedFunction.isEmpty())
            return QStringLiteral("Не поддерживается в запросах к таблицам DBF: функция %1()")
                .arg(deniedFunction);
        if (timedOut) {
            const QStringList names = statementTables(statement);
            return QStringLiteral("Запрос к таблицам %1 выполнялся дольше %2 с и прерван")
                .arg(names.join(QLatin1String(", ")))
                .arg(timeoutSeconds);
        }
        return describeSqliteError(QString::fromUtf8(sqlite3_errmsg(db)),
                                   sqlite3_extended_errcode(db), statementTables(statement));
    }

    void exec(const char *sql)
    {
        char *error = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            // The message belongs to SQLite: it is copied and freed before raise, which does not
            // return.
            const QString text = QString::fromUtf8(error ? error : "");
            sqlite3_free(error);
            raise(describeSqliteError(text, sqlite3_extended_errcode(db),
                                      statementTables(statement)));
        }
    }

    void exec(const QString &sql) { exec(sql.toUtf8().constData()); }

    SqliteStatement prepareInternal(const QString &sql)
    {
        sqlite3_stmt *stmt = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt, nullptr);
        // Takes ownership before the result is checked, so no path leaves the statement behind.
        SqliteStatement held(stmt);
        if (rc != SQLITE_OK)
            raise(sqlError());
        return held;
    }

    static int authorize(void *self, int action, const char *a1, const char *a2,
                         const char *dbName, const char *) noexcept
    {
        // Called from C code, through which an exception must not pass; failure to record a table
        // counts as a refusal.
        try {
            return authorizeAction(static_cast<Impl *>(self), action, a1, a2, dbName);
        } catch (...) {
            return SQLITE_DENY;
        }
    }

    static int authorizeAction(Impl *impl, int action, const char *a1, const char *a2,
                               const char *dbName)
    {
        if (!impl->collecting)
            return SQLITE_OK;
        switch (action) {
        case SQLITE_READ: case SQLITE_UPDATE: case SQLITE_INSERT: case SQLITE_DELETE:
            // A second barrier next to the check in run: even a statement classed as a SELECT
            // cannot change rows on a read-only connection.
            if (impl->readOnly && action != SQLITE_READ)
                return SQLITE_DENY;
            // Tables of the main database are collected; SQLite's own, with the prefix sqlite_,
            // have no file behind them.
            if (a1 && dbName && std::strcmp(dbName, "main") == 0
                && std::strncmp(a1, "sqlite_", 7) != 0)
                impl->used.insert(QString::fromUtf8(a1).toLower());
            // IGNORE on DELETE keeps the row-by-row delete, so the update hook sees each row.
            return action == SQLITE_DELETE ? SQLITE_IGNORE : SQLITE_OK;
        case SQLITE_FUNCTION:
            // For a function the name arrives in the second argument. One that is not on the list
            // of allowed functions is remembered for the message, then denied.
            if (isDbfSqlFunction(a2))
                return SQLITE_OK;
            impl->deniedFunction = QString::fromUtf8(a2 ? a2 : "").toUpper();
            return SQLITE_DENY;
        case SQLITE_SELECT: case SQLITE_RECURSIVE:
            return SQLITE_OK;
        default:
            return SQLITE_DENY;
        }
    }

    static void updateHook(void *self, int op, const char *dbName, const char *table,
                           sqlite3_int64 rowid) noexcept
    {
        auto *impl = static_cast<Impl *>(self);
        try {
            // The hook just notes the row, because SQLite forbids using the connection from inside
            // it. The values are read after the statement has finished.
            if (std::strcmp(dbName, "main") == 0)
                impl->changes.append(Change{QString::fromUtf8(table).toLower(), op, rowid});
        } catch (...) {
            // The exception cannot pass through SQLite, so the loss is flagged and stepChange
            // fails the statement. Otherwise a changed row would be missing from the file.
            impl->changesLost = true;
        }
    }

    static void signature(const QString &path, qint64 &size, qint64 &modified)
    {
        const QFileInfo info(path);
        // A missing file gives -1 for both, so its disappearance also counts as a change.
        size = info.exists() ? info.size() : -1;
        modified = info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1;
    }

    bool changedOnDisk(const TableInfo &info) const
    {
        qint64 size = 0, modified = 0;
        signature(info.path, size, modified);
        // A size of -2, set by markChangedTablesStale, equals no real size and no missing file, so
        // it forces a reload.
        return size != info.size || modified != info.modified;
    }

    void dropTable(const QString &name)
    {
        exec(QStringLiteral("DROP TABLE IF EXISTS main.%1").arg(quoteIdentifier(name)));
        tables.remove(name.toLower());
    }

    QString tableFilePath(const QString &name) const
    {
        const QString path = DbfFile::findTableFile(folder, name);
        if (path.isEmpty()) {
            raise(QStringLiteral("Не найдена таблица %1: в каталоге %2 нет файла %1.dbf")
                      .arg(name, QDir::toNativeSeparators(folder)));
        }
        return path;
    }

    void noteWarning(const QString &warning)
    {
        // A warning is listed once until takeWarnings empties the list, even if its table is
        // loaded again.
        if (!warning.isEmpty() && !warnings.contains(warning))
            warnings.append(warning);
    }

    // How a table's records go into its loaded copy: many rows to a statement (one
    // cursor and one step for them all), the last few one by one.
    struct RowInserts {
        QString table;    // quoted
        QString columns;  // rowid and the quoted field names
        int perRow = 0;   // parameters of a row: its rowid and its fields
        int batchRows = 1;
        SqliteStatement one;
        SqliteStatement many;  // batchRows rows, when more than one fit a statement
    };

    SqliteStatement prepareInsert(const RowInserts &inserts, int rows)
    {
        // With two fields and two rows the text ends in VALUES (?, ?, ?), (?, ?, ?): the rowid
        // first, then the fields.
        const QString row = QLatin1Char('(')
                            + QStringList(inserts.perRow, QStringLiteral("?")).join(QLatin1String(", "))
                            + QLatin1Char(')');
        return prepareInternal(QStringLiteral("INSERT INTO main.%1 (%2) VALUES %3")
                                   .arg(inserts.table, inserts.columns,
                                        QStringList(rows, row).join(QLatin1String(", "))));
    }

    // Creates the table of a file's fields; the field names go into info.
    RowInserts createTable(const QString &name, DbfFile &file, TableInfo &info)
    {
        QStringList columns;
        QStringList names;
        for (const DbfField &field : file.fields()) {
            // Collected in file order, the same order as the table's columns; the code that reads
            // rows back matches fields by position.
            info.fields << field.name;
            columns << quoteIdentifier(field.name) + QLatin1Char(' ')
                           + declaredType(field, file.isVisualFoxPro());
            names << quoteIdentifier(field.name);
        }
        // SQLite has no tables without columns, so this is reported before the statement is built.
        if (columns.isEmpty())
            raise(QStringLiteral("Таблица %1 не содержит полей").arg(info.path));
        exec(QStringLiteral("CREATE TABLE main.%1 (%2)")
                 .arg(quoteIdentifier(name), columns.join(QLatin1String(", "))));
        RowInserts inserts;
        inserts.table = quoteIdentifier(name);
        inserts.columns = QStringLiteral("rowid, ") + names.join(QLatin1String(", "));
        inserts.perRow = int(names.size()) + 1;
        // As many rows as the limit on parameters allows, between 1 and 64. A limit of 999 with 20
        // fields, so 21 parameters a row, gives 47.
        inserts.batchRows =
            std::clamp(sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1) / inserts.perRow, 1, 64);
        inserts.one = prepareInsert(inserts, 1);
        return inserts;
    }

    void stepInsert(sqlite3_stmt *stmt)
    {
        if (sqlite3_step(stmt) != SQLITE_DONE)
            raise(sqlError());
        // Makes the statement ready for the next row. The old bindings remain and bindRow
        // overwrites them.
        sqlite3_reset(stmt);
    }

    // Binds one row from parameter first + 1 on. A bound cell stays valid until its
    // row is stepped.
    static void bindRow(sqlite3_stmt *stmt, int first, qint64 rowid, const DbfCell *cells,
                        int fieldCount)
    {
        // Parameters count from 1. With 3 per row, the second row has first = 3: its rowid is
        // parameter 4 and its fields are 5 and 6.
        sqlite3_bind_int64(stmt, first + 1, rowid);
        for (int i = 0; i < fieldCount; ++i)
            bindCell(stmt, first + i + 2, cells[i], SQLITE_STATIC);
    }

    // Inserts the records that are not deleted, keeping the record number as rowid.
    // Takes the statements, so they are finalized when it returns or throws.
    void insertRecords(RowInserts inserts, DbfFile &file)
    {
        if (inserts.batchRows > 1)
            inserts.many = prepareInsert(inserts, inserts.batchRows);
        const int fieldCount = inserts.perRow - 1;
        // Sized once and not resized, because the batch statement keeps pointers into these cells
        // until it is stepped.
        std::vector<DbfCell> cells(size_t(inserts.batchRows) * size_t(fieldCount));
        std::vector<qint64> rowids(static_cast<size_t>(inserts.batchRows));
        int pending = 0;  // rows bound to the batch statement
        const quint32 count = file.recordCount();
        for (quint32 record = 0; record < count; ++record) {
            const char *rec = file.recordData(record);
            // Records marked as deleted are not loaded, so the rowids of a loaded table can have
            // gaps.
            if (rec[0] == '*')
                continue;
            DbfCell *rowCells = cells.data() + size_t(pending) * size_t(fieldCount);
            // Rowids start at 1 and records at 0; encodeUpdates and collectDeletes take the 1 off
            // again.
            rowids[size_t(pending)] = qint64(record) + 1;
            for (int i = 0; i < fieldCount; ++i) {
                file.decodeCell(rec, i, rowCells[i]);
                // The double is replaced before binding, so the table holds the one by which the
                // exact text can be found again.
                if (rowCells[i].kind == DbfCell::Decimal)
                    rowCells[i].real = wide.store(rowCells[i].text, rowCells[i].real);
            }
            // When no batch statement exists pending stays 0, and the first place is reused for
            // each record.
            if (!inserts.many) {
                bindRow(inserts.one.get(), 0, rowids[0], rowCells, fieldCount);
                stepInsert(inserts.one.get());
            } else {
                bindRow(inserts.many.get(), pending * inserts.perRow, rowids[size_t(pending)],
                        rowCells, fieldCount);
                if (++pending == inserts.batchRows) {
                    stepInsert(inserts.many.get());
                    pending = 0;
                }
            }
        }
        // The rows left over were bound to a batch that will not be stepped. Their cells are still
        // in place and are bound again, one row at a time.
        for (int k = 0; k < pending; ++k) {
            bindRow(inserts.one.get(), 0, rowids[size_t(k)],
                    cells.data() + size_t(k) * size_t(fieldCount), fieldCount);
            stepInsert(inserts.one.get());
        }
    }

    void loadTable(const QString &name)
    {
        TableInfo info;
        info.name = name;
        info.path = tableFilePath(name);
        // Noted before the file is read: a change made during loading then shows as a difference
        // and leads to a reload on next use.
        signature(info.path, info.size, info.modified);
        DbfFile file;
        file.openForReading(info.path);
        noteWarning(file.warning());
        // The old copy goes only after the file has been opened, so a file that cannot be opened
        // leaves the loaded table in place.
        dropTable(name);
        RowInserts inserts = createTable(name, file, info);
        // One savepoint around the inserts, so that they are not each a transaction of their own.
        exec("SAVEPOINT dbf_load");
        try {
            insertRecords(std::move(inserts), file);
            exec("RELEASE dbf_load");
        } catch (...) {
            // Called directly, as exec could throw and hide the error being handled.
            sqlite3_exec(db, "ROLLBACK TO dbf_load; RELEASE dbf_load", nullptr, nullptr, nullptr);
            try {
                // CREATE TABLE ran before the savepoint, so the rollback leaves an empty table. It
                // must go, or the next statement would find it and read no rows.
                dropTable(name);
            } catch (...) {
            }
            throw;
        }
        // Registered after full success, so an entry in tables stands for a completely loaded
        // copy.
        tables.insert(name.toLower(), info);
        tableLoads().fetch_add(1, std::memory_order_relaxed);
    }

    // The table a failed prepare found missing ("no such table: X"), loaded from its
    // file once a statement; any other failure is raised.
    void loadMissingTable(QSet<QString> &loaded)
    {
        // The table name is taken out of SQLite's message text, so this depends on its wording.
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        static const QString noTable = QStringLiteral("no such table: ");
        if (!message.startsWith(noTable))
            raise(sqlError());
        QString name = message.mid(noTable.size());
        if (name.startsWith(QLatin1String("main."), Qt::CaseInsensitive))
            name = name.mid(5);
        // Missing again after it was loaded, or qualified with another database: loading cannot
        // help, and the error is raised instead of trying without end.
        if (loaded.contains(name.toLower()) || name.contains(QLatin1Char('.')))
            raise(sqlError());
        loaded.insert(name.toLower());
        loadTable(name);
    }

    // Tables the prepared statement uses whose files changed since they were loaded
    // (not those loaded for this statement).
    QStringList staleTables(const QSet<QString> &loaded) const
    {
        QStringList names;
        for (const QString &name : std::as_const(used)) {
            const auto it = tables.constFind(name);
            // Leaving out tables loaded for this statement lets prepareUser finish even while
            // another program keeps writing to a file.
            if (it != tables.constEnd() && !loaded.contains(name) && changedOnDisk(*it))
                names << it->name;
        }
        return names;
    }

    // Prepares a translated statement, loading (or reloading) the tables it uses.
    SqliteStatement prepareUser(const QString &sql)
    {
        const QByteArray utf8 = sql.toUtf8();
        QSet<QString> loaded;
        // One missing table comes to light per attempt: a join of two unloaded tables fails on the
        // first, then on the second, and is prepared on the third attempt. The limit ends a
        // statement with too many.
        for (int attempt = 0; attempt < 256; ++attempt) {
            sqlite3_stmt *prepared = nullptr;
            const char *tail = nullptr;
            // Cleared on each attempt, so the list describes the prepare that succeeded.
            used.clear();
            deniedFunction.clear();
            collecting = true;
            const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &prepared, &tail);
            collecting = false;
            SqliteStatement stmt(prepared);
            if (rc != SQLITE_OK) {
                loadMissingTable(loaded);
                continue;
            }
            // SQLite reports success but gives no statement for text that is empty or holds just
            // comments.
            if (!stmt)
                raise(QStringLiteral("Пустой запрос"));
            const QStringList stale = staleTables(loaded);
            if (stale.isEmpty())
                return stmt;
            // Released before the reload, which drops and recreates its tables; the next attempt
            // prepares it against the new copies.
            stmt.reset();
            for (const QString &name : stale) {
                loaded.insert(name.toLower());
                loadTable(name);
            }
        }
        raise(QStringLiteral("Слишком много таблиц в запросе"));
    }

    // "ORDER" or [ORDER] is a text constant in FoxPro; where it is the name of a field
    // of the statement's tables the operator surely meant the field: refused, not
    // silently compared as text.
    void refuseQuotedFieldNames(const QVector<FoxQuotedText> &texts) const
    {
        // Needs the state prepareUser leaves in used and tables, and statement set by the caller,
        // so it must run after them.
        QSet<QString> names = used;
        for (const QString &name : statementTables(statement))
            names.insert(name.toLower());
        for (const FoxQuotedText &quoted : texts) {
            for (const QString &name : std::as_const(names)) {
                const auto it = tables.constFind(name);
                if (it == tables.constEnd())
                    continue;
                for (const QString &field : it->fields) {
                    // Spaces around the quoted text and letter case are ignored, as in field
                    // names.
                    if (field.compare(quoted.text.trimmed(), Qt::CaseInsensitive) == 0) {
                        raise(QStringLiteral("%1 в запросе — текст, а не поле %2 таблицы %3: "
                                             "поле пишите без кавычек (%2 или %3.%2), "
                                             "текст — в апострофах")
                                  .arg(quoted.original, field, it->name));
                    }
                }
            }
        }
    }

    void bindParams(sqlite3_stmt *stmt, const QVariantList &params)
    {
        const int count = sqlite3_bind_parameter_count(stmt);
        // Parameters are matched by position. A shortfall is refused here because SQLite would
        // treat an unbound parameter as NULL and give a wrong result without an error.
        if (count != params.size()) {
            raise(QStringLiteral("Число параметров запроса (%1) не совпадает с числом "
                                 "переданных значений (%2)").arg(count).arg(params.size()));
        }
        for (int i = 0; i < count; ++i) {
            const QVariant &v = params.at(i);
            const int column = i + 1;
            if (isNullValue(v)) {
                sqlite3_bind_null(stmt, column);
                continue;
            }
            switch (v.typeId()) {
            case QMetaType::Bool: sqlite3_bind_int(stmt, column, v.toBool() ? 1 : 0); break;
            case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
            case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort:
            case QMetaType::Char: case QMetaType::UChar: case QMetaType::SChar:
                sqlite3_bind_int64(stmt, column, v.toLongLong());
                break;
            case QMetaType::Double: case QMetaType::Float:
                sqlite3_bind_double(stmt, column, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = v.toByteArray();
                // Copied by SQLite, since bytes ends with this case while the statement runs
                // later.
                sqlite3_bind_blob(stmt, column, bytes.constData(), int(bytes.size()),
                                  SQLITE_TRANSIENT);
                break;
            }
            // Dates are bound in the ISO form the loaded tables hold, so comparing them as text
            // gives date order. Fractions of a second are dropped.
            default: {
                QString text;
                if (v.typeId() == QMetaType::QDate)
                    text = v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
                else if (v.typeId() == QMetaType::QDateTime)
                    text = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                else
                    text = v.toString();
                const QByteArray utf8 = text.toUtf8();
                sqlite3_bind_text(stmt, column, utf8.constData(), int(utf8.size()),
                                  SQLITE_TRANSIENT);
            }
            }
        }
    }

    std::unique_ptr<MemoryRecordset> readRows(sqlite3_stmt *stmt)
    {
        const int count = sqlite3_column_count(stmt);
        QVector<char> dbfTypes(count);
        QVector<MemoryRecordset::Column> columns(count);
        for (int i = 0; i < count; ++i) {
            dbfTypes[i] = dbfTypeOf(sqlite3_column_decltype(stmt, i));
            columns[i].name = plainColumnName(QString::fromUtf8(sqlite3_column_name(stmt, i)));
            // -1 means not known yet: a table column gets its type at the first row, an expression
            // at its first value that is not null.
            columns[i].type = -1;
        }
        QVector<QVector<QVariant>> rows;
        int rc = SQLITE_ROW;
        // The rows are copied into memory, so the recordset no longer depends on the statement or
        // on later changes.
        while ((rc = userStep(stmt)) == SQLITE_ROW) {
            QVector<QVariant> row(count);
            for (int i = 0; i < count; ++i) {
                row[i] = typedValue(stmt, i, dbfTypes[i], &wide);
                if (columns[i].type < 0 && (dbfTypes[i] || !isNullValue(row[i])))
                    columns[i].type =
                        adoTypeOfColumn(dbfTypes[i], sqlite3_column_type(stmt, i), row[i]);
            }
            rows.append(std::move(row));
        }
        if (rc != SQLITE_DONE)
            raise(sqlError());
        // Columns still unknown had no rows or just nulls. The DBF type decides if there is one;
        // otherwise they count as text.
        for (int i = 0; i < count; ++i) {
            if (columns[i].type < 0)
                columns[i].type = adoTypeOfColumn(dbfTypes[i], SQLITE_TEXT);
        }
        return std::make_unique<MemoryRecordset>(std::move(columns), std::move(rows));
    }

    // The number of rows of a prepared SELECT by SELECT count(*) over its text and
    // parameters; false (nothing run) when the text cannot be wrapped so.
    bool countRows(sqlite3_stmt *stmt, const QVariantList &params, int &count)
    {
        const char *text = sqlite3_sql(stmt);
        if (!text)
            return false;
        // The line break before the bracket keeps a trailing "--" comment in the statement from
        // swallowing it.
        const QByteArray sql = QByteArray("SELECT count(*) FROM (") + text + "\n)";
        sqlite3_stmt *prepared = nullptr;
        const int prepareRc =
            sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &prepared, nullptr);
        SqliteStatement counter(prepared);
        // Not an error: a text that cannot stand in brackets makes the caller count by stepping
        // through the rows.
        if (prepareRc != SQLITE_OK || !counter)
            return false;
        // A different number of parameters would make bindParams raise an error, where falling
        // back to stepping still works.
        if (sqlite3_bind_parameter_count(counter.get()) != sqlite3_bind_parameter_count(stmt))
            return false;
        bindParams(counter.get(), params);
        // Errors are raised from here on, since the count has started to run. Its time counts
        // towards the statement's limit.
        if (userStep(counter.get()) != SQLITE_ROW)
            raise(sqlError());
        count = sqlite3_column_int(counter.get(), 0);
        return true;
    }

    // What readRows learns of a statement's rows (names, types, their number)
    // without keeping them; the statement is reset afterwards, ready to be read.
    DbfStream::Survey surveyRows(sqlite3_stmt *stmt, const QVariantList &params)
    {
        DbfStream::Survey survey;
        // The address of the connection's own table of wide values, not a copy; the stream looks
        // values up in it later.
        survey.wide = &wide;
        const int count = sqlite3_column_count(stmt);
        survey.dbfTypes.resize(count);
        survey.types.fill(-1, count);
        int unknown = 0;
        for (int i = 0; i < count; ++i) {
            survey.dbfTypes[i] = dbfTypeOf(sqlite3_column_decltype(stmt, i));
            survey.names.append(plainColumnName(QString::fromUtf8(sqlite3_column_name(stmt, i))));
            // The DBF type is enough for a table column, so the storage class passed here has no
            // effect.
            if (survey.dbfTypes[i])
                survey.types[i] = adoTypeOfColumn(survey.dbfTypes[i], SQLITE_TEXT);
            else
                ++unknown;
        }
        // Every column a table's: the number of rows is all there is to learn, and a
        // count over the statement finds it without making its rows (a table's own
        // count at once). A statement the wrapper does not take is stepped through.
        if (unknown == 0 && countRows(stmt, params, survey.count))
            return survey;
        int rc = SQLITE_ROW;
        while ((rc = userStep(stmt)) == SQLITE_ROW) {
            ++survey.count;
            // Once the last unknown type is found the columns are no longer looked at, and the
            // loop just counts.
            for (int i = 0; unknown > 0 && i < count; ++i) {
                const int storage = sqlite3_column_type(stmt, i);
                if (survey.types[i] < 0 && storage != SQLITE_NULL) {
                    survey.types[i] = adoTypeOfColumn(0, storage, typedValue(stmt, i, 0));
                    --unknown;
                }
            }
        }
        if (rc != SQLITE_DONE)
            raise(sqlError());
        for (int &type : survey.types)
            if (type < 0)
                type = adoTypeOfColumn(0, SQLITE_TEXT);
        // Going back to the start keeps the bound parameters, so DbfStream can run the statement
        // again without binding.
        sqlite3_reset(stmt);
        return survey;
    }

    // What a changing statement did to one table, encoded for its file.
    struct PendingWrites {
        // Points into the tables hash, so no table may be added or removed while pending writes
        // exist.
        TableInfo *info = nullptr;
        std::unique_ptr<DbfFile> file;
        // Zero-based record number and the complete new record.
        QVector<QPair<quint32, QByteArray>> updates;
        QVector<quint32> deletes;
        // Runs parallel to inserts: the temporary rowid SQLite gave the row whose record stands at
        // the same place.
        QVector<qint64> insertedRowids;
        QVector<QByteArray> inserts;
    };

    struct ChangedRows {
        // A row may be in several sets, and the encoders settle it: inserted then updated is an
        // insert with the final values, inserted then deleted is nothing, updated then deleted is
        // a deletion.
        QSet<qint64> inserted, updated, deleted;
    };

    static ChangedRows changedRows(const QVector<Change> &tableChanges)
    {
        ChangedRows rows;
        for (const Change &change : tableChanges) {
            if (change.op == SQLITE_INSERT)
                rows.inserted.insert(change.rowid);
            else if (change.op == SQLITE_UPDATE)
                rows.updated.insert(change.rowid);
            else if (change.op == SQLITE_DELETE)
                rows.deleted.insert(change.rowid);
        }
        return rows;
    }

    static QList<qint64> sorted(const QSet<qint64> &rowids)
    {
        QList<qint64> list = rowids.values();
        std::sort(list.begin(), list.end());
        return list;
    }

    // The loaded row rowid through select (SELECT * ... WHERE rowid = ?); false when
    // there is none. The values stay valid until select is used again.
    static bool readLoadedRow(sqlite3_stmt *select, qint64 rowid, int fieldCount,
                              QVector<sqlite3_value *> &row)
    {
        // The reset ends the previous row, so values taken from it must have been used by now.
        sqlite3_reset(select);
        sqlite3_bind_int64(select, 1, rowid);
        if (sqlite3_step(select) != SQLITE_ROW)
            return false;
        row.resize(fieldCount);
        for (int i = 0; i < fieldCount; ++i)
            row[i] = sqlite3_column_value(select, i);
        return true;
    }

    // Records whose loaded row now differs from the file, with the changed fields set.
    static void encodeUpdates(PendingWrites &p, const ChangedRows &rows, sqlite3_stmt *select,
                              WideDecimals &wide)
    {
        DbfFile &file = *p.file;
        const int fieldCount = int(file.fields().size());
        QVector<sqlite3_value *> row;
        DbfCell cell;
        // Record order makes the writes go forward through the file and does not depend on the
        // hash order of the set.
        for (qint64 rowid : sorted(rows.updated)) {
            // Inserted rows are encoded by encodeInserts with their final values, and deleted ones
            // need no new contents.
            if (rows.inserted.contains(rowid) || rows.deleted.contains(rowid))
                continue;
            if (rowid < 1 || quint64(rowid) > file.recordCount()
                || !readLoadedRow(select, rowid, fieldCount, row))
                continue;
            // Reverses the numbering of insertRecords: rowid 1 is record 0.
            const quint32 record = quint32(rowid - 1);
            const char *rec = file.recordData(record);
            QVector<QVariant> values(fieldCount);
            QVector<bool> set(fieldCount, false);
            bool any = false;
            for (int i = 0; i < fieldCount; ++i) {
                file.decodeCell(rec, i, cell);
                if (cell.kind == DbfCell::Decimal)
                    cell.real = wide.store(cell.text, cell.real);
                if (!sameValue(cell, row[i])) {
                    // Fields that did not change are left unset, and encodeRecord keeps their
                    // bytes from rec, including contents it could not write itself, such as memo
                    // pointers.
                    set[i] = true;
                    values[i] = plainValue(row[i], &wide);
                    any = true;
                }
            }
            // An UPDATE that sets the values already there writes nothing to the file.
            if (any)
                p.updates.append({record, file.encodeRecord(values, set, rec)});
        }
    }

    static void encodeInserts(PendingWrites &p, const ChangedRows &rows, sqlite3_stmt *select,
                              const WideDecimals &wide)
    {
        DbfFile &file = *p.file;
        const int fieldCount = int(file.fields().size());
        QVector<sqlite3_value *> row;
        for (qint64 rowid : sorted(rows.inserted)) {
            // A row inserted and deleted by the same statement does not reach the file.
            if (rows.deleted.contains(rowid) || !readLoadedRow(select, rowid, fieldCount, row))
                continue;
            QVector<QVariant> values(fieldCount);
            for (int i = 0; i < fieldCount; ++i)
                values[i] = plainValue(row[i], &wide);
            // No base record is given, so the encoding starts from a blank one and sets each
            // field, nulls included.
            p.inserts.append(file.encodeRecord(values, QVector<bool>(fieldCount, true)));
            p.insertedRowids.append(rowid);
        }
    }

    static void collectDeletes(PendingWrites &p, const ChangedRows &rows)
    {
        for (qint64 rowid : std::as_const(rows.deleted)) {
            // Rows inserted by this statement have no record yet. The range check keeps the record
            // number within the file.
            if (!rows.inserted.contains(rowid) && rowid >= 1
                && quint64(rowid) <= p.file->recordCount())
                p.deletes.append(quint32(rowid - 1));
        }
    }

    // Encodes a table's changes; nothing is written yet.
    PendingWrites encodeChanges(TableInfo &info, const QVector<Change> &tableChanges)
    {
        // The changes are addressed by record number as it was at loading. If another program has
        // rewritten the file, those numbers may point to other records, so the statement is
        // refused.
        if (changedOnDisk(info))
            raise(QStringLiteral("Файл %1 изменён другой программой; повторите запрос")
                      .arg(QDir::toNativeSeparators(info.path)));
        PendingWrites p;
        p.info = &info;
        p.file = std::make_unique<DbfFile>();
        p.file->open(info.path);
        const ChangedRows rows = changedRows(tableChanges);
        // One statement serves both encoders; each call of readLoadedRow resets it for the next
        // rowid.
        const SqliteStatement select = prepareInternal(
            QStringLiteral("SELECT * FROM main.%1 WHERE rowid = ?").arg(quoteIdentifier(info.name)));
        encodeUpdates(p, rows, select.get(), wide);
        encodeInserts(p, rows, select.get(), wide);
        collectDeletes(p, rows);
        return p;
    }

    // New rows take their record numbers, highest first so that none collide.
    void renumberInserted(const PendingWrites &p, quint32 first)
    {
        const QString table = quoteIdentifier(p.info->name);
        // SQLite numbers new rows after the last loaded one, and deleted records are not loaded.
        // With 10 records, the last deleted, two new rows get rowids 10 and 11 but are records 11
        // and 12. Moving 11 to 12 first frees 11 for the other.
        for (int k = int(p.insertedRowids.size()) - 1; k >= 0; --k) {
            exec(QStringLiteral("UPDATE main.%1 SET rowid = %2 WHERE rowid = %3")
                     .arg(table)
                     .arg(qint64(first) + k + 1)
                     .arg(p.insertedRowids[k]));
        }
    }

    // Loads the written records again, so the loaded rows are what the file holds.
    void refreshLoadedRows(const PendingWrites &p, quint32 first)
    {
        // The file may hold something other than the statement gave: 1.239 in a field with 2
        // decimals is stored as 1.24. Without this step queries would see the unrounded value
        // until the next reload.
        QVector<quint32> refresh;
        for (const auto &update : std::as_const(p.updates))
            refresh.append(update.first);
        for (int k = 0; k < p.inserts.size(); ++k)
            refresh.append(first + quint32(k));
        if (refresh.isEmpty())
            return;
        DbfFile &file = *p.file;
        const auto &fields = file.fields();
        QStringList sets;
        for (const DbfField &field : fields)
            sets << quoteIdentifier(field.name) + QStringLiteral(" = ?");
        const SqliteStatement stmt = prepareInternal(
            QStringLiteral("UPDATE main.%1 SET %2 WHERE rowid = ?")
                .arg(quoteIdentifier(p.info->name), sets.join(QLatin1String(", "))));
        DbfCell cell;
        // Rows are found by record number plus 1, so inserted ones must have been renumbered
        // before.
        for (quint32 record : std::as_const(refresh)) {
            const char *rec = file.recordData(record);
            for (int i = 0; i < fields.size(); ++i) {
                file.decodeCell(rec, i, cell);
                if (cell.kind == DbfCell::Decimal)
                    cell.real = wide.store(cell.text, cell.real);
                // Copied by SQLite, because the same cell is filled again for the next field.
                bindCell(stmt.get(), i + 1, cell);
            }
            sqlite3_bind_int64(stmt.get(), int(fields.size()) + 1, qint64(record) + 1);
            sqlite3_step(stmt.get());
            sqlite3_reset(stmt.get());
        }
    }

    void writeChanges(PendingWrites &p)
    {
        DbfFile &file = *p.file;
        for (const auto &update : std::as_const(p.updates))
            file.writeRecord(update.first, update.second);
        for (quint32 record : std::as_const(p.deletes))
            file.setDeleted(record, true);
        // Gives the number of the first new record, or the unchanged count when there is none to
        // add; the two steps after it depend on that number.
        const quint32 first = file.appendRecords(p.inserts);
        renumberInserted(p, first);
        refreshLoadedRows(p, first);
        // Taken last, so that the connection's own writes are not mistaken for those of another
        // program on the next use.
        signature(p.info->path, p.info->size, p.info->modified);
    }

    // Writes the rows a statement changed into their files: every table's changes are
    // encoded first, so a value a file cannot take stops before any write.
    void applyChanges()
    {
        QHash<QString, QVector<Change>> byTable;
        // A statement may touch several tables, and each has its own file. The order of changes
        // within a table is kept.
        for (const Change &change : std::as_const(changes))
            byTable[change.table].append(change);
        // PendingWrites owns its file through a unique_ptr and can be moved but not copied, hence
        // std::vector.
        std::vector<PendingWrites> pending;
        for (auto it = byTable.cbegin(); it != byTable.cend(); ++it) {
            const auto info = tables.find(it.key());
            if (info != tables.end())
                pending.push_back(encodeChanges(info.value(), it.value()));
        }
        // Starts after the last table has been encoded. From here an error can leave files partly
        // written, which runChange handles by marking the tables stale.
        for (PendingWrites &p : pending)
            writeChanges(p);
    }

    std::unique_ptr<MemoryRecordset> runSelect(const FoxTranslation &translation,
                                               const QVariantList &params)
    {
        const SqliteStatement stmt = prepareUser(translation.sql);
        // Follows prepareUser, which loads the tables whose field names are checked here.
        refuseQuotedFieldNames(translation.quotedTexts);
        bindParams(stmt.get(), params);
        return readRows(stmt.get());
    }

    // Steps a changing statement while the update hook records the rows it touches;
    // the statement is finalized when it returns. Gives the number of rows changed.
    int stepChange(SqliteStatement stmt, const FoxTranslation &translation,
                   const QVariantList &params)
    {
        refuseQuotedFieldNames(translation.quotedTexts);
        bindParams(stmt.get(), params);
        // Installed for this one step, so the rows moved and refreshed later by writeChanges are
        // not recorded as changes.
        sqlite3_update_hook(db, updateHook, this);
        const int rc = userStep(stmt.get());
        sqlite3_update_hook(db, nullptr, nullptr);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            raise(sqlError());
        if (changesLost)
            raise(QStringLiteral("Недостаточно памяти для выполнения запроса"));
        // Read right away: the updates run by applyChanges would replace this number.
        return sqlite3_changes(db);
    }

    // A table whose file may be half written is loaded again on next use.
    void markChangedTablesStale()
    {
        for (const Change &change : std::as_const(changes)) {
            auto it = tables.find(change.table);
            // The file cannot be rolled back by the savepoint, so the loaded copy and the file may
            // differ now; -2 makes the next use read the file.
            if (it != tables.end())
                it->size = -2;
        }
    }

    int runChange(const FoxTranslation &translation, const QVariantList &params)
    {
        // Tables are loaded while preparing, outside the savepoint, so that a rollback
        // never brings back an older copy of a table than the file holds.
        SqliteStatement stmt = prepareUser(translation.sql);
        // Emptied after preparing and before the step, so the list holds the rows of this
        // statement alone.
        changes.clear();
        changesLost = false;
        exec("SAVEPOINT dbf_change");
        // Tells a failure before the files could be touched from one after it. In the first case
        // the rollback is enough and the tables stay valid.
        bool stepped = false;
        try {
            // The statement is handed over so that it is finalized before the savepoint is
            // released or rolled back.
            const int affected = stepChange(std::move(stmt), translation, params);
            stepped = true;
            applyChanges();
            exec("RELEASE dbf_change");
            return affected;
        } catch (...) {
            // An exception before the hook was removed would leave it recording; removing it twice
            // does no harm.
            sqlite3_update_hook(db, nullptr, nullptr);
            // Run without exec, so that a failure here cannot replace the error passed on below.
            // It restores the loaded tables, not the files.
            sqlite3_exec(db, "ROLLBACK TO dbf_change; RELEASE dbf_change", nullptr, nullptr,
                         nullptr);
            if (stepped)
                markChangedTablesStale();
            throw;
        }
    }

    // Runs a statement; gives rows for a SELECT.
    std::unique_ptr<MemoryRecordset> run(const QString &sql, const QVariantList &params,
                                         int *affected)
    {
        if (!db) {
            throw AppError(Error::ConnectionClosed, QStringLiteral("Connection"));
        }
        // The closed connection is checked before the translation, so that error comes before one
        // about the text of the statement.
        return run(translateFoxProSql(sql), params, affected);
    }

    std::unique_ptr<MemoryRecordset> run(const FoxTranslation &translation,
                                         const QVariantList &params, int *affected)
    {
        if (!db) {
            throw AppError(Error::ConnectionClosed, QStringLiteral("Connection"));
        }
        // The time-out state belongs to one statement and is cleared here; otherwise one that
        // timed out would affect the messages and limit of the next.
        timedOut = false;
        elapsedBefore = 0;
        // Set before preparing, because error messages and the check of quoted names read the
        // tables from it.
        this->statement = translation.sql;
        // Refused by kind before any table is loaded for it.
        if (readOnly && translation.kind != FoxStatementKind::Select)
            raise(QStringLiteral("Таблицы источника только читаются: изменяющее предложение "
                                 "не выполняется"));
        if (translation.kind == FoxStatementKind::Select) {
            auto rows = runSelect(translation, params);
            if (affected)
                *affected = 0;
            return rows;
        }
        const int changed = runChange(translation, params);
        if (affected)
            *affected = changed;
        // A changing statement has no rows, and the caller gets an empty recordset instead of a
        // null pointer.
        return std::make_unique<MemoryRecordset>();
    }
};

DbfFolderConnection::DbfFolderConnection(const QString &folder, Access access)
    : d(std::make_shared<Impl>())
{
    d->readOnly = access == Access::ReadOnly;
    QString path = folder;
    // Trailing separators are cut, but the last character stays, so a lone "/" remains the root.
    while (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
        path.chop(1);
    d->folder = path;
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        throw AppError(Error::Provider, kSource,
                       QStringLiteral("Каталог %1 не найден").arg(QDir::toNativeSeparators(folder)));
    }
    // One thread uses a connection: no mutex. Large pages make loading cheaper.
    if (sqlite3_open_v2(":memory:", &d->db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        // SQLite usually gives a handle even when opening fails. The message is read from it
        // first, and then it must be closed.
        const QString message = QString::fromUtf8(sqlite3_errmsg(d->db));
        d->closeDb();
        throw AppError(Error::Provider, kSource, message);
    }
    // Takes effect only while the database is still empty, so it stands before the first table is
    // created.
    sqlite3_exec(d->db, "PRAGMA page_size = 65536", nullptr, nullptr, nullptr);
    registerDbfSqlFunctions(d->db);
    // Called about every 1000 steps of SQLite's virtual machine. The raw pointer stays valid
    // because Impl is held by a shared_ptr and does not move.
    sqlite3_progress_handler(d->db, 1000, Impl::progress, d.get());
    sqlite3_set_authorizer(d->db, Impl::authorize, d.get());
}

// Streams share ownership of Impl, so the database outlives this object while one of them is open.
DbfFolderConnection::~DbfFolderConnection() = default;

bool DbfFolderConnection::isOpen() const
{
    return d->db != nullptr;
}

void DbfFolderConnection::close()
{
    d->closeDb();
    // The loaded tables went with the database. Later statements raise the error of a closed
    // connection, as run finds db null.
    d->tables.clear();
}

int DbfFolderConnection::execute(const QString &sql, const QVariantList &params)
{
    int affected = 0;
    d->run(sql, params, &affected);
    return affected;
}

std::unique_ptr<Recordset> DbfFolderConnection::openRecordset(const QString &sql,
                                                              const QVariantList &params)
{
    // No place for a row count is given; the rows come back fully read into memory.
    return d->run(sql, params, nullptr);
}

std::unique_ptr<Recordset> DbfFolderConnection::openRecordset(const FoxTranslation &translation,
                                                              const QVariantList &params)
{
    return d->run(translation, params, nullptr);
}

std::unique_ptr<Recordset> DbfFolderConnection::openStream(const QString &sql,
                                                           const QVariantList &params)
{
    // On a closed connection openRecordset raises the proper error, so the check is not written
    // twice.
    if (!d->db)
        return openRecordset(sql, params);
    return openStream(translateFoxProSql(sql), params);
}

std::unique_ptr<Recordset> DbfFolderConnection::openStream(const FoxTranslation &translation,
                                                           const QVariantList &params)
{
    // A changing statement has no rows to stream and takes the ordinary path, with its savepoint
    // and read-only check.
    if (!d->db || translation.kind != FoxStatementKind::Select)
        return openRecordset(translation, params);
    // The same preparation as in run, which a stream bypasses; a new field reset there must be
    // reset here too.
    d->timedOut = false;
    d->elapsedBefore = 0;
    d->statement = translation.sql;
    SqliteStatement stmt = d->prepareUser(translation.sql);
    d->refuseQuotedFieldNames(translation.quotedTexts);
    d->bindParams(stmt.get(), params);
    // The query may run twice, once here for the number and types of rows and once while the
    // caller reads. That is the price of not holding the rows in memory.
    DbfStream::Survey survey = d->surveyRows(stmt.get(), params);
    // A plain pointer is enough for the callback, since the stream itself holds d.
    Impl *impl = d.get();
    return std::make_unique<DbfStream>(d, std::move(stmt), std::move(survey),
                                       [impl] { return impl->sqlError(); });
}

QSqlDatabase DbfFolderConnection::database() const
{
    // An invalid object: this connection talks to SQLite directly and has no Qt SQL database
    // behind it.
    return QSqlDatabase();
}

void DbfFolderConnection::setCommandTimeout(int seconds)
{
    // Zero or a negative number switches the limit off.
    d->timeoutSeconds = seconds;
}

QStringList DbfFolderConnection::takeWarnings()
{
    // Hands over the list and leaves an empty one, so a warning is reported once per loading.
    return std::exchange(d->warnings, QStringList());
}

const QString &DbfFolderConnection::folder() const
{
    return d->folder;
}

quint64 DbfFolderConnection::tablesLoaded()
{
    // Reloads are counted too. Relaxed order is enough for a counter that guards no other data.
    return tableLoads().load(std::memory_order_relaxed);
}

QList<DbfFolderConnection::LoadedTable> DbfFolderConnection::loadedTables() const
{
    QList<LoadedTable> loaded;
    // The size is that of the file when last loaded or written here, not that of the copy in
    // memory.
    for (const Impl::TableInfo &info : std::as_const(d->tables))
        loaded.append({info.name, info.size});
    return loaded;
}

void DbfFolderConnection::unloadTable(const QString &name)
{
    // An unknown name or a closed connection is ignored. The file is not touched, and the next
    // statement that uses the table loads it again.
    if (d->db && d->tables.contains(name.toLower()))
        d->dropTable(name);
}

}  // namespace platform
