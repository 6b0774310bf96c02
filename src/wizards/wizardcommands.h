// The main window's wizard entries: "Настройка сопоставлений для АКСИОК..."
// (mnuAksiok, mode 1) and "Настройка сопоставлений для 1С Бухгалтерия..."
// (mnuWizard1C, mode 2) set the wizard mode and open frmWizard modally over the
// main window. Installed by the program's entry routine before the window exists.
#pragma once

namespace wizard {

void InstallWizardCommands();

}  // namespace wizard
