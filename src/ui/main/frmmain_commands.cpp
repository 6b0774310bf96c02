// The main window's schema and object commands: create, open, switch, save
// and save as a schema, its properties, the run flags of the objects,
// deleting an object, the source server settings and connecting to the
// destination; and the steps of loading a schema that belong to the window
// and the engine (SchemaLoadHooks), with the schema chooser of the open command.
//
// A save asked for by the save question that does not happen (a cancelled
// file dialog, a failure) ends the command, so no unsaved schema is dropped.
#include "ui/main/frmmain.h"

#include "engine/preparecommands.h"
#include "engine/scriptrunner.h"
#include "engine/sourcereader.h"
#include "platform/connection.h"
#include "platform/errortext.h"
#include "platform/failurepolicy.h"
#include "platform/prompt.h"
#include "schema/decl.h"
#include "schema/objectlistmodel.h"
#include "schema/objects.h"
#include "schema/shemaload.h"
#include "schema/shemasave.h"
#include "ui/editors/frmadditem.h"
#include "ui/editors/frmcnnoptions.h"
#include "ui/editors/frmprop.h"
#include "ui/editors/frmshemaprop.h"
#include "ui/main/diagramdialogs.h"
#include "ui/main/frmshema.h"
#include "ui/main/objectlistview.h"

#include <QComboBox>
#include <QLabel>
#include <tuple>

using platform::attemptStep;
using platform::ignoreFailure;
using platform::MsgBox;
using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

// Slot 0 of DestTypes is not accepted as a type: valid numbers run from 1 to size() - 1. With four
// elements, 3 gives a name, while 0 and 4 give an empty string. The test for less than 1 stands
// first, so a negative number never reaches the unsigned cast, where it would turn into a huge
// index.
QString destTypeName(qint16 nDestType)
{
    const auto &types = state::schema().DestTypes;
    if (nDestType < 1 || static_cast<size_t>(nDestType) >= types.size())
        return QString();
    return types[nDestType].name;
}

// The name alone decides: a schema counts as loaded even when it has no objects or has not been
// stored yet.
bool shemaLoaded()
{
    return state::schema().strShemaName != kNoSchemaName;
}

// What the schema file keeps of the destination settings and properties.
auto destinationSettings()
{
    const SchemaState &s = state::schema();
    const ConnectionState &c = state::connections();
    // make_tuple copies the values, so a tuple taken before a dialog keeps the old settings while
    // the dialog changes the state. Comparing it with a second call shows whether anything the
    // file keeps was changed.
    return std::make_tuple(s.strShemaName, s.nDestType, s.nUseConvTable, c.strDestServer,
                           c.strDestDatabase, c.bDestWinAuth, c.strDestUser, c.strDestPassword);
}

// A copy by value like destinationSettings(), for the source server. A setting that belongs in the
// schema file must be in one of these tuples, or changing it in its dialog will not mark the
// schema as changed.
auto sourceSettings()
{
    const ConnectionState &c = state::connections();
    return std::make_tuple(c.strSrcServer, c.strSrcDatabase, c.bSrcWinAuth, c.strSrcUser,
                           c.strSrcPassword);
}

// Carries the loader's calls back to the window. It holds a plain reference, so the window must
// outlive it; installCommandPorts() creates it and removeCommandPorts() takes it out of use.
class CommandLoadHooks final : public SchemaLoadHooks {
public:
    explicit CommandLoadHooks(frmMain &form) : m_form(form) {}

    bool ConnectDest() override
    {
        ConnectionState &c = state::connections();
        // The connection goes straight into the shared state, and the result is only returned:
        // this step does not write bDestConnected itself. An exception passes on to whoever runs
        // the load.
        return ConnectSqlServer(c.strDestServer, c.strDestDatabase, c.bDestWinAuth, c.cnnDest,
                                c.strDestUser, c.strDestPassword);
    }
    void ShowShemaInfo() override { m_form.ShowShemaInfo(); }
    // The leading :: is needed. Without it the name would find this method first, and the call
    // would recurse without end.
    void PrepareConvertOnce() override { ::PrepareConvertOnce(); }

private:
    frmMain &m_form;
};

// The script runner's status text goes to the status bar's first panel.
class StatusPanelHost final : public ScriptRunnerHost {
public:
    explicit StatusPanelHost(frmMain &form) : m_form(form) {}
    void setStatusText(const QString &text) override { m_form.statusPanel(1)->setText(text); }

private:
    frmMain &m_form;
};

}  // namespace

