// frmDir, "Открыть папку": the modal folder dialog. A path field (fldPath),
// a drive list (Drive1) and a folder list (Dir1); OK (or Enter) gives back the
// folder opened in the list, or a folder typed into the field; Cancel or closing the
// window gives none. It starts in the folder last
// chosen, else in the demo's sources folder when there is one, else in the
// home folder.
#pragma once

#include <QDialog>
#include <QListWidget>
#include <QString>
#include <optional>

class QComboBox;
class QDialogButtonBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;

// Dir1: a folder list. It shows the open folder's ancestors, the open folder
// and its sub-folders, each indented by depth; activating a line (double
// click, Enter) opens that folder. path() is the open folder, not the
// highlighted line.
class DirListBox final : public QListWidget {
    Q_OBJECT
public:
    explicit DirListBox(QWidget *parent = nullptr);

    QString path() const { return m_path; }
    // Opens folder; throws AppError when it does not exist or cannot be listed,
    // and then shows what it showed before.
    void setPath(const QString &folder);
    // The folder a line stands for.
    QString linePath(int row) const;
    // The line of the open folder.
    int openRow() const { return m_openRow; }

signals:
    void pathChanged(const QString &path);

private:
    QString m_path;
    int m_openRow = -1;
};

class frmDir final : public QDialog {
    Q_OBJECT
public:
    explicit frmDir(QWidget *owner = nullptr);

    // Shows the dialog modally, owned by owner; the folder chosen.
    static std::optional<QString> open(QWidget *owner);
    // The folder chosen by OK; none before.
    const std::optional<QString> &chosen() const { return m_chosen; }

    // The folder a new dialog opens; the folder last chosen with OK (empty
    // until one is, and settable for tests).
    static QString startFolder();
    static QString &lastFolder();

    QLineEdit *fldPath() const { return m_path; }
    QComboBox *Drive1() const { return m_drive; }
    DirListBox *Dir1() const { return m_dir; }
    QPushButton *btnOK() const { return m_ok; }
    QPushButton *btnCancel() const { return m_cancel; }

protected:
    // Enter chooses, whichever button the style makes the default: the folder
    // typed into the field, or the highlighted line's folder in the list
    // (double click only opens a line); on "Отмена" it cancels.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Drive1_Change();
    void Dir1_Activated(int row);
    void btnOK_Click();
    // Opens the folder typed into fldPath in the list; false (with the
    // message) when there is no such folder.
    bool openTypedFolder();
    void showOpenError(const QString &description);

    QLineEdit *m_path;
    QComboBox *m_drive;
    DirListBox *m_dir;
    QDialogButtonBox *m_buttons;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    std::optional<QString> m_chosen;
};
