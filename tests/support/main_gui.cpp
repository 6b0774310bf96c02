// Test main for the window modules: a QApplication (offscreen platform), then
// every test, each from a freshly reset program state and checked for seams
// (the windows' dialog hooks too) left changed.
#include "seams.h"
#include "ui/editors/frmprop.h"
#include "ui/editors/frmsourceprop.h"
#include "ui/editors/modaldialog.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ворсент"));
    ::testing::InitGoogleTest(&argc, argv);
    seams::watch(seams::watchSetter<ModalRunner>("modal runner", &setModalRunner));
    seams::watch(seams::watchFunction("source dialog", &frmProp::sourceDialog));
    seams::watch(seams::watchFunction("relation dialog", &frmProp::relationDialog));
    seams::watch(seams::watchFunction("table chooser", &frmSourceProp::sqlTableChooser));
    seams::installListener();
    return seams::exitCode(RUN_ALL_TESTS());
}
