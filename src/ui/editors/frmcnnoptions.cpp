/*
 * Edits the SQL Server connection settings of one side, source or destination, and connects with
 * them. FormLoad empties the dialog and shows the side's stored settings; the handlers then work
 * on the widgets and, through Side, on the program's shared connection state. Test and OK connect
 * into cnnWork, a connection of the dialog's own, which replaces the side's connection only when
 * OK succeeds. Three flags steer this: bChanged for edits by the operator, m_openedWork for a
 * connection made in this opening, and m_wasConnected for the flag to put back on cancel.
 */
#include "ui/editors/frmcnnoptions.h"

#include "engine/sourcereader.h"
#include "platform/busy.h"
#include "platform/errortext.h"
#include "platform/failurepolicy.h"
#include "platform/odbcconnection.h"
#include "platform/prompt.h"
#include "platform/recordset.h"
#include "schema/decl.h"
#include "schema/objects.h"
#include "ui/editors/modaldialog.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using platform::MsgBox;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

const QString kTitle = QStringLiteral("Свойства соединения");

// Returns the pointer by reference so that instance() can assign it. It turns null when the owner
// deletes the dialog, and the next call then makes a new one.
QPointer<frmCnnOptions> &theInstance()
{
    static QPointer<frmCnnOptions> dialog;
    return dialog;
}

// The settings set of one side.
struct Side {
    // The members are references into the shared state: assigning to one changes the program's
    // settings at once, even through a const Side.
    QString &server;
    QString &database;
    bool &winAuth;
    QString &user;
    QString &password;
    std::shared_ptr<platform::Connection> &cnn;
    bool &connected;
};

// Mode 2 is the source; any other mode gives the destination. The values must stand in the order
// of Side's members, as server, database, user and password are all strings and a swap would still
// compile.
Side sideOf(int mode)
{
    ConnectionState &c = state::connections();
    if (mode == 2)
        return {c.strSrcServer, c.strSrcDatabase, c.bSrcWinAuth, c.strSrcUser,
                c.strSrcPassword, c.cnnSource, c.bSrcConnected};
    return {c.strDestServer, c.strDestDatabase, c.bDestWinAuth, c.strDestUser,
            c.strDestPassword, c.cnnDest, c.bDestConnected};
}

// Sets a combo box's edit text, keeping its list.
void setComboText(QComboBox *cmb, const QString &text)
{
    // findText gives -1 for a text not in the list, and setting that index empties the edit field.
    // The text is therefore written afterwards, so an unlisted name is shown as well.
    cmb->setCurrentIndex(cmb->findText(text, Qt::MatchExactly));
    cmb->setEditText(text);
}

}  // namespace

// The owner counts only when the dialog is created; later calls get the existing dialog whatever
// owner they pass.
frmCnnOptions &frmCnnOptions::instance(QWidget *owner)
{
    if (!theInstance())
        theInstance() = new frmCnnOptions(owner);
    return *theInstance();
}

bool frmCnnOptions::open(QWidget *owner, const Input &input)
{
    frmCnnOptions &dialog = instance(owner);
    // The dialog is reused, so the result of an earlier OK must not be read as the answer of this
    // run.
    dialog.setResult(QDialog::Rejected);
    dialog.FormLoad(input);
    runModal(dialog);
    return dialog.result() == QDialog::Accepted;
}

