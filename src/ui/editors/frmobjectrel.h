// frmObjectRel: shows one diagram relation (DiagrRelations(index)) and gives
// back the foreign-key field of its left object, the key of its right object
// and the relation type chosen; the caller stores them. Close gives nothing.
#pragma once

#include <QDialog>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmObjectRel final : public QDialog {
    Q_OBJECT
public:
    struct Input {
        qint16 relation = 0;  // its index in DiagrRelations
    };
    // What OK chose, as DGR_RTYPE, DGR_FK and DGR_PK.
    struct Result {
        qint16 type = 0;
        qint16 foreignKey = 0;
        qint16 primaryKey = 0;
    };

    explicit frmObjectRel(QWidget *parent = nullptr);

    // Fills the dialog for input and runs it modally; what OK chose.
    static std::optional<Result> open(QWidget *owner, const Input &input);

    // Reads the relation afresh into the controls.
    void FormLoad(const Input &input);
    const std::optional<Result> &chosen() const { return m_result; }
    // "(Не указан)" then the fields of a schema object / an existing destination item.
    void LoadLocalProp(qint16 n, QComboBox *list);
    void LoadExternalProp(qint16 n, QComboBox *list);

    void btnOK_Click();
    void btnClose_Click();

    QLabel *lblInfo() const { return m_lblInfo; }
    QLabel *Label1() const { return m_label1; }
    QLabel *Label2() const { return m_label2; }
    QLineEdit *fldLeft() const { return m_fldLeft; }
    QLineEdit *fldRight() const { return m_fldRight; }
    QComboBox *cmbFK() const { return m_cmbFK; }
    QComboBox *cmbPK() const { return m_cmbPK; }
    QComboBox *cmbType() const { return m_cmbType; }
    QPushButton *btnOK() const { return m_btnOK; }
    QPushButton *btnClose() const { return m_btnClose; }

private:
    QLabel *m_lblInfo = nullptr;
    QLabel *m_label1 = nullptr;
    QLabel *m_label2 = nullptr;
    QLineEdit *m_fldLeft = nullptr;
    QLineEdit *m_fldRight = nullptr;
    QComboBox *m_cmbFK = nullptr;
    QComboBox *m_cmbPK = nullptr;
    QComboBox *m_cmbType = nullptr;
    QPushButton *m_btnOK = nullptr;
    Input m_input;
    std::optional<Result> m_result;
    QPushButton *m_btnClose = nullptr;
};
