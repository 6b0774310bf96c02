// The error catalogue: each number the traps compare and the text an error shows
// when its raiser gives none.
#include "platform/apperror.h"
#include "testutil.h"

#include <gtest/gtest.h>

using platform::AppError;
using platform::Error;

// Builds an AppError for each row of a table and reads back its number, source and description,
// then asks platform::isError whether the error matches the value it was raised with. The rows
// pass no text, so the description has to come from the catalogue. The second test passes a text
// of its own and checks that it replaces only the description. It also checks that isError tells
// errors apart by their value, not by what their message says.
TEST(ErrorCatalogue, NumbersAndDefaultTexts)
{
    const struct {
        Error error;
        int number;
        const char *text;
    } cases[] = {
        {Error::Unnumbered, 0, ""},
        {Error::Provider, -1, "Provider error"},
        {Error::InvalidArgument, 5, "Invalid procedure call or argument"},
        {Error::Overflow, 6, "Overflow"},
        {Error::Subscript, 9, "Subscript out of range"},
        {Error::TypeMismatch, 13, "Type mismatch"},
        {Error::FileNotFound, 53, "File not found"},
        {Error::PathFileAccess, 75, "Path/File access error"},
        {Error::PathNotFound, 76, "Path not found"},
        {Error::ObjectNotSet, 91, "Object variable or With block variable not set"},
        {Error::InvalidUseOfNull, 94, "Invalid use of Null"},
        {Error::NoCurrentRecord, 3021,
         "Either BOF or EOF is true, or the current record has been deleted. Requested "
         "operation requires a current record."},
        {Error::ItemNotFound, 3265,
         "Item cannot be found in the collection corresponding to the requested name or "
         "ordinal."},
        {Error::ObjectClosed, 3704, "Operation is not allowed when the object is closed."},
        {Error::ConnectionClosed, 3709,
         "The connection cannot be used to perform this operation. It is either closed or "
         "invalid in this context."},
        {Error::ElementNotFound, 35601, "Element not found"},
        {Error::KeyNotUnique, 35602, "Key is not unique in collection"},
        {Error::ConnectionLost, -2147467259, "Unspecified error"},
    };
    for (const auto &c : cases) {
        // The EXPECT checks don't stop the loop, so the number is traced to show which row failed.
        SCOPED_TRACE(c.number);
        const AppError raised(c.error, QStringLiteral("Connection"));
        EXPECT_EQ(raised.number(), c.number);
        // The source is kept apart from the description: "Connection" must not turn up in the
        // default text checked next.
        EXPECT_EQ(raised.source(), QStringLiteral("Connection"));
        // An Unnumbered error has no default text, so its row expects an empty description.
        EXPECT_EQ(raised.description(), QString::fromUtf8(c.text));
        EXPECT_TRUE(platform::isError(raised, c.error));
    }
}

TEST(ErrorCatalogue, OwnTextKeepsTheNumber)
{
    const AppError raised(Error::ConnectionClosed, QStringLiteral("Connection"),
                          QStringLiteral("Файл схем не открыт"));
    EXPECT_EQ(raised.number(), 3709);
    EXPECT_EQ(raised.description(), QStringLiteral("Файл схем не открыт"));
    // An error with number 3709 must not match ItemNotFound, which is 3265.
    EXPECT_FALSE(platform::isError(raised, Error::ItemNotFound));
    // A standard exception carries no catalogue number, so the digits "3709" in its text must not
    // make it match.
    EXPECT_FALSE(platform::isError(std::runtime_error("3709"), Error::ConnectionClosed));
}
