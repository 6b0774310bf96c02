#include "dbf/querytext.h"

#include "dbf/foxprosql.h"

#include <QSet>
#include <QVector>

namespace platform {

namespace {

enum class Tok { Word, Name, String, Number, Other, Open, Close, Semicolon, Dot };

struct Token {
    Tok kind;
    QString upper;  // a bare word in upper case
};

// Words that begin a statement on SQL Server, where statements need no ";"
// between them, or that change data or reach another server.
const QSet<QString> &sqlServerWords()
{
    static const QSet<QString> words = {
        QStringLiteral("ADD"),         QStringLiteral("ALTER"),       QStringLiteral("BACKUP"),
        QStringLiteral("BEGIN"),       QStringLiteral("BREAK"),       QStringLiteral("BULK"),
        QStringLiteral("CHECKPOINT"),  QStringLiteral("CLOSE"),       QStringLiteral("COMMIT"),
        QStringLiteral("CONTINUE"),    QStringLiteral("CONVERSATION"), QStringLiteral("CREATE"),
        QStringLiteral("DBCC"),        QStringLiteral("DEALLOCATE"),  QStringLiteral("DECLARE"),
        QStringLiteral("DELETE"),      QStringLiteral("DENY"),        QStringLiteral("DROP"),
        QStringLiteral("DUMP"),        QStringLiteral("EXEC"),        QStringLiteral("EXECUTE"),
        QStringLiteral("FETCH"),       QStringLiteral("GOTO"),        QStringLiteral("GRANT"),
        QStringLiteral("IF"),          QStringLiteral("INSERT"),      QStringLiteral("INTO"),
        QStringLiteral("KILL"),        QStringLiteral("LOAD"),        QStringLiteral("MERGE"),
        QStringLiteral("OPEN"),        QStringLiteral("OPENDATASOURCE"), QStringLiteral("OPENQUERY"),
        QStringLiteral("OPENROWSET"),  QStringLiteral("PRINT"),       QStringLiteral("RAISERROR"),
        QStringLiteral("READTEXT"),    QStringLiteral("RECEIVE"),     QStringLiteral("RECONFIGURE"),
        QStringLiteral("RESTORE"),     QStringLiteral("RETURN"),      QStringLiteral("REVERT"),
        QStringLiteral("REVOKE"),      QStringLiteral("ROLLBACK"),    QStringLiteral("SAVE"),
        QStringLiteral("SET"),         QStringLiteral("SETUSER"),     QStringLiteral("SHUTDOWN"),
        QStringLiteral("TRIGGER"),     QStringLiteral("TRUNCATE"),    QStringLiteral("UPDATE"),
        QStringLiteral("UPDATETEXT"),  QStringLiteral("USE"),         QStringLiteral("WAITFOR"),
        QStringLiteral("WHILE"),       QStringLiteral("WRITETEXT"),
    };
    return words;
}

// On PostgreSQL a second statement needs ";"; inside a SELECT only these change data.
const QSet<QString> &postgreSqlWords()
{
    static const QSet<QString> words = {
        QStringLiteral("INTO"),   QStringLiteral("INSERT"), QStringLiteral("UPDATE"),
        QStringLiteral("DELETE"), QStringLiteral("MERGE"),
    };
    return words;
}

// The tokenizer of a server's statement text. Comments and blanks give no token.
class ServerText {
public:
    ServerText(const QString &text, bool pg) : m_s(text), m_n(int(text.size())), m_pg(pg) {}

