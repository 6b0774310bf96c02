// Menu commands of the service tools: the DBF code-page check (report in
// note 3) and the source path correction (folder chosen in frmDir).
#include "ui/main/frmmain.h"

#include "engine/codepagetool.h"
#include "engine/sourcepaths.h"
#include "platform/prompt.h"
#include "schema/decl.h"
#include "ui/frmdir.h"
#include "ui/frmexecscript.h"
#include "ui/frmrest.h"

#include <QLabel>

using platform::MsgBox;
using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {
constexpr int kCheckNote = 3;
}  // namespace

// Works in up to two passes: the first only examines the files and reports through bBad whether
// marks are absent; the second, run if the operator agrees, sets the mark and replaces the report
// with its own.
void frmMain::mnuTestCodePage_Click()
{
    bool bBad = false;
    QString report = TestCodePage(false, bBad, 0);
    AddProtocolText(kCheckNote, report);
    // Note 3 is created under another title, so the title is changed to suit this report.
    note(kCheckNote)->title()->setText(QStringLiteral("Проверка кодовых станиц"));
    // The report is shown ahead of the question, so that the operator can see which answer fits.
    showNoteInSight(kCheckNote);
    if (!bBad)
        return;
    const PromptAnswer answer =
        MsgBox(QStringLiteral("Обнружены файлы без маркера кодовой страницы. Установить маркер (866)"),
               PromptButtons::YesNo, PromptIcon::Question,
               QStringLiteral("Проверка маркера кодовой страницы"));
    if (answer == PromptAnswer::No)
        return;
    report = TestCodePage(true, bBad, codepage::kDosMark);
    AddProtocolText(kCheckNote, report);
    showNoteInSight(kCheckNote);
}

void frmMain::mnuPath_Click()
{
    MsgBox(QStringLiteral("Укажите папку, котрая объединяет все файлы данных (включая подпапки), ")
               + QStringLiteral(" чтобы программа смогла автоматически скорректировать пути к "
                                "источникам"),
           PromptButtons::Ok, PromptIcon::Information, QStringLiteral("Корректировка путей"));
    // A dialog closed without a choice yields no value, which becomes an empty string and ends the
    // command below.
    const QString folder = frmDir::open(this).value_or(QString());
    if (folder.isEmpty())
        return;
    // Lets pending events, such as repainting after the dialog, run before the paths are
    // corrected.
    doEvents();
    CorrectPaths(folder);
}

void frmMain::mnuExecuteScript_Click()
{
    ShowExecScript(this);
}

void frmMain::mnuRest_Click()
{
    frmRest::showModeless(this);
}
