// frmSQLTable: chooses a table or view of the source SQL Server and gives
// back its name (none when closed without a choice).
#pragma once

#include <QDialog>
#include <QString>
#include <optional>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
namespace platform { class Connection; }

// Adds the names of the database objects of kind strXType ("U" tables, "V" views)
// to lst, ordered by name; a failure shows its text and adds nothing more.
void FillSqlObjectList(QListWidget *lst, const QString &strXType, platform::Connection *cnn);

class frmSQLTable final : public QDialog {
    Q_OBJECT
public:
    explicit frmSQLTable(QWidget *parent = nullptr);

    // Shows the chooser modally; the chosen table or view name.
    static std::optional<QString> open(QWidget *owner);

    // The name chosen by OK; none before.
    const std::optional<QString> &chosen() const { return m_chosen; }

    void cmbType_Click();
    void btnOK_Click();

    QComboBox *cmbType() const { return m_cmbType; }
    QLabel *lblList() const { return m_lblList; }
    QLabel *lblSourceInfo() const { return m_lblSourceInfo; }
    QListWidget *List1() const { return m_list; }
    QPushButton *btnOK() const { return m_btnOK; }
    QPushButton *btnCancel() const { return m_btnCancel; }

private:
    QComboBox *m_cmbType = nullptr;
    QLabel *m_lblList = nullptr;
    QLabel *m_lblSourceInfo = nullptr;
    QListWidget *m_list = nullptr;
    QPushButton *m_btnOK = nullptr;
    QPushButton *m_btnCancel = nullptr;
    std::optional<QString> m_chosen;
};
