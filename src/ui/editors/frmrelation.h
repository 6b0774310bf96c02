// frmRelation: the join dialog of the object editor. Mode 1 (create) gives
// back a new join between two source tables of the object, for the caller to
// add; mode 2 (browse) shows the object's joins and has the caller delete them.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class cIObject;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmRelation final : public QDialog {
    Q_OBJECT
public:
    // The join chosen in create mode: tables and fields numbered from 1, type
    // 1 INNER, 2 LEFT, 3 RIGHT.
    struct Result {
        QString name;
        qint16 leftTable = 0;
        qint16 rightTable = 0;
        qint16 leftField = 0;
        qint16 rightField = 0;
        quint8 type = 1;
    };
    struct Input {
        qint16 mode = 1;  // 1 create, 2 browse
        const cIObject *object = nullptr;
        // Create mode: the tables preset on either side.
        qint16 leftTable = 0;
        qint16 rightTable = 0;
        // Browse mode: deletes join k of the object at once.
        std::function<void(qint16 k)> deleteRelation;
    };

    explicit frmRelation(const Input &input, QWidget *parent = nullptr);

    // Builds the dialog for input.mode and runs it modally; the join chosen by
    // OK in create mode, none otherwise.
    static std::optional<Result> open(QWidget *owner, const Input &input);

    const std::optional<Result> &chosen() const { return m_result; }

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
    Input m_input;
    std::optional<Result> m_result;
};
