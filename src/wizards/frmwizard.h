// frmWizard, "Настройка сопоставлений ": the transfer-file wizard. Six pages
// (Frame1[1..6]) on one place under the heading lblTitle, with Cancel, Back and
// Next below. Page 1 chooses the source program, folder and balance date; page
// 2 a new or the existing account-mapping table; page 3 shows that table in
// gridTable; pages 4 and 5 map analytic values (mode 2); page 6 builds the
// transfer files and may start a run of the schema's priority-99 objects.
//
// The page preparations without widgets live in wizardsteps.h, the builders in
// transferfiles.h. frmwizard.cpp holds the frame, page 1 and the finish;
// frmwizard_pages.cpp the preparations of pages 3 to 5; frmwizard_run.cpp the
// run start.
#pragma once

#include "wizards/tablegrid.h"
#include "wizards/transferfiles.h"

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QKeyEvent;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;

namespace wizard {

struct PickerRequest;

class frmWizard final : public QDialog, public BuildProgressPort {
    Q_OBJECT
public:
    explicit frmWizard(QWidget *owner = nullptr);
    ~frmWizard() override;

    // The menu commands' opening: for nWizardMode 1 or 2 a new wizard shown
    // modally over owner; any other mode shows "Неизвестный тип исходной
    // программы" and opens nothing.
    static void open(QWidget *owner);

    // The folder dialog of page 1 (frmDir by default); tests replace it. It
    // gives back the folder chosen.
    static std::function<std::optional<QString>(QWidget *owner)> &folderDialog();

    void ShowWizardInfo(int nMode, int nStep);
    void InitCmbTypeRest();
    void DoStep1();
    void DoStep3();
    void DoStep4();
    void DoStep5();
    // Page 4's list: the analytics whose values are mapped (mode 2).
    void ShowDictionList();
    // Starts the run of the schema's objects of priority nPrior over the main
    // window; refused while another run is going.
    void StartObject(qint16 nPrior);

    // The pickers of the two grids: the list of the current cell's column,
    // its choice written into the grid (page 5 through ApplyValue). Failures
    // are shown titled "Выбор значения"; the cell stays then.
    void btnChange_Click();
    void btnChangeMol_Click();
    // The value chosen on page 5 for all accounts of the source value or only
    // the current one, as the operator chooses in frmOpt.
    void ApplyValue(const QString &strValue, const QString &strValue2);

    // Page 5's employee matching (its controls stay hidden in every mode).
    void btnTestTabs_Click();
    // Page 3: the ПАРУС analytic values of the current gridTable cell's
    // subaccount and level in gridAP; called on entering a cell while
    // chkShowAP is checked. A failure is shown in a plain box.
    void ShowAP();

    // The page on show (1 to 6).
    int shownPage() const;
    // Whether the page being prepared was entered with "Далее" (not "Назад"):
    // only then do pages 3 and 5 build their tables anew.
    bool enteredForward() const { return m_bForward; }

    // --- BuildProgressPort (lblProcessInfo, ProgressBar1) ---
    void setInfoCaption(const QString &text) override;
    void setInfoVisible(bool visible) override;
    void setProgressVisible(bool visible) override;
    void setProgressMax(int max) override;
    void setProgressValue(int value) override;
    int progressValue() const override;
    void doEvents() override;

    // Escape and the window's close button ask as "Отмена" does.
    void reject() override;

    // The page-3 and page-5 grids as the back end sees them.
    TableGrid &gridTablePort() { return m_gridTable; }
    TableGrid &gridMolPort() { return m_gridMol; }
    TableGrid &gridAPPort() { return m_gridAP; }

