/*
 * Builds the main window, restores and stores its placement, lays out its controls and guards its
 * closing. The loaded schema lives in the global state, not here: list events store the current
 * object's index there, and DrawInfo reads it back to fill the information panel and note 2. The
 * m_running flag changes how events are handled: during a run a click leaves the menus alone, and
 * a close request becomes a stop request that is remembered in m_closeAfterRun. The constructor
 * creates the controls first and calls FormLoad last, because loading writes into them.
 */
#include "ui/main/frmmain.h"

#include "engine/cconvert.h"
#include "engine/enginestate.h"
#include "platform/apperror.h"
#include "platform/failurepolicy.h"
#include "platform/prompt.h"
#include "schema/objectmode.h"
#include "schema/decl.h"
#include "schema/objectlistmodel.h"
#include "schema/objects.h"
#include "schema/shemasave.h"
#include "ui/main/filedialog.h"
#include "ui/main/infopanel.h"
#include "ui/main/objectlistview.h"
#include "ui/main/twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QProgressBar>
#include <QSettings>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QToolBar>

using platform::attemptStep;
using platform::ignoreFailure;
using platform::MsgBox;
using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

const QString kCaption = QStringLiteral("Ворсент 1.06");
const QString kSettingsSection = QStringLiteral("Settings");

// A mode without captions gives an empty text instead of a null access.
QString modeText(ObjectMode mode)
{
    const ObjectModeCaptions *captions = objectModeCaptions(mode);
    return captions ? captions->note.toString() : QString();
}

// The work area: lays its children out whenever it is resized.
class WorkArea final : public QWidget {
public:
    WorkArea(QWidget *parent, std::function<void()> layout)
        : QWidget(parent), m_layout(std::move(layout))
    {
        setObjectName(QStringLiteral("pbMain"));
    }

protected:
    void resizeEvent(QResizeEvent *) override { m_layout(); }

private:
    std::function<void()> m_layout;
};

}  // namespace

frmMain::frmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    m_cmnDlg = std::make_unique<FileDialog>(this);
    setMinimumSize(twips::toPixels(kMinimumSize), twips::toPixels(kMinimumSize));

    // ResizeControls uses the panel and the list created just below, so no resize may be delivered
    // to the work area before both exist.
    m_pbMain = new WorkArea(this, [this] { ResizeControls(); });
    setCentralWidget(m_pbMain);
    m_pbInfo = new InfoPanel(m_pbMain);
    m_lvObjects = new ObjectListView(state::schema().objectList(), m_pbMain);
    connect(m_lvObjects, &ObjectListView::itemClicked, this, &frmMain::lvObjects_ItemClick);
    connect(m_lvObjects, &ObjectListView::enterReleased, this, &frmMain::lvObjects_EnterReleased);
    connect(m_lvObjects, &ObjectListView::currentMovedByKey, this,
            &frmMain::lvObjects_CurrentMoved);

    // The note template (element 0): hidden, never shown.
    m_notes.append(new NoteWindow(m_pbMain));

    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("sbStatusBar"));
    setStatusBar(status);
    for (int i = 0; i < 3; ++i) {
        m_statusPanels[i] = new QLabel(status);
        m_statusPanels[i]->setObjectName(QStringLiteral("sbPanel%1").arg(i + 1));
        m_statusPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        m_statusPanels[i]->setContentsMargins(4, 0, 4, 0);
    }
    m_statusPanels[0]->setText(QStringLiteral("Status"));
    // Stretch 1 gives the message panel the free width; the date and time panels are permanent
    // widgets and stay at the right.
    status->addWidget(m_statusPanels[0], 1);
    status->addPermanentWidget(m_statusPanels[1]);
    status->addPermanentWidget(m_statusPanels[2]);
    m_pbCommon = new QProgressBar(status);
    m_pbCommon->setObjectName(QStringLiteral("pbCommon"));
    m_pbCommon->setTextVisible(false);
    m_pbCommon->hide();
    m_statusPanels[1]->installEventFilter(this);  // the bar follows panel 2
    auto showClock = [this] {
        m_statusPanels[1]->setText(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
        m_statusPanels[2]->setText(QTime::currentTime().toString(QStringLiteral("hh:mm")));
    };
    showClock();
    auto *clock = new QTimer(this);
    connect(clock, &QTimer::timeout, this, showClock);
    // The tick is one second although only minutes are shown, so a new minute appears about a
    // second late at most.
    clock->start(1000);

    buildMenus();
    buildToolBar();
    installCommandPorts();
    // Comes last: readPlacement measures the toolbar, and DrawInfo writes into the information
    // panel.
    FormLoad();
}

