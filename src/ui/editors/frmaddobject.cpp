/*
 * Fills a tree with the items of one group and hands the clicked item back to the opener. Choosing
 * a group runs cmbClass_Click, which locks the list and calls FillItemsTree; that makes the root
 * node and runs the one loader fitting the group, and the loaders hang their items on the root
 * through addNode. A click on a node copies its caption, tag and key into the pick, and OK turns
 * the pick into the result that open returns. The node map, the group of the tree and the pick
 * belong together and are renewed together at each fill. Queries go to the current destination
 * connection, which must be open.
 */
#include "ui/editors/frmaddobject.h"

#include "platform/apperror.h"
#include "platform/busy.h"
#include "platform/connection.h"
#include "platform/errortext.h"
#include "platform/failurepolicy.h"
#include "platform/odbcconnection.h"
#include "platform/prompt.h"
#include "platform/recordset.h"
#include "platform/variantvalue.h"
#include "schema/decl.h"
#include "schema/destitem.h"
#include "schema/destkind.h"
#include "schema/objects.h"
#include "ui/main/diagramdialogs.h"
#include "ui/main/twips.h"
#include "ui/widgetlook.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <functional>

using platform::attemptStep;
using platform::ignoreFailure;
using platform::MsgBox;

namespace {

// Root node keys. The first three are also the parent code with which LoadDictionList asks for the
// top level of a catalogue; the others serve only as keys in the tree.
const QString kRootKadr = QStringLiteral("CATALOG_DICTION_KADR");
const QString kRootSalary = QStringLiteral("CATALOG_DICT_SALARY");
const QString kRootSmeta = QStringLiteral("SMETA");
const QString kRootOrders = QStringLiteral("CATALOG_DOCUMENTS_KADRY");
const QString kRootFaceMap = QStringLiteral("LK_FORM");
const QString kRootAccounts = QStringLiteral("ACCOUNTS");

// Only tables whose names begin with ITEM. "Order by 2" sorts by the second column, the name,
// which is also the one column addTables reads.
const QString kOrderTables = QStringLiteral(
    "Select id,name from sysobjects where xtype = 'U' And Left(name,4) = 'ITEM' Order by 2");
const QString kAllTables =
    QStringLiteral("Select id,name from sysobjects where xtype = 'U' Order by 2");

// Outer size of the working window and the tree height, in twips.
constexpr double kWidth = 6135;
constexpr double kHeight = 7560;
constexpr double kTreeHeight = 5560;

// Each node carries its key and its tag as item data, so that a click can be turned into a pick
// from the node alone.
constexpr int kKeyRole = Qt::UserRole;
constexpr int kTagRole = Qt::UserRole + 1;

// A QPointer turns null when the dialog is deleted, so instance() then builds a new one instead of
// using a dead pointer.
QPointer<frmAddObject> s_instance;

// Looked up again for each query, so a destination connected since the last fill is the one used.
// The reference lasts only as long as the shared state holds that connection: use it at once and
// don't store it.
platform::Connection &destination()
{
    const std::shared_ptr<platform::Connection> cnn = state::connections().cnnDest;
    if (!cnn || !cnn->isOpen())
        throw platform::AppError(platform::Error::ConnectionClosed, QStringLiteral("Connection"));
    return *cnn;
}

// A list procedure of the server part run as statement text, its argument bound.
std::unique_ptr<platform::Recordset> openProcedure(const QString &procedure,
                                                   const QVariantList &arguments)
{
    platform::Connection &cnn = destination();
    // The dialect writes the call for the given number of arguments; the values travel separately
    // to openRecordset and are not pasted into the text.
    const QString sql = platform::dialectOf(&cnn).procedureStatement(
        procedure, static_cast<int>(arguments.size()));
    return cnn.openRecordset(sql, arguments);
}

}  // namespace

