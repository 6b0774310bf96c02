// FoxPro functions as SQLite functions, and the RUSSIAN collation. Each function
// gives Null for a Null argument unless FoxPro says otherwise (NVL, IIF, EMPTY).
#include "dbf/dbfsqlfunctions.h"

#include "dbf/storeddate.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QString>
#include <QVector>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <sqlite3.h>

namespace platform {

namespace {

// --- collation ---

// Decodes one UTF-8 code point and advances p.
inline quint32 nextCodePoint(const unsigned char *&p, const unsigned char *end)
{
    // The caller must make sure that p is before end; at least one byte is consumed, so loops over
    // a text come to an end.
    const quint32 c = *p++;
    if (c < 0x80)
        return c;
    int extra = 0;
    quint32 cp = 0;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        // A byte that cannot start a sequence is skipped alone and stands as the replacement
        // character.
        return 0xFFFD;
    }
    // Each further byte adds six bits: D0 81 gives 0x10, then 0x10 * 64 + 1 = 0x401, which is Ё.
    // The test against end stops a sequence cut short by the end of the text.
    for (int i = 0; i < extra && p < end; ++i)
        cp = (cp << 6) | (*p++ & 0x3F);
    return cp;
}

// Sort weight: case folded; Cyrillic after Latin in alphabetical order, Ё after Е.
inline quint32 russianWeight(quint32 c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? c - 32 : c;
    // The letters а to я lie 0x20 above their capitals; ё lies outside that run and is mapped by
    // itself.
    if (c >= 0x430 && c <= 0x44F)
        c -= 0x20;
    else if (c == 0x451)
        c = 0x401;
    // 0x110000 is just past the last Unicode code point, so Russian letters sort after every other
    // character. Doubling leaves a free weight between neighbours: Е gets offset 10, Ж gets 12,
    // and Ё takes 11 below.
    if (c >= 0x410 && c <= 0x42F)
        return 0x110000 + (c - 0x410) * 2;
    if (c == 0x401)
        return 0x110000 + 5 * 2 + 1;
    if (c < 0x10000) {
        // Only characters of one UTF-16 unit are folded here; higher code points keep their own
        // value as weight.
        const char16_t upper = QChar(char16_t(c)).toUpper().unicode();
        return upper;
    }
    return c;
}

// SQLite passes lengths in bytes, and the texts need not end in a zero byte.
int collate(void *, int n1, const void *p1, int n2, const void *p2)
{
    return russianCompare(static_cast<const char *>(p1), n1, static_cast<const char *>(p2), n2);
}

// --- argument and result helpers ---

QString text(sqlite3_value *v)
{
    // The text is asked for before its length: the call may convert the value, and the byte count
    // belongs to the converted form.
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return QString::fromUtf8(p, sqlite3_value_bytes(v));
}

bool isNull(sqlite3_value *v)
{
    return sqlite3_value_type(v) == SQLITE_NULL;
}

// The longest text a function gives, in characters. A longer result is refused,
// and where its length is known beforehand, before any of it is built: one call
// could otherwise take the program's memory, and the statement's time limit is
// only checked between calls.
constexpr qint64 kMaxResultLength = qint64(1) << 20;

// Thrown by a function whose result would be longer than kMaxResultLength;
// guarded() turns it into the statement's error.
struct ResultTooLong {};

// Throws, so it may be called only from code that runs under guarded(). Length is counted in
// UTF-16 units, not in bytes.
void checkResultLength(qint64 length)
{
    if (length > kMaxResultLength)
        throw ResultTooLong{};
}

void resultText(sqlite3_context *ctx, const QString &s)
{
    checkResultLength(s.size());
    const QByteArray utf8 = s.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is gone when this
    // function returns. The length check above also keeps the size well within int.
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

bool anyNull(int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i) {
        if (isNull(argv[i]))
            return true;
    }
    return false;
}

// Expects the names ctx, argc and argv in the function that uses it, and returns from that
// function. It stands first, so the code after it can take its arguments as not Null.
#define NULL_IN_NULL_OUT                 \
    if (anyNull(argc, argv)) {           \
        sqlite3_result_null(ctx);        \
        return;                          \
    }

// Removes only the blank character; tabs and line ends stay, unlike with QString::trimmed().
QString trimLeft(const QString &s)
{
    int i = 0;
    while (i < s.size() && s.at(i) == QLatin1Char(' '))
        ++i;
    return s.mid(i);
}

QString trimRight(const QString &s)
{
    int n = int(s.size());
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return s.left(n);
}

// ISO text of a date (or datetime) value -> QDate.
QDate isoDate(sqlite3_value *v)
{
    return storedDate(reinterpret_cast<const char *>(sqlite3_value_text(v)),
                      sqlite3_value_bytes(v));
}

QString isoText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// --- functions ---

void fnAlltrim(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    NULL_IN_NULL_OUT
    resultText(ctx, trimRight(trimLeft(text(argv[0]))));
}

void fnLtrim(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    NULL_IN_NULL_OUT
    resultText(ctx, trimLeft(text(argv[0])));
}

void fnRtrim(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    NULL_IN_NULL_OUT
    resultText(ctx, trimRight(text(argv[0])));
}

void fnUpper(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    NULL_IN_NULL_OUT
    resultText(ctx, text(argv[0]).toUpper());
}

void fnLower(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    NULL_IN_NULL_OUT
    resultText(ctx, text(argv[0]).toLower());
}

// Counts UTF-16 units of the decoded text, not bytes: a two-letter Russian word gives 2 although
// it takes 4 bytes in UTF-8.
void fnLen(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    NULL_IN_NULL_OUT
    sqlite3_result_int64(ctx, text(argv[0]).size());
}

void fnLeft(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    NULL_IN_NULL_OUT
    const qint64 n = sqlite3_value_int64(argv[1]);
    // Zero and below must be caught here: QString::left takes a negative count to mean the whole
    // string. RIGHT is guarded in the same way.
    resultText(ctx, n <= 0 ? QString() : text(argv[0]).left(n));
}

void fnRight(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    NULL_IN_NULL_OUT
    const qint64 n = sqlite3_value_int64(argv[1]);
    resultText(ctx, n <= 0 ? QString() : text(argv[0]).right(n));
}

void fnSubstr(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    NULL_IN_NULL_OUT
    const QString s = text(argv[0]);
    const qint64 start = sqlite3_value_int64(argv[1]);
    // Positions count from 1, and a start outside the text gives an empty text, not an error.
    // SUBSTR('ABCDE', 2, 3) becomes mid(1, 3), which is 'BCD'.
    if (start < 1 || start > s.size()) {
        resultText(ctx, QString());
        return;
    }
    // Without a length the whole size is used; mid() stops at the end of the text.
    const qint64 length = argc > 2 ? sqlite3_value_int64(argv[2]) : s.size();
    resultText(ctx, length <= 0 ? QString() : s.mid(start - 1, length));
}

// Gives the position, counted from 1, of the wanted occurrence, or 0 when there are fewer.
void fnAt(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    NULL_IN_NULL_OUT
    const QString needle = text(argv[0]);
    const QString hay = text(argv[1]);
    qint64 occurrence = argc > 2 ? sqlite3_value_int64(argv[2]) : 1;
    // An empty needle would be found at every position, so it is answered with 0 before the
    // search.
    if (needle.isEmpty() || occurrence < 1) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    qsizetype pos = -1;
    while (occurrence-- > 0) {
        // The search goes on one character after the last match, so matches may overlap: the
        // second 'aa' in 'aaaa' is at position 2.
        pos = hay.indexOf(needle, pos + 1);
        if (pos < 0)
            break;
    }
    sqlite3_result_int64(ctx, pos < 0 ? 0 : pos + 1);
}

void fnVal(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    NULL_IN_NULL_OUT
    const int type = sqlite3_value_type(argv[0]);
    // A number passes through unchanged and keeps its type, with no detour through text.
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    const QString s = text(argv[0]).trimmed();
    // the leading number: sign, digits, point, digits, exponent
    int i = 0;
    if (i < s.size() && (s.at(i) == QLatin1Char('-') || s.at(i) == QLatin1Char('+')))
        ++i;
    const int digitsStart = i;
    while (i < s.size() && s.at(i).isDigit())
        ++i;
    bool fraction = false;
    if (i < s.size() && s.at(i) == QLatin1Char('.')) {
        fraction = true;
        ++i;
        while (i < s.size() && s.at(i).isDigit())
            ++i;
    }
    // Without a digit there is no number: an empty text, a lone sign and a lone point give 0,
    // while '.5' goes on and gives 0.5.
    if (i == digitsStart || (fraction && i == digitsStart + 1)) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const QString number = s.left(i);
    // A whole number stays an integer. One too long for 64 bits fails the conversion and goes on
    // to the double below.
    if (!fraction) {
        bool ok = false;
        const qlonglong v = number.toLongLong(&ok);
        if (ok) {
            sqlite3_result_int64(ctx, v);
            return;
        }
    }
    sqlite3_result_double(ctx, number.toDouble());
}

// Decimals are given up one at a time until the text fits the width: STR(1234.567, 6, 2) makes
// '1234.57', seven characters, then '1234.6', which fits. If even the whole part is too wide,
// stars fill the width: STR(12345, 3) gives '***'.
void fnStr(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    NULL_IN_NULL_OUT
    const double v = sqlite3_value_double(argv[0]);
    const qint64 width = argc > 1 ? sqlite3_value_int64(argv[1]) : 10;
    // FoxPro takes at most 18 decimals and none below zero; more never fit anyway.
    int decimals = int(std::clamp<qint64>(argc > 2 ? sqlite3_value_int64(argv[2]) : 0, 0, 18));
    // The width is bounded before it is used to build a string; infinities give an empty text too.
    if (width <= 0 || width > 255 || !std::isfinite(v)) {
        resultText(ctx, QString());
        return;
    }
    QString s;
    for (;;) {
        // half away from zero, as FoxPro rounds; a value too large to scale stays as it is
        const double scale = std::pow(10.0, decimals);
        // Each pass rounds v itself, not the text of the pass before, so dropping decimals does
        // not round twice.
        const double scaled = std::round(v * scale) / scale;
        s = QString::number(std::isfinite(scaled) ? scaled : v, 'f', decimals);
        if (s.size() <= width || decimals == 0)
            break;
        --decimals;
    }
    if (s.size() > width)
        s = QString(width, QLatin1Char('*'));
    resultText(ctx, s.rightJustified(width, QLatin1Char(' ')));
}

void fnEmpty(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // Empty dates are Null here, so Null counts as empty.
    bool empty = false;
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: empty = true; break;
    case SQLITE_INTEGER: empty = sqlite3_value_int64(argv[0]) == 0; break;
    case SQLITE_FLOAT: empty = sqlite3_value_double(argv[0]) == 0.0; break;
    case SQLITE_BLOB: empty = sqlite3_value_bytes(argv[0]) == 0; break;
    // A text of nothing but whitespace counts as empty, whatever its length.
    default: empty = text(argv[0]).trimmed().isEmpty(); break;
    }
    sqlite3_result_int(ctx, empty ? 1 : 0);
}

