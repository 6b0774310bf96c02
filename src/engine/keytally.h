// The source keys of a dictionary object, counted as its rows are read: rows
// whose key was blank and rows whose key repeated an earlier row's, for the
// one protocol line that names them.
#pragma once

#include <QCryptographicHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace engine {

// The source keys of a dictionary object: rows whose key was blank and rows
// whose key repeated an earlier row's (letter case and outer blanks aside, as
// the destination compares them), with the first few of each.
class KeyTally {
public:
    // expectedRows: the source's row count when known (else -1): the keys' table
    // is then made once, for that many.
    explicit KeyTally(qint32 expectedRows = -1);
    // key and key2 trimmed; key2 empty when the object has no second key.
    void add(qint32 row, const QString &key, const QString &key2 = QString());
    // The protocol line; empty when every key was present and unique.
    QString line() const;

private:
    // The keys seen are kept as 63-bit digests of their folded text (the top
    // bit marks a key that repeated), 8 bytes a key whatever its length, in an
    // open-addressed table (0: a free slot).
    bool insert(quint64 digest);  // false: seen before
    void makeTable(qint64 size);  // size: slots
    std::vector<quint64> m_slots;
    qint64 m_used = 0;
    QCryptographicHash m_hash{QCryptographicHash::Blake2b_160};
    qint32 m_blank = 0;
    qint32 m_repeated = 0;
    qint32 m_repeatedDistinct = 0;  // keys that repeated
    QStringList m_blankRows;     // the first few row numbers
    QStringList m_repeatedKeys;  // the first few keys that repeated, as read
};

}  // namespace engine