    // Controls, named as on the form.
    QLabel *lblTitle = nullptr;
    QGroupBox *Frame1[7] = {};  // 1 .. 6
    QPushButton *btnCancel = nullptr;
    QPushButton *btnPrev = nullptr;
    QPushButton *btnNext = nullptr;
    // page 1
    QComboBox *cmbTypeRest = nullptr;
    QLineEdit *fldPath = nullptr;
    QPushButton *btnPath = nullptr;
    QLineEdit *fldDate = nullptr;
    QComboBox *cmbMonth = nullptr;
    QLineEdit *fldYear = nullptr;
    QPushButton *btnAnalyz = nullptr;
    QProgressBar *ProgressBar2 = nullptr;
    // page 2
    QRadioButton *Option1 = nullptr;
    QRadioButton *Option2 = nullptr;
    QLabel *lblTableSBS = nullptr;
    // page 3
    QTableWidget *gridTable = nullptr;
    QPushButton *btnChange = nullptr;
    QLabel *Label9 = nullptr;
    QLabel *lblAboutAP = nullptr;
    QCheckBox *chkShowAP = nullptr;
    QTableWidget *gridAP = nullptr;
    // page 4
    QListWidget *List1 = nullptr;
    QRadioButton *OptNewMol = nullptr;
    QRadioButton *OptChangeMol = nullptr;
    QLabel *lblInfo = nullptr;
    QLabel *Label14 = nullptr;
    QLabel *lblMOL = nullptr;
    // page 5
    QTableWidget *gridMol = nullptr;
    QPushButton *btnChangeMol = nullptr;
    QLabel *Label10 = nullptr;
    QLabel *lblAboutMOL = nullptr;
    QLabel *Label15 = nullptr;
    QRadioButton *OptTabNum = nullptr;
    QRadioButton *OptNameMol = nullptr;
    QLineEdit *fldNumSym = nullptr;
    QPushButton *btnTestTabs = nullptr;
    // page 6
    QRadioButton *OptStart = nullptr;
    QRadioButton *OptCancel = nullptr;
    QLabel *lblProcessInfo = nullptr;
    QProgressBar *ProgressBar1 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupGridEditing();
    // Keys of a grid: Enter opens the picker, Delete empties the cell, the
    // copy-down key (page 3). True when the key was handled.
    bool gridKey(QTableWidget *grid, QKeyEvent *event);
    void placeButton(QTableWidget *grid, QPushButton *button);
    bool currentColumnHasPicker(QTableWidget *grid);
    // Opens request's list on the row of the cell's value current and lets the
    // operator choose a row: the chosen value (empty when none was chosen or the
    // column has no picker), its name in name.
    QString pickValue(const PickerRequest &request, const QString &current, QString &name);
    void buildPage1();
    void buildPage2();
    void buildPage3();
    void buildPage4();
    void buildPage5();
    void buildPage6();
    QGroupBox *addPage(int index);
    // The controls of the employee matching (page 5) and of the analytics view
    // (page 3), with their handlers.
    QWidget *buildEmployeeMatching(QWidget *page);
    void setupAnalyticsView();
    void chkShowAP_Click();
    void hideEmployeeMatching();

    void cmbTypeRest_Click(int index);
    void btnPath_Click();
    void btnNext_Click();
    void btnPrev_Click();
    void btnCancel_Click();
    // Page 1's checks and the balance date; false when the page stays.
    bool leavePage1();
    // A folder typed into fldPath becomes strSourcePath when the field is left
    // (or the page); the field then shows it shortened again.
    void takeTypedPath();
    bool m_pathTyped = false;
    // The write-back of the page left with "Далее"; false when it failed.
    bool savePage(int nStep);
    void finish();

    QStackedWidget *m_pages = nullptr;
    TableGrid m_gridTable{nullptr};
    TableGrid m_gridMol{nullptr};
    TableGrid m_gridAP{nullptr};
    bool m_bFinish = false;   // page 6 on show
    bool m_bStart = false;    // OptStart when the finish began
    bool m_bForward = false;  // the page is being entered with "Далее"
    int m_progressValue = 0;
};

}  // namespace wizard
