// frmAddItem: the list dialog, used for three choices chosen by its mode.
//   1  schema objects not yet on the diagram; "Добавить" puts the chosen one
//      on the diagram at once and the dialog stays open;
//   2  the schemas of the schema file open on cnnShema; "Открыть" gives back
//      the chosen SHEMA_ID; "&Удалить" deletes a schema from the file;
//   3  the foreign-key fields of an object; "Выбрать" gives back the chosen
//      field number.
#pragma once

#include "schema/shemaports.h"

#include <QDialog>
#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QPushButton;

class frmAddItem final : public QDialog {
    Q_OBJECT
public:
    // Puts schema object nIndex on the open diagram (the diagram's AddItem).
    using DiagramAdder = std::function<void(qint16 &nIndex)>;

    struct Input {
        qint16 mode = 1;
        qint16 object = 0;  // mode 3: the object whose foreign keys are listed
    };

    // The program-wide instance, created on first use as a child of owner.
    static frmAddItem &instance(QWidget *owner);
    // Fills the instance for input and shows it modally; the SHEMA_ID (mode 2)
    // or field number (mode 3) chosen, none without a choice and in mode 1.
    static std::optional<qint32> open(QWidget *owner, const Input &input);
    // The diagram installs its AddItem here; without one mode 1 adds nothing.
    static void setDiagramAdder(DiagramAdder adder);

    explicit frmAddItem(QWidget *parent = nullptr);

    // Opening: fills the list for input.
    void FormLoad(const Input &input);
    // Fills the list again for the input it has.
    void FormLoad();
    // The number chosen since the last opening.
    const std::optional<qint32> &chosen() const { return m_result; }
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
    Input m_input;
    std::optional<qint32> m_result;
};

// SchemaChooserPort of the open command: frmAddItem in mode 2.
class AddItemSchemaChooser final : public SchemaChooserPort {
public:
    explicit AddItemSchemaChooser(QWidget *owner) : m_owner(owner) {}
    qint32 chooseSchema() override;

private:
    QWidget *m_owner;
};
