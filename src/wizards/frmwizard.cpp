// The wizard's frame: pages, navigation with its checks and saves, page 1 and
// the finish.
#include "wizards/frmwizard.h"
#include "wizards/stockanalysis.h"

#include "platform/connection.h"
#include "platform/failurepolicy.h"
#include "platform/prompt.h"
#include "platform/shortpath.h"
#include "schema/decl.h"
#include "ui/editors/modaldialog.h"
#include "ui/frmdir.h"
#include "wizards/wizard.h"
#include "wizards/wizardgrid.h"
#include "wizards/wizardsteps.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace wizard {

using platform::MsgBox;
using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

// The caption of the message boxes; the window's own title is set separately in the constructor.
const QString kTitle = QStringLiteral("Мастер");

QLabel *wrappedLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// Typing into cells is switched off; on pages 3 and 5 a "..." button placed inside the grid takes
// its part.
QTableWidget *mappingGrid(QWidget *parent)
{
    auto *grid = new QTableWidget(parent);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    return grid;
}

}  // namespace

// Returns a reference to the one stored function, so assigning to it replaces the folder picker
// for each later use. An empty optional stands for a cancelled choice.
std::function<std::optional<QString>(QWidget *owner)> &frmWizard::folderDialog()
{
    static std::function<std::optional<QString>(QWidget *)> dialog = &frmDir::open;
    return dialog;
}

void frmWizard::open(QWidget *owner)
{
    // Only modes 1 (АКСИОК) and 2 (1С Бухгалтерия) have an entry in the combo box of page 1, so
    // any other mode is refused before the dialog is built.
    const int mode = state().nWizardMode;
    if (mode != 1 && mode != 2) {
        MsgBox(QStringLiteral("Неизвестный тип исходной программы"), PromptButtons::Ok,
               PromptIcon::Exclamation, kTitle);
        return;
    }
    frmWizard dialog(owner);
    runModal(dialog);
}

