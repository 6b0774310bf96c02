/*
 * Joins a DbfTableModel, which holds the table and its unsaved edits, to a table view and the
 * toolbar actions that work on it. Opening and saving go through the model, whose exceptions
 * become message boxes and a false result here. Reopening and closing first ask the user when the
 * model has unsaved edits, and a save that fails during closing keeps the window open.
 */
#include "dbfedit/dbfeditwindow.h"

#include "dbfedit/dbftablemodel.h"
#include "platform/errortext.h"
#include "platform/programfolder.h"
#include "platform/prompt.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QSettings>
#include <QTableView>
#include <QToolBar>

using platform::MsgBox;
using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace dbfedit {

namespace {
const QString kTitle = QStringLiteral("Редактор таблиц");
}

DbfEditWindow::DbfEditWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(kTitle);
    m_model = new DbfTableModel(this);
    m_view = new QTableView(this);
    m_view->setModel(m_model);
    setCentralWidget(m_view);
    // After the editor has closed, so the box does not interrupt the commit.
    connect(m_model, &DbfTableModel::editRefused, this,
            [](const QString &message) {
                MsgBox(message, PromptButtons::Ok, PromptIcon::Exclamation, kTitle);
            },
            Qt::QueuedConnection);
    QToolBar *bar = addToolBar(QStringLiteral("tbEdit"));
    actAppend = bar->addAction(QStringLiteral("Добавить запись"), this, [this] { appendRecord(); });
    actDelete = bar->addAction(QStringLiteral("Удалить/восстановить запись"), this,
                               [this] { toggleDeleted(); });
    actSave = bar->addAction(QStringLiteral("Сохранить"), this, [this] { save(); });
    actSave->setShortcut(QKeySequence::Save);
    actReopen = bar->addAction(QStringLiteral("Открыть заново"), this, [this] { reopen(); });
}

bool DbfEditWindow::openTable(const QString &path)
{
    try {
        // The model reads the new file completely before it drops the old one, so after a failure
        // the previous table, window title and column widths remain.
        m_model->open(path);
    } catch (const std::exception &error) {
        MsgBox(platform::errorText(error), PromptButtons::Ok, PromptIcon::Critical, kTitle);
        return false;
    }
    setWindowTitle(kTitle + QStringLiteral(" - ") + path);
    applySettings();
    return true;
}

void DbfEditWindow::applySettings()
{
    QString file = QFileInfo(m_model->path()).dir().filePath(kSettingsFile);
    if (!QFileInfo::exists(file))
        file = platform::fileInFolder(platform::programFolder(), kSettingsFile);
    QSettings settings(file, QSettings::IniFormat);
    // With view/columnWidth=80 and columns/NAME=200, column NAME gets 200 and columns without
    // their own entry get 80. With neither key the value is 0 and the column's width is left
    // alone.
    const int width = settings.value(QStringLiteral("view/columnWidth"), 0).toInt();
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const QString name = m_model->headerData(c, Qt::Horizontal).toString();
        const int own = settings.value(QStringLiteral("columns/") + name.toUpper(), width).toInt();
        if (own > 0)
            m_view->setColumnWidth(c, own);
    }
}

void DbfEditWindow::appendRecord()
{
    // -1 means no table is open, and the current cell then stays where it is.
    const int row = m_model->appendRecord();
    if (row >= 0)
        m_view->setCurrentIndex(m_model->index(row, 0));
}

void DbfEditWindow::toggleDeleted()
{
    // Without a current cell the index is invalid and its row is -1, so nothing is toggled.
    const int row = m_view->currentIndex().row();
    if (row >= 0)
        m_model->setDeleted(row, !m_model->isDeleted(row));
}

bool DbfEditWindow::save()
{
    try {
        m_model->save();
        return true;
    } catch (const std::exception &error) {
        MsgBox(platform::errorText(error), PromptButtons::Ok, PromptIcon::Critical, kTitle);
        return false;
    }
}

bool DbfEditWindow::reopen()
{
    if (m_model->isModified()
        && MsgBox(QStringLiteral("Правки, не сохраненные в таблице, будут потеряны. Открыть таблицу "
                                 "заново?"),
                  PromptButtons::YesNo, PromptIcon::Question, kTitle)
               != PromptAnswer::Yes)
        return false;
    // Going through openTable also reads the settings file again, so changed column widths take
    // effect.
    return openTable(m_model->path());
}

void DbfEditWindow::closeEvent(QCloseEvent *event)
{
    if (m_model->isModified()) {
        const PromptAnswer answer = MsgBox(QStringLiteral("Сохранить изменения в таблице?"),
                                           PromptButtons::YesNoCancel, PromptIcon::Question, kTitle);
        // Yes closes after a successful save, No closes and drops the edits. Cancel, or Yes with a
        // failed save, leaves the window and its edits in place.
        if (answer == PromptAnswer::Cancel || (answer == PromptAnswer::Yes && !save())) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

}  // namespace dbfedit
