/*
 * Routes MsgBox calls to one replaceable object held in a file-level pointer, which starts out at
 * a built-in fallback that prints to stderr and answers at once. MsgBox packs its arguments into a
 * request and hands it to whatever prompt() returns at that moment, so a replacement takes effect
 * from the next call. The name functions stand apart from that path and only turn enum values into
 * text.
 */
#include "platform/prompt.h"

#include <cstdio>

namespace platform {

namespace {

class DefaultPrompt final : public Prompt {
public:
    PromptAnswer ask(const PromptRequest &request) override
    {
        std::fprintf(stderr, "[%s] %s\n", qPrintable(request.title), qPrintable(request.text));
        switch (request.buttons) {
        case PromptButtons::Ok:
        case PromptButtons::OkCancel:
            return PromptAnswer::Ok;
        case PromptButtons::YesNo:
        case PromptButtons::YesNoCancel:
            return PromptAnswer::Yes;
        }
        return PromptAnswer::Ok;
    }
};

DefaultPrompt defaultPrompt;
// Never null, because setPrompt puts the default in place of nullptr; prompt() relies on this when
// it dereferences.
Prompt *currentPrompt = &defaultPrompt;

}  // namespace

Prompt &prompt()
{
    return *currentPrompt;
}

Prompt *setPrompt(Prompt *newPrompt)
{
    Prompt *previous = currentPrompt;
    currentPrompt = newPrompt ? newPrompt : &defaultPrompt;
    // The built-in prompt is reported as nullptr, so a caller can hand the result back to
    // setPrompt and restore whichever prompt was in use.
    return previous == &defaultPrompt ? nullptr : previous;
}

PromptAnswer MsgBox(const QString &text, PromptButtons buttons, PromptIcon icon,
                    const QString &title)
{
    return prompt().ask(PromptRequest{text, title, icon, buttons});
}

QString promptIconName(PromptIcon icon)
{
    switch (icon) {
    case PromptIcon::None: return QStringLiteral("none");
    case PromptIcon::Critical: return QStringLiteral("critical");
    case PromptIcon::Exclamation: return QStringLiteral("exclamation");
    case PromptIcon::Question: return QStringLiteral("question");
    case PromptIcon::Information: return QStringLiteral("information");
    }
    return QString();
}

QString promptButtonsName(PromptButtons buttons)
{
    switch (buttons) {
    case PromptButtons::Ok: return QStringLiteral("OK");
    case PromptButtons::OkCancel: return QStringLiteral("OK/Cancel");
    case PromptButtons::YesNo: return QStringLiteral("Yes/No");
    case PromptButtons::YesNoCancel: return QStringLiteral("Yes/No/Cancel");
    }
    return QString();
}

QString promptAnswerName(PromptAnswer answer)
{
    switch (answer) {
    case PromptAnswer::Ok: return QStringLiteral("OK");
    case PromptAnswer::Cancel: return QStringLiteral("Cancel");
    case PromptAnswer::Yes: return QStringLiteral("Yes");
    case PromptAnswer::No: return QStringLiteral("No");
    }
    return QString();
}

}  // namespace platform
