// The table editor's window: the table in a table view, actions to append a
// record, mark or unmark the current one deleted, and save. Column widths come
// from the settings file (vorsent_dbfedit.ini) in the table's folder, else the
// one beside the program.
#pragma once

#include <QMainWindow>

class QAction;
class QTableView;

namespace dbfedit {

class DbfTableModel;

inline const QString kSettingsFile = QStringLiteral("vorsent_dbfedit.ini");

class DbfEditWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit DbfEditWindow(QWidget *parent = nullptr);

    // Opens the table; false (after a message) when it cannot be read.
    bool openTable(const QString &path);

    DbfTableModel *model() const { return m_model; }
    QTableView *view() const { return m_view; }
    QAction *actAppend;
    QAction *actDelete;
    QAction *actSave;

    void appendRecord();
    void toggleDeleted();
    // False (after a message) when the table could not be written.
    bool save();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void applySettings();
    DbfTableModel *m_model;
    QTableView *m_view;
};

}  // namespace dbfedit