frmMain::~frmMain()
{
    removeCommandPorts();
    // Only this window's own registration is cleared; another window registered as the main form
    // stays so.
    if (&objMainForm() == this)
        setMainForm(nullptr);
}

std::unique_ptr<QSettings> frmMain::placementSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QCoreApplication::applicationName());
}

void frmMain::FormLoad()
{
    readPlacement();
    setCaption(kCaption);
    m_pbInfo->lblTitle()->setText(QStringLiteral("Схема конвертирования"));
    state::engine().objConvert = std::make_shared<cConvert>();
    InitDestTypes();
    InitSourceTypes();
    InitObjectList();
    // Set before DrawInfo, which shows it. askToSaveChanges also compares with this name and asks
    // no save question while it stands.
    state::schema().strShemaName = kNoSchemaName;
    DrawInfo();
    DrawMenu(1);
}

void frmMain::readPlacement()
{
    auto settings = placementSettings();
    settings->beginGroup(kSettingsSection);
    auto read = [&settings](const char *key, double fallback) {
        bool ok = false;
        const double value = settings->value(QLatin1String(key)).toString().toDouble(&ok);
        return ok ? value : fallback;
    };
    m_left = read("MainLeft", kDefaultLeft);
    m_top = read("MainTop", kDefaultTop);
    // On the first start (nothing stored) the window is wide enough for the
    // whole toolbar; a stored width is used as it is from then on.
    double firstWidth = kDefaultWidth;
    if (!settings->contains(QStringLiteral("MainWidth")) && m_toolBar)
        firstWidth = qMax(firstWidth, twips::fromPixels(m_toolBar->sizeHint().width()
                                                        + 2 * m_toolBar->contentsMargins().left()));
    // The minimum is applied after reading, so a stored width of 2000 twips becomes 3000.
    m_width = qMax(read("MainWidth", firstWidth), kMinimumSize);
    m_height = qMax(read("MainHeight", kDefaultHeight), kMinimumSize);
    resize(twips::toPixels(m_width), twips::toPixels(m_height));
    move(twips::toPixels(m_left), twips::toPixels(m_top));
}

void frmMain::writePlacement()
{
    auto settings = placementSettings();
    settings->beginGroup(kSettingsSection);
    settings->setValue(QStringLiteral("MainLeft"), QString::number(leftTwips()));
    settings->setValue(QStringLiteral("MainTop"), QString::number(topTwips()));
    settings->setValue(QStringLiteral("MainWidth"), QString::number(widthTwips()));
    settings->setValue(QStringLiteral("MainHeight"), QString::number(heightTwips()));
}

// The position comes from the frame, as move() places the frame; widthTwips and heightTwips use
// the size without the frame, as resize() sets it. Mixing the two would shift or grow the window
// at each start.
double frmMain::leftTwips() const
{
    return twips::keep(m_left, frameGeometry().x());
}

double frmMain::topTwips() const
{
    return twips::keep(m_top, frameGeometry().y());
}

double frmMain::widthTwips() const
{
    return twips::keep(m_width, width());
}

double frmMain::heightTwips() const
{
    return twips::keep(m_height, height());
}

void frmMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    attemptStep([this] { placeProgressBar(); }, ignoreFailure());
}

void frmMain::InitObjectList()
{
    m_lvObjects->addColumn(QStringLiteral("Объект конвертирования"), 5000);
    m_lvObjects->addColumn(QStringLiteral("Приоритет"), 1000);
    // The list is kept in priority order from the start, also for added objects.
    m_lvObjects->sortByColumn(1);
}

