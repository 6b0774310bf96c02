// The 1C analytics matcher: for every posting of prov_ki.dbf and every balance
// row of saldo.dbf of a 1C unload folder, the Телнира analytic feature of each
// analytic level (1..3) of its accounts, found through ps01.dbf (the kind of a
// level) and acc_ap1C.dbf (kind -> feature code), written into TELN_Dk/TELN_Kk
// and TELNk. A broken chain leaves its field as it was.
#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace wizard {

// The choices of frm1C_Teln (the folder is the dialogs' strWorkFolder).
struct Match1CChoice {
    bool bMatchSaldo = false;
    bool bMatchProv = false;
};
Match1CChoice &match1CChoice();

// The folder dialog the tools open (frmDir; tests replace it).
std::function<void(QWidget *owner)> &toolFolderDialog();

class frm1C_Teln final : public QDialog {
    Q_OBJECT
public:
    explicit frm1C_Teln(QWidget *parent = nullptr);

    QLabel *Label1;
    QLineEdit *fld1CFolder;
    QPushButton *cmdChangeFolder;
    QGroupBox *Frame1;
    QCheckBox *Check1;
    QCheckBox *Check2;
    QPushButton *btnOK;
    QPushButton *btnCancel;

    void cmdChangeFolder_Click();
    void btnOK_Click();
    void btnCancel_Click();

    // Escape and the window's close button cancel as "Отмена" does.
    void reject() override;
};

// The matching in folder: each chosen file read once, changed in memory and
// written back in one piece (a failure leaves it as it was). Throws.
void MatchAnalyticsInFolder(const QString &folder, bool bMatchSaldo, bool bMatchProv);

// The dialog, then the matching in the chosen folder; every failure is shown.
void Match1CAnalytics();

}  // namespace wizard
