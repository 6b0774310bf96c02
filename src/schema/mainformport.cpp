#include "schema/mainformport.h"

#include "schema/objectlistport.h"

#include <QList>

namespace {

class NullObjectList final : public ObjectListPort {
public:
    struct Row {
        QString key, text, subItem;
        qint16 tag = 0;
        bool checked = false;
    };

    int rowCount() const override { return m_rows.size(); }
    void insertRow(int position, const QString &key, const QString &text, int,
                   const QString &subItem, qint16 tag) override
    {
        m_rows.insert(position - 1, Row{key, text, subItem, tag, false});
    }
    void removeRow(int position) override { m_rows.removeAt(position - 1); }
    void clear() override { m_rows.clear(); }
    QString rowKey(int p) const override { return m_rows.at(p - 1).key; }
    QString rowText(int p) const override { return m_rows.at(p - 1).text; }
    void setRowText(int p, const QString &t) override { m_rows[p - 1].text = t; }
    QString rowSubItem(int p) const override { return m_rows.at(p - 1).subItem; }
    void setRowSubItem(int p, const QString &t) override { m_rows[p - 1].subItem = t; }
    qint16 rowTag(int p) const override { return m_rows.at(p - 1).tag; }
    void setRowTag(int p, qint16 tag) override { m_rows[p - 1].tag = tag; }
    bool rowChecked(int p) const override { return m_rows.at(p - 1).checked; }
    void setRowChecked(int p, bool c) override { m_rows[p - 1].checked = c; }
    void selectRow(int p) override { m_selected = p; }
    int selectedRow() const override { return m_selected; }
    void setFocus() override {}

private:
    QList<Row> m_rows;
    int m_selected = 0;
};

class NullMainForm final : public MainFormPort {
public:
    QString caption() const override { return m_caption; }
    void setCaption(const QString &caption) override { m_caption = caption; }
    void DrawInfo() override {}
    void DrawMenu(int) override {}
    void SortByProirity() override {}
    void ShowStatusProgress(const QString &, qint16) override { m_progress = 0; }
    void HideStatusProgress() override {}
    double progressValue() const override { return m_progress; }
    void setProgressValue(double value) override { m_progress = value; }
    void clearSchemaList() override {}
    void addSchemaListItem(const QString &, qint32) override {}
    void setSchemaListText(const QString &) override {}
    ObjectListPort &objectList() override { return m_list; }
    void doEvents() override {}

private:
    QString m_caption;
    double m_progress = 0;
    NullObjectList m_list;
};

NullMainForm nullForm;
MainFormPort *currentForm = &nullForm;

}  // namespace

MainFormPort &objMainForm()
{
    return *currentForm;
}

void setMainForm(MainFormPort *form)
{
    currentForm = form ? form : &nullForm;
}
