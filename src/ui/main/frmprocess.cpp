/*
 * Shows the progress of a run in one reusable window with two captions, two bars and a cancel
 * button. The window is created on first request, hidden by Unload between runs, and created anew
 * if Qt has deleted it. It never ends a run itself: the button and the closing of the window only
 * set the engine's shared bStopRun flag, which the run has to look at. The layout is given in
 * twips and scaled to the font.
 */
#include "ui/main/frmprocess.h"

#include "engine/enginestate.h"
#include "ui/main/twips.h"
#include "ui/widgetlook.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

namespace {

// The QPointer turns null when the window is deleted, for example along with its owner, so no
// caller gets a dangling pointer.
QPointer<frmProcess> &theInstance()
{
    static QPointer<frmProcess> instance;
    return instance;
}

// The twip layout grown by scale (a larger font than the layout's own).
void place(QWidget *widget, double scale, double left, double top, double width, double height)
{
    // Scaling precedes the conversion to pixels: at scale 1.25 a width of 4680 twips becomes 5850.
    widget->setGeometry(twips::toPixels(left * scale), twips::toPixels(top * scale),
                        twips::toPixels(width * scale), twips::toPixels(height * scale));
}

// A one-line label as wide as the longest of its texts needs, and a line high.
void fitText(QLabel *label, const QStringList &texts)
{
    // Starts from the present width, so the label can grow but not shrink.
    int width = label->width();
    for (const QString &text : texts)
        width = qMax(width, textWidth(label->font(), text, label->margin() + 1));
    label->resize(width, qMax(label->height(), textHeight(label->font(), 1, label->margin())));
}

}  // namespace

frmProcess::frmProcess(QWidget *owner) : QWidget(owner, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmProcess"));
    setWindowTitle(QStringLiteral("Процесс конвертирования"));
    // The twip layout holds for the 8-point font; a larger one grows all of it.
    const double s = layoutScale(font());
    setFixedSize(twips::toPixels(4680 * s), twips::toPixels(1920 * s));

    m_lblInfo = new QLabel(QStringLiteral("Объект:"), this);
    m_lblInfo->setObjectName(QStringLiteral("lblInfo"));
    place(m_lblInfo, s, 90, 60, 825, 195);
    // Both captions are measured now, so a later setLblInfo with the other one still fits.
    fitText(m_lblInfo, {QStringLiteral("Объект:"), QStringLiteral("Связь")});
    m_lblObject = new QLabel(this);
    m_lblObject->setObjectName(QStringLiteral("lblObject"));
    m_lblObject->setWordWrap(true);
    m_lblObject->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(m_lblObject, s, 1050, 60, 3435, 405);
    // The object's name starts right of the widest caption.
    const int objectLeft = qMax(m_lblObject->x(), m_lblInfo->geometry().right() + 4);
    // Moves the left edge and keeps the right one. QRect::right() is x + width - 1, hence the + 1:
    // with right() 298 and a new left of 80 the width is 219, and right() is 298 again.
    m_lblObject->setGeometry(objectLeft, m_lblObject->y(),
                             m_lblObject->geometry().right() + 1 - objectLeft,
                             m_lblObject->height());
    m_progress1 = new QProgressBar(this);
    m_progress1->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress1->setTextVisible(false);
    place(m_progress1, s, 120, 480, 4455, 225);
    m_label2 = new QLabel(QStringLiteral("Всего:"), this);
    m_label2->setObjectName(QStringLiteral("Label2"));
    place(m_label2, s, 120, 810, 825, 195);
    fitText(m_label2, {m_label2->text()});
    m_progress2 = new QProgressBar(this);
    m_progress2->setObjectName(QStringLiteral("ProgressBar2"));
    m_progress2->setTextVisible(false);
    place(m_progress2, s, 120, 1020, 4455, 285);
    m_command1 = new QPushButton(QStringLiteral("Отмена"), this);
    m_command1->setObjectName(QStringLiteral("Command1"));
    place(m_command1, s, 1770, 1440, 1275, 405);
    connect(m_command1, &QPushButton::clicked, this, [this] { Command1_Click(); });

    // The bars must be attached first, as setMin and setMax do nothing without one.
    m_bar1.attach(m_progress1);
    m_bar2.attach(m_progress2);
    m_bar1.setMin(0);
    m_bar1.setMax(100);
    m_bar2.setMin(0);
    m_bar2.setMax(100);
}

// The owner counts only when the window is created; later calls return the existing window
// whatever they pass.
frmProcess &frmProcess::instance(QWidget *owner)
{
    QPointer<frmProcess> &instance = theInstance();
    if (!instance)
        instance = new frmProcess(owner);
    return *instance;
}

// Returns null instead of creating a window, so cleaning up after a failed run does not open one.
frmProcess *frmProcess::existing()
{
    return theInstance().data();
}

QString frmProcess::lblObject() const
{
    return m_lblObject->text();
}

void frmProcess::setLblObject(const QString &text)
{
    m_lblObject->setText(text);
}

QString frmProcess::lblInfo() const
{
    return m_lblInfo->text();
}

void frmProcess::setLblInfo(const QString &text)
{
    m_lblInfo->setText(text);
}

void frmProcess::Show()
{
    show();
}

// hide() sends no close event, so closeEvent does not run and bStopRun keeps its value.
void frmProcess::Unload()
{
    // Closed by the run itself: no stop request. The next showing starts as
    // a fresh window does.
    hide();
    m_lblInfo->setText(QStringLiteral("Объект:"));
    m_lblObject->clear();
}

// The window stays open until the run notices the flag and unloads it.
void frmProcess::Command1_Click()
{
    state::engine().bStopRun = true;
}

void frmProcess::closeEvent(QCloseEvent *event)
{
    EngineState &engine = state::engine();
    if (!engine.bStopRun)
        engine.bStopRun = true;
    // Accepting hides the window; as the constructor does not set WA_DeleteOnClose, the object
    // remains for the next run.
    event->accept();
}

void frmProcess::Bar::setMin(int value)
{
    if (m_bar)
        m_bar->setMinimum(value);
}

void frmProcess::Bar::setMax(int value)
{
    if (m_bar)
        m_bar->setMaximum(value);
}

// The value is remembered even with no bar attached. QProgressBar ignores values outside its
// range, so m_value can differ from what is drawn.
void frmProcess::Bar::setValue(int value)
{
    m_value = value;
    if (m_bar)
        m_bar->setValue(value);
}
