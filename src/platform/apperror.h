// Errors raised inside the program: "application errors"
// (the object-error base plus n, with a source text) and run-time errors
// (a subscript out of range, an invalid argument) that reach a caller's trap.
#pragma once

#include <QString>
#include <stdexcept>

namespace platform {

// The object-error base of application error numbers.
constexpr int kObjectErrorBase = -2147221504;  // 0x80040000 as a signed 32-bit value

class AppError : public std::runtime_error {
public:
    AppError(int number, QString source, QString description)
        : std::runtime_error(description.toStdString()),
          m_number(number), m_source(std::move(source)), m_description(std::move(description))
    {
    }

    // An application error: the object-error base plus n.
    static AppError application(int n, const QString &source, const QString &description)
    {
        return AppError(kObjectErrorBase + n, source, description);
    }

    int number() const { return m_number; }
    const QString &source() const { return m_source; }
    const QString &description() const { return m_description; }

private:
    int m_number;
    QString m_source;
    QString m_description;
};

// The destination (or source server) connection was lost or stopped answering:
// nothing more can be sent on it. Traps that go on after a failure let it pass.
class ConnectionLostError : public AppError {
public:
    explicit ConnectionLostError(QString description)
        : AppError(-2147467259, QStringLiteral("Connection"), std::move(description))
    {
    }
};

// The error numbers the program raises and relies on.
enum class ErrorCode : int {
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
    ConnectionClosed = 3709,
    ElementNotFound = 35601,
    KeyNotUnique = 35602,
};

// The default text of code.
QString defaultErrorText(ErrorCode code);

// The one way to raise an error of the catalogue: its number, the source and
// the description (the default text when none is given).
AppError makeError(ErrorCode code, const QString &source = QString(),
                   const QString &description = QString());

// Whether error carries code's number.
inline bool hasCode(const AppError &error, ErrorCode code)
{
    return error.number() == static_cast<int>(code);
}

// Run-time error numbers the program relies on.
constexpr int kErrInvalidArgument = static_cast<int>(ErrorCode::InvalidArgument);
constexpr int kErrSubscript = static_cast<int>(ErrorCode::Subscript);

inline AppError subscriptError()
{
    return makeError(ErrorCode::Subscript);
}

// A statement sent to a connection that is closed or was never opened.
inline AppError closedConnectionError(const QString &source = QStringLiteral("Connection"))
{
    return makeError(ErrorCode::ConnectionClosed, source);
}

inline AppError invalidArgumentError()
{
    return makeError(ErrorCode::InvalidArgument);
}

}  // namespace platform
