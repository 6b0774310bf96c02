// Menu commands of the schema checks: the check report in note 3, and the
// hidden command that re-reads dictionary codes from the destination.
#include "ui/main/frmmain.h"

#include "engine/shemacheck.h"
#include "schema/decl.h"
#include "schema/destcodes.h"

#include <QLabel>
#include <exception>

namespace {

constexpr int kCheckNote = 3;

// The check command ignores every error: a failed step is passed over.
template <typename Step>
void passOver(Step step)
{
    try {
        step();
    } catch (const std::exception &) {
    }
}

}  // namespace

void frmMain::mnuTestShema_Click()
{
    // A connection that went away is noticed first, and connecting is offered.
    passOver([&] {
        if (state::connections().bDestConnected && !TestDestConnection())
            OfferToConnect();
    });
    QString report;
    passOver([&] { report = TestShema(); });
    passOver([&] { AddProtocolText(kCheckNote, report); });
    passOver([&] { note(kCheckNote)->title()->setText(QStringLiteral("Проверка объектов схемы")); });
    passOver([&] { DisplayNote(kCheckNote, true, 0, 0); });
}

void frmMain::mnuCode_Click()
{
    RefreshDestCodes();
}
