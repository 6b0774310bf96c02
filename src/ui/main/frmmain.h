// frmMain: the program's main window. It holds the object list of the loaded
// schema (lvObjects), the information panel (pbInfo), the four floating note
// windows, the menus, the toolbar and the status bar, and is what the schema
// model and the engine reach as objMainForm.
//
// The code is split by concern: frmmain.cpp (load, layout, unload, list
// operations, status bar, information panel), frmmain_menus.cpp (menu tree,
// toolbar, command states), frmmain_notes.cpp (note windows),
// frmmain_commands.cpp (schema commands, object flags and deletion, connecting),
// frmmain_objects.cpp (new object, object properties), frmmain_checks.cpp
// (schema checks), frmmain_run.cpp (run and stop), frmmain_diagram.cpp (the
// diagram window) and frmmain_service.cpp (service tools).
#pragma once

#include "engine/scriptrunner.h"
#include "schema/mainformport.h"
#include "schema/shemaports.h"
#include "ui/main/notewindow.h"

#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QVector>
#include <functional>
#include <memory>

class InfoPanel;
class ObjectListView;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;
class QRubberBand;
class QSettings;
class QToolBar;

class frmMain final : public QMainWindow, public MainFormPort {
    Q_OBJECT
public:
    // A command of a menu entry or toolbar button; entries whose command is
    // not built yet have none and stay disabled.
    using Command = void (frmMain::*)();
    // A command that a module built on these windows (the wizards) installs for
    // a menu entry, before the window is created.
    using ExternalCommand = std::function<void(frmMain &)>;
    static void installCommand(const QString &entry, ExternalCommand command);
    // Removes every installed command (tests).
    static void removeInstalledCommands();

    // Placement defaults and the smallest window size (twips).
    static constexpr double kDefaultLeft = 1000;
    static constexpr double kDefaultTop = 1000;
    static constexpr double kDefaultWidth = 6500;
    static constexpr double kDefaultHeight = 6500;
    static constexpr double kMinimumSize = 3000;

    explicit frmMain(QWidget *parent = nullptr);
    ~frmMain() override;

    // The per-user store of the window's placement.
    static std::unique_ptr<QSettings> placementSettings();

    // --- MainFormPort ---
    QString caption() const override;
    void setCaption(const QString &caption) override;
    void DrawInfo() override;
    void DrawMenu(int mode) override;
    void SortByProirity() override;
    void ShowStatusProgress(const QString &text, qint16 count) override;
    void HideStatusProgress() override;
    double progressValue() const override;
    void setProgressValue(double value) override;
    void clearSchemaList() override;
    void addSchemaListItem(const QString &name, qint32 shemaId) override;
    void setSchemaListText(const QString &text) override;
    void doEvents() override;

    // --- object list ---
    void ChekedShema(bool bChek);
    bool NotCheked() const;

    // --- note windows ---
    void CreateNoteWindows();
    void AddNote(const QString &strTitle);
    void DisplayNote(int nNoteIndex, bool bVisible, double nLeft, double nTop);
    void ResizeNote(int nNoteIndex);
    void AddNoteText(int nNoteIndex, const QString &cText);
    void AddProtocolText(int nNoteIndex, const QString &cText);
    int noteCount() const { return m_nNoteCount; }
    // Note n (0 is the hidden template); throws the subscript error for a note
    // that does not exist.
    NoteWindow *note(int index) const;
    // The protocol window (note 4's body) as the run protocol's text sink.
    ProtocolSink &protocolSink() { return m_protocolSink; }

    // --- controls ---
    ObjectListView *lvObjects() const { return m_lvObjects; }
    InfoPanel *pbInfo() const { return m_pbInfo; }
    QWidget *pbMain() const { return m_pbMain; }
    QToolBar *tbToolBar() const { return m_toolBar; }
    QComboBox *cmbShemaList() const { return m_cmbShemaList; }
    QProgressBar *pbCommon() const { return m_pbCommon; }
    // The common file dialog handed to the schema open and save routines;
    // tests replace it.
    CommonDialogPort &cmnDlg() { return *m_cmnDlg; }
    void setCmnDlg(std::unique_ptr<CommonDialogPort> dialog) { m_cmnDlg = std::move(dialog); }
    QLabel *statusPanel(int panel) const;  // 1..3
    // A menu entry, separator or submenu action by name (mnuOpen, sep6, ...).
    QAction *menuAction(const QString &name) const;
    // A toolbar button by key ("New", "Open", ...).
    QAction *toolButton(const QString &key) const;
    QList<QAction *> toolbarActions() const;  // buttons and separators in order

    // --- placement (twips) ---
    double leftTwips() const;
    double topTwips() const;
    double widthTwips() const;
    double heightTwips() const;

    // --- command handlers of these windows ---
    void mnuExit_Click();
    void tbDetail_Click();
    void tbLarge_Click();
    void mnuDiagramm_Click();  // frmmain_diagram.cpp
    // Service tools (frmmain_service.cpp).
    void mnuPath_Click();
    void mnuTestCodePage_Click();
    void mnuExecuteScript_Click();
    void mnuRest_Click();
    // Schema checks (frmmain_checks.cpp).
    void mnuTestShema_Click();
    void mnuCode_Click();

