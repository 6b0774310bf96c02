// What the destination model does when the routines clear: a deleted posting takes
// its analytics along, and the deletes find their rows through indexes.
#include "scratchdestination.h"

#include <gtest/gtest.h>

namespace {

class DestinationClearing : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!dest.available())
            GTEST_SKIP() << dest.skipReason().toStdString();
    }

    ScratchDestination dest{QStringLiteral("tmpl_model")};
};

TEST_F(DestinationClearing, DeletedPostingsLeaveNoAnalytics)
{
    auto &cnn = *dest.connection;
    cnn.execute("INSERT INTO g_prov (link, object, summa) VALUES (1, 3, 10), (2, 3, 20), (3, 7, 30)");
    cnn.execute("INSERT INTO g_prov_ap (prov_link, dictioncode, db_kt) VALUES "
                "(1, 'A', 0), (1, 'B', 1), (2, 'A', 0), (3, 'A', 0)");

    EXPECT_EQ(cnn.execute("DELETE FROM G_PROV WHERE OBJECT = 3"), 2);

    EXPECT_EQ(dest.rows("SELECT prov_link, dictioncode FROM g_prov_ap ORDER BY link"),
              QStringList({"3|A"}));
}

TEST_F(DestinationClearing, TheDeleteTriggersLookUpByIndex)
{
    // Without these a dictionary of a million records takes hours to clear.
    const QStringList expected = {
        "diction_app|diction_app_up",
        "diction_ref|diction_ref_foreign",
        "diction_ref|diction_ref_primary",
        "g_prov|g_prov_object",
        "g_prov_ap|g_prov_ap_prov",
    };
    EXPECT_EQ(dest.rows("SELECT tablename, indexname FROM pg_indexes "
                        "WHERE indexname IN ('diction_app_up', 'diction_ref_foreign', "
                        "'diction_ref_primary', 'g_prov_object', 'g_prov_ap_prov') "
                        "ORDER BY 1, 2"),
              expected);
}

}  // namespace
