/*
 * Cuts names at the first dot, splits paths at the last separator and raises integers to a power,
 * using string searches and a plain loop with no shared state.
 */
#include "schema/pathnames.h"

#include <algorithm>
#include <limits>

QString GetNameBeforeDot(const QString &name)
{
    if (name.trimmed().isEmpty())
        return QString();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString SplitPath(const QString &path, QString &file)
{
    if (path.trimmed().isEmpty())
        return QString();
    const qsizetype separator =
        std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    if (separator < 0) {
        file = path;
        return QString();
    }
    file = path.mid(separator + 1);
    return path.left(separator);
}

qint32 IntPower(qint16 base, qint16 exponent)
{
    qint64 result = 1;
    for (qint16 i = 1; i <= exponent; ++i) {
        const qint64 next = result * base;
        // Tested in 64 bits before it is kept: 10 to the 12th stops at 1000000000, as 10000000000
        // exceeds 2147483647.
        if (next > std::numeric_limits<qint32>::max() || next < std::numeric_limits<qint32>::min())
            break;
        result = next;
    }
    return static_cast<qint32>(result);
}