frmCnnOptions::frmCnnOptions(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCnnOptions"));
    setWindowTitle(QStringLiteral("Свойства соединения с данными"));
    setModal(true);

    // Gives back a plain QWidget pointer, hence the casts below; each cast must name the very type
    // created in its line.
    auto named = [](QWidget *widget, const char *name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    m_lblTitle = static_cast<QLabel *>(named(new QLabel(this), "lblTitle"));
    m_lblStep1 = static_cast<QLabel *>(named(new QLabel(this), "lblStep1"));
    m_cmbServer = static_cast<QComboBox *>(named(new QComboBox(this), "cmbServer"));
    m_cmbServer->setEditable(true);
    // Enter in the edit field must not add the typed text to the list, which holds only names that
    // were read.
    m_cmbServer->setInsertPolicy(QComboBox::NoInsert);
    m_lblStep2 = static_cast<QLabel *>(named(new QLabel(this), "lblStep2"));
    m_optNT = static_cast<QRadioButton *>(
        named(new QRadioButton(QStringLiteral("Авторизация Windows &NT"), this), "optNT"));
    m_optSQL = static_cast<QRadioButton *>(
        named(new QRadioButton(QStringLiteral("Авторизация &SQL Server"), this), "optSQL"));
    m_label1 = static_cast<QLabel *>(
        named(new QLabel(QStringLiteral("Имя пользователя:"), this), "Label1"));
    m_fldUserName = static_cast<QLineEdit *>(named(new QLineEdit(this), "fldUserName"));
    m_label2 = static_cast<QLabel *>(named(new QLabel(QStringLiteral("Пароль:"), this), "Label2"));
    m_fldPassword = static_cast<QLineEdit *>(named(new QLineEdit(this), "fldPassword"));
    m_fldPassword->setEchoMode(QLineEdit::Password);
    m_lblStep3 = static_cast<QLabel *>(named(new QLabel(this), "lblStep3"));
    m_cmbDB = static_cast<QComboBox *>(named(new QComboBox(this), "cmbDB"));
    m_cmbDB->setEditable(true);
    m_cmbDB->setInsertPolicy(QComboBox::NoInsert);
    m_btnRefreshDB = static_cast<QPushButton *>(
        named(new QPushButton(QStringLiteral("&Обновить"), this), "btnRefreshDB"));
    m_btnTestCNN = static_cast<QPushButton *>(
        named(new QPushButton(QStringLiteral("&Проверить соединение"), this), "btnTestCNN"));
    m_btnOK = static_cast<QPushButton *>(named(new QPushButton(QStringLiteral("ОК"), this), "btnOK"));
    m_btnCancel = static_cast<QPushButton *>(
        named(new QPushButton(QStringLiteral("Закрыть"), this), "btnCancel"));
    // An auto-default button takes Enter when it has the focus; with this off, Enter goes on
    // meaning OK.
    for (QPushButton *button : {m_btnRefreshDB, m_btnTestCNN, m_btnCancel})
        button->setAutoDefault(false);
    m_btnOK->setDefault(true);

    auto *login = new QGridLayout;
    login->addWidget(m_optNT, 0, 0, 1, 2);
    login->addWidget(m_optSQL, 1, 0, 1, 2);
    login->addWidget(m_label1, 2, 0);
    login->addWidget(m_fldUserName, 2, 1);
    login->addWidget(m_label2, 3, 0);
    login->addWidget(m_fldPassword, 3, 1);
    login->setContentsMargins(20, 0, 0, 0);
    auto *database = new QHBoxLayout;
    database->addWidget(m_cmbDB, 1);
    database->addWidget(m_btnRefreshDB);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_btnTestCNN);
    buttons->addStretch();
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_lblTitle);
    layout->addWidget(m_lblStep1);
    layout->addWidget(m_cmbServer);
    layout->addWidget(m_lblStep2);
    layout->addLayout(login);
    layout->addWidget(m_lblStep3);
    layout->addLayout(database);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(430, 380);

    // clicked and textEdited come only from the operator, so filling the widgets from code doesn't
    // set bChanged. toggled comes from code too and therefore only enables or disables the login
    // fields.
    connect(m_optNT, &QRadioButton::clicked, this, &frmCnnOptions::optNT_Click);
    connect(m_optSQL, &QRadioButton::clicked, this, &frmCnnOptions::optSQL_Click);
    connect(m_optNT, &QRadioButton::toggled, this, [this] { applyAuthentication(); });
    connect(m_cmbServer->lineEdit(), &QLineEdit::textEdited, this, [this] { bChanged = true; });
    connect(m_cmbServer, &QComboBox::activated, this, [this] {
        // Another server: its databases are not known yet.
        bChanged = true;
        // clear() also empties the edit field, so the database name is saved and put back while
        // the old server's list goes.
        const QString text = m_cmbDB->currentText();
        m_cmbDB->clear();
        m_cmbDB->setEditText(text);
    });
    connect(m_cmbDB->lineEdit(), &QLineEdit::textEdited, this, [this] { bChanged = true; });
    connect(m_cmbDB, &QComboBox::activated, this, [this] { bChanged = true; });
    connect(m_fldUserName, &QLineEdit::textEdited, this, [this] { bChanged = true; });
    connect(m_fldPassword, &QLineEdit::textEdited, this, [this] { bChanged = true; });
    connect(m_btnRefreshDB, &QPushButton::clicked, this, &frmCnnOptions::btnRefreshDB_Click);
    connect(m_btnTestCNN, &QPushButton::clicked, this, &frmCnnOptions::btnTestCNN_Click);
    connect(m_btnOK, &QPushButton::clicked, this, &frmCnnOptions::btnOK_Click);
    connect(m_btnCancel, &QPushButton::clicked, this, &frmCnnOptions::btnCancel_Click);

    emptyLayout();
}

