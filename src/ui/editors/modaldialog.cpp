/*
 * Runs a dialog through QDialog::exec, or through a replacement runner held in one static
 * variable.
 */
#include "ui/editors/modaldialog.h"

#include <QDialog>
#include <utility>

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
        // exec hides the dialog when it returns; a runner may not.
        dialog.hide();
        return;
    }
    dialog.exec();
}

ModalRunner setModalRunner(ModalRunner runner)
{
    return std::exchange(installedRunner(), std::move(runner));
}
