// The catalogue of error numbers the program raises and relies on, with the
// default text of each. An error is raised as AppError(Error::..., source) with
// the default text, or with a text of its own where the raiser knows more.
#pragma once

#include <QString>

namespace platform {

enum class Error : int {
    Unnumbered = 0,        // a failure the program describes in its own words
    Provider = -1,         // a driver, server or file failure carrying the provider's text
    InvalidArgument = 5,
    Overflow = 6,
    Subscript = 9,
    TypeMismatch = 13,
    FileNotFound = 53,
    PathFileAccess = 75,
    PathNotFound = 76,
    ObjectNotSet = 91,
    InvalidUseOfNull = 94,
    NoCurrentRecord = 3021,
    ItemNotFound = 3265,
    ObjectClosed = 3704,
    ConnectionClosed = 3709,  // a statement on a connection that is closed or was never opened
    ElementNotFound = 35601,
    KeyNotUnique = 35602,
    ConnectionLost = -2147467259,  // the server stopped answering; nothing more can be sent
};

// The text an error of that number shows when its raiser gives none.
QString defaultText(Error error);

}  // namespace platform
