// frmAddObject: the chooser of one destination item. The operator picks a group
// (a dictionary catalogue, the staff schedule, personnel orders, destination
// tables, postings), the chooser fills a tree with the group's items read from
// the destination or fixed, and OK gives back the clicked item. The caller
// binds it: the object editor to its object (frmProp::BindDestItem), the
// diagram as a new "External" object (frmShema::AddExternalObject).
// One instance lives for the program run; OK and Close only hide it, so the
// group, the tree and the pick are there again at the next opening.
#pragma once

#include <QDialog>
#include <QHash>
#include <QString>
#include <optional>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// Lets the diagram open the chooser (diagramDialogs().showAddObject).
void InstallAddObjectDialog();

class frmAddObject final : public QDialog {
    Q_OBJECT
public:
    // The destination item picked: its name, LINK, code (node key) and group.
    struct Result {
        QString name;
        qint32 link = 0;
        QString code;
        QString group;
    };

    // Runs the program's chooser modally over owner; the item picked by OK.
    static std::optional<Result> open(QWidget *owner);
    // The program's one chooser, created on first use.
    static frmAddObject *instance();
    // Deletes the one chooser (tests; the program keeps it to the end).
    static void releaseInstance();

    explicit frmAddObject(QWidget *parent = nullptr);

    // Children of the node strParent, one routine per group.
    void FaceMapObjects(const QString &strParent);
    void StaffObject(const QString &strParent);
    void AccountsObject(const QString &strParent);
    void ZSumTazObject(const QString &strParent);
    void GProvObject(const QString &strParent);
    void RestObject(const QString &strParent);
    void SQLServerTables(const QString &strParent);

    // The tree of the group now shown in cmbClass (group captions outside the
    // list, such as the individuals, are accepted too).
    void FillItemsTree(const QString &group);
    void FillItemsTree();

    // Event handlers.
    void cmbClass_Click();
    void tvTree_NodeClick(QTreeWidgetItem *node);
    void btnOK_Click();
    void btnCancel_Click();

    // The picked item; LINK 0 is no pick.
    QString pickedName() const { return m_name; }
    qint32 pickedLink() const { return m_link; }
    QString pickedKey() const { return m_key; }
    QString pickedGroup() const { return m_group; }
    // What the last OK gave back; none after Close.
    const std::optional<Result> &chosen() const { return m_result; }

    // The node whose key is key; nullptr when none.
    QTreeWidgetItem *node(const QString &key) const { return m_nodes.value(key); }
    static QString nodeKey(const QTreeWidgetItem *node);
    static QVariant nodeTag(const QTreeWidgetItem *node);

    QComboBox *cmbClass() const { return m_cmbClass; }
    QTreeWidget *tvTree() const { return m_tvTree; }
    QProgressBar *Animation1() const { return m_animation; }
    QPushButton *btnOK() const { return m_btnOK; }
    QPushButton *btnCancel() const { return m_btnCancel; }

private:
    void FillGroups();
    void LoadDictionList(const QString &strParent);
    void ItemTables(const QString &strParent);
    void ShowAnimation(const QString &strMode);
    void ArrangeControls();

    // A node under parent (the root when parent is empty and no root exists);
    // a key already in the tree throws, as the loading then stops there.
    QTreeWidgetItem *addNode(const QString &parent, const QString &key, const QString &text,
                             const QVariant &tag);
    void addTables(const QString &strParent, const QString &sql);
    void forgetPick();

    QComboBox *m_cmbClass = nullptr;
    QTreeWidget *m_tvTree = nullptr;
    QProgressBar *m_animation = nullptr;
    QPushButton *m_btnOK = nullptr;
    QPushButton *m_btnCancel = nullptr;
    QHash<QString, QTreeWidgetItem *> m_nodes;

    bool m_loading = false;
    // The group the tree was built for.
    QString m_treeGroup;
    // The pick.
    QString m_name;
    qint32 m_link = 0;
    QString m_key;
    QString m_group;
    std::optional<Result> m_result;
};
