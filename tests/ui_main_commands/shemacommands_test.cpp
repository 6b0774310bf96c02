// The schema commands of the main window: create, open, switch, save, save
// as and the properties command, through the real schema file.
#include "commandsfixture.h"

#include "engine/enginestate.h"
#include "schema/shemaload.h"
#include "ui/main/notewindow.h"
#include "ui/main/twips.h"

#include "platform/programfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTextEdit>

namespace {

// Runs the schema commands from the main window's menu and schema list, then checks the global
// state, the notes, the enabled commands and what a later open reads from the file. Answers for
// prompts, file dialogs and modal windows are queued before the click that needs them, because the
// whole command runs inside that click. The schema and connection state is global, so a test that
// builds a second window resets that state first and detaches the window again at its end. Saving
// followed by opening is how the tests show that something reached the file and not just memory.
const QString kNoteNoServer = QStringLiteral(
    "Тип: Подсистемы Телнира \nРасположение: не определено \nСоединение: не установлено");

QString noteText(frmMain &main, int n)
{
    return main.note(n)->body()->toPlainText();
}

}  // namespace

// With no schema loaded there is nothing to save, so no save question is queued and the properties
// dialog is the first thing to appear.
TEST_F(CommandsTest, CreateWithoutASchemaOpensTheNewSchemaDialogAtOnce)
{
    // The handler has to be in place before the click: the dialog opens and closes inside it, and
    // the checks after the click already read the result.
    onDialog<frmShemaProp>([](frmShemaProp &dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Новая схема"));
        EXPECT_EQ(dialog.lblInfo()->text(),
                  QStringLiteral("Выберите тип приемника данных и выполните его настройку"));
        EXPECT_FALSE(dialog.btnDescOptions()->isEnabled());
        // A new schema has no receiver type selected, which is why the settings button above is
        // still disabled; choosing a type enables it further down.
        EXPECT_EQ(dialog.cmbDestType()->currentIndex(), -1);
        ASSERT_EQ(dialog.cmbDestType()->count(), 1);
        EXPECT_EQ(dialog.cmbDestType()->itemText(0), QStringLiteral("Подсистемы Телнира"));
        EXPECT_TRUE(dialog.fldName()->text().isEmpty());
        // The blanks around the name are deliberate: the stored name is expected without them,
        // while the one inside it stays.
        dialog.fldName()->setText(QStringLiteral("  Зарплата 2026 "));
        dialog.cmbDestType()->setCurrentIndex(0);
        // Setting the index from code does not emit the activated signal of a user's choice, so
        // the handler is run by hand before the button is checked.
        dialog.cmbDestType_Click();
        EXPECT_TRUE(dialog.btnDescOptions()->isEnabled());
        dialog.chkUseTable()->setChecked(true);
        dialog.btnOK()->click();
    });
    click(QStringLiteral("mnuCreate"));

    const SchemaState &s = state::schema();
    EXPECT_EQ(s.strShemaName, QStringLiteral("Зарплата 2026"));
    // The first entry, index 0 in the list, is stored as type 1.
    EXPECT_EQ(s.nDestType, 1);
    EXPECT_EQ(s.nUseConvTable, 1);
    EXPECT_EQ(s.lngShemaId, 0);
    // An assertion that stops the test, because the next lines read note 1.
    ASSERT_EQ(form().noteCount(), 4);
    EXPECT_EQ(noteText(form(), 1), kNoteNoServer);
    // isHidden looks at the widget's own hide flag; isVisible would also depend on the main window
    // being shown.
    EXPECT_FALSE(form().note(1)->isHidden());
    EXPECT_TRUE(state::engine().bCommandsPrepared);
    EXPECT_TRUE(enabled(QStringLiteral("mnuSave")));
    EXPECT_TRUE(enabled(QStringLiteral("mnuProp")));
    // A schema without objects leaves both the delete command and the schema list disabled, while
    // saving and properties are already available.
    EXPECT_FALSE(enabled(QStringLiteral("mnuDeleteObject")));
    EXPECT_FALSE(form().cmbShemaList()->isEnabled());
}

