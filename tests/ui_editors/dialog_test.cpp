// The editor's frame: what it shows on opening, what OK stores and refuses,
// what Close keeps, the removal offer for a new object, and tab keys.
#include "editorfixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

TEST_F(EditorTest, OpensAnExistingObjectWithItsValues)
{
    cIObject &obj = addObject(QStringLiteral("Отделы"), 7);
    obj.setDescription(QStringLiteral("примечание"));
    obj.setSQL(QStringLiteral("SELECT * FROM DEPT"));
    obj.setDestProperty(pcDestName, QStringLiteral("Подразделения"));
    // Mode 2 is shown as optUpdate; OkStoresTheFrameFieldsAndTheListRow pairs optAdd with mode 1.
    obj.setCMode(2);
    // Options 1 to 4 stand behind Check1, optNewKey, Check2 and chkFaceMap, which are all expected
    // checked below.
    obj.setOptions(1, true);
    obj.setOptions(2, true);
    obj.setOptions(3, true);
    obj.setOptions(4, true);
    state::connections().strDestServer = QStringLiteral("srv");
    state::connections().strDestDatabase = QStringLiteral("db");

    frmProp &dialog = open();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Отделы: объект конвертирования"));
    EXPECT_EQ(dialog.fldName()->text(), QStringLiteral("Отделы"));
    EXPECT_EQ(dialog.fldType()->text(), QStringLiteral("Подсистемы Телнира"));
    EXPECT_EQ(dialog.fldLocation()->text(),
              QStringLiteral("[Сервер - srv] , [База данных - db]"));
    EXPECT_EQ(dialog.lblItem()->text(), QStringLiteral("Объект комплекса:"));
    EXPECT_EQ(dialog.fldItemName()->text(), QStringLiteral("Подразделения"));
    EXPECT_EQ(dialog.fldDescription()->toPlainText(), QStringLiteral("примечание"));
    EXPECT_EQ(dialog.fldSQL()->toPlainText(), QStringLiteral("SELECT * FROM DEPT"));
    EXPECT_TRUE(dialog.optUpdate()->isChecked());
    EXPECT_EQ(dialog.fldPriority()->text(), QStringLiteral("7"));
    EXPECT_TRUE(dialog.Check1()->isChecked());
    EXPECT_TRUE(dialog.optNewKey()->isChecked());
    EXPECT_TRUE(dialog.optNewKey()->isEnabled());
    EXPECT_TRUE(dialog.Check2()->isChecked());
    EXPECT_TRUE(dialog.chkFaceMap()->isChecked());
    // Filling the fields on opening must not count as an edit, so Apply starts disabled.
    EXPECT_FALSE(dialog.btnApply()->isEnabled());
    EXPECT_EQ(dialog.tbsOptions()->currentIndex(), 0);
    QStringList tabs;
    for (int i = 0; i < dialog.tbsOptions()->count(); ++i)
        tabs.append(dialog.tbsOptions()->tabText(i));
    // The order matters to other tests here, which go by page index: 0 is the first title and 3
    // the last.
    EXPECT_EQ(tabs, (QStringList{"Приемник данных", "Источники данных", "Запрос к источнику",
                                 "Параметры"}));
}

TEST_F(EditorTest, OpensANewObjectWithEveryPanelCommandOff)
{
    addObject(QStringLiteral("Новый объект"), 0, 1);
    frmProp &dialog = open();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Новый объект: объект конвертирования"));
    EXPECT_TRUE(dialog.optRemove()->isChecked());
    EXPECT_TRUE(dialog.optGroup()->isChecked());
    EXPECT_FALSE(dialog.Check1()->isChecked());
    // Both key options are disabled because Check1 is unchecked, though optGroup is still the one
    // selected.
    EXPECT_FALSE(dialog.optNewKey()->isEnabled());
    EXPECT_FALSE(dialog.optGroup()->isEnabled());
    for (const char *key : {"Add", "Property", "Delete", "SQL", "SHEMA"})
        EXPECT_FALSE(dialog.toolButton(QLatin1String(key))->isEnabled()) << key;
    EXPECT_FALSE(dialog.mnuAddSource()->isEnabled());

    // Without the destination type the label keeps its layout text.
    editor.reset();
    // The label is chosen while the dialog opens, so the first editor is dropped and a second one
    // opened with the type at 0.
    state::schema().nDestType = 0;
    EXPECT_EQ(open().lblItem()->text(), QStringLiteral("#lblItem#"));
}

