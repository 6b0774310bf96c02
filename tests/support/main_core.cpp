// Test main for the core modules: a QCoreApplication, then every test, each
// from a freshly reset program state and checked for seams left changed.
#include "seams.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    seams::installListener();
    return seams::exitCode(RUN_ALL_TESTS());
}
