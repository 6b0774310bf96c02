#include "ui/editors/modaldialog.h"

#include <QDialog>

namespace {

ModalRunner &installedRunner()
{
    static ModalRunner runner;
    return runner;
}

}  // namespace

void runModal(QDialog &dialog)
{
    if (installedRunner()) {
        installedRunner()(dialog);
        dialog.hide();
        return;
    }
    dialog.exec();
}

void setModalRunner(ModalRunner runner)
{
    installedRunner() = std::move(runner);
}
