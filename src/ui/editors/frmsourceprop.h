// frmSourceProp: chooses a source table to add to an object (mode 1) or a new
// alias and description for its active source (mode 2). A DBF table is chosen
// in the file dialog, an SQL Server table or view in frmSQLTable. The caller
// changes the object; the dialog only reads it.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class cIObject;
class CommonDialogPort;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabBar;
class QTextEdit;

class frmSourceProp final : public QDialog {
    Q_OBJECT
public:
    // What was chosen: the trimmed alias and description ("" = none), the
    // source type (a SourceTypes index, 0 = none) and, in mode 1, the table.
    struct Result {
        QString alias;
        QString description;
        qint16 type = 0;
        QString location;
        QString tableName;
    };
    struct Input {
        qint16 mode = 1;  // 1 add, 2 edit the active source
        const cIObject *object = nullptr;
        // Mode 1: appends the chosen table to the object; false when it could
        // not (it has said why), and the dialog then stays open.
        std::function<bool(const Result &)> addTable;
    };

    explicit frmSourceProp(const Input &input, QWidget *parent = nullptr);
    ~frmSourceProp() override;

    // Shows the dialog modally; what was chosen, none when it was closed.
    static std::optional<Result> open(QWidget *owner, const Input &input);
    // The SQL Server table chooser it opens (frmSQLTable by default; tests replace it).
    static std::function<std::optional<QString>(QWidget *owner)> &sqlTableChooser();

    // Set by OK.
    const std::optional<Result> &chosen() const { return m_result; }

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
    Input m_input;
    std::optional<Result> m_result;
    qint16 m_type = 0;

    QString m_location;
    QString m_tableName;
    QString m_alias;
    qint16 m_table = 0;
};