// Clears the result of the previous run first, so that closing the window by any way other than OK
// gives back nothing. The pick and the tree are left as they were.
std::optional<frmAddObject::Result> frmAddObject::open(QWidget *owner)
{
    frmAddObject *chooser = frmAddObject::instance();
    chooser->m_result.reset();
    // The chooser outlives its openers, so it is kept apart from them and only
    // stacked over the opener's window.
    chooser->winId();
    // windowHandle() is null until the native window exists, which is why winId() is called before
    // this. An opener without a native window is passed over, and the chooser then runs without a
    // transient parent.
    if (owner && owner->window()->windowHandle())
        chooser->windowHandle()->setTransientParent(owner->window()->windowHandle());
    chooser->exec();
    // The link is undone after the run, since the opener's window may be gone by the next opening.
    if (chooser->windowHandle())
        chooser->windowHandle()->setTransientParent(nullptr);
    return chooser->m_result;
}

void InstallAddObjectDialog()
{
    diagramDialogs().showAddObject = &frmAddObject::open;
}

frmAddObject *frmAddObject::instance()
{
    if (!s_instance)
        s_instance = new frmAddObject;
    return s_instance;
}

// Deleting null does nothing, so a call without an instance is harmless. The QPointer clears
// itself, and the next instance() starts with an empty tree and no pick.
void frmAddObject::releaseInstance()
{
    delete s_instance.data();
}

frmAddObject::frmAddObject(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAddObject"));
    setWindowTitle(QStringLiteral("Добавление объекта комплекса Телнира"));
    setWindowModality(Qt::ApplicationModal);

    auto *label = new QLabel(QStringLiteral("Группа:"), this);
    m_cmbClass = new QComboBox(this);
    m_cmbClass->setObjectName(QStringLiteral("cmbClass"));
    m_cmbClass->setEditable(false);
    label->setBuddy(m_cmbClass);

    m_tvTree = new QTreeWidget(this);
    m_tvTree->setObjectName(QStringLiteral("tvTree"));
    m_tvTree->setHeaderHidden(true);
    m_tvTree->setColumnCount(1);
    m_tvTree->setSelectionMode(QAbstractItemView::SingleSelection);

    // In place of the search animation: a busy bar shown while a tree loads.
    m_animation = new QProgressBar(this);
    m_animation->setObjectName(QStringLiteral("Animation1"));
    // Equal minimum and maximum make Qt draw a busy indicator without a percentage; the number of
    // rows is not known beforehand.
    m_animation->setRange(0, 0);
    m_animation->setTextVisible(false);
    m_animation->hide();

    m_btnOK = new QPushButton(QStringLiteral("OK"), this);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    m_btnOK->setDefault(true);
    m_btnOK->setAutoDefault(true);
    m_btnCancel = new QPushButton(QStringLiteral("Закрыть"), this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_btnCancel->setAutoDefault(false);

    // activated comes only from the operator's choice, so FillGroups can set the index without
    // loading a tree. It also comes when the same group is chosen again, which reloads that tree.
    connect(m_cmbClass, &QComboBox::activated, this, [this] { cmbClass_Click(); });
    // Selection is followed rather than the mouse, so moving with the keys picks an item too. An
    // emptied selection is ignored here; dropping the pick is the job of forgetPick.
    connect(m_tvTree, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem *> selected = m_tvTree->selectedItems();
        if (!selected.isEmpty())
            tvTree_NodeClick(selected.first());
    });
    connect(m_btnOK, &QPushButton::clicked, this, &frmAddObject::btnOK_Click);
    connect(m_btnCancel, &QPushButton::clicked, this, &frmAddObject::btnCancel_Click);

    auto *groupRow = new QHBoxLayout;
    groupRow->addWidget(label);
    groupRow->addWidget(m_cmbClass, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_animation, 1);
    buttons->addStretch();
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(groupRow);
    layout->addWidget(m_tvTree, 1);
    layout->addLayout(buttons);

    // First showing: the layout size, centred.
    m_tvTree->setMinimumHeight(120);
    // Wide enough for the whole title in the title bar.
    resize(std::max(sizeHint().width(), titleBarWidth(windowTitle())), sizeHint().height());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    FillGroups();
    m_name.clear();
    m_link = 0;
}

