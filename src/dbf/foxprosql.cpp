// FoxPro SQL -> SQLite. The statement is cut into tokens, FoxPro-only tokens are
// rewritten one by one (with what comes before and after them deciding whether a
// reserved word is a field name, and where a function call or an ORDER BY term
// ends), then two structural passes follow: TOP n becomes LIMIT n, and every
// additive chain becomes nested PLUS() and MINUS() calls, which know dates
// (parenthesised groups are handled first, from the inside out).
#include "dbf/foxprosql.h"

#include "platform/apperror.h"

#include <QDate>
#include <QRegularExpression>
#include <QSet>
#include <QVector>

namespace platform {

namespace {

// The kinds both passes decide by. Space covers comments as well as blanks, Param is the "?"
// placeholder, and Number also holds what .T., .F. and .NULL. become. Keywords, names and quoted
// names are all Word, so the text tells them apart: a quoted name keeps its double quotes and thus
// matches no keyword.
enum class Kind { Space, Word, Number, String, Op, Open, Close, Comma, Param };

// One piece of the statement. The text is what will be written to the SQLite statement, not
// necessarily what was read: "==" is held as "=", and a date constant is held as its quoted ISO
// text.
struct Token {
    Token() = default;
    Token(Kind kind, QString text, QString quoted = QString())
        : kind(kind), text(std::move(text)), quoted(std::move(quoted))
    {
    }
    Kind kind = Kind::Space;
    QString text;
    // The translator also sets this to {} on the NULL word it writes for an empty date, and
    // readNullComparison looks for that mark when the comparison sign comes after the date.
    QString quoted;  // a "..." or [...] constant as written
};

// Ends the translation with an exception. Because it never returns, callers can use it as the last
// statement of a branch, a switch case or a function with a result.
[[noreturn]] void unsupported(const QString &what)
{
    throw AppError(Error::Provider, QStringLiteral("DBF"),
                   QStringLiteral("Не поддерживается в запросах к таблицам DBF: %1").arg(what));
}

bool isWordStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Builds an SQL text constant; an apostrophe inside is doubled, so that it does not end the
// constant early: O'Neil becomes 'O''Neil'.
QString quoteString(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// Builds a quoted SQL name, which SQLite reads as an identifier even when the word is a keyword:
// order becomes "order". A double quote inside the name is doubled.
QString quoteName(const QString &name)
{
    QString out = name;
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// {^2024-01-31}, {^2024-01-31 10:20[:30]}, {31.01.2024}, {} -> SQL literal text.
QString dateLiteral(const QString &inner)
{
    QString body = inner.trimmed();
    // Matches a body of nothing but blanks and date punctuation, the empty body included. It is
    // tested first because such a body has no digits for the two patterns below to take.
    static const QRegularExpression empty(QStringLiteral("^[\\s/.\\-^]*$"));
    if (empty.match(body).hasMatch())  // {}, {  /  /    }, {^}
        return QStringLiteral("NULL");
    // The year comes first after the caret, and the time is optional, as are its seconds.
    // {^2024-1-5 9:05} gives 2024, 1, 5, 9, 05 and no seconds, and leaves this function as
    // '2024-01-05 09:05:00'. The padding matters: ISO texts sort in date order only when each part
    // has a fixed width.
    static const QRegularExpression strict(
        QStringLiteral("^\\^(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})"
                       "(?:[ T,]+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    static const QRegularExpression russian(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
    int y = 0, m = 0, d = 0;
    // Stays empty for a date without a time, so the result is then the ten-character date alone. A
    // midnight written out, as in {^2024-01-31 0:00}, does keep its 00:00:00.
    QString time;
    if (const auto match = strict.match(body); match.hasMatch()) {
        y = match.captured(1).toInt();
        m = match.captured(2).toInt();
        d = match.captured(3).toInt();
        if (!match.captured(4).isEmpty()) {
            const int hh = match.captured(4).toInt();
            const int mm = match.captured(5).toInt();
            const int ss = match.captured(6).isEmpty() ? 0 : match.captured(6).toInt();
            // The pattern checks only the number of digits, so 25:70 gets this far and has to be
            // refused by value.
            if (hh > 23 || mm > 59 || ss > 59)
                unsupported(QStringLiteral("неверное время {%1}").arg(inner));
            time = QStringLiteral(" %1:%2:%3")
                       .arg(hh, 2, 10, QLatin1Char('0'))
                       .arg(mm, 2, 10, QLatin1Char('0'))
                       .arg(ss, 2, 10, QLatin1Char('0'));
        }
    } else if (const auto match2 = russian.match(body); match2.hasMatch()) {
        d = match2.captured(1).toInt();
        m = match2.captured(2).toInt();
        y = match2.captured(3).toInt();
    } else {
        unsupported(QStringLiteral("дата {%1} (пишите {^гггг-мм-дд})").arg(inner));
    }
    // Both forms meet here, so a date that fits a pattern but is not in the calendar, such as
    // {30.02.2024}, is refused instead of reaching SQLite as ordinary text.
    if (!QDate::isValid(y, m, d))
        unsupported(QStringLiteral("неверная дата {%1}").arg(inner));
    return QStringLiteral("'%1-%2-%3%4'")
        .arg(y, 4, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(d, 2, 10, QLatin1Char('0'))
        .arg(time);
}

// Cuts a statement into tokens, one reader per kind of token: each reader takes what
// it recognises at the current position and says whether it did.
class Lexer {
public:
    explicit Lexer(const QString &text) : s(text), n(int(text.size())) {}

    QVector<Token> tokens()
    {
        while (i < n) {
            if (readSpace() || readComment() || readQuoted() || readDate() || readDotWord()
                || readNumber() || readWord() || readTwoCharOperator())
                continue;
            readOneChar();
        }
        return std::move(out);
    }

private:
    // Looks ahead without a bounds check at the caller: a position past the end simply does not
    // match.
    bool at(int k, char ch) const { return k < n && s.at(k) == QLatin1Char(ch); }

    void add(Kind kind, const QString &text, const QString &quoted = QString())
    {
        out.append({kind, text, quoted});
    }

    // A word set apart by blanks, so that it never joins its neighbours.
    void addSpaced(Kind kind, const QString &text)
    {
        add(Kind::Space, QStringLiteral(" "));
        add(kind, text);
        add(Kind::Space, QStringLiteral(" "));
    }

    // The last token that is not blank, or null at the start of the statement. It points into the
    // output list, so it must be used before the next add(), which may move the list's storage.
    const Token *prevSignificant() const
    {
        for (int k = int(out.size()) - 1; k >= 0; --k) {
            if (out[k].kind != Kind::Space)
                return &out[k];
        }
        return nullptr;
    }

    bool readSpace()
    {
        if (!s.at(i).isSpace())
            return false;
        int j = i;
        while (j < n && s.at(j).isSpace())
            ++j;
        add(Kind::Space, s.mid(i, j - i));
        i = j;
        return true;
    }

    // && to the end of the line, /* */. As in FoxPro, "--" is two minus signs.
    bool readComment()
    {
        if (at(i, '&') && at(i + 1, '&')) {
            while (i < n && s.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (at(i, '/') && at(i + 1, '*')) {
            const int end = int(s.indexOf(QLatin1String("*/"), i + 2));
            i = end < 0 ? n : end + 2;
        } else {
            return false;
        }
        add(Kind::Space, QStringLiteral(" "));
        return true;
    }

    // 'text', "text" or [text]; after "alias." the last two name a field.
    bool readQuoted()
    {
        const QChar c = s.at(i);
        if (c != QLatin1Char('\'') && c != QLatin1Char('"') && c != QLatin1Char('['))
            return false;
        const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
        QString text;
        int j = i + 1;
        bool closed = false;
        while (j < n) {
            if (s.at(j) == close) {
                // A doubled quote inside the constant stands for one quote: 'it''s' is collected
                // as it's, and quoteString doubles the apostrophe again on output. Square brackets
                // have no such form, so the first "]" ends the text.
                if (close != QLatin1Char(']') && j + 1 < n && s.at(j + 1) == close) {
                    text += close;
                    j += 2;
                    continue;
                }
                closed = true;
                ++j;
                break;
            }
            text += s.at(j++);
        }
        if (!closed)
            unsupported(QStringLiteral("незакрытая строка %1").arg(s.mid(i, 20)));
        // "name" or [name] straight after a point, as in t.[order], becomes a quoted name;
        // elsewhere the same spelling becomes a text constant. The spelling is kept for those
        // constants only, since '...' cannot be meant as a field name.
        const Token *prev = prevSignificant();
        if (c != QLatin1Char('\'') && prev && prev->kind == Kind::Op
            && prev->text == QLatin1String("."))
            add(Kind::Word, quoteName(text));
        else
            add(Kind::String, quoteString(text), c == QLatin1Char('\'') ? QString() : s.mid(i, j - i));
        i = j;
        return true;
    }

    bool readDate()
    {
        if (!at(i, '{'))
            return false;
        const int end = int(s.indexOf(QLatin1Char('}'), i));
        if (end < 0)
            unsupported(QStringLiteral("незакрытая дата %1").arg(s.mid(i, 20)));
        add(Kind::String, dateLiteral(s.mid(i + 1, end - i - 1)));
        i = end + 1;
        return true;
    }

    // .T. .F. .NULL. .AND. .OR. .NOT.; after an operand only the logical ones.
    bool readDotWord()
    {
        if (!at(i, '.') || i + 1 >= n || !s.at(i + 1).isLetter())
            return false;
        int j = i + 1;
        while (j < n && s.at(j).isLetter())
            ++j;
        const Token *prev = prevSignificant();
        // After a name, a number or a closing parenthesis the point may belong to "alias.field",
        // so in a.t.b the middle is not read as the constant .T. there. The logical words are
        // still accepted, which lets a=b.AND.c=d be read with no blanks around .AND.
        const bool afterOperand = prev
                                  && (prev->kind == Kind::Word || prev->kind == Kind::Close
                                      || prev->kind == Kind::Number);
        const QString word = s.mid(i + 1, j - i - 1).toUpper();
        const bool logical = word == QLatin1String("AND") || word == QLatin1String("OR")
                             || word == QLatin1String("NOT");
        if (!at(j, '.') || (afterOperand && !logical))
            return false;
        static const QHash<QString, QString> dotWords = {
            {QStringLiteral("T"), QStringLiteral("1")},     {QStringLiteral("Y"), QStringLiteral("1")},
            {QStringLiteral("F"), QStringLiteral("0")},     {QStringLiteral("N"), QStringLiteral("0")},
            {QStringLiteral("NULL"), QStringLiteral("NULL")}, {QStringLiteral("AND"), QStringLiteral("AND")},
            {QStringLiteral("OR"), QStringLiteral("OR")},   {QStringLiteral("NOT"), QStringLiteral("NOT")},
        };
        const auto it = dotWords.constFind(word);
        if (it == dotWords.constEnd())
            return false;
        // The constants become Number tokens, so the later passes treat them as operands and not
        // as words. AND, OR and NOT become words with blanks around them, because their points,
        // which separated them from their neighbours, are gone.
        if (word.size() <= 1 || word == QLatin1String("NULL"))
            add(Kind::Number, it.value());
        else
            addSpaced(Kind::Word, it.value());
        i = j + 1;
        return true;
    }

    // Digits with a point and an exponent; a name that starts with a digit, such as
    // the table 1c_sbs, is a quoted name.
    bool readNumber()
    {
        // A point starts a number only when a digit follows, as in .5; otherwise it is left to
        // become the operator between an alias and a field.
        if (!s.at(i).isDigit() && !(at(i, '.') && i + 1 < n && s.at(i + 1).isDigit()))
            return false;
        int j = i;
        while (j < n && (s.at(j).isDigit() || s.at(j) == QLatin1Char('.')))
            ++j;
        // The exponent is taken only if a digit follows, after an optional sign. So 12e5 is a
        // number, while in 1e the letter is left over and the test below makes the whole piece a
        // name.
        if (at(j, 'e') || at(j, 'E')) {
            int k = j + 1;
            if (at(k, '+') || at(k, '-'))
                ++k;
            if (k < n && s.at(k).isDigit()) {
                j = k;
                while (j < n && s.at(j).isDigit())
                    ++j;
            }
        }
        // A letter or underscore right after the digits shows that this is a name. For 1c_sbs the
        // digits end after "1", the rest is taken as word characters, and the token becomes the
        // quoted name "1c_sbs", which SQLite would not accept bare.
        if (j < n && isWordChar(s.at(j))) {
            while (j < n && isWordChar(s.at(j)))
                ++j;
            add(Kind::Word, QLatin1Char('"') + s.mid(i, j - i) + QLatin1Char('"'));
        } else {
            add(Kind::Number, s.mid(i, j - i));
        }
        i = j;
        return true;
    }

    bool readWord()
    {
        if (!isWordStart(s.at(i)))
            return false;
        int j = i;
        while (j < n && isWordChar(s.at(j)))
            ++j;
        const QString word = s.mid(i, j - i);
        // GLOB stands for FoxPro's $ here.
        if (word.compare(QLatin1String("GLOB"), Qt::CaseInsensitive) == 0)
            unsupported(QStringLiteral("оператор GLOB"));
        // The word keeps its letter case, and whether it is a keyword, a field or a function is
        // decided later from its neighbours. Letters of any alphabet count, so Cyrillic field
        // names pass as words.
        add(Kind::Word, word);
        i = j;
        return true;
    }

    bool readTwoCharOperator()
    {
        // Near the end of the text this holds a single character, which matches none of the pairs.
        // Taking "!=" here is what leaves a lone "!" to readOneChar, where it means NOT.
        const QString two = s.mid(i, 2);
        if (two == QLatin1String("!=") || two == QLatin1String("<>") || two == QLatin1String("<=")
            || two == QLatin1String(">=") || two == QLatin1String("||"))
            add(Kind::Op, two);
        else if (two == QLatin1String("=="))
            add(Kind::Op, QStringLiteral("="));
        else if (two == QLatin1String("**"))
            unsupported(QStringLiteral("оператор **"));
        else
            return false;
        i += 2;
        return true;
    }

    // A ';' that ends its line continues the statement on the next one.
    void readSemicolon()
    {
        int j = i + 1;
        while (j < n && s.at(j) != QLatin1Char('\n') && s.at(j).isSpace())
            ++j;
        // The rest of the line decides: blanks or a && comment and then more text make this a
        // continuation, which becomes a blank. At the very end of the text it is kept as an
        // operator, for dropTerminators to remove. One followed by other text on the same line is
        // kept too and is later refused as a second statement.
        const bool lineEnd = j >= n || s.at(j) == QLatin1Char('\n')
                             || s.mid(j, 2) == QLatin1String("&&");
        if (lineEnd && j < n)
            add(Kind::Space, QStringLiteral(" "));
        else
            add(Kind::Op, QStringLiteral(";"));
    }

    void readOneChar()
    {
        const QChar c = s.at(i);
        switch (c.unicode()) {
        case '#': add(Kind::Op, QStringLiteral("<>")); break;
        case '!': addSpaced(Kind::Word, QStringLiteral("NOT")); break;
        case '(': add(Kind::Open, QStringLiteral("(")); break;
        case ')': add(Kind::Close, QStringLiteral(")")); break;
        case ',': add(Kind::Comma, QStringLiteral(",")); break;
        case '?': add(Kind::Param, QStringLiteral("?")); break;
        case '-':
            // Two minus signs in a row would begin an SQLite comment.
            if (!out.isEmpty() && out.last().kind == Kind::Op
                && out.last().text == QLatin1String("-"))
                add(Kind::Space, QStringLiteral(" "));
            add(Kind::Op, QString(c));
            break;
        case '=': case '<': case '>': case '+': case '*': case '/': case '%': case '.':
            add(Kind::Op, QString(c));
            break;
        case ';': readSemicolon(); break;
        // a $ b (a is contained in b): GLOB is redefined as that test.
        case '$': addSpaced(Kind::Word, QStringLiteral("GLOB")); break;
        // These last cases need no break, because unsupported() throws and control cannot fall
        // through to the next one.
        case '&': unsupported(QStringLiteral("макроподстановка &"));
        case '^': unsupported(QStringLiteral("оператор ^"));
        default: unsupported(QStringLiteral("символ %1").arg(c));
        }
        // One step for all the cases. readSemicolon looks ahead but does not move the position, so
        // the blanks and the newline after a semicolon are read in the usual way.
        ++i;
    }

    // A reference, not a copy: the text handed to the constructor must outlive the lexer. In
    // tokenize() the lexer lasts for a single expression, so it does.
    const QString &s;
    const int n;
    int i = 0;
    QVector<Token> out;
};

QVector<Token> tokenize(const QString &s)
{
    return Lexer(s).tokens();
}

bool isWord(const Token &t, const char *word)
{
    return t.kind == Kind::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Words at which an additive chain ends.
bool isChainDelimiter(const Token &t)
{
    static const QSet<QString> words = {
        QStringLiteral("SELECT"), QStringLiteral("FROM"),   QStringLiteral("WHERE"),
        QStringLiteral("GROUP"),  QStringLiteral("BY"),     QStringLiteral("ORDER"),
        QStringLiteral("HAVING"), QStringLiteral("AS"),     QStringLiteral("ON"),
        QStringLiteral("JOIN"),   QStringLiteral("INNER"),  QStringLiteral("LEFT"),
        QStringLiteral("RIGHT"),  QStringLiteral("OUTER"),  QStringLiteral("FULL"),
        QStringLiteral("CROSS"),  QStringLiteral("WHEN"),   QStringLiteral("THEN"),
        QStringLiteral("ELSE"),   QStringLiteral("END"),    QStringLiteral("CASE"),
        QStringLiteral("AND"),    QStringLiteral("OR"),     QStringLiteral("NOT"),
        QStringLiteral("IS"),     QStringLiteral("IN"),     QStringLiteral("LIKE"),
        QStringLiteral("BETWEEN"), QStringLiteral("ESCAPE"), QStringLiteral("UNION"),
        QStringLiteral("ALL"),    QStringLiteral("DISTINCT"), QStringLiteral("LIMIT"),
        QStringLiteral("OFFSET"), QStringLiteral("SET"),    QStringLiteral("VALUES"),
        QStringLiteral("ASC"),    QStringLiteral("DESC"),   QStringLiteral("INTO"),
        QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE"),
        QStringLiteral("EXISTS"), QStringLiteral("COLLATE"), QStringLiteral("EXCEPT"),
        QStringLiteral("INTERSECT"), QStringLiteral("GLOB"),
    };
    switch (t.kind) {
    case Kind::Comma: return true;
    case Kind::Op:
        return t.text == QLatin1String("=") || t.text == QLatin1String("<>")
               || t.text == QLatin1String("!=") || t.text == QLatin1String("<")
               || t.text == QLatin1String(">") || t.text == QLatin1String("<=")
               || t.text == QLatin1String(">=") || t.text == QLatin1String(";");
    case Kind::Word: return words.contains(t.text.toUpper());
    default: return false;
    }
}

// A node: one token, or a parenthesised group of nodes.
struct Node {
    Token token;
    QVector<Node> children;  // for a group
    bool group = false;
};

// Declared ahead because the two overloads call each other: a group renders its list, and the list
// renders its nodes.
QString render(const QVector<Node> &nodes);

QString render(const Node &node)
{
    if (!node.group)
        return node.token.text;
    return QLatin1Char('(') + render(node.children) + QLatin1Char(')');
}

QString render(const QVector<Node> &nodes)
{
    QString out;
    for (const Node &node : nodes)
        out += render(node);
    return out;
}

// Reads up to the matching closing parenthesis, or to the end at the top level. The position is
// shared by all levels of the recursion: the inner call consumes the ")" and the outer one goes on
// right after it. The nested flag says whether a ")" is due, so both an extra one and a missing
// one are refused.
QVector<Node> buildTree(const QVector<Token> &tokens, int &pos, bool nested)
{
    QVector<Node> nodes;
    while (pos < tokens.size()) {
        const Token &t = tokens[pos++];
        if (t.kind == Kind::Open) {
            Node group;
            group.group = true;
            group.children = buildTree(tokens, pos, true);
            nodes.append(group);
        } else if (t.kind == Kind::Close) {
            if (!nested)
                unsupported(QStringLiteral("лишняя закрывающая скобка"));
            return nodes;
        } else {
            nodes.append(Node{t, {}, false});
        }
    }
    if (nested)
        unsupported(QStringLiteral("незакрытая скобка"));
    return nodes;
}

// Whether a value can end with this node, which is what separates a binary minus from a sign. A
// group counts, both as a parenthesised expression and as the argument list of a function.
bool isOperand(const Node &node)
{
    if (node.group)
        return true;
    switch (node.token.kind) {
    case Kind::Word: return !isChainDelimiter(node.token);
    case Kind::Number: case Kind::String: case Kind::Param: return true;
    default: return false;
    }
}

QString trimmed(const QString &s)
{
    return s.trimmed();
}

// Rewrites one run of nodes without delimiters: a + b - c -> MINUS(PLUS(a, b), c). A
// word straight after an operand is a column alias written without AS ("a - b diff"):
// the chain ends before it.
QVector<Node> rewriteChain(const QVector<Node> &run)
{
    // Find the binary + and - of this run, and where an alias begins.
    QVector<int> ops;
    int end = int(run.size());
    const Node *previous = nullptr;
    for (int i = 0; i < run.size(); ++i) {
        const Node &node = run[i];
        if (!node.group && node.token.kind == Kind::Space)
            continue;
        // In "a - b diff" the word diff follows the operand b, so the chain ends at its index and
        // the alias is copied after the result. A function's argument list also follows a word but
        // is a group, so it does not end the chain.
        if (!node.group && node.token.kind == Kind::Word && previous && isOperand(*previous)) {
            end = i;
            break;
        }
        // A plus or minus with no operand before it is a sign and stays in its term: -a + b has
        // one binary operator and gives PLUS(-a, b), and in a * -b there is none.
        if (!node.group && node.token.kind == Kind::Op
            && (node.token.text == QLatin1String("+") || node.token.text == QLatin1String("-"))
            && previous && isOperand(*previous))
            ops.append(i);
        previous = &node;
    }
    if (ops.isEmpty())
        return run;
    auto slice = [&](int from, int to) {
        return render(run.mid(from, to - from));
    };
    // The calls nest to the left, which keeps the order of evaluation: for a - b + c the first
    // step gives MINUS(a, b) and the second PLUS(MINUS(a, b), c). Each term runs from one operator
    // to the next, the last one to the end of the chain or to the alias.
    QString left = trimmed(slice(0, ops.first()));
    for (int k = 0; k < ops.size(); ++k) {
        const int from = ops[k] + 1;
        const int to = k + 1 < ops.size() ? ops[k + 1] : end;
        const QString term = trimmed(slice(from, to));
        const bool plus = run[ops[k]].token.text == QLatin1String("+");
        // All three texts go into a single arg() call, which fills the places in one pass. With
        // chained calls a constant such as '%2' inside the left part would itself be taken for a
        // place to fill.
        left = QStringLiteral("%1(%2, %3)")
                   .arg(plus ? QStringLiteral("PLUS") : QStringLiteral("MINUS"), left, term);
    }
    // The whole chain becomes one ready word. The blanks around it replace those that trimming
    // removed, so in SELECT a+b the call does not run into the keyword before it.
    QVector<Node> out{Node{Token{Kind::Word, QLatin1Char(' ') + left + QLatin1Char(' ')}, {}, false}};
    out += run.mid(end);
    return out;
}

// Walks one level of the tree and rewrites each stretch between delimiters: a + b = c - d becomes
// PLUS(a, b) = MINUS(c, d). A group is rewritten before it joins its run, since the chain around
// it is turned into text and could not be taken apart afterwards.
QVector<Node> rewritePlus(const QVector<Node> &nodes)
{
    QVector<Node> out;
    QVector<Node> run;
    auto flush = [&]() {
        out += rewriteChain(run);
        run.clear();
    };
    for (const Node &node : nodes) {
        if (node.group) {
            Node copy = node;
            copy.children = rewritePlus(node.children);
            run.append(copy);
        } else if (isChainDelimiter(node.token)) {
            flush();
            out.append(node);
        } else {
            run.append(node);
        }
    }
    // The last run has no delimiter behind it and would be lost without this call.
    flush();
    return out;
}

// SQL words that cannot stand bare as a name in SQLite, but do as field names in
// FoxPro tables (ORDER, GROUP, DATE-like words of old programs).
const QSet<QString> &reservedWords()
{
    static const QSet<QString> words = {
        QStringLiteral("ALL"),       QStringLiteral("AND"),        QStringLiteral("AS"),
        QStringLiteral("ASC"),       QStringLiteral("BETWEEN"),    QStringLiteral("BY"),
        QStringLiteral("CHECK"),     QStringLiteral("COLLATE"),    QStringLiteral("CREATE"),
        QStringLiteral("CROSS"),     QStringLiteral("DEFAULT"),    QStringLiteral("DELETE"),
        QStringLiteral("DESC"),      QStringLiteral("DISTINCT"),   QStringLiteral("DROP"),
        QStringLiteral("ELSE"),      QStringLiteral("END"),        QStringLiteral("ESCAPE"),
        QStringLiteral("EXCEPT"),    QStringLiteral("FROM"),       QStringLiteral("FULL"),
        QStringLiteral("GROUP"),     QStringLiteral("HAVING"),     QStringLiteral("IN"),
        QStringLiteral("INDEX"),     QStringLiteral("INNER"),      QStringLiteral("INSERT"),
        QStringLiteral("INTERSECT"), QStringLiteral("INTO"),       QStringLiteral("IS"),
        QStringLiteral("ISNULL"),    QStringLiteral("JOIN"),       QStringLiteral("KEY"),
        QStringLiteral("LEFT"),      QStringLiteral("LIKE"),       QStringLiteral("LIMIT"),
        QStringLiteral("NATURAL"),   QStringLiteral("NOTNULL"),    QStringLiteral("OFFSET"),
        QStringLiteral("ON"),        QStringLiteral("OR"),         QStringLiteral("ORDER"),
        QStringLiteral("OUTER"),     QStringLiteral("PRIMARY"),    QStringLiteral("REFERENCES"),
        QStringLiteral("RIGHT"),     QStringLiteral("SELECT"),     QStringLiteral("SET"),
        QStringLiteral("TABLE"),     QStringLiteral("THEN"),       QStringLiteral("TO"),
        QStringLiteral("UNION"),     QStringLiteral("UNIQUE"),     QStringLiteral("UPDATE"),
        QStringLiteral("USING"),     QStringLiteral("VALUES"),     QStringLiteral("WHEN"),
        QStringLiteral("WHERE"),     QStringLiteral("GLOB"),       QStringLiteral("REGEXP"),
        QStringLiteral("MATCH"),     QStringLiteral("TOP"),
    };
    return words;
}

bool isReserved(const Token &t)
{
    return t.kind == Kind::Word && reservedWords().contains(t.text.toUpper());
}

// Words after which an operand (a field name) is expected.
bool expectsOperandAfterWord(const QString &upper)
{
    static const QSet<QString> words = {
        QStringLiteral("SELECT"), QStringLiteral("DISTINCT"), QStringLiteral("WHERE"),
        QStringLiteral("FROM"),   QStringLiteral("JOIN"),
        QStringLiteral("ON"),     QStringLiteral("AND"),      QStringLiteral("OR"),
        QStringLiteral("NOT"),    QStringLiteral("BY"),       QStringLiteral("HAVING"),
        QStringLiteral("SET"),    QStringLiteral("WHEN"),     QStringLiteral("THEN"),
        QStringLiteral("ELSE"),   QStringLiteral("AS"),       QStringLiteral("LIKE"),
        QStringLiteral("BETWEEN"), QStringLiteral("CASE"),    QStringLiteral("GLOB"),
    };
    return words.contains(upper);
}

// Words after which a bare reserved word still is a field name (it ends an operand).
bool endsOperandWord(const QString &upper)
{
    static const QSet<QString> words = {
        QStringLiteral("FROM"),  QStringLiteral("AS"),     QStringLiteral("AND"),
        QStringLiteral("OR"),    QStringLiteral("WHERE"),  QStringLiteral("GROUP"),
        QStringLiteral("ORDER"), QStringLiteral("HAVING"), QStringLiteral("UNION"),
        QStringLiteral("EXCEPT"), QStringLiteral("INTERSECT"), QStringLiteral("IS"),
        QStringLiteral("IN"),    QStringLiteral("LIKE"),   QStringLiteral("BETWEEN"),
        QStringLiteral("NOT"),   QStringLiteral("ASC"),    QStringLiteral("DESC"),
        QStringLiteral("COLLATE"), QStringLiteral("THEN"), QStringLiteral("ELSE"),
        QStringLiteral("END"),   QStringLiteral("WHEN"),   QStringLiteral("LIMIT"),
        QStringLiteral("ON"),    QStringLiteral("JOIN"),   QStringLiteral("INNER"),
        QStringLiteral("LEFT"),  QStringLiteral("RIGHT"),  QStringLiteral("FULL"),
        QStringLiteral("CROSS"), QStringLiteral("GLOB"),
    };
    return words.contains(upper);
}

// Operators that show the word before them to be a complete operand; wider than the name says, as
// "||", "/" and "%" count too. A star or a minus here would change SELECT DISTINCT * and SELECT
// DISTINCT -a, where DISTINCT would be taken for a field and quoted.
bool isComparison(const Token &t)
{
    return t.kind == Kind::Op
           && (t.text == QLatin1String("=") || t.text == QLatin1String("<>")
               || t.text == QLatin1String("!=") || t.text == QLatin1String("<")
               || t.text == QLatin1String(">") || t.text == QLatin1String("<=")
               || t.text == QLatin1String(">=") || t.text == QLatin1String("||")
               || t.text == QLatin1String("/") || t.text == QLatin1String("%"));
}

// FoxPro functions whose names SQLite reads as operators.
QString renamedFunction(const QString &upper)
{
    if (upper == QLatin1String("ISNULL"))
        return QStringLiteral("FOX_ISNULL");
    if (upper == QLatin1String("BETWEEN"))
        return QStringLiteral("FOX_BETWEEN");
    if (upper == QLatin1String("LEFT") || upper == QLatin1String("RIGHT"))
        return QStringLiteral("FOX_") + upper;
    return QString();
}

// Rewrites the tokens of one statement for SQLite, token by token; each step takes
// the tokens it has a rule for and says whether it did, the rest are copied.
class Translator {
public:
    explicit Translator(const QString &statement) : tokens(tokenize(statement)) {}

    // The kind is read first because the clause checks depend on it. The position is a member and
    // not a loop variable, since several steps move it past the tokens they have consumed. The
    // result is moved out at the end, so an object translates one statement.
    FoxTranslation translate()
    {
        readStatementKind();
        dropTerminators();
        for (i = 0; i < tokens.size(); ++i)
            translateToken();
        return finish();
    }

private:
    // What a reserved word stands for where an operand is expected.
    struct ReservedOperand {
        bool reserved = false;  // a reserved word where an operand is expected
        bool asField = false;   // ... that names a field
        QString renamedCall;    // ... that is a FoxPro function SQLite reads as an operator
    };

    // The index of the first token from here that is not blank, or the list's size when there is
    // none. The size is not a valid index, so callers compare before they read the token.
    int next(int from) const
    {
        for (int k = from; k < tokens.size(); ++k) {
            if (tokens[k].kind != Kind::Space)
                return k;
        }
        return int(tokens.size());
    }

    // The last written token that is not blank, or with skip = 1 the one before it; null if there
    // is none. It looks at the output and not the input, so a field already written as "ORDER" is
    // not mistaken for the keyword. The pointer is good only until the next append to the output.
    const Token *lastOut(int skip = 0) const
    {
        for (int k = int(out.size()) - 1; k >= 0; --k) {
            if (out[k].kind == Kind::Space)
                continue;
            if (skip-- == 0)
                return &out[k];
        }
        return nullptr;
    }

    void appendWords(std::initializer_list<Token> words) { out.append(QVector<Token>(words)); }

    // Statement kind, a single statement only.
    void readStatementKind()
    {
        const int first = next(0);
        if (first >= tokens.size())
            unsupported(QStringLiteral("пустой оператор"));
        const Token &head = tokens[first];
        if (isWord(head, "SELECT"))
            result.kind = FoxStatementKind::Select;
        else if (isWord(head, "INSERT"))
            result.kind = FoxStatementKind::Insert;
        else if (isWord(head, "UPDATE"))
            result.kind = FoxStatementKind::Update;
        else if (isWord(head, "DELETE"))
            result.kind = FoxStatementKind::Delete;
        else
            unsupported(QStringLiteral("оператор %1").arg(head.text));
    }

    // Trailing semicolons go; anything after one is a second statement.
    void dropTerminators()
    {
        while (!tokens.isEmpty()
               && (tokens.last().kind == Kind::Space
                   || (tokens.last().kind == Kind::Op && tokens.last().text == QLatin1String(";"))))
            tokens.removeLast();
        for (const Token &t : std::as_const(tokens)) {
            if (t.kind == Kind::Op && t.text == QLatin1String(";"))
                unsupported(QStringLiteral("несколько операторов в одном запросе"));
        }
    }

    // Whether the next token stands where an operand is expected.
    bool operandExpected() const
    {
        const Token *prev = lastOut();
        if (!prev)
            return false;
        switch (prev->kind) {
        case Kind::Comma: case Kind::Open: return true;
        case Kind::Word: return expectsOperandAfterWord(prev->text.toUpper());
        case Kind::Op:
            if (prev->text == QLatin1String("*")) {
                // a star of SELECT *, a.* or COUNT(*) ends an operand; else it multiplies
                const Token *before = lastOut(1);
                return before && !(before->kind == Kind::Comma || before->kind == Kind::Open
                                   || (before->kind == Kind::Op
                                       && before->text == QLatin1String("."))
                                   || isWord(*before, "SELECT") || isWord(*before, "DISTINCT")
                                   || isWord(*before, "ALL"));
            }
            return prev->text != QLatin1String(";");
        default: return false;
        }
    }

    // Text comparison and sorting of expressions follow the RUSSIAN collation too:
    // a function's result is wrapped as (F(...) COLLATE RUSSIAN), and every ORDER BY
    // and GROUP BY term gets the collation.
    void appendCollate()
    {
        appendWords({{Kind::Space, QStringLiteral(" ")}, {Kind::Word, QStringLiteral("COLLATE")},
                     {Kind::Space, QStringLiteral(" ")}, {Kind::Word, QStringLiteral("RUSSIAN")},
                     {Kind::Space, QStringLiteral(" ")}});
    }

    // Writes the collation after the term and gets ready for the next one. Clearing the state
    // makes a second call harmless: in ORDER BY a DESC, b the collation is written before DESC,
    // and the comma that follows finds an empty term and adds nothing.
    void endTerm()
    {
        if (termDepth >= 0 && !termEmpty && !termCollated)
            appendCollate();
        termCollated = false;
        termEmpty = true;
    }

    // A closing parenthesis ends the terms inside it and a wrapped function call.
    void closeGroup(const Token &t)
    {
        // The term must end before the parenthesis is written, or its collation would land outside
        // the subquery that holds the ORDER BY.
        if (termDepth >= 0 && depth == termDepth) {
            endTerm();
            termDepth = -1;
        }
        --depth;
        out.append(t);
        // For UPPER(name) at depth 0 the stack holds 0; the argument list raises the depth to 1,
        // and its ")" brings it back to 0, which matches. The output is then (UPPER(name) COLLATE
        // RUSSIAN ). The extra pair of parentheses is written directly and is not counted in the
        // depth.
        if (!wrapDepths.isEmpty() && wrapDepths.last() == depth) {
            wrapDepths.removeLast();
            appendCollate();
            out.append({Kind::Close, QStringLiteral(")")});
        }
    }

    // A reserved word where an operand is expected is a field name (ORDER, GROUP,
    // SELECT ...) when what follows it ends an operand, or a FoxPro function that
    // SQLite reads as an operator (ISNULL(, BETWEEN().
    ReservedOperand reservedOperand(const Token &t, const Token *following) const
    {
        ReservedOperand r;
        r.reserved = isReserved(t) && operandExpected();
        if (!r.reserved)
            return r;
        const Token *prev = lastOut();
        // After FROM or JOIN the following word may be an alias of the table, so any word there
        // will do: in FROM order o the word order is the table's name. Elsewhere the following
        // word has to be one that ends an operand, which keeps DISTINCT in SELECT DISTINCT a a
        // keyword.
        const bool afterTable = prev && (isWord(*prev, "FROM") || isWord(*prev, "JOIN"));
        if (following && following->kind == Kind::Open)
            r.renamedCall = renamedFunction(t.text.toUpper());
        r.asField = r.renamedCall.isEmpty()
                    && (!following || following->kind == Kind::Comma
                        || following->kind == Kind::Close
                        || (following->kind == Kind::Op
                            && (isComparison(*following) || following->text == QLatin1String(".")))
                        || (following->kind == Kind::Word
                            && (afterTable || endsOperandWord(following->text.toUpper()))));
        return r;
    }

    // Follows the ORDER BY / GROUP BY term being written: where it ends, whether it
    // has a collation of its own.
    void followTerm(const Token &t, bool asField)
    {
        if (termDepth < 0 || depth != termDepth)
            return;
        // A field that happens to be called DESC or LIMIT is part of the term and must not end it.
        if (asField) {
            termEmpty = false;
            return;
        }
        const bool clauseEnd = isWord(t, "HAVING") || isWord(t, "ORDER") || isWord(t, "LIMIT")
                               || isWord(t, "UNION") || isWord(t, "EXCEPT")
                               || isWord(t, "INTERSECT") || isWord(t, "OFFSET");
        if (t.kind == Kind::Comma || isWord(t, "ASC") || isWord(t, "DESC") || clauseEnd) {
            endTerm();
            if (clauseEnd)
                termDepth = -1;
        } else if (isWord(t, "COLLATE")) {
            termCollated = true;
        } else if (t.kind != Kind::Space) {
            termEmpty = false;
        }
    }

    // Reserved words as operands: a field, or a renamed function call.
    bool readReservedOperand(const Token &t, const Token *following, const ReservedOperand &r)
    {
        if (r.asField) {
            out.append({Kind::Word, quoteName(t.text)});
            return true;
        }
        if (!r.renamedCall.isEmpty()) {
            wrapDepths.append(depth);
            out.append({Kind::Open, QStringLiteral("(")});
            out.append({Kind::Word, r.renamedCall});
            return true;
        }
        // These words have no meaning before a parenthesis that could be carried over, so they are
        // refused by name. Others go on: in SELECT DISTINCT (a) the word is copied as it stands.
        if (r.reserved && following && following->kind == Kind::Open) {
            const QString upper = t.text.toUpper();
            if (upper == QLatin1String("ORDER") || upper == QLatin1String("KEY")
                || upper == QLatin1String("INDEX") || upper == QLatin1String("TABLE")
                || upper == QLatin1String("DEFAULT") || upper == QLatin1String("TOP"))
                unsupported(QStringLiteral("функция %1()").arg(upper));
        }
        return false;
    }

    // A name after "alias." is always a field.
    bool readAliasField(const Token &t)
    {
        if (t.kind != Kind::Word || t.text.startsWith(QLatin1Char('"')))
            return false;
        const Token *prev = lastOut();
        if (!prev || prev->kind != Kind::Op || prev->text != QLatin1String(".") || !isReserved(t))
            return false;
        out.append({Kind::Word, quoteName(t.text)});
        return true;
    }

    // What the statement's kind does not allow: SELECT ... INTO / TO, INSERT ... FROM.
    void refuseForeignClauses(const Token &t, const Token *following, int k) const
    {
        if (isWord(t, "INTO") && result.kind == FoxStatementKind::Select) {
            unsupported(QStringLiteral("INTO %1").arg(following ? following->text.toUpper()
                                                                : QString()));
        }
        if (isWord(t, "TO") && result.kind == FoxStatementKind::Select && depth == 0)
            unsupported(QStringLiteral("вывод TO FILE / PRINTER / SCREEN"));
        if (isWord(t, "INTO") && result.kind == FoxStatementKind::Insert) {
            // INSERT INTO t FROM ARRAY / MEMVAR / NAME
            const int after = next(k + 1);
            if (after < tokens.size() && isWord(tokens[after], "FROM"))
                unsupported(QStringLiteral("INSERT ... FROM ARRAY / MEMVAR / NAME"));
        }
    }

    // TOP n becomes LIMIT n at the end.
    bool readTop(const Token &t, int k)
    {
        if (!isWord(t, "TOP"))
            return false;
        // The limit goes at the very end of the whole statement, so it can serve only a TOP of the
        // outermost SELECT, and only with a plain number. SELECT TOP 5 a FROM t loses both tokens
        // here and gets LIMIT 5 in finish().
        if (depth != 0 || k >= tokens.size() || tokens[k].kind != Kind::Number)
            unsupported(QStringLiteral("TOP во вложенном запросе"));
        const int after = next(k + 1);
        if (after < tokens.size() && isWord(tokens[after], "PERCENT"))
            unsupported(QStringLiteral("TOP ... PERCENT"));
        limit = tokens[k].text;
        i = k;
        return true;
    }

    // "text" and [text] constants are kept, to be checked against the field names.
    void noteQuotedText(const Token &t)
    {
        if (t.kind != Kind::String || t.quoted.isEmpty())
            return;
        // A constant after AS is a column alias and not a value, so it is not recorded. The pair
        // holds the text without its outer quotes or brackets, then the constant as written.
        const Token *prev = lastOut();
        if (!prev || !isWord(*prev, "AS"))
            result.quotedTexts.append({t.quoted.mid(1, t.quoted.size() - 2), t.quoted});
    }

    static bool isEquality(const Token &t)
    {
        return t.kind == Kind::Op
               && (t.text == QLatin1String("=") || t.text == QLatin1String("<>")
                   || t.text == QLatin1String("!="));
    }

    // Writes IS or IS NOT. NULL is added only when the date stood on the right; when it stood on
    // the left, NULL is already in the output and the other operand is still to come.
    void appendIsNull(bool equal, bool withNull)
    {
        out.append({Kind::Space, QStringLiteral(" ")});
        out.append({Kind::Word, QStringLiteral("IS")});
        if (!equal) {
            out.append({Kind::Space, QStringLiteral(" ")});
            out.append({Kind::Word, QStringLiteral("NOT")});
        }
        out.append({Kind::Space, QStringLiteral(" ")});
        if (withNull)
            out.append({Kind::Word, QStringLiteral("NULL"), QStringLiteral("{}")});
    }

    // x = {} and x # {} test for an empty date (Null here); {} = x and {} # x become
    // NULL IS x, NULL IS NOT x.
    bool readNullComparison(const Token &t)
    {
        // Only an empty date gives a String token with the bare text NULL: the text constant
        // 'NULL' carries its apostrophes, .NULL. is a Number, and the written word NULL is a Word.
        if (t.kind == Kind::String && t.text == QLatin1String("NULL")) {
            int op = int(out.size()) - 1;
            while (op >= 0 && out[op].kind == Kind::Space)
                --op;
            if (op >= 0 && isEquality(out[op])) {
                // For d # {} the output ends in "d <>". The sign is read first, then it is cut off
                // together with the blanks after it, and IS NOT NULL is written in its place. This
                // is needed because in SQL a comparison with NULL by "=" or "<>" yields NULL and
                // so selects no rows.
                const bool equal = out[op].text == QLatin1String("=");
                out.resize(op);
                appendIsNull(equal, true);
            } else {
                out.append({Kind::Word, QStringLiteral("NULL"), QStringLiteral("{}")});
            }
            return true;
        }
        const Token *prev = lastOut();
        if (isEquality(t) && prev && prev->kind == Kind::Word
            && prev->quoted == QLatin1String("{}")) {
            appendIsNull(t.text == QLatin1String("="), false);
            return true;
        }
        return false;
    }

    // RECNO() and RECNO(alias) are the rowid.
    bool readRecno(const Token &t, const Token *following, int k)
    {
        if (!isWord(t, "RECNO") || !following || following->kind != Kind::Open)
            return false;
        const int arg = next(k + 1);
        // The position jumps to the closing parenthesis, so neither parenthesis of the call is
        // counted and the depth stays balanced.
        if (arg < tokens.size() && tokens[arg].kind == Kind::Close) {
            out.append({Kind::Word, QStringLiteral("rowid")});
            i = arg;
            return true;
        }
        const int close = next(arg + 1);
        if (arg < tokens.size() && close < tokens.size()
            && (tokens[arg].kind == Kind::String || tokens[arg].kind == Kind::Word)
            && tokens[close].kind == Kind::Close) {
            QString alias = tokens[arg].text;
            // The alias may be given as a constant, which by now is an SQL text: the apostrophes
            // around it are removed and doubled ones inside become single again. RECNO("t") and
            // RECNO(t) both give t.rowid.
            if (tokens[arg].kind == Kind::String)
                alias = alias.mid(1, alias.size() - 2).replace(QLatin1String("''"),
                                                               QLatin1String("'"));
            out.append({Kind::Word, alias + QLatin1String(".rowid")});
            i = close;
            return true;
        }
        unsupported(QStringLiteral("RECNO с номером рабочей области"));
    }

    // name.dbf -> name
    bool dropDbfExtension(const Token &t)
    {
        // The name, the point and the extension must touch, with no blanks between. For orders.dbf
        // the name has already been written; the point is dropped by not copying it, and the
        // extension by stepping over it.
        if (t.kind != Kind::Op || t.text != QLatin1String(".") || out.isEmpty()
            || out.last().kind != Kind::Word || i + 1 >= tokens.size()
            || !isWord(tokens[i + 1], "dbf"))
            return false;
        ++i;
        return true;
    }

    // A function call: F(...) -> (F(...) COLLATE RUSSIAN); LEFT( and RIGHT( are
    // functions here, not joins.
    bool readFunctionCall(const Token &t, const Token *following)
    {
        // The place decides between a call and a plain name before a parenthesis: in INSERT INTO t
        // (a, b) the word INTO does not call for an operand, so t is left alone.
        if (t.kind != Kind::Word || !following || following->kind != Kind::Open
            || t.text.startsWith(QLatin1Char('"')) || !operandExpected())
            return false;
        const QString upper = t.text.toUpper();
        const QString renamed = renamedFunction(upper);
        if (renamed.isEmpty() && reservedWords().contains(upper))
            return false;
        // Words that can stand before a parenthesis where an operand is due and yet are not calls,
        // such as NOT in WHERE NOT (a = 1). Wrapping one would put a parenthesis before the
        // keyword and a collation after its group.
        static const QSet<QString> notFunctions = {
            QStringLiteral("NOT"), QStringLiteral("EXISTS"), QStringLiteral("CASE"),
            QStringLiteral("IN"), QStringLiteral("VALUES"), QStringLiteral("SELECT"),
            QStringLiteral("NULL"), QStringLiteral("AND"), QStringLiteral("OR"),
        };
        if (notFunctions.contains(upper))
            return false;
        // Remembers the depth outside the call. The argument list is not consumed here; its tokens
        // are translated one by one as usual, so nested calls are wrapped too, and closeGroup
        // completes the wrapping.
        wrapDepths.append(depth);
        out.append({Kind::Open, QStringLiteral("(")});
        out.append({Kind::Word, renamed.isEmpty() ? t.text : renamed});
        return true;
    }

    // Copies a token; ORDER BY and GROUP BY start their terms.
    void copyToken(const Token &t)
    {
        out.append(t);
        if (isWord(t, "BY") && depth >= 0) {
            // BY itself has just been written, so the token before it is one further back. The
            // terms belong to this depth, which lets an ORDER BY inside a subquery end at its
            // parenthesis.
            const Token *before = lastOut(1);
            if (before && (isWord(*before, "ORDER") || isWord(*before, "GROUP"))) {
                termDepth = depth;
                termCollated = false;
                termEmpty = true;
            }
        }
    }

    // The order of the steps is part of the rules. The depth rises before anything looks at the
    // token, the term is followed before anything is written, and reserved words become fields
    // before the clause checks could refuse them or readTop could take them. A step that says yes
    // has written or dropped the token; otherwise it is copied.
    void translateToken()
    {
        const Token &t = tokens[i];
        if (t.kind == Kind::Open) {
            ++depth;
        } else if (t.kind == Kind::Close) {
            closeGroup(t);
            return;
        }
        const int k = next(i + 1);
        const Token *following = k < tokens.size() ? &tokens[k] : nullptr;
        const ReservedOperand reserved = reservedOperand(t, following);
        followTerm(t, reserved.asField);
        if (readReservedOperand(t, following, reserved) || readAliasField(t))
            return;
        refuseForeignClauses(t, following, k);
        if (readTop(t, k))
            return;
        noteQuotedText(t);
        if (readNullComparison(t) || readRecno(t, following, k) || dropDbfExtension(t)
            || readFunctionCall(t, following))
            return;
        copyToken(t);
    }

    // Closes the last term, adds LIMIT, and rewrites additive chains.
    FoxTranslation finish()
    {
        if (depth != 0)
            unsupported(QStringLiteral("несогласованные скобки"));
        // The last term has no comma or clause behind it, so it is closed here, and before LIMIT
        // is added: its collation belongs to the term and not to the limit.
        if (termDepth >= 0)
            endTerm();
        if (!limit.isEmpty()) {
            appendWords({{Kind::Space, QStringLiteral(" ")}, {Kind::Word, QStringLiteral("LIMIT")},
                         {Kind::Space, QStringLiteral(" ")}, {Kind::Number, limit}});
        }
        // Only operator tokens count, so a plus inside a text constant does not set this. Without
        // any the tokens are joined as they are, and the tree is not built.
        bool additive = false;
        for (const Token &t : std::as_const(out))
            additive = additive
                       || (t.kind == Kind::Op
                           && (t.text == QLatin1String("+") || t.text == QLatin1String("-")));
        if (additive) {
            int pos = 0;
            result.sql = render(rewritePlus(buildTree(out, pos, false)));
        } else {
            for (const Token &t : std::as_const(out))
                result.sql += t.text;
        }
        return std::move(result);
    }

    QVector<Token> tokens;
    QVector<Token> out;
    FoxTranslation result;
    int i = 0;  // the token being read
    int depth = 0;
    // The number after TOP as written; empty when the statement has none.
    QString limit;
    // Used as a stack, with the innermost call last, because calls nest and the innermost closes
    // first.
    QVector<int> wrapDepths;  // depths of the function calls wrapped for the collation
    // -1 when no such clause is being written; it is set again at each BY that follows ORDER or
    // GROUP.
    int termDepth = -1;       // depth of the ORDER BY / GROUP BY terms being written
    // The term has a COLLATE of its own, so none is added to it.
    bool termCollated = false;
    // Nothing of the current term has been written yet, so there is nothing for a collation to
    // follow.
    bool termEmpty = true;
};

}  // namespace

// Either returns the whole translation or throws; a partly translated statement does not get out.
// The translator is made anew for each call, so nothing is carried from one statement to the next.
FoxTranslation translateFoxProSql(const QString &statement)
{
    return Translator(statement).translate();
}

}  // namespace platform
