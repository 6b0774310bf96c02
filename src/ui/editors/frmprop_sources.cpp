// The object editor's sources panel: one frame per source table on a
// scrollable canvas, the commands that add, edit and delete source tables,
// and the command states of the panel.
#include "ui/editors/frmprop.h"

#include "platform/errortext.h"
#include "platform/prompt.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "ui/editors/frmrelation.h"
#include "ui/editors/frmsourceprop.h"
#include "ui/editors/mappinggridview.h"
#include "ui/formhelpers.h"
#include "ui/main/twips.h"
#include "ui/widgetlook.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

using platform::MsgBox;
using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

// Shows each source table of the edited cIObject as a frame on a canvas and keeps frames, tables
// and commands in step. Two numberings run side by side: m_frames is keyed by control index, while
// a frame's tag holds its table number in the object. m_nActiveControl is the shared selection,
// and 0 means none, since index 0 is the hidden template. Toolbar and menu commands meet in the
// same mnu..._Click methods, which work on the object, then on the frames, then on the command
// states through ShowMenu. The pages must be built before LoadSources, which uses the grid and the
// actions made there.
constexpr quint32 kActiveCaption = 0x800000;
constexpr quint32 kCaptionGrey = 0x808080;
constexpr int kFrameWidth = 1395;
constexpr int kFrameHeight = 1455;
constexpr int kCaptionHeight = 255;
// Frame geometry is in twips. The list starts 15 twips above the caption's lower edge (240 against
// 255) and ends at 240 + 1176 = 1416, inside the frame height of 1455.
constexpr int kListTop = 240;
constexpr int kListHeight = 1176;
constexpr int kCanvasSize = 20000;

}  // namespace

// Returns a reference to one static function object, so assigning to the result replaces the
// dialog for every later call in the process. Until then it is frmSourceProp::open.
std::function<std::optional<frmSourceProp::Result>(QWidget *, const frmSourceProp::Input &)> &
frmProp::sourceDialog()
{
    static std::function<std::optional<frmSourceProp::Result>(QWidget *,
                                                              const frmSourceProp::Input &)>
        dialog = &frmSourceProp::open;
    return dialog;
}

// Success is read from the table count before and after AddTable, so an add that leaves the count
// unchanged yields false. chosen.type must be a valid position in SourceTypes.
bool frmProp::AddSourceTable(cIObject &obj, const frmSourceProp::Result &chosen)
{
    const qint16 before = obj.Count();
    // chosen is const, so AddTable gets a local copy of the location to work with.
    QString location = chosen.location;
    obj.AddTable(location, state::schema().SourceTypes.at(chosen.type).name, chosen.tableName);
    return obj.Count() != before;
}

// Replaceable in the same way as sourceDialog: the static lives as long as the process and is
// shared by all editors.
std::function<std::optional<frmRelation::Result>(QWidget *, const frmRelation::Input &)> &
frmProp::relationDialog()
{
    static std::function<std::optional<frmRelation::Result>(QWidget *,
                                                            const frmRelation::Input &)>
        dialog = &frmRelation::open;
    return dialog;
}

