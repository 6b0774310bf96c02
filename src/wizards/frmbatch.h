// frmBatch, "Предварительные преобразования источника": a text of commands kept
// in memory for the rest of the program's run. Nothing executes it; the result
// area is never written.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;
class QWidget;

namespace wizard {

// The kept command text (empty at start; lives until the program ends).
QString &strBatchText();

class frmBatch final : public QDialog {
    Q_OBJECT
public:
    // The command text to show, and where "ОК" keeps the edited one.
    struct Input {
        QString text;
        std::function<void(const QString &text)> save;
    };

    explicit frmBatch(const Input &input, QWidget *parent = nullptr);

    // Shows a new window modeless; it deletes itself when closed.
    static frmBatch *showModeless(QWidget *parent, const Input &input);

    QLabel *Label1;
    QTextEdit *rtbBatch;
    QLabel *Label2;
    QPlainTextEdit *fldResult;
    QPushButton *btnSave;
    QPushButton *btnExec;
    QPushButton *btnClose;

    void btnSave_Click();

private:
    Input m_input;
};

}  // namespace wizard
