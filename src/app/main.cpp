// The entry routine Main: creates the application and its main window.
#include "ui/messageboxprompt.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ворсент"));
    MessageBoxPrompt prompt;
    platform::setPrompt(&prompt);
    return 0;
}