void frmMain::ResizeControls()
{
    // The information panel at the left, the list beside it from just above
    // the top edge to the bottom; the work area itself is sized by the window.
    const double mainWidth = twips::fromPixels(m_pbMain->width());
    const double mainHeight = twips::fromPixels(m_pbMain->height());
    m_pbInfo->setGeometry(0, 0, twips::toPixels(InfoPanel::kWidth),
                          twips::toPixels(mainHeight - 45));
    const double listLeft = 3030, listTop = -30;
    // The height adds back the part above the top edge, so the list still ends at the bottom: with
    // a work area 6000 twips high it runs from -30 for 6030 twips and ends at 6000.
    m_lvObjects->setGeometry(twips::toPixels(listLeft), twips::toPixels(listTop),
                             twips::toPixels(mainWidth - listLeft),
                             twips::toPixels(mainHeight - listTop));
}

void frmMain::placeProgressBar()
{
    // The bar and the panel are both children of the status bar, so the panel's geometry can be
    // used without converting coordinates.
    m_pbCommon->setGeometry(m_statusPanels[1]->geometry());
}

QString frmMain::caption() const
{
    return windowTitle();
}

void frmMain::setCaption(const QString &caption)
{
    setWindowTitle(caption);
}

QLabel *frmMain::statusPanel(int panel) const
{
    // Callers count panels from 1 and the array from 0: panel 3 is element 2, and 0 or 4 throws
    // the subscript error.
    if (panel < 1 || panel > 3)
        throw platform::AppError(platform::Error::Subscript);
    return m_statusPanels[panel - 1];
}

// --- object list ---

void frmMain::ChekedShema(bool bChek)
{
    state::schema().objectList().setAllChecked(bChek);
}

bool frmMain::NotCheked() const
{
    return state::schema().objectList().noneChecked();
}

void frmMain::SortByProirity()
{
    m_lvObjects->setView(ObjectListView::View::Report);
    state::schema().objectList().sortByPriorityText();
    doEvents();
}

void frmMain::lvObjects_ItemClick(int row)
{
    // The row is a place in the sorted list, not an object number, so the model translates it.
    // DrawInfo reads nCurIObject, which must therefore be set first.
    state::schema().nCurIObject = state::schema().objectList().objectIndex(row);
    DrawInfo();
    // During a run the information follows the click, but the command states are left alone.
    if (!m_running)
        DrawMenu(6);
}

void frmMain::lvObjects_CurrentMoved(int row)
{
    // The row shown highlighted is the one Enter and Ctrl+P act on.
    state::schema().nCurIObject = state::schema().objectList().objectIndex(row);
    DrawInfo();
}

void frmMain::lvObjects_EnterReleased()
{
    // Enter opens the current object's properties, as the menu entry does.
    if (state::schema().nCurIObject == 0 || !hasCommand(QStringLiteral("mnuObjectProp")))
        return;
    runMenuCommand(QStringLiteral("mnuObjectProp"));
}

void frmMain::tbDetail_Click()
{
    m_lvObjects->setView(ObjectListView::View::Report);
}

void frmMain::tbLarge_Click()
{
    m_lvObjects->setView(ObjectListView::View::Icon);
}

// --- status bar ---

void frmMain::ShowStatusProgress(const QString &text, qint16 count)
{
    m_statusPanels[0]->setText(text);
    m_pbCommon->setMinimum(0);
    // The value goes to 0 before the maximum changes, because QProgressBar resets itself when its
    // value lies outside a new range.
    m_pbCommon->setValue(0);
    // One more than the count, so a count of 10 gives a maximum of 11 and the value 10 does not
    // yet fill the bar. The sum is computed as int, so the largest qint16 does not overflow.
    m_pbCommon->setMaximum(count + 1);
    placeProgressBar();
    m_pbCommon->show();
    m_pbCommon->raise();
    // Lets the bar be painted now, before the caller goes on with work that may keep the event
    // loop waiting.
    doEvents();
}

void frmMain::HideStatusProgress()
{
    m_statusPanels[0]->clear();
    m_pbCommon->hide();
    // Installing the same filter again does not double it: Qt drops the earlier entry first.
    m_statusPanels[1]->installEventFilter(this);  // the bar follows panel 2
}

double frmMain::progressValue() const
{
    return m_pbCommon->value();
}

