/*
 * Lets the user add a data source table to an object or edit the alias and description of its
 * active one. The working values are held in m_location, m_tableName, m_alias and m_type;
 * ShowProperty copies them to the widgets, and the constructor or btnFile_Click sets them. In mode
 * 1 the user picks a type, then a file or server table, and OK passes the choice to the addTable
 * callback before closing. In mode 2 the values come from the object, and type and location are
 * locked. open() returns what OK accepted, or nothing.
 */
#include "ui/editors/frmsourceprop.h"

#include "platform/errortext.h"
#include "platform/prompt.h"
#include "schema/decl.h"
#include "schema/objects.h"
#include "schema/pathnames.h"
#include "schema/shemaports.h"
#include "ui/editors/frmsqltable.h"
#include "ui/formhelpers.h"
#include "ui/main/filedialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

using platform::MsgBox;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

const QString kTitle = QStringLiteral("Свойства источника");
// Number of trailing characters of a long location that ShowProperty keeps visible.
constexpr int kShownPath = 53;

void refuse(const QString &text)
{
    MsgBox(text, PromptButtons::Ok, PromptIcon::Critical, kTitle);
}

}  // namespace

// Returns a reference to one chooser shared by all these dialogs, so assigning to it replaces the
// table selection for every later use. It starts out as frmSQLTable::open.
std::function<std::optional<QString>(QWidget *)> &frmSourceProp::sqlTableChooser()
{
    static std::function<std::optional<QString>(QWidget *)> chooser = &frmSQLTable::open;
    return chooser;
}

