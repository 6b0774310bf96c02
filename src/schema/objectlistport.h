// The main window's object list (lvObjects) as the schema code sees it: one
// row per "Local" object, positions from 1, each row with a key, text, icon,
// first sub-item (the priority as text), tag (the object index) and check box.
// The main window implements it on its list widget; tests use a plain fake.
#pragma once

#include <QString>

class ObjectListPort {
public:
    virtual ~ObjectListPort() = default;

    virtual int rowCount() const = 0;
    // Inserts a row at position (1..rowCount + 1).
    virtual void insertRow(int position, const QString &key, const QString &text, int icon,
                           const QString &subItem, qint16 tag) = 0;
    virtual void removeRow(int position) = 0;
    virtual void clear() = 0;

    virtual QString rowKey(int position) const = 0;
    virtual QString rowText(int position) const = 0;
    virtual void setRowText(int position, const QString &text) = 0;
    virtual QString rowSubItem(int position) const = 0;
    virtual void setRowSubItem(int position, const QString &text) = 0;
    virtual qint16 rowTag(int position) const = 0;
    virtual void setRowTag(int position, qint16 tag) = 0;
    virtual bool rowChecked(int position) const = 0;
    virtual void setRowChecked(int position, bool checked) = 0;

    virtual void selectRow(int position) = 0;
    virtual int selectedRow() const = 0;  // 0 when none
    virtual void setFocus() = 0;
};

// Position (1..rowCount) of the first row whose tag equals tag; 0 when none.
int ListPosByTag(const ObjectListPort &list, qint16 tag);
