// Every message box and question of the program goes through one Prompt.
// The windows install a QMessageBox-based prompt; tests install a scripted one.
// A request carries text, title (empty means the program's default title),
// icon and buttons; the answer names the button pressed.
#pragma once

#include <QString>

namespace platform {

enum class PromptIcon { None, Critical, Exclamation, Question, Information };
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class PromptAnswer { Ok, Cancel, Yes, No };

struct PromptRequest {
    QString text;
    QString title;  // empty: the program's default title
    PromptIcon icon = PromptIcon::None;
    PromptButtons buttons = PromptButtons::Ok;

    bool operator==(const PromptRequest &other) const = default;
};

class Prompt {
public:
    virtual ~Prompt() = default;
    virtual PromptAnswer ask(const PromptRequest &request) = 0;
};

// The prompt in use. Until one is installed, a prompt that answers the first
// button of every box (OK or Yes) and writes the text to stderr is used.
Prompt &prompt();

// Installs a prompt (not owned) and returns the previous one; nullptr restores the default.
Prompt *setPrompt(Prompt *newPrompt);

// Shorthands in the shape of the message boxes the program shows.
PromptAnswer MsgBox(const QString &text,
                    PromptButtons buttons = PromptButtons::Ok,
                    PromptIcon icon = PromptIcon::None,
                    const QString &title = QString());

// Text of an icon / buttons value, for logs and test failures.
QString promptIconName(PromptIcon icon);
QString promptButtonsName(PromptButtons buttons);
QString promptAnswerName(PromptAnswer answer);

}  // namespace platform
