// Writes the wizard's DBF templates into the folder given as the argument.
#include "platform/errortext.h"
#include "wizards/wizardtemplates.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_wizard_templates FOLDER\n");
        return 2;
    }
    try {
        wizard::writeWizardTemplates(QString::fromLocal8Bit(argv[1]));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", qPrintable(platform::errorText(error)));
        return 1;
    }
    return 0;
}
