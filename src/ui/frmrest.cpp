/*
 * Gathers a balance date, a source folder and a protocol file name, and hands them to
 * BuildRestFile when OK is pressed. The constructor fills in the current month and year and the
 * default protocol name, but no folder. The folder comes from frmDir through the "..." button, and
 * OK refuses to go on without one. strRestFolder and strProtFile hold the values actually used;
 * the two read-only path fields just display them through ShortPath, so a change to either string
 * must also refresh its field.
 */
#include "ui/frmrest.h"

#include "engine/restfile.h"
#include "platform/apperror.h"
#include "platform/programfolder.h"
#include "platform/prompt.h"
#include "platform/shortpath.h"
#include "platform/variantvalue.h"
#include "schema/decl.h"
#include "ui/frmdir.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using platform::MsgBox;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {
// In calendar order, since the position gives the month number. The text is UTF-8 and is decoded
// with fromUtf8().
const char *const kMonths[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                               "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
}

frmRest::frmRest(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Формирование файла остатков rest.dbf"));
    Label1 = new QLabel(QStringLiteral(
        "Бухгалтерский комплекс для DOS хранит остатки по счетам в отдельных файлах. "
        "Для конвертации их необходимо объединить в один файл (rest.dbf)."), this);
    Label1->setWordWrap(true);
    Label2 = new QLabel(
        QStringLiteral("1. Выберите дату, на которую необходимо сформировать остатки"), this);
    fldDate = new QLineEdit(QStringLiteral("01"), this);
    cmbMonth = new QComboBox(this);
    // Each entry carries its month number as data, 1 for the first and 12 for the last;
    // btnOK_Click() reads that number, not the name.
    for (int m = 0; m < 12; ++m)
        cmbMonth->addItem(QString::fromUtf8(kMonths[m]), m + 1);
    fldYear = new QLineEdit(this);
    Label3 = new QLabel(QStringLiteral("2. Укажите расположение исходных файлов остатков"), this);
    fldPath = new QLineEdit(this);
    fldPath->setReadOnly(true);
    btnPath = new QPushButton(QStringLiteral("..."), this);
    btnPath->setToolTip(QStringLiteral("Изменение пути"));
    Label4 = new QLabel(QStringLiteral("Файл  протокола работы:"), this);
    fldProtPath = new QLineEdit(this);
    fldProtPath->setReadOnly(true);
    btnOK = new QPushButton(QStringLiteral("ОК"), this);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);

    auto *grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0, 1, 4);
    grid->addWidget(Label2, 1, 0, 1, 4);
    grid->addWidget(fldDate, 2, 0);
    grid->addWidget(cmbMonth, 2, 1);
    grid->addWidget(fldYear, 2, 2);
    grid->addWidget(Label3, 3, 0, 1, 4);
    grid->addWidget(fldPath, 4, 0, 1, 3);
    grid->addWidget(btnPath, 4, 3);
    grid->addWidget(Label4, 5, 0, 1, 4);
    grid->addWidget(fldProtPath, 6, 0, 1, 4);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 7, 0, 1, 4);

    // Load: the current month and year, the default protocol file, no folder.
    const QDate today = QDate::currentDate();
    // Months count from 1 and combo rows from 0, so March (3) selects row 2.
    cmbMonth->setCurrentIndex(today.month() - 1);
    fldYear->setText(QString::number(today.year()));
    strProtFile = restfile::kDefaultProtocol;
    // The field shows the full location in the writable program folder, while strProtFile itself
    // keeps the default value and is passed on unchanged.
    fldProtPath->setText(ShortPath(
        platform::fileInFolder(platform::writableProgramFolder(), strProtFile), 60));
    fldPath->setText(ShortPath(strRestFolder, 60));

    connect(btnPath, &QPushButton::clicked, this, &frmRest::btnPath_Click);
    connect(btnOK, &QPushButton::clicked, this, &frmRest::btnOK_Click);
    // close() rather than a plain hide, so that WA_DeleteOnClose from showModeless() takes effect.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::close);
}

frmRest *frmRest::showModeless(QWidget *parent)
{
    auto *dialog = new frmRest(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(false);
    dialog->show();
    // The pointer is valid only until the user closes the dialog, which then deletes itself; a
    // caller that keeps it needs a QPointer.
    return dialog;
}

void frmRest::btnPath_Click()
{
    // Cancelling the folder dialog gives no value, which empties strRestFolder even if a folder
    // was chosen earlier; OK then asks for one again.
    strRestFolder = frmDir::open(this).value_or(QString());
    fldPath->setText(ShortPath(strRestFolder, 60));
}

void frmRest::btnOK_Click()
{
    if (strRestFolder.isEmpty()) {
        MsgBox(restfile::kNoFolder, PromptButtons::Ok, PromptIcon::Exclamation, restfile::kTitle);
        return;
    }
    // Day, month and year are joined in that order and read as a date.
    const QString text = fldDate->text().trimmed() + QLatin1Char('/') +
                         cmbMonth->currentData().toString() + QLatin1Char('/') +
                         fldYear->text().trimmed();
    // Day 15, the third month and 2024 give "15/3/2024". A day the month doesn't have, such as
    // 31/2/2024, a two-digit year or stray letters give an invalid date, and the build isn't
    // started.
    QDate date = QDate::fromString(text, QStringLiteral("d/M/yyyy"));
    if (!date.isValid()) {
        MsgBox(platform::defaultText(platform::Error::TypeMismatch), PromptButtons::Ok,
               PromptIcon::Critical, restfile::kTitle);
        return;
    }
    BuildRestFile(date, strRestFolder, strProtFile);
}