// The order of construction matters at the end: loadControl(0) parents its frame to m_pbFields, so
// the canvas has to exist by then.
QWidget *frmProp::buildSourcesPage()
{
    auto *page = new QWidget;
    m_sourcesPage = page;
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Настройка источников"), page));

    m_toolbar = new QToolBar(page);
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar->setIconSize(QSize(16, 16));
    QStyle *style = QApplication::style();
    struct Button {
        const char *key;
        const char *tip;
        QStyle::StandardPixmap icon;
    };
    // The key serves as action text, object name and lookup key in m_toolButtons. toolbarClick and
    // ShowMenu compare the same strings, so a renamed key must change in all three places. A null
    // key stands for a separator.
    const Button buttons[] = {
        {"Add", "Добавить источник", QStyle::SP_FileDialogNewFolder},
        {"Property", "Свойства источника", QStyle::SP_FileDialogInfoView},
        {"Delete", "Удалить источник", QStyle::SP_TrashIcon},
        {nullptr, nullptr, QStyle::SP_CustomBase},
        {"SQL", "Сгенерировать SQL запрос", QStyle::SP_FileDialogContentsView},
        {"SHEMA", "Объединения источников", QStyle::SP_FileDialogDetailedView},
    };
    for (const Button &button : buttons) {
        if (!button.key) {
            m_toolbar->addSeparator();
            continue;
        }
        const QString key = QLatin1String(button.key);
        QAction *action = m_toolbar->addAction(
            withFadedDisabledPixmap(style->standardIcon(button.icon), m_toolbar->iconSize()), key);
        action->setObjectName(key);
        action->setToolTip(QString::fromUtf8(button.tip));
        // key is captured by value because the loop variable is gone when the action fires.
        connect(action, &QAction::triggered, this, [this, key] { toolbarClick(key); });
        m_toolButtons.insert(key, action);
    }
    layout->addWidget(m_toolbar);

    m_pbView = new QScrollArea(page);
    m_pbView->setObjectName(QStringLiteral("pbView"));
    // With resizing off the canvas keeps its own fixed size, and the scroll bars cover whatever
    // does not fit the view.
    m_pbView->setWidgetResizable(false);
    m_pbFields = new SourceCanvas;
    m_pbFields->setObjectName(QStringLiteral("pbFields"));
    m_pbFields->setFixedSize(twips::toPixels(kCanvasSize), twips::toPixels(kCanvasSize));
    // The canvas was created without a parent; setWidget hands its ownership to the scroll area.
    m_pbView->setWidget(m_pbFields);
    m_pbView->horizontalScrollBar()->setSingleStep(twips::toPixels(100));
    m_pbView->verticalScrollBar()->setSingleStep(twips::toPixels(100));
    m_pbFields->installEventFilter(this);
    layout->addWidget(m_pbView, 1);

    m_lblDragField = new QLabel(m_pbFields);
    m_lblDragField->setObjectName(QStringLiteral("lblDragField"));
    m_lblDragField->hide();

    layout->addWidget(new QLabel(QStringLiteral("Сопоставление полей приемника и источников"), page));
    m_gridQuery = new MappingGridView(page);
    m_gridQuery->setObjectName(QStringLiteral("gridQuery"));
    layout->addWidget(m_gridQuery, 1);
    m_gridQuery->viewport()->installEventFilter(this);
    // Widget rows count from 0 while the handler gets them shifted by one, so a click on the first
    // row arrives as row 1. The column is passed unchanged.
    connect(m_gridQuery, &QTableWidget::cellClicked, this,
            [this](int row, int col) { gridQuery_Click(row + 1, col); });
    connect(m_gridQuery->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { gridQuery_Scroll(); });
    connect(m_gridQuery->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { gridQuery_Scroll(); });

    // The combo box is not put in the layout, so it has no fixed place on the page and stays
    // hidden until something positions and shows it.
    m_cmbExpression = new QComboBox(page);
    m_cmbExpression->setObjectName(QStringLiteral("cmbExpression"));
    m_cmbExpression->setEditable(true);
    // Text typed and confirmed with Enter is not added to the drop-down list.
    m_cmbExpression->setInsertPolicy(QComboBox::NoInsert);
    m_cmbExpression->hide();
    m_cmbExpression->installEventFilter(this);
    // An editable combo box takes its typing in the inner line edit, so a filter on the combo box
    // alone would miss those keys. lineEdit() is null until setEditable(true) has run.
    m_cmbExpression->lineEdit()->installEventFilter(this);

    // The design template, element 0 of the control arrays: hidden, never shown.
    loadControl(0);
    setFrameVisible(0, false);
    return page;
}