void frmMain::setProgressValue(double value)
{
    // The fraction is cut off, so 2.9 shows as 2. QProgressBar ignores a value outside its range.
    m_pbCommon->setValue(static_cast<int>(value));
}

void frmMain::doEvents()
{
    // Handles user input as well as painting, so clicks and even closeEvent can run inside the
    // caller. Callers must expect the schema state to have changed when this returns.
    QCoreApplication::processEvents();
}

// --- schema list ---

void frmMain::clearSchemaList()
{
    m_cmbShemaList->clear();
}

void frmMain::addSchemaListItem(const QString &name, qint32 shemaId)
{
    // The schema's id travels as the item's data, so an entry can be identified without its text.
    m_cmbShemaList->addItem(name, shemaId);
}

void frmMain::setSchemaListText(const QString &text)
{
    // findText gives -1 for an unknown name, which leaves no entry selected.
    m_cmbShemaList->setCurrentIndex(m_cmbShemaList->findText(text, Qt::MatchExactly));
}

// --- information panel ---

void frmMain::DrawInfo()
{
    const SchemaState &schema = state::schema();
    attemptStep(
        [&] {
            // An empty name leaves the label's former text in place.
            if (!schema.strShemaName.isEmpty())
                m_pbInfo->lblInfo(0)->setText(schema.strShemaName);
        },
        ignoreFailure());
    attemptStep(
        [&] {
            m_pbInfo->lblInfo(7)->setText(QStringLiteral("Количество объектов:")
                                          + QString::number(CountLocalObjects()));
        },
        ignoreFailure());
    m_pbInfo->relayout();
    if (schema.nIObjectCount != 0) {
        // Each line of the note is built in a step of its own, so one that fails is left out and
        // the later ones still appear.
        QString text;
        attemptStep(
            [&] {
                text = QStringLiteral(" Наименование: ")
                       + schema.object(schema.nCurIObject).ObjectName() + QStringLiteral("\n");
            },
            ignoreFailure());
        attemptStep(
            [&] {
                text += QStringLiteral(" Приемник: ")
                        + schema.object(schema.nCurIObject).DestProperty(pcDestName).toString()
                        + QStringLiteral("\n");
            },
            ignoreFailure());
        attemptStep(
            [&] {
                const cIObject &object = schema.object(schema.nCurIObject);
                QString sources;
                for (qint16 table = 1; table <= object.Count(); ++table)
                    sources +=
                        object.TableProperty(table, pcFileName).toString() + QStringLiteral(", ");
                // Removes the last separator: "a.mdb, b.mdb, " becomes "a.mdb, b.mdb". With no
                // tables the string is empty and stays so.
                sources.chop(2);
                // Added only after all names are read, so a failure at one table drops the whole
                // line instead of leaving half of it.
                text += QStringLiteral(" Источники: ") + sources + QStringLiteral("\n");
            },
            ignoreFailure());
        attemptStep(
            [&] {
                text += QStringLiteral(" Режим: ")
                        + modeText(schema.object(schema.nCurIObject).Mode());
            },
            ignoreFailure());
        attemptStep([&] { AddNoteText(2, text); }, ignoreFailure());
        // Shown anew, the note comes where the work area shows it whole; once
        // shown it stays where the operator put it.
        attemptStep(
            [&] {
                if (note(2)->isHidden())
                    showNoteInSight(2);
                else
                    DisplayNote(2, true, 0, 0);
            },
            ignoreFailure());
    } else {
        // With no objects there is nothing to describe, so the note is hidden.
        attemptStep([&] { DisplayNote(2, false, 120, 3500); }, ignoreFailure());
    }
}

// --- closing ---

void frmMain::mnuExit_Click()
{
    // A Yes only calls close(); the run check, the save question and the storing of the placement
    // all follow in closeEvent.
    if (MsgBox(QStringLiteral("Завершить работу программы"), PromptButtons::YesNo,
               PromptIcon::Question, QStringLiteral("Ворсент данных"))
        == PromptAnswer::Yes)
        close();
}

