// frmExecScript, "Выполнение скрипта T-SQL": the operator picks a script file,
// sees it, and runs it on the destination in verbose mode; the result lines
// gather in List1 across runs. Opened modally by the destination menu's
// "execute script" entry through ShowExecScript(); each opening starts empty.
#pragma once

#include "engine/scriptrunner.h"

#include <QDialog>
#include <QElapsedTimer>
#include <memory>

class CommonDialogPort;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class frmExecScript final : public QDialog, public ScriptLogPort {
    Q_OBJECT
public:
    explicit frmExecScript(QWidget *parent = nullptr);
    ~frmExecScript() override;

    // fOpen, the file dialog; tests put a scripted one in (not owned; nullptr restores).
    void setFileDialog(CommonDialogPort *dialog);

    // ScriptLogPort over List1. The scroll asked for is made when the message
    // loop next runs: at most every kEventsMs during a run, and at its end.
    void addItem(const QString &line) override;
    int count() const override;
    void setTopIndex(int index) override;
    void doEvents() override;

    static constexpr qint64 kEventsMs = 50;

    QLabel *Label1;
    QLineEdit *fldPath;
    QPushButton *btnPath;
    QLabel *Label2;
    QPlainTextEdit *rtbScript;
    QLabel *Label3;
    QListWidget *List1;
    QPushButton *btnExec;
    QPushButton *btnCancel;

private:
    void btnPath_Click();
    void btnExec_Click();
    void btnCancel_Click();
    void applyTopIndex();

    std::unique_ptr<CommonDialogPort> m_ownDialog;
    CommonDialogPort *fOpen;
    int m_pendingTop = -1;
    QElapsedTimer m_eventsClock;
};

// Creates the dialog (anew after it was closed) and shows it modally.
void ShowExecScript(QWidget *parent);
