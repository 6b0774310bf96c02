// Menu commands of the schema checks: the check report in note 3, and the
// hidden command that re-reads dictionary codes from the destination.
#include "ui/main/frmmain.h"

#include "engine/shemacheck.h"
#include "platform/failurepolicy.h"
#include "schema/decl.h"
#include "schema/destcodes.h"

#include "ui/main/notewindow.h"

#include <QLabel>

namespace {

constexpr int kCheckNote = 3;
constexpr int kProtocolNote = 4;
constexpr double kNoteGap = 60;  // twips between the check note and the protocol note

}  // namespace

using platform::attemptStep;
using platform::ignoreFailure;

void frmMain::mnuTestShema_Click()
{
    // The check command ignores every error: a failed step is passed over.
    // A connection that went away is noticed first, and connecting is offered.
    attemptStep(
        [&] {
            if (state::connections().bDestConnected && !TestDestConnection())
                OfferToConnect();
        },
        ignoreFailure());
    QString report;
    attemptStep([&] { report = TestShema(); }, ignoreFailure());
    if (report.isEmpty())
        report = QStringLiteral("Не отмечено ни одного объекта");
    attemptStep([&] { AddProtocolText(kCheckNote, report); }, ignoreFailure());
    attemptStep(
        [&] { note(kCheckNote)->title()->setText(QStringLiteral("Проверка объектов схемы")); },
        ignoreFailure());
    attemptStep([&] { fitCheckNote(); }, ignoreFailure());
    attemptStep([&] { showNoteInSight(kCheckNote); }, ignoreFailure());
}

// The check note ends before the protocol note when both stand side by side,
// and grows until its whole report shows.
void frmMain::fitCheckNote()
{
    NoteWindow *check = note(kCheckNote);
    const NoteWindow *protocol = note(kProtocolNote);
    const bool sideBySide = check->leftTwips() < protocol->leftTwips()
                            && check->topTwips() < protocol->topTwips() + protocol->heightTwips()
                            && protocol->topTwips() < check->topTwips() + check->heightTwips();
    const double room = protocol->leftTwips() - kNoteGap - check->leftTwips();
    if (sideBySide && check->leftTwips() + check->widthTwips() > protocol->leftTwips() - kNoteGap
        && room >= NoteWindow::kWidth) {
        check->setWidthTwips(room);
        check->fitParts();
    }
    check->growToText();
}

void frmMain::mnuCode_Click()
{
    RefreshDestCodes();
}
