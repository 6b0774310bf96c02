// The diagram window: its controls, layout, scale (zoom), scrolling, the
// placement of new boxes and the write-back of their positions.
#include "ui/main/frmshema.h"

#include "platform/apperror.h"
#include "platform/errortext.h"
#include "platform/failurepolicy.h"
#include "platform/prompt.h"
#include "schema/decl.h"
#include "schema/objectlistmodel.h"
#include "ui/formhelpers.h"
#include "ui/main/diagramdialogs.h"
#include "ui/main/drawingsurface.h"
#include "ui/main/twips.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

using platform::attemptStep;
using platform::ignoreFailure;
using platform::showFailure;

// Builds the window that shows schema objects as boxes and keeps box geometry in step with the
// scale. The constructor makes the controls, then FormLoad sets the 100 % sizes and enters
// cmbScale_Click, the same path a later scale change takes: InitDiagramm resizes canvas and boxes
// and calls FormResize, then the drawing is renewed. The shared state is m_boxes: its key is a
// control index, tag is the object's index in the schema, and key 0 is a hidden template. Box
// rectangles are twips at the current scale, objects keep theirs at 100 %, so AddItem and
// SavePosition convert with zoom().
QPointer<frmShema> frmShema::s_instance;

// The function-local static is built on the first call and returned by reference, so what one
// caller changes in it is seen by the others.
DiagramDialogs &diagramDialogs()
{
    static DiagramDialogs dialogs;
    return dialogs;
}

namespace {

constexpr double kLabelOffset = 90;  // the label's left and top inside its box

QRect pixelRect(double left, double top, double width, double height)
{
    return QRect(twips::toPixels(left), twips::toPixels(top), twips::toPixels(width),
                 twips::toPixels(height));
}

}  // namespace

frmShema *frmShema::instance()
{
    // The QPointer turns null by itself when the window is destroyed, so no code has to reset it.
    return s_instance.data();
}

frmShema *frmShema::showDiagram(QWidget *owner)
{
    // While a window exists, owner is ignored: the existing window keeps the owner it was made
    // with.
    if (!s_instance) {
        s_instance = new frmShema(owner);
        // Closing then destroys the window, which empties s_instance and lets the next call build
        // a new one. A window constructed directly does not get this attribute here.
        s_instance->setAttribute(Qt::WA_DeleteOnClose);
    }
    s_instance->show();
    s_instance->raise();
    s_instance->activateWindow();
    return s_instance.data();
}

frmShema::frmShema(QWidget *owner) : QWidget(owner, Qt::Window)
{
    // Registering this early lets instance() find the window while the constructor is still
    // running. A second window made directly does not displace the first.
    if (!s_instance)
        s_instance = this;
    setObjectName(QStringLiteral("frmShema"));
    setWindowTitle(QStringLiteral("Связь между объектами"));
    setMinimumSize(twips::toPixels(3000), twips::toPixels(3000));

    // Children are made in this order: it is their stacking and focus order.
    buildToolbar();
    // The canvas must exist before the template box, which is its child, and all controls must
    // exist before FormLoad, which lays them out.
    buildCanvas();
    buildTemplateBox();
    buildScrollBarsAndButtons();
    buildPopupMenus();

    // A hidden widget receives its resize event only when it is shown, so the first layout comes
    // from FormLoad, through InitDiagramm and FormResize.
    resize(twips::toPixels(9000), twips::toPixels(6750));
    FormLoad();
    followObjectList();
}

// A renamed object of the list gets its box drawn again with the new name.
void frmShema::followObjectList()
{
    ObjectListModel &list = state::schema().objectList();
    // With this as the context object, the connection ends when the window is destroyed, although
    // the list lives in the schema.
    connect(&list, &ObjectListModel::dataChanged, this,
            [this, &list](const QModelIndex &from, const QModelIndex &to,
                          const QList<int> &roles) {
                // An empty roles list means in Qt that any role may have changed, so it counts as
                // a possible rename.
                if (!roles.isEmpty() && !roles.contains(Qt::DisplayRole))
                    return;
                for (int row = from.row(); row <= to.row(); ++row) {
                    // ControlIndex gives 0 for an object that has no box, which makes the
                    // condition false and skips the row.
                    if (const qint16 k = ControlIndex(list.objectIndex(row)))
                        platform::attemptStep([&] { redrawBox(k); }, platform::ignoreFailure());
                }
            });
}

