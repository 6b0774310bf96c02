/*
 * Tests whether a text survives the trip into a code page and back. The constructor turns the code
 * page number into an iconv name and opens one descriptor per direction, keeping them only as a
 * pair. firstUncarried() tries the whole text through carried() and goes character by character
 * only when that fails. Without the pair it accepts ASCII alone. The descriptors hold conversion
 * state and are reused by const methods, so one object must not check texts from two threads at
 * once. shownCharacter() uses none of this state.
 */
#include "platform/servercharset.h"

#include <QStringList>

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

// The name under which FreeTDS converts to a Windows code page.
QByteArray iconvName(int codePage)
{
    if (codePage == 65001)
        return QByteArrayLiteral("UTF-8");
    // The empty name makes the constructor return before it opens a descriptor.
    if (codePage <= 0)
        return QByteArray();
    return QByteArrayLiteral("CP") + QByteArray::number(codePage);
}

// The whole of input converted by cd; empty optional when iconv refuses any of it.
std::optional<QByteArray> convert(iconv_t cd, const QByteArray &input)
{
    // Puts cd back in its initial state, since an earlier text that was refused midway may have
    // left it in another.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    QByteArray output(input.size() * 4 + 16, Qt::Uninitialized);
    char *in = const_cast<char *>(input.constData());
    size_t inLeft = size_t(input.size());
    char *out = output.data();
    size_t outLeft = size_t(output.size());
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &out, &outLeft) == size_t(-1)) {
            if (errno != E2BIG)
                return std::nullopt;
            // The buffer is full. Resizing may move it, so the write position is kept as an offset
            // and rebuilt; iconv has already advanced in and inLeft, so the loop goes on where it
            // stopped.
            const qsizetype used = out - output.data();
            output.resize(output.size() * 2);
            out = output.data() + used;
            outLeft = size_t(output.size() - used);
        }
    }
    // A call without input writes the closing sequence that a stateful encoding may still owe.
    if (iconv(cd, nullptr, nullptr, &out, &outLeft) == size_t(-1))
        return std::nullopt;
    output.resize(out - output.data());
    return output;
}

}  // namespace

// Owns the two descriptors. The value -1 is what iconv_open returns on failure, so the destructor
// closes just those that opened, also when only one of the pair did.
struct ServerCharset::Conversions {
    iconv_t to = reinterpret_cast<iconv_t>(-1);
    iconv_t back = reinterpret_cast<iconv_t>(-1);
    ~Conversions()
    {
        if (to != reinterpret_cast<iconv_t>(-1))
            iconv_close(to);
        if (back != reinterpret_cast<iconv_t>(-1))
            iconv_close(back);
    }
};

ServerCharset::ServerCharset(int codePage) : m_codePage(codePage), m_name(iconvName(codePage))
{
    if (m_name.isEmpty())
        return;
    auto conversions = std::make_unique<Conversions>();
    conversions->to = iconv_open(m_name.constData(), "UTF-8");
    conversions->back = iconv_open("UTF-8", m_name.constData());
    if (conversions->to != reinterpret_cast<iconv_t>(-1)
        && conversions->back != reinterpret_cast<iconv_t>(-1))
        m_check = std::move(conversions);
}

// Defined here because the unique_ptr must see Conversions complete in order to delete it.
ServerCharset::~ServerCharset() = default;

// Needs m_check to be set. The way back is compared too, since a conversion can succeed by putting
// another character in place of the one given.
bool ServerCharset::carried(const QString &text) const
{
    // What Qt hands the driver: a lone surrogate does not survive it.
    const QByteArray utf8 = text.toUtf8();
    if (QString::fromUtf8(utf8) != text)
        return false;
    const std::optional<QByteArray> server = convert(m_check->to, utf8);
    if (!server)
        return false;
    const std::optional<QByteArray> back = convert(m_check->back, *server);
    return back && *back == utf8;
}

std::optional<QString> ServerCharset::firstUncarried(const QString &text) const
{
    const auto ascii = [](QChar c) { return c.unicode() < 0x80; };
    if (!m_check) {
        const auto it = std::find_if_not(text.begin(), text.end(), ascii);
        if (it == text.end())
            return std::nullopt;
        const qsizetype i = it - text.begin();
        return text.mid(i, it->isHighSurrogate() && i + 1 < text.size()
                               && text.at(i + 1).isLowSurrogate() ? 2 : 1);
    }
    if (std::all_of(text.begin(), text.end(), ascii) || carried(text))
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size()
                                         && text.at(i + 1).isLowSurrogate()
                                     ? 2
                                     : 1;
        const QString character = text.mid(i, length);
        if (!carried(character))
            return character;
        // The loop adds one itself, so a surrogate pair moves i by 2 in all.
        i += length - 1;
    }
    // Each character alone arrives, the whole does not: name the whole.
    return text;
}

QString shownCharacter(const QString &character)
{
    const auto code = [](uint point) {
        return QStringLiteral("U+%1").arg(point, 4, 16, QLatin1Char('0')).toUpper();
    };
    // Handled before toUcs4(), which would replace a lone surrogate and lose its code.
    if (character.size() == 1 && character.at(0).isSurrogate())
        return code(character.at(0).unicode());
    const QList<uint> points = character.toUcs4();
    bool visible = true;
    if (points.size() == 1) {
        switch (QChar::category(char32_t(points.first()))) {
        case QChar::Other_Control: case QChar::Other_Format: case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse: case QChar::Other_NotAssigned:
        case QChar::Separator_Line: case QChar::Separator_Paragraph:
        case QChar::Mark_NonSpacing: case QChar::Mark_Enclosing:
            visible = false;
            break;
        case QChar::Separator_Space:
            // A no-break space, for example, is shown as U+00A0.
            visible = points.first() == 0x20;
            break;
        default:
            break;
        }
    }
    return visible ? QLatin1Char('\'') + character + QLatin1Char('\'') : code(points.first());
}

}  // namespace platform
