// frmCnnOptions: opening, the authentication choice, refresh, test, OK and Close.
#include "commandsfixture.h"

#include "busyrecorder.h"
#include "platform/connection.h"

#include <QApplication>
#include <QScopeGuard>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The failure box: the fixed text, then the driver's reason (FreeTDS's words).
platform::PromptRequest connectFailed(const QString &reason)
{
    // The result is three pieces joined: the fixed text with its line breaks, the driver's opening
    // words, and the reason. The reason is passed with its own [FreeTDS][SQL Server] prefix, so
    // that prefix stands twice in the finished text.
    return {QStringLiteral("Не удалось соединениться с сервером по текущим настройкам схемы:\n"
                           "Настройте приемник (меню 'Cвойства схемы') и сохраните схему.\n")
                + QStringLiteral("[FreeTDS][SQL Server]Unable to connect to data source ")
                + reason,
            QStringLiteral("Свойства соединения"), PromptIcon::Exclamation, PromptButtons::Ok};
}

// The reason expected when the server name cannot be resolved. The OK button and the test button
// are both held to this same box.
const platform::PromptRequest kUnknownHost =
    connectFailed(QStringLiteral("[FreeTDS][SQL Server]Unknown host machine name."));

const platform::PromptRequest kConnected{QStringLiteral("Соединение установленно"),
                                         QStringLiteral("Свойства соединения"),
                                         PromptIcon::Information, PromptButtons::Ok};

// Just the beginning of the message. checkListMessages() compares with startsWith, so whatever
// follows the line break is not pinned here.
const QString kNoDatabases =
    QStringLiteral("Не удалось получить список баз данных. Введите имя базы вручную: \n");

}  // namespace

// Adds two things to the command fixture: a tally of the database list failures a test expects,
// and a way to load the settings dialog directly, without a menu command or a scripted modal step.
class CnnOptionsTest : public CommandsTest {
protected:
    // The database list cannot be read: its message is expected.
    void expectNoDatabases()
    {
        // Nothing about the box is checked at this point. Its text, title and icon are compared
        // afterwards, so a test that calls this has to end with checkListMessages().
        prompt.expectAny(PromptAnswer::Ok);
        m_listMessages++;
    }

    // Compares the list failures shown with those announced. One expectNoDatabases() and two such
    // boxes give 2 against 1 and fail; a test that announced none requires that none was shown.
    void checkListMessages()
    {
        int seen = 0;
        for (const auto &shown : prompt.shown()) {
            if (shown.text.startsWith(kNoDatabases)) {
                EXPECT_EQ(shown.title, QStringLiteral("Свойства соединения"));
                EXPECT_EQ(shown.icon, PromptIcon::Information);
                ++seen;
            }
        }
        EXPECT_EQ(seen, m_listMessages);
    }

    // Loads the dialog and returns while it is still in use, so the test presses the buttons
    // itself. Mode 1 works on the destination side: the tests passing it find their values in the
    // strDest fields.
    frmCnnOptions &open(int mode)
    {
        form();
        frmCnnOptions &dialog = frmCnnOptions::instance(&form());
        dialog.FormLoad({mode, 1});
        // QDialog uses 0 for Rejected and 1 for Accepted. A result still at -1 therefore shows
        // that the dialog has been neither confirmed nor closed.
        dialog.setResult(-1);
        return dialog;
    }

    QString dsn = testutil::destinationDsn();

private:
    // GoogleTest builds a new fixture object for each test, so the tally starts from zero every
    // time.
    int m_listMessages = 0;
};