// Toolbar1: "Add" with its drop-down, "Property", "Delete", then the scale.
void frmShema::buildToolbar()
{
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar->setIconSize(QSize(16, 16));
    QMenu *addMenu = buildAddMenu();
    addToolButtons();
    // The action has to be in the toolbar already, since widgetForAction finds only the buttons of
    // added actions.
    m_toolButtons.value(QStringLiteral("Add"))->setMenu(addMenu);
    m_addButton = qobject_cast<QToolButton *>(
        m_toolbar->widgetForAction(m_toolButtons.value(QStringLiteral("Add"))));
    // In this mode a click on the button triggers "Add" itself and only the arrow beside it opens
    // the menu.
    if (m_addButton)
        m_addButton->setPopupMode(QToolButton::MenuButtonPopup);
    buildScaleBox();
}

QMenu *frmShema::buildAddMenu()
{
    auto *addMenu = new QMenu(this);
    m_addItems[0] = addMenu->addAction(QStringLiteral("Добавить из схемы..."));
    m_addItems[1] = addMenu->addAction(QStringLiteral("Добавить из комплекса..."));
    // A failure that escapes a command is shown, never thrown into the event loop
    // (an object may have gone from the schema while the diagram is open).
    connect(m_addItems[0], &QAction::triggered, this,
            [this] { attemptStep([this] { Toolbar1_ButtonMenuClick(1); }, showFailure()); });
    connect(m_addItems[1], &QAction::triggered, this,
            [this] { attemptStep([this] { Toolbar1_ButtonMenuClick(2); }, showFailure()); });
    return addMenu;
}

// Icon-only buttons: their tooltips are the captions of the matching commands.
void frmShema::addToolButtons()
{
    QStyle *style = QApplication::style();
    const struct {
        const char *key;
        const char *tip;
        QStyle::StandardPixmap icon;
    } buttons[] = {{"Add", "Добавить объект", QStyle::SP_FileDialogNewFolder},
                   {"Property", "Свойства объекта", QStyle::SP_FileDialogInfoView},
                   {"Delete", "Удалить объект из диаграммы", QStyle::SP_TrashIcon}};
    for (const auto &button : buttons) {
        const QString key = QLatin1String(button.key);
        QAction *action = m_toolbar->addAction(style->standardIcon(button.icon), key);
        action->setObjectName(key);
        action->setToolTip(QString::fromUtf8(button.tip));
        // key is captured by value because it is a local of the loop and the handler runs long
        // after it is gone.
        connect(action, &QAction::triggered, this, [this, key] {
            attemptStep([this, key] { Toolbar1_ButtonClick(key); }, showFailure());
        });
        m_toolButtons.insert(key, action);
    }
}

void frmShema::buildScaleBox()
{
    m_cmbScale = new QComboBox(m_toolbar);
    m_cmbScale->setObjectName(QStringLiteral("cmbScale"));
    // Must come before lineEdit() is used below, which is null for a combo box that is not
    // editable.
    m_cmbScale->setEditable(true);
    // A typed scale such as 60% is accepted without being added to the four listed ones.
    m_cmbScale->setInsertPolicy(QComboBox::NoInsert);
    m_cmbScale->addItems({QStringLiteral("100%"), QStringLiteral("75%"), QStringLiteral("50%"),
                          QStringLiteral("25%")});
    m_cmbScale->setFixedWidth(twips::toPixels(900));
    m_cmbScale->lineEdit()->installEventFilter(this);
    // textActivated comes only from a user's choice, so the setEditText calls in cmbScale_Click do
    // not start it again.
    connect(m_cmbScale, &QComboBox::textActivated, this, [this] { cmbScale_Click(); });
    m_toolbar->addWidget(m_cmbScale);
}

