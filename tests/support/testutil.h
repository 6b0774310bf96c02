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
#ifdef TEST_SOURCE_DIR
// The folder holding the calling test's own sources (fixtures beside the tests);
// defined per test executable, so it lives here rather than in the library.
static inline QString testSourceDir()
{
    return QStringLiteral(TEST_SOURCE_DIR);
}
#endif

// The DSN of the shared PostgreSQL destination that shell/test starts, or empty
// when no destination was started (the tests that need it are then skipped).
QString destinationDsn();

// True under continuous integration (CI set): a test that needs the destination
// fails when there is none rather than skipping, so a run that lost its
// database cannot pass.
bool destinationRequired();

// Ends the calling test when DSN is empty: skipped on a developer's machine,
// failed under CI.
#define SKIP_OR_FAIL_WITHOUT_DESTINATION(dsn)                                      \
    do {                                                                           \
        if ((dsn).isEmpty()) {                                                     \
            if (testutil::destinationRequired())                                   \
                FAIL() << "CI is set but no test destination (CONVERTER_TEST_DSN)"; \
            GTEST_SKIP() << "no test destination (CONVERTER_TEST_DSN)";            \
        }                                                                          \
    } while (false)

}  // namespace testutil