// Builds two popup menus: one sets or clears the role of a mapping row, the other repeats the
// source commands of the toolbar.
void frmProp::buildMenus()
{
    m_mnuTable = new QMenu(QStringLiteral("Таблица"), this);
    m_mnuTable->setObjectName(QStringLiteral("mnuTable"));
    struct Item {
        const char *name;
        const char *caption;
        int mark;  // -1: a separator; -2: clear
    };
    const Item items[] = {
        {"mnuPrmaryKey", "Поле 'Код' (CODE)", prCode},
        {"mnuBase", "Поле 'Наименование' (NAME)", prName},
        {"mnuKeyAdd", "Первичный ключ (PK)", prPK},
        {"mnuExternalKey", "Внешний ключ (FK)", prFK},
        {"mnuSObjects", "Код объекта Телнира", prObject},
        {nullptr, nullptr, -1},
        {"mnuNoPriznak", "Сбросить признак", prNone},
        {nullptr, nullptr, -1},
        {"mnuClear", "Очистить свойство", -2},
    };
    for (const Item &item : items) {
        // Separators are recognised by the null name; their mark of -1 is not read, so it never
        // reaches setRole.
        if (!item.name) {
            m_mnuTable->addSeparator();
            continue;
        }
        QAction *action = m_mnuTable->addAction(QString::fromUtf8(item.caption));
        action->setObjectName(QLatin1String(item.name));
        const int mark = item.mark;
        // A mark other than -2 is a role code and goes to setRole as it is. The narrowing to
        // quint8 needs the pr... values to stay within 0 to 255.
        connect(action, &QAction::triggered, this, [this, mark] {
            if (mark == -2)
                mnuClear_Click();
            else
                setRole(static_cast<quint8>(mark));
        });
    }

    m_mnuSource = new QMenu(QStringLiteral("Источник"), this);
    m_mnuSource->setObjectName(QStringLiteral("mnuSource"));
    m_mnuAddSource = m_mnuSource->addAction(QStringLiteral("Добавить источник"));
    m_mnuAddSource->setObjectName(QStringLiteral("mnuAddSource"));
    m_mnuSource->addSeparator();
    m_mnuSourceProp = m_mnuSource->addAction(QStringLiteral("Свойства источника"));
    m_mnuSourceProp->setObjectName(QStringLiteral("mnuSourceProp"));
    m_mnuDeleteSource = m_mnuSource->addAction(QStringLiteral("Удалить источник"));
    m_mnuDeleteSource->setObjectName(QStringLiteral("mnuDeleteSource"));
    // These slots are also what toolbarClick calls, so both ways in share the same checks and the
    // same change marking.
    connect(m_mnuAddSource, &QAction::triggered, this, &frmProp::mnuAddSource_Click);
    connect(m_mnuSourceProp, &QAction::triggered, this, &frmProp::mnuSourceProp_Click);
    connect(m_mnuDeleteSource, &QAction::triggered, this, &frmProp::mnuDeleteSource_Click);
}

// InitGrid comes first because LoadSources puts the object's properties into the grid.
void frmProp::InitSourcePage()
{
    InitGrid();
    LoadSources();
}

void frmProp::LoadSources()
{
    cIObject &obj = *m_obj;
    // On loading, the control index and the table number are equal. They drift apart later, when a
    // deletion renumbers the tables but leaves the control indexes alone.
    for (qint16 i = 1; i <= obj.Count(); ++i)
        obj.ShowTable(i, i, *this);
    // Nothing is active after loading, and the form and the object must agree on that, so both are
    // reset.
    m_nActiveControl = 0;
    obj.setActiveSource(0);
    // ShowProp fills a fresh MappingGrid, so no rows of an earlier load are left in it.
    m_grid = MappingGrid();
    obj.ShowProp(m_grid);
    m_grid.setRow(0);
    refreshGrid();
    // The order of these calls counts. Mode 1 enables Add and turns SQL off, mode 5 or 6 then
    // settles SQL, and mode 7 comes last so that an object without properties ends with Add,
    // Property, Delete and SQL all disabled.
    ShowMenu(1);
    ShowMenu(NoVisibleProperty(obj) ? 5 : 6);
    if (obj.PropertyCount() == 0)
        ShowMenu(7);
    DrawRelations();
}