// Brings the reused dialog back to a neutral state, so nothing typed for the other side remains,
// the password included. The step 2 and 3 captions stay hidden until InitForTeln shows them.
void frmCnnOptions::emptyLayout()
{
    m_lblTitle->setText(QStringLiteral("Title"));
    m_lblStep1->setText(QStringLiteral("Step1"));
    m_lblStep2->hide();
    m_lblStep3->hide();
    m_cmbServer->clear();
    m_cmbServer->setEditText(QString());
    m_cmbDB->clear();
    m_cmbDB->setEditText(QString());
    m_fldUserName->clear();
    m_fldPassword->clear();
    m_optNT->setChecked(true);
    applyAuthentication();
}

void frmCnnOptions::applyAuthentication()
{
    const bool sqlLogin = m_optSQL->isChecked();
    m_fldUserName->setEnabled(sqlLogin);
    m_fldPassword->setEnabled(sqlLogin);
}

// Drops whatever an earlier opening left before anything is shown. Connection widgets are filled
// for mode 2, and for mode 1 only if the destination type is the expected one; otherwise the
// dialog stays as emptyLayout made it.
void frmCnnOptions::FormLoad(const Input &input)
{
    m_mode = input.mode;
    const int nDestType = input.destType;
    cnnWork.reset();
    m_openedWork = false;
    bChanged = false;
    emptyLayout();
    // Read now, because testing a connection overwrites the side's flag; reject() needs the
    // earlier value.
    m_wasConnected = sideOf(m_mode).connected;
    // The wait pointer while the dialog fills itself (the server list).
    platform::BusyScope busy;
    try {
        if (m_mode == 1) {
            const auto &types = state::schema().DestTypes;
            // Entry 0 is not accepted as a type. With three entries in the list, 1 and 2 pass
            // while 0 and 3 are refused, so the index below stays within the list.
            const bool known = nDestType >= 1 && static_cast<size_t>(nDestType) < types.size();
            if (known && types[nDestType].name == kDestTypeTelnira) {
                InitForTeln();
                ShowConnection();
            }
        } else if (m_mode == 2) {
            InitForTeln();
            ShowConnection();
        }
    } catch (const std::exception &) {
        // Shown as far as it was filled.
    }
}

void frmCnnOptions::InitForTeln()
{
    m_lblTitle->setText(QStringLiteral("Введите необходимые данные для соединения с SQL Server"));
    m_lblStep1->setText(QStringLiteral("1. Выберите или введите имя сервера."));
    FillAvailServers(m_cmbServer);
    m_lblStep2->setText(QStringLiteral("2. Введите информацию для подключения к серверу."));
    m_lblStep2->show();
    m_lblStep3->setText(QStringLiteral("3. Выберите базу данных."));
    m_lblStep3->show();
    bChanged = false;
}

// Server and login go in first, because FillDatabases reads them from the widgets. The database
// comes last: the fill rebuilds the list in which setComboText looks for it. Name and password are
// shown only for a SQL Server login and otherwise stay empty.
void frmCnnOptions::ShowConnection()
{
    const Side side = sideOf(m_mode);
    setComboText(m_cmbServer, side.server);
    if (side.winAuth) {
        m_optNT->setChecked(true);
    } else {
        m_optSQL->setChecked(true);
        m_fldUserName->setText(side.user);
        m_fldPassword->setText(side.password);
    }
    applyAuthentication();
    platform::attemptStep([this] { FillDatabases(m_cmbDB); }, platform::ignoreFailure());
    setComboText(m_cmbDB, side.database);
}

// Offers the names of the ODBC data sources. Adding the first entry to an empty combo box selects
// it and overwrites the edit field, so the text is saved before and restored after.
void frmCnnOptions::FillAvailServers(QComboBox *cmb)
{
    try {
        const QString text = cmb->currentText();
        for (const QString &name : platform::odbcDataSources())
            cmb->addItem(name);
        cmb->setEditText(text);
    } catch (const std::exception &) {
        MsgBox(QStringLiteral("Не удалось получить список SQL-серверов в сети. Введите имя "
                              "сервера вручную."),
               PromptButtons::Ok, PromptIcon::Information, kTitle);
    }
}

