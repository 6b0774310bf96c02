/*
 * Turns a schema's connection settings into one line of text and back. Both lists begin with the
 * same five elements, built by commonElements and cut apart again by cutFour, so the order of
 * elements there and the indexes in the two parsers must change together. Malformed text raises
 * settingsError. A name that holds a comma would shift the elements after it, and nameWithComma
 * finds such a name before a list is made.
 */
#include "schema/shemasettings.h"

#include "platform/apperror.h"
#include "platform/secrets.h"

#include <QStringList>

namespace shemafile {

using platform::AppError;

namespace {

const QChar kComma = QLatin1Char(',');

AppError settingsError(const QString &element)
{
    return platform::AppError(platform::Error::TypeMismatch, QStringLiteral("Settings"),
                              QStringLiteral("Недопустимое значение в настройках соединения: '") +
                                  element + QLatin1Char('\''));
}

QString booleanText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// A Boolean element as the writer writes it ("True"/"False"); numbers count as well.
bool readBoolean(const QString &element)
{
    // Spaces around the element and letter case don't matter. Any non-zero number is true, so "-1"
    // reads as true and "0" as false, while empty text or "yes" throws.
    const QString text = element.trimmed();
    if (text.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok)
        throw settingsError(element);
    return number != 0;
}

QString readPassword(const QString &element)
{
    return platform::unprotectPassword(element).password;
}

QStringList commonElements(const ServerSettings &settings)
{
    return {settings.server, settings.database, booleanText(settings.winAuth), settings.user,
            platform::protectPassword(settings.password)};
}

// Cuts text at its first four commas: four elements and the rest after the fourth.
QStringList cutFour(const QString &text)
{
    // "a,b,c,d,e,f" gives "a", "b", "c", "d" and "e,f". Empty elements keep their place, and fewer
    // than four commas throw, so callers may index parts 0 to 4.
    QStringList parts;
    qsizetype start = 0;
    for (int i = 0; i < 4; ++i) {
        const qsizetype comma = text.indexOf(kComma, start);
        if (comma < 0)
            throw settingsError(text);
        parts << text.mid(start, comma - start);
        start = comma + 1;
    }
    parts << text.mid(start);
    return parts;
}

}  // namespace

QString makeDestList(const ServerSettings &dest, qint16 useConvTable)
{
    return (commonElements(dest) << QString::number(useConvTable)).join(kComma);
}

QString makeSourceList(const ServerSettings &source)
{
    return commonElements(source).join(kComma);
}

void parseDestList(const QString &text, ServerSettings &dest, qint16 &useConvTable)
{
    const QStringList parts = cutFour(text);
    // Reading goes into a local copy, so an element that throws leaves the caller's dest and
    // useConvTable as they were.
    ServerSettings read;
    read.server = parts[0];
    read.database = parts[1];
    read.winAuth = readBoolean(parts[2]);
    read.user = parts[3];
    qint16 convTable = 1;
    const QString &rest = parts[4];
    // For a rest of "XYZ,0" the comma is at 3: "XYZ" is the protected password and "0" the key map
    // flag. All text after this comma must be one 16-bit number.
    const qsizetype fifth = rest.indexOf(kComma);
    if (fifth >= 0) {
        read.password = readPassword(rest.left(fifth));
        bool ok = false;
        convTable = rest.mid(fifth + 1).trimmed().toShort(&ok);
        if (!ok)
            throw settingsError(rest.mid(fifth + 1));
    } else {
        read.password = readPassword(rest);
    }
    dest = read;
    useConvTable = convTable;
}

void parseSourceList(const QString &text, ServerSettings &source)
{
    // Only text with no comma at all counts as empty settings; one to three commas still throw in
    // cutFour.
    if (!text.contains(kComma)) {
        source = ServerSettings();
        return;
    }
    const QStringList parts = cutFour(text);
    ServerSettings read;
    read.server = parts[0];
    read.database = parts[1];
    read.winAuth = readBoolean(parts[2]);
    read.user = parts[3];
    read.password = readPassword(parts[4]);
    source = read;
}

QString nameWithComma(const ServerSettings &dest, const ServerSettings &source)
{
    for (const ServerSettings *settings : {&dest, &source}) {
        for (const QString *name : {&settings->server, &settings->database, &settings->user}) {
            if (name->contains(kComma))
                return *name;
        }
    }
    return QString();
}

}  // namespace shemafile
