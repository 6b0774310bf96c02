// Errors raised inside the program: errors of the catalogue (errors.h), raised
// as AppError(Error::..., source[, text]), and "application errors" (the
// object-error base plus n, with a source and a text of their own).
#pragma once

#include "platform/errors.h"

#include <QString>
#include <stdexcept>

namespace platform {

// The object-error base of application error numbers.
constexpr int kObjectErrorBase = -2147221504;  // 0x80040000 as a signed 32-bit value

class AppError : public std::runtime_error {
public:
    // A number taken from a caught error, or an application error's.
    AppError(int number, QString source, QString description)
        : std::runtime_error(description.toStdString()),
          m_number(number), m_source(std::move(source)), m_description(std::move(description))
    {
    }

    // An error of the catalogue, with its default text or a text of its own.
    explicit AppError(Error error, QString source = QString())
        : AppError(int(error), std::move(source), defaultText(error))
    {
    }
    AppError(Error error, QString source, QString description)
        : AppError(int(error), std::move(source), std::move(description))
    {
    }

    // An application error: the object-error base plus n.
    static AppError application(int n, const QString &source, const QString &description)
    {
        return AppError(kObjectErrorBase + n, source, description);
    }

    int number() const { return m_number; }
    bool is(Error error) const { return m_number == int(error); }
    const QString &source() const { return m_source; }
    const QString &description() const { return m_description; }

private:
    int m_number;
    QString m_source;
    QString m_description;
};

// Runs read; an application error it raises is raised again with its text
// followed by " (столбец источника " column ")". An empty column changes nothing.
template <typename Read>
auto columnNamed(const QString &column, Read &&read) -> decltype(read())
{
    if (column.isEmpty())
        return read();
    try {
        return read();
    } catch (const AppError &error) {
        throw AppError(error.number(), error.source(),
                       error.description() + QStringLiteral(" (столбец источника ") + column
                           + QLatin1Char(')'));
    }
}

// The destination (or source server) connection was lost or stopped answering:
// nothing more can be sent on it. Traps that go on after a failure let it pass.
class ConnectionLostError : public AppError {
public:
    explicit ConnectionLostError(QString description)
        : AppError(Error::ConnectionLost, QStringLiteral("Connection"), std::move(description))
    {
    }
};

// Whether a caught error is an error of that number.
inline bool isError(const std::exception &caught, Error error)
{
    const auto *appError = dynamic_cast<const AppError *>(&caught);
    return appError && appError->is(error);
}

}  // namespace platform
