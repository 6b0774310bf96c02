// The table editor's window: the table in a table view, actions to append a
// record, mark or unmark the current one deleted, save, and read the table
// again from its file (after a save refused because another program changed it). Column widths come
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
    QAction *actReopen;

    void appendRecord();
    void toggleDeleted();
    // False (after a message) when the table could not be written.
    bool save();
    // Reads the table again from its file; unsaved edits are lost, so they are
    // asked about first. False when the table stays as it was.
    bool reopen();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void applySettings();
    DbfTableModel *m_model;
    QTableView *m_view;
};

}  // namespace dbfedit