// Goes through the real menu command for the source side. The stored settings are put in place
// first because the dialog copies them into its fields as it loads.
TEST_F(CnnOptionsTest, OpensWithTheSideSettingsAndTheStepTexts)
{
    ConnectionState &c = state::connections();
    c.strSrcServer = QStringLiteral("нет-сервера");
    c.strSrcDatabase = QStringLiteral("src");
    c.strSrcUser = QStringLiteral("reader");
    c.strSrcPassword = QStringLiteral("тайна");
    // Has to come before the click: a server is named, so the list is already asked for while the
    // dialog loads.
    expectNoDatabases();
    onDialog<frmCnnOptions>([](frmCnnOptions &dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Свойства соединения с данными"));
        EXPECT_EQ(dialog.lblTitle()->text(),
                  QStringLiteral("Введите необходимые данные для соединения с SQL Server"));
        EXPECT_EQ(dialog.lblStep1()->text(), QStringLiteral("1. Выберите или введите имя сервера."));
        EXPECT_EQ(dialog.lblStep2()->text(),
                  QStringLiteral("2. Введите информацию для подключения к серверу."));
        EXPECT_EQ(dialog.lblStep3()->text(), QStringLiteral("3. Выберите базу данных."));
        EXPECT_FALSE(dialog.lblStep2()->isHidden());
        EXPECT_EQ(dialog.cmbServer()->currentText(), QStringLiteral("нет-сервера"));
        EXPECT_EQ(dialog.cmbDB()->currentText(), QStringLiteral("src"));
        EXPECT_TRUE(dialog.optSQL()->isChecked());
        EXPECT_EQ(dialog.fldUserName()->text(), QStringLiteral("reader"));
        EXPECT_EQ(dialog.fldPassword()->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(dialog.fldPassword()->isEnabled());
        // Filling the fields from the stored settings must not count as a change by the user.
        EXPECT_FALSE(dialog.bChanged);
        dialog.btnCancel()->click();
    });
    // onDialog() merely queued the step above. The dialog is opened and the step run inside this
    // click, so the lines below see the state after Close.
    click(QStringLiteral("mnuSQLSource"));
    checkListMessages();
    for (const auto &shown : prompt.shown())
        EXPECT_FALSE(shown.text.contains(QStringLiteral("тайна")));
    EXPECT_EQ(c.strSrcPassword, QStringLiteral("тайна"));
}

// The settings button of the schema dialog: the wait pointer while the settings
// dialog loads, off before it is used;
// a cursor another owner has set stays.
TEST_F(CnnOptionsTest, SettingsDialogShowsTheWaitPointerWhileItLoads)
{
    BusyRecorder busy;
    QApplication::setOverrideCursor(Qt::CrossCursor);
    // Qt keeps override cursors on a stack. The guard pops the one pushed here when the test ends,
    // so it does not leak into later tests.
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    onDialog<frmShemaProp>([&](frmShemaProp &props) {
        props.fldName()->setText(QStringLiteral("Схема"));
        props.cmbDestType()->setCurrentIndex(0);
        props.cmbDestType_Click();
        // Queued from inside the running step. The runner has already taken the outer step off the
        // list, so this one is next when the settings button is pressed.
        onDialog<frmCnnOptions>([&](frmCnnOptions &dialog) {
            // Both events must be there before the dialog is touched: the pointer went on for
            // loading and off again before the user's turn.
            EXPECT_EQ(busy.events, QStringList({"on", "off"}));
            dialog.btnCancel()->click();
        });
        props.btnDescOptions()->click();
        // overrideCursor() returns null when the stack is empty, and the next line dereferences
        // it. Null here would mean the dialog had popped a cursor it did not set.
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
        props.btnCancel()->click();
    });
    click(QStringLiteral("mnuCreate"));
    checkListMessages();
    // Still the same two events: closing the two dialogs added no further wait pointer.
    EXPECT_EQ(busy.events, QStringList({"on", "off"}));
}

// With no server named nothing is asked of the driver: the list stays empty,
// and the refresh button says what is missing.
TEST_F(CnnOptionsTest, NoServerNoDatabaseList)
{
    frmCnnOptions &dialog = open(1);
    EXPECT_TRUE(prompt.shown().isEmpty());
    EXPECT_EQ(dialog.cmbDB()->count(), 0);
    prompt.expect({QStringLiteral("Не указано имя сервера. Выберите или введите имя сервера."),
                   QStringLiteral("Свойства соединения"), PromptIcon::Information,
                   PromptButtons::Ok},
                  PromptAnswer::Ok);
    // Two blanks count as no name, so the button answers with the message instead of trying to
    // connect.
    dialog.cmbServer()->setEditText(QStringLiteral("  "));
    dialog.btnRefreshDB()->click();
    dialog.btnCancel()->click();
    prompt.verifyDone();
}

TEST_F(CnnOptionsTest, WindowsAuthenticationDisablesTheLoginButKeepsIt)
{
    frmCnnOptions &dialog = open(2);
    EXPECT_TRUE(dialog.optSQL()->isChecked());  // stored: SQL Server authentication
    EXPECT_TRUE(dialog.fldUserName()->isEnabled());
    EXPECT_FALSE(dialog.bChanged);
    dialog.fldUserName()->setText(QStringLiteral("user"));
    dialog.fldPassword()->setText(QStringLiteral("pw"));
    dialog.optNT()->click();
    // Read after both texts and the option have changed, so this shows that the edits together set
    // the flag, not which of them did.
    EXPECT_TRUE(dialog.bChanged);
    EXPECT_FALSE(dialog.fldUserName()->isEnabled());
    EXPECT_FALSE(dialog.fldPassword()->isEnabled());
    EXPECT_EQ(dialog.fldUserName()->text(), QStringLiteral("user"));
    EXPECT_EQ(dialog.fldPassword()->text(), QStringLiteral("pw"));
    dialog.btnCancel()->click();
    checkListMessages();
}

// Refresh stores server, authentication and login with their blanks, and Close does not take them
// back. The database name is left out of that write.
TEST_F(CnnOptionsTest, RefreshWritesTheUntrimmedLoginAtOnce)
{
    ConnectionState &c = state::connections();
    // A marker that differs from the name typed below. If refresh wrote the database too, "other"
    // would replace it.
    c.strDestDatabase = QStringLiteral("keep");
    frmCnnOptions &dialog = open(1);
    dialog.cmbServer()->setEditText(QStringLiteral(" нет-сервера "));
    dialog.optSQL()->click();
    dialog.fldUserName()->setText(QStringLiteral(" user "));
    dialog.fldPassword()->setText(QStringLiteral(" pw "));
    dialog.cmbDB()->setEditText(QStringLiteral("other"));
    expectNoDatabases();
    dialog.btnRefreshDB()->click();
    dialog.btnCancel()->click();
    EXPECT_EQ(c.strDestServer, QStringLiteral(" нет-сервера "));
    EXPECT_FALSE(c.bDestWinAuth);
    EXPECT_EQ(c.strDestUser, QStringLiteral(" user "));
    EXPECT_EQ(c.strDestPassword, QStringLiteral(" pw "));
    EXPECT_EQ(c.strDestDatabase, QStringLiteral("keep"));
    checkListMessages();
}

// Follows the connected flag through a failed OK: true before, false while the dialog stays open,
// and true again once Close has put the side back.
TEST_F(CnnOptionsTest, OkThatCannotConnectKeepsTheDialogOpenAndCloseKeepsTheSide)
{
    ConnectionState &c = state::connections();
    c.bDestConnected = true;  // a connection in use stays in use
    frmCnnOptions &dialog = open(1);
    dialog.cmbServer()->setEditText(QStringLiteral("нет-сервера"));
    // Set by hand so that OK makes a new connection. With false it would take the current one as
    // it is, which the test against a real destination relies on.
    dialog.bChanged = true;
    prompt.expect(kUnknownHost, PromptAnswer::Ok);
    dialog.btnOK()->click();
    EXPECT_EQ(dialog.result(), -1);
    EXPECT_FALSE(c.bDestConnected);
    // The typed name lives on in the dialog's own field, not in the stored settings, so there is
    // nothing for the user to retype.
    EXPECT_TRUE(c.strDestServer.isEmpty());
    EXPECT_EQ(dialog.cmbServer()->currentText(), QStringLiteral("нет-сервера"));

    prompt.expect(kUnknownHost, PromptAnswer::Ok);
    dialog.btnTestCNN()->click();
    dialog.btnCancel()->click();
    EXPECT_TRUE(c.bDestConnected);
    EXPECT_TRUE(c.strDestServer.isEmpty());
    checkListMessages();
}

// A failed test keeps the fixed text and adds the driver's own reason: here
// FreeTDS finding nothing listening on the port. The password is never shown.
TEST_F(CnnOptionsTest, TestAgainstAClosedPortNamesTheReason)
{
    // A port the system just gave out and nobody listens on.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(probe, 0);
    // Zeroed, so the port is 0 and bind() lets the system choose a free one. getsockname() then
    // reads back which one it chose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr *>(&address), length), 0);
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length), 0);
    ::close(probe);
    // The port is stored in network byte order. Port 40000 is 0x9C40; read unconverted on a
    // little-endian machine it would come out as 0x409C, that is 16540.
    const int port = ntohs(address.sin_port);
    frmCnnOptions &dialog = open(1);
    dialog.cmbServer()->setEditText(QStringLiteral("127.0.0.1,%1").arg(port));
    dialog.optSQL()->click();
    dialog.fldUserName()->setText(QStringLiteral("sa"));
    dialog.fldPassword()->setText(QStringLiteral("Пароль-9"));
    dialog.cmbDB()->setEditText(QStringLiteral("budget"));
    prompt.expect(connectFailed(QStringLiteral("[FreeTDS][SQL Server]Unable to connect: Adaptive "
                                               "Server is unavailable or does not exist")),
                  PromptAnswer::Ok);
    dialog.btnTestCNN()->click();
    dialog.btnCancel()->click();
    prompt.verifyDone();
    EXPECT_FALSE(state::connections().bDestConnected);
    for (const auto &shown : prompt.shown())
        EXPECT_FALSE(shown.text.contains(QStringLiteral("Пароль-9")));
}

