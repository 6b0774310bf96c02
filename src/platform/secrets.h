// Protection of passwords stored in schema files: a libsodium secret box with
// a per-user key kept in the user's configuration folder (mode 0600), made on
// first use. A protected password travels as Base64 text (no comma in it).
//
// unprotectPassword tells three outcomes apart: a password this system
// protected (with this user's key), a text that is not a protected password at
// all (the clear password of an older file, used unchanged), and a protected
// password that cannot be read here (another user's key, or the Windows data
// protection of files written on Windows): its value is unknown.
#pragma once

#include <QString>

namespace platform {

// The protected form of password: Base64 text; empty for an empty password.
// Throws AppError when the key cannot be read or made.
QString protectPassword(const QString &password);

enum class PasswordState { Clear, Protected, Unknown };

struct UnprotectedPassword {
    QString password;  // empty when the state is Unknown
    PasswordState state = PasswordState::Clear;
};

// Reads a stored password element (see above). An empty element is an empty password.
UnprotectedPassword unprotectPassword(const QString &element);

// The key file in use: the user's configuration folder, unless set for tests.
QString secretKeyFile();
// Uses path as the key file (tests); an empty path restores the default.
void setSecretKeyFile(const QString &path);

}  // namespace platform