// The condition of IIF. Null is false; a text is true when it is T or .T. in either letter case,
// or reads as a number other than zero.
bool truthy(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return false;
    case SQLITE_INTEGER: return sqlite3_value_int64(v) != 0;
    case SQLITE_FLOAT: return sqlite3_value_double(v) != 0.0;
    default: {
        const QString s = text(v).trimmed().toUpper();
        return s == QLatin1String("T") || s == QLatin1String(".T.") || s.toDouble() != 0;
    }
    }
}

void fnIif(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // Hands on the chosen argument with its own type. A Null condition takes the third argument,
    // which is why IIF has no general Null check.
    sqlite3_result_value(ctx, truthy(argv[0]) ? argv[1] : argv[2]);
}

void fnNvl(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_result_value(ctx, isNull(argv[0]) ? argv[1] : argv[0]);
}

// A Null or unreadable date gives an empty text, not Null. A second argument of 1 gives the
// sortable form: 5 March 2024 is '20240305' instead of '05.03.2024'.
void fnDtoc(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    const QDate date = isNull(argv[0]) ? QDate() : isoDate(argv[0]);
    if (!date.isValid()) {
        resultText(ctx, QString());
        return;
    }
    const bool sortable = argc > 1 && sqlite3_value_int64(argv[1]) == 1;
    resultText(ctx, date.toString(sortable ? QStringLiteral("yyyyMMdd")
                                           : QStringLiteral("dd.MM.yyyy")));
}