// The viewport and the canvas inside it.
void frmShema::buildCanvas()
{
    m_pbWindow = new QWidget(this);
    m_pbWindow->setObjectName(QStringLiteral("pbWindow"));
    // A child widget otherwise shows its parent's background; this makes the area around a canvas
    // smaller than the viewport white too.
    m_pbWindow->setAutoFillBackground(true);
    QPalette white = m_pbWindow->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_pbWindow->setPalette(white);
    // As a child of the viewport the canvas is clipped to it, so scrolling is just moving the
    // canvas.
    m_pbShema = new DrawingSurface(Qt::white, m_pbWindow);
    m_pbShema->setObjectName(QStringLiteral("pbShema"));
    m_pbShema->installEventFilter(this);
    m_lblDrag = new QLabel(m_pbShema);
    m_lblDrag->setObjectName(QStringLiteral("lblDrag"));
    m_lblDrag->hide();
}

// The template box (element 0): hidden, Tag "0".
void frmShema::buildTemplateBox()
{
    Box box;
    box.pb = new DrawingSurface(QApplication::palette().color(QPalette::Base), m_pbShema);
    box.pb->setObjectName(QStringLiteral("pbObject0"));
    // This font is the starting point for DefineFont, and AddItem hands the fitted template font
    // on to new boxes.
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSizeF(10);
    box.pb->setFont(font);
    box.pb->hide();
    box.lbl = new QLabel(box.pb);
    box.lbl->setObjectName(QStringLiteral("lblObject0"));
    // FormLoad has not run yet, so these are the initial values from the class; InitDiagramm sets
    // the final size and places the box.
    box.rect = {0, 0, nItemWidth, nItemHeight};
    m_boxes.insert(0, box);
}

