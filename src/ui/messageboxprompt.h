// The prompt of the windows: a modal QMessageBox with Russian button texts.
#pragma once

#include "platform/prompt.h"

class QWidget;

class MessageBoxPrompt final : public platform::Prompt {
public:
    explicit MessageBoxPrompt(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }

    platform::PromptAnswer ask(const platform::PromptRequest &request) override;

private:
    QWidget *m_parent;
};