void fnDtos(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const QDate date = isNull(argv[0]) ? QDate() : isoDate(argv[0]);
    resultText(ctx, date.isValid() ? date.toString(QStringLiteral("yyyyMMdd")) : QString());
}

// Tries the formats in turn and takes the first that gives a valid date; the result is ISO text,
// or Null when none fits.
void fnCtod(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    NULL_IN_NULL_OUT
    const QString s = text(argv[0]).trimmed();
    QDate date = QDate::fromString(s, QStringLiteral("dd.MM.yyyy"));
    if (!date.isValid())
        date = QDate::fromString(s, QStringLiteral("d.M.yyyy"));
    if (!date.isValid()) {
        date = QDate::fromString(s, QStringLiteral("dd.MM.yy"));
        // Qt puts two-digit years in the 1900s, so years before 1950 move on a century: '05.03.24'
        // is read as 1924 and becomes 2024, while '05.03.75' stays 1975.
        if (date.isValid() && date.year() < 1950)
            date = date.addYears(100);
    }
    // FoxPro's strict form has a caret before the year, as in '^2024-03-05'; it is accepted with
    // or without it.
    if (!date.isValid())
        date = QDate::fromString(s.startsWith(QLatin1Char('^')) ? s.mid(1) : s,
                                 QStringLiteral("yyyy-MM-dd"));
    if (date.isValid())
        resultText(ctx, isoText(date));
    else
        sqlite3_result_null(ctx);
}

// With no arguments the result depends on the clock, which matters to the flags at registration.
// With three, a day that does not exist, such as 30 February, gives Null.
void fnDate(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc == 0) {
        resultText(ctx, isoText(QDate::currentDate()));
        return;
    }
    NULL_IN_NULL_OUT
    const QDate date(int(sqlite3_value_int64(argv[0])), int(sqlite3_value_int64(argv[1])),
                     int(sqlite3_value_int64(argv[2])));
    if (date.isValid())
        resultText(ctx, isoText(date));
    else
        sqlite3_result_null(ctx);
}

// Part chooses what is returned: 0 the year, 1 the month, anything else the day.
template <int Part>
void fnDatePart(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    NULL_IN_NULL_OUT
    const QDate date = isoDate(argv[0]);
    if (!date.isValid()) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int(ctx, Part == 0 ? date.year() : Part == 1 ? date.month() : date.day());
}

// A date or datetime held as ISO text: which of the two it is and its moment
// (a date at midnight).
struct Moment {
    enum Kind { None, Day, Stamp } kind = None;
    QDateTime at;
};

// Tells a date from a datetime by length alone: 10 bytes for yyyy-MM-dd, 19 with a time of day.
// Numbers, other lengths and texts that do not parse give kind None, and callers then treat the
// value as plain text or refuse it.
Moment moment(sqlite3_value *v)
{
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        return {};
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    const int bytes = sqlite3_value_bytes(v);
    if (bytes == 10) {
        const QDate date = storedDate(p, bytes);
        // Midnight is taken in UTC because a local one may be missing on a day when the clocks
        // change.
        if (date.isValid())
            return {Moment::Day, QDateTime(date, QTime(0, 0), Qt::UTC)};
    } else if (bytes == 19) {
        const QDateTime stamp = storedTimestamp(p, bytes);
        if (stamp.isValid())
            return {Moment::Stamp, stamp};
    }
    return {};
}

// A date moved by whole days, a datetime by whole seconds, as FoxPro counts them.
void resultMoved(sqlite3_context *ctx, const Moment &m, qint64 by)
{
    // The caller must have ruled out kind None: anything that is not a Day is moved by seconds.
    if (m.kind == Moment::Day)
        resultText(ctx, isoText(m.at.date().addDays(by)));
    else
        resultText(ctx, m.at.addSecs(by).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

bool isNumber(sqlite3_value *v)
{
    const int type = sqlite3_value_type(v);
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
}

// The sum or difference of two numbers: whole while it fits 64 bits, else a double.
void resultOfNumbers(sqlite3_context *ctx, sqlite3_value **argv, bool subtract)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER
        && sqlite3_value_type(argv[1]) == SQLITE_INTEGER) {
        const qint64 a = sqlite3_value_int64(argv[0]);
        const qint64 b = sqlite3_value_int64(argv[1]);
        qint64 result = 0;
        // The builtins return true on overflow; the sum is then made again in doubles below
        // instead of wrapping round.
        if (!(subtract ? __builtin_sub_overflow(a, b, &result)
                       : __builtin_add_overflow(a, b, &result))) {
            sqlite3_result_int64(ctx, result);
            return;
        }
    }
    const double a = sqlite3_value_double(argv[0]);
    const double b = sqlite3_value_double(argv[1]);
    sqlite3_result_double(ctx, subtract ? a - b : a + b);
}