// Cancelling the properties dialog comes after the save question was answered No, so the old
// schema may not be cleared until the new one is confirmed. Objects, relation, visible note and
// menu state are all set up here to show that none of them is lost.
TEST_F(CommandsTest, CreateAsksToSaveALoadedSchemaEvenUnchangedAndCancelKeepsEverything)
{
    onNewSchema(QStringLiteral("Старая"));
    click(QStringLiteral("mnuCreate"));
    AddObject(QStringLiteral("Объект"), state::schema().objectList(), 1, kLocationLocal);
    AddObject(QStringLiteral("Второй"), state::schema().objectList(), 2, kLocationLocal);
    qint16 type = 0;
    AddDiagrRelation(1, 2, 0, type, 0);
    // The menu mode and note 3 are set directly to give the window a visible state that the
    // cancelled command could destroy; both are checked at the end.
    form().DrawMenu(6);
    form().DisplayNote(3, true, 0, 0);

    // Answering No goes on without saving, so the properties dialog queued next still appears.
    expectSaveQuestion(QStringLiteral("Старая"), PromptAnswer::No);
    onDialog<frmShemaProp>([](frmShemaProp &dialog) {
        dialog.fldName()->setText(QStringLiteral("Новая"));
        dialog.btnCancel()->click();
    });
    click(QStringLiteral("mnuCreate"));

    const SchemaState &s = state::schema();
    EXPECT_EQ(s.strShemaName, QStringLiteral("Старая"));
    EXPECT_EQ(s.nIObjectCount, 2);
    EXPECT_EQ(s.nDiagrRelCount, 1);
    EXPECT_EQ(state::schema().objectList().rowCount(), 2);
    EXPECT_FALSE(form().note(3)->isHidden());
    EXPECT_TRUE(enabled(QStringLiteral("mnuDeleteObject")));
}

TEST_F(CommandsTest, CreateAfterASchemaWithRelationsStartsEmptyAndSavesNoRelations)
{
    createAndSave(QStringLiteral("Первая"), path(QStringLiteral("f.mdb")));
    AddObject(QStringLiteral("А"), state::schema().objectList(), 1, kLocationLocal);
    AddObject(QStringLiteral("Б"), state::schema().objectList(), 1, kLocationLocal);
    qint16 type = 0;
    // The relation is what the test is about: if Create left it behind, it would be counted in the
    // new schema and written with it.
    AddDiagrRelation(1, 2, 0, type, 0);
    state::schema().bShemaChanged = true;

    expectSaveQuestion(QStringLiteral("Первая"), PromptAnswer::No);
    onNewSchema(QStringLiteral("Вторая"));
    click(QStringLiteral("mnuCreate"));
    EXPECT_EQ(state::schema().nIObjectCount, 0);
    EXPECT_EQ(state::schema().nDiagrRelCount, 0);
    EXPECT_EQ(state::schema().objectList().rowCount(), 0);

    // Saved into the file last used, without a file dialog.
    files->shown.clear();
    click(QStringLiteral("mnuSave"));
    // The list was emptied after createAndSave had used the file dialog, so an entry here could
    // come from this save alone.
    EXPECT_TRUE(files->shown.isEmpty());
    // The file path survives Create, although objects and relations are cleared; that is what lets
    // Save work without asking.
    EXPECT_EQ(state::schema().strShemaFile, path(QStringLiteral("f.mdb")));

    expectConnectOffer(PromptAnswer::No);
    files->answers << path(QStringLiteral("f.mdb"));
    onChooseSchema(QStringLiteral("Вторая"));
    click(QStringLiteral("mnuOpen"));
    EXPECT_EQ(state::schema().strShemaName, QStringLiteral("Вторая"));
    // The count was 0 in memory before the save as well; this one comes from loading the schema
    // again and so speaks for the file.
    EXPECT_EQ(state::schema().nDiagrRelCount, 0);
}