TEST_F(EditorTest, Check1EnablesTheKeyOptionsWithoutChangingThem)
{
    addObject(QStringLiteral("A"));
    frmProp &dialog = open();
    // The last page is brought to the front and the dialog shown, so that the simulated clicks go
    // to a visible check box.
    dialog.tbsOptions()->setCurrentIndex(3);
    dialog.show();
    QTest::mouseClick(dialog.Check1(), Qt::LeftButton);
    EXPECT_TRUE(dialog.optNewKey()->isEnabled());
    EXPECT_TRUE(dialog.optGroup()->isChecked());
    QTest::mouseClick(dialog.Check1(), Qt::LeftButton);
    EXPECT_FALSE(dialog.optGroup()->isEnabled());
    EXPECT_TRUE(dialog.optGroup()->isChecked());
}

TEST_F(EditorTest, OkStoresTheFrameFieldsAndTheListRow)
{
    cIObject &obj = addObject(QStringLiteral("A"), 3);
    frmProp &dialog = open();
    dialog.fldName()->setText(QStringLiteral(" Б "));
    dialog.fldDescription()->setPlainText(QStringLiteral("заметка"));
    dialog.fldSQL()->setPlainText(QStringLiteral("SELECT TAB FROM EMP"));
    dialog.optAdd()->setChecked(true);
    dialog.fldPriority()->setText(QStringLiteral("12"));
    dialog.Check1()->setChecked(true);
    // setChecked does not emit clicked, so the click handler is called by hand to do what a user's
    // click would.
    dialog.Check1_Click();
    dialog.optNewKey()->setChecked(true);
    dialog.Check2()->setChecked(true);
    dialog.chkFaceMap()->setChecked(true);
    dialog.btnOK_Click();

    EXPECT_TRUE(dialog.confirmed());
    EXPECT_EQ(obj.ObjectName(), QStringLiteral(" Б "));  // stored as typed
    EXPECT_EQ(obj.Description(), QStringLiteral("заметка"));
    EXPECT_EQ(obj.SQL(), QStringLiteral("SELECT TAB FROM EMP"));
    EXPECT_EQ(obj.CMode(), 1);
    EXPECT_EQ(obj.CPriority(), 12);
    // One character for each of 20 options: the four switched on above come first, the rest stay
    // 0.
    EXPECT_EQ(obj.OptionsStr(), QStringLiteral("11110000000000000000"));
    // OK also has to refresh the object's row in the schema's list, which is checked apart from
    // the object itself.
    EXPECT_EQ(state::schema().objectList().name(0), QStringLiteral(" Б "));
    EXPECT_EQ(state::schema().objectList().priorityText(0), QStringLiteral("12"));
}

TEST_F(EditorTest, CloseKeepsTheStoredFrameFields)
{
    cIObject &obj = addObject(QStringLiteral("A"), 3);
    obj.setSQL(QStringLiteral("SELECT 1"));
    frmProp &dialog = open();
    dialog.fldName()->setText(QStringLiteral("B"));
    dialog.fldDescription()->setPlainText(QStringLiteral("x"));
    dialog.fldSQL()->setPlainText(QStringLiteral("SELECT 2"));
    dialog.optUpdate()->setChecked(true);
    dialog.fldPriority()->setText(QStringLiteral("9"));
    dialog.Check2()->setChecked(true);
    // Apply is pressed after a change has been reported; its button must then be off while the
    // object stays as it was.
    dialog.Changed();
    dialog.btnApply_Click();  // Apply stores nothing
    EXPECT_FALSE(dialog.btnApply()->isEnabled());
    dialog.btnCancel_Click();

    EXPECT_FALSE(dialog.confirmed());
    EXPECT_EQ(obj.ObjectName(), QStringLiteral("A"));
    EXPECT_EQ(obj.Description(), QString());
    EXPECT_EQ(obj.SQL(), QStringLiteral("SELECT 1"));
    EXPECT_EQ(obj.CMode(), 0);
    EXPECT_EQ(obj.CPriority(), 3);
    // Check2 was ticked above, yet all 20 options are still 0, because closing drops the edits.
    EXPECT_EQ(obj.OptionsStr(), QString(20, QLatin1Char('0')));
    EXPECT_EQ(state::schema().objectList().name(0), QStringLiteral("A"));
    EXPECT_EQ(state::schema().nIObjectCount, 1);  // an existing object is never offered for removal
}