void frmAddObject::FillGroups()
{
    try {
        for (const QString &group :
             {ObjectGroup::Brastin, ObjectGroup::Kalvor, ObjectGroup::Zentra, ObjectGroup::Staff,
              ObjectGroup::Orders, ObjectGroup::SqlTables, ObjectGroup::Postings})
            m_cmbClass->addItem(group);
        // Adding the first entry to an empty combo box selects it. Back to -1, so that no group
        // looks chosen while the tree is still empty.
        m_cmbClass->setCurrentIndex(-1);
    } catch (...) {
        // The list keeps the groups added so far.
    }
}

// The flag is needed besides the disabled list: ShowAnimation runs the message loop in the middle
// of a fill, and a second call arriving there would clear the tree under the loader at work.
void frmAddObject::cmbClass_Click()
{
    // The message loop runs while a tree loads: the group list is locked till it ends.
    if (m_cmbClass->currentIndex() < 0 || m_loading)
        return;
    m_loading = true;
    m_cmbClass->setEnabled(false);
    FillItemsTree();
    m_cmbClass->setEnabled(true);
    m_loading = false;
    // Lets the pending layout and paint events through before the window takes its working size.
    QCoreApplication::processEvents();
    ArrangeControls();
}

void frmAddObject::FillItemsTree()
{
    FillItemsTree(m_cmbClass->currentText());
}

// Builds the tree in separate steps: bar on, root, children, expansion, bar off. As each step is
// guarded by itself, a loader that fails halfway leaves the nodes it has added and the bar is
// still hidden.
void frmAddObject::FillItemsTree(const QString &group)
{
    // Clearing the tree deletes its items, so the map of pointers to them has to be emptied along
    // with it.
    m_tvTree->clear();
    m_nodes.clear();
    m_treeGroup = group;
    // The pick belongs to the old tree: a new group is never bound to it.
    forgetPick();

    // The wait pointer while the tree loads, back however the loading ends.
    platform::BusyScope hourglass;
    // Each step that fails is passed over; the next one runs.
    attemptStep([this] { ShowAnimation(QStringLiteral("start")); }, ignoreFailure());

    // Without a fixed key the root is keyed by the group caption itself. The loaders below capture
    // rootKey by value, so a branch must set the key before it makes its lambda, or the children
    // would look for a parent that isn't there.
    QString rootKey = group;
    bool expand = false;
    std::function<void()> children;
    const DestKind kind = destKind(group);
    if (isDictionaryKind(kind)) {
        rootKey = kind == DestKind::BrastinDictionaries  ? kRootKadr
                  : kind == DestKind::KalvorDictionaries ? kRootSalary
                                                         : kRootSmeta;
        expand = true;
        children = [this, rootKey] { LoadDictionList(rootKey); };
    } else if (kind == DestKind::Staff) {
        children = [this, rootKey] { StaffObject(rootKey); };
    } else if (kind == DestKind::Orders) {
        rootKey = kRootOrders;
        expand = true;
        children = [this, rootKey] { ItemTables(rootKey); };
    } else if (kind == DestKind::SqlTables) {
        children = [this, rootKey] { SQLServerTables(rootKey); };
    } else if (kind == DestKind::Postings) {
        children = [this, rootKey] { GProvObject(rootKey); };
    } else if (kind == DestKind::FaceMap) {
        rootKey = kRootFaceMap;
        expand = true;
        children = [this, rootKey] { FaceMapObjects(rootKey); };
    } else if (kind == DestKind::Accounts) {
        rootKey = kRootAccounts;
        children = [this, rootKey] { AccountsObject(rootKey); };
    } else if (kind == DestKind::PayrollTables) {
        children = [this, rootKey] { ZSumTazObject(rootKey); };
    } else if (kind == DestKind::Rest) {
        children = [this, rootKey] { RestObject(rootKey); };
    }

    // The root must exist before the children run, because addNode looks it up by key. Its tag is
    // empty. A group no branch knows ends up with this root alone.
    attemptStep([&] { addNode(QString(), rootKey, group, QVariant()); }, ignoreFailure());
    if (children)
        attemptStep(children, ignoreFailure());
    if (expand)
        attemptStep(
            [&] {
                if (QTreeWidgetItem *root = m_nodes.value(rootKey))
                    root->setExpanded(true);
            },
            ignoreFailure());

    attemptStep([this] { ShowAnimation(QStringLiteral("stop")); }, ignoreFailure());
}

