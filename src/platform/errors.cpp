/*
 * Turns an error number into its standard message by scanning a fixed table that pairs the two.
 * The table is read-only and holds plain character literals, and a QString is built only for the
 * entry that matches, so lookups share no changing state.
 */
#include "platform/errors.h"

namespace platform {

namespace {

struct ErrorEntry {
    Error error;
    const char *text;
};

// Each enumerator of Error has one entry here. Order is free because the scan compares numbers; a
// new enumerator without an entry would silently get an empty text.
constexpr ErrorEntry kDefaultTexts[] = {
    {Error::Unnumbered, ""},
    {Error::Provider, "Provider error"},
    {Error::InvalidArgument, "Invalid procedure call or argument"},
    {Error::Overflow, "Overflow"},
    {Error::Subscript, "Subscript out of range"},
    {Error::TypeMismatch, "Type mismatch"},
    {Error::FileNotFound, "File not found"},
    {Error::PathFileAccess, "Path/File access error"},
    {Error::PathNotFound, "Path not found"},
    {Error::ObjectNotSet, "Object variable or With block variable not set"},
    {Error::InvalidUseOfNull, "Invalid use of Null"},
    {Error::NoCurrentRecord, "Either BOF or EOF is true, or the current record has been deleted. "
                             "Requested operation requires a current record."},
    {Error::ItemNotFound, "Item cannot be found in the collection corresponding to the requested "
                          "name or ordinal."},
    {Error::ObjectClosed, "Operation is not allowed when the object is closed."},
    {Error::ConnectionClosed, "The connection cannot be used to perform this operation. It is "
                              "either closed or invalid in this context."},
    {Error::ElementNotFound, "Element not found"},
    {Error::KeyNotUnique, "Key is not unique in collection"},
    {Error::ConnectionLost, "Unspecified error"},
};

}  // namespace

QString defaultText(Error error)
{
    for (const ErrorEntry &entry : kDefaultTexts) {
        if (entry.error == error)
            return QString::fromUtf8(entry.text);
    }
    // Reached for a number cast to Error that the table lacks; callers see empty text, just as for
    // Unnumbered.
    return QString();
}

}  // namespace platform
