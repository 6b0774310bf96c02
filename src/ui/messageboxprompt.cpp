#include "ui/messageboxprompt.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

// A box with a short text is as narrow as its text; the window manager's title
// bar then cuts the title. Title bars draw it bold, often in a larger font than
// the box's, and centre it between the window menu at the left and up to three
// buttons at the right, each about as wide as the bar is high. A spacer across
// the box's layout keeps room for the title at 1.2 times the font, three such
// buttons on either side of it, and a margin of a line at each end.
void fitTitle(QMessageBox &box, const QString &title)
{
    QFont font = box.font();
    font.setBold(true);
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 1.2);
    else
        font.setPixelSize(qRound(font.pixelSize() * 1.2));
    const QFontMetrics metrics(font);
    const int button = qMax(24, metrics.height() * 3 / 2);
    const int width = metrics.horizontalAdvance(title) + 6 * button + 2 * metrics.height();
    auto *layout = qobject_cast<QGridLayout *>(box.layout());
    if (!layout)
        return;
    layout->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                    layout->rowCount(), 0, 1, layout->columnCount());
}

}  // namespace

PromptAnswer MessageBoxPrompt::ask(const platform::PromptRequest &request)
{
    QMessageBox box(m_parent);
    box.setText(request.text);
    const QString title = request.title.isEmpty() ? QApplication::applicationName() : request.title;
    box.setWindowTitle(title);
    switch (request.icon) {
    case PromptIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case PromptIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case PromptIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case PromptIcon::Question: box.setIcon(QMessageBox::Question); break;
    case PromptIcon::Information: box.setIcon(QMessageBox::Information); break;
    }

    QPushButton *ok = nullptr, *cancel = nullptr, *yes = nullptr, *no = nullptr;
    switch (request.buttons) {
    case PromptButtons::Ok:
        ok = box.addButton(QStringLiteral("ОК"), QMessageBox::AcceptRole);
        box.setEscapeButton(ok);
        break;
    case PromptButtons::OkCancel:
        ok = box.addButton(QStringLiteral("ОК"), QMessageBox::AcceptRole);
        cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
        box.setEscapeButton(cancel);
        break;
    case PromptButtons::YesNo:
        yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
        no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
        box.setEscapeButton(no);
        break;
    case PromptButtons::YesNoCancel:
        yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
        no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
        cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
        box.setEscapeButton(cancel);
        break;
    }
    fitTitle(box, title);
    // A box asked during a busy step shows the ordinary pointer.
    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (busy)
        QApplication::restoreOverrideCursor();

    QAbstractButton *clicked = box.clickedButton();
    if (clicked && clicked == yes)
        return PromptAnswer::Yes;
    if (clicked && clicked == no)
        return PromptAnswer::No;
    if (clicked && clicked == ok)
        return PromptAnswer::Ok;
    if (request.buttons == PromptButtons::YesNo)
        return PromptAnswer::No;
    return request.buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::Cancel;
}
