/*
 * The dialog puts OS_MOL.dbf into the chosen folder and starts the table editor on it. For a new
 * table, openTable copies the template, fits its fields to ORGBASE and inserts the organisations;
 * for an existing one it goes straight to the editor. The fields must be changed while the copy is
 * still empty, because the helpers that change them leave a table with records alone. Failures
 * travel as exceptions up to btnOK_Click, which shows them and leaves the dialog open.
 */
#include "wizards/frmstable.h"

#include "engine/enginestate.h"
#include "engine/sourcepaths.h"
#include "platform/apperror.h"
#include "dbf/dbffolderconnection.h"
#include "platform/errortext.h"
#include "platform/programfolder.h"
#include "platform/prompt.h"
#include "platform/recordset.h"
#include "platform/shortpath.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "ui/editors/modaldialog.h"
#include "wizards/analytics1c.h"
#include "wizards/fittedtable.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace wizard {

namespace {

const QString kTitle = QStringLiteral("Таблицы соответствия");
const QString kMolTable = QStringLiteral("OS_MOL.dbf");

// The folder of the schema's first object's source tables; empty without one.
QString firstObjectFolder()
{
    const SchemaState &schema = state::schema();
    // Schema objects are numbered from 1, so a count below 1 means that object(1) does not exist.
    if (schema.nIObjectCount < 1)
        return {};
    try {
        return schema.object(1).TableLocation();
    } catch (const std::exception &) {
        // A location that cannot be read only means that the dialog starts without a folder; the
        // operator can still pick one with Command1.
        return {};
    }
}

// Copies from over to. The source is checked first, so a missing template leaves the existing
// target in place. QFile::copy never overwrites, hence the removal; if the old file cannot be
// removed, the copy fails and error 515 reports it.
void copyReplacing(const QString &from, const QString &to)
{
    if (!QFile::exists(from)) {
        throw platform::AppError::application(
            514, kTitle, QStringLiteral("Не найден файл %1").arg(QDir::toNativeSeparators(from)));
    }
    QFile::remove(to);
    if (!QFile::copy(from, to)) {
        throw platform::AppError::application(
            515, kTitle,
            QStringLiteral("Не удалось скопировать файл %1").arg(QDir::toNativeSeparators(to)));
    }
}

}  // namespace

QString installedTableEditor()
{
    return QDir(platform::programFolder()).filePath(kTableEditorProgram);
}

// The reference is to one static object, so a launcher assigned through it serves each later call.
EditorLauncher &editorLauncher()
{
    static EditorLauncher launcher = [](const QString &program, const QStringList &arguments) {
        return QProcess::startDetached(program, arguments);
    };
    return launcher;
}

// The value outlives the dialogs and returns to 0 with the rest of the program's state; the reset
// is registered on the first call only.
int &nSTableProgram()
{
    static int program = 0;
    static const bool resetWithTheRest = [] {
        ::state::addStateReset([] { program = 0; });
        return true;
    }();
    (void)resetWithTheRest;
    return program;
}

