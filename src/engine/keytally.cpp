/*
 * Counts blank and repeated source keys as rows are read and sums them up in one protocol line.
 * add() counts a blank key at once and hashes any other to a 63-bit digest, which insert() looks
 * up in a table probed slot by slot; the top bit of a slot records that its key has repeated. The
 * table holds digests, not texts, so two keys sharing a digest would count as a repeat. line()
 * only reads the counters.
 */
#include "engine/keytally.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace engine {

namespace {
const int kKeysShown = 5;

QString shownList(const QStringList &items, qint32 count)
{
    return items.join(QStringLiteral(", ")) + (count > items.size() ? QStringLiteral(", ...")
                                                                      : QString());
}
}  // namespace

namespace {
// Marks a key of the table that repeated.
constexpr quint64 kRepeatedBit = quint64(1) << 63;
}  // namespace

// The table is at most 90 % full.
KeyTally::KeyTally(qint32 expectedRows)
{
    // For 900 rows this makes 1016 slots; growth starts above 914 keys, so the table is not
    // rebuilt on the way.
    if (expectedRows > 0)
        makeTable(qint64(expectedRows) * 10 / 9 + 16);
}

void KeyTally::makeTable(qint64 size)
{
    std::vector<quint64> old = std::exchange(m_slots, std::vector<quint64>(size_t(size), 0));
    // insert() counts the digests again. They are distinct and keep their repeated bit, so
    // m_repeatedDistinct does not change.
    m_used = 0;
    for (const quint64 digest : old)
        if (digest != 0)
            insert(digest);
}

// The slot of digest: its free one (inserted, true) or the one holding it
// (marked repeated, false).
bool KeyTally::insert(quint64 digest)
{
    if ((m_used + 1) * 10 > qint64(m_slots.size()) * 9)
        makeTable(std::max<qint64>(64, qint64(m_slots.size()) * 2));
    const quint64 key = digest & ~kRepeatedBit;
    const size_t size = m_slots.size();
    // The digest's bits are uniform: its high part picks the first slot.
    size_t i = size_t((static_cast<unsigned __int128>(key << 1) * size) >> 64);
    // The search wraps at the end and stops because the fill limit leaves free slots.
    for (;; i = i + 1 == size ? 0 : i + 1) {
        quint64 &slot = m_slots[i];
        if (slot == 0) {
            slot = digest;
            ++m_used;
            return true;
        }
        if ((slot & ~kRepeatedBit) != key)
            continue;
        if (!(slot & kRepeatedBit)) {
            slot |= kRepeatedBit;
            ++m_repeatedDistinct;
        }
        return false;
    }
}

void KeyTally::add(qint32 row, const QString &key, const QString &key2)
{
    if (key.isEmpty()) {
        if (++m_blank <= kKeysShown)
            m_blankRows.append(QString::number(row));
        return;
    }
    const QString shown = key2.isEmpty() ? key : key + QStringLiteral(" / ") + key2;
    const QString folded = shown.toCaseFolded();
    m_hash.reset();
    m_hash.addData(QByteArrayView(reinterpret_cast<const char *>(folded.utf16()),
                                  folded.size() * qsizetype(sizeof(char16_t))));
    quint64 digest = 0;
    std::memcpy(&digest, m_hash.resultView().data(), sizeof digest);
    digest &= ~kRepeatedBit;
    if (digest == 0)
        digest = 1;
    // A key read three times adds 2 to m_repeated but 1 to m_repeatedDistinct; comparing before
    // and after lists it once, at its first repeat.
    const qint32 distinctBefore = m_repeatedDistinct;
    if (insert(digest))
        return;
    ++m_repeated;
    if (m_repeatedDistinct > distinctBefore && m_repeatedKeys.size() < kKeysShown)
        m_repeatedKeys.append(QLatin1Char('\'') + shown + QLatin1Char('\''));
}

QString KeyTally::line() const
{
    if (m_blank == 0 && m_repeated == 0)
        return QString();
    QString text = QStringLiteral("!!! Ключи источника: пустых - ") + QString::number(m_blank);
    if (m_blank > 0)
        text += QStringLiteral(" (записи № ") + shownList(m_blankRows, m_blank)
                + QLatin1Char(')');
    text += QStringLiteral(", повторяющихся - ") + QString::number(m_repeated);
    if (m_repeated > 0)
        text += QStringLiteral(" (") + shownList(m_repeatedKeys, m_repeatedDistinct)
                + QLatin1Char(')');
    return text;
}

}  // namespace engine
