// Preparations of pages 3 to 5 of the wizard. Page 3's table is built anew only
// when the page is entered with "Далее" and the new-table option of page 2 is
// chosen; entered with "Назад" it shows the table as saved. Pages 4 and 5 show
// their texts; in mode 2 page 4 lists the analytics whose values are mapped and
// page 5 shows the value table, built anew only when entered with "Далее" and
// the new-table option.
#include "wizards/frmwizard.h"

#include "platform/errortext.h"
#include "platform/prompt.h"
#include "wizards/valuemapping.h"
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

void frmWizard::ShowDictionList()
{
    List1->clear();
    try {
        for (const DictionItem &item : ReadDictionList(dbf())) {
            auto *entry = new QListWidgetItem(item.name, List1);
            entry->setData(Qt::UserRole, item.num_ap);
        }
    } catch (const std::exception &error) {
        platform::MsgBox(QStringLiteral("Ошибка в заполнении списка справочников.\n")
                         + platform::errorText(error));
    }
}

void frmWizard::DoStep4()
{
    WizardState &s = state();
    if (s.nWizardMode == 2)
        ShowDictionList();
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
    hideEmployeeMatching();
    lblAboutMOL->setText(s.step(s.nWizardMode, 5).About);
    const bool mode1 = s.nWizardMode == 1;
    gridMol->setVisible(!mode1);
    Label10->setVisible(!mode1);
    lblAboutMOL->setVisible(!mode1);
    if (mode1) {
        btnChangeMol->hide();
        Label9->hide();
        return;
    }
    const bool newTable = m_bForward && OptNewMol->isChecked();
    wizard::DoStep5(newTable, [this](const MappingGridRows &rows) {
        QStringList captions;
        QVector<int> widths;
        for (const GridColumn &column : rows.columns) {
            captions << column.caption;
            widths << column.width;
        }
        m_gridMol.load(captions, widths, rows.rows);
    });
}

}  // namespace wizard
