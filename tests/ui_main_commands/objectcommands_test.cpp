// Object commands of the main window: run flags, deleting an object, and
// connecting to the destination.
#include "commandsfixture.h"

#include "platform/connection.h"

namespace {

// The toolbar's connect command must show the same box, word for word, that the settings dialog
// shows for an unknown host.
const platform::PromptRequest kConnectFailed{
    QStringLiteral("Не удалось соединениться с сервером по текущим настройкам схемы:\n"
                   "Настройте приемник (меню 'Cвойства схемы') и сохраните схему.\n"
                   "[FreeTDS][SQL Server]Unable to connect to data source "
                   "[FreeTDS][SQL Server]Unknown host machine name."),
    QStringLiteral("Свойства соединения"), PromptIcon::Exclamation, PromptButtons::Ok};

}  // namespace

class ObjectCommandsTest : public CommandsTest {
protected:
    // A created schema with objects named names, the last one current.
    void schemaWith(const QStringList &names)
    {
        // Queues the answers for the properties dialog; the click on the next line opens it and
        // uses them up.
        onNewSchema(QStringLiteral("Схема"));
        click(QStringLiteral("mnuCreate"));
        for (const QString &name : names)
            AddObject(name, state::schema().objectList(), 1, kLocationLocal);
        // The objects were added by direct calls and not by a menu command, so the menus are
        // redrawn here. click() asserts that an entry is enabled and would fail on a stale one.
        form().DrawMenu(6);
    }

    void expectDeleteQuestion(const QString &name, PromptAnswer answer)
    {
        // For an object named Б the text is "Удалить объект 'Б'", without a question mark, and the
        // title is empty.
        prompt.expect({QStringLiteral("Удалить объект '") + name + QLatin1Char('\''), QString(),
                       PromptIcon::Question, PromptButtons::YesNo},
                      answer);
    }
};

TEST_F(ObjectCommandsTest, SetAndClearFlagsCheckEveryRow)
{
    schemaWith({QStringLiteral("А"), QStringLiteral("Б"), QStringLiteral("В")});
    ObjectListModel *list = &state::schema().objectList();
    // One row of three is checked beforehand, so the set command starts from a mixed state and has
    // to leave the checked row checked.
    list->setChecked(1, true);
    click(QStringLiteral("mnuSetFlags"));
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(list->isChecked(row)) << row;
    // False with every row checked and true once all are cleared, so the two calls cover both
    // ends.
    EXPECT_FALSE(form().NotCheked());
    click(QStringLiteral("mnuUnsetFlags"));
    EXPECT_TRUE(form().NotCheked());
    // Run flags are not part of what counts as a change to the schema: neither command may lead to
    // a save question.
    EXPECT_FALSE(state::schema().bShemaChanged);
}

// Takes one schema through a refusal by the user, a refusal because of a relation, and two real
// deletions, down to no objects.
TEST_F(ObjectCommandsTest, DeleteAsksAndMarksTheSchemaChangedWhateverTheAnswer)
{
    schemaWith({QStringLiteral("Первый"), QStringLiteral("Второй")});
    SchemaState &s = state::schema();

    expectDeleteQuestion(QStringLiteral("Второй"), PromptAnswer::No);
    click(QStringLiteral("mnuDeleteObject"));
    EXPECT_EQ(s.nIObjectCount, 2);
    // The flag goes up although the answer was No and both objects are still there.
    EXPECT_TRUE(s.bShemaChanged);

    // An object a diagram relation uses is refused.
    s.bShemaChanged = false;
    qint16 type = 0;
    // Ties object 1 to object 2. Objects are numbered from 1, so this involves the current one,
    // "Второй".
    AddDiagrRelation(1, 2, 0, type, 0);
    expectDeleteQuestion(QStringLiteral("Второй"), PromptAnswer::Yes);
    // The order matters: the user is asked first, and the relation is reported after the Yes.
    prompt.expect({QStringLiteral("Объект 'Второй' связан с другими объектами"),
                   QStringLiteral("Внимание"), PromptIcon::Critical, PromptButtons::Ok},
                  PromptAnswer::Ok);
    click(QStringLiteral("mnuDeleteObject"));
    EXPECT_EQ(s.nIObjectCount, 2);
    EXPECT_TRUE(s.bShemaChanged);

    // With the relation gone, the same question and the same answer now do delete the object.
    DeleteDiagrRelation(1);
    expectDeleteQuestion(QStringLiteral("Второй"), PromptAnswer::Yes);
    click(QStringLiteral("mnuDeleteObject"));
    EXPECT_EQ(s.nIObjectCount, 1);
    EXPECT_TRUE(enabled(QStringLiteral("mnuDeleteObject")));

    // The last object: the menus go back to a schema without objects and note 2 goes home.
    s.nCurIObject = 1;
    expectDeleteQuestion(QStringLiteral("Первый"), PromptAnswer::Yes);
    click(QStringLiteral("mnuDeleteObject"));
    EXPECT_EQ(s.nIObjectCount, 0);
    EXPECT_FALSE(enabled(QStringLiteral("mnuDeleteObject")));
    EXPECT_TRUE(enabled(QStringLiteral("mnuSave")));
    EXPECT_TRUE(form().note(2)->isHidden());
}

