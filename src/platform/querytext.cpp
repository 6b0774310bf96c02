/*
 * Scans a statement once from left to right, without parsing it, and accepts it only when its
 * first word is SELECT, no changing word comes later and nothing but blanks and comments follows a
 * semicolon. Each pass of the loop consumes one item (a blank, comment, quoted stretch, word or
 * single character) and moves the index beyond it, so text inside comments and quotes never
 * reaches the keyword test.
 */
#include "platform/querytext.h"

#include <QSet>

namespace platform {

namespace {

// Words that change data or run something else; none has a place in a query.
bool isChangingWord(const QString &upper)
{
    // Entries are upper case and the match is exact, so the caller must pass an upper-cased word.
    // Whole words are compared: LAST_UPDATE passes, while an unquoted column named SET gets the
    // query refused.
    static const QSet<QString> words = {
        QStringLiteral("INSERT"),   QStringLiteral("UPDATE"),   QStringLiteral("DELETE"),
        QStringLiteral("MERGE"),    QStringLiteral("UPSERT"),   QStringLiteral("DROP"),
        QStringLiteral("CREATE"),   QStringLiteral("ALTER"),    QStringLiteral("TRUNCATE"),
        QStringLiteral("EXEC"),     QStringLiteral("EXECUTE"),  QStringLiteral("CALL"),
        QStringLiteral("INTO"),     QStringLiteral("GRANT"),    QStringLiteral("REVOKE"),
        QStringLiteral("DENY"),     QStringLiteral("BACKUP"),   QStringLiteral("RESTORE"),
        QStringLiteral("DBCC"),     QStringLiteral("SHUTDOWN"), QStringLiteral("KILL"),
        QStringLiteral("USE"),      QStringLiteral("SET"),      QStringLiteral("DECLARE"),
        QStringLiteral("BULK"),     QStringLiteral("OPENROWSET"), QStringLiteral("OPENQUERY"),
        QStringLiteral("OPENDATASOURCE"), QStringLiteral("PACK"), QStringLiteral("ZAP"),
        QStringLiteral("COPY"),     QStringLiteral("LOCK"),     QStringLiteral("VACUUM"),
        QStringLiteral("ATTACH"),   QStringLiteral("DETACH"),   QStringLiteral("PRAGMA"),
        QStringLiteral("REINDEX"),  QStringLiteral("WRITETEXT"),
        QStringLiteral("UPDATETEXT"), QStringLiteral("RECONFIGURE"), QStringLiteral("DO"),
    };
    return words.contains(upper);
}

bool isWordStart(QChar ch)
{
    return ch.isLetter() || ch == QLatin1Char('_') || ch == QLatin1Char('@')
           || ch == QLatin1Char('#');
}

bool isWordPart(QChar ch)
{
    return ch.isLetterOrNumber() || ch == QLatin1Char('_') || ch == QLatin1Char('@')
           || ch == QLatin1Char('#') || ch == QLatin1Char('$');
}

}  // namespace

bool isSingleQuery(const QString &sql)
{
    const int n = int(sql.size());
    bool first = true;      // no word seen yet
    bool ended = false;     // a ";" was seen: only blanks and comments may follow
    int i = 0;
    while (i < n) {
        const QChar ch = sql.at(i);
        if (ch.isSpace()) {
            ++i;
            continue;
        }
        // Comments are skipped before the check of ended, so "SELECT 1; -- done" is still
        // accepted.
        if (ch == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (ch == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const int close = sql.indexOf(QStringLiteral("*/"), i + 2);
            if (close < 0)
                return false;
            i = close + 2;
            continue;
        }
        // A second semicolon is refused here too, as in "SELECT 1;;".
        if (ended)
            return false;
        if (ch == QLatin1Char(';')) {
            ended = true;
            ++i;
            continue;
        }
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"') || ch == QLatin1Char('[')
            || ch == QLatin1Char('`')) {
            if (first)
                return false;
            const QChar close = ch == QLatin1Char('[') ? QLatin1Char(']') : ch;
            ++i;
            for (;;) {
                if (i >= n)
                    return false;
                // In 'it''s' the two middle quotes are skipped as a pair and the literal ends at
                // the last one; [a]]b] works the same way.
                if (sql.at(i) == close) {
                    // A doubled closing mark stands for itself.
                    if (i + 1 < n && sql.at(i + 1) == close) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            continue;
        }
        if (isWordStart(ch)) {
            const int start = i;
            while (i < n && isWordPart(sql.at(i)))
                ++i;
            const QString word = sql.mid(start, i - start).toUpper();
            if (first) {
                // A query that opens with WITH is refused here as well.
                if (word != QLatin1String("SELECT"))
                    return false;
                first = false;
            } else if (isChangingWord(word)) {
                return false;
            }
            continue;
        }
        // Parentheses may come before the first word, so "(SELECT 1)" is accepted; a digit or an
        // operator there is not.
        if (first && ch != QLatin1Char('('))
            return false;
        ++i;
    }
    // A text without a word, such as an empty one or a lone comment, is no query.
    return !first;
}

}  // namespace platform
