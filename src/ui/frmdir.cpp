// The folder dialog. Drives are the mounted file systems (their root folders);
// the dialog starts at the folder last chosen and its drive.
#include "ui/frmdir.h"

#include "platform/apperror.h"
#include "platform/programfolder.h"
#include "platform/prompt.h"
#include "schema/decl.h"
#include "ui/main/twips.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStorageInfo>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

using platform::MsgBox;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

// Each line keeps its folder's absolute path under this role, because the visible text is indented
// and shows just a name, so the path can't be read back from it.
constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kIndentPixels = 12;

// The folders from the root down to folder, folder included.
QStringList ancestry(const QString &folder)
{
    // cdUp() fails at the root, which ends the loop. Prepending puts the root first: "/home/user"
    // gives "/", "/home", "/home/user", so a folder's index in the chain is also its depth.
    QStringList chain;
    QDir dir(folder);
    chain.prepend(dir.absolutePath());
    while (dir.cdUp())
        chain.prepend(dir.absolutePath());
    return chain;
}

QStringList driveRoots()
{
    // Mounted volumes and QDir::drives() overlap, so a root is added when it isn't listed yet, and
    // the merged list is sorted.
    QStringList roots;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && !roots.contains(volume.rootPath()))
            roots.append(volume.rootPath());
    }
    for (const QFileInfo &drive : QDir::drives()) {
        if (!roots.contains(drive.absolutePath()))
            roots.append(drive.absolutePath());
    }
    std::sort(roots.begin(), roots.end());
    return roots;
}

}  // namespace

DirListBox::DirListBox(QWidget *parent) : QListWidget(parent)
{
    setObjectName(QStringLiteral("Dir1"));
    setSelectionMode(QAbstractItemView::SingleSelection);
}

QString DirListBox::linePath(int row) const
{
    // item() gives null for a row outside the list; the empty string returned then tells
    // Dir1_Activated() that there is nothing to open.
    const QListWidgetItem *line = item(row);
    return line ? line->data(kPathRole).toString() : QString();
}

void DirListBox::setPath(const QString &folder)
{
    // The access check throws before clear(), m_path or m_openRow is touched, which is what keeps
    // the old folder shown after a failure. Keep anything that can fail above clear().
    const QFileInfo info(folder);
    const QDir dir(info.absoluteFilePath());
    if (!info.isDir() || !info.isReadable() || !info.isExecutable())
        throw platform::AppError(platform::Error::PathNotFound, QString(),
                                 QStringLiteral("Папка недоступна: ")
                                     + QDir::toNativeSeparators(info.absoluteFilePath()));
    const QFileInfoList children = dir.entryInfoList(
        QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);

    const QStyle *style = QApplication::style();
    const QIcon open = style->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style->standardIcon(QStyle::SP_DirClosedIcon);
    clear();
    const QStringList chain = ancestry(dir.absolutePath());
    int depth = 0;
    for (const QString &step : chain) {
        // A root has no name of its own, so depth 0 shows its whole path; deeper lines show the
        // last part alone.
        const QString name = depth == 0 ? QDir::toNativeSeparators(step) : QDir(step).dirName();
        // Passing this as the parent appends the line to the list. The indent is two spaces a
        // level, so depth 2 starts after four spaces.
        auto *line = new QListWidgetItem(open, QString(depth * 2, QLatin1Char(' ')) + name, this);
        line->setData(kPathRole, step);
        ++depth;
    }
    // Must be taken before the sub-folders are added, while the open folder is still the last
    // line. For "/home/user" the chain fills rows 0 to 2, so m_openRow is 2 and the sub-folders
    // start at row 3 with depth 3.
    m_openRow = count() - 1;
    for (const QFileInfo &child : children) {
        auto *line = new QListWidgetItem(closed, QString(depth * 2, QLatin1Char(' ')) + child.fileName(),
                                         this);
        line->setData(kPathRole, child.absoluteFilePath());
    }
    // Set before the signal, so that a slot calling path() already sees the new folder. The signal
    // is sent even when the same folder is opened again, which also resets the path field.
    m_path = dir.absolutePath();
    setCurrentRow(m_openRow);
    emit pathChanged(m_path);
}

