// The whole program running a schema as an operator would, for a test that sends
// it a signal mid-run: opens the first schema of a schema file (answering Yes to
// every question), ticks every object and starts the run command. Once the first
// source row of the run is done it prints "row 1 done" and waits for a line on
// its standard input before it goes on, so the test can send its signal between
// two rows. Protocol files go into FOLDER.
//
//   vorsent_runprobe FILE FOLDER
//
// The exit code is the program's own.
#include "app/program.h"
#include "probeports.h"
#include "platform/odbcconnection.h"
#include "platform/programfolder.h"
#include "platform/prompt.h"
#include "schema/decl.h"
#include "schema/objectlistmodel.h"
#include "schema/shemaload.h"
#include "schema/shemaports.h"
#include "ui/main/frmmain.h"
#include "ui/main/frmprocess.h"

#include <QTimer>
#include <cstdio>
#include <iostream>
#include <string>

using probe::FirstSchema;
using probe::FixedFile;
using probe::YesPrompt;

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: vorsent_runprobe FILE FOLDER\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    platform::setProgramFolder(QString::fromLocal8Bit(argv[2]));
    YesPrompt yes;
    FirstSchema chooser;
    bool told = false;
    // After every destination statement: has the first row ended?
    platform::setStatementProbe([&told] {
        frmProcess *process = frmProcess::existing();
        if (told || !process || process->ProgressBar1().value() < 1)
            return;
        told = true;
        std::printf("row 1 done\n");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
    });
    ProgramHooks hooks;
    hooks.prompt = &yes;
    hooks.started = [&](frmMain &form) {
        form.setCmnDlg(std::make_unique<FixedFile>(path));
        setSchemaChooser(&chooser);
        QTimer::singleShot(0, &form, [&form] {
            form.mnuOpen_Click();
            state::schema().objectList().setAllChecked(true);
            form.mnuStart_Click();
            std::fprintf(stderr, "run returned\n");
        });
    };
    const int result = RunProgram(argc, argv, hooks);
    platform::setStatementProbe({});
    setSchemaChooser(nullptr);
    return result;
}