// The "+" of FoxPro: texts are joined, numbers added, a date moves by days and a
// datetime by seconds.
void fnPlus(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    NULL_IN_NULL_OUT
    const bool num1 = isNumber(argv[0]);
    const bool num2 = isNumber(argv[1]);
    if (num1 && num2) {
        resultOfNumbers(ctx, argv, false);
        return;
    }
    // Two texts are joined even when both look like dates; a date moves only when the other
    // operand is a number.
    if (!num1 && !num2) {
        resultText(ctx, text(argv[0]) + text(argv[1]));
        return;
    }
    // date + days (either order)
    sqlite3_value *dateArg = num1 ? argv[1] : argv[0];
    sqlite3_value *days = num1 ? argv[0] : argv[1];
    if (const Moment m = moment(dateArg); m.kind != Moment::None) {
        // The count is read as an integer, so a fraction is dropped: 2.7 days move a date by 2.
        resultMoved(ctx, m, sqlite3_value_int64(days));
        return;
    }
    // Reached when the text is not in one of the two exact forms. If a date can still be read from
    // it, the date moves by days and whatever follows its first ten characters is kept.
    const QDate date = isoDate(dateArg);
    if (date.isValid()) {
        resultText(ctx, isoText(date.addDays(sqlite3_value_int64(days))) + text(dateArg).mid(10));
        return;
    }
    sqlite3_result_error(ctx, "Несовместимые типы операндов оператора +", -1);
}

// The "-" of FoxPro: numbers subtracted; a date less days is a date, a date less a
// date the days between them (a datetime counts in seconds); a text less a text is
// the two joined with the first one's trailing blanks moved to the end.
void fnMinus(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    NULL_IN_NULL_OUT
    const bool num1 = isNumber(argv[0]);
    const bool num2 = isNumber(argv[1]);
    if (num1 && num2) {
        resultOfNumbers(ctx, argv, true);
        return;
    }
    // A number is given kind None, so a number less a text falls through to the error at the end.
    const Moment m1 = num1 ? Moment() : moment(argv[0]);
    if (num2) {
        if (m1.kind != Moment::None) {
            resultMoved(ctx, m1, -sqlite3_value_int64(argv[1]));
            return;
        }
    } else if (!num1) {
        const Moment m2 = moment(argv[1]);
        // Both operands must be of the same kind. A date less a datetime matches neither this test
        // nor the next and ends in the error.
        if (m1.kind != Moment::None && m1.kind == m2.kind) {
            // The count runs from the second operand to the first: 5 March less 1 March is 4, and
            // the reverse is -4.
            if (m1.kind == Moment::Day)
                sqlite3_result_int64(ctx, m2.at.date().daysTo(m1.at.date()));
            else
                sqlite3_result_int64(ctx, m2.at.secsTo(m1.at));
            return;
        }
        if (m1.kind == Moment::None && m2.kind == Moment::None) {
            // With two blanks after AB, 'AB  ' - 'CD' keeps 'AB', adds 'CD' and puts the two
            // blanks last: 'ABCD  '.
            const QString left = text(argv[0]);
            const QString kept = trimRight(left);
            resultText(ctx, kept + text(argv[1]) + left.mid(kept.size()));
            return;
        }
    }
    sqlite3_result_error(ctx, "Несовместимые типы операндов оператора -", -1);
}

// A length argument: below zero counts as zero; over the bound is refused.
qint64 lengthArgument(sqlite3_value *v)
{
    const qint64 n = std::max<qint64>(sqlite3_value_int64(v), 0);
    checkResultLength(n);
    return n;
}

void fnSpace(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    NULL_IN_NULL_OUT
    resultText(ctx, QString(lengthArgument(argv[0]), QLatin1Char(' ')));
}

void fnReplicate(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    NULL_IN_NULL_OUT
    const qint64 n = std::max<qint64>(sqlite3_value_int64(argv[1]), 0);
    const QString s = text(argv[0]);
    // Dividing the bound avoids a product that could overflow: for a text of 3 characters n may be
    // at most 1048576 / 3 = 349525. The empty text is tested first to keep the divisor from being
    // zero.
    if (!s.isEmpty() && n > kMaxResultLength / s.size())
        throw ResultTooLong{};
    resultText(ctx, s.repeated(n));
}

// Left is true for PADL and false for PADR. A text longer than n is cut to n characters at the end
// where padding would go; PADL('7', 3, '0') gives '007'.
template <bool Left>
void fnPad(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    NULL_IN_NULL_OUT
    QString s = sqlite3_value_type(argv[0]) == SQLITE_TEXT ? text(argv[0]) : text(argv[0]);
    const qint64 n = lengthArgument(argv[1]);
    const QString fill = argc > 2 ? text(argv[2]) : QStringLiteral(" ");
    // Only the first character of the fill is used, and an empty fill means a blank.
    const QChar c = fill.isEmpty() ? QLatin1Char(' ') : fill.at(0);
    if (s.size() >= n)
        s = Left ? s.right(n) : s.left(n);
    else
        s = Left ? s.rightJustified(n, c) : s.leftJustified(n, c);
    resultText(ctx, s);
}

void fnInt(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    NULL_IN_NULL_OUT
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    // Outside the 64-bit range the integer part stays a double.
    const double whole = std::trunc(sqlite3_value_double(argv[0]));
    // The upper bound is strict because 2^63 itself does not fit, while -2^63 does; converting a
    // double outside the range would be undefined. Truncation is toward zero: INT(-2.7) is -2.
    if (whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)
        sqlite3_result_int64(ctx, qint64(whole));
    else
        sqlite3_result_double(ctx, whole);
}

void fnStrtran(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    NULL_IN_NULL_OUT
    QString s = text(argv[0]);
    const QString find = text(argv[1]);
    // An empty search text leaves the value as it is; replace() would otherwise insert at every
    // position.
    if (!find.isEmpty()) {
        const QString with = argc > 2 ? text(argv[2]) : QString();
        if (with.size() > find.size()) {
            const qint64 found = s.count(find);
            // Each replacement adds the difference of the two lengths. The room left is divided by
            // the number of matches, so no product can overflow, and a text that would grow too
            // long is refused before it is built.
            if (found > 0 && (with.size() - find.size()) > (kMaxResultLength - s.size()) / found)
                throw ResultTooLong{};
        }
        s.replace(find, with);
    }
    resultText(ctx, s);
}

void fnChr(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    NULL_IN_NULL_OUT
    const qint64 code = sqlite3_value_int64(argv[0]);
    // The code is taken as one UTF-16 unit: 65 gives 'A'. Outside 0 to 65535 the result is empty.
    resultText(ctx, code < 0 || code > 0xFFFF ? QString() : QString(QChar(char16_t(code))));
}

