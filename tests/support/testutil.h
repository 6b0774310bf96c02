// Small helpers shared by the tests.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <ostream>

// Lets gtest print QStrings in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace testutil {

// The repository's root folder (for Scripts/, Source/, fixtures).
QString repoDir();
// The folder holding the test's own sources (fixtures beside the tests).
QString testSourceDir();

// The DSN of the shared PostgreSQL destination that scripts/test starts, or empty
// when no destination was started (the tests that need it are then skipped).
QString destinationDsn();

}  // namespace testutil
