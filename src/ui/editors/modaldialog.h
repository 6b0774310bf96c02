// Showing the editors' dialogs modally. Every dialog of this folder is shown
// through runModal, so tests can replace the event loop with a script that
// fills the dialog and presses its buttons.
#pragma once

#include <functional>

class QDialog;

using ModalRunner = std::function<void(QDialog &dialog)>;

// Shows dialog modally (QDialog::exec) or hands it to the installed runner.
void runModal(QDialog &dialog);
// Installs a runner and returns the one it replaces; an empty one restores
// QDialog::exec.
ModalRunner setModalRunner(ModalRunner runner);