TEST_F(ObjectCommandsTest, DeleteWithoutACurrentObjectDoesNothing)
{
    schemaWith({QStringLiteral("А")});
    // Zero means no current object, as numbering starts at 1. The entry stays enabled, so the
    // command does run, but it leaves the object in place and no question is scripted for it.
    state::schema().nCurIObject = 0;
    click(QStringLiteral("mnuDeleteObject"));
    EXPECT_EQ(state::schema().nIObjectCount, 1);
}

TEST_F(ObjectCommandsTest, ConnectFailureEmptiesTheConnectionAndSaysWhy)
{
    schemaWith({QStringLiteral("А")});
    ConnectionState &c = state::connections();
    c.strDestServer = QStringLiteral("нет-такого-сервера");
    c.strDestPassword = QStringLiteral("секрет");
    // Raised by hand with no connection behind it, so finding it false afterwards shows that the
    // failure itself cleared it.
    c.bDestConnected = true;
    prompt.expect(kConnectFailed, PromptAnswer::Ok);
    form().toolButton(QStringLiteral("Connect"))->trigger();
    EXPECT_FALSE(c.bDestConnected);
    EXPECT_TRUE(form().note(1)->body()->toPlainText().endsWith(
        QStringLiteral("Соединение: не установлено")));
    EXPECT_EQ(c.cnnDest, nullptr);
    // The password was stored before the attempt, so it could have reached the message along with
    // the driver's words. Every box shown is searched for it.
    for (const auto &shown : prompt.shown())
        EXPECT_FALSE(shown.text.contains(QStringLiteral("секрет")));
}

// The settings are written straight into the state, without the settings dialog, and the toolbar
// button connects with them.
TEST_F(ObjectCommandsTest, ConnectToTheTestDestination)
{
    const QString dsn = testutil::destinationDsn();
    SKIP_OR_FAIL_WITHOUT_DESTINATION(dsn);
    schemaWith({QStringLiteral("А")});
    ConnectionState &c = state::connections();
    c.strDestServer = dsn;
    c.strDestDatabase = QStringLiteral("destination");
    c.strDestUser = QStringLiteral("postgres");
    prompt.expect({QStringLiteral("Соединение установленно"), QStringLiteral("Свойства соединения"),
                   PromptIcon::Information, PromptButtons::Ok},
                  PromptAnswer::Ok);
    form().toolButton(QStringLiteral("Connect"))->trigger();
    // The destination note shows the new state at once.
    EXPECT_TRUE(form().note(1)->body()->toPlainText().endsWith(
        QStringLiteral("Соединение: установлено")));
    EXPECT_TRUE(c.bDestConnected);
    // Must stop the test on null, since the next line calls through the pointer.
    ASSERT_NE(c.cnnDest, nullptr);
    EXPECT_TRUE(c.cnnDest->isOpen());
}