// Runs the whole chain against a real server: the create command opens the schema dialog, and its
// settings button opens this one. Refresh, test and OK follow, and then a second visit that tests
// and closes.
TEST_F(CnnOptionsTest, SettingsButtonOfTheNewSchemaDialogConnectsTheDestination)
{
    SKIP_OR_FAIL_WITHOUT_DESTINATION(dsn);
    ConnectionState &c = state::connections();
    onDialog<frmShemaProp>([this](frmShemaProp &props) {
        props.fldName()->setText(QStringLiteral("Демо"));
        props.cmbDestType()->setCurrentIndex(0);
        props.cmbDestType_Click();
        onDialog<frmCnnOptions>([this](frmCnnOptions &dialog) {
            // The blanks around the server and after the login are there to be trimmed: the stored
            // values are compared without them below.
            dialog.cmbServer()->setEditText(QStringLiteral(" ") + dsn + QStringLiteral(" "));
            dialog.optSQL()->click();
            dialog.fldUserName()->setText(QStringLiteral("postgres "));
            dialog.btnRefreshDB()->click();
            EXPECT_GE(dialog.cmbDB()->findText(QStringLiteral("destination")), 0);
            dialog.cmbDB()->setEditText(QStringLiteral("destination"));
            prompt.expect(kConnected, PromptAnswer::Ok);
            dialog.btnTestCNN()->click();
            // A successful test raises the flag at once, while the connection object itself is
            // handed over later, by OK.
            EXPECT_TRUE(state::connections().bDestConnected);
            EXPECT_EQ(state::connections().cnnDest, nullptr);  // not replaced by a test
            dialog.bChanged = false;  // the tested connection is taken as it is
            dialog.btnOK()->click();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        });
        props.btnDescOptions()->click();
        EXPECT_EQ(props.lblInfo()->text(), QStringLiteral("[Сервер - ") + dsn +
                                               QStringLiteral("] , [База данных - destination]"));
        props.btnOK()->click();
    });
    click(QStringLiteral("mnuCreate"));
    EXPECT_TRUE(c.bDestConnected);
    ASSERT_NE(c.cnnDest, nullptr);
    EXPECT_TRUE(c.cnnDest->isOpen());
    EXPECT_EQ(c.strDestServer, dsn);
    EXPECT_EQ(c.strDestUser, QStringLiteral("postgres"));
    EXPECT_EQ(c.strDestDatabase, QStringLiteral("destination"));
    EXPECT_FALSE(c.bDestWinAuth);
    // section() from index 2 takes everything from the third line on: "a\nb\nc" gives "c". The
    // state must therefore be the whole rest of the note.
    EXPECT_EQ(form().note(1)->body()->toPlainText().section(QLatin1Char('\n'), 2),
              QStringLiteral("Соединение: установлено"));
    checkListMessages();

    // A successful test that is not confirmed leaves the side as it was.
    const auto inUse = c.cnnDest;
    // Lowered by hand, because the flag is already true. Otherwise a flag left raised by the test
    // button could not be told from the earlier one.
    c.bDestConnected = false;
    frmCnnOptions &dialog = open(1);
    EXPECT_EQ(dialog.cmbServer()->currentText(), dsn);
    EXPECT_EQ(dialog.cmbDB()->currentText(), QStringLiteral("destination"));
    prompt.expect(kConnected, PromptAnswer::Ok);
    dialog.btnTestCNN()->click();
    dialog.btnCancel()->click();
    EXPECT_FALSE(c.bDestConnected);
    EXPECT_EQ(c.cnnDest, inUse);
}

