// What the schema and engine code call on the main window (objMainForm):
// its caption, info panel, menu state, sorting, status-bar progress and the
// schema list. The object list itself is the schema state's model. The main window implements it; tests use a fake. Until a
// main window is installed, calls go to a null form that does nothing.
#pragma once

#include <QString>

class MainFormPort {
public:
    virtual ~MainFormPort() = default;

    virtual QString caption() const = 0;
    virtual void setCaption(const QString &caption) = 0;

    virtual void DrawInfo() = 0;
    virtual void DrawMenu(int mode) = 0;
    virtual void SortByProirity() = 0;

    virtual void ShowStatusProgress(const QString &text, qint16 count) = 0;
    virtual void HideStatusProgress() = 0;
    // pbCommon's value, read and written back increased by one per step.
    virtual double progressValue() const = 0;
    virtual void setProgressValue(double value) = 0;

    // cmbShemaList: cleared, filled with (name, SHEMA_ID) items, given a text.
    virtual void clearSchemaList() = 0;
    virtual void addSchemaListItem(const QString &name, qint32 shemaId) = 0;
    virtual void setSchemaListText(const QString &text) = 0;

    // Lets the message loop run once.
    virtual void doEvents() = 0;
};

// objMainForm: the installed main window, or a null form.
MainFormPort &objMainForm();
// Installs the main window (not owned); nullptr restores the null form.
void setMainForm(MainFormPort *form);
