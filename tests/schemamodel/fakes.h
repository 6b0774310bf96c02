// Fakes of the ports the schema model draws through: the main window's object
// list, the main window itself, and the object editor's source boxes.
#pragma once

#include "platform/apperror.h"
#include "schema/mainformport.h"
#include "schema/objectlistport.h"
#include "schema/sourceframesport.h"

#include <QList>
#include <QMap>
#include <QStringList>

// A list view in memory. A position outside the rows throws the subscript
// error, as the list control does.
class FakeObjectList final : public ObjectListPort {
public:
    // The member order matters: insertRow fills a Row by position, so swapping two of the strings
    // here would still compile and mix up their values.
    struct Row {
        QString key, text, subItem;
        int icon = 0;
        qint16 tag = 0;
        bool checked = false;
    };

    int rowCount() const override { return m_rows.size(); }
    // The position is the 1-based place the new row takes, and the rows from there on move down.
    // With two rows, 1 to 3 are accepted, and 3 appends at list index 2.
    void insertRow(int position, const QString &key, const QString &text, int icon,
                   const QString &subItem, qint16 tag) override
    {
        // The range is checked here and not through index(), which would refuse the place just
        // after the last row.
        if (position < 1 || position > m_rows.size() + 1)
            throw platform::subscriptError();
        m_rows.insert(position - 1, Row{key, text, subItem, icon, tag, false});
    }
    void removeRow(int position) override { m_rows.removeAt(index(position)); }
    void clear() override { m_rows.clear(); }
    QString rowKey(int p) const override { return m_rows.at(index(p)).key; }
    QString rowText(int p) const override { return m_rows.at(index(p)).text; }
    void setRowText(int p, const QString &t) override { m_rows[index(p)].text = t; }
    QString rowSubItem(int p) const override { return m_rows.at(index(p)).subItem; }
    void setRowSubItem(int p, const QString &t) override { m_rows[index(p)].subItem = t; }
    qint16 rowTag(int p) const override { return m_rows.at(index(p)).tag; }
    void setRowTag(int p, qint16 tag) override { m_rows[index(p)].tag = tag; }
    bool rowChecked(int p) const override { return m_rows.at(index(p)).checked; }
    void setRowChecked(int p, bool c) override { m_rows[index(p)].checked = c; }
    void selectRow(int p) override
    {
        // Called only for its range check: a wrong position throws before the selection changes.
        index(p);
        m_selected = p;
    }
    int selectedRow() const override { return m_selected; }
    void setFocus() override { ++focusCount; }

    const QList<Row> &rows() const { return m_rows; }
    // The tags in row order, so a test can compare the whole order of the list at once.
    QList<qint16> tags() const
    {
        QList<qint16> result;
        for (const Row &row : m_rows)
            result.append(row.tag);
        return result;
    }

    int focusCount = 0;

private:
    // Turns a 1-based position into a list index for the calls that touch an existing row. With
    // three rows, 3 gives 2, while 0 and 4 throw; on an empty list every position throws.
    int index(int position) const
    {
        if (position < 1 || position > m_rows.size())
            throw platform::subscriptError();
        return position - 1;
    }

    QList<Row> m_rows;
    // Positions start at 1, so 0 means that no row has been selected yet.
    int m_selected = 0;
};

// A main window that counts DrawInfo calls and installs itself while it lives.
class FakeMainForm final : public MainFormPort {
public:
    FakeMainForm() { setMainForm(this); }
    // Passes nullptr and not the form installed before, so when two of these overlap, the first
    // one destroyed also uninstalls the other.
    ~FakeMainForm() override { setMainForm(nullptr); }

    QString caption() const override { return {}; }
    void setCaption(const QString &) override {}
    void DrawInfo() override { ++drawInfoCount; }
    void DrawMenu(int) override {}
    void SortByProirity() override {}
    void ShowStatusProgress(const QString &, qint16) override {}
    void HideStatusProgress() override {}
    double progressValue() const override { return 0; }
    void setProgressValue(double) override {}
    void clearShemaList() override {}
    void addShemaListItem(const QString &, qint32) override {}
    void setShemaListText(const QString &) override {}
    // Hands out the public member itself, so a test reads from list what the code under test drew.
    // The reference holds only while this form lives.
    ObjectListPort &objectList() override { return list; }
    void doEvents() override {}

    FakeObjectList list;
    int drawInfoCount = 0;
};

// The object editor's source boxes: one record per loaded control number.
class FakeSourceFrames final : public SourceFramesPort {
public:
    struct Box {
        bool loaded = false;
        int left = 0, top = 0;
        qint16 tag = 0;
        bool frameVisible = false, captionVisible = false, listVisible = false;
        QString caption;
        quint32 captionColor = 0;
        QStringList items;
    };

    // One width answers for every control number, loaded or not.
    explicit FakeSourceFrames(int width = 2000) : m_width(width) {}

    // Loading is what creates the record; loading the same number again keeps what was already set
    // on it.
    void loadControl(qint16 c) override { m_boxes[c].loaded = true; }
    int frameWidth(qint16) const override { return m_width; }
    void setFramePosition(qint16 c, int left, int top) override
    {
        box(c).left = left;
        box(c).top = top;
    }
    void setFrameTag(qint16 c, qint16 tag) override { box(c).tag = tag; }
    void setFrameVisible(qint16 c, bool v) override { box(c).frameVisible = v; }
    void setCaptionText(qint16 c, const QString &text) override { box(c).caption = text; }
    void setCaptionBackColor(qint16 c, quint32 color) override { box(c).captionColor = color; }
    void setCaptionVisible(qint16 c, bool v) override { box(c).captionVisible = v; }
    void addListItem(qint16 c, const QString &text) override { box(c).items.append(text); }
    void setListVisible(qint16 c, bool v) override { box(c).listVisible = v; }

    // A copy, so changing it does not touch the stored box. A number never loaded gives a default
    // Box with loaded false, and asking does not create a record.
    Box at(qint16 c) const { return m_boxes.value(c); }
    // True just for the numbers passed to loadControl, because box() throws before it could add a
    // record.
    bool has(qint16 c) const { return m_boxes.contains(c); }

private:
    // Touching an element that was never loaded is an error, as with control arrays.
    Box &box(qint16 c)
    {
        // value() looks without inserting. With operator[] here, a refused access would leave an
        // empty record behind and has() would then report it.
        if (!m_boxes.value(c).loaded)
            throw platform::AppError(340, QString(), QStringLiteral("Control array element does not exist"));
        return m_boxes[c];
    }

    int m_width;
    QMap<qint16, Box> m_boxes;
};