// --- SourceFramesPort ---

void frmProp::loadControl(qint16 c)
{
    // An index may be loaded once only. A second insert would replace the entry and leave the
    // first frame on the canvas with nothing pointing to it.
    if (m_frames.contains(c))
        throw std::runtime_error("Control array element already loaded");
    SourceFrame frame;
    frame.frame = new QFrame(m_pbFields);
    frame.frame->setObjectName(QStringLiteral("Frame1_%1").arg(c));
    frame.frame->setFrameShape(QFrame::Box);
    frame.frame->resize(twips::toPixels(kFrameWidth), twips::toPixels(kFrameHeight));
    frame.caption = new QLabel(frame.frame);
    frame.caption->setObjectName(QStringLiteral("lblSource_%1").arg(c));
    frame.caption->setGeometry(0, 0, twips::toPixels(kFrameWidth), twips::toPixels(kCaptionHeight));
    frame.caption->setAutoFillBackground(true);
    QFont bold = frame.caption->font();
    bold.setBold(true);
    frame.caption->setFont(bold);
    frame.list = new QListWidget(frame.frame);
    frame.list->setObjectName(QStringLiteral("lstSource_%1").arg(c));
    frame.list->setGeometry(0, twips::toPixels(kListTop), twips::toPixels(kFrameWidth),
                            twips::toPixels(kListHeight));
    frame.caption->installEventFilter(this);
    frame.list->installEventFilter(this);
    // Mouse events of a list arrive at its viewport and key events at the list itself, so the
    // filter has to sit on both.
    frame.list->viewport()->installEventFilter(this);
    frame.captionColor = kCaptionGrey;
    applyCaptionColor(frame);
    // The frame stays hidden until setFrameVisible, so it is not seen at its default position with
    // an empty caption.
    frame.frame->hide();
    m_frames.insert(c, frame);
}

// Every frame has the same width, given in twips, the unit that setFramePosition takes.
int frmProp::frameWidth(qint16) const
{
    return kFrameWidth;
}

// The position is stored in twips and converted in placeFrame, so no rounding builds up in the
// stored values. As in the other setters, c must be loaded already, because indexing the map with
// an unknown key would insert an entry without widgets.
void frmProp::setFramePosition(qint16 c, int left, int top)
{
    SourceFrame &frame = m_frames[c];
    frame.left = left;
    frame.top = top;
    placeFrame(frame);
}

void frmProp::placeFrame(const SourceFrame &frame)
{
    frame.frame->move(twips::toPixels(frame.left), twips::toPixels(frame.top));
    // The canvas grows with its frames, so that every source can be scrolled to.
    const QSize needed(twips::toPixels(frame.left + kFrameWidth + 500),
                       twips::toPixels(frame.top + kFrameHeight + 500));
    // Width and height grow separately and never shrink. A frame at left 19000, top 100 needs
    // 19000 + 1395 + 500 = 20895 twips across and 100 + 1455 + 500 = 2055 down, so a 20000 by
    // 20000 canvas only gets wider.
    const QSize grown = m_pbFields->size().expandedTo(needed);
    if (grown != m_pbFields->size())
        m_pbFields->setFixedSize(grown);
}

// The tag is the number of the table the frame shows, and it is what methods here pass to the
// object in place of the control index.
void frmProp::setFrameTag(qint16 c, qint16 tag)
{
    m_frames[c].tag = tag;
}

void frmProp::setFrameVisible(qint16 c, bool visible)
{
    m_frames[c].frame->setVisible(visible);
}

void frmProp::setCaptionText(qint16 c, const QString &text)
{
    m_frames[c].caption->setText(text);
}

