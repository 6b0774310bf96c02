// frmShemaProp: the schema's name, destination type and the option to realise
// diagram relations through the converter's key map. Mode 1 asks for a new
// schema, 2 edits the loaded one; OK gives the three back for the caller to
// store. The settings button opens the destination's connection settings,
// which take effect at once whatever this dialog's outcome.
#pragma once

#include <QDialog>
#include <QString>
#include <optional>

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

    // The schema's properties as OK gives them back.
    struct Result {
        QString name;
        qint16 destType = 0;
        qint16 useConvTable = 0;
    };
    struct Input {
        qint16 mode = 1;  // 1 new schema, 2 the loaded one, shown from current
        Result current;
    };

    // The program-wide instance, created on first use as a child of owner.
    static frmShemaProp &instance(QWidget *owner);
    // Fills the instance for input and shows it modally; what OK chose.
    static std::optional<Result> open(QWidget *owner, const Input &input);

    explicit frmShemaProp(QWidget *parent = nullptr);

    void Form_Load(const Input &input);
    void FillFields();
    // Set by OK since the last Form_Load.
    const std::optional<Result> &chosen() const { return m_result; }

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
    Input m_input;
    std::optional<Result> m_result;
};
