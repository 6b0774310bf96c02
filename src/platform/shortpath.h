// ShortPath: a long path shortened for a caption to "..." and its last n characters.
#pragma once

#include <QString>

// The path itself when it has at most n characters, else "..." followed by its last n.
QString ShortPath(const QString &path, qint16 n);
