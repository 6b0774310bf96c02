#include "ui/frmexecscript.h"

#include "platform/errortext.h"
#include "platform/prompt.h"
#include "schema/shemaports.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace {

const QString kTitle = QStringLiteral("Выполнение скрипта");

// The dialog's own file dialog: title "Открыть файл", no filter.
class ScriptFileDialog final : public CommonDialogPort {
public:
    explicit ScriptFileDialog(QWidget *parent) : m_parent(parent) {}
    void setFileName(const QString &fileName) override { m_fileName = fileName; }
    QString fileName() const override { return m_fileName; }
    void setFilter(const QString &) override {}
    void ShowOpen() override
    {
        m_fileName = QFileDialog::getOpenFileName(m_parent, QStringLiteral("Открыть файл"),
                                                  m_fileName);
    }
    void ShowSave() override {}

private:
    QWidget *m_parent;
    QString m_fileName;
};

}  // namespace

frmExecScript::frmExecScript(QWidget *parent)
    : QDialog(parent),
      m_ownDialog(std::make_unique<ScriptFileDialog>(this)),
      fOpen(m_ownDialog.get())
{
    setWindowTitle(QStringLiteral("Выполнение скрипта T-SQL"));
    Label1 = new QLabel(QStringLiteral("Путь к файлу:"), this);
    fldPath = new QLineEdit(this);
    fldPath->setReadOnly(true);
    btnPath = new QPushButton(QStringLiteral("..."), this);
    Label2 = new QLabel(QStringLiteral("Скрипт:"), this);
    rtbScript = new QPlainTextEdit(this);
    Label3 = new QLabel(QStringLiteral("Результат выполнения:"), this);
    List1 = new QListWidget(this);
    // One line per item: the list lays out and scrolls without measuring every
    // line again, so tens of thousands of lines cost no more than the first.
    List1->setUniformItemSizes(true);
    btnExec = new QPushButton(QStringLiteral("Выполнить"), this);
    btnCancel = new QPushButton(QStringLiteral("Закрыть"), this);

    auto *layout = new QGridLayout(this);
    layout->addWidget(Label1, 0, 0);
    layout->addWidget(fldPath, 0, 1);
    layout->addWidget(btnPath, 0, 2);
    layout->addWidget(Label2, 1, 0, 1, 3);
    layout->addWidget(rtbScript, 2, 0, 1, 3);
    layout->addWidget(Label3, 3, 0, 1, 3);
    layout->addWidget(List1, 4, 0, 1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnExec);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons, 5, 0, 1, 3);
    layout->setRowStretch(2, 3);
    layout->setRowStretch(4, 2);
    resize(640, 520);

    connect(btnPath, &QPushButton::clicked, this, &frmExecScript::btnPath_Click);
    connect(btnExec, &QPushButton::clicked, this, &frmExecScript::btnExec_Click);
    connect(btnCancel, &QPushButton::clicked, this, &frmExecScript::btnCancel_Click);
}

frmExecScript::~frmExecScript() = default;

void frmExecScript::setFileDialog(CommonDialogPort *dialog)
{
    fOpen = dialog ? dialog : m_ownDialog.get();
}

void frmExecScript::addItem(const QString &line)
{
    // Items all take one line's height: a text of several lines (a batch's
    // start, a server's message) is shown whole on one line.
    QString shown = line;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    shown.replace(QLatin1Char('\r'), QLatin1Char(' '));
    List1->addItem(shown);
}

int frmExecScript::count() const
{
    return List1->count();
}

void frmExecScript::setTopIndex(int index)
{
    m_pendingTop = index;
}

// Each scroll and each pass of the message loop lays the whole list out again:
// they are done at most every kEventsMs while a script runs, and once at its end.
void frmExecScript::doEvents()
{
    if (m_eventsClock.isValid() && m_eventsClock.elapsed() < kEventsMs)
        return;
    applyTopIndex();
    QApplication::processEvents();
    m_eventsClock.start();
}

void frmExecScript::applyTopIndex()
{
    if (m_pendingTop < 0)
        return;
    if (QListWidgetItem *item = List1->item(m_pendingTop))
        List1->scrollToItem(item, QAbstractItemView::PositionAtTop);
    m_pendingTop = -1;
}

void frmExecScript::btnPath_Click()
{
    try {
        fOpen->setFileName(QString());
        fOpen->ShowOpen();
        const QString path = fOpen->fileName();
        if (path.isEmpty())
            return;
        rtbScript->setPlainText(ReadScriptFile(path));
        fldPath->setText(path.size() < 68 ? path : QStringLiteral("...") + path.right(67));
    } catch (const std::exception &) {
        platform::MsgBox(QStringLiteral("Ошибка открытия файла. Убедитесь в правильности формата"),
                         platform::PromptButtons::Ok, platform::PromptIcon::Critical, kTitle);
    }
}

void frmExecScript::btnExec_Click()
{
    // A second run cannot start from the message loop while one is running.
    btnExec->setEnabled(false);
    btnPath->setEnabled(false);
    m_eventsClock.invalidate();
    ExecuteScript(rtbScript->toPlainText(), true, this);
    applyTopIndex();
    btnExec->setEnabled(true);
    btnPath->setEnabled(true);
}

void frmExecScript::btnCancel_Click()
{
    close();
}

void ShowExecScript(QWidget *parent)
{
    static QPointer<frmExecScript> instance;
    if (!instance) {
        instance = new frmExecScript(parent);
        instance->setAttribute(Qt::WA_DeleteOnClose);
    }
    instance->exec();
}
