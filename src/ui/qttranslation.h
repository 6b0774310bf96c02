// Qt's own texts (file dialogs, standard buttons) in Russian, from the translations
// that Qt installs (Debian: qt6-translations-l10n).
#pragma once

class QCoreApplication;

// Loads Qt's Russian translation into the application; false when it is not installed
// (the dialogs then keep Qt's English texts).
bool installQtTranslation(QCoreApplication &app);
