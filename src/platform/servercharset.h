// The conversion of texts into the code page of a SQL Server database, made with
// iconv as the FreeTDS driver makes it (from the UTF-8 that Qt's ODBC driver hands
// over), so that a text the driver could not convert is refused before it is sent.
//
//   ServerCharset charset(1251);
//   charset.checkable()            // false: code page 0, unknown, or Null (-1)
//   charset.firstUncarried(text)   // the first character that does not arrive as it is
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace platform {

class ServerCharset {
public:
    // codePage: as the database's collation reports it; 65001 is UTF-8, and 0 or
    // less (no code page, Null) cannot be checked.
    explicit ServerCharset(int codePage);
    ~ServerCharset();

    ServerCharset(const ServerCharset &) = delete;
    ServerCharset &operator=(const ServerCharset &) = delete;

    int codePage() const { return m_codePage; }
    // The iconv name of the code page ("CP1251", "UTF-8"); empty when there is none.
    QByteArray name() const { return m_name; }
    // False when no conversion to the code page is known here.
    bool checkable() const { return m_check != nullptr; }

    // The first character of text that the conversion to the code page refuses, or
    // that comes back from it as another; none when the whole text arrives as it is.
    // When the code page cannot be checked, every character outside ASCII (the one
    // part every code page the driver may convert into holds alike).
    std::optional<QString> firstUncarried(const QString &text) const;

private:
    struct Conversions;
    bool carried(const QString &text) const;

    int m_codePage;
    QByteArray m_name;
    std::unique_ptr<Conversions> m_check;
};

// A character as a message names it: in quotes when it shows ("'Қ'"), else by its
// code point ("U+0098"): control and format characters, lone surrogates, blanks
// other than the space.
QString shownCharacter(const QString &character);

}  // namespace platform
