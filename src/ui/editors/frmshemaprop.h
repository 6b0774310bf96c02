// frmShemaProp: the schema's name, destination type and the option to realise
// diagram relations through the converter's key map. nShemaPropMode 1 asks
// for a new schema (bShemaPropCancel stays True unless OK is pressed), 2 edits
// the loaded one. OK writes strShemaName, nDestType and nUseConvTable; the
// settings button opens the destination's connection settings, which take
// effect at once whatever this dialog's outcome.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmShemaProp final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kNameLength = 55;

    // The program-wide instance, created on first use as a child of owner.
    static frmShemaProp &instance(QWidget *owner);
    // Fills the instance for nShemaPropMode and shows it modally.
    static void showModal(QWidget *owner);

    explicit frmShemaProp(QWidget *parent = nullptr);

    void Form_Load();
    void FillFields();

    // Handlers.
    void cmbDestType_Click();
    void btnDescOptions_Click();
    void btnOK_Click();
    void btnCancel_Click();

    QLineEdit *fldName() const { return m_fldName; }
    QComboBox *cmbDestType() const { return m_cmbDestType; }
    QPushButton *btnDescOptions() const { return m_btnDescOptions; }
    QLabel *lblInfo() const { return m_lblInfo; }
    QCheckBox *chkUseTable() const { return m_chkUseTable; }
    QPushButton *btnOK() const { return m_btnOK; }
    QPushButton *btnCancel() const { return m_btnCancel; }

private:
    QLineEdit *m_fldName;
    QComboBox *m_cmbDestType;
    QPushButton *m_btnDescOptions;
    QLabel *m_lblInfo;
    QCheckBox *m_chkUseTable;
    QPushButton *m_btnOK;
    QPushButton *m_btnCancel;
};
