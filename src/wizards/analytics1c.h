// The 1C analytics matcher: for every posting of prov_ki.dbf and every balance
// row of saldo.dbf of a 1C unload folder, the Телнира analytic feature of each
// analytic level (1..3) of its accounts, found through ps01.dbf (the kind of a
// level) and acc_ap1C.dbf (kind -> feature code), written into TELN_Dk/TELN_Kk
// and TELNk. A broken chain leaves its field as it was.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace wizard {

// The files chosen last in frm1C_Teln.
struct Match1CChoice {
    bool bMatchSaldo = false;
    bool bMatchProv = false;
};
Match1CChoice &match1CChoice();

// The folder dialog the tools open (frmDir; tests replace it).
std::function<std::optional<QString>(QWidget *owner)> &toolFolderDialog();

class frm1C_Teln final : public QDialog {
    Q_OBJECT
public:
    // The unload folder and the files to match in it.
    struct Result {
        QString folder;
        bool bMatchSaldo = false;
        bool bMatchProv = false;
    };

    explicit frm1C_Teln(QWidget *parent = nullptr);

    // Shows the dialog modally; what "Продолжить" chose.
    static std::optional<Result> open(QWidget *owner);
    const std::optional<Result> &chosen() const { return m_result; }
    // The folder chosen so far.
    QString folder() const { return m_folder; }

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

private:
    QString m_folder;
    std::optional<Result> m_result;
};

// The matching in folder: each chosen file read once, changed in memory and
// written back in one piece (a failure leaves it as it was). Throws.
void MatchAnalyticsInFolder(const QString &folder, bool bMatchSaldo, bool bMatchProv);

// The dialog, then the matching in the chosen folder; every failure is shown.
void Match1CAnalytics();

}  // namespace wizard