void frmProp::setCaptionBackColor(qint16 c, quint32 color)
{
    SourceFrame &frame = m_frames[c];
    frame.captionColor = color;
    applyCaptionColor(frame);
}

// The Window colour shows because loadControl turned on autoFillBackground for the caption;
// without that a label leaves its background unpainted.
void frmProp::applyCaptionColor(const SourceFrame &frame)
{
    QPalette palette = frame.caption->palette();
    palette.setColor(QPalette::Window, MappingGridView::colorOf(frame.captionColor));
    palette.setColor(QPalette::WindowText, Qt::white);
    frame.caption->setPalette(palette);
}

void frmProp::setCaptionVisible(qint16 c, bool visible)
{
    m_frames[c].caption->setVisible(visible);
}

void frmProp::addListItem(qint16 c, const QString &text)
{
    m_frames[c].list->addItem(text);
}

void frmProp::setListVisible(qint16 c, bool visible)
{
    m_frames[c].list->setVisible(visible);
}

// --- panel operations ---

void frmProp::ActivateSource(qint16 nIndex)
{
    // The previous frame may have been removed meanwhile, hence the check. With nothing active the
    // index is 0 and the grey goes to the hidden template.
    if (m_frames.contains(m_nActiveControl))
        setCaptionBackColor(m_nActiveControl, kCaptionGrey);
    m_nActiveControl = nIndex;
    if (m_frames.contains(nIndex)) {
        // The object is told the table number, not the control index, as the two can differ.
        m_obj->setActiveSource(m_frames[nIndex].tag);
        setCaptionBackColor(nIndex, kActiveCaption);
    }
    ShowMenu(2);
}

// Takes the source's alias, or its table name when the alias is empty, as the new caption, and
// carries the rename into the properties that refer to the source by name. Callers store a new
// alias first and then call this while the caption still shows the old name.
void frmProp::RefreshSource(qint16 nIndex)
{
    if (!m_frames.contains(nIndex))
        return;
    try {
        cIObject &obj = *m_obj;
        SourceFrame &frame = m_frames[nIndex];
        // The old caption is the key for the rename, so it is read before setText. If the caption
        // was Goods and the alias is now G, each property whose source name is Goods gets G.
        const QString old = frame.caption->text();
        QString name = obj.TableProperty(frame.tag, pcSourceAlias).toString();
        if (name.isEmpty())
            name = obj.TableProperty(frame.tag, pcSourceItem).toString();
        frame.caption->setText(name);
        for (qint16 i = 1; i <= obj.PropertyCount(); ++i) {
            if (obj.ObjectProperty(i, pcSourceTName).toString() == old)
                obj.setObjectProperty(i, pcSourceTName, name);
        }
        reshowGrid();
    } catch (const std::exception &) {
    }
}

// The dialog receives the adding as a callback; this method itself only follows up on the result.
// It takes the last table as the new one, gives it a frame and then applies the optional fields.
void frmProp::AddSource()
{
    cIObject &target = *m_obj;
    const auto addTable = [&target](const frmSourceProp::Result &r) {
        return AddSourceTable(target, r);
    };
    const std::optional<frmSourceProp::Result> chosen = sourceDialog()(this, {1, &target, addTable});
    if (!chosen)
        return;
    Changed();
    cIObject &obj = *m_obj;
    const qint16 n = obj.Count();
    // Table number and control index are found separately. After table 2 of 3 is deleted, controls
    // 1 and 3 hold tables 1 and 2, so a new table 3 goes to whichever index is free.
    const std::optional<qint16> c = FreeControlIndex(m_frames);
    if (!c)
        return;
    obj.ShowTable(n, *c, *this);
    ActivateSource(*c);
    // The alias is set after ShowTable has built the frame, so the caption catches up only in the
    // RefreshSource call at the end.
    if (!chosen->alias.isEmpty())
        obj.setTableProperty(n, pcSourceAlias, 0, chosen->alias);
    if (!chosen->description.isEmpty())
        obj.setTableProperty(n, pcSourceDescr, 0, chosen->description);
    if (chosen->type != 0)
        obj.setTableProperty(n, pcSourceType, 0, int(chosen->type));
    RefreshSource(*c);
}