void fnMod(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    NULL_IN_NULL_OUT
    const double b = sqlite3_value_double(argv[1]);
    if (b == 0) {
        sqlite3_result_error(ctx, "Деление на ноль в функции MOD()", -1);
        return;
    }
    const double a = sqlite3_value_double(argv[0]);
    double r = std::fmod(a, b);
    // fmod takes the sign of the dividend, while this result must take that of the divisor:
    // MOD(-7, 3) goes from -1 to 2, and MOD(7, -3) from 1 to -2.
    if (r != 0 && ((r < 0) != (b < 0)))
        r += b;
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && sqlite3_value_type(argv[1]) == SQLITE_INTEGER)
        sqlite3_result_int64(ctx, qint64(r));
    else
        sqlite3_result_double(ctx, r);
}

// LIKE with % and _, letter case ignored for every alphabet (SQLite's own folds
// only Latin letters); like(pattern, text [, escape]).
bool likeMatch(const QString &pattern, const QString &text, QChar escape)
{
    // The pattern as tokens: 0 any run (%), 1 one character (_), 2 a literal.
    struct Token {
        int kind;
        QChar ch;
    };
    QVector<Token> tokens;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // The character after an escape is taken literally, even % or _. An escape at the very end
        // of the pattern has nothing to act on and stands for itself.
        if (!escape.isNull() && c == escape && i + 1 < pattern.size())
            tokens.append({2, pattern.at(++i).toUpper()});
        else if (c == QLatin1Char('%'))
            tokens.append({0, QChar()});
        else if (c == QLatin1Char('_'))
            tokens.append({1, QChar()});
        else
            tokens.append({2, c.toUpper()});
    }
    // Greedy match with one back-tracking point: linear in pattern times text.
    qsizetype p = 0, t = 0, starP = -1, starT = -1;
    const qsizetype m = tokens.size();
    while (t < text.size()) {
        if (p < m && tokens[p].kind == 0) {
            // Remembers the latest % and where its run began, trying an empty run first. Earlier
            // ones can be forgotten: whatever they could still give up, the latest % can take in.
            starP = p++;
            starT = t;
            continue;
        }
        if (p < m && (tokens[p].kind == 1 || tokens[p].ch == text.at(t).toUpper())) {
            ++p;
            ++t;
            continue;
        }
        if (starP < 0)
            return false;
        // On a mismatch the run of the latest % takes one more character and the tokens after it
        // start again. For '%AB' and 'AAB', B fails against the second A, the run grows to one
        // character, and then 'AB' matches.
        p = starP + 1;
        t = ++starT;
    }
    // The text is used up, so what is left of the pattern may only be % signs, each matching an
    // empty run.
    while (p < m && tokens[p].kind == 0)
        ++p;
    return p == m;
}

void fnLike(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    NULL_IN_NULL_OUT
    const QString pattern = text(argv[0]);
    // Trailing blanks are dropped from the text but not from the pattern, so 'ABC_' does not match
    // 'ABC '.
    const QString subject = trimRight(text(argv[1]));
    QChar escape;
    if (argc > 2) {
        const QString e = text(argv[2]);
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "После ESCAPE должен стоять один символ", -1);
            return;
        }
        escape = e.at(0);
    }
    sqlite3_result_int(ctx, likeMatch(pattern, subject, escape) ? 1 : 0);
}

// a $ b, written as a GLOB b, arrives as glob(b, a): whether b contains a
// (letter case counts, as in FoxPro).
void fnContains(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    NULL_IN_NULL_OUT
    const QString needle = text(argv[1]);
    // An empty needle is contained in every text, so the result is then 1.
    sqlite3_result_int(ctx, text(argv[0]).contains(needle) ? 1 : 0);
}

void fnIsNull(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_result_int(ctx, isNull(argv[0]) ? 1 : 0);
}

