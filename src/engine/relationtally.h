// What a relation routine came to: the rows it went through, the references it
// wrote, and why the other rows got none. The relation's protocol file ends with
// fileLine(); the run's closing text and report.txt carry closingLine().
#pragma once

#include <QString>
#include <QtGlobal>
#include <utility>
#include <vector>

namespace engine {

struct RelationTally {
    bool realised = false;  // a relation routine took the relation
    qint32 rows = 0;        // the rows (passes) it went through
    qint32 links = 0;       // the references written and kept
    // The references of rows whose commit got no answer and could not be checked.
    qint32 unknown = 0;
    // Why rows got no reference, each with its number of rows, in the order added.
    std::vector<std::pair<QString, qint32>> reasons;
    QString refusal;  // why the relation ended before its rows, when it did
    bool broken = false;  // a failure ended it before its last row

    // Adds count rows without a reference for reason (nothing for 0).
    void add(const QString &reason, qint32 count);
    // The rows that got no reference.
    qint32 without() const;
    // "Записано ссылок: N", or "!!! Записано ссылок: N; записей без ссылки: K из M
    // (reason - k, ...)" when rows got none.
    QString fileLine() const;
    // Whether every row got its reference and nothing was refused.
    bool complete() const
    {
        return without() == 0 && unknown == 0 && refusal.isEmpty() && !broken;
    }
    // Whether the run ends "с ошибками" for it: it was refused or broken off, or
    // it wrote no reference for the rows it had.
    bool faulty() const
    {
        return !refusal.isEmpty() || broken || unknown > 0 || (links == 0 && rows > 0);
    }
    // "Связь <left> - <right>: записано ссылок N из M", ", не известно U" when
    // commits went unanswered, then the reasons or the refusal in parentheses.
    QString closingLine(const QString &left, const QString &right) const;
};

}  // namespace engine