// The window keeps the port objects and registers bare pointers to them, so removeCommandPorts()
// has to run before these members are destroyed. CreateShema() also calls through m_loadHooks and
// therefore needs this method to have run.
void frmMain::installCommandPorts()
{
    m_shemaChooser = std::make_unique<AddItemSchemaChooser>(this);
    setSchemaChooser(m_shemaChooser.get());
    m_loadHooks = std::make_unique<CommandLoadHooks>(*this);
    setSchemaLoadHooks(m_loadHooks.get());
    m_scriptHost = std::make_unique<StatusPanelHost>(*this);
    // The setter returns the host it replaces, which is kept so that removeCommandPorts() can put
    // it back.
    m_previousScriptHost = setScriptRunnerHost(m_scriptHost.get());
    // The diagram's list dialog (objects to add, foreign-key fields).
    diagramDialogs().showAddItem = &frmAddItem::open;
    // The diagram is looked up at the moment of each call, not captured, so a diagram closed in
    // the meantime makes the call do nothing.
    frmAddItem::setDiagramAdder([](qint16 &nIndex) {
        if (frmShema *diagram = frmShema::instance())
            diagram->AddItem(nIndex);
    });
}

// The chooser and the load hooks are cleared only while they are still this window's own, so ports
// that another window has installed since then stay in place.
void frmMain::removeCommandPorts()
{
    if (&shemaChooser() == m_shemaChooser.get())
        setSchemaChooser(nullptr);
    if (&shemaLoadHooks() == m_loadHooks.get())
        setSchemaLoadHooks(nullptr);
    if (m_scriptHost) {
        // The current host is learned by replacing it: the call returns what was installed until
        // now. If that is not this window's host, it goes straight back.
        ScriptRunnerHost *current = setScriptRunnerHost(m_previousScriptHost);
        if (current != m_scriptHost.get())
            setScriptRunnerHost(current);  // another window's host stays
    }
    diagramDialogs().showAddItem = nullptr;
    frmAddItem::setDiagramAdder(nullptr);
}

// Built from the state at the moment of the call, so callers must update nDestType and
// bDestConnected first, or the note shows the old values.
QString frmMain::destinationNoteText()
{
    const SchemaState &s = state::schema();
    return QStringLiteral("Тип: ") + destTypeName(s.nDestType) + QStringLiteral(" \n") +
           QStringLiteral("Расположение: ") + DestTypeCaption(s.nDestType) + QStringLiteral(" \n") +
           QStringLiteral("Соединение: ") +
           (state::connections().bDestConnected ? QStringLiteral("установлено")
                                                : QStringLiteral("не установлено"));
}

// True means the calling command may go on. "No" gives true without saving; "Yes" gives the result
// of the save, so a cancelled file dialog gives false and the caller stops with the schema
// untouched.
bool frmMain::askToSaveSchema()
{
    if (MsgBox(QStringLiteral("Сохранить схему '") + state::schema().strShemaName +
                   QStringLiteral("'?"),
               PromptButtons::YesNo, PromptIcon::Question, QStringLiteral("Сообщение")) !=
        PromptAnswer::Yes)
        return true;
    return saveSchemaBeforeClose();
}

// --- create, open, switch ---

void frmMain::mnuCreate_Click()
{
    // Asks for any loaded schema, whether or not it has changes; mnuOpen_Click() asks only when
    // bShemaChanged is set.
    if (shemaLoaded() && !askToSaveSchema())
        return;
    CreateShema();
    DrawInfo();
}

void frmMain::CreateShema()
{
    const std::optional<frmShemaProp::Result> props = frmShemaProp::open(this, {1, {}});
    // Nothing has been changed up to here, so cancelling the dialog keeps the present schema
    // whole.
    if (!props)
        return;

    SchemaState &s = state::schema();
    s.strShemaName = props->name;
    s.nDestType = props->destType;
    s.nUseConvTable = props->useConvTable;
    frmShema::schemaReplaced();
    ClearObjects(state::schema().objectList());
    // One default element stays in the vector while the count is 0, so the count, not the vector's
    // size, tells how many relations the schema has.
    s.DiagrRelations.assign(1, DiagrRelation());
    s.nDiagrRelCount = 0;
    // Not stored yet: saving over a stored schema of this name asks first.
    s.lngShemaId = 0;
    s.storedShemaDigest.clear();

    // The windows must exist before text is put into note 1.
    CreateNoteWindows();
    AddNoteText(1, destinationNoteText());
    DisplayNote(1, true, 120, 2000);
    if (destTypeName(s.nDestType) == kDestTypeTelnira)
        m_loadHooks->PrepareConvertOnce();
    // Mode 2 is the menu state of a schema without objects, the same choice cmbShemaList_Click()
    // makes for an object count below 1.
    DrawMenu(2);
}