// FoxPro comparison of two values: numbers by value, anything else as text in the
// RUSSIAN collation.
int compareValues(sqlite3_value *a, sqlite3_value *b)
{
    if (isNumber(a) && isNumber(b)) {
        // Two integers are compared as integers, because as doubles large neighbouring values
        // could come out equal.
        if (sqlite3_value_type(a) == SQLITE_INTEGER && sqlite3_value_type(b) == SQLITE_INTEGER) {
            const qint64 x = sqlite3_value_int64(a), y = sqlite3_value_int64(b);
            return x < y ? -1 : x > y ? 1 : 0;
        }
        const double x = sqlite3_value_double(a), y = sqlite3_value_double(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // A number against a text is compared as text, so 5 equals '5'. Each text is fetched before
    // its length, since fetching may convert the value.
    const auto *p1 = reinterpret_cast<const char *>(sqlite3_value_text(a));
    const int n1 = sqlite3_value_bytes(a);
    const auto *p2 = reinterpret_cast<const char *>(sqlite3_value_text(b));
    const int n2 = sqlite3_value_bytes(b);
    return russianCompare(p1, n1, p2, n2);
}

void fnInlist(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // INLIST is registered for any number of arguments, so SQLite does not check the count and it
    // is done here.
    if (argc < 2) {
        sqlite3_result_error(ctx, "Функции INLIST() нужно не меньше двух аргументов", -1);
        return;
    }
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    for (int i = 1; i < argc; ++i) {
        // A Null in the list is passed over, and with no match the answer is 0, where the IN of
        // SQL would give Null.
        if (!isNull(argv[i]) && compareValues(argv[0], argv[i]) == 0) {
            sqlite3_result_int(ctx, 1);
            return;
        }
    }
    sqlite3_result_int(ctx, 0);
}

// Both ends belong to the range, and a Null in any of the three arguments gives Null.
void fnBetween(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    NULL_IN_NULL_OUT
    sqlite3_result_int(ctx, compareValues(argv[0], argv[1]) >= 0
                                    && compareValues(argv[0], argv[2]) <= 0
                                ? 1
                                : 0);
}

// GOMONTH(date, n): the date n months later (the last day of a shorter month).
void fnGomonth(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    NULL_IN_NULL_OUT
    const QString value = text(argv[0]);
    const QDate date = isoDate(argv[0]);
    const qint64 months = sqlite3_value_int64(argv[1]);
    // The bound of 120000 months, or 10000 years, covers every move within the years allowed below
    // and makes the conversion to int lossless.
    if (!date.isValid() || months < -120000 || months > 120000) {
        sqlite3_result_null(ctx);
        return;
    }
    const QDate moved = date.addMonths(int(months));
    // Years outside 1 to 9999 do not fit the four digits of the ISO text.
    if (!moved.isValid() || moved.year() < 1 || moved.year() > 9999) {
        sqlite3_result_null(ctx);
        return;
    }
    // The time of a datetime is carried over from the tenth character on. One month after
    // '2024-01-31' is '2024-02-29'.
    resultText(ctx, isoText(moved) + value.mid(10));
}

// SUM and AVG, exact for the decimal numbers of N fields: each value is taken as the
// shortest decimal that reads back as it (12.35, not 12.3499999...) and summed as a
// scaled 128-bit integer, so 0.1 + 0.2 gives 0.3. Sums beyond that range fall back to
// compensated floating-point addition.
struct DecimalSum {
    qint64 count = 0;
    // Set once a value is not an integer; SUM then gives a double even if the total is whole.
    bool anyReal = false;
    // Once set it stays set: units and scale no longer count, and the result comes from sum.
    bool inexact = false;
    __int128 units = 0;  // the sum times 10^scale
    // The most decimals met so far; it only grows, and units is multiplied up with it.
    int scale = 0;
    double sum = 0;      // compensated sum, always kept
    double carry = 0;
};

// Multiplies by 10 the given number of times. On overflow value is left spoilt, so callers must
// give up the exact sum when this returns false.
bool scaleUp(__int128 &value, int by)
{
    for (int i = 0; i < by; ++i) {
        if (__builtin_mul_overflow(value, 10, &value))
            return false;
    }
    return true;
}

// Kahan summation: carry holds the rounding error of the last addition and is taken off the next
// value. The order of the four steps matters, and compiling with relaxed floating-point rules
// could cancel the correction out.
void addDouble(DecimalSum &s, double v)
{
    const double y = v - s.carry;
    const double t = s.sum + y;
    s.carry = (t - s.sum) - y;
    s.sum = t;
}

// Brings the value to mantissa and scale, then both sides to the larger scale, and adds. Any step
// that does not fit sets inexact, which loses nothing because sumStep has already called
// addDouble.
void addExact(DecimalSum &s, sqlite3_value *value)
{
    if (s.inexact)
        return;
    __int128 mantissa = 0;
    int scale = 0;
    if (sqlite3_value_type(value) == SQLITE_INTEGER) {
        mantissa = sqlite3_value_int64(value);
    } else {
        const double d = sqlite3_value_double(value);
        char buffer[64];
        // Without a format to_chars writes the shortest text that reads back as the same double,
        // either plain or with an exponent, so the loop below handles both.
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, d);
        if (written.ec != std::errc() || !std::isfinite(d)) {
            s.inexact = true;
            return;
        }
        bool negative = false, fraction = false;
        int exponent = 0;
        for (const char *p = buffer; p < written.ptr; ++p) {
            if (*p == '-') {
                negative = true;
            } else if (*p == '.') {
                fraction = true;
            } else if (*p == 'e' || *p == 'E') {
                exponent = std::atoi(p + 1);
                break;
            } else if (*p >= '0' && *p <= '9') {
                if (__builtin_mul_overflow(mantissa, 10, &mantissa)
                    || __builtin_add_overflow(mantissa, *p - '0', &mantissa)) {
                    s.inexact = true;
                    return;
                }
                // Digits after the point count as decimals: 12.35 gives mantissa 1235 and scale 2.
                scale += fraction ? 1 : 0;
            }
        }
        // The exponent shifts the point: 1.5e-07 has mantissa 15 and scale 1, which becomes 8. A
        // large number such as 1e+22 gives a negative scale, which is multiplied into the mantissa
        // so that the scale ends at 0.
        scale -= exponent;
        if (scale < 0) {
            if (!scaleUp(mantissa, -scale)) {
                s.inexact = true;
                return;
            }
            scale = 0;
        }
        if (negative)
            mantissa = -mantissa;
    }
    // 128 bits hold about 38 decimal digits, so a scale beyond 30 would leave little room for the
    // whole part.
    if (scale > 30) {
        s.inexact = true;
        return;
    }
    // The smaller scale is raised to the larger: a sum of 1.5 (units 15, scale 1) plus 0.25
    // becomes 150 + 25 = 175 at scale 2, which is 1.75.
    if (scale > s.scale) {
        if (!scaleUp(s.units, scale - s.scale)) {
            s.inexact = true;
            return;
        }
        s.scale = scale;
    } else if (!scaleUp(mantissa, s.scale - scale)) {
        s.inexact = true;
        return;
    }
    if (__builtin_add_overflow(s.units, mantissa, &s.units))
        s.inexact = true;
}

// SQLite's aggregate memory is zeroed (an empty sum) but only 8-byte aligned: the
// state is copied in and out of it.
bool loadSum(sqlite3_context *ctx, DecimalSum &s, int bytes)
{
    // A step passes the real size, and the first such call allocates the state; the final
    // functions pass 0, which allocates nothing and gives null when no step stored anything.
    void *raw = sqlite3_aggregate_context(ctx, bytes);
    if (!raw)
        return false;
    // Copying raw bytes works only while DecimalSum has plain members and all zeros mean an empty
    // sum; a member that owns memory would break both.
    std::memcpy(static_cast<void *>(&s), raw, sizeof s);
    return true;
}

void sumStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    DecimalSum s;
    // Nulls are skipped before any state is made, so a group of nothing but Nulls ends as Null,
    // not 0.
    if (isNull(argv[0]) || !loadSum(ctx, s, sizeof s))
        return;
    ++s.count;
    s.anyReal = s.anyReal || sqlite3_value_type(argv[0]) != SQLITE_INTEGER;
    addDouble(s, sqlite3_value_double(argv[0]));
    addExact(s, argv[0]);
    // Within one group SQLite returns the same block again, so the changed copy replaces the one
    // just loaded.
    std::memcpy(sqlite3_aggregate_context(ctx, sizeof s), static_cast<const void *>(&s),
                sizeof s);
}

