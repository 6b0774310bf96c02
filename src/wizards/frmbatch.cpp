/*
 * The dialog edits its own copy of the command text and leaves the storing to its caller. Input
 * brings the starting text and a save function; the constructor fills the editor, and "ОК" passes
 * the edited text to that function. The kept text itself is one string for the whole process, and
 * it is also cleared by the program's state reset.
 */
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
    // The reset is registered once, on the first call, because a static's initializer runs only
    // once; the lambda needs no capture since text is static too.
    static QString text;
    static const bool resetWithTheRest = [] {
        ::state::addStateReset([] { text.clear(); });
        return true;
    }();
    (void)resetWithTheRest;
    return text;
}

frmBatch::frmBatch(const Input &input, QWidget *parent) : QDialog(parent), m_input(input)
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

    rtbBatch->setPlainText(m_input.text);
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSave_Click(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

frmBatch *frmBatch::showModeless(QWidget *parent, const Input &input)
{
    auto *window = new frmBatch(input, parent);
    // The returned pointer dangles once the window has been closed.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setModal(false);
    window->show();
    return window;
}

void frmBatch::btnSave_Click()
{
    // Calling an empty std::function would throw. The window stays open after saving.
    if (m_input.save)
        m_input.save(rtbBatch->toPlainText());
}

}  // namespace wizard