void frmShema::buildScrollBarsAndButtons()
{
    m_hScroll = new QScrollBar(Qt::Horizontal, this);
    m_hScroll->setObjectName(QStringLiteral("HScroll1"));
    m_vScroll = new QScrollBar(Qt::Vertical, this);
    m_vScroll->setObjectName(QStringLiteral("VScroll1"));
    // Both bars share one handler because it reads both values. They count in twips, with ranges
    // set by FormResize.
    connect(m_hScroll, &QScrollBar::valueChanged, this, [this] { scrollChanged(); });
    connect(m_vScroll, &QScrollBar::valueChanged, this, [this] { scrollChanged(); });

    m_btnCancel = new QPushButton(QStringLiteral("Закрыть"), this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(m_btnCancel, &QPushButton::clicked, this, &QWidget::close);
    m_btnSave = new QPushButton(QStringLiteral("Сохранить"), this);  // no action
    m_btnSave->setObjectName(QStringLiteral("btnSave"));
}

// The pop-up menus.
void frmShema::buildPopupMenus()
{
    m_mnuRelation = new QMenu(QStringLiteral("Связь"), this);
    m_mnuRelation->setObjectName(QStringLiteral("mnuRelation"));
    m_mnuObject = new QMenu(QStringLiteral("Объект"), this);
    m_mnuObject->setObjectName(QStringLiteral("mnuObject"));
    addMenuCommand(m_mnuRelation, "mnuRelProperty", QStringLiteral("Свойства связи..."),
                   &frmShema::mnuRelProperty_Click);
    addMenuCommand(m_mnuRelation, "mnuDeleteRel", QStringLiteral("Удалить связь"),
                   &frmShema::mnuDeleteRel_Click);
    m_mnuRelation->addSeparator()->setObjectName(QStringLiteral("mnuSep1"));
    addMenuCommand(m_mnuRelation, "mnuAdd", QStringLiteral("Добавить объект из схемы..."),
                   &frmShema::mnuAdd_Click);
    addMenuCommand(m_mnuRelation, "mnuAddFromComplex",
                   QStringLiteral("Добавить объект из комплекса..."),
                   &frmShema::mnuAddFromComplex_Click);
    addMenuCommand(m_mnuObject, "mnuProperty", QStringLiteral("Свойства объекта..."),
                   &frmShema::mnuProperty_Click);
    addMenuCommand(m_mnuObject, "mnuDelete", QStringLiteral("Удалить объект из диаграммы"),
                   &frmShema::mnuDelete_Click);
}

void frmShema::addMenuCommand(QMenu *menu, const char *name, const QString &text,
                              void (frmShema::*command)())
{
    QAction *action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    connect(action, &QAction::triggered, this, [this, command] {
        attemptStep([this, command] { (this->*command)(); }, showFailure());
    });
    // The name also becomes the key under which menuItem() finds the action, so names must differ
    // across both menus.
    m_menuItems.insert(QLatin1String(name), action);
}

frmShema::~frmShema() = default;

void frmShema::FormLoad()
{
    nActiveItem = 0;
    nActiveRelation = 0;
    bLabelDown = false;
    // The base for the ratio in cmbScale_Click. It and the sizes below must be set before that
    // call, because InitDiagramm multiplies them.
    nScale = 100;
    nItemWidth = 1505;
    nItemHeight = 1050;
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->geometry().size() : QSize(1024, 768);
    // The canvas is twice the primary screen in each direction, or 2048 by 1536 pixels' worth of
    // twips when no screen is reported.
    nShemaWidth = 2 * twips::fromPixels(screenSize.width());
    nShemaHeight = 2 * twips::fromPixels(screenSize.height());
    nFrameOffset = 15;
    nFrameCut = 30;
    m_cmbScale->setEditText(QStringLiteral("100%"));
    // The ratio is 100 / 100 = 1 here, so no size changes, but the call still fits the font,
    // places the controls and draws the diagram.
    cmbScale_Click();
    // Asked only after cmbScale_Click, whose drawing step may have made the boxes.
    ShowMenu(boxesExist() ? 3 : 4);
    // A relation is not selected yet.
    ShowMenu(2);
}

QAction *frmShema::toolButton(const QString &key) const
{
    return m_toolButtons.value(key);
}

QAction *frmShema::addMenuItem(int item) const
{
    return item == 1 || item == 2 ? m_addItems[item - 1] : nullptr;
}

QAction *frmShema::menuItem(const QString &name) const
{
    return m_menuItems.value(name);
}

DrawingSurface *frmShema::pbObject(qint16 k) const
{
    return m_boxes.contains(k) ? m_boxes.value(k).pb : nullptr;
}

QLabel *frmShema::lblObject(qint16 k) const
{
    return m_boxes.contains(k) ? m_boxes.value(k).lbl : nullptr;
}

QList<qint16> frmShema::boxIndices() const
{
    // QMap returns its keys sorted, which gives the ascending order callers are promised.
    QList<qint16> indices = m_boxes.keys();
    indices.removeAll(0);
    return indices;
}

diagram::Rect frmShema::boxRect(qint16 k) const
{
    // Throws where pbObject returns nullptr, because a default rectangle could pass for a real
    // position. Index 0 is accepted and gives the template.
    if (!m_boxes.contains(k))
        throw platform::AppError(platform::Error::Subscript);
    return m_boxes.value(k).rect;
}

qint16 frmShema::boxTag(qint16 k) const
{
    if (!m_boxes.contains(k))
        throw platform::AppError(platform::Error::Subscript);
    return m_boxes.value(k).tag;
}

void frmShema::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Failures are swallowed here so that no exception travels through Qt's event dispatch.
    attemptStep([this] { FormResize(); }, ignoreFailure());
}

