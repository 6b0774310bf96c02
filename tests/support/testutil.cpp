/*
 * Tells tests where the repository and the destination are: a path compiled in through
 * TEST_REPO_DIR, otherwise environment variables, where an unset one reads as empty.
 */
#include "testutil.h"

#include <QProcessEnvironment>

namespace testutil {

QString repoDir()
{
#ifdef TEST_REPO_DIR
    return QStringLiteral(TEST_REPO_DIR);
#else
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("CONVERTER_REPO_DIR"));
#endif
}

QString destinationDsn()
{
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("CONVERTER_TEST_DSN"));
}

bool destinationRequired()
{
    return !QProcessEnvironment::systemEnvironment().value(QStringLiteral("CI")).isEmpty();
}

}  // namespace testutil