// The exact sum as a double (correctly rounded from its decimal text).
double exactValue(const DecimalSum &s)
{
    if (s.inexact)
        return s.sum;
    __int128 v = s.units;
    const bool negative = v < 0;
    std::string digits;
    do {
        // The remainder of a negative number is negative, so each digit is turned round by itself;
        // negating the whole value would overflow for the lowest 128-bit number.
        const int digit = int(v % 10);
        digits.insert(digits.begin(), char('0' + (digit < 0 ? -digit : digit)));
        v /= 10;
    } while (v != 0);
    if (s.scale > 0) {
        // Zeros are put in front so that a digit stands before the point: units 5 at scale 2
        // become '005' and then '0.05'.
        if (int(digits.size()) <= s.scale)
            digits.insert(0, size_t(s.scale - int(digits.size()) + 1), '0');
        digits.insert(digits.size() - size_t(s.scale), 1, '.');
    }
    if (negative)
        digits.insert(digits.begin(), '-');
    double d = 0;
    // from_chars does not depend on the locale, so the point is read as a point under any
    // settings.
    std::from_chars(digits.data(), digits.data() + digits.size(), d);
    return d;
}

void sumFinal(sqlite3_context *ctx)
{
    DecimalSum s;
    if (!loadSum(ctx, s, 0) || s.count == 0) {
        sqlite3_result_null(ctx);
        return;
    }
    // Integers alone give an integer while the sum fits 64 bits; a larger one becomes a double
    // instead of an overflow error.
    if (!s.anyReal && !s.inexact && s.units >= std::numeric_limits<qint64>::min()
        && s.units <= std::numeric_limits<qint64>::max()) {
        sqlite3_result_int64(ctx, qint64(s.units));
        return;
    }
    sqlite3_result_double(ctx, exactValue(s));
}

void avgFinal(sqlite3_context *ctx)
{
    DecimalSum s;
    if (!loadSum(ctx, s, 0) || s.count == 0) {
        sqlite3_result_null(ctx);
        return;
    }
    // AVG gives a double even for integers: 1 and 2 average to 1.5.
    sqlite3_result_double(ctx, exactValue(s) / double(s.count));
}

struct Function {
    const char *name;
    // How many arguments SQLite must see, or -1 for any number. A function with optional arguments
    // has one entry for each count.
    int args;
    void (*fn)(sqlite3_context *, int, sqlite3_value **);
};

// The name of a function as the statement spells it ("+" for PLUS).
QByteArray statementName(const char *registered)
{
    if (std::strcmp(registered, "PLUS") == 0)
        return "оператора +";
    if (std::strcmp(registered, "MINUS") == 0)
        return "оператора -";
    if (std::strcmp(registered, "GLOB") == 0)
        return "оператора $";
    // The FOX_ prefix is only part of the registered name, so it is left out of messages: FOX_LEFT
    // is reported as LEFT().
    const char *name = std::strncmp(registered, "FOX_", 4) == 0 ? registered + 4 : registered;
    return QByteArray("функции ") + name + "()";
}

// A function called from SQLite's C code: nothing thrown may leave it. A result
// over the bound and a failed allocation become the statement's error.
template <void (*Fn)(sqlite3_context *, int, sqlite3_value **)>
void guarded(sqlite3_context *ctx, int argc, sqlite3_value **argv) noexcept
{
    // The registered name, handed to SQLite as user data at registration; the messages below are
    // made from it.
    const char *name = static_cast<const char *>(sqlite3_user_data(ctx));
    try {
        Fn(ctx, argc, argv);
    } catch (const ResultTooLong &) {
        // Building the message allocates memory and can itself fail. Without the inner try that
        // exception would leave a noexcept function and end the program.
        try {
            const QByteArray message = QByteArray("Результат ") + statementName(name)
                                       + " длиннее " + QByteArray::number(kMaxResultLength)
                                       + " символов";
            sqlite3_result_error(ctx, message.constData(), int(message.size()));
        } catch (...) {
            sqlite3_result_error_nomem(ctx);
        }
    } catch (const std::bad_alloc &) {
        sqlite3_result_error_nomem(ctx);
    } catch (...) {
        try {
            const QByteArray message = QByteArray("Сбой при вычислении ") + statementName(name);
            sqlite3_result_error(ctx, message.constData(), int(message.size()));
        } catch (...) {
            sqlite3_result_error_nomem(ctx);
        }
    }
}

template <void (*Fn)(sqlite3_context *)>
void guardedFinal(sqlite3_context *ctx) noexcept
{
    try {
        Fn(ctx);
    } catch (...) {
        sqlite3_result_error_nomem(ctx);  // the sums allocate nothing else
    }
}