    // False when some of the text cannot be read.
    bool read(QVector<Token> &out)
    {
        int i = 0;
        while (i < m_n) {
            const QChar c = m_s.at(i);
            if (isSpace(c)) {
                ++i;
                continue;
            }
            if (c == QLatin1Char('-') && at(i + 1) == QLatin1Char('-')) {
                while (i < m_n && !isNewline(m_s.at(i)))
                    ++i;
                continue;
            }
            if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
                if (!skipBlockComment(i))
                    return false;
                continue;
            }
            if (c == QLatin1Char('\'')) {
                if (!readString(i, Str::Plain))
                    return false;
                out.append({Tok::String, QString()});
                continue;
            }
            if (c == QLatin1Char('"') || (!m_pg && c == QLatin1Char('['))) {
                if (!readQuotedName(i, c == QLatin1Char('[') ? QLatin1Char(']') : c))
                    return false;
                out.append({Tok::Name, QString()});
                continue;
            }
            if (isDigit(c) || (c == QLatin1Char('.') && isDigit(at(i + 1)))) {
                readNumber(i);
                if (!numberEnds(i))
                    return false;
                out.append({Tok::Number, QString()});
                continue;
            }
            if (c == QLatin1Char('$')) {
                if (!readDollar(i, out))
                    return false;
                continue;
            }
            if (isWordStart(c)) {
                const int start = i;
                while (i < m_n && isWordPart(m_s.at(i)))
                    ++i;
                const QString word = m_s.mid(start, i - start).toUpper();
                // E'...', B'...', X'...' on PostgreSQL: the letter belongs to the string.
                if (m_pg && at(i) == QLatin1Char('\'') && word.size() == 1
                    && (word == QLatin1String("E") || word == QLatin1String("B")
                        || word == QLatin1String("X"))) {
                    if (!readString(i, word == QLatin1String("E") ? Str::Escape : Str::Bit))
                        return false;
                    out.append({Tok::String, QString()});
                    continue;
                }
                out.append({Tok::Word, word});
                continue;
            }
            switch (c.unicode()) {
            case '(': out.append({Tok::Open, QString()}); break;
            case ')': out.append({Tok::Close, QString()}); break;
            case ';': out.append({Tok::Semicolon, QString()}); break;
            case '.': out.append({Tok::Dot, QString()}); break;
            case ',': case '+': case '-': case '*': case '/': case '%': case '=': case '<':
            case '>': case '!': case '~': case '&': case '|': case '^': case ':': case '?':
                out.append({Tok::Other, QString()});
                break;
            case '[': case ']': case '@': case '#': case '`':
                if (!m_pg)  // a "]" alone on SQL Server; "@" and "#" start names there
                    return false;
                out.append({Tok::Other, QString()});
                break;
            default:
                // Braces (the driver's escapes), backslashes and anything else unknown.
                return false;
            }
            ++i;
        }
        return true;
    }

private:
    enum class Str { Plain, Escape, Bit };

    QChar at(int i) const { return i < m_n ? m_s.at(i) : QChar(); }

    static bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
    static bool isHexDigit(QChar c)
    {
        return isDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
               || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    }
    static bool isNewline(QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); }
    static bool isHorizontal(QChar c)
    {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\f');
    }
    static bool isAsciiLetter(QChar c)
    {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
               || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    }

    bool isSpace(QChar c) const
    {
        // PostgreSQL takes every other character above ASCII into names.
        if (m_pg)
            return isHorizontal(c) || isNewline(c) || c == QLatin1Char('\v');
        return c.isSpace();
    }

    bool isWordStart(QChar c) const
    {
        if (m_pg)
            return isAsciiLetter(c) || c == QLatin1Char('_') || c.unicode() >= 0x80;
        return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('@')
               || c == QLatin1Char('#');
    }

    bool isWordPart(QChar c) const
    {
        if (m_pg)
            return isWordStart(c) || isDigit(c) || c == QLatin1Char('$');
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('@')
               || c == QLatin1Char('#') || c == QLatin1Char('$');
    }

    // Both servers nest block comments.
    bool skipBlockComment(int &i) const
    {
        int depth = 0;
        while (i < m_n) {
            if (m_s.at(i) == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
                ++depth;
                i += 2;
            } else if (m_s.at(i) == QLatin1Char('*') && at(i + 1) == QLatin1Char('/')) {
                i += 2;
                if (--depth == 0)
                    return true;
            } else {
                ++i;
            }
        }
        return false;
    }

