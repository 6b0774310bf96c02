// frmSTable, "Таблицы соответствия": prepares the mapping table OS_MOL.dbf of
// the materially responsible persons of a ПАРУС 7.50 fixed-asset card file in
// a folder of its files and opens it in the program's own DBF table editor.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace wizard {

// The DBF table editor installed beside the program, and its settings file.
inline const QString kTableEditorProgram = QStringLiteral("vorsent_dbfedit");
inline const QString kTableEditorSettings = QStringLiteral("vorsent_dbfedit.ini");

// The installed editor's program file (in the program folder).
QString installedTableEditor();

// Starts program with arguments, detached; false when it could not be started.
// The program uses QProcess::startDetached; tests replace it.
using EditorLauncher = std::function<bool(const QString &program, const QStringList &arguments)>;
EditorLauncher &editorLauncher();

// The source program of the tool (0: ПАРУС 7.50, the only one).
int &nSTableProgram();

class frmSTable final : public QDialog {
    Q_OBJECT
public:
    struct Input {
        int program = 0;  // the source program (0: ПАРУС 7.50)
    };

    explicit frmSTable(const Input &input, QWidget *parent = nullptr);

    // Sets nSTableProgram to 0 and shows the dialog for it modally over owner.
    static void open(QWidget *owner);

    QLabel *Label1;
    QLabel *Label2;
    QComboBox *Combo1;
    QLabel *Label3;
    QLineEdit *Text1;
    QPushButton *Command1;
    QLabel *Label4;
    QComboBox *Combo2;
    QGroupBox *Frame1;
    QRadioButton *Option1;
    QRadioButton *Option2;
    QPushButton *btnOK;
    QPushButton *btnCancel;

    const QString &folder() const { return m_folder; }

    void Command1_Click();
    void btnOK_Click();

private:
    void openTable();
    QString m_folder;
    Input m_input;
};

}  // namespace wizard
