// The run started by the wizard's finish: the schema's objects of one priority
// read the wizard's folder and run through the same driver and progress window
// as the run command, without that command's checks.
#include "wizards/frmwizard.h"

#include "engine/cprotokol.h"
#include "engine/enginestate.h"
#include "engine/runconversion.h"
#include "platform/prompt.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "ui/main/frmmain.h"
#include "ui/main/frmprocess.h"
#include "ui/main/objectlistview.h"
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
    ObjectListView &list = *main->lvObjects();
    main->ChekedShema(false);
    // The folder followed by a separator: the object's table location gives it back.
    const QString location = QDir::cleanPath(state().strSourcePath) + QLatin1Char('/');
    for (qint16 k = 1; k <= schema.nIObjectCount; ++k) {
        cIObject &obj = schema.object(k);
        if (obj.CPriority() != nPrior)
            continue;
        for (qint16 t = 1; t <= obj.Count(); ++t)
            obj.setTableProperty(t, pcSourcePath, 0, location);
        for (int position = 1; position <= list.rowCount(); ++position) {
            if (list.rowText(position) == obj.ObjectName())
                list.setRowChecked(position, true);
        }
    }

    // As the run command does: a run writes its protocol also without a schema.
    EngineState &engine = state::engine();
    if (!engine.objProtokol)
        engine.objProtokol = std::make_shared<cProtokol>();

    frmProcess &process = frmProcess::instance(main);
    process.Show();
    main->doEvents();
    main->DrawMenu(5);
    RunConversion(list, process);
    // The commands follow the schema, also when the wizard ran without one.
    main->DrawMenu(schema.strShemaName == kNoShemaName ? 1 : schema.nIObjectCount == 0 ? 2 : 6);

    WizardState &s = state();
    if (s.cnnDbf) {
        s.cnnDbf->close();
        s.cnnDbf.reset();
    }
}

}  // namespace wizard
