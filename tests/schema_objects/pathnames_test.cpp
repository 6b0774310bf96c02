// Path and name helpers: Windows, UNC and local paths split alike.
#include "testutil.h"

#include "schema/pathnames.h"

#include <gtest/gtest.h>

// The path is cut at the last separator of either kind, which belongs to neither part:
// D:/SRC\T.DBF gives D:/SRC and T.DBF. A path ending in a separator gives an empty file name.
TEST(PathNames, SplitPath)
{
    struct Case {
        QString path, folder, file;
    };
    const QList<Case> cases{
        {"D:\\SRC\\T1.DBF", "D:\\SRC", "T1.DBF"},
        {"\\\\SRV\\SHARE\\F.DBF", "\\\\SRV\\SHARE", "F.DBF"},
        {"F.DBF", "", "F.DBF"},
        {"D:\\SRC\\", "D:\\SRC", ""},
        {"/home/op/src/t1.dbf", "/home/op/src", "t1.dbf"},
        {"/home/op/src/", "/home/op/src", ""},
        {"D:\\SRC/sub\\T.DBF", "D:\\SRC/sub", "T.DBF"},
        {"D:/SRC\\T.DBF", "D:/SRC", "T.DBF"},
        {"", "", "unchanged"},
        {"   ", "", "unchanged"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // The marker tells an emptied file name from an untouched one: a blank path must leave the
        // variable alone.
        QString file = QStringLiteral("unchanged");
        EXPECT_EQ(SplitPath(c.path, file), c.folder);
        EXPECT_EQ(file, c.file);
    }
}

// The first dot counts, so A.B.DBF gives A. A leading space survives, but a name of spaces alone
// becomes empty.
TEST(PathNames, GetNameBeforeDot)
{
    const QList<std::pair<QString, QString>> cases{
        {"T1.DBF", "T1"}, {"T1", "T1"}, {"A.B.DBF", "A"}, {"", ""},
        {"   ", ""},      {" T.DBF", " T"}, {".DBF", ""},
    };
    for (const auto &[name, expected] : cases) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(GetNameBeforeDot(name), expected);
    }
}

// A negative exponent gives 1. Multiplying stops before the product leaves qint32: for 10^12 it
// stays at 10^9, since 10^10 no longer fits.
TEST(PathNames, IntPower)
{
    struct Case {
        qint16 base, exponent;
        qint32 result;
    };
    const QList<Case> cases{
        {-1, 0, 1},  {-1, 1, -1}, {-1, 2, 1}, {-1, 3, -1}, {2, 10, 1024}, {5, -2, 1},
        {2, 30, 1073741824},
        {2, 31, 1073741824},        // 2^31 does not fit: the last product that did
        {-2, 31, -2147483647 - 1},  // -2^31 fits
        {10, 12, 1000000000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.base << "^" << c.exponent);
        EXPECT_EQ(IntPower(c.base, c.exponent), c.result);
    }
}
