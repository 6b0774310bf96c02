// frmAddItem: the list dialog, used for three choices chosen by nAddItemMode.
//   1  schema objects not yet on the diagram; "Добавить" puts the chosen one
//      on the diagram at once and the dialog stays open;
//   2  the schemas of the schema file open on cnnShema; "Открыть" leaves the
//      chosen SHEMA_ID in lngAddItemValue (0 without a choice); "&Удалить"
//      deletes a schema from the file;
//   3  the foreign-key fields of object lngAddItemValue; "Выбрать" leaves the
//      chosen field number in lngAddItemValue (0 without a choice).
#pragma once

#include "schema/shemaports.h"

#include <QDialog>
#include <functional>

class QLabel;
class QListWidget;
class QPushButton;

class frmAddItem final : public QDialog {
    Q_OBJECT
public:
    // Puts schema object nIndex on the open diagram (the diagram's AddItem).
    using DiagramAdder = std::function<void(qint16 &nIndex)>;

    // The program-wide instance, created on first use as a child of owner.
    static frmAddItem &instance(QWidget *owner);
    // Fills the instance for nAddItemMode and shows it modally.
    static void showModal(QWidget *owner);
    // The diagram installs its AddItem here; without one mode 1 adds nothing.
    static void setDiagramAdder(DiagramAdder adder);

    explicit frmAddItem(QWidget *parent = nullptr);

    // Opening: fills the list for nAddItemMode.
    void FormLoad();
    void LoadShemasList();
    void LoadFKeys(qint16 nIndex);

    // Handlers.
    void btnAdd_Click();
    void btnCancel_Click();
    void btnRemove_Click();
    void List1_DblClick();

    QLabel *lblInfo() const { return m_lblInfo; }
    QListWidget *List1() const { return m_list; }
    QPushButton *btnAdd() const { return m_btnAdd; }
    QPushButton *btnCancel() const { return m_btnCancel; }
    QPushButton *btnRemove() const { return m_btnRemove; }

private:
    void LoadObjectsList();
    // The selected row's number (item data); false when no row is selected.
    bool selectedNumber(qint32 &number) const;

    QLabel *m_lblInfo;
    QListWidget *m_list;
    QPushButton *m_btnAdd;
    QPushButton *m_btnCancel;
    QPushButton *m_btnRemove;
};

// ShemaChooserPort of the open command: frmAddItem in mode 2.
class AddItemShemaChooser final : public ShemaChooserPort {
public:
    explicit AddItemShemaChooser(QWidget *owner) : m_owner(owner) {}
    qint32 chooseShema() override;

private:
    QWidget *m_owner;
};
