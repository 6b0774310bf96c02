// frmRest, "Формирование файла остатков rest.dbf": the balance date, the source
// folder and the protocol file for BuildRestFile. Opened modeless; OK builds
// and leaves the dialog open.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmRest final : public QDialog {
    Q_OBJECT
public:
    explicit frmRest(QWidget *parent = nullptr);

    // Shows a new dialog modeless; it deletes itself when closed.
    static frmRest *showModeless(QWidget *parent);

    QLabel *Label1;
    QLabel *Label2;
    QLineEdit *fldDate;
    QComboBox *cmbMonth;
    QLineEdit *fldYear;
    QLabel *Label3;
    QLineEdit *fldPath;
    QPushButton *btnPath;
    QLabel *Label4;
    QLineEdit *fldProtPath;
    QPushButton *btnOK;
    QPushButton *btnCancel;

    QString strRestFolder;
    QString strProtFile;

    void btnPath_Click();
    void btnOK_Click();
};
