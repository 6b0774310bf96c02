// Where the run protocol shows its text: the main window's protocol window
// (note 4) implements it; tests use a plain string. The protocol replaces the
// whole text (PrintString, ShowText, Clear) and never appends to it.
#pragma once

#include <QString>

class ProtocolSink {
public:
    virtual ~ProtocolSink() = default;

    virtual QString text() const = 0;
    virtual void setText(const QString &text) = 0;
};
