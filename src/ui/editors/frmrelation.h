// frmRelation: the join dialog of the object editor. Mode 1 (create) hands a
// new join between two source tables of EditIObject back through the dialog
// hand-over state; mode 2 (browse) shows the object's joins and deletes them.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmRelation final : public QDialog {
    Q_OBJECT
public:
    explicit frmRelation(QWidget *parent = nullptr);

    // Builds the dialog for nRelationMode and runs it modally.
    static void showModal(QWidget *owner);

    void InitCombos();
    void LoadTables(QComboBox *cmb);
    void LoadFields(QComboBox *cmb, qint16 nTableIndex);

    void cmbLeftTable_Click();
    void cmbRightTable_Click();
    void cmbRelation_Click();
    void btnOK_Click();
    void btnCancel_Click();
    void btnDel_Click();

    QLineEdit *fldRelation() const { return m_fldRelation; }
    QComboBox *cmbRelation() const { return m_cmbRelation; }
    QComboBox *cmbLeftTable() const { return m_cmbLeftTable; }
    QComboBox *cmbRightTable() const { return m_cmbRightTable; }
    QComboBox *cmbLeftField() const { return m_cmbLeftField; }
    QComboBox *cmbRightField() const { return m_cmbRightField; }
    QRadioButton *optInner() const { return m_optInner; }
    QRadioButton *optLeft() const { return m_optLeft; }
    QRadioButton *optRigth() const { return m_optRigth; }
    QPushButton *btnOK() const { return m_btnOK; }
    QPushButton *btnCancel() const { return m_btnCancel; }
    QPushButton *btnDel() const { return m_btnDel; }

protected:
    // Any close that is not OK counts as a cancel.
    void reject() override;

private:
    QLineEdit *m_fldRelation = nullptr;
    QComboBox *m_cmbRelation = nullptr;
    QComboBox *m_cmbLeftTable = nullptr;
    QComboBox *m_cmbRightTable = nullptr;
    QComboBox *m_cmbLeftField = nullptr;
    QComboBox *m_cmbRightField = nullptr;
    QRadioButton *m_optInner = nullptr;
    QRadioButton *m_optLeft = nullptr;
    QRadioButton *m_optRigth = nullptr;
    QPushButton *m_btnOK = nullptr;
    QPushButton *m_btnCancel = nullptr;
    QPushButton *m_btnDel = nullptr;
    bool m_accepted = false;
};