// Tells whether closing may go on. An unchanged schema, or one still under the default name,
// passes without a question; No passes too, and Yes passes only when the save succeeds.
bool frmMain::askToSaveChanges()
{
    const SchemaState &schema = state::schema();
    if (!schema.bShemaChanged || schema.strShemaName == kNoSchemaName)
        return true;
    const PromptAnswer answer = MsgBox(
        QStringLiteral("Сохранить схему '") + schema.strShemaName + QStringLiteral("'?"),
        PromptButtons::YesNoCancel, PromptIcon::Question, QStringLiteral("Сообщение"));
    if (answer == PromptAnswer::No)
        return true;
    // Cancel, like any answer other than Yes or No, keeps the window open.
    if (answer != PromptAnswer::Yes)
        return false;
    return saveSchemaBeforeClose();
}

void frmMain::unloadOtherWindows()
{
    // Windows owned by the main window, the most recently created first,
    // then any window without an owner.
    const QObjectList owned = children();
    // Walks a copy of the child list, so a window that leaves its parent while closing does not
    // disturb the loop.
    for (auto it = owned.crbegin(); it != owned.crend(); ++it) {
        auto *window = qobject_cast<QWidget *>(*it);
        if (window && window->isWindow() && window->isVisible())
            window->close();
    }
    // The visibility test passes over windows that the first loop has closed already.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window != this && window->isVisible())
            window->close();
    }
}

// The order matters: other windows are closed and the placement is written only after the save
// question has let the close go on, so a cancel leaves those windows open and the stored placement
// unchanged.
void frmMain::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        // The run uses the window: it is asked to stop, and the window closes
        // once the run has returned.
        event->ignore();
        m_closeAfterRun = true;
        state::engine().bStopRun = true;
        return;
    }
    if (!askToSaveChanges()) {
        event->ignore();
        return;
    }
    unloadOtherWindows();
    // A minimized window has no useful geometry to come back to, so the placement stored earlier
    // is kept.
    if (!isMinimized())
        writePlacement();
    event->accept();
}

bool frmMain::closeOnSignal()
{
    if (m_running) {
        EngineState &engine = state::engine();
        // Marks the stop as already decided, so the run does not ask about it; closeEvent sets
        // only bStopRun.
        engine.bStopChosen = true;
        engine.bStopRun = true;
        m_closeAfterRun = true;
        // True means that the window will close, not that it has: the close follows when the run
        // returns.
        return true;
    }
    return close();
}

namespace {

// While a save into the schema file runs, its failure boxes (OK only) add
// where else the schema can go.
class SaveElsewhereHint final : public platform::Prompt {
public:
    // setPrompt returns the prompt it replaces. Keeping it lets the destructor put it back however
    // the save ends, also when an exception leaves the scope.
    SaveElsewhereHint() : m_previous(platform::setPrompt(this)) {}
    ~SaveElsewhereHint() override { platform::setPrompt(m_previous); }
    PromptAnswer ask(const platform::PromptRequest &request) override
    {
        // The request is const, so the hint goes into a copy. Boxes with other buttons are
        // questions and pass through unchanged.
        platform::PromptRequest shown = request;
        if (shown.buttons == PromptButtons::Ok)
            shown.text += QStringLiteral("\n\nСхему можно сохранить в другой файл командой "
                                         "\"Сохранить схему в...\"");
        if (m_previous)
            return m_previous->ask(shown);
        // With no earlier prompt to pass to, this one steps aside while platform::prompt()
        // answers; left installed, it would be called again from its own ask. It is put back
        // afterwards for later boxes of the same save.
        platform::setPrompt(nullptr);
        const PromptAnswer answer = platform::prompt().ask(shown);
        platform::setPrompt(this);
        return answer;
    }

private:
    platform::Prompt *m_previous;
};

}  // namespace

// Saves as the save command does; false when nothing was saved (a cancelled
// file dialog, a failure already reported), so the window stays open and the
// schema keeps its changed flag.
bool frmMain::saveSchemaBeforeClose()
{
    // A schema without a file goes through the file dialog, where another place can be chosen
    // anyway, so the hint is not installed.
    if (state::schema().strShemaFile.isEmpty())
        return SaveShemaAs(*m_cmnDlg);
    // Must be a named object: it has to stay installed until SaveShema has returned.
    SaveElsewhereHint hint;
    return SaveShema();
}
