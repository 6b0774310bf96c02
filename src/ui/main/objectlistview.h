// lvObjects: the main window's object list. One model of checkable rows with
// two columns (name, priority) shown in a report view or a large-icon view.
// Row positions count from 1 in the order shown; sorting by a column reorders
// the rows once (rows added later go where they are inserted).
#pragma once

#include "schema/objectlistport.h"

#include <QStackedWidget>

class QListView;
class QStandardItemModel;
class QTreeView;

class ObjectListView final : public QStackedWidget, public ObjectListPort {
    Q_OBJECT
public:
    enum class View { Report, Icon };

    explicit ObjectListView(QWidget *parent = nullptr);

    // InitObjectList: the two columns with their widths in twips.
    void addColumn(const QString &caption, double widthTwips);
    int columnCount() const;
    QString columnCaption(int column) const;  // from 0
    double columnWidthTwips(int column) const;

    void setView(View view);
    View view() const;

    // Sorting by the texts of a column (from 0), ascending; stays on.
    void sortByColumn(int column);
    bool sorted() const { return m_sortColumn >= 0; }
    int sortColumn() const { return m_sortColumn; }

    QTreeView *reportView() const { return m_report; }
    QListView *iconView() const { return m_icons; }
    QStandardItemModel *model() const { return m_model; }

    // ObjectListPort
    int rowCount() const override;
    void insertRow(int position, const QString &key, const QString &text, int icon,
                   const QString &subItem, qint16 tag) override;
    void removeRow(int position) override;
    void clear() override;
    QString rowKey(int position) const override;
    QString rowText(int position) const override;
    void setRowText(int position, const QString &text) override;
    QString rowSubItem(int position) const override;
    void setRowSubItem(int position, const QString &text) override;
    qint16 rowTag(int position) const override;
    void setRowTag(int position, qint16 tag) override;
    bool rowChecked(int position) const override;
    void setRowChecked(int position, bool checked) override;
    void selectRow(int position) override;
    int selectedRow() const override;
    void setFocus() override;

signals:
    // A row (from 1) was clicked, its check box aside.
    void itemClicked(int position);
    // Enter was released in the list.
    void enterReleased();
    // The highlighted row (from 1) was moved with the keyboard.
    void currentMovedByKey(int position);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void resort();
    // In a list narrower than its columns the first column gives way (down to
    // its caption) so that the later ones stay in view.
    void fitFirstColumn();
    void checkPosition(int position) const;

    QStandardItemModel *m_model;
    QTreeView *m_report;
    QListView *m_icons;
    QList<double> m_columnTwips;
    int m_sortColumn = -1;
    bool m_checkToggled = false;  // since the last mouse press
    bool m_enterPressed = false;  // Return or Enter went down in the list
    bool m_keyMoving = false;     // a navigation key is being handled
};