// The functions a statement may call, as registered.
const Function kFunctions[] = {
    {"ALLTRIM", 1, guarded<fnAlltrim>}, {"LTRIM", 1, guarded<fnLtrim>},
    {"RTRIM", 1, guarded<fnRtrim>}, {"TRIM", 1, guarded<fnRtrim>},
    {"UPPER", 1, guarded<fnUpper>}, {"LOWER", 1, guarded<fnLower>}, {"LEN", 1, guarded<fnLen>},
    {"FOX_LEFT", 2, guarded<fnLeft>}, {"FOX_RIGHT", 2, guarded<fnRight>},
    {"SUBSTR", 2, guarded<fnSubstr>}, {"SUBSTR", 3, guarded<fnSubstr>},
    {"AT", 2, guarded<fnAt>}, {"AT", 3, guarded<fnAt>}, {"VAL", 1, guarded<fnVal>},
    {"STR", 1, guarded<fnStr>}, {"STR", 2, guarded<fnStr>}, {"STR", 3, guarded<fnStr>},
    {"EMPTY", 1, guarded<fnEmpty>}, {"IIF", 3, guarded<fnIif>}, {"NVL", 2, guarded<fnNvl>},
    {"DTOC", 1, guarded<fnDtoc>}, {"DTOC", 2, guarded<fnDtoc>}, {"DTOS", 1, guarded<fnDtos>},
    {"CTOD", 1, guarded<fnCtod>}, {"DATE", 0, guarded<fnDate>}, {"DATE", 3, guarded<fnDate>},
    {"YEAR", 1, guarded<fnDatePart<0>>}, {"MONTH", 1, guarded<fnDatePart<1>>},
    {"DAY", 1, guarded<fnDatePart<2>>}, {"PLUS", 2, guarded<fnPlus>},
    {"MINUS", 2, guarded<fnMinus>}, {"SPACE", 1, guarded<fnSpace>},
    {"REPLICATE", 2, guarded<fnReplicate>}, {"PADL", 2, guarded<fnPad<true>>},
    {"PADL", 3, guarded<fnPad<true>>}, {"PADR", 2, guarded<fnPad<false>>},
    {"PADR", 3, guarded<fnPad<false>>}, {"INT", 1, guarded<fnInt>},
    {"STRTRAN", 2, guarded<fnStrtran>}, {"STRTRAN", 3, guarded<fnStrtran>},
    {"CHR", 1, guarded<fnChr>}, {"MOD", 2, guarded<fnMod>}, {"LIKE", 2, guarded<fnLike>},
    {"LIKE", 3, guarded<fnLike>}, {"GLOB", 2, guarded<fnContains>},
    {"FOX_ISNULL", 1, guarded<fnIsNull>}, {"INLIST", -1, guarded<fnInlist>},
    {"FOX_BETWEEN", 3, guarded<fnBetween>}, {"GOMONTH", 2, guarded<fnGomonth>},
};

}  // namespace

// Goes by the name alone, in any letter case; the number of arguments is not looked at.
bool isDbfSqlFunction(const char *name)
{
    if (!name)
        return false;
    // Names missing from kFunctions: COUNT, MIN, MAX, ABS and ROUND are SQLite's own, and SUM and
    // AVG are registered separately as aggregates. LIKE and GLOB stand in both lists.
    static const char *const sqlFunctions[] = {"COUNT", "MIN", "MAX", "SUM", "AVG",
                                               "ABS",   "ROUND", "LIKE", "GLOB"};
    for (const char *known : sqlFunctions) {
        if (sqlite3_stricmp(name, known) == 0)
            return true;
    }
    for (const Function &f : kFunctions) {
        if (sqlite3_stricmp(name, f.name) == 0)
            return true;
    }
    return false;
}

// Trailing blanks do not count, so 'ABC' equals 'ABC  ', and a text that is the beginning of
// another sorts before it. Cutting blanks bytewise is sound because a byte of a longer UTF-8
// sequence cannot be 0x20.
int russianCompare(const char *a, int n1, const char *b, int n2)
{
    while (n1 > 0 && a[n1 - 1] == ' ')
        --n1;
    while (n2 > 0 && b[n2 - 1] == ' ')
        --n2;
    auto p1 = reinterpret_cast<const unsigned char *>(a);
    auto p2 = reinterpret_cast<const unsigned char *>(b);
    const unsigned char *e1 = p1 + n1;
    const unsigned char *e2 = p2 + n2;
    while (p1 < e1 && p2 < e2) {
        const quint32 w1 = russianWeight(nextCodePoint(p1, e1));
        const quint32 w2 = russianWeight(nextCodePoint(p2, e2));
        if (w1 != w2)
            return w1 < w2 ? -1 : 1;
    }
    if (p1 < e1)
        return 1;
    if (p2 < e2)
        return -1;
    return 0;
}

// Builds a key whose plain byte order is the order of russianCompare, with equal keys for texts
// that compare equal. The blank trimming and the weights must stay the same in both.
QByteArray russianKey(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    qsizetype n = utf8.size();
    while (n > 0 && utf8.at(n - 1) == ' ')
        --n;
    auto p = reinterpret_cast<const unsigned char *>(utf8.constData());
    const unsigned char *end = p + n;
    QByteArray key;
    key.reserve(n * 4);
    while (p < end) {
        const quint32 w = russianWeight(nextCodePoint(p, end));
        // The highest byte goes first, so comparing unsigned bytes compares the weights: Ё,
        // 0x11000B, is stored as 00 11 00 0B.
        const char bytes[4] = {char(w >> 24), char(w >> 16), char(w >> 8), char(w)};
        key.append(bytes, 4);
    }
    return key;
}

// Collation and functions belong to one SQLite connection, so each needs this call before
// statements that use them. Names such as LIKE, GLOB, UPPER and SUM replace SQLite's own, and the
// operators LIKE and GLOB call the replacements too.
void registerDbfSqlFunctions(sqlite3 *db)
{
    sqlite3_create_collation_v2(db, "RUSSIAN", SQLITE_UTF8, nullptr, collate, nullptr);
    for (const Function &f : kFunctions) {
        // SQLite may reuse the result of a deterministic function for the same arguments, which
        // would be wrong for DATE() as it reads the clock. The test is by name, so the form with
        // three arguments goes without the flag as well.
        const int flags = SQLITE_UTF8 | (std::strcmp(f.name, "DATE") == 0 ? 0 : SQLITE_DETERMINISTIC);
        // The name serves as user data for guarded() and must outlive the connection; the names
        // are string literals, so no destructor is given.
        sqlite3_create_function_v2(db, f.name, f.args, flags, const_cast<char *>(f.name), f.fn,
                                   nullptr, nullptr, nullptr);
    }
    sqlite3_create_function_v2(db, "SUM", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, const_cast<char *>("SUM"), nullptr,
                               guarded<sumStep>, guardedFinal<sumFinal>, nullptr);
    sqlite3_create_function_v2(db, "AVG", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, const_cast<char *>("AVG"), nullptr,
                               guarded<sumStep>, guardedFinal<avgFinal>, nullptr);
}

}  // namespace platform