void frmProp::EditSource()
{
    // Nothing to edit once the active source is gone.
    if (!m_frames.contains(m_nActiveControl) || m_nActiveControl == 0)
        return;
    const std::optional<frmSourceProp::Result> chosen = sourceDialog()(this, {2, m_obj.get(), {}});
    const qint16 t = m_frames[m_nActiveControl].tag;
    // An empty alias or description counts as no change, so the stored value stays.
    if (chosen && !chosen->alias.isEmpty())
        m_obj->setTableProperty(t, pcSourceAlias, 0, chosen->alias);
    if (chosen && !chosen->description.isEmpty())
        m_obj->setTableProperty(t, pcSourceDescr, 0, chosen->description);
    RefreshSource(m_nActiveControl);
}

void frmProp::mnuAddSource_Click()
{
    AddSource();
    Changed();
}

void frmProp::mnuSourceProp_Click()
{
    EditSource();
    Changed();
}

// Deletes the active source after a confirmation, unless a relation still uses it. The steps after
// the checks depend on their order, because the table numbers shift once the source is gone.
void frmProp::mnuDeleteSource_Click()
{
    if (!m_frames.contains(m_nActiveControl) || m_nActiveControl == 0)
        return;
    const QString name = m_frames[m_nActiveControl].caption->text();
    if (MsgBox(QStringLiteral("Удалить источник ") + name, PromptButtons::YesNo,
               PromptIcon::Question, QStringLiteral("Удаление источника"))
        != PromptAnswer::Yes)
        return;
    const qint16 t = m_frames[m_nActiveControl].tag;
    if (InJoin(t)) {
        MsgBox(QStringLiteral("Источник ") + name + QStringLiteral(" учавствует в объединении.")
                   + QStringLiteral("\n") + QStringLiteral("Сначала удалите объединение"),
               PromptButtons::Ok, PromptIcon::Critical, QStringLiteral("Удаление источника"));
        return;
    }
    // The properties are cleared while t still means this table. After RemoveSource the number t
    // belongs to the table that followed it.
    ClearProperties(t);
    m_obj->RemoveSource(t);
    RemoveControl(m_nActiveControl);
    // No source is active any more.
    m_nActiveControl = 0;
    m_obj->setActiveSource(0);
    // Mode 1 turns the SQL command off, so a rule that sets that command has to run afterwards.
    ShowMenu(1);
    applySqlCommandRule();
}

// Drops the frame and closes the gap in the table numbers; the control indexes of the other frames
// do not change. When table 2 of 3 goes, the frame tagged 3 becomes 2, and so does a relation side
// that pointed to table 3. Sides equal to t are left alone, which is why the delete command checks
// InJoin first.
void frmProp::RemoveControl(qint16 nIndex)
{
    try {
        if (!m_frames.contains(nIndex))
            throw std::out_of_range("Control array element does not exist");
        const qint16 t = m_frames[nIndex].tag;
        SourceFrame frame = m_frames.take(nIndex);
        frame.frame->hide();
        // The frame disappears at once through hide, while deleteLater waits for the event loop,
        // so an event still being handled by one of its children can finish.
        frame.frame->deleteLater();
        for (SourceFrame &other : m_frames) {
            if (other.tag > t)
                --other.tag;
        }
        cIObject &obj = *m_obj;
        for (qint16 i = 1; i <= obj.RelatCount(); ++i) {
            for (int item : {int(pcRelLTable), int(pcRelRTable)}) {
                const int table = obj.RelatProperty(i, item).toInt();
                if (table > t)
                    obj.setRelatProperty(i, item, table - 1);
            }
        }
    } catch (const std::exception &error) {
        MsgBox(QStringLiteral("Error in RemoveControl:") + platform::errorText(error));
    }
}

