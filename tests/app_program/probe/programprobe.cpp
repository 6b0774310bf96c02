// The whole program, driven as an operator would: opens the first schema of
// a schema file through the open command (answering Yes to every question,
// so the offer to connect connects), then leaves through "Вы&ход".
//
//   vorsent_probe FILE
//
// The exit code is the program's own.
#include "app/program.h"
#include "platform/prompt.h"
#include "schema/decl.h"
#include "schema/shemaload.h"
#include "schema/shemaports.h"
#include "ui/main/frmmain.h"

#include <QTimer>
#include <cstdio>

namespace {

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

}  // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: vorsent_probe FILE\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    YesPrompt yes;
    FirstSchema chooser;
    ProgramHooks hooks;
    hooks.prompt = &yes;
    hooks.started = [&](frmMain &form) {
        form.setCmnDlg(std::make_unique<FixedFile>(path));
        setSchemaChooser(&chooser);
        QTimer::singleShot(0, &form, [&form, path] {
            form.mnuOpen_Click();
            std::fprintf(stderr, "loaded: %s, connected: %d\n",
                         qPrintable(state::schema().strShemaName),
                         int(state::connections().bDestConnected));
            form.mnuExit_Click();
        });
    };
    const int result = RunProgram(argc, argv, hooks);
    setSchemaChooser(nullptr);
    return result;
}
