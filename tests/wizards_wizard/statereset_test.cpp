// The wizard's program-wide values go back to a program start with the rest.
#include "engine/enginestate.h"
#include "wizards/analytics1c.h"
#include "wizards/frmbatch.h"
#include "wizards/frmstable.h"
#include "wizards/wizard.h"

#include <gtest/gtest.h>

TEST(WizardStateReset, ResetAllClearsTheWizardsValues)
{
    // Each value first gets something other than its default, because a value that already stood
    // at 0, empty or false would pass the checks below whether or not state::resetAll() reached
    // it. A newly added program-wide value needs both a line here and a check.
    wizard::state().nWizardMode = 2;
    wizard::state().strSourcePath = QStringLiteral("/data/1c");
    wizard::state().nOptResult = 3;
    wizard::strBatchText() = QStringLiteral("UPDATE x");
    wizard::nSTableProgram() = 1;
    wizard::match1CChoice().bMatchProv = true;

    state::resetAll();

    EXPECT_EQ(wizard::state().nWizardMode, 0);
    EXPECT_EQ(wizard::state().strSourcePath, QString());
    EXPECT_EQ(wizard::state().nOptResult, 0);
    EXPECT_EQ(wizard::strBatchText(), QString());
    EXPECT_EQ(wizard::nSTableProgram(), 0);
    EXPECT_FALSE(wizard::match1CChoice().bMatchProv);
}