TEST_F(CommandsTest, NewSchemaSavedThenOpenedRoundTrip)
{
    // A reference to the global connection state, not a copy: after the reset and the load further
    // down it shows the values read from the file.
    ConnectionState &c = state::connections();
    onNewSchema(QStringLiteral("Кадры"), true);
    click(QStringLiteral("mnuCreate"));
    c.strDestServer = QStringLiteral("srv");
    c.strDestDatabase = QStringLiteral("budget");
    c.strDestUser = QStringLiteral("operator");
    // The semicolon and the closing brace have a meaning in connection strings, so this password
    // shows that such characters come back unchanged.
    c.strDestPassword = QStringLiteral("pa;ss}word");
    AddObject(QStringLiteral("Подразделения"), state::schema().objectList(), 10, kLocationLocal);
    AddObject(QStringLiteral("Должности"), state::schema().objectList(), 9, kLocationLocal);
    state::schema().bShemaChanged = true;

    const QString file = path(QStringLiteral("новый.mdb"));
    files->answers << file;
    click(QStringLiteral("mnuSave"));
    // A new schema has no file yet, so the plain save command has to ask for one.
    EXPECT_EQ(files->shown, QStringList{QStringLiteral("save")});
    EXPECT_EQ(files->filter, QStringLiteral("Файл MDB|*.mdb"));
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_FALSE(state::schema().bShemaChanged);
    EXPECT_EQ(form().caption(), QStringLiteral("Ворсент 1.06 [") + file + QLatin1Char(']'));

    // A fresh program opens it.
    state::resetAll();
    // The global pointer is taken off the fixture's window first, so the second window is built as
    // in a program that has just started.
    setMainForm(nullptr);
    frmMain second;
    setMainForm(&second);
    auto dialog = std::make_unique<ScriptedFileDialog>();
    // The answer has to be added before the move below, which hands the dialog to the window and
    // leaves this pointer empty.
    dialog->answers << file;
    second.setCmnDlg(std::move(dialog));
    expectConnectOffer(PromptAnswer::No);
    onDialog<frmAddItem>([](frmAddItem &chooser) {
        EXPECT_EQ(chooser.windowTitle(), QStringLiteral("Открытие схемы конвертиования"));
        EXPECT_EQ(chooser.lblInfo()->text(), QStringLiteral("Выберите необходимую схему "
                                                            "конвертирования и нажмите кнопку "
                                                            "Открыть"));
        EXPECT_EQ(chooser.btnAdd()->text(), QStringLiteral("Открыть"));
        EXPECT_FALSE(chooser.btnRemove()->isHidden());
        ASSERT_EQ(chooser.List1()->count(), 1);
        chooser.List1()->setCurrentRow(0);
        chooser.List1_DblClick();  // a double click opens at once
    });
    // Triggered on the second window itself, so the file dialog just given to it serves the
    // command.
    second.menuAction(QStringLiteral("mnuOpen"))->trigger();

    const SchemaState &s = state::schema();
    EXPECT_EQ(s.strShemaName, QStringLiteral("Кадры"));
    EXPECT_EQ(s.nUseConvTable, 1);
    EXPECT_EQ(s.nIObjectCount, 2);
    EXPECT_EQ(s.strShemaFile, file);
    EXPECT_EQ(c.strDestServer, QStringLiteral("srv"));
    EXPECT_EQ(c.strDestPassword, QStringLiteral("pa;ss}word"));
    EXPECT_EQ(second.noteCount(), 4);
    // With a server and a database loaded the location line names both; the connection line still
    // says there is none because the offer to connect was declined.
    EXPECT_EQ(second.note(1)->body()->toPlainText(),
              QStringLiteral("Тип: Подсистемы Телнира \nРасположение: [Сервер - srv] , [База "
                             "данных - budget] \nСоединение: не установлено"));
    // Sorted by the priority text: "10" before "9".
    EXPECT_EQ(state::schema().objectList().name(0), QStringLiteral("Подразделения"));
    EXPECT_TRUE(second.menuAction(QStringLiteral("mnuDeleteObject"))->isEnabled());
    EXPECT_TRUE(second.cmbShemaList()->isEnabled());
    EXPECT_EQ(second.cmbShemaList()->currentText(), QStringLiteral("Кадры"));
    // The second window is destroyed when this scope ends, so the global pointer is cleared first
    // and does not outlive it into the tear-down.
    setMainForm(nullptr);
}