void frmShema::FormResize()
{
    // frameGeometry includes the window frame once the window is shown; qMax keeps at least the
    // client size.
    const QSize outer = frameGeometry().size();
    const double W = twips::fromPixels(qMax(outer.width(), width()));
    const double H = twips::fromPixels(qMax(outer.height(), height()));
    m_toolbar->setGeometry(0, 0, width(), m_toolbar->sizeHint().height());
    const double T = twips::fromPixels(m_toolbar->height());
    const double buttonHeight = twips::fromPixels(m_btnCancel->sizeHint().height());
    const double buttonWidth = twips::fromPixels(qMax(m_btnCancel->sizeHint().width(), 75));

    const double viewWidth = W - 40;
    // What is left under the toolbar after the button row and its margins. It can go negative in a
    // low window, hence the clamp to 0 for the viewport.
    const double viewHeight = H - T - 640 - buttonHeight;
    m_pbWindow->setGeometry(pixelRect(30, T, viewWidth, qMax(viewHeight, 0.0)));

    const double buttonTop = viewHeight + T + 120;
    m_btnCancel->setGeometry(pixelRect(viewWidth - buttonWidth - 120, buttonTop, buttonWidth,
                                       buttonHeight));
    // Leaves a gap of 240 twips between the buttons: this one ends at viewWidth - buttonWidth -
    // 360 and "Закрыть" starts at viewWidth - buttonWidth - 120.
    m_btnSave->setGeometry(pixelRect(viewWidth - buttonWidth - buttonWidth - 360, buttonTop,
                                     buttonWidth, buttonHeight));

    const double barWidth = twips::fromPixels(m_vScroll->sizeHint().width());
    const double barHeight = twips::fromPixels(m_hScroll->sizeHint().height());
    if (nShemaHeight < viewHeight) {
        m_vScroll->hide();
    } else {
        m_vScroll->setGeometry(pixelRect(viewWidth - barWidth - 75, T, barWidth,
                                         viewHeight - barHeight));
        // At the maximum the canvas's lower edge meets the viewport's: a canvas of 10000 in a view
        // of 6000 gives 0 to 4000. If a narrower range cuts the current value, valueChanged fires
        // and scrollChanged moves the canvas along.
        m_vScroll->setRange(0, static_cast<int>(nShemaHeight - viewHeight));
        m_vScroll->setSingleStep(100);
        m_vScroll->setPageStep(static_cast<int>(viewHeight));
        m_vScroll->show();
        // The bars are siblings of the viewport and lie over its edges, so they have to stay above
        // it in the stacking order.
        m_vScroll->raise();
    }
    if (nShemaWidth < viewWidth) {
        m_hScroll->hide();
    } else {
        m_hScroll->setGeometry(pixelRect(30, T + viewHeight - barHeight, viewWidth - 90, barHeight));
        m_hScroll->setRange(0, static_cast<int>(nShemaWidth - viewWidth));
        m_hScroll->setSingleStep(100);
        m_hScroll->setPageStep(static_cast<int>(viewWidth));
        m_hScroll->show();
        m_hScroll->raise();
    }
}

void frmShema::scrollChanged()
{
    // The canvas moves against the bars: a value of 4000 puts its origin 4000 twips above or to
    // the left of the viewport's.
    m_pbShema->move(-twips::toPixels(m_hScroll->value()), -twips::toPixels(m_vScroll->value()));
}

void frmShema::cmbScale_Click()
{
    const QString text = m_cmbScale->currentText().trimmed();
    if (text.isEmpty())
        return;
    const double value = diagram::ScaleValue(text);
    // A scale outside 25 to 100 is dropped and the box shows the current one again; nothing is
    // redrawn.
    if (value < 25 || value > 100) {
        m_cmbScale->setEditText(diagram::ScaleText(nScale));
        return;
    }
    m_cmbScale->setEditText(diagram::ScaleText(value));
    // The ratio is relative to the previous scale, so it must be taken before nScale changes.
    // Going from 100 to 50 gives 0.5, and from 50 to 75 gives 1.5, which turns an item width of
    // 752.5 into 1128.75, that is 75 % of 1505.
    nScaleRatio = value / nScale;
    nScale = value;
    attemptStep([this] { InitDiagramm(); }, ignoreFailure());
    attemptStep(
        [this] {
            // InitDiagramm has already redrawn existing boxes, so only the relations remain; with
            // no boxes, as at first load, the whole diagram is drawn.
            if (boxesExist())
                DrawObjectsRelations();
            else
                DrawDiagramm();
        },
        ignoreFailure());
}