// Asks the server for its databases over a connection of its own, opened without a database name
// and released at the end; cnnWork and the side's connection are not touched. The typed database
// name survives both success and failure.
void frmCnnOptions::FillDatabases(QComboBox *cmb)
{
    const QString text = cmb->currentText();
    cmb->clear();
    cmb->setEditText(text);
    // Without a server there is nothing to ask: the driver would only answer in its own words.
    if (m_cmbServer->currentText().trimmed().isEmpty())
        return;
    try {
        platform::BusyScope busy;
        const bool winAuth = m_optNT->isChecked();
        // With Windows authentication the name and password are left out, even if the disabled
        // fields still hold text.
        auto cnn = platform::openDestination(
            m_cmbServer->currentText().trimmed(), QString(), winAuth,
            winAuth ? QString() : m_fldUserName->text().trimmed(),
            winAuth ? QString() : m_fldPassword->text());
        auto rs = cnn->openRecordset(cnn->dialect().databaseListQuery());
        for (; !rs->eof(); rs->moveNext())
            cmb->addItem(rs->value(0).toString());
        rs->close();
        // The first entry added has selected itself, so the operator's text is put back once more.
        cmb->setEditText(text);
    } catch (const std::exception &error) {
        MsgBox(QStringLiteral("Не удалось получить список баз данных. Введите имя базы вручную: \n") +
                   platform::errorText(error),
               PromptButtons::Ok, PromptIcon::Information, kTitle);
    }
}

void frmCnnOptions::optNT_Click()
{
    bChanged = true;
    applyAuthentication();
}

void frmCnnOptions::optSQL_Click()
{
    bChanged = true;
    applyAuthentication();
}

void frmCnnOptions::btnRefreshDB_Click()
{
    const Side side = sideOf(m_mode);
    side.server = m_cmbServer->currentText();
    side.winAuth = m_optNT->isChecked();
    side.user = m_fldUserName->text();
    side.password = m_fldPassword->text();
    // Checked here to tell the operator why there is no list; FillDatabases returns without a word
    // when the server is blank.
    if (m_cmbServer->currentText().trimmed().isEmpty()) {
        MsgBox(QStringLiteral("Не указано имя сервера. Выберите или введите имя сервера."),
               PromptButtons::Ok, PromptIcon::Information, kTitle);
        return;
    }
    FillDatabases(m_cmbDB);
}

// Connects cnnWork with the entered settings; the side's flag takes the result.
bool frmCnnOptions::connectWork()
{
    const Side side = sideOf(m_mode);
    // The password is used as typed: blanks around it are part of it.
    side.connected = ConnectSqlServer(m_cmbServer->currentText().trimmed(),
                                      m_cmbDB->currentText().trimmed(), m_optNT->isChecked(),
                                      cnnWork, m_fldUserName->text().trimmed(),
                                      m_fldPassword->text());
    // Records that cnnWork holds a connection made in this opening, which is what allows
    // btnOK_Click to hand it over.
    m_openedWork = side.connected;
    return side.connected;
}

// Connects for real and keeps the connection: if nothing is edited, OK after a successful test
// takes it over without connecting again. The side's flag changes here, which reject() undoes.
void frmCnnOptions::btnTestCNN_Click()
{
    if (connectWork())
        MsgBox(QStringLiteral("Соединение установленно"), PromptButtons::Ok,
               PromptIcon::Information, kTitle);
}

void frmCnnOptions::btnOK_Click()
{
    const Side side = sideOf(m_mode);
    // bChanged is not cleared by a successful test, so after an edit OK connects once more and the
    // settings stored below are those of the connection handed over.
    if (bChanged || !side.connected)
        connectWork();
    // Without a connection the dialog stays open and the lines below store nothing, so the
    // operator can correct the entries.
    if (!side.connected)
        return;
    side.server = m_cmbServer->currentText().trimmed();
    side.user = m_fldUserName->text().trimmed();
    side.password = m_fldPassword->text();
    side.database = m_cmbDB->currentText().trimmed();
    side.winAuth = m_optNT->isChecked();
    // Opened on a connected side and confirmed without edits or a test, no new connection was
    // made: cnnWork is empty, and assigning it would lose the side's connection.
    if (m_openedWork)
        side.cnn = cnnWork;
    // The side now shares ownership, so this releases only the dialog's hold on the connection.
    cnnWork.reset();
    accept();
}

void frmCnnOptions::btnCancel_Click()
{
    reject();
}

// Overridden because Esc and the window's close button end here as well as btnCancel_Click. For
// example, a failed test on a connected side sets the flag to false; cancelling makes it true
// again.
void frmCnnOptions::reject()
{
    // The side keeps its connection, so its flag goes back to what it said
    // of that connection when the dialog opened.
    sideOf(m_mode).connected = m_wasConnected;
    // A connection opened by a test belongs to nobody after a cancel, so the dialog lets go of it
    // here.
    cnnWork.reset();
    QDialog::reject();
}
