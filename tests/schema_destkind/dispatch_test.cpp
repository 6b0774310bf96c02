// The routine chosen for a destination kind and mode: dictionaries by mode,
// every other kind whatever its mode, no routine for individuals or an
// unknown kind.
#include "engine/conversiondispatch.h"
#include "schema/destkind.h"

#include <gtest/gtest.h>

TEST(RoutineTable, KindAndModeChooseTheRoutine)
{
    struct Case {
        DestKind kind;
        const char *routine;       // any mode but 2; empty: no routine
        const char *updateRoutine;  // mode 2
    };
    const Case cases[] = {
        {DestKind::BrastinDictionaries, "ConvertToDiction", "UpdateDiction"},
        {DestKind::KalvorDictionaries, "ConvertToDiction", "UpdateDiction"},
        {DestKind::ZentraDictionaries, "ConvertToDiction", "UpdateDiction"},
        {DestKind::Staff, "ConvertToStaff", "ConvertToStaff"},
        {DestKind::Accounts, "ConvertToAccounts", "ConvertToAccounts"},
        {DestKind::PayrollTables, "ConvertToZTax", "ConvertToZTax"},
        {DestKind::Postings, "ConvertToGProv", "ConvertToGProv"},
        {DestKind::Rest, "ConvertToSaldo", "ConvertToSaldo"},
        {DestKind::Orders, "ConvertToDoc", "ConvertToDoc"},
        {DestKind::SqlTables, "ConvertToSQL", "ConvertToSQL"},
        {DestKind::FaceMap, "", ""},
        {DestKind::Unknown, "", ""},
    };
    for (const Case &c : cases) {
        for (int mode : {0, 1, 3, -1})
            EXPECT_EQ(ConversionRoutineName(c.kind, mode), QString::fromLatin1(c.routine))
                << static_cast<int>(c.kind) << " mode " << mode;
        EXPECT_EQ(ConversionRoutineName(c.kind, 2), QString::fromLatin1(c.updateRoutine))
            << static_cast<int>(c.kind) << " mode 2";
        // The caption gives the same routine as its kind.
        const QString caption = objectGroupCaption(c.kind);
        if (!caption.isEmpty()) {
            EXPECT_EQ(ConversionRoutineName(caption, 1), ConversionRoutineName(c.kind, 1));
            EXPECT_EQ(ConversionRoutineName(caption, 2), ConversionRoutineName(c.kind, 2));
        }
    }
}
