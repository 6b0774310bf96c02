// What saving and loading a schema reach outside the model: the main window's
// common file dialog (cmnDlg), the schema chooser (frmAddItem in mode 2), a
// list of schemas (cmbShemaList or the chooser's list), and the few steps of
// loading that belong to the engine and the note windows. The windows and the
// engine implement these; tests use fakes. Until one is installed, a null
// chooser (closed without a choice) and null hooks (no connection) are used.
#pragma once

#include <QString>

// The common file dialog, as the open and save commands use it.
class CommonDialogPort {
public:
    virtual ~CommonDialogPort() = default;

    virtual void setFileName(const QString &fileName) = 0;
    virtual QString fileName() const = 0;
    // A filter in the form "Файл MDB|*.mdb".
    virtual void setFilter(const QString &filter) = 0;
    // The folder the dialog starts in while no file name is set; dialogs
    // that do not browse ignore it.
    virtual void setInitDir(const QString &folder) { (void)folder; }
    // Modal; a cancelled dialog leaves the file name empty. The save dialog
    // does not ask about an existing file: the schema is added to it.
    virtual void ShowOpen() = 0;
    virtual void ShowSave() = 0;
};

// frmAddItem in mode 2: lists the schemas of the file open on cnnShema
// (FillShemaList) and may delete some (RemoveShema).
class SchemaChooserPort {
public:
    virtual ~SchemaChooserPort() = default;
    // Modal; the chosen SHEMA_ID, 0 when closed without a choice.
    virtual qint32 chooseSchema() = 0;
};

SchemaChooserPort &shemaChooser();
// Installs the chooser (not owned); nullptr restores the null chooser.
void setSchemaChooser(SchemaChooserPort *chooser);

// A list box or combo box that FillShemaList fills: item text and item data.
class SchemaListPort {
public:
    virtual ~SchemaListPort() = default;
    virtual void Clear() = 0;
    virtual void AddItem(const QString &text, qint32 itemData) = 0;
};

// cmbShemaList of the main window, reached through objMainForm().
SchemaListPort &mainSchemaList();

// Steps of the open command done by the engine and the main window's notes.
// The program installs them once the engine exists; schema code never
// includes engine headers.
class SchemaLoadHooks {
public:
    virtual ~SchemaLoadHooks() = default;
    // ConnectSqlServer with the destination settings into cnnDest; false after
    // a failure (it has shown its own message).
    virtual bool ConnectDest() = 0;
    // ShowShemaInfo: the destination note after loading.
    virtual void ShowShemaInfo() = 0;
    // PrepareConvertOnce: the engine's stored-procedure commands, once per run.
    virtual void PrepareConvertOnce() = 0;
};

SchemaLoadHooks &shemaLoadHooks();
// Installs the hooks (not owned); nullptr restores the null hooks.
void setSchemaLoadHooks(SchemaLoadHooks *hooks);