TEST_F(CommandsTest, OpenAsksToSaveOnlyAChangedSchemaAndACancelChangesNothing)
{
    createAndSave(QStringLiteral("Первая"), path(QStringLiteral("f.mdb")));
    const QString caption = form().caption();

    // Unchanged: no question; the file dialog is cancelled.
    files->shown.clear();
    // Nothing is queued in the answers, which the scripted file dialog treats as a cancel.
    click(QStringLiteral("mnuOpen"));
    EXPECT_EQ(files->shown, QStringList{QStringLiteral("open")});
    EXPECT_EQ(state::schema().strShemaName, QStringLiteral("Первая"));
    EXPECT_EQ(form().caption(), caption);

    // Changed: asked; No goes on, the chooser is closed without a choice.
    state::schema().bShemaChanged = true;
    expectSaveQuestion(QStringLiteral("Первая"), PromptAnswer::No);
    files->answers << path(QStringLiteral("f.mdb"));
    onChooseSchema(QString());
    click(QStringLiteral("mnuOpen"));
    EXPECT_EQ(state::schema().strShemaName, QStringLiteral("Первая"));
    // Answering No does not clear the flag by itself: no other schema was loaded, so the changes
    // are still there and still unsaved.
    EXPECT_TRUE(state::schema().bShemaChanged);

    // Yes saves first.
    AddObject(QStringLiteral("Добавленный"), state::schema().objectList(), 1, kLocationLocal);
    expectSaveQuestion(QStringLiteral("Первая"), PromptAnswer::Yes);
    files->answers << QString();  // the open dialog is cancelled after the save
    click(QStringLiteral("mnuOpen"));
    // The open was cancelled, so the cleared flag can come from the save alone.
    EXPECT_FALSE(state::schema().bShemaChanged);

    expectConnectOffer(PromptAnswer::No);
    files->answers << path(QStringLiteral("f.mdb"));
    onChooseSchema(QStringLiteral("Первая"));
    click(QStringLiteral("mnuOpen"));
    // The object was added after the first save, so finding it after loading shows that the Yes
    // answer really wrote it.
    EXPECT_EQ(state::schema().nIObjectCount, 1);
}

// The open and save dialogs start in the demo folder beside the program folder
// while no schema file is open, then in the folder of the open schema file.
TEST_F(CommandsTest, SchemaFileDialogsStartInTheOpenFilesFolderOrTheDemoFolder)
{
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("bin")));
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("demo")));
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("schemas")));
    platform::setProgramFolder(path(QStringLiteral("bin")));
    // The program folder is a setting of the whole process. The guard puts it back even when a
    // failed assertion leaves the test early, so later tests are not affected.
    const auto restore = qScopeGuard([] { platform::setProgramFolder(QString()); });
    // Taken after the folder was made, because canonicalFilePath returns an empty string for a
    // path that does not exist. It also resolves links in the temporary path.
    const QString demo = QFileInfo(path(QStringLiteral("demo"))).canonicalFilePath();

    click(QStringLiteral("mnuOpen"));  // cancelled
    EXPECT_EQ(files->initDirs, QStringList{demo});

    createAndSave(QStringLiteral("Первая"), path(QStringLiteral("schemas/f.mdb")));
    // The list keeps growing: the first entry is from the cancelled open, the second from the save
    // dialog of the new schema, which has no file yet at that moment.
    EXPECT_EQ(files->initDirs, (QStringList{demo, demo}));  // Save As of a new schema

    files->initDirs.clear();
    click(QStringLiteral("mnuOpen"));
    click(QStringLiteral("mnuSaveAs"));
    const QString schemas = QFileInfo(path(QStringLiteral("schemas/f.mdb"))).absolutePath();
    EXPECT_EQ(files->initDirs, (QStringList{schemas, schemas}));

    // Without a demo folder and a file the dialog starts where it would anyway.
    ASSERT_TRUE(QDir(path(QStringLiteral("demo"))).removeRecursively());
    // Clearing the path takes away the other source of a start folder, so neither rule applies.
    state::schema().strShemaFile.clear();
    EXPECT_EQ(SchemaDialogFolder(), QString());
}