    // --- schema and object commands (frmmain_commands.cpp) ---
    void CreateShema();
    void DeleteIObject(qint16 nIndex);
    void ConnectDest();
    // Tests an open destination connection with a cheap statement; a dead one
    // is closed, reported, and note 1 says "не установлено". True when connected.
    bool TestDestConnection();
    // The offer to connect with the schema's settings; true when connected afterwards.
    bool OfferToConnect();
    // The destination note after loading a schema.
    void ShowShemaInfo();
    // "Тип: ...", "Расположение: ...", "Соединение: ..." of note 1.
    static QString destinationNoteText();
    void mnuCreate_Click();
    void mnuOpen_Click();
    void mnuSave_Click();
    void mnuSaveAs_Click();
    void mnuProp_Click();
    void mnuSetFlags_Click();
    void mnuUnsetFlags_Click();
    void mnuDeleteObject_Click();
    void mnuSQLSource_Click();
    // --- object editor commands (frmmain_objects.cpp) ---
    void AddIObject();
    void mnuNewObject_Click();
    void mnuObjectProp_Click();
    void cmbShemaList_Click(int index);

    // --- run command (frmmain_run.cpp) ---
    void mnuStart_Click();
    void mnuStop_Click();
    // The run command's own checks (something checked, list order,
    // confirmation, schema check); false when the command ends there.
    bool RunPreChecks();
    // Who starts a run: the run command, or the wizard's finish.
    enum class RunOrigin { RunCommand, Wizard };
    // The one start of a run over the rows checked now. The checks every run
    // passes (object names the key map stores, a live destination connection
    // with the offer to connect, the converter's server part, installed when
    // missing and agreed) end it before anything is written; then the
    // protocol's report file, the progress window, the running state, the
    // driver, and the commands back. False when a check refused the run.
    bool StartRun(RunOrigin origin);
    // A run is in progress: the window must stay until it returns.
    bool runInProgress() const { return m_running; }
    // A termination signal: the window closes as by its close box, but a run
    // in progress stops without a question at the end of the row in work (its
    // routine ends as at any stop) and the window closes once it has returned.
    // False when the window stays (the operator kept it at the question).
    bool closeOnSignal();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct MenuEntry;
    struct ToolButton;
    static const QVector<MenuEntry> &menuTree();
    static const QVector<ToolButton> &toolbarButtons();

    // The open command's chooser and load hooks (frmmain_commands.cpp).
    void installCommandPorts();
    void removeCommandPorts();
    // The save question of create and open; false when a save was asked for and failed.
    bool askToSaveSchema();
    std::unique_ptr<SchemaChooserPort> m_shemaChooser;
    std::unique_ptr<SchemaLoadHooks> m_loadHooks;
    std::unique_ptr<ScriptRunnerHost> m_scriptHost;
    ScriptRunnerHost *m_previousScriptHost = nullptr;

    // Sizes note 3 for a check report (frmmain_checks.cpp).
    void fitCheckNote();
    // Shows a note that a command shows with its result where the work area
    // shows it whole: moved into it, and cut to it when the area is smaller.
    void showNoteInSight(int index);

    // The window's side of a run in progress (frmmain_run.cpp).
    bool RunStartChecks();
    bool ObjectNamesStorable();
    bool ServerPartReady();
    void setRunning(bool running);
    // Closes the window when it was asked to close during a run; the close
    // comes from the event loop, after the command that ran has returned.
    void closeIfAskedDuringRun();
    // Makes the protocol note tall enough for the run's closing text.
    void growProtocolNote();
    void raiseProtocolNote();
    bool m_running = false;
    bool m_closeAfterRun = false;

    // Load and layout.
    void FormLoad();
    void readPlacement();
    void writePlacement();
    void InitObjectList();
    void ResizeControls();
    void placeProgressBar();
    void unloadOtherWindows();
    bool askToSaveChanges();
    bool saveSchemaBeforeClose();

    // Menus and toolbar.
    void buildMenus();
    void buildToolBar();
    bool hasCommand(const QString &name) const;
    void runMenuCommand(const QString &name);
    void toolbarClick(const QString &key);
    void dispatchToolbarKey(const QString &key);
    void enableManaged(const QString &name);

    // Object list events.
    void lvObjects_ItemClick(int row);
    void lvObjects_EnterReleased();
    void lvObjects_CurrentMoved(int row);

    // Note mouse handling.
    int noteOfTitle(const QObject *part) const;  // 0: no note's title
    int noteOfShadow(const QObject *part) const;
    int noteOfBody(const QObject *part) const;    // 0: no note's body
    // Brings a shown note in front of the other notes.
    void raiseNote(int index);
    bool noteTitleEvent(int index, QEvent *event);
    bool noteShadowEvent(int index, QEvent *event);
    bool dropNote(int index, const QPoint &globalPosition);
    void closeNote(int index);

    ObjectListView *m_lvObjects = nullptr;
    InfoPanel *m_pbInfo = nullptr;
    QWidget *m_pbMain = nullptr;
    QToolBar *m_toolBar = nullptr;
    QComboBox *m_cmbShemaList = nullptr;
    QProgressBar *m_pbCommon = nullptr;
    std::unique_ptr<CommonDialogPort> m_cmnDlg;
    QLabel *m_statusPanels[3] = {nullptr, nullptr, nullptr};
    QMap<QString, QAction *> m_menuActions;
    QMap<QString, Command> m_menuCommands;
    QMap<QString, QAction *> m_toolButtons;
    QList<QAction *> m_toolbarOrder;

    // Placement read at load (twips); kept while the window stays on those pixels.
    double m_left = kDefaultLeft, m_top = kDefaultTop;
    double m_width = kDefaultWidth, m_height = kDefaultHeight;

    // Notes: element 0 is the template.
    QVector<NoteWindow *> m_notes;
    int m_nNoteCount = 0;
    NoteBodySink m_protocolSink;

    // Dragging a note by its title strip.
    double m_nGrabX = 0, m_nGrabY = 0;
    int m_dragNote = 0;
    QRubberBand *m_dragOutline = nullptr;
    // Resizing a note by its shadow.
    double m_nResizeX = 0, m_nResizeY = 0;
    double m_nResizeHeight = 0, m_nResizeWidth = 0;
    int m_nResizeMode = 0;
};
