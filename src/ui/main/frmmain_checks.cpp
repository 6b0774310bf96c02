// Menu commands of the schema checks: the check report in note 3, and the
// hidden command that re-reads dictionary codes from the destination.
#include "ui/main/frmmain.h"

#include "engine/shemacheck.h"
#include "platform/failurepolicy.h"
#include "schema/decl.h"
#include "schema/destcodes.h"

#include <QLabel>

namespace {

constexpr int kCheckNote = 3;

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
    attemptStep([&] { AddProtocolText(kCheckNote, report); }, ignoreFailure());
    attemptStep(
        [&] { note(kCheckNote)->title()->setText(QStringLiteral("Проверка объектов схемы")); },
        ignoreFailure());
    attemptStep([&] { DisplayNote(kCheckNote, true, 0, 0); }, ignoreFailure());
}

void frmMain::mnuCode_Click()
{
    RefreshDestCodes();
}
