// The wizard's small modal dialogs and grid helper:
//   frmWizardChoice / ChooseFromRecordset: pick one row of a recordset;
//   frmOpt: up to ten option buttons, the chosen number left in nOptResult
//           (inputs strOptInfo, strOptBoldInfo, OptItems, nOptCount of the wizard state);
//   PaintGridRow: colours the current row of a wizard grid.
// Both dialogs are shown through runModal, so tests can script them.
#pragma once

#include <QDialog>
#include <QString>
#include <QVector>

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace platform {
class Recordset;
}

namespace wizard {

class WizardGridPort;

class frmWizardChoice final : public QDialog {
    Q_OBJECT
public:
    explicit frmWizardChoice(QWidget *parent = nullptr);

    // Fills the grid with every row of rs (grid column 0 is the hidden fixed
    // column, rs's columns follow) and sets the column widths.
    void bind(platform::Recordset &rs);

    // Scrolls the first data row whose text in nSearchCol starts like
    // strSearchStr (nSearchSymCount characters) to the top; the current row stays.
    void FindRow();

    // Grid access by grid row (0 = captions, data from 1) and column.
    int gridRows() const;
    QString TextMatrix(int row, int col) const;
    // The data row at the top of the grid's view.
    int TopRow() const;

    int nGridCol = 0;
    int nGridCol2 = 0;
    QString strResult;
    QString strResult2;
    int nSearchCol = 0;
    int nSearchSymCount = 0;
    QString strSearchStr;
    // The value the dialog opens on: the first data row whose nGridCol text,
    // right-trimmed, equals it becomes current (else the first data row).
    QString strCurrentValue;

    QLabel *lblInfo = nullptr;
    QTableWidget *grid = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    // Escape and the window's close button cancel as "Отмена" does.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void activate();
    void cellEntered();

    bool m_activated = false;
};

// The chosen value of nGridCol of a row of rs, "" after Cancel or a failure
// (shown in a box titled "Мастер"); strResult2 receives the nGridCol2 text.
// The dialog opens on the row of strCurrentValue when the list holds it.
QString ChooseFromRecordset(QWidget *frmOwner, platform::Recordset &rs, const QString &strInfo,
                            int nGridCol, const QString &strSearchStr, int nSearchCol,
                            int nSearchSymCount, int nGridCol2, QString &strResult2,
                            const QString &strCurrentValue = QString());

class frmOpt final : public QDialog {
    Q_OBJECT
public:
    // Built from the wizard state's option inputs; option 1 is selected.
    explicit frmOpt(QWidget *parent = nullptr);

    // Sets up a dialog from the inputs and shows it modally; the caller reads
    // nOptResult. More than ten options is the subscript error.
    static void showModal(QWidget *owner);

    QLabel *lblInfo = nullptr;
    QLabel *lblBoldInfo = nullptr;
    QVector<QRadioButton *> Option1; // Option1[i - 1] is option i
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    // Escape and the window's close button cancel as "Отмена" does.
    void reject() override;

private:
    QButtonGroup *m_group = nullptr;
};

// Colours columns 1 .. Cols() - 1 of the grid's current row (0x00BBGGRR).
void PaintGridRow(WizardGridPort &grid, quint32 nColor);

}  // namespace wizard
