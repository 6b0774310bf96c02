// Test main for the core modules: a QCoreApplication, then every test.
#include "engine/enginestate.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {
// Each test starts from the state of a freshly started program.
class ResetStateListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { state::resetAll(); }
};
}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetStateListener);
    return RUN_ALL_TESTS();
}