frmDir::frmDir(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmDir"));
    setWindowTitle(QStringLiteral("Открыть папку"));
    setModal(true);

    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("fldPath"));
    m_path->setClearButtonEnabled(true);
    m_drive = new QComboBox(this);
    m_drive->setObjectName(QStringLiteral("Drive1"));
    m_dir = new DirListBox(this);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = m_buttons->button(QDialogButtonBox::Ok);
    m_ok->setText(QStringLiteral("ОК"));
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_cancel = m_buttons->button(QDialogButtonBox::Cancel);
    m_cancel->setText(QStringLiteral("Отмена"));
    m_cancel->setObjectName(QStringLiteral("btnCancel"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_path);
    layout->addWidget(m_drive);
    layout->addWidget(m_dir, 1);
    layout->addWidget(m_buttons);
    resize(twips::toPixels(6000), twips::toPixels(4800));

    const QString start = startFolder();
    m_drive->addItems(driveRoots());
    // findText() gives -1 when the start folder's root isn't in the list; max() then selects the
    // first drive. Drive1_Change() isn't connected yet, so this selection doesn't open the drive's
    // root over the start folder.
    m_drive->setCurrentIndex(std::max(0, int(m_drive->findText(QStorageInfo(start).rootPath()))));
    // Connected before the first setPath(), so the field shows the start folder from the
    // beginning.
    connect(m_dir, &DirListBox::pathChanged, m_path,
            [this](const QString &folder) { m_path->setText(QDir::toNativeSeparators(folder)); });
    try {
        m_dir->setPath(start);
    } catch (const platform::AppError &) {
        // An unreadable start folder falls back to the selected drive's root. If that fails too,
        // the dialog still opens with an empty list and an empty path(), and btnOK_Click() refuses
        // to close on it.
        try {
            m_dir->setPath(m_drive->currentText());
        } catch (const platform::AppError &) {
        }
    }

    connect(m_drive, &QComboBox::currentIndexChanged, this, [this] { Drive1_Change(); });
    connect(m_dir, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *line) { Dir1_Activated(m_dir->row(line)); });
    connect(m_ok, &QPushButton::clicked, this, [this] { btnOK_Click(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter is handled in keyPressEvent(), so neither button asks to take it.
    m_ok->setDefault(false);
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
}

QString &frmDir::lastFolder()
{
    // One value for the whole process, shared by all dialogs. It is returned by reference so that
    // btnOK_Click() can assign to it, and it is lost when the program ends.
    static QString folder;
    return folder;
}

QString frmDir::startFolder()
{
    // The remembered folder may have been removed or unmounted since, so it is checked again
    // before use.
    if (!lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir())
        return lastFolder();
    const QString demo = platform::demoFolder();
    if (!demo.isEmpty()) {
        const QString sources = QDir(demo).filePath(QStringLiteral("sources"));
        if (QFileInfo(sources).isDir())
            return sources;
    }
    return QDir::homePath();
}

void frmDir::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Returning without calling QDialog's handler keeps it from also clicking a default
        // button.
        event->accept();
        // The list has opened the highlighted line's folder by now; the field's
        // text is taken by OK.
        if (focusWidget() == m_cancel)
            reject();
        else
            btnOK_Click();
        return;
    }
    // Other keys keep QDialog's behaviour, such as Escape rejecting the dialog.
    QDialog::keyPressEvent(event);
}

std::optional<QString> frmDir::open(QWidget *owner)
{
    frmDir dialog(owner);
    dialog.exec();
    // The result of exec() isn't needed: m_chosen is set just before accept(), so it is still
    // empty after Cancel or closing the window.
    return dialog.m_chosen;
}

void frmDir::showOpenError(const QString &description)
{
    MsgBox(description, PromptButtons::Ok, PromptIcon::Critical, QStringLiteral("Ошибка открытия"));
}

void frmDir::Drive1_Change()
{
    try {
        // When this throws, the list and the path field stay on the folder that was open before.
        m_dir->setPath(m_drive->currentText());
    } catch (const platform::AppError &error) {
        showOpenError(error.description());
    }
}

void frmDir::Dir1_Activated(int row)
{
    // linePath() returns a copy, which matters because setPath() clears the list and with it the
    // activated line.
    const QString folder = m_dir->linePath(row);
    if (folder.isEmpty())
        return;
    try {
        m_dir->setPath(folder);
    } catch (const platform::AppError &error) {
        showOpenError(error.description());
    }
}

bool frmDir::openTypedFolder()
{
    const QString typed = m_path->text().trimmed();
    if (typed.isEmpty()) {
        m_path->setText(QDir::toNativeSeparators(m_dir->path()));
        return true;
    }
    // A relative path is resolved against the process's current directory.
    const QFileInfo info(QDir::fromNativeSeparators(typed));
    if (!info.isDir()) {
        showOpenError(QStringLiteral("Папка не найдена: ") + typed);
        m_path->setFocus();
        return false;
    }
    try {
        // On success pathChanged rewrites the field with the absolute path in native form.
        m_dir->setPath(info.absoluteFilePath());
    } catch (const platform::AppError &error) {
        showOpenError(error.description());
        return false;
    }
    return true;
}

void frmDir::btnOK_Click()
{
    // A folder typed or pasted into the field counts over the list.
    const QString typed = QDir::cleanPath(QDir::fromNativeSeparators(m_path->text().trimmed()));
    // cleanPath() lets the two be compared: "/home/user/" becomes "/home/user" and isn't opened
    // again if the list already shows it. When the typed folder can't be opened, the message has
    // been shown and the dialog stays open with nothing chosen.
    if (!typed.isEmpty() && typed != m_dir->path() && !openTypedFolder())
        return;
    // The folder may have vanished since it was listed, or none may have opened at the start, so
    // it is checked once more before it is given back.
    const QFileInfo open(m_dir->path());
    if (m_dir->path().isEmpty() || !open.isDir()) {
        showOpenError(QStringLiteral("Папка недоступна: ")
                      + QDir::toNativeSeparators(m_dir->path()));
        return;
    }
    // Both are stored before accept(), since open() reads m_chosen as soon as exec() returns.
    m_chosen = m_dir->path();
    lastFolder() = m_dir->path();
    accept();
}
