// Preparations of pages 3 to 5 of the wizard. Page 3's table is built anew only
// when the page is entered with "Далее" and the new-table option of page 2 is
// chosen; entered with "Назад" it shows the table as saved. Pages 4 and 5 show
// their texts; the value mapping of mode 2 fills them further.
#include "wizards/frmwizard.h"

#include "wizards/wizard.h"
#include "wizards/wizardsteps.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

namespace wizard {

void frmWizard::DoStep3()
{
    WizardState &s = state();
    lblAboutAP->setText(s.step(s.nWizardMode, s.nWizardStep).About);
    const bool newTable = m_bForward && Option1->isChecked();
    wizard::DoStep3(newTable, [this](const MappingGridRows &rows) {
        QStringList captions;
        QVector<int> widths;
        for (const GridColumn &column : rows.columns) {
            captions << column.caption;
            widths << column.width;
        }
        m_gridTable.load(captions, widths, rows.rows);
    });
    if (s.nWizardMode == 3) {
        chkShowAP->show();
    } else {
        gridAP->hide();
        lblAboutAP->show();
        chkShowAP->hide();
        chkShowAP->setChecked(false);
    }
}

void frmWizard::DoStep4()
{
    WizardState &s = state();
    if (s.nWizardMode == 1) {
        lblInfo->setText(s.step(1, 4).About);
        OptNewMol->hide();
        OptChangeMol->hide();
    } else {
        lblInfo->clear();
        OptNewMol->show();
        OptChangeMol->show();
    }
    Label14->hide();
    lblMOL->hide();
    lblInfo->show();
    List1->setVisible(s.nWizardMode == 2);
}

void frmWizard::DoStep5()
{
    WizardState &s = state();
    lblAboutMOL->setText(s.step(s.nWizardMode, 5).About);
    const bool mode1 = s.nWizardMode == 1;
    gridMol->setVisible(!mode1);
    Label10->setVisible(!mode1);
    lblAboutMOL->setVisible(!mode1);
    if (mode1) {
        btnChangeMol->hide();
        Label9->hide();
    }
}

}  // namespace wizard