// Both checks come before the item is made, so a call that throws leaves tree and map unchanged. A
// node with an empty key is shown but not entered in the map: several may exist, and none can be
// found as a parent.
QTreeWidgetItem *frmAddObject::addNode(const QString &parent, const QString &key,
                                       const QString &text, const QVariant &tag)
{
    if (!key.isEmpty() && m_nodes.contains(key))
        throw platform::AppError(platform::Error::KeyNotUnique, QStringLiteral("TreeView"));
    QTreeWidgetItem *node = nullptr;
    if (parent.isEmpty()) {
        node = new QTreeWidgetItem(m_tvTree);
    } else {
        QTreeWidgetItem *above = m_nodes.value(parent);
        if (!above)
            throw platform::AppError(platform::Error::ElementNotFound, QStringLiteral("TreeView"));
        node = new QTreeWidgetItem(above);
    }
    node->setText(0, text);
    node->setData(0, kKeyRole, key);
    node->setData(0, kTagRole, tag);
    if (!key.isEmpty())
        m_nodes.insert(key, node);
    return node;
}

QString frmAddObject::nodeKey(const QTreeWidgetItem *node)
{
    return node ? node->data(0, kKeyRole).toString() : QString();
}

QVariant frmAddObject::nodeTag(const QTreeWidgetItem *node)
{
    return node ? node->data(0, kTagRole) : QVariant();
}

// Loads one level and then, for each row with a code, the level below it, depth first. Keys are
// unique over the whole tree, and this also ends a loop in the data: with A holding B and B
// holding A, the second A makes addNode throw, the exception leaves every level, and FillItemsTree
// keeps what was added.
void frmAddObject::LoadDictionList(const QString &strParent)
{
    // A failure here ends this level and every level above it.
    std::unique_ptr<platform::Recordset> rows =
        openProcedure(QStringLiteral("os_SelectDictionList"), {strParent});
    // The rows of this level are read before going down, so that only one
    // statement is open at a time on the connection.
    struct Row {
        QString code;
        QString name;
        QVariant link;
    };
    QList<Row> level;
    for (; !rows->eof(); rows->moveNext())
        level.append({platform::toText(rows->value(QStringLiteral("CODE"))),
                      platform::toText(rows->value(QStringLiteral("NAME"))),
                      rows->value(QStringLiteral("LINK"))});
    // Closed and released before the recursion, which opens the next statement on the same
    // connection.
    rows->close();
    rows.reset();
    for (const Row &row : level) {
        addNode(strParent, row.code, row.name, row.link);
        // An item without a code has no children to look up (and a look-up by
        // the empty code would go round for ever).
        if (!row.code.isEmpty())
            LoadDictionList(row.code);
    }
}

void frmAddObject::ItemTables(const QString &strParent)
{
    addTables(strParent, kOrderTables);
}

// Reports its own failure in a message, whereas ItemTables lets it go to the guarded step in
// FillItemsTree, which passes over it silently.
void frmAddObject::SQLServerTables(const QString &strParent)
{
    try {
        addTables(strParent, kAllTables);
    } catch (const std::exception &error) {
        MsgBox(platform::errorText(error));
    }
}

void frmAddObject::addTables(const QString &strParent, const QString &sql)
{
    std::unique_ptr<platform::Recordset> rows = destination().openRecordset(sql);
    for (; !rows->eof(); rows->moveNext()) {
        const QString table = platform::toText(rows->value(QStringLiteral("name")));
        // The table name is both key and caption. The tag is 2 for each table; it becomes the link
        // of the pick, and being other than 0 it lets OK accept the table.
        addNode(strParent, table, table, 2);
    }
    rows->close();
}