TEST_F(CommandsTest, ASaveThatDidNotHappenKeepsTheChangedFlagAndStopsTheCommand)
{
    onNewSchema(QStringLiteral("Несохраненная"));
    click(QStringLiteral("mnuCreate"));
    state::schema().bShemaChanged = true;

    files->answers << QString();  // Save As cancelled
    click(QStringLiteral("mnuSave"));
    // A cancelled dialog must not look like a finished save: a cleared flag would let the next
    // command drop the changes without asking.
    EXPECT_TRUE(state::schema().bShemaChanged);
    files->answers << QString();
    click(QStringLiteral("mnuSaveAs"));
    EXPECT_TRUE(state::schema().bShemaChanged);

    // The save question answered Yes, the save cancelled: no new schema.
    expectSaveQuestion(QStringLiteral("Несохраненная"), PromptAnswer::Yes);
    files->answers << QString();
    click(QStringLiteral("mnuCreate"));
    EXPECT_EQ(state::schema().strShemaName, QStringLiteral("Несохраненная"));
    // The one dialog counted is from the first Create. The second Create stopped at the cancelled
    // save and never reached the properties dialog.
    EXPECT_EQ(dialogsShown, 1);

    expectSaveQuestion(QStringLiteral("Несохраненная"), PromptAnswer::Yes);
    files->answers << QString();
    files->shown.clear();
    click(QStringLiteral("mnuOpen"));
    // The save dialog is the one entry: the command ended there and did not go on to the open
    // dialog.
    EXPECT_EQ(files->shown, QStringList{QStringLiteral("save")});
}

TEST_F(CommandsTest, SwitchingSchemasOfTheOpenFile)
{
    const QString file = path(QStringLiteral("f.mdb"));
    createAndSave(QStringLiteral("Альфа"), file);
    // Saved into the same file as the first schema, which it joins and does not replace; the list
    // below shows both.
    createAndSave(QStringLiteral("Бета"), file);
    AddObject(QStringLiteral("Объект беты"), state::schema().objectList(), 1, kLocationLocal);
    click(QStringLiteral("mnuSave"));

    expectConnectOffer(PromptAnswer::No);
    files->answers << file;
    onChooseSchema(QStringLiteral("Альфа"));
    click(QStringLiteral("mnuOpen"));
    ASSERT_EQ(shemaListItems(), (QStringList{QStringLiteral("Альфа"), QStringLiteral("Бета")}));
    EXPECT_FALSE(form().cmbShemaList()->isEnabled());  // Альфа has no objects

    QComboBox *list = form().cmbShemaList();
    // Selecting from code does not emit activated, so the signal is sent by hand, as a user's
    // choice would. This also works while the list is disabled, as it is for the first schema.
    const auto pick = [list](int index) {
        list->setCurrentIndex(index);
        emit list->activated(index);
    };
    const platform::PromptRequest loadBeta{QStringLiteral("Загрузить схему 'Бета'"),
                                           QStringLiteral("Подтверждение"),
                                           PromptIcon::Question, PromptButtons::YesNo};

    // The loaded schema itself: nothing.
    pick(0);
    // No: the list shows the loaded schema again.
    prompt.expect(loadBeta, PromptAnswer::No);
    pick(1);
    // The user's choice had already moved the list to the other entry, so a refusal has to move it
    // back or list and loaded schema would disagree.
    EXPECT_EQ(list->currentText(), QStringLiteral("Альфа"));
    EXPECT_EQ(state::schema().strShemaName, QStringLiteral("Альфа"));

    // Yes: Бета is loaded; no sorting, no connection offer.
    prompt.expect(loadBeta, PromptAnswer::Yes);
    pick(1);
    EXPECT_EQ(state::schema().strShemaName, QStringLiteral("Бета"));
    EXPECT_EQ(state::schema().nIObjectCount, 1);
    EXPECT_TRUE(list->isEnabled());
    EXPECT_TRUE(enabled(QStringLiteral("mnuDeleteObject")));

    // Unsaved changes of the schema being left are offered for saving.
    state::schema().bShemaChanged = true;
    // Two questions are queued in the order they come: first whether to load the other schema,
    // then whether to save the one being left.
    prompt.expect({QStringLiteral("Загрузить схему 'Альфа'"), QStringLiteral("Подтверждение"),
                   PromptIcon::Question, PromptButtons::YesNo},
                  PromptAnswer::Yes);
    expectSaveQuestion(QStringLiteral("Бета"), PromptAnswer::No);
    pick(0);
    EXPECT_EQ(state::schema().strShemaName, QStringLiteral("Альфа"));
    // The unsaved changes went with the schema that was left, so the flag must not carry over to
    // the one just loaded.
    EXPECT_FALSE(state::schema().bShemaChanged);
    EXPECT_FALSE(enabled(QStringLiteral("mnuDeleteObject")));
}