TEST_F(EditorTest, OkRefusesAndStoresNothing)
{
    struct Case {
        const char *name;
        const char *priority;
        PromptRequest message;
    };
    // Each case breaks one rule and keeps the other field valid, so its message can come from that
    // rule alone: a blank name, a name already taken, a priority past 32767, a priority that is no
    // number, a name that is too long. "A" is the object's own name and so not a duplicate.
    const Case cases[] = {
        {"   ", "1",
         {"Не введено наименование объекта импортирования", "Свойства объекта импортирования",
          PromptIcon::Critical, PromptButtons::Ok}},
        {"Другой", "1",
         {"Объект конвертирования с именем 'Другой' уже существет", "Внимание",
          PromptIcon::Critical, PromptButtons::Ok}},
        {"A", "40000",
         {"Приоритет конвертирования должен быть целым числом от -32768 до 32767",
          "Свойства объекта импортирования", PromptIcon::Critical, PromptButtons::Ok}},
        {"A", "abc",
         {"Приоритет конвертирования должен быть целым числом от -32768 до 32767",
          "Свойства объекта импортирования", PromptIcon::Critical, PromptButtons::Ok}},
        // 101 letters: one more than the key map stores.
        {"ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ"
         "ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ", "1",
         {"Наименование объекта содержит 101 симв., допускается не более 100: столько хранит "
          "таблица соответствия ключей CONVERT_TABLE",
          "Свойства объекта импортирования", PromptIcon::Critical, PromptButtons::Ok}},
    };
    addObject(QStringLiteral("Другой"));
    cIObject &obj = addObject(QStringLiteral("A"), 2);
    for (const Case &c : cases) {
        // The editor is opened anew for each case; since a refusal stores nothing, the object is
        // still at name A, priority 2 and empty SQL each time.
        frmProp &dialog = open();
        dialog.fldName()->setText(QString::fromUtf8(c.name));
        dialog.fldPriority()->setText(QLatin1String(c.priority));
        dialog.fldSQL()->setPlainText(QStringLiteral("SELECT 5"));
        prompt.expect(c.message, PromptAnswer::Ok);
        dialog.btnOK_Click();
        prompt.verifyDone();
        EXPECT_FALSE(dialog.confirmed()) << c.name;
        EXPECT_EQ(obj.ObjectName(), QStringLiteral("A"));
        EXPECT_EQ(obj.CPriority(), 2);
        EXPECT_EQ(obj.SQL(), QString());
    }
    // Its own unchanged name passes; a name differing by blanks is another name.
    frmProp &dialog = open();
    dialog.fldName()->setText(QStringLiteral("Другой "));
    dialog.btnOK_Click();
    EXPECT_TRUE(dialog.confirmed());
    // Exactly as long as the key map stores passes.
    frmProp &longest = open();
    // The limit counts characters, not bytes: 100 of these Cyrillic letters pass although they
    // take 200 bytes in UTF-8.
    longest.fldName()->setText(QString(100, QChar(0x416)));
    longest.btnOK_Click();
    EXPECT_TRUE(longest.confirmed());
    EXPECT_EQ(obj.ObjectName(), QString(100, QChar(0x416)));
}