    // From the opening quote at i to past the closing one.
    bool readString(int &i, Str mode) const
    {
        for (;;) {
            ++i;
            for (;;) {
                if (i >= m_n)
                    return false;
                const QChar c = m_s.at(i);
                if (mode == Str::Escape && c == QLatin1Char('\\')) {
                    i += 2;
                    continue;
                }
                if (c == QLatin1Char('\'')) {
                    if (mode != Str::Bit && at(i + 1) == QLatin1Char('\'')) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            if (!m_pg)
                return true;
            // PostgreSQL goes on with the same string after a line break, blanks
            // and "--" comments when the next thing is a quote.
            const int next = continuation(i);
            if (next < 0)
                return true;
            i = next;
        }
    }

    // Where a string continues after its closing quote (at its quote), or -1.
    int continuation(int j) const
    {
        auto skipLineComment = [this](int k) {
            k += 2;
            while (k < m_n && !isNewline(m_s.at(k)))
                ++k;
            return k;
        };
        for (;;) {
            if (j < m_n && isHorizontal(m_s.at(j)))
                ++j;
            else if (at(j) == QLatin1Char('-') && at(j + 1) == QLatin1Char('-'))
                j = skipLineComment(j);
            else
                break;
        }
        if (j >= m_n || !isNewline(m_s.at(j)))
            return -1;
        ++j;
        for (;;) {
            if (j < m_n && isSpace(m_s.at(j))) {
                ++j;
            } else if (at(j) == QLatin1Char('-') && at(j + 1) == QLatin1Char('-')) {
                const int end = skipLineComment(j);
                if (end >= m_n)
                    return -1;
                j = end + 1;
            } else {
                break;
            }
        }
        return at(j) == QLatin1Char('\'') ? j : -1;
    }

    bool readQuotedName(int &i, QChar close) const
    {
        ++i;
        for (;;) {
            if (i >= m_n)
                return false;
            if (m_s.at(i) == close) {
                if (at(i + 1) == close) {
                    i += 2;
                    continue;
                }
                ++i;
                return true;
            }
            ++i;
        }
    }

    void readNumber(int &i) const
    {
        // 0x1F: the hex digits only, so that a word right after them is read as one.
        if (m_s.at(i) == QLatin1Char('0')
            && (at(i + 1) == QLatin1Char('x') || at(i + 1) == QLatin1Char('X'))) {
            i += 2;
            while (i < m_n && isHexDigit(m_s.at(i)))
                ++i;
            return;
        }
        while (i < m_n && (isDigit(m_s.at(i)) || m_s.at(i) == QLatin1Char('.')))
            ++i;
        if (at(i) == QLatin1Char('e') || at(i) == QLatin1Char('E')) {
            int k = i + 1;
            if (at(k) == QLatin1Char('+') || at(k) == QLatin1Char('-'))
                ++k;
            if (isDigit(at(k))) {
                i = k;
                while (i < m_n && isDigit(m_s.at(i)))
                    ++i;
            }
        }
    }

    // SQL Server reads "1e" before a letter as a number and the letter as the next
    // word ("1eDELETE" is 1e0 and DELETE): a number must not run into a word there.
    bool numberEnds(int i) const { return m_pg || i >= m_n || !isWordPart(m_s.at(i)); }

    // PostgreSQL: $1 or $tag$...$tag$; SQL Server: $name or a money amount.
    bool readDollar(int &i, QVector<Token> &out) const
    {
        const QChar next = at(i + 1);
        if (!m_pg) {
            if (isDigit(next) || next == QLatin1Char('.')) {
                ++i;
                readNumber(i);
                if (!numberEnds(i))
                    return false;
                out.append({Tok::Number, QString()});
                return true;
            }
            if (!next.isLetter())
                return false;
            const int start = i++;
            while (i < m_n && isWordPart(m_s.at(i)))
                ++i;
            out.append({Tok::Word, m_s.mid(start, i - start).toUpper()});
            return true;
        }
        if (isDigit(next)) {
            ++i;
            while (i < m_n && isDigit(m_s.at(i)))
                ++i;
            out.append({Tok::Other, QString()});
            return true;
        }
        int j = i + 1;
        if (isAsciiLetter(next) || next == QLatin1Char('_') || next.unicode() >= 0x80) {
            while (j < m_n && (isWordStart(m_s.at(j)) || isDigit(m_s.at(j))))
                ++j;
        }
        if (at(j) != QLatin1Char('$'))
            return false;
        const QString delimiter = m_s.mid(i, j + 1 - i);
        const int close = m_s.indexOf(delimiter, j + 1);
        if (close < 0)
            return false;
        i = close + int(delimiter.size());
        out.append({Tok::String, QString()});
        return true;
    }

    const QString &m_s;
    const int m_n;
    const bool m_pg;
};

bool isSetOperator(const QString &upper)
{
    return upper == QLatin1String("UNION") || upper == QLatin1String("EXCEPT")
           || upper == QLatin1String("INTERSECT") || upper == QLatin1String("ALL")
           || upper == QLatin1String("DISTINCT");
}

// FOR UPDATE, FOR NO KEY UPDATE, FOR SHARE, FOR KEY SHARE lock rows.
bool isLockWord(const QString &upper)
{
    return upper == QLatin1String("UPDATE") || upper == QLatin1String("SHARE")
           || upper == QLatin1String("NO") || upper == QLatin1String("KEY");
}

bool isWordToken(const QVector<Token> &tokens, int k, const char *upper)
{
    return k >= 0 && k < tokens.size() && tokens[k].kind == Tok::Word
           && tokens[k].upper == QLatin1String(upper);
}

// SQL Server's "OFFSET n ROWS FETCH NEXT m ROWS ONLY" ends a SELECT; FETCH
// anywhere else begins a statement that reads a cursor.
bool isOffsetFetch(const QVector<Token> &tokens, int k)
{
    return (isWordToken(tokens, k - 1, "ROWS") || isWordToken(tokens, k - 1, "ROW"))
           && (isWordToken(tokens, k + 1, "NEXT") || isWordToken(tokens, k + 1, "FIRST"))
           && !isWordToken(tokens, k + 2, "FROM");
}

bool isSingleServerQuery(const QString &sql, bool pg)
{
    QVector<Token> tokens;
    if (!ServerText(sql, pg).read(tokens))
        return false;
    const QSet<QString> &refused = pg ? postgreSqlWords() : sqlServerWords();
    int depth = 0;
    bool started = false;
    bool ended = false;  // a ";" was seen: nothing may follow
    // WITH name AS (...), ... SELECT: the depth of the WITH until its SELECT is seen.
    int withDepth = -1;
    for (int k = 0; k < tokens.size(); ++k) {
        const Token &t = tokens[k];
        if (ended)
            return false;
        if (t.kind == Tok::Semicolon) {
            // T-SQL writes ";WITH" so that the WITH cannot end a statement before it.
            if (!pg && !started && depth == 0 && isWordToken(tokens, k + 1, "WITH"))
                continue;
            if (!started || depth != 0 || withDepth >= 0)
                return false;
            ended = true;
            continue;
        }
        if (t.kind == Tok::Open) {
            ++depth;
            continue;
        }
        if (!started) {
            if (t.kind != Tok::Word
                || (t.upper != QLatin1String("SELECT") && t.upper != QLatin1String("WITH")))
                return false;
            started = true;
            if (t.upper == QLatin1String("WITH"))
                withDepth = depth;
            continue;
        }
        if (t.kind == Tok::Close) {
            if (--depth < 0 || depth < withDepth)
                return false;
            continue;
        }
        // A word after "alias." names a column.
        if (t.kind != Tok::Word || tokens[k - 1].kind == Tok::Dot)
            continue;
        if (refused.contains(t.upper) && !(!pg && t.upper == QLatin1String("FETCH")
                                           && isOffsetFetch(tokens, k)))
            return false;
        if (t.upper == QLatin1String("SELECT") && depth == withDepth) {
            // The SELECT of the WITH: after the closing parenthesis of its last query.
            if (tokens[k - 1].kind != Tok::Close)
                return false;
            withDepth = -1;
            continue;
        }
        // SQL Server runs a second SELECT without ";": at the outer level a SELECT
        // only follows a set operator.
        if (t.upper == QLatin1String("SELECT") && depth == 0
            && !(tokens[k - 1].kind == Tok::Word && isSetOperator(tokens[k - 1].upper)))
            return false;
        if (pg && t.upper == QLatin1String("FOR") && k + 1 < tokens.size()
            && tokens[k + 1].kind == Tok::Word && isLockWord(tokens[k + 1].upper))
            return false;
        // A sequence moves on NEXT VALUE FOR, and no rollback takes it back.
        if (!pg && t.upper == QLatin1String("NEXT") && isWordToken(tokens, k + 1, "VALUE")
            && isWordToken(tokens, k + 2, "FOR"))
            return false;
    }
    return started && depth == 0 && withDepth < 0;
}

}  // namespace

bool isSingleQuery(const QString &sql, QueryDialect dialect)
{
    switch (dialect) {
    case QueryDialect::FoxPro:
        try {
            return translateFoxProSql(sql).kind == FoxStatementKind::Select;
        } catch (const std::exception &) {
            return false;
        }
    case QueryDialect::SqlServer: return isSingleServerQuery(sql, false);
    case QueryDialect::PostgreSql: return isSingleServerQuery(sql, true);
    }
    return false;
}

}  // namespace platform
