// frmSourceProp: adds a source table to EditIObject (nSourcePropMode 1) or
// changes the alias and description of its active source (mode 2). A DBF
// table is chosen in the file dialog, an SQL Server table or view in
// frmSQLTable. Results go back through the dialog hand-over state.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class CommonDialogPort;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabBar;
class QTextEdit;

class frmSourceProp final : public QDialog {
    Q_OBJECT
public:
    explicit frmSourceProp(QWidget *parent = nullptr);
    ~frmSourceProp() override;

    static void showModal(QWidget *owner);
    // The SQL Server table chooser it opens (frmSQLTable by default; tests replace it).
    static std::function<void(QWidget *owner)> &sqlTableChooser();

    void ShowProperty();
    bool AliasExists(const QString &alias, int mode) const;

    void cmbSourceType_Click();
    void btnFile_Click();
    void btnOK_Click();
    void btnCancel_Click();

    // The file dialog in use (a QFileDialog by default).
    void setFileDialog(std::unique_ptr<CommonDialogPort> dialog);

    QComboBox *cmbSourceType() const { return m_cmbSourceType; }
    QLineEdit *fldPath() const { return m_fldPath; }
    QLineEdit *fldFileName() const { return m_fldFileName; }
    QLineEdit *fldAlias() const { return m_fldAlias; }
    QTextEdit *fldDescription() const { return m_fldDescription; }
    QPushButton *btnFile() const { return m_btnFile; }
    QPushButton *btnOK() const { return m_btnOK; }
    QPushButton *btnCancel() const { return m_btnCancel; }

private:
    QTabBar *m_tabStrip = nullptr;
    QComboBox *m_cmbSourceType = nullptr;
    QLineEdit *m_fldPath = nullptr;
    QLineEdit *m_fldFileName = nullptr;
    QLineEdit *m_fldAlias = nullptr;
    QTextEdit *m_fldDescription = nullptr;
    QPushButton *m_btnFile = nullptr;
    QPushButton *m_btnOK = nullptr;
    QPushButton *m_btnCancel = nullptr;
    std::unique_ptr<CommonDialogPort> m_dlgCommonDialog;

    QString m_location;
    QString m_tableName;
    QString m_alias;
    qint16 m_table = 0;
};