frmWizard::frmWizard(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmWizard"));
    setWindowTitle(QStringLiteral("Настройка сопоставлений "));
    setModal(true);

    lblTitle = wrappedLabel(QString(), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setMinimumHeight(40);
    m_pages = new QStackedWidget(this);
    // The pages go into the stack in call order, so step n lies at index n - 1: step 3 is index 2.
    // ShowWizardInfo and shownPage both count on this, so a new page must be built in its place in
    // the sequence.
    buildPage1();
    buildPage2();
    buildPage3();
    buildPage4();
    buildPage5();
    buildPage6();

    auto *frame2 = new QGroupBox(this);
    frame2->setObjectName(QStringLiteral("Frame2"));
    btnCancel = new QPushButton(QStringLiteral("Отмена"), frame2);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnPrev = new QPushButton(QStringLiteral("Назад"), frame2);
    btnPrev->setObjectName(QStringLiteral("btnPrev"));
    btnNext = new QPushButton(QStringLiteral("Далее"), frame2);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnNext->setDefault(true);
    auto *buttons = new QHBoxLayout(frame2);
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    buttons->addWidget(btnPrev);
    buttons->addWidget(btnNext);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblTitle);
    layout->addWidget(m_pages, 1);
    layout->addWidget(frame2);
    resize(760, 560);

    // The connections follow the building of the pages because btnPath and btnAnalyz are created
    // in buildPage1.
    connect(btnNext, &QPushButton::clicked, this, [this] { btnNext_Click(); });
    connect(btnPrev, &QPushButton::clicked, this, [this] { btnPrev_Click(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Click(); });
    connect(btnPath, &QPushButton::clicked, this, [this] { btnPath_Click(); });
    connect(btnAnalyz, &QPushButton::clicked, this, [this] { AnalyzeStock(this, ProgressBar2); });
    setupGridEditing();

    // Form load.
    state().nWizardStep = 1;
    InitWizardInfo();
    InitCmbTypeRest();
    // The folder kept from an earlier opening is the one the wizard works in.
    fldPath->setText(ShortPath(state().strSourcePath, 60));
    ShowWizardInfo(state().nWizardMode, state().nWizardStep);
}

frmWizard::~frmWizard() = default;

// index is the step number, from 1. It sets the caption, the object name and the slot in Frame1,
// but not the place in the stack, which follows from the order of the calls.
QGroupBox *frmWizard::addPage(int index)
{
    auto *page = new QGroupBox(QStringLiteral("Шаг %1").arg(index), m_pages);
    page->setObjectName(QStringLiteral("Frame1_%1").arg(index));
    Frame1[index] = page;
    m_pages->addWidget(page);
    return page;
}

void frmWizard::buildPage1()
{
    QGroupBox *page = addPage(1);
    cmbTypeRest = new QComboBox(page);
    cmbTypeRest->setObjectName(QStringLiteral("cmbTypeRest"));
    fldPath = new QLineEdit(page);
    fldPath->setObjectName(QStringLiteral("fldPath"));
    // A folder may be typed or pasted; while the field is edited it shows the
    // whole path, not the shortened one.
    fldPath->installEventFilter(this);
    // textEdited is emitted for the operator's edits only, not for setText, so showing a shortened
    // path never marks the field as typed.
    connect(fldPath, &QLineEdit::textEdited, this, [this] { m_pathTyped = true; });
    btnPath = new QPushButton(QStringLiteral("..."), page);
    btnPath->setObjectName(QStringLiteral("btnPath"));
    // For display only: leavePage1 writes the day as a fixed 01 and does not read this field.
    fldDate = new QLineEdit(QStringLiteral("01"), page);
    fldDate->setObjectName(QStringLiteral("fldDate"));
    fldDate->setReadOnly(true);
    fldDate->setMaximumWidth(40);
    cmbMonth = new QComboBox(page);
    cmbMonth->setObjectName(QStringLiteral("cmbMonth"));
    // The order is part of the logic: leavePage1 takes the month number as the index plus 1.
    cmbMonth->addItems({QStringLiteral("Январь"), QStringLiteral("Февраль"),
                        QStringLiteral("Март"), QStringLiteral("Апрель"), QStringLiteral("Май"),
                        QStringLiteral("Июнь"), QStringLiteral("Июль"),
                        QStringLiteral("Август"), QStringLiteral("Сентябрь"),
                        QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"),
                        QStringLiteral("Декабрь")});
    fldYear = new QLineEdit(page);
    fldYear->setObjectName(QStringLiteral("fldYear"));
    fldYear->setMaximumWidth(80);
    btnAnalyz = new QPushButton(QStringLiteral("Анализ исходных файлов..."), page);
    btnAnalyz->setObjectName(QStringLiteral("btnAnalyz"));
    btnAnalyz->hide();
    ProgressBar2 = new QProgressBar(page);
    ProgressBar2->setObjectName(QStringLiteral("ProgressBar2"));
    ProgressBar2->hide();

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Исходная программа:"), page));
    layout->addWidget(cmbTypeRest);
    layout->addWidget(wrappedLabel(
        QStringLiteral("Расположение исходных файлов. Укажите каталог, в котором находятся "
                       "файлы с данными исходной программы:"),
        page));
    auto *path = new QHBoxLayout;
    path->addWidget(fldPath, 1);
    path->addWidget(btnPath);
    layout->addLayout(path);
    layout->addWidget(new QLabel(QStringLiteral("Остатки на дату:"), page));
    auto *date = new QHBoxLayout;
    date->addWidget(fldDate);
    date->addWidget(cmbMonth);
    date->addWidget(fldYear);
    date->addStretch();
    layout->addLayout(date);
    layout->addWidget(btnAnalyz);
    layout->addWidget(ProgressBar2);
    layout->addStretch();

    // activated is emitted only when the operator chooses an item, not on setCurrentIndex; that is
    // why InitCmbTypeRest calls the handler itself.
    connect(cmbTypeRest, &QComboBox::activated, this, [this](int index) {
        cmbTypeRest_Click(index);
    });
}

void frmWizard::buildPage2()
{
    QGroupBox *page = addPage(2);
    Option1 = new QRadioButton(
        QStringLiteral("Создать новую таблицу соответствия (таблица соответствия будет "
                       "пересоздана)"),
        page);
    Option1->setObjectName(QStringLiteral("Option1"));
    Option2 = new QRadioButton(
        QStringLiteral("Изменить существующую (продолжить работу с уже созданной таблицей)"),
        page);
    Option2->setObjectName(QStringLiteral("Option2"));
    // Radio buttons with the same parent exclude each other, so this pair is independent of the
    // pairs on pages 4 and 6.
    Option1->setChecked(true);
    lblTableSBS = new QLabel(page);
    lblTableSBS->setObjectName(QStringLiteral("lblTableSBS"));
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(Option1);
    layout->addWidget(Option2);
    layout->addWidget(new QLabel(QStringLiteral("Настройки будут сохранены в таблице "
                                                "соответствия:"),
                                 page));
    layout->addWidget(lblTableSBS);
    layout->addStretch();
}

void frmWizard::buildPage3()
{
    QGroupBox *page = addPage(3);
    gridTable = mappingGrid(page);
    gridTable->setObjectName(QStringLiteral("gridTable"));
    // The wrapper works on the widget created just above; savePage later writes the mapping back
    // through it.
    m_gridTable = TableGrid(gridTable);
    // As a child of the viewport and outside any layout, the button shares the cells' coordinates
    // and is clipped to the cell area.
    btnChange = new QPushButton(QStringLiteral("..."), gridTable->viewport());
    btnChange->setObjectName(QStringLiteral("btnChange"));
    btnChange->hide();
    Label9 = new QLabel(QStringLiteral("Информация об аналитике субсчетов исходной программы:"),
                        page);
    Label9->setObjectName(QStringLiteral("Label9"));
    lblAboutAP = wrappedLabel(QString(), page);
    lblAboutAP->setObjectName(QStringLiteral("lblAboutAP"));
    chkShowAP = new QCheckBox(
        QStringLiteral("Показать значения аналитических субсчетов  комплекса ПАРУС"), page);
    chkShowAP->setObjectName(QStringLiteral("chkShowAP"));
    chkShowAP->hide();
    gridAP = mappingGrid(page);
    gridAP->setObjectName(QStringLiteral("gridAP"));
    gridAP->hide();
    m_gridAP = TableGrid(gridAP);
    setupAnalyticsView();
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(gridTable, 1);
    layout->addWidget(Label9);
    layout->addWidget(lblAboutAP);
    layout->addWidget(chkShowAP);
    layout->addWidget(gridAP);
}

void frmWizard::buildPage4()
{
    QGroupBox *page = addPage(4);
    List1 = new QListWidget(page);
    List1->setObjectName(QStringLiteral("List1"));
    OptNewMol = new QRadioButton(QStringLiteral("Создать новую таблицу соответствия"), page);
    OptNewMol->setObjectName(QStringLiteral("OptNewMol"));
    OptChangeMol = new QRadioButton(QStringLiteral("Изменить существующую"), page);
    OptChangeMol->setObjectName(QStringLiteral("OptChangeMol"));
    OptNewMol->setChecked(true);
    lblInfo = wrappedLabel(QString(), page);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    Label14 = new QLabel(QStringLiteral("Настройки будут сохранены в таблице соответствия:"),
                         page);
    Label14->setObjectName(QStringLiteral("Label14"));
    // Filled by ShowWizardInfo with the same table name as lblTableSBS on page 2; each step brings
    // its own.
    lblMOL = new QLabel(page);
    lblMOL->setObjectName(QStringLiteral("lblMOL"));
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(lblInfo);
    layout->addWidget(List1, 1);
    layout->addWidget(OptNewMol);
    layout->addWidget(OptChangeMol);
    layout->addWidget(Label14);
    layout->addWidget(lblMOL);
}

void frmWizard::buildPage5()
{
    QGroupBox *page = addPage(5);
    gridMol = mappingGrid(page);
    gridMol->setObjectName(QStringLiteral("gridMol"));
    // savePage writes this grid back when step 5 is left in mode 2.
    m_gridMol = TableGrid(gridMol);
    btnChangeMol = new QPushButton(QStringLiteral("..."), gridMol->viewport());
    btnChangeMol->setObjectName(QStringLiteral("btnChangeMol"));
    btnChangeMol->hide();
    Label10 = new QLabel(QStringLiteral("Описание таблицы:"), page);
    Label10->setObjectName(QStringLiteral("Label10"));
    lblAboutMOL = wrappedLabel(QString(), page);
    lblAboutMOL->setObjectName(QStringLiteral("lblAboutMOL"));
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(gridMol, 1);
    layout->addWidget(Label10);
    layout->addWidget(lblAboutMOL);
    layout->addWidget(buildEmployeeMatching(page));
}

void frmWizard::buildPage6()
{
    QGroupBox *page = addPage(6);
    OptStart = new QRadioButton(QStringLiteral("Начать конвертирование"), page);
    OptStart->setObjectName(QStringLiteral("OptStart"));
    OptCancel = new QRadioButton(QStringLiteral("Отложить конвертирование"), page);
    OptCancel->setObjectName(QStringLiteral("OptCancel"));
    // Conversion is started unless the operator says otherwise; finish() reads the choice.
    OptStart->setChecked(true);
    auto *explanation = wrappedLabel(
        QStringLiteral("Если все необходимые настройки таблиц соответствия сделаны и вы хотите "
                       "немедленно начать конвертирование, то выберите опцию \"Конвертировать "
                       "данные\"  и  нажмите кнопку \"Закончить\". Иначе выберите другую опцию."),
        page);
    explanation->setObjectName(QStringLiteral("Label6"));
    lblProcessInfo = new QLabel(page);
    lblProcessInfo->setObjectName(QStringLiteral("lblProcessInfo"));
    // This label and the bar below are operated through the progress methods at the end of the
    // class.
    lblProcessInfo->hide();
    ProgressBar1 = new QProgressBar(page);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->hide();
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(OptStart);
    layout->addWidget(OptCancel);
    layout->addWidget(explanation);
    layout->addStretch();
    layout->addWidget(lblProcessInfo);
    layout->addWidget(ProgressBar1);
}

// The inverse of the index used in ShowWizardInfo: stack index 0 is step 1.
int frmWizard::shownPage() const
{
    return m_pages->currentIndex() + 1;
}

void frmWizard::InitCmbTypeRest()
{
    // The order of the items defines the mode: index 0 is mode 1 and index 1 is mode 2. Clearing
    // first keeps a repeated call from doubling the list.
    cmbTypeRest->clear();
    cmbTypeRest->addItems({QStringLiteral("АКСИОК"), QStringLiteral("1С Бухгалтерия")});
    fldYear->setText(QString::number(QDate::currentDate().year()));
    cmbMonth->setCurrentIndex(0);
    // Mode 2, for example, selects index 1. A mode outside the list leaves the combo box's own
    // selection and nWizardMode untouched.
    const int index = state().nWizardMode - 1;
    if (index >= 0 && index < cmbTypeRest->count()) {
        cmbTypeRest->setCurrentIndex(index);
        cmbTypeRest_Click(index);
    }
}

void frmWizard::cmbTypeRest_Click(int index)
{
    state().nWizardMode = index + 1;
}

// Shows a step, whether reached forwards or backwards: common labels and buttons first, then the
// step's own preparation. It does not change nWizardStep, so the caller must set that to match.
// Steps 2 and 6 need no preparation.
void frmWizard::ShowWizardInfo(int nMode, int nStep)
{
    const WizardStep &step = state().step(nMode, nStep);
    lblTitle->setText(step.Title);
    lblTableSBS->setText(step.TableName);
    lblMOL->setText(step.TableName);
    m_pages->setCurrentIndex(nStep - 1);
    btnPrev->setEnabled(nStep != 1);
    // Decides what btnNext does: on step 6 it finishes instead of advancing, so the step never
    // goes past 6. Going back to step 5 clears the flag and restores the caption.
    m_bFinish = nStep == 6;
    btnNext->setText(m_bFinish ? QStringLiteral("Закончить") : QStringLiteral("Далее"));
    switch (nStep) {
    case 1: DoStep1(); break;
    case 3: DoStep3(); break;
    case 4: DoStep4(); break;
    case 5: DoStep5(); break;
    default: break;
    }
}

void frmWizard::DoStep1()
{
    // The qualified name reaches the free function; without it the method would call itself
    // without end.
    wizard::DoStep1();
}

void frmWizard::btnPath_Click()
{
    // A cancelled dialog keeps the folder chosen before.
    if (const std::optional<QString> folder = folderDialog()(this); folder && !folder->isEmpty())
        state().strSourcePath = *folder;
    // Runs after a cancelled choice too, and then shows the kept folder again.
    fldPath->setText(ShortPath(state().strSourcePath, 60));
    btnNext->setFocus();
}

// Turns typed text into the working folder. An unedited field may hold only a shortened path,
// which must not be read back as a real one, so nothing happens unless the operator has typed.
void frmWizard::takeTypedPath()
{
    if (!m_pathTyped)
        return;
    m_pathTyped = false;
    const QString typed = fldPath->text().trimmed();
    state().strSourcePath = typed.isEmpty() ? QString() : QDir::cleanPath(QDir::fromNativeSeparators(typed));
    // While the field has the focus, the text stays whole so that the operator can go on editing
    // it.
    if (!fldPath->hasFocus())
        fldPath->setText(ShortPath(state().strSourcePath, 60));
}

// Checks the folder and the year and stores the balance date. False keeps the wizard on page 1;
// the folder is already in the state by then, but the date is written only when the checks have
// passed.
bool frmWizard::leavePage1()
{
    // Remembered first because takeTypedPath clears the flag. Only a typed folder is tested for
    // existence; one taken from the picker or kept from before is not.
    const bool typed = m_pathTyped;
    takeTypedPath();
    if (state().strSourcePath.isEmpty()) {
        MsgBox(QStringLiteral("Не указано расположение исходных файлов"), PromptButtons::Ok,
               PromptIcon::Exclamation, kTitle);
        return false;
    }
    if (typed && !QFileInfo(state().strSourcePath).isDir()) {
        MsgBox(QStringLiteral("Папка не найдена: ") + QDir::toNativeSeparators(state().strSourcePath),
               PromptButtons::Ok, PromptIcon::Exclamation, kTitle);
        m_pathTyped = true;  // checked again when the page is left next time
        return false;
    }
    // The balance date is written into the transfer files: a year must be a year.
    static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
    // "24" and "20245" are refused, "2024" passes. The expression is static, so it is built once.
    if (!fourDigits.match(fldYear->text()).hasMatch()) {
        MsgBox(QStringLiteral("Год должен состоять из четырех цифр"), PromptButtons::Ok,
               PromptIcon::Exclamation, kTitle);
        return false;
    }
    // The month is padded to two digits: Март has index 2, which gives 3 and then "03", so with
    // the year 2024 the date is "01.03.2024".
    state().strRestDate = QStringLiteral("01.%1.%2")
                              .arg(cmbMonth->currentIndex() + 1, 2, 10, QLatin1Char('0'))
                              .arg(fldYear->text());
    return true;
}

// Writes back the grid of the step being left and returns false if that failed. Steps without a
// grid to save, and step 5 in mode 1, have nothing to write and succeed at once.
bool frmWizard::savePage(int nStep)
{
    WizardState &s = state();
    if (nStep == 3) {
        const int mode = s.nWizardMode;
        // Gives 6 for mode 2, 4 for mode 3 and 3 for the rest, mode 1 among them.
        const int firstValueLevel = mode == 2 ? 6 : mode == 3 ? 4 : 3;
        // The state goes on owning the connection; the save function gets a plain pointer, which
        // is null when no connection is held.
        return SaveMappingGrid(m_gridTable, s.step(mode, 3).TableName, s.cnnDbf.get(),
                               firstValueLevel);
    }
    if (nStep == 5 && s.nWizardMode == 2)
        return SaveValueGrid(m_gridMol, s.step(2, 5).TableName, s.cnnDbf.get(), 1);
    return true;
}

void frmWizard::btnNext_Click()
{
    WizardState &s = state();
    // Page 1 is checked before anything is saved or advanced, so later steps find the folder and
    // the date already in the state.
    if (s.nWizardStep == 1 && !leavePage1())
        return;
    // A failed write-back keeps the page, so the operator's edits are not lost.
    if (!savePage(s.nWizardStep))
        return;
    if (m_bFinish) {
        finish();
        return;
    }
    ++s.nWizardStep;
    // Set only while the next step is being shown, so that its preparation can tell an advance
    // from a return; btnPrev_Click leaves it false.
    m_bForward = true;
    ShowWizardInfo(s.nWizardMode, s.nWizardStep);
    m_bForward = false;
}

void frmWizard::btnPrev_Click()
{
    WizardState &s = state();
    // Going back runs neither leavePage1 nor savePage. The step cannot drop below 1 because
    // ShowWizardInfo disables the button on step 1.
    --s.nWizardStep;
    ShowWizardInfo(s.nWizardMode, s.nWizardStep);
}

void frmWizard::btnCancel_Click()
{
    // Any answer but Yes returns before the connection is touched, so the wizard can simply go on.
    if (MsgBox(QStringLiteral("Выйти из мастера"), PromptButtons::YesNo, PromptIcon::Question,
               QStringLiteral("Подтверждение"))
        != PromptAnswer::Yes)
        return;
    WizardState &s = state();
    if (s.cnnDbf) {
        // A connection that cannot be closed is released all the same.
        platform::attemptStep([&s] { s.cnnDbf->close(); }, platform::ignoreFailure());
        s.cnnDbf.reset();
    }
    // The base class is named on purpose: the overridden reject() leads back here and would ask
    // again in an endless loop.
    QDialog::reject();
}

// Esc and the window's close button arrive here through QDialog, so they ask the same question and
// release the connection in the same way as btnCancel.
void frmWizard::reject()
{
    btnCancel_Click();
}

// Builds the transfer files for the mode, closes the dialog and then starts the conversion if it
// was asked for. The files are built even when the conversion is put off; the choice decides only
// what follows.
void frmWizard::finish()
{
    WizardState &s = state();
    m_bStart = OptStart->isChecked();
    bool complete = true;
    if (s.nWizardMode == 1) {
        complete = MakeAksiokProv(*this);
    } else if (s.nWizardMode == 2) {
        complete = MakeRestFile(*this);
        // The call stands to the left of && so that the second file is built even when the first
        // came out incomplete; the other way round, a false complete would skip it.
        complete = MakeProvFile(*this) && complete;
    }
    // Hides the dialog and sets its result, but the object lives on in open() until the modal loop
    // returns, so its members can still be read below.
    accept();
    if (!m_bStart)
        return;
    if (!complete) {
        MsgBox(QStringLiteral("Конвертирование не запущено: файл переноса сформирован не "
                              "полностью."),
               PromptButtons::Ok, PromptIcon::Exclamation, kTitle);
        return;
    }
    // Reached only with the dialog already accepted, the start option chosen and the transfer
    // files complete.
    StartObject(99);
}

// --- BuildProgressPort ---

void frmWizard::setInfoCaption(const QString &text)
{
    lblProcessInfo->setText(text);
}

void frmWizard::setInfoVisible(bool visible)
{
    lblProcessInfo->setVisible(visible);
}

void frmWizard::setProgressVisible(bool visible)
{
    ProgressBar1->setVisible(visible);
}

void frmWizard::setProgressMax(int max)
{
    ProgressBar1->setMaximum(max);
}

void frmWizard::setProgressValue(int value)
{
    // The value is kept unclamped, because QProgressBar ignores a value beyond its maximum and the
    // bar therefore gets the smaller of the two. With a maximum of 100 and a value of 120 the bar
    // shows 100, while progressValue() still returns 120.
    m_progressValue = value;
    ProgressBar1->setValue(qMin(value, ProgressBar1->maximum()));
}

int frmWizard::progressValue() const
{
    return m_progressValue;
}

void frmWizard::doEvents()
{
    // Lets the label and the bar repaint during a long build. Waiting input is delivered as well,
    // so button handlers may run inside this call.
    QCoreApplication::processEvents();
}

}  // namespace wizard
