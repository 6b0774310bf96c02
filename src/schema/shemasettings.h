// The settings lists of a schema header: LOCATION holds the destination
// settings (server, database, Windows authentication, login, password, use of
// the key map) and SHEMA_BATCH the source settings (the first five of them),
// joined by "," without quoting. Passwords are stored protected.
#pragma once

#include <QString>

namespace shemafile {

struct ServerSettings {
    QString server;
    QString database;
    bool winAuth = false;
    QString user;
    QString password;

    bool operator==(const ServerSettings &) const = default;
};

// "server,database,True|False,login,password[,useConvTable]".
QString makeDestList(const ServerSettings &dest, qint16 useConvTable);
QString makeSourceList(const ServerSettings &source);

// Reads LOCATION; without a sixth element the key map is used (1). Throws
// AppError on fewer than four commas or an element of the wrong kind.
void parseDestList(const QString &text, ServerSettings &dest, qint16 &useConvTable);
// Reads SHEMA_BATCH; the password is all that follows the fourth comma.
// An empty list, or one without a comma, gives empty settings.
void parseSourceList(const QString &text, ServerSettings &source);

// The first server, database or login name holding a comma, or empty text.
QString nameWithComma(const ServerSettings &dest, const ServerSettings &source);

}  // namespace shemafile
