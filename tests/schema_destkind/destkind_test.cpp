// Destination kinds read from their captions: exact text only, and each kind
// gives back the caption it is read from.
#include "schema/ciobject.h"
#include "schema/destkind.h"

#include <gtest/gtest.h>

namespace {

// Kept by hand: a kind left out of this list is not seen by the loop that uses it.
const DestKind kAllKinds[] = {
    DestKind::BrastinDictionaries, DestKind::KalvorDictionaries, DestKind::ZentraDictionaries,
    DestKind::Staff, DestKind::FaceMap, DestKind::Accounts, DestKind::PayrollTables,
    DestKind::Postings, DestKind::Rest, DestKind::Orders, DestKind::SqlTables, DestKind::Unknown,
};

}  // namespace

TEST(DestKind, CaptionsAndNearMisses)
{
    struct Case {
        const char *caption;
        DestKind kind;
    };
    const Case cases[] = {
        // The dictionary captions begin with a Latin "C".
        {"Cправочники подсистемы Брастин", DestKind::BrastinDictionaries},
        {"Cправочники подсистемы Кальвор", DestKind::KalvorDictionaries},
        {"Cправочники подсистемы Зентра", DestKind::ZentraDictionaries},
        {"Штатное расписание (STAFF)", DestKind::Staff},
        {"Физические лица (FACE_MAP)", DestKind::FaceMap},
        {"План счетов (ACCOUNTS)", DestKind::Accounts},
        {"Таблицы ", DestKind::PayrollTables},
        {"Операции (проводки)", DestKind::Postings},
        {"Остатки по счетам (REST)", DestKind::Rest},
        {"Приказы Брастин", DestKind::Orders},
        {"Таблицы SQL Server", DestKind::SqlTables},
        // Near misses are no kind at all.
        {"Справочники подсистемы Брастин", DestKind::Unknown},  // Cyrillic "С"
        {"Cправочники подсистемы брастин", DestKind::Unknown},
        {"Таблицы", DestKind::Unknown},
        {"Таблицы  ", DestKind::Unknown},
        {" Таблицы ", DestKind::Unknown},
        {"таблицы SQL Server", DestKind::Unknown},
        {"ШТАТНОЕ РАСПИСАНИЕ (STAFF)", DestKind::Unknown},
        {"Штатное расписание", DestKind::Unknown},
        {"Приказы Брастин ", DestKind::Unknown},
        {"", DestKind::Unknown},
    };
    for (const Case &c : cases) {
        // The captions are narrow literals with Cyrillic text, so they must be decoded as UTF-8
        // before they can match.
        const QString caption = QString::fromUtf8(c.caption);
        EXPECT_EQ(destKind(caption), c.kind) << c.caption;
        // The way back is checked just for real kinds. Many texts lead to Unknown, so it has no
        // single caption to return.
        if (c.kind != DestKind::Unknown) {
            EXPECT_EQ(objectGroupCaption(c.kind), caption) << c.caption;
        }
    }
    // A null string is tried apart from the empty one in the table, which decodes to a string that
    // is empty but not null.
    EXPECT_EQ(destKind(QString()), DestKind::Unknown);
    EXPECT_TRUE(objectGroupCaption(DestKind::Unknown).isEmpty());
}

TEST(DestKind, OnlyTheThreeSubsystemsAreDictionaries)
{
    for (DestKind kind : kAllKinds) {
        // The expected answer is spelt out from the three enumerators, so the remaining kinds,
        // Unknown among them, must give false.
        const bool dictionary = kind == DestKind::BrastinDictionaries
                                || kind == DestKind::KalvorDictionaries
                                || kind == DestKind::ZentraDictionaries;
        // The number is printed because a scoped enumeration has no stream output of its own.
        EXPECT_EQ(isDictionaryKind(kind), dictionary) << static_cast<int>(kind);
    }
}

TEST(DestKind, ObjectIsReadByItsDestinationGroup)
{
    cIObject object;
    // A new object has no destination group yet, which reads as no kind.
    EXPECT_EQ(destKind(object), DestKind::Unknown);
    object.setDestProperty(pcDestGroup, QString::fromUtf8("Остатки по счетам (REST)"));
    EXPECT_EQ(destKind(object), DestKind::Rest);
    // The same object is given a caption without its ending "(REST)". Its kind must fall back from
    // Rest to Unknown, which shows that it is worked out from the present property and not
    // remembered.
    object.setDestProperty(pcDestGroup, QString::fromUtf8("Остатки по счетам"));
    EXPECT_EQ(destKind(object), DestKind::Unknown);
}