void frmMain::mnuOpen_Click()
{
    if (shemaLoaded() && state::schema().bShemaChanged && !askToSaveSchema())
        return;
    // The diagram is told only after a load that succeeded; otherwise the old schema is still the
    // one it shows.
    if (LoadShema(*m_cmnDlg))
        frmShema::schemaReplaced();
}

// The list already shows the picked name when this runs. Each way out after a refusal or a failed
// load therefore writes the current schema's name back, so that the list never names a schema that
// is not loaded.
void frmMain::cmbShemaList_Click(int index)
{
    SchemaState &s = state::schema();
    if (index < 0)
        return;
    const QString text = m_cmbShemaList->itemText(index);
    // Picking the entry that is already current also gets here, and must not reload the schema
    // over its unsaved changes.
    if (text == s.strShemaName)
        return;
    if (MsgBox(QStringLiteral("Загрузить схему '") + text + QLatin1Char('\''),
               PromptButtons::YesNo, PromptIcon::Question,
               QStringLiteral("Подтверждение")) != PromptAnswer::Yes) {
        setSchemaListText(s.strShemaName);
        return;
    }
    // Unsaved changes of the schema being left are offered for saving first.
    if (s.bShemaChanged && !askToSaveSchema()) {
        setSchemaListText(s.strShemaName);
        return;
    }
    const qint32 id = m_cmbShemaList->itemData(index).toInt();
    if (!LoadSchemaById(id)) {
        setSchemaListText(s.strShemaName);
        return;
    }
    frmShema::schemaReplaced();
    s.bShemaChanged = false;
    DrawInfo();
    DrawMenu(s.nIObjectCount < 1 ? 2 : 6);
}

// --- save ---

void frmMain::mnuSave_Click()
{
    saveSchemaBeforeClose();
}

void frmMain::mnuSaveAs_Click()
{
    SaveShemaAs(*m_cmnDlg);
}

// --- properties and settings ---

void frmMain::mnuProp_Click()
{
    // Taken before the dialog opens, since the connection settings are compared along with the
    // three fields the dialog returns.
    const auto before = destinationSettings();
    SchemaState &s = state::schema();
    if (const std::optional<frmShemaProp::Result> props =
            frmShemaProp::open(this, {2, {s.strShemaName, s.nDestType, s.nUseConvTable}})) {
        s.strShemaName = props->name;
        s.nDestType = props->destType;
        s.nUseConvTable = props->useConvTable;
    }
    // What the schema file keeps changed: the schema has unsaved changes.
    if (destinationSettings() != before)
        state::schema().bShemaChanged = true;
    // The note is refreshed even when the dialog returned nothing. Failures here are passed over
    // so that DrawInfo() is still reached.
    attemptStep([this] { AddNoteText(1, destinationNoteText()); }, ignoreFailure());
    attemptStep([this] { DisplayNote(1, true, 120, 2000); }, ignoreFailure());
    DrawInfo();
}

void frmMain::mnuSQLSource_Click()
{
    const auto before = sourceSettings();
    frmCnnOptions::open(this, {2, 0});
    // Source settings changed while no schema is loaded mark nothing, as there is no schema to
    // save them in.
    if (shemaLoaded() && sourceSettings() != before)
        state::schema().bShemaChanged = true;
}

// --- run flags ---

void frmMain::mnuSetFlags_Click()
{
    ChekedShema(true);
}

void frmMain::mnuUnsetFlags_Click()
{
    ChekedShema(false);
}

// --- objects ---

void frmMain::mnuDeleteObject_Click()
{
    attemptStep([this] { DeleteIObject(state::schema().nCurIObject); }, ignoreFailure());
    state::schema().bShemaChanged = true;
}

