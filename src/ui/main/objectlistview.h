// lvObjects: the main window's object list. One model of checkable rows with
// two columns (name, priority) shown in a report view or a large-icon view.
// Row positions count from 1 in the order shown; sorting by a column reorders
// the rows once (rows added later go where they are inserted).
#pragma once

#include "schema/objectlistmodel.h"

#include <QStackedWidget>

class QListView;
class QTreeView;

class ObjectListView final : public QStackedWidget {
    Q_OBJECT
public:
    enum class View { Report, Icon };

    explicit ObjectListView(ObjectListModel &model, QWidget *parent = nullptr);

    // InitObjectList: the two columns with their widths in twips.
    void addColumn(const QString &caption, double widthTwips);
    int columnCount() const;
    QString columnCaption(int column) const;  // from 0
    double columnWidthTwips(int column) const;

    void setView(View view);
    View view() const;

    // Sorting by the texts of a column (from 0), ascending; stays on.
    void sortByColumn(int column);
    bool sorted() const { return m_model.sortColumn() >= 0; }
    int sortColumn() const { return m_model.sortColumn(); }

    QTreeView *reportView() const { return m_report; }
    QListView *iconView() const { return m_icons; }
    ObjectListModel &model() const { return m_model; }
    // The highlighted row; -1 when none.
    int selectedRow() const;
    void selectRow(int row);
    // Focuses the view on show.
    void setFocus();

signals:
    // A row was clicked, its check box aside.
    void itemClicked(int row);
    // Enter was released in the list.
    void enterReleased();
    // The highlighted row was moved with the keyboard.
    void currentMovedByKey(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // In a list narrower than its columns the first column gives way (down to
    // its caption) so that the later ones stay in view.
    void fitFirstColumn();

    ObjectListModel &m_model;
    QTreeView *m_report;
    QListView *m_icons;
    QList<double> m_columnTwips;
    bool m_checkToggled = false;  // since the last mouse press
    bool m_enterPressed = false;  // Return or Enter went down in the list
    bool m_keyMoving = false;     // a navigation key is being handled
};