frmSTable::frmSTable(const Input &input, QWidget *parent) : QDialog(parent), m_input(input)
{
    setObjectName(QStringLiteral("frmSTable"));
    setWindowTitle(kTitle);
    Label1 = new QLabel(QStringLiteral(
        "Для переноса некоторых данных необходимо заполнить таблицы соответствия. "
        "Таблицы заполняются в редакторе таблиц DBF, входящем в состав программы."), this);
    Label1->setWordWrap(true);
    Label2 = new QLabel(QStringLiteral("Для программы:"), this);
    Combo1 = new QComboBox(this);
    Label3 = new QLabel(QStringLiteral("Расположение исходных файлов:"), this);
    Text1 = new QLineEdit(this);
    Text1->setReadOnly(true);
    Command1 = new QPushButton(QStringLiteral("..."), this);
    Label4 = new QLabel(QStringLiteral("Таблица соотвтетсвия:"), this);
    Combo2 = new QComboBox(this);
    Frame1 = new QGroupBox(this);
    Option1 = new QRadioButton(QStringLiteral("Создать новую"), Frame1);
    Option2 = new QRadioButton(QStringLiteral("Изменить существующую"), Frame1);
    Option1->setChecked(true);
    btnOK = new QPushButton(QStringLiteral("Открыть"), this);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);

    auto *grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0, 1, 3);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Combo1, 1, 1, 1, 2);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(Text1, 2, 1);
    grid->addWidget(Command1, 2, 2);
    grid->addWidget(Label4, 3, 0);
    grid->addWidget(Combo2, 3, 1, 1, 2);
    auto *options = new QHBoxLayout(Frame1);
    options->addWidget(Option1);
    options->addWidget(Option2);
    grid->addWidget(Frame1, 4, 0, 1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 5, 0, 1, 3);

    // Load.
    Combo1->addItem(QStringLiteral("ПАРУС 7.50"));
    Combo1->setCurrentIndex(m_input.program);
    if (m_input.program == 0) {
        Combo2->addItem(QStringLiteral("Соответствие МОЛ для картотеки ОС"));
        // Adding the first item to an empty combo box selects it, so the selection is taken back
        // here. The operator has to choose the table, and openTable refuses to go on until that is
        // done.
        Combo2->setCurrentIndex(-1);
    }
    // m_folder holds the full path, while Text1 only shows a shortened form; file work must use
    // m_folder and never the text of the field.
    m_folder = firstObjectFolder();
    Text1->setText(ShortPath(m_folder, 40));

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOK_Click(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void frmSTable::open(QWidget *owner)
{
    // Must come before the dialog is built, because Input copies the value at that moment.
    nSTableProgram() = 0;
    frmSTable dialog({nSTableProgram()}, owner);
    runModal(dialog);
}

void frmSTable::Command1_Click()
{
    m_folder = toolFolderDialog()(this).value_or(QString());
    Text1->setText(ShortPath(m_folder, 40));
    btnOK->setFocus();
}

void frmSTable::btnOK_Click()
{
    try {
        openTable();
    } catch (const std::exception &error) {
        // The dialog is not closed after an error, so the operator can change the folder or the
        // options and press the button again.
        platform::MsgBox(platform::errorText(error), platform::PromptButtons::Ok,
                         platform::PromptIcon::Critical, kTitle);
    }
}

void frmSTable::openTable()
{
    // An index of -1, nothing chosen yet, ends here as well as an unknown program.
    if (m_input.program != 0 || Combo2->currentIndex() != 0)
        throw platform::AppError::application(513, kTitle, QStringLiteral("Не найден исходный файл"));
    const QString table = kMolTable;
    platform::DbfFolderConnection cnn(m_folder);
    cnn.setCommandTimeout(15);
    const QString tablePath = QDir(m_folder).filePath(table);
    int cut = 0;  // values stored cut to their field

    // With the other option the table is opened as it stands, and cut stays 0.
    if (Option1->isChecked()) {
        // The editor runs from the program folder; only its settings file goes
        // beside the data, when none lies in the folder's tree.
        if (FindFile(kTableEditorSettings, m_folder).isEmpty()) {
            copyReplacing(platform::fileInFolder(platform::programFolder(), kTableEditorSettings),
                          QDir(m_folder).filePath(kTableEditorSettings));
        }
        // An OS_MOL.dbf already in the folder is replaced, together with whatever was entered in
        // it.
        copyReplacing(QDir(platform::programFolder()).filePath(QStringLiteral("Source/") + table),
                      tablePath);
        // The organisation's mnemonic and name go over as they are: their fields are
        // as wide as ORGBASE's.
        const QHash<QString, int> orgWidths = sourceTextWidths(m_folder, QStringLiteral("ORGBASE"));
        // value() gives 0 for a field that ORGBASE lacks, and a width of 0 widens nothing. For
        // instance, a 20-wide MNEMO becomes 30 if RMNEMO_ORG is 30 wide, and stays 20 if that
        // field is missing.
        widenTextFields(tablePath,
                        {{QStringLiteral("MNEMO"), orgWidths.value(QStringLiteral("RMNEMO_ORG"))},
                         {QStringLiteral("NAME"), orgWidths.value(QStringLiteral("SHOWNAME"))}});
        // A character rn ("004A") goes into ID as ORGBASE holds it, not as a number.
        if (const int rnWidth = orgWidths.value(QStringLiteral("RN")); rnWidth > 0)
            makeTextField(tablePath, QStringLiteral("ID"), rnWidth);
        // The join leaves out organisations without a row in INBASE, and DISTINCT keeps one row
        // for an organisation that has several there.
        auto rs = cnn.openRecordset(QStringLiteral(
            "SELECT DISTINCT O.rn, O.Rmnemo_org, O.Showname FROM ORGBASE O "
            "INNER JOIN INBASE I ON O.rn = I.rn_org ORDER BY O.Rmnemo_org"));
        struct Row {
            QVariant id, mnemo, name;
        };
        // The rows are collected first and the recordset closed, so that no query is still open on
        // the connection while the inserts run.
        QVector<Row> rows;
        for (; !rs->eof(); rs->moveNext())
            rows.append({rs->value(0), rs->value(1), rs->value(2)});
        rs->close();
        platform::DbfFile layout;
        // The header is read after the fields were changed, so the cutter works with the final
        // widths; it is closed again before the first insert.
        layout.openHeader(tablePath);
        // A name that is not in the table gives a field of type 0 instead of an access at index
        // -1.
        const auto fieldOf = [&layout](const QString &name) {
            const int index = layout.fieldIndex(name);
            platform::DbfField none;
            none.type = 0;
            return index < 0 ? none : layout.fields().at(index);
        };
        const platform::DbfField mnemoField = fieldOf(QStringLiteral("MNEMO"));
        const platform::DbfField nameField = fieldOf(QStringLiteral("NAME"));
        layout.close();
        TextCutter cutter;
        for (const Row &row : rows) {
            // TAB_NUM starts empty because the query supplies no value for it. ID bypasses the
            // cutter, since its field was made as wide as RN above.
            cnn.execute(QStringLiteral(
                            "INSERT INTO OS_MOL (ID, MNEMO, TAB_NUM, NAME) VALUES (?, ?, ?, ?)"),
                        {row.id, cutter.fit(mnemoField, row.mnemo), QString(),
                         cutter.fit(nameField, row.name)});
        }
        // Kept outside the block because the cutter ends with it, while the message waits until
        // the connection is closed.
        cut = cutter.cut();
    }
    // Closed before the editor starts, so that this connection is finished with the table when
    // another process opens it.
    cnn.close();
    if (cut > 0) {
        platform::MsgBox(cutValuesText(table, cut), platform::PromptButtons::Ok,
                         platform::PromptIcon::Information, kTitle);
    }

    const QString program = installedTableEditor();
    // The editor runs detached: the result tells only whether it started, and the dialog does not
    // wait for it.
    if (!editorLauncher()(program, {tablePath})) {
        throw platform::AppError::application(
            516, kTitle,
            QStringLiteral("Не удалось запустить редактор таблиц %1")
                .arg(QDir::toNativeSeparators(program)));
    }
}

}  // namespace wizard