// Three visits to the source settings: without a schema, with one but nothing written, and with a
// refresh. Only the last may set the changed flag.
TEST_F(CnnOptionsTest, SourceSettingsChangedForALoadedSchemaMarkItChanged)
{
    // No schema: nothing to mark.
    onDialog<frmCnnOptions>([](frmCnnOptions &dialog) { dialog.btnCancel()->click(); });
    click(QStringLiteral("mnuSQLSource"));
    EXPECT_FALSE(state::schema().bShemaChanged);

    onNewSchema(QStringLiteral("Схема"));
    click(QStringLiteral("mnuCreate"));
    // Closed with nothing written: unchanged.
    onDialog<frmCnnOptions>([](frmCnnOptions &dialog) { dialog.btnCancel()->click(); });
    click(QStringLiteral("mnuSQLSource"));
    EXPECT_FALSE(state::schema().bShemaChanged);

    // The refresh button writes the server at once: the schema has changed.
    onDialog<frmCnnOptions>([this](frmCnnOptions &dialog) {
        dialog.cmbServer()->setEditText(QStringLiteral("другой"));
        // Announced just before refresh, not before the dialog opens: the stored server is still
        // empty then, so loading asks for no list.
        expectNoDatabases();
        dialog.btnRefreshDB()->click();
        dialog.btnCancel()->click();
    });
    click(QStringLiteral("mnuSQLSource"));
    EXPECT_EQ(state::connections().strSrcServer, QStringLiteral("другой"));
    EXPECT_TRUE(state::schema().bShemaChanged);
    checkListMessages();
}
