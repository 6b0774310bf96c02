// The DBF table editor: opens the table named by its one argument.
#include "dbfedit/dbfeditwindow.h"
#include "platform/prompt.h"
#include "ui/messageboxprompt.h"

#include <QApplication>

// Runs the editor on a single table and reports the outcome as the exit code: 2 for a wrong
// argument count, 1 when openTable returns false, otherwise the event loop's result.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    MessageBoxPrompt prompt;
    platform::setPrompt(&prompt);
    const QStringList arguments = QApplication::arguments();
    // The list starts with the program name, so one table path makes two entries.
    if (arguments.size() != 2) {
        platform::MsgBox(QStringLiteral("Укажите таблицу: vorsent_dbfedit ТАБЛИЦА.dbf"),
                         platform::PromptButtons::Ok, platform::PromptIcon::Critical,
                         QStringLiteral("Редактор таблиц"));
        return 2;
    }
    dbfedit::DbfEditWindow window;
    if (!window.openTable(arguments.at(1)))
        return 1;
    window.showMaximized();
    return app.exec();
}
