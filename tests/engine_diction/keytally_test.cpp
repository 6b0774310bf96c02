// The count of blank and repeated source keys on many rows: the same line as
// an exact count of every key text gives, whether the tally was sized for the
// rows, sized too small, or not sized at all.
#include "engine/keytally.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// Every key text kept: what the line must say.
class ExactTally {
public:
    void add(qint32 row, const QString &key, const QString &key2)
    {
        if (key.isEmpty()) {
            if (++m_blank <= 5)
                m_blankRows << QString::number(row);
            return;
        }
        const QString shown = key2.isEmpty() ? key : key + QStringLiteral(" / ") + key2;
        const QString folded = shown.toCaseFolded();
        if (!m_seen.contains(folded)) {
            m_seen.insert(folded);
            return;
        }
        ++m_repeated;
        if (m_repeatedSeen.contains(folded))
            return;
        m_repeatedSeen.insert(folded);
        if (m_repeatedKeys.size() < 5)
            m_repeatedKeys << QLatin1Char('\'') + shown + QLatin1Char('\'');
    }

    QString line() const
    {
        const auto list = [](const QStringList &items, qsizetype count) {
            return items.join(QStringLiteral(", "))
                   + (count > items.size() ? QStringLiteral(", ...") : QString());
        };
        if (m_blank == 0 && m_repeated == 0)
            return QString();
        QString text = QStringLiteral("!!! Ключи источника: пустых - ") + QString::number(m_blank);
        if (m_blank > 0)
            text += QStringLiteral(" (записи № ") + list(m_blankRows, m_blank) + QLatin1Char(')');
        text += QStringLiteral(", повторяющихся - ") + QString::number(m_repeated);
        if (m_repeated > 0)
            text += QStringLiteral(" (") + list(m_repeatedKeys, m_repeatedSeen.size())
                    + QLatin1Char(')');
        return text;
    }

private:
    QSet<QString> m_seen, m_repeatedSeen;
    qint32 m_blank = 0, m_repeated = 0;
    QStringList m_blankRows, m_repeatedKeys;
};

// Key of row i (from 1): mostly distinct codes, some repeated in another
// letter case, a few blank; with a second key that sometimes tells them apart.
void rowKeys(qint32 i, bool secondKey, QString &key, QString &key2)
{
    key = i % 997 == 0 ? QString() : QStringLiteral("Код-%1").arg(qint64(i) * 7919 % 150000);
    if (i % 3 == 0)
        key = key.toUpper();
    key2 = secondKey ? QString::number(i % 2) : QString();
}

}  // namespace

TEST(KeyTally, CountsAsExactlyAsEveryKeyTextKept)
{
    const qint32 rows = 200000;
    struct Case {
        const char *label;
        qint32 expectedRows;
        bool secondKey;
        bool distinct;  // every key present and unique
    } cases[] = {
        {"sized for the rows", rows, false, false},
        {"not sized", -1, false, false},
        {"sized too small", 10, false, false},
        {"two keys", rows, true, false},
        {"all distinct", rows, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        engine::KeyTally tally(c.expectedRows);
        ExactTally exact;
        for (qint32 i = 1; i <= rows; ++i) {
            QString key, key2;
            rowKeys(i, c.secondKey, key, key2);
            if (c.distinct)
                key = QStringLiteral("Код-%1").arg(i);
            tally.add(i, key, key2);
            exact.add(i, key, key2);
        }
        EXPECT_EQ(tally.line(), exact.line());
        if (c.distinct)
            EXPECT_EQ(tally.line(), QString());
        else
            EXPECT_TRUE(tally.line().contains(QStringLiteral(", ...)"))) << tally.line().toStdString();
    }
}
