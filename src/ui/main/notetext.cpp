/*
 * Splits a note's text at blanks and returns a format for the words a rule accepts. Both public
 * functions pass their rule to formatWords, which fills in the position, so the rules return 0 for
 * start and length. The ranges come out in ascending order and do not overlap.
 */
#include "ui/main/notetext.h"

#include <functional>
#include <optional>

namespace {

using Judge = std::function<std::optional<NoteWordFormat>(const QString &word)>;

QList<NoteWordFormat> formatWords(const QString &text, const Judge &judge)
{
    QList<NoteWordFormat> formats;
    int start = 0;
    // Runs one step past the end, so that the last word is closed without a blank after it.
    for (int i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text.at(i) != QLatin1Char(' '))
            continue;
        const int length = i - start;
        // Two blanks in a row give a length of 0 and no word.
        if (length > 0) {
            if (auto format = judge(text.mid(start, length))) {
                format->start = start;
                format->length = length;
                formats.append(*format);
            }
        }
        start = i + 1;
    }
    return formats;
}

}  // namespace

QList<NoteWordFormat> noteLabelFormats(const QString &text)
{
    return formatWords(text, [](const QString &word) -> std::optional<NoteWordFormat> {
        if (!word.endsWith(QLatin1Char(':')))
            return std::nullopt;
        return NoteWordFormat{0, 0, true, notecolor::kBlack};
    });
}

QList<NoteWordFormat> protocolWordFormats(const QString &text)
{
    return formatWords(text, [](const QString &word) -> std::optional<NoteWordFormat> {
        if (word == QStringLiteral("Успешно"))
            return NoteWordFormat{0, 0, true, notecolor::kNavy};
        if (word == QStringLiteral("Ошибка"))
            return NoteWordFormat{0, 0, true, notecolor::kRed};
        if (word == QStringLiteral("Предупреждение"))
            return NoteWordFormat{0, 0, true, notecolor::kOrange};
        return std::nullopt;
    });
}
