// File names made from operator text: control and format characters and line
// separators go, and cutting a long name to what the file system takes keeps
// whole characters and the ending.
#include "platform/programfolder.h"

#include <QFile>

#include <gtest/gtest.h>

// Checks how text is turned into a file name, first by replacing unwanted characters and then by
// limiting the length. plainFileName puts an underscore in place of each such character and leaves
// letters and blanks alone. fileNameWithin applies the same cleaning to the stem, then shortens
// the stem until it fits in the limit together with the ending. The limit counts encoded bytes,
// not characters, so Cyrillic letters use it up twice as fast as Latin ones. The last test runs
// the same cut on very long input.
TEST(PlainFileName, ControlCharactersBecomeUnderscores)
{
    const struct {
        const char *name;
        QString text;
        // One underscore stands for each replaced character, so "\r\n\t" gives three. The tag
        // beyond the BMP takes two UTF-16 units but still gives one.
        QString plain;
    } cases[] = {
        {"newline", QStringLiteral("Отделы\nкадры"), QStringLiteral("Отделы_кадры")},
        {"carriage return and tab", QStringLiteral("a\r\n\tb"), QStringLiteral("a___b")},
        {"escape and delete", QStringLiteral("a\x1b") + QChar(0x7f) + QStringLiteral("b"),
         QStringLiteral("a__b")},
        {"C1 control", QStringLiteral("a") + QChar(0x85) + QStringLiteral("b"),
         QStringLiteral("a_b")},
        {"right-to-left override", QStringLiteral("Отчет") + QChar(0x202E) +
                                       QStringLiteral("txt.exe"),
         QStringLiteral("Отчет_txt.exe")},
        {"other bidirectional controls",
         QString(QChar(0x200E)) + QChar(0x200F) + QChar(0x202A) + QChar(0x202B) + QChar(0x202C) +
             QChar(0x202D) + QChar(0x2066) + QChar(0x2067) + QChar(0x2068) + QChar(0x2069) +
             QChar(0x061C) + QStringLiteral("a"),
         QString(11, QLatin1Char('_')) + QStringLiteral("a")},
        {"line and paragraph separators",
         QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b") + QChar(0x2029),
         QStringLiteral("a_b_")},
        {"zero-width and other format characters",
         QStringLiteral("a") + QChar(0x200B) + QChar(0x200C) + QChar(0x200D) + QChar(0xFEFF) +
             QChar(0x00AD) + QChar(0x2060) + QStringLiteral("b"),
         QStringLiteral("a______b")},
        {"format character beyond the BMP (a tag)",
         QStringLiteral("a") + QString::fromUcs4(U"\U000E0041") + QStringLiteral("b"),
         QStringLiteral("a_b")},
        {"Arabic letters and a no-break space stay",
         QStringLiteral("a") + QChar(0x0628) + QChar(0x00A0) + QStringLiteral("b"),
         QStringLiteral("a") + QChar(0x0628) + QChar(0x00A0) + QStringLiteral("b")},
        {"blanks and letters stay", QStringLiteral("связь 1 - Ё.txt"),
         QStringLiteral("связь 1 - Ё.txt")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::plainFileName(c.text), c.plain) << c.name;
}

TEST(FileNameWithin, CutsWholeCharactersOfTheStemAndKeepsTheEnding)
{
    // In a QString the clef is two UTF-16 units, so a cut made by units could leave half of it
    // behind.
    const QString clef = QString::fromUcs4(U"\U0001D11E");  // 4 bytes in UTF-8
    const struct {
        const char *name;
        QString stem;
        QString ending;
        // Bytes allowed for stem and ending together. With 11, ".txt" leaves 7: three two-byte
        // letters take 6 and a fourth would need 8. With 20, " (2).txt" leaves 12, which "связь 0"
        // fills exactly.
        int limit;
        // The ending is never cut: at a limit of 3 the stem disappears and ".txt" stays whole,
        // although it is 4 bytes long.
        QString expected;
    } cases[] = {
        {"fits", QStringLiteral("Отделы"), QStringLiteral(".txt"), 255,
         QStringLiteral("Отделы.txt")},
        {"exactly at the limit", QStringLiteral("abcdef"), QStringLiteral(".txt"), 10,
         QStringLiteral("abcdef.txt")},
        {"two-byte letters", QStringLiteral("ЖЖЖЖЖ"), QStringLiteral(".txt"), 11,
         QStringLiteral("ЖЖЖ.txt")},
        {"surrogate pair whole", QStringLiteral("a") + clef + clef, QStringLiteral(".txt"), 11,
         QStringLiteral("a") + clef + QStringLiteral(".txt")},
        {"surrogate pair not split", QStringLiteral("a") + clef, QStringLiteral(".txt"), 8,
         QStringLiteral("a.txt")},
        {"suffix kept", QStringLiteral("связь 0001 - 0002"), QStringLiteral(" (2).txt"), 20,
         QStringLiteral("связь 0 (2).txt")},
        {"cleaned before cut", QStringLiteral("a/b\nc"), QStringLiteral(".txt"), 7,
         QStringLiteral("a_b.txt")},
        {"ending longer than the limit", QStringLiteral("abc"), QStringLiteral(".txt"), 3,
         QStringLiteral(".txt")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::fileNameWithin(c.stem, c.ending, c.limit), c.expected) << c.name;
}

// A relation protocol file named after two item codes of a million characters
// each: cut once, so it is done at once.
TEST(FileNameWithin, AMillionCharacterNameIsCut)
{
    // U+0416 takes two bytes in UTF-8, so the code alone is about two million bytes.
    const QString code(1000000, QChar(0x0416));
    const QString stem = QStringLiteral("связь ") + code + QStringLiteral(" - ") + code;
    // ".txt" leaves 251 of the 255 bytes. "связь " takes 11, and the remaining 240 hold 120
    // letters, so the limit is met exactly.
    const QString name = platform::fileNameWithin(stem, QStringLiteral(".txt"), 255);
    EXPECT_EQ(name, QStringLiteral("связь ") + QString(120, QChar(0x0416)) +
                        QStringLiteral(".txt"));
    // Measured in the encoding QFile uses for file names, since name.size() would count UTF-16
    // units.
    EXPECT_LE(QFile::encodeName(name).size(), 255);
    // This overload takes the whole name and must find the ending itself. Of the 251 bytes left,
    // 125 letters use 250; the odd byte stays unused because half a letter can't be kept.
    const QString named = platform::fileNameWithin(code + QStringLiteral(".txt"), 255);
    EXPECT_EQ(named, QString(125, QChar(0x0416)) + QStringLiteral(".txt"));
}
