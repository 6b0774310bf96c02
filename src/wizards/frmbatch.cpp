#include "wizards/frmbatch.h"

#include "engine/enginestate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace wizard {

QString &strBatchText()
{
    static QString text;
    static const bool resetWithTheRest = [] {
        ::state::addStateReset([] { text.clear(); });
        return true;
    }();
    (void)resetWithTheRest;
    return text;
}

frmBatch::frmBatch(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Предварительные преобразования источника"));
    Label1 = new QLabel(QStringLiteral("Команды:"), this);
    rtbBatch = new QTextEdit(this);
    rtbBatch->setAcceptRichText(false);
    Label2 = new QLabel(QStringLiteral("Результат выполнения:"), this);
    fldResult = new QPlainTextEdit(this);
    fldResult->setReadOnly(true);
    btnSave = new QPushButton(QStringLiteral("ОК"), this);
    btnExec = new QPushButton(QStringLiteral("Выполнить"), this);
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnSave->setAutoDefault(false);
    btnExec->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(rtbBatch, 2);
    layout->addWidget(Label2);
    layout->addWidget(fldResult, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnExec);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    rtbBatch->setPlainText(strBatchText());
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSave_Click(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

frmBatch *frmBatch::showModeless(QWidget *parent)
{
    auto *window = new frmBatch(parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setModal(false);
    window->show();
    return window;
}

void frmBatch::btnSave_Click()
{
    strBatchText() = rtbBatch->toPlainText();
}

}  // namespace wizard
