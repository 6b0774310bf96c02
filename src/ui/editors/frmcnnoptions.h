// frmCnnOptions: the SQL Server connection settings of one side of a schema,
// "Свойства соединения с данными". Mode 1 edits the destination
// (from the schema-properties dialog), 2 the source SQL Server (menu
// "&Настройка SQL Server..."). The servers offered are the ODBC data sources
// known to the driver manager; the databases are read from the server's
// catalogue. OK connects and publishes settings and connection into the
// program-wide state of the side; the password is typed into a masked box and
// reaches only the connect call.
#pragma once

#include <QDialog>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
namespace platform { class Connection; }

class frmCnnOptions final : public QDialog {
    Q_OBJECT
public:
    // The program-wide instance, created on first use as a child of owner.
    static frmCnnOptions &instance(QWidget *owner);
    struct Input {
        int mode = 1;  // 1 destination, 2 source SQL Server
        // Mode 1: the DestTypes entry chosen in the schema-properties dialog.
        int destType = 0;
    };
    // Fills the instance for input and shows it modally; true when closed
    // with OK (the settings are then in effect).
    static bool open(QWidget *owner, const Input &input);

    explicit frmCnnOptions(QWidget *parent = nullptr);

    void FormLoad(const Input &input);
    void InitForTeln();
    void ShowConnection();
    void FillAvailServers(QComboBox *cmb);
    void FillDatabases(QComboBox *cmb);

    // Handlers.
    void optNT_Click();
    void optSQL_Click();
    void btnRefreshDB_Click();
    void btnTestCNN_Click();
    void btnOK_Click();
    void btnCancel_Click();

    bool bChanged = false;

    QLabel *lblTitle() const { return m_lblTitle; }
    QLabel *lblStep1() const { return m_lblStep1; }
    QLabel *lblStep2() const { return m_lblStep2; }
    QLabel *lblStep3() const { return m_lblStep3; }
    QComboBox *cmbServer() const { return m_cmbServer; }
    QComboBox *cmbDB() const { return m_cmbDB; }
    QRadioButton *optNT() const { return m_optNT; }
    QRadioButton *optSQL() const { return m_optSQL; }
    QLineEdit *fldUserName() const { return m_fldUserName; }
    QLineEdit *fldPassword() const { return m_fldPassword; }
    QPushButton *btnRefreshDB() const { return m_btnRefreshDB; }
    QPushButton *btnTestCNN() const { return m_btnTestCNN; }
    QPushButton *btnOK() const { return m_btnOK; }
    QPushButton *btnCancel() const { return m_btnCancel; }

protected:
    void reject() override;

private:
    void emptyLayout();
    void applyAuthentication();
    bool connectWork();

    int m_mode = 0;
    bool m_wasConnected = false;  // the side's flag when the dialog opened
    bool m_openedWork = false;    // cnnWork was opened in this use
    std::shared_ptr<platform::Connection> cnnWork;

    QLabel *m_lblTitle;
    QLabel *m_lblStep1;
    QLabel *m_lblStep2;
    QLabel *m_lblStep3;
    QComboBox *m_cmbServer;
    QComboBox *m_cmbDB;
    QRadioButton *m_optNT;
    QRadioButton *m_optSQL;
    QLabel *m_label1;
    QLabel *m_label2;
    QLineEdit *m_fldUserName;
    QLineEdit *m_fldPassword;
    QPushButton *m_btnRefreshDB;
    QPushButton *m_btnTestCNN;
    QPushButton *m_btnOK;
    QPushButton *m_btnCancel;
};
