// What the probe programs answer in place of the operator: Yes to every
// question, a fixed schema file in the file dialog, the first schema of a file.
#pragma once

#include "platform/prompt.h"
#include "schema/shemaload.h"
#include "schema/shemaports.h"

#include <QString>
#include <cstdio>
#include <utility>

namespace probe {

class YesPrompt final : public platform::Prompt {
public:
    platform::PromptAnswer ask(const platform::PromptRequest &request) override
    {
        std::fprintf(stderr, "box: %s\n", qPrintable(request.text));
        return request.buttons == platform::PromptButtons::YesNo
                       || request.buttons == platform::PromptButtons::YesNoCancel
                   ? platform::PromptAnswer::Yes
                   : platform::PromptAnswer::Ok;
    }
};

class FixedFile final : public CommonDialogPort {
public:
    explicit FixedFile(QString path) : m_path(std::move(path)) {}
    void setFileName(const QString &) override {}
    QString fileName() const override { return m_path; }
    void setFilter(const QString &) override {}
    void ShowOpen() override {}
    void ShowSave() override {}

private:
    QString m_path;
};

// Picks the first schema of the file.
class FirstSchema final : public SchemaChooserPort, private SchemaListPort {
public:
    qint32 chooseSchema() override
    {
        m_first = 0;
        FillShemaList(*this);
        return m_first;
    }

private:
    void Clear() override {}
    void AddItem(const QString &, qint32 itemData) override
    {
        if (m_first == 0)
            m_first = itemData;
    }
    qint32 m_first = 0;
};

}  // namespace probe