void frmShema::placeBox(Box &box)
{
    // Only the widget gets whole pixels. box.rect keeps the exact twips, so repeated scale changes
    // do not pile up pixel rounding.
    box.pb->setGeometry(pixelRect(box.rect.left, box.rect.top, box.rect.width, box.rect.height));
    sizeLabel(box);
}

void frmShema::sizeLabel(Box &box)
{
    // The label reaches the box's right and lower edges, leaving the strip
    // along its left and top edges for box drags.
    box.lbl->setGeometry(pixelRect(kLabelOffset, kLabelOffset, box.rect.width - kLabelOffset,
                                   box.rect.height - kLabelOffset));
}

void frmShema::InitDiagramm()
{
    // Everything below is multiplied in place, so each scale change may run this once only; a
    // second run with the same ratio would scale twice.
    const double r = nScaleRatio;
    nShemaWidth *= r;
    nShemaHeight *= r;
    m_pbShema->Cls();
    m_pbShema->setGeometry(0, 0, twips::toPixels(nShemaWidth), twips::toPixels(nShemaHeight));
    {
        // The canvas already stands at 0, 0. Without the blockers, resetting the first bar would
        // move it to the second bar's old offset for a moment.
        const QSignalBlocker blockH(m_hScroll), blockV(m_vScroll);
        m_hScroll->setValue(0);
        m_vScroll->setValue(0);
    }

    nItemWidth *= r;
    nItemHeight *= r;
    // A reference into the map, so DefineFont sees the new height. The template must already
    // exist, because operator[] would otherwise insert a box with null pointers.
    Box &templateBox = m_boxes[0];
    templateBox.rect.width = nItemWidth;
    templateBox.rect.height = nItemHeight;
    placeBox(templateBox);
    // Fitted once on the template and then applied to the other boxes, which all have its size.
    nFontSize = DefineFont(templateBox.pb);

    for (auto it = m_boxes.begin(); it != m_boxes.end(); ++it) {
        if (it.key() == 0)
            continue;
        Box &box = it.value();
        box.pb->Cls();
        box.rect.width = nItemWidth;
        box.rect.height = nItemHeight;
        box.rect.left *= r;
        box.rect.top *= r;
        QFont font = box.pb->font();
        font.setPointSizeF(nFontSize);
        box.pb->setFont(font);
        placeBox(box);
        redrawBox(it.key());
    }

    // The next free slot is also held at the current scale and has to follow it.
    nNextLeft *= r;
    nNextTop *= r;
    // The objects keep their positions at 100 %: only the drawing is scaled.
    FormResize();
}

double frmShema::DefineFont(DrawingSurface *picture)
{
    double height = twips::fromPixels(picture->height());
    // Prefers the exact twips height of the box over the widget's height, which was rounded to
    // pixels. A surface that belongs to no box keeps the widget's height.
    for (const Box &box : m_boxes) {
        if (box.pb == picture)
            height = box.rect.height;
    }
    // One text line takes a fifth of the box: 210 twips for a height of 1050, 105 at 50 %.
    const double target = 0.2 * height;
    QFont font = picture->font();
    double size = font.pointSizeF() > 0 ? font.pointSizeF() : 10;
    auto apply = [&] {
        font.setPointSizeF(size);
        picture->setFont(font);
        return picture->TextHeight(QStringLiteral("A"));
    };
    double h = apply();
    // Bounded so that a font that stops growing or shrinking cannot hang the scale.
    if (h < target) {
        // Growing stops at the first half-point step that reaches the target, shrinking at the
        // first that no longer exceeds it, so the result can depend on the starting size.
        while (h < target && size < 400) {
            size += 0.5;
            h = apply();
        }
    } else if (h > target) {
        while (h > target && size > 1) {
            size -= 0.5;
            h = apply();
        }
    }
    return size;
}

void frmShema::SavePosition(qint16 nIndex, double nLeft, double nTop)
{
    // Index 0 stands for no object. nIndex is the object's index in the schema, not the box's
    // control index.
    if (nIndex == 0)
        return;
    // A position drawn at the current scale is kept at 100 %.
    cIObject &object = state::schema().object(nIndex);
    // At 50 % a box drawn at 1500 is stored as 3000.
    object.setLeft(static_cast<float>(nLeft / zoom()));
    object.setTop(static_cast<float>(nTop / zoom()));
}