TEST_F(EditorTest, AFailingDictionaryCheckKeepsTheDialogOpenWithTheSqlStored)
{
    cIObject &obj = addObject(QStringLiteral("Справочник"));
    // With this group set, OK goes on to check the dictionary's SQL and asks whether to continue;
    // the No given below stops it.
    obj.setDestProperty(pcDestGroup, ObjectGroup::Brastin);
    frmProp &dialog = open();
    dialog.fldSQL()->setPlainText(QStringLiteral("SELECT X FROM NOWHERE"));
    dialog.fldPriority()->setText(QStringLiteral("4"));
    prompt.expectAny(PromptAnswer::No);  // the check's own question, "Продолжить"
    dialog.btnOK_Click();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown()[0].title, QStringLiteral("Проверка"));
    EXPECT_FALSE(dialog.confirmed());
    // OK stores the SQL ahead of the check and the priority only after it: the new text is in the
    // object, while the priority is still 0 and not the 4 typed above.
    EXPECT_EQ(obj.SQL(), QStringLiteral("SELECT X FROM NOWHERE"));
    EXPECT_EQ(obj.CPriority(), 0);
}

TEST_F(EditorTest, LeavingANewObjectOffersItsRemoval)
{
    for (const PromptAnswer answer : {PromptAnswer::No, PromptAnswer::Yes}) {
        // SetUp runs once for the whole test, so each round rebuilds the state itself: everything
        // reset, the destination types set up again, one type chosen and the list emptied.
        // Otherwise the object kept by the No round would still be there in the Yes round, and the
        // count could not fall to 0.
        state::resetAll();
        InitDestTypes();
        state::schema().nDestType = 1;
        state::schema().objectList().clear();
        cIObject &obj = addObject(QStringLiteral("Новый объект"), 0, 1);
        obj.setDestProperty(pcDestName, QStringLiteral("Item"));
        frmProp &dialog = open();
        dialog.fldName()->setText(QStringLiteral("Переименован"));
        dialog.fldPriority()->setText(QStringLiteral("8"));
        // The question names the object as stored, not by the new name typed into the field.
        prompt.expect({"Удалить объект 'Новый объект'", "", PromptIcon::Question,
                       PromptButtons::YesNo},
                      answer);
        dialog.show();
        dialog.close();  // the window's close box
        prompt.verifyDone();
        // After No the object stays but the typed name and priority are dropped. obj is read in
        // this branch alone, since Yes removes the object it refers to.
        if (answer == PromptAnswer::No) {
            ASSERT_EQ(state::schema().nIObjectCount, 1);
            EXPECT_EQ(obj.ObjectName(), QStringLiteral("Новый объект"));
            EXPECT_EQ(obj.CPriority(), 0);
            EXPECT_EQ(obj.DestProperty(pcDestName).toString(), QStringLiteral("Item"));
        } else {
            EXPECT_EQ(state::schema().nIObjectCount, 0);
            EXPECT_EQ(state::schema().objectList().rowCount(), 0);
        }
    }
}

TEST_F(EditorTest, ConfirmedNewObjectIsKept)
{
    addObject(QStringLiteral("Новый объект"), 0, 1);
    frmProp &dialog = open();
    // Confirming a new object, even an unedited one, must bring up no removal question, so no
    // prompt is expected here.
    dialog.btnOK_Click();
    EXPECT_TRUE(dialog.confirmed());
    EXPECT_EQ(state::schema().nIObjectCount, 1);
}

TEST_F(EditorTest, CtrlTabCyclesThroughThePages)
{
    addObject(QStringLiteral("A"));
    frmProp &dialog = open();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Traced from page 0 of four: back wraps to 3, then forward gives 0, 1, 2, 3 and wraps to 0
    // again. Qt reports Shift+Tab as Key_Backtab, and holding Alt with Ctrl+Tab still moves
    // forward.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int expected;
    } steps[] = {
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 3},
        {Qt::Key_Tab, Qt::ControlModifier, 0},
        {Qt::Key_Tab, Qt::ControlModifier, 1},
        {Qt::Key_Tab, Qt::ControlModifier | Qt::AltModifier, 2},
        {Qt::Key_Tab, Qt::ControlModifier, 3},
        {Qt::Key_Tab, Qt::ControlModifier, 0},
    };
    for (const auto &step : steps) {
        // The keys go to the name field, not to the tab widget, so page switching has to work
        // while another control receives the keyboard input.
        QTest::keyClick(dialog.fldName(), step.key, step.modifiers);
        EXPECT_EQ(dialog.tbsOptions()->currentIndex(), step.expected);
    }
}