frmSourceProp::frmSourceProp(const Input &input, QWidget *parent)
    : QDialog(parent), m_dlgCommonDialog(std::make_unique<FileDialog>(this)), m_input(input)
{
    setObjectName(QStringLiteral("frmSourceProp"));
    setWindowTitle(QStringLiteral("Источник данных"));

    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("TabStrip1"));
    auto *page = new QWidget(tabs);
    page->setObjectName(QStringLiteral("Picture1_0"));
    auto *extra = new QWidget(tabs);
    extra->setObjectName(QStringLiteral("Picture1_1"));
    tabs->addTab(page, QStringLiteral("Общие свойства"));
    tabs->addTab(extra, QStringLiteral("Дополнительно"));

    m_cmbSourceType = new QComboBox(page);
    m_cmbSourceType->setObjectName(QStringLiteral("cmbSourceType"));
    m_fldPath = new QLineEdit(page);
    m_fldPath->setObjectName(QStringLiteral("fldPath"));
    // The location and table name cannot be typed. btnOK_Click takes them from the members, not
    // from these fields, whose text may be shortened.
    m_fldPath->setReadOnly(true);
    m_btnFile = new QPushButton(QStringLiteral("..."), page);
    m_btnFile->setObjectName(QStringLiteral("btnFile"));
    m_btnFile->setFixedWidth(28);
    m_fldFileName = new QLineEdit(page);
    m_fldFileName->setObjectName(QStringLiteral("fldFileName"));
    m_fldFileName->setReadOnly(true);
    m_fldAlias = new QLineEdit(page);
    m_fldAlias->setObjectName(QStringLiteral("fldAlias"));
    m_fldDescription = new QTextEdit(page);
    m_fldDescription->setObjectName(QStringLiteral("fldDescription"));
    // Pasted formatting is refused because the description is loaded and read back as plain text.
    m_fldDescription->setAcceptRichText(false);
    m_fldDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto *grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("Тип источника:"), page), 0, 0);
    grid->addWidget(m_cmbSourceType, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Расположение:"), page), 1, 0);
    grid->addWidget(m_fldPath, 1, 1);
    grid->addWidget(m_btnFile, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Имя таблицы:"), page), 2, 0);
    grid->addWidget(m_fldFileName, 2, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Псевдоним:"), page), 3, 0);
    grid->addWidget(m_fldAlias, 3, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Описание:"), page), 4, 0, Qt::AlignTop);
    grid->addWidget(m_fldDescription, 4, 1, 1, 2);

    m_btnOK = new QPushButton(QStringLiteral("ОК"), this);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    m_btnOK->setDefault(true);
    m_btnCancel = new QPushButton(QStringLiteral("Закрыть"), this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buttons);
    resize(460, 320);

    // activated is not raised by setCurrentIndex, so ShowProperty can select the type without
    // cmbSourceType_Click clearing the values just shown.
    connect(m_cmbSourceType, &QComboBox::activated, this, [this] { cmbSourceType_Click(); });
    connect(m_btnFile, &QPushButton::clicked, this, &frmSourceProp::btnFile_Click);
    connect(m_btnOK, &QPushButton::clicked, this, &frmSourceProp::btnOK_Click);
    connect(m_btnCancel, &QPushButton::clicked, this, &frmSourceProp::btnCancel_Click);

    // Load.
    FillListFromArray(m_cmbSourceType, state::schema().SourceTypes);
    m_cmbSourceType->setCurrentIndex(-1);
    if (m_input.mode == 2 && m_input.object) {
        const cIObject &obj = *m_input.object;
        // The number of the table being edited, used for all the property reads below.
        m_table = obj.ActiveSource();
        // The edited table's own location: the object's last table may lie elsewhere,
        // and an SQL Server table has no folder.
        m_location = obj.TableProperty(m_table, pcSourcePath).toString();
        m_tableName = obj.TableProperty(m_table, pcSourceItem).toString();
        m_alias = obj.TableProperty(m_table, pcSourceAlias).toString();
        m_fldDescription->setPlainText(obj.TableProperty(m_table, pcSourceDescr).toString());
        m_type = static_cast<qint16>(obj.TableProperty(m_table, pcSourceType).toInt());
        // Must come after the members are loaded, since it only copies them to the widgets.
        ShowProperty();
        // An existing table keeps its type and location; with both controls disabled only the
        // alias and description can change.
        m_cmbSourceType->setEnabled(false);
        m_btnFile->setEnabled(false);
    }
}

// Destroying the unique_ptr member deletes the file dialog, which requires its complete type at
// this point.
frmSourceProp::~frmSourceProp() = default;

std::optional<frmSourceProp::Result> frmSourceProp::open(QWidget *owner, const Input &input)
{
    frmSourceProp dialog(input, owner);
    dialog.exec();
    return dialog.m_result;
}

// Takes ownership of the new dialog and destroys the one held before, so pointers to the old one
// become invalid.
void frmSourceProp::setFileDialog(std::unique_ptr<CommonDialogPort> dialog)
{
    m_dlgCommonDialog = std::move(dialog);
}

void frmSourceProp::ShowProperty()
{
    // A location of 53 characters is shown whole; one of 60 becomes "..." plus its last 53. The
    // end is kept because it holds the file name, and the tooltip carries the full text.
    m_fldPath->setText(m_location.size() > kShownPath
                           ? QStringLiteral("...") + m_location.right(kShownPath)
                           : m_location);
    m_fldPath->setToolTip(m_location);
    m_fldFileName->setText(m_tableName);
    m_fldAlias->setText(m_alias);
    // m_type is numbered from 1, so type 1 selects position 0 and type 0 selects nothing.
    m_cmbSourceType->setCurrentIndex(m_type - 1);
}

bool frmSourceProp::AliasExists(const QString &alias, int mode) const
{
    const cIObject *obj = m_input.object;
    if (!obj)
        return false;
    for (qint16 t = 1; t <= obj->Count(); ++t) {
        // When editing, the active table is skipped, otherwise keeping its own alias unchanged
        // would count as a duplicate. When adding, all tables are compared. The comparison is
        // case-sensitive.
        if (mode == 2 && t == obj->ActiveSource())
            continue;
        if (obj->TableProperty(t, pcSourceAlias).toString() == alias)
            return true;
    }
    return false;
}

void frmSourceProp::cmbSourceType_Click()
{
    // A location chosen for one type does not fit another, so picking a type in mode 1 discards
    // everything chosen so far, including the file dialog's remembered name. Picking the same type
    // again does so too.
    if (m_input.mode != 1 || m_cmbSourceType->currentIndex() < 0)
        return;
    m_location.clear();
    m_alias.clear();
    m_tableName.clear();
    m_dlgCommonDialog->setFileName(QString());
    m_fldPath->clear();
    m_fldPath->setToolTip(QString());
    m_fldFileName->clear();
    m_fldAlias->clear();
}

void frmSourceProp::btnFile_Click()
{
    // No selection is position -1 and becomes 0, which the next check refuses. SourceTypes is then
    // looked up by the same number from 1.
    m_type = static_cast<qint16>(m_cmbSourceType->currentIndex() + 1);
    if (m_type == 0) {
        refuse(QStringLiteral("Не указан тип источника."));
        return;
    }
    const TypeEntry &type = state::schema().SourceTypes.at(m_type);
    if (type.name == kSourceTypeDbf) {
        m_dlgCommonDialog->setFilter(type.name + QStringLiteral("|") + type.mask);
        m_dlgCommonDialog->ShowOpen();
        const QString path = m_dlgCommonDialog->fileName();
        // An empty name means no file was picked; the location and table name then stay as they
        // were.
        if (path.isEmpty())
            return;
        // The full path is kept as the location, file name included; the split below serves only
        // to derive the table name.
        m_location = path;
        QString file;
        SplitPath(path, file);
        m_tableName = GetNameBeforeDot(file);
        ShowProperty();
    } else if (type.name == kSourceTypeSqlServer) {
        const std::optional<QString> table = sqlTableChooser()(this);
        // Both a cancelled chooser and an empty table name leave the current values untouched.
        if (!table || table->isEmpty())
            return;
        // A server table has no file path, so the type's caption stands in as the location.
        // btnOK_Click relies on the location being filled to know that a source was chosen.
        m_location = SourceTypeCaption(stSqlServer);
        m_tableName = *table;
        ShowProperty();
    }
}

void frmSourceProp::btnOK_Click()
{
    // Exceptions from reading the object or from the adder are turned into a message here, so they
    // do not escape into Qt's event loop. The dialog stays open.
    try {
        if (m_location.isEmpty()) {
            refuse(QStringLiteral("Не указан файл (таблица) источника"));
            return;
        }
        const QString alias = m_fldAlias->text().trimmed();
        const QString description = m_fldDescription->toPlainText().trimmed();
        // An empty alias is allowed and is not checked, so several tables may go without one.
        if (!alias.isEmpty() && AliasExists(alias, m_input.mode)) {
            refuse(QStringLiteral("Псевдоним '") + alias + QStringLiteral("' уже задействован.")
                   + QStringLiteral("\n") + QStringLiteral("Выберите другой."));
            return;
        }
        const Result chosen{alias, description, m_type, m_location, m_tableName};
        // The adder reports its own failure; the dialog then stays open.
        if (m_input.mode == 1 && (!m_input.addTable || !m_input.addTable(chosen)))
            return;
        // Reached in mode 1 only after the adder has returned true, so a returned result means the
        // table was added. In mode 2 the adder is not called, and storing the changes is left to
        // the caller.
        m_result = chosen;
        accept();
    } catch (const std::exception &error) {
        MsgBox(QStringLiteral("Ошибка при обращении к источнику") + platform::errorText(error),
               PromptButtons::Ok, PromptIcon::Critical, kTitle);
    }
}

void frmSourceProp::btnCancel_Click()
{
    reject();
}
