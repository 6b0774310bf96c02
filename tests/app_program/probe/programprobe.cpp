// The whole program, driven as an operator would: opens the first schema of
// a schema file through the open command (answering Yes to every question,
// so the offer to connect connects), then leaves through "Вы&ход".
//
//   vorsent_probe FILE
//
// The exit code is the program's own.
#include "app/program.h"
#include "probeports.h"
#include "platform/prompt.h"
#include "schema/decl.h"
#include "schema/shemaload.h"
#include "schema/shemaports.h"
#include "ui/main/frmmain.h"

#include <QTimer>
#include <cstdio>

using probe::FirstSchema;
using probe::FixedFile;
using probe::YesPrompt;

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
