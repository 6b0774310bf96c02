// Which words of a note's text are formatted. A text is cut into words at
// blanks only; a line break belongs to the word around it. Each qualifying
// word is given as a range of characters of the text, first to last.
#pragma once

#include <QList>
#include <QString>

struct NoteWordFormat {
    int start = 0;
    int length = 0;
    bool bold = false;
    quint32 color = 0;  // &HBBGGRR

    bool operator==(const NoteWordFormat &other) const = default;
};

// Labels: every word whose last character is ":" becomes bold.
QList<NoteWordFormat> noteLabelFormats(const QString &text);

// Check results: "Успешно" navy, "Ошибка" red, "Предупреждение" orange, all
// bold; words compared exactly and case-sensitively.
QList<NoteWordFormat> protocolWordFormats(const QString &text);

namespace notecolor {
constexpr quint32 kBlack = 0x000000;
constexpr quint32 kNavy = 0x800000;
constexpr quint32 kRed = 0x0000FF;
constexpr quint32 kOrange = 0x0080FF;
}  // namespace notecolor
