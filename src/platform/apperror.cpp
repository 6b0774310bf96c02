/*
 * Turns error codes into error objects: makeError pairs a code's number with the caller's text and
 * falls back on defaultErrorText when there is none. Both only build and return values; raising
 * the error is left to the caller.
 */
#include "platform/apperror.h"

namespace platform {

QString defaultErrorText(ErrorCode code)
{
    switch (code) {
    case ErrorCode::InvalidArgument: return QStringLiteral("Invalid procedure call or argument");
    case ErrorCode::Overflow: return QStringLiteral("Overflow");
    case ErrorCode::Subscript: return QStringLiteral("Subscript out of range");
    case ErrorCode::TypeMismatch: return QStringLiteral("Type mismatch");
    case ErrorCode::FileNotFound: return QStringLiteral("File not found");
    case ErrorCode::PathFileAccess: return QStringLiteral("Path/File access error");
    case ErrorCode::PathNotFound: return QStringLiteral("Path not found");
    case ErrorCode::ObjectNotSet:
        return QStringLiteral("Object variable or With block variable not set");
    case ErrorCode::InvalidUseOfNull: return QStringLiteral("Invalid use of Null");
    case ErrorCode::NoCurrentRecord:
        return QStringLiteral("Either BOF or EOF is True, or the current record has been "
                              "deleted. Requested operation requires a current record.");
    case ErrorCode::ItemNotFound:
        return QStringLiteral("Item cannot be found in the collection corresponding to the "
                              "requested name or ordinal.");
    case ErrorCode::ObjectClosed:
        return QStringLiteral("Operation is not allowed when the object is closed.");
    case ErrorCode::ConnectionClosed:
        return QStringLiteral("The connection cannot be used to perform this operation. "
                              "It is either closed or invalid in this context.");
    case ErrorCode::ElementNotFound: return QStringLiteral("Element not found");
    case ErrorCode::KeyNotUnique: return QStringLiteral("Key is not unique in collection");
    }
    // Reached by a value that matches no case, for instance an int cast to ErrorCode. With no
    // default label above, a compiler can warn of an enumerator left out.
    return QString();
}

AppError makeError(ErrorCode code, const QString &source, const QString &description)
{
    // The enumerator's own value becomes the number. An empty description counts as none:
    // makeError(ErrorCode::Overflow, source, QString()) carries the text Overflow.
    return AppError(static_cast<int>(code), source,
                    description.isEmpty() ? defaultErrorText(code) : description);
}

}  // namespace platform