TEST_F(CommandsTest, SchemaPropertiesDialogRefusesWrongInput)
{
    struct Case {
        const char *label;
        QString name;
        bool chooseType;
        QString message;  // empty: accepted
    };
    // The third case breaks both rules and expects the name message, which fixes the order of the
    // checks. Three blanks count as an empty name because the text is trimmed before it is tested.
    const QList<Case> cases = {
        {"empty name", QString(), true, QStringLiteral("Не заполнено поле 'Наименование'")},
        {"blanks only", QStringLiteral("   "), true,
         QStringLiteral("Не заполнено поле 'Наименование'")},
        {"name checked first", QString(), false,
         QStringLiteral("Не заполнено поле 'Наименование'")},
        {"no type", QStringLiteral("Имя"), false, QStringLiteral("Не выбран тип приемника")},
        {"trimmed", QStringLiteral("  Имя  "), true, QString()},
    };
    form();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Set again for each case, so the check after a refusal compares with a known name.
        state::schema().strShemaName = kNoSchemaName;
        frmShemaProp &dialog = frmShemaProp::instance(&form());
        dialog.Form_Load({1, {}});
        dialog.fldName()->setText(c.name);
        if (c.chooseType)
            dialog.cmbDestType()->setCurrentIndex(0);
        if (!c.message.isEmpty())
            prompt.expect({c.message, QStringLiteral("Свойства схемы"), PromptIcon::Critical,
                           PromptButtons::Ok},
                          PromptAnswer::Ok);
        // QDialog uses 0 for rejected and 1 for accepted, so -1 is a mark that stays if OK does
        // not close the dialog.
        dialog.setResult(-1);
        dialog.btnOK()->click();
        // Checked inside the loop so that a prompt that never came is reported under the label of
        // its own case.
        prompt.verifyDone();
        if (c.message.isEmpty()) {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            // Stops the test when nothing was chosen, since the next line reads through the
            // result.
            ASSERT_TRUE(dialog.chosen());
            EXPECT_EQ(dialog.chosen()->name, QStringLiteral("Имя"));
        } else {
            EXPECT_EQ(dialog.result(), -1);  // still open
            // A refusal leaves the text as it was typed, blanks included, so the user can correct
            // it.
            EXPECT_EQ(dialog.fldName()->text(), c.name);
            EXPECT_EQ(state::schema().strShemaName, kNoSchemaName);
            EXPECT_FALSE(dialog.chosen());
        }
    }
    EXPECT_EQ(frmShemaProp::instance(&form()).fldName()->maxLength(), 55);
}

TEST_F(CommandsTest, PropertiesCommandShowsTheSchemaAndRefreshesNoteOne)
{
    onNewSchema(QStringLiteral("Схема"), true);
    click(QStringLiteral("mnuCreate"));
    // Note 1 is moved away first; otherwise its return to the standard place after the command
    // could not be noticed.
    form().DisplayNote(1, true, 3000, 3000);

    // Cancelled: nothing stored, note 1 back at its place.
    onDialog<frmShemaProp>([](frmShemaProp &dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Свойства схемы"));
        EXPECT_EQ(dialog.fldName()->text(), QStringLiteral("Схема"));
        EXPECT_EQ(dialog.cmbDestType()->currentIndex(), 0);
        EXPECT_EQ(dialog.lblInfo()->text(), QStringLiteral("не определено"));
        EXPECT_TRUE(dialog.btnDescOptions()->isEnabled());
        EXPECT_TRUE(dialog.chkUseTable()->isChecked());
        // Changed and then cancelled: the stored value has to stay 1 and the schema unchanged.
        dialog.chkUseTable()->setChecked(false);
        dialog.btnCancel()->click();
    });
    click(QStringLiteral("mnuProp"));
    EXPECT_EQ(state::schema().nUseConvTable, 1);
    EXPECT_FALSE(state::schema().bShemaChanged);
    // Expected at the standard place of 120 by 2000 twips, not at the 3000 by 3000 set above, even
    // though the dialog was cancelled.
    EXPECT_EQ(form().note(1)->geometry().topLeft(),
              QPoint(twips::toPixels(120), twips::toPixels(2000)));

    // Confirmed with a change: stored, and the schema counts as changed.
    onDialog<frmShemaProp>([](frmShemaProp &dialog) {
        dialog.chkUseTable()->setChecked(false);
        dialog.btnOK()->click();
    });
    click(QStringLiteral("mnuProp"));
    EXPECT_EQ(state::schema().nUseConvTable, 0);
    EXPECT_TRUE(state::schema().bShemaChanged);
}