// The reverse of the tag: finds the control index for a table number. A result of 0 means that no
// source frame shows the table.
qint16 frmProp::ControlIndex(qint16 nTableIndex) const
{
    for (auto it = m_frames.cbegin(); it != m_frames.cend(); ++it) {
        if (it->tag == nTableIndex)
            return it.key();
    }
    return 0;
}

// Expects a table number, not a control index, and looks at both sides of each relation.
bool frmProp::InJoin(qint16 nTableIndex) const
{
    const cIObject &obj = *m_obj;
    for (qint16 i = 1; i <= obj.RelatCount(); ++i) {
        if (obj.RelatProperty(i, pcRelLTable).toInt() == nTableIndex
            || obj.RelatProperty(i, pcRelRTable).toInt() == nTableIndex)
            return true;
    }
    return false;
}

// Leaves at most the active frame with a selected field.
void frmProp::UnSelectedList()
{
    for (auto it = m_frames.cbegin(); it != m_frames.cend(); ++it) {
        if (it.key() != m_nActiveControl)
            it->list->clearSelection();
    }
}

void frmProp::Changed()
{
    m_bChanged = true;
    m_btnApply->setEnabled(true);
}

// Each mode sets only the commands it names and leaves the rest as they were, so the final state
// comes from the sequence of calls.
void frmProp::ShowMenu(quint8 nMode)
{
    // A key missing from m_toolButtons would give a null action here, so the strings must match
    // the button table exactly.
    auto set = [this](const char *key, bool on) { m_toolButtons.value(QLatin1String(key))->setEnabled(on); };
    switch (nMode) {
    case 1:
        set("Add", true);
        set("Property", false);
        set("Delete", false);
        set("SQL", false);
        m_mnuAddSource->setEnabled(true);
        m_mnuSourceProp->setEnabled(false);
        m_mnuDeleteSource->setEnabled(false);
        break;
    // Add and SQL are not touched, so they keep the state left by earlier modes.
    case 2:
        set("Property", true);
        set("Delete", true);
        m_mnuSourceProp->setEnabled(true);
        m_mnuDeleteSource->setEnabled(true);
        break;
    case 3:
        set("SHEMA", false);
        break;
    case 4:
        set("SHEMA", true);
        break;
    case 5:
        set("SQL", false);
        break;
    case 6:
        set("SQL", true);
        break;
    // SHEMA is not in this list and stays under the control of modes 3 and 4.
    case 7:
        for (const char *key : {"Add", "Property", "Delete", "SQL"})
            set(key, false);
        m_mnuAddSource->setEnabled(false);
        m_mnuSourceProp->setEnabled(false);
        m_mnuDeleteSource->setEnabled(false);
        break;
    default:
        break;
    }
}

void frmProp::toolbarClick(const QString &key)
{
    if (key == QStringLiteral("Add")) {
        mnuAddSource_Click();
    } else if (key == QStringLiteral("Property")) {
        mnuSourceProp_Click();
    } else if (key == QStringLiteral("Delete")) {
        mnuDeleteSource_Click();
    } else if (key == QStringLiteral("SQL")) {
        // MakeSQL replaces the text without colours, so the colouring has to follow it.
        MakeSQL();
        ColorizeSql(m_fldSQL);
        Changed();
    } else if (key == QStringLiteral("SHEMA")) {
        // The local shared pointer, copied into the callback as well, keeps the object alive while
        // the dialog is open, even if m_obj were replaced meanwhile.
        const std::shared_ptr<cIObject> obj = m_obj;
        relationDialog()(this, {2, obj.get(), 0, 0,
                                [obj](qint16 k) { obj->DeleteRelation(QVariant(k)); }});
        // The dialog's return value is not used. Relations can be deleted through the callback
        // while it is open, so the lines are redrawn however it was closed.
        DrawRelations();
        Changed();
    }
}
