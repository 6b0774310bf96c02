// frmProcess: the modeless progress window of a run, "Процесс конвертирования".
// One program-wide instance, created on first use over the main window. The
// run driver fills its labels and bars through ProcessWindowPort; "Отмена"
// and the close box request a stop (bStopRun), which the driver asks about.
#pragma once

#include "engine/progressport.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

class frmProcess final : public QWidget, public ProcessWindowPort {
    Q_OBJECT
public:
    explicit frmProcess(QWidget *owner = nullptr);

    // The program-wide instance, created on first use over owner.
    static frmProcess &instance(QWidget *owner);
    // The instance when one was created; nullptr before.
    static frmProcess *existing();

    // --- ProcessWindowPort ---
    ProcBar &ProgressBar1() override { return m_bar1; }
    ProcBar &ProgressBar2() override { return m_bar2; }
    QString lblObject() const override;
    void setLblObject(const QString &text) override;
    QString lblInfo() const override;
    void setLblInfo(const QString &text) override;
    void Show() override;
    void Unload() override;

    QProgressBar *progressBar1() const { return m_progress1; }
    QProgressBar *progressBar2() const { return m_progress2; }
    QPushButton *Command1() const { return m_command1; }

    // "Отмена": requests a stop; the window stays open.
    void Command1_Click();

protected:
    // The close box: requests a stop when none is pending, and closes.
    void closeEvent(QCloseEvent *event) override;

private:
    // A QProgressBar as the engine's ProcBar.
    class Bar final : public ProcBar {
    public:
        void attach(QProgressBar *bar) { m_bar = bar; }
        void setMin(int value) override;
        void setMax(int value) override;
        int value() const override { return m_value; }
        void setValue(int value) override;

    private:
        QProgressBar *m_bar = nullptr;
        int m_value = 0;
    };

    QLabel *m_lblInfo;
    QLabel *m_lblObject;
    QLabel *m_label2;
    QProgressBar *m_progress1;
    QProgressBar *m_progress2;
    QPushButton *m_command1;
    Bar m_bar1, m_bar2;
};