void frmAddObject::FaceMapObjects(const QString &strParent)
{
    try {
        std::unique_ptr<platform::Recordset> rows =
            openProcedure(QStringLiteral("os_FaceMapObjects"), {});
        // PRIZNAK becomes the tag and so the link of the pick; a row where it is 0 is shown but OK
        // does not take it.
        for (; !rows->eof(); rows->moveNext())
            addNode(strParent, platform::toText(rows->value(QStringLiteral("CODE"))),
                    platform::toText(rows->value(QStringLiteral("NAME"))),
                    platform::toInt32(rows->value(QStringLiteral("PRIZNAK"))));
        rows->close();
    } catch (const std::exception &error) {
        MsgBox(QStringLiteral("Сбой в ф-ции FaceMapObjects(): ") + platform::errorText(error),
               platform::PromptButtons::Ok, platform::PromptIcon::Critical,
               QStringLiteral("Внимание"));
    }
}

// A fixed node, no query needed. Its tag must stay other than 0, or btnOK_Click would treat the
// item as no pick.
void frmAddObject::StaffObject(const QString &strParent)
{
    addNode(strParent, QStringLiteral("STAFF_DATA"), QStringLiteral("Штатное расписание"),
            676767);
}

// The captions are the keys here, so changing a caption also changes the code given back in
// Result.
void frmAddObject::AccountsObject(const QString &strParent)
{
    addNode(strParent, QStringLiteral("Субсчета"), QStringLiteral("Субсчета"), 1);
    addNode(strParent, QStringLiteral("Аналитические признаки"),
            QStringLiteral("Аналитические признаки"), 2);
}

void frmAddObject::ZSumTazObject(const QString &strParent)
{
    for (const char *table : {"PAYS", "PAYS_EMPL", "CALCULATE_JURNAL"})
        addNode(strParent, QLatin1String(table), QLatin1String(table), 2);
}

void frmAddObject::GProvObject(const QString &strParent)
{
    addNode(strParent, QStringLiteral("G_PROV"), QStringLiteral("Операции по бухгалтерскому учету"),
            1);
}

void frmAddObject::RestObject(const QString &strParent)
{
    for (const QString &kind :
         {QStringLiteral("Синтетические остатки"), QStringLiteral("Аналитические остатки")})
        addNode(strParent, kind, kind, 1);
}

// The tag is converted first, before any field is written: if the conversion throws, the earlier
// pick stays whole and is not mixed with the new name.
void frmAddObject::tvTree_NodeClick(QTreeWidgetItem *node)
{
    if (!node)
        return;
    try {
        const qint32 link = platform::toInt32(nodeTag(node));
        m_name = node->text(0);
        m_link = link;
        m_key = nodeKey(node);
        // Taken from the tree, not from cmbClass, since FillItemsTree also accepts captions that
        // the list doesn't hold.
        m_group = m_treeGroup;
    } catch (...) {
        // The earlier pick stays.
    }
}

void frmAddObject::forgetPick()
{
    m_name.clear();
    m_link = 0;
    m_key.clear();
    m_group.clear();
}

// With link 0 nothing happens and the dialog stays open. Otherwise the pick is copied, so it is
// still there at the next opening, and done() ends the exec() in open.
void frmAddObject::btnOK_Click()
{
    if (m_link == 0)
        return;
    m_result = Result{m_name, m_link, m_key, m_group};
    hide();
    done(QDialog::Accepted);
}

// Only the result is dropped; the pick stays, and OK at the next opening would give back the same
// item.
void frmAddObject::btnCancel_Click()
{
    m_result.reset();
    hide();
    done(QDialog::Rejected);
}

void frmAddObject::ShowAnimation(const QString &strMode)
{
    if (strMode == QStringLiteral("start"))
        m_animation->show();
    else if (strMode == QStringLiteral("stop"))
        m_animation->hide();
    // The queries that follow block the message loop, so the bar has to be painted now. This is
    // also where events can reach the dialog during a fill.
    QCoreApplication::processEvents();
}

// With 1440 twips to the inch and 96 pixels to the inch, 6135 by 7560 twips come to 409 by 504
// pixels. On a screen 1920 wide starting at 0 the left edge is then (1920 - 409) / 2 = 755.
void frmAddObject::ArrangeControls()
{
    m_tvTree->setMinimumHeight(twips::toPixels(kTreeHeight));
    const int width = twips::toPixels(kWidth);
    const int height = twips::toPixels(kHeight);
    resize(width, height);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2);
    }
}
