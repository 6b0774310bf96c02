/*
 * Cuts a path from the left, taking a negative n as 0.
 */
#include "platform/shortpath.h"

QString ShortPath(const QString &path, qint16 n)
{
    if (n < 0)
        n = 0;
    if (path.size() <= n)
        return path;
    return QStringLiteral("...") + path.right(n);
}
