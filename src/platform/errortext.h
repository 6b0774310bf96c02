// The text of a caught error, as error traps show it after their own message.
#pragma once

#include "platform/apperror.h"

#include <QString>
#include <exception>

namespace platform {

inline QString errorText(const std::exception &error)
{
    if (const auto *appError = dynamic_cast<const AppError *>(&error))
        return appError->description();
    return QString::fromLocal8Bit(error.what());
}

}  // namespace platform