// Object numbers start at 1, so 0 and numbers above nIObjectCount are turned away before the list
// is touched.
void frmMain::DeleteIObject(qint16 nIndex)
{
    const SchemaState &s = state::schema();
    if (nIndex < 1 || nIndex > s.nIObjectCount)
        return;
    // The shared pointer keeps the object alive and recognisable after the removal, when its
    // number may no longer lead to it.
    const std::shared_ptr<cIObject> target = s.IObjects.at(nIndex);
    if (!RemoveIObject(nIndex, state::schema().objectList()))
        return;
    // An editor must not go on with a removed object.
    bool kept = false;
    // The list is searched again after the removal: an editor is closed only if its object is
    // really gone from every used slot.
    for (qint16 i = 1; i <= s.nIObjectCount && i < qint16(s.IObjects.size()); ++i)
        kept = kept || s.IObjects[i] == target;
    if (!kept)
        frmProp::closeEditorOf(target);
    if (frmShema *diagram = frmShema::instance())
        diagram->RedrawFromSchema();
    DrawInfo();
    // Only the loss of the last object changes the menus; with objects left, the present mode
    // stays.
    if (s.nIObjectCount == 0)
        DrawMenu(2);
}

// --- destination ---

void frmMain::ConnectDest()
{
    ConnectionState &c = state::connections();
    try {
        // Connecting fills a local pointer, so an exception from ConnectSqlServer() leaves the
        // earlier connection and its flag as they were. A plain false result is stored, and shows
        // in the state without a message box.
        std::shared_ptr<platform::Connection> cnn;
        c.bDestConnected = ConnectSqlServer(c.strDestServer, c.strDestDatabase, c.bDestWinAuth,
                                            cnn, c.strDestUser, c.strDestPassword);
        c.cnnDest = cnn;
        // The destination note shows the new state before any message.
        ShowShemaInfo();
        if (c.bDestConnected)
            MsgBox(QStringLiteral("Соединение установленно"), PromptButtons::Ok,
                   PromptIcon::Information, QStringLiteral("Свойства соединения"));
    } catch (const std::exception &error) {
        ShowShemaInfo();
        MsgBox(QStringLiteral("Сбой при попытке соединиться с приемником по текущм настройкам. \n") +
                   platform::errorText(error),
               PromptButtons::Ok, PromptIcon::Exclamation, QStringLiteral("Соединение"));
    }
}

// Without a connection object the flag is returned as it stands, with no query and no message.
// Otherwise true means that a query has just succeeded.
bool frmMain::TestDestConnection()
{
    ConnectionState &c = state::connections();
    if (!c.bDestConnected || !c.cnnDest)
        return c.bDestConnected;
    try {
        if (c.cnnDest->isOpen()) {
            // The query makes the server answer, which asking the connection object for its state
            // need not do. A closed connection and a failed query both end in the clean-up below.
            c.cnnDest->execute(QStringLiteral("SELECT 1"));
            return true;
        }
    } catch (const std::exception &) {
    }
    // Closing a broken connection may itself fail, and that must not stop the state from being
    // reset.
    attemptStep([&c] { c.cnnDest->close(); }, ignoreFailure());
    c.cnnDest.reset();
    c.bDestConnected = false;
    // Comes after the flag is cleared, because the note's text is built from it.
    attemptStep([this] { AddNoteText(1, destinationNoteText()); }, ignoreFailure());
    MsgBox(QStringLiteral("Соединение с сервером-приемником потеряно."), PromptButtons::Ok,
           PromptIcon::Exclamation, QStringLiteral("Проверка соединения"));
    return false;
}

// Returns the connection state after the question: "No" leaves the flag unchanged. Unlike
// ConnectDest(), an exception from connecting is not caught here but goes to the caller;
// mnuTestShema_Click() ignores it.
bool frmMain::OfferToConnect()
{
    ConnectionState &c = state::connections();
    if (MsgBox(QStringLiteral("Соединение с сервером не установлено. Попытаться установить "
                              "соединение по текущим настройкам схемы"),
               PromptButtons::YesNo, PromptIcon::Question, QStringLiteral("Проверка соединения"))
        == PromptAnswer::Yes) {
        c.bDestConnected = ConnectSqlServer(c.strDestServer, c.strDestDatabase, c.bDestWinAuth,
                                            c.cnnDest, c.strDestUser, c.strDestPassword);
        attemptStep(
            [this] {
                // Note 1 exists only once the note windows have been created.
                if (m_nNoteCount >= 1)
                    AddNoteText(1, destinationNoteText());
            },
            ignoreFailure());
    }
    return c.bDestConnected;
}

// Does nothing for other destination types, so ConnectDest() does not refresh their note through
// this call.
void frmMain::ShowShemaInfo()
{
    if (destTypeName(state::schema().nDestType) != kDestTypeTelnira)
        return;
    if (m_nNoteCount == 0)
        CreateNoteWindows();
    AddNoteText(1, destinationNoteText());
    // The whole text, "Соединение:" included, without scrolling.
    note(1)->growToText();
    DisplayNote(1, true, 0, 0);
}
