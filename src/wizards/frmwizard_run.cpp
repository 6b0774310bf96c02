// The run started by the wizard's finish: the schema's objects of one priority
// read the wizard's folder and run through the main window's one start of a
// run, with its checks, its running state and its progress window; the
// driver's opening line goes into "report.txt".
#include "wizards/frmwizard.h"

#include "engine/enginestate.h"
#include "platform/prompt.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/objectlistmodel.h"
#include "ui/main/frmmain.h"
#include "wizards/wizard.h"

#include <QDir>

namespace wizard {

void frmWizard::StartObject(qint16 nPrior)
{
    auto *main = dynamic_cast<frmMain *>(&objMainForm());
    if (!main)
        return;
    // A run yields to the message loop: a second one must not start inside it.
    if (state::engine().bRunActive) {
        platform::MsgBox(QStringLiteral("Конвертирование не запущено: уже идет процесс "
                                        "конвертирования."),
                         platform::PromptButtons::Ok, platform::PromptIcon::Exclamation,
                         QStringLiteral("Мастер"));
        return;
    }
    SchemaState &schema = state::schema();
    main->ChekedShema(false);
    // The folder followed by a separator: the object's table location gives it back.
    const QString location = QDir::cleanPath(state().strSourcePath) + QLatin1Char('/');
    for (qint16 k = 1; k <= schema.nIObjectCount; ++k) {
        cIObject &obj = schema.object(k);
        if (obj.CPriority() != nPrior)
            continue;
        for (qint16 t = 1; t <= obj.Count(); ++t)
            obj.setTableProperty(t, pcSourcePath, 0, location);
    }
    schema.objectList().checkWhere(
        [nPrior](const cIObject &obj) { return obj.CPriority() == nPrior; });

    main->StartRun(frmMain::RunOrigin::Wizard);

    // Also when the start was refused: the wizard is closed, its folder with it.
    WizardState &s = state();
    if (s.cnnDbf) {
        s.cnnDbf->close();
        s.cnnDbf.reset();
    }
}

}  // namespace wizard