qint16 frmShema::ControlIndex(qint16 nIndex) const
{
    // Searches by tag, turning an object index into a control index. The result 0 means there is
    // no box, and is also what index 0 gives, since the template's tag is 0.
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it) {
        if (it.value().tag == nIndex)
            return it.key();
    }
    return 0;
}

void frmShema::AddItem(qint16 &nIndex)
{
    cIObject &object = state::schema().object(nIndex);
    // Checked before any widget is made, so the exception leaves neither a half-built box nor a
    // changed object behind.
    const std::optional<qint16> free = FreeControlIndex(m_boxes);
    if (!free)
        throw platform::AppError::application(1, QStringLiteral("frmShema"),
                                              QStringLiteral("Too many boxes"));
    const qint16 k = *free;
    const Box &templateBox = m_boxes.value(0);

    // The free-slot gaps are those of 100 %, drawn at the current scale.
    const double r = zoom();
    const diagram::Rect previous = k > 1 ? m_boxes.value(k - 1).rect : diagram::Rect();
    diagram::NextSlot(k, previous, nShemaWidth, nShemaHeight, r, nNextLeft, nNextTop);

    Box box;
    box.pb = new DrawingSurface(QApplication::palette().color(QPalette::Base), m_pbShema);
    box.pb->setObjectName(QStringLiteral("pbObject%1").arg(k));
    box.pb->setFont(templateBox.pb->font());
    box.pb->hide();
    box.pb->installEventFilter(this);
    box.lbl = new QLabel(box.pb);
    box.lbl->setObjectName(QStringLiteral("lblObject%1").arg(k));
    // Lets what is drawn on the box surface show through the label that covers most of it.
    box.lbl->setAttribute(Qt::WA_TranslucentBackground);
    // Box and label are both watched, since the label covers most of the box and would otherwise
    // take its mouse events.
    box.lbl->installEventFilter(this);
    box.rect.width = templateBox.rect.width;
    box.rect.height = templateBox.rect.height;
    // A stored 0 counts as "no position yet", separately for left and top. At 50 % a stored left
    // of 3000 is drawn at 1500, and a 0 takes the free slot.
    box.rect.left = object.Left() != 0 ? object.Left() * r : nNextLeft;
    box.rect.top = object.Top() != 0 ? object.Top() * r : nNextTop;
    box.tag = nIndex;
    placeBox(box);
    // The map stores a copy, so the rectangle and tag must be complete by now; the calls below
    // look the box up by k.
    m_boxes.insert(k, box);

    object.setInDiagramma(true);
    // Writing back at 100 % also records a slot chosen just now, so the object has its own
    // position from here on.
    object.setLeft(static_cast<float>(box.rect.left / r));
    object.setTop(static_cast<float>(box.rect.top / r));

    if (nActiveItem == k)
        redrawBox(k);
    ActivateObject(k);
    box.pb->show();
    box.lbl->show();
}

void frmShema::RedrawFromSchema()
{
    for (auto it = m_boxes.begin(); it != m_boxes.end();) {
        // The template survives because AddItem takes size and font from it and InitDiagramm
        // rescales it.
        if (it.key() == 0) {
            ++it;
            continue;
        }
        // The label is a child of the surface and must go first: deleting the surface would delete
        // it too, and this pointer would then be freed twice.
        delete it.value().lbl;
        delete it.value().pb;
        it = m_boxes.erase(it);
    }
    // A drag or selection in progress refers to boxes and indices that are gone, so it is dropped
    // before anything is drawn.
    m_drag = Drag::None;
    bLabelDown = false;
    nActiveItem = 0;
    nActiveRelation = 0;
    DrawDiagramm();
    ShowMenu(boxesExist() ? 3 : 4);
    ShowMenu(2);
}

void frmShema::schemaReplaced()
{
    // For a window made by showDiagram, closing also destroys it, so the next showDiagram builds
    // its boxes from the new schema.
    if (s_instance)
        s_instance->close();
}
