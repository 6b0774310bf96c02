// The run driver: the files it writes, the routines it calls, the list and the
// progress window it drives, its stop question and its trap.
#include "runfixture.h"
#include "scratchdestination.h"

using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

const QString kBrastin = QStringLiteral("Cправочники подсистемы Брастин");
const QString kStaff = QStringLiteral("Штатное расписание (STAFF)");
const QString kFaceMap = QStringLiteral("Физические лица (FACE_MAP)");

// The closing text of a run the operator stopped after row 1 of object "А".
const QString kStoppedAfterRowOne = QStringLiteral(
    "Процесс конвертирования остановлен на объекте 'А' после записи № 1\n"
    "А: прочитано 3, записано 1, отказано 0, остановлен: по запросу оператора");

platform::PromptRequest stopQuestion()
{
    return {QStringLiteral("Остановить процесс"), QStringLiteral("Подтверждение"),
            PromptIcon::Question, PromptButtons::YesNo};
}

platform::PromptRequest trapQuestion(const QString &text)
{
    return {QStringLiteral("Ошибка:") + text + QStringLiteral("\nОстановить процесс?"),
            QStringLiteral("Внимание!"), PromptIcon::Critical, PromptButtons::YesNo};
}

}  // namespace

TEST_F(RunTest, ConvertsCheckedRowsInListOrderAndWritesTheirFiles)
{
    const qint16 a = addObject(QStringLiteral("Отделы"), kBrastin, QStringLiteral("DEP"));
    addObject(QStringLiteral("Пропуск"), kBrastin, QStringLiteral("SKIP"), false);
    const qint16 c = addObject(QStringLiteral("Штат"), kStaff, QStringLiteral("STAFF"));
    nameReport();
    QStringList shown;
    form.onLoop = [&] {
        if (shown.isEmpty() || shown.last() != box.text())
            shown.append(box.text());
    };

    run();

    // The protocol window named each object's file while it was written; the
    // closing text has a line per object that ran, and so has the report.
    const QString closing = QStringLiteral("Процесс конвертирования завершен\n"
                                           "Отделы: прочитано 1, записано 1, отказано 0\n"
                                           "Штат: прочитано 1, записано 1, отказано 0");
    EXPECT_EQ(shown, QStringList({"В файле: Отделы.txt", "В файле: Штат.txt", closing}));
    EXPECT_EQ(contentOf("report.txt"),
              QStringLiteral("\nКОНВЕРТИРОВАНИЕ ОБЪЕКТОВ (3)\n\n") + closing + "\n");
    EXPECT_EQ(contentOf("Отделы.txt"), header(1, "Отделы") + " OK! (1 зап.)\n");
    // List positions number the headers, so the unchecked row leaves a gap.
    EXPECT_EQ(contentOf("Штат.txt"), header(3, "Штат") + " OK! (1 зап.)\n");
    EXPECT_EQ(contentOf("Пропуск.txt"), QStringLiteral("<missing>"));
    EXPECT_EQ(seenRoutines(),
              QStringList({"ConvertToDiction:Отделы", "ConvertToStaff:Штат"}));

    EXPECT_EQ(checkedRows(list), QList<bool>({false, false, false}));
    EXPECT_EQ(object(a).Status(), 1);
    EXPECT_EQ(object(2).Status(), 0);
    EXPECT_EQ(object(c).Status(), 1);
    EXPECT_EQ(process.bar2.max, 3);
    EXPECT_EQ(process.bar2.value(), 3);
    EXPECT_EQ(process.objects, QStringList({"Отделы", "Штат"}));
    EXPECT_EQ(process.lblInfo(), QStringLiteral("Связь"));
    EXPECT_EQ(process.events, QStringList({"Unload"}));
    EXPECT_EQ(box.text(), closing);
    EXPECT_TRUE(state::engine().bStopRun);
    // One workflow event per converted object, the name passed as a value.
    EXPECT_EQ(destination->statements,
              QStringList({"EXEC WF_GENERATEEVENT ?, ?", "EXEC WF_GENERATEEVENT ?, ?"}));
    EXPECT_EQ(destination->values.value(1),
              QVariantList({QStringLiteral("Конвертирование"), QStringLiteral("Штат")}));
}

TEST_F(RunTest, RoutineByKindAndMode)
{
    struct Case {
        const char *kind;
        int mode;
        const char *routine;  // empty: no routine
    };
    const QList<Case> cases = {
        {"Cправочники подсистемы Брастин", 0, "ConvertToDiction"},
        {"Cправочники подсистемы Кальвор", 1, "ConvertToDiction"},
        {"Cправочники подсистемы Зентра", 2, "UpdateDiction"},
        {"Cправочники подсистемы Брастин", 2, "UpdateDiction"},
        {"Штатное расписание (STAFF)", 2, "ConvertToStaff"},
        {"План счетов (ACCOUNTS)", 0, "ConvertToAccounts"},
        {"Таблицы ", 0, "ConvertToZTax"},
        {"Операции (проводки)", 1, "ConvertToGProv"},
        {"Остатки по счетам (REST)", 0, "ConvertToSaldo"},
        {"Приказы Брастин", 0, "ConvertToDoc"},
        {"Таблицы SQL Server", 2, "ConvertToSQL"},
        {"Физические лица (FACE_MAP)", 0, ""},
        // Exact text only: a Cyrillic "С" at the start, no trailing blank, other case.
        {"Справочники подсистемы Брастин", 0, ""},
        {"Таблицы", 0, ""},
        {"таблицы SQL Server", 0, ""},
        {"", 0, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ConversionRoutineName(QString::fromUtf8(c.kind), c.mode),
                  QString::fromUtf8(c.routine))
            << c.kind << " mode " << c.mode;
    }
}

TEST_F(RunTest, KindsWithoutRoutineAreReadCountedAndMarkedProcessed)
{
    const qint16 face = addObject(QStringLiteral("Лица"), kFaceMap, QStringLiteral("FM"));
    const qint16 other = addObject(QStringLiteral("Иное"), QStringLiteral("Иное"), QString());
    object(face).setOptions(1, true);  // grouped by CODE: two rows

    run();

    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(contentOf("Лица.txt"), header(1, "Лица") + " OK! (2 зап.)\n");
    EXPECT_EQ(contentOf("Иное.txt"), header(2, "Иное") + " OK! (1 зап.)\n");
    EXPECT_EQ(object(face).Status(), 1);
    EXPECT_EQ(object(other).Status(), 1);
}

TEST_F(RunTest, NoCheckedRowRunsToTheEnd)
{
    addObject(QStringLiteral("А"), kBrastin, QStringLiteral("A"), false);
    addObject(QStringLiteral("Б"), kBrastin, QStringLiteral("B"), false);
    addRelation(1, 2, 0);
    object(1).setStatus(1);  // left from an earlier run
    nameReport();

    run();

    EXPECT_EQ(contentOf("report.txt"), QStringLiteral("\nКОНВЕРТИРОВАНИЕ ОБЪЕКТОВ (2)\n\n"
                                                      "Процесс конвертирования завершен\n"));
    EXPECT_EQ(box.text(), QStringLiteral("Процесс конвертирования завершен"));
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(object(1).Status(), 0);
    EXPECT_EQ(process.bar2.max, 3);
    EXPECT_EQ(process.bar2.value(), 3);
    EXPECT_EQ(process.events, QStringList({"Unload"}));
    EXPECT_TRUE(state::engine().bStopRun);
}

TEST_F(RunTest, WizardRunWithoutNamedFileWritesNoOpeningLine)
{
    addObject(QStringLiteral("А"), kBrastin, QStringLiteral("A"));
    run();
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList({"А.txt"}));
}

TEST_F(RunTest, SourceFailureIsTrapped)
{
    struct Case {
        const char *name;
        PromptAnswer answer;
    };
    for (const Case &c : {Case{"No goes on", PromptAnswer::No},
                          Case{"Yes stops", PromptAnswer::Yes}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const qint16 bad = addObject(QStringLiteral("Плохой"), kBrastin, QStringLiteral("BAD"));
        addObject(QStringLiteral("Хороший"), kBrastin, QStringLiteral("GOOD"));
        addRelation(bad, 2, 0);
        object(bad).setSQL(QStringLiteral("   "));
        const QString text = QStringLiteral("Ошибка при получении данных источника объекта Плохой");
        prompt.expect(trapQuestion(text), c.answer);

        run();

        const QString failed =
            header(1, "Плохой") + "Ошибка:" + text + "\nПричина: нет SQL предложения\n";
        EXPECT_EQ(contentOf("Плохой.txt"), failed);
        EXPECT_EQ(object(bad).Status(), 0);
        if (c.answer == PromptAnswer::No) {
            EXPECT_EQ(seenRoutines(), QStringList({"ConvertToDiction:Хороший"}));
            EXPECT_EQ(checkedRows(list), QList<bool>({false, false}));
            EXPECT_EQ(process.bar2.value(), 3);
            // Its relation is passed over: the object was not converted.
            EXPECT_EQ(state::schema().DiagrRelations[1].Done, 0);
            EXPECT_TRUE(state::engine().bStopRun);
        } else {
            EXPECT_TRUE(seen.isEmpty());
            EXPECT_EQ(checkedRows(list), QList<bool>({true, true}));
            EXPECT_EQ(process.events, QStringList({"Unload"}));
            // The protocol window shows the file of the failing object; no end step.
            EXPECT_EQ(box.text(), failed);
            EXPECT_FALSE(state::engine().bStopRun);
        }
        prompt.verifyDone();
    }
}

TEST_F(RunTest, RoutineFailureReachesTheTrapAndTheObjectCounts)
{
    const qint16 a = addObject(QStringLiteral("А"), kBrastin, QStringLiteral("A"));
    addObject(QStringLiteral("Б"), kStaff, QStringLiteral("B"));
    routineBody = [](const QString &routine, cIObject &) {
        if (routine == QStringLiteral("ConvertToDiction"))
            throw platform::AppError(-1, QStringLiteral("ODBC"), QStringLiteral("сбой связи"));
    };
    prompt.expect(trapQuestion(QStringLiteral("сбой связи")), PromptAnswer::No);

    run();

    EXPECT_EQ(contentOf("А.txt"), header(1, "А") + " OK! (1 зап.)\nОшибка:сбой связи\n");
    EXPECT_EQ(object(a).Status(), 1);
    EXPECT_EQ(seenRoutines(), QStringList({"ConvertToDiction:А", "ConvertToStaff:Б"}));
}

TEST_F(RunTest, WorkflowEventFailureStillConvertsTheObject)
{
    addObject(QStringLiteral("А"), kBrastin, QStringLiteral("A"));
    destination->failWith = QStringLiteral("нет процедуры");
    prompt.expect(trapQuestion(QStringLiteral("нет процедуры")), PromptAnswer::No);

    run();

    EXPECT_EQ(contentOf("А.txt"), header(1, "А") + "Ошибка:нет процедуры\n OK! (1 зап.)\n");
    EXPECT_EQ(seenRoutines(), QStringList({"ConvertToDiction:А"}));
}

// A stop requested while an object is converted is asked at the end of the row
// in work: Yes ends the run there, the object keeps its tick and is not marked.
TEST_F(RunTest, StopQuestionAtTheNextRow)
{
    struct Case {
        const char *name;
        PromptAnswer answer;
    };
    for (const Case &c : {Case{"No goes on", PromptAnswer::No},
                          Case{"Yes ends", PromptAnswer::Yes}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const qint16 a = addObject(QStringLiteral("А"), kBrastin, QStringLiteral("A"));
        object(a).setSQL(QStringLiteral("SELECT T.CODE, T.NAME FROM T"));  // 3 rows
        addObject(QStringLiteral("Б"), kBrastin, QStringLiteral("B"));
        addRelation(1, 2, 0);
        nameReport();
        // "Отмена" pressed while the first row of the first object is converted.
        int rowsDone = 0;
        rowBody = [&](engine::RunContext &, cIObject &obj, platform::Recordset &) {
            if (obj.ObjectName() == QStringLiteral("А") && rowsDone++ == 0)
                state::engine().bStopRun = true;
        };
        prompt.expect(stopQuestion(), c.answer);

        run();

        if (c.answer == PromptAnswer::No) {
            EXPECT_EQ(seenRoutines(),
                      QStringList({"ConvertToDiction:А", "ConvertToDiction:Б", "RelateObjects:А"}));
            EXPECT_EQ(process.events, QStringList({"Show", "Unload"}));
            EXPECT_EQ(rowsDone, 3);
            EXPECT_TRUE(state::engine().bStopRun);  // set by the end step
            EXPECT_TRUE(box.text().startsWith("Процесс конвертирования завершен\n"
                                              "А: прочитано 3, записано 3, отказано 0\n"));
        } else {
            EXPECT_EQ(seenRoutines(), QStringList({"ConvertToDiction:А"}));
            EXPECT_EQ(rowsDone, 1);
            EXPECT_EQ(checkedRows(list), QList<bool>({true, true}));
            EXPECT_EQ(object(a).Status(), 0);
            EXPECT_EQ(process.events, QStringList({"Unload"}));
            EXPECT_EQ(process.bar2.value(), 0);
            EXPECT_EQ(box.text(), kStoppedAfterRowOne);
            EXPECT_EQ(contentOf("report.txt"), QStringLiteral("\nКОНВЕРТИРОВАНИЕ ОБЪЕКТОВ (2)\n\n")
                                                   + kStoppedAfterRowOne + "\n");
        }
        prompt.verifyDone();
    }
}

TEST_F(RunTest, StopOnTheLastObjectSkipsTheRelations)
{
    addObject(QStringLiteral("А"), kBrastin, QStringLiteral("A"));
    addObject(QStringLiteral("Б"), kBrastin, QStringLiteral("B"));
    addRelation(1, 2, 0);
    routineBody = [](const QString &, cIObject &obj) {
        if (obj.ObjectName() == QStringLiteral("Б"))
            state::engine().bStopRun = true;
    };
    prompt.expect(stopQuestion(), PromptAnswer::Yes);

    run();

    EXPECT_EQ(seenRoutines(), QStringList({"ConvertToDiction:А", "ConvertToDiction:Б"}));
    EXPECT_EQ(state::schema().DiagrRelations[1].Done, 0);
}

TEST_F(RunTest, RelationsOfConvertedObjectsAreRealised)
{
    const qint16 a = addObject(QStringLiteral("Отделы"), kBrastin, QStringLiteral("DEP"));
    const qint16 b = addObject(QStringLiteral("Должности"), kBrastin, QStringLiteral("POST"));
    const qint16 c = addObject(QStringLiteral("Штат"), kStaff, QStringLiteral("STAFF"), false);
    object(a).setOptions(1, true);  // grouped by CODE when grouping is allowed
    addRelation(a, b, 0, 3, 4);     // realised, grouped: 2 rows
    addRelation(c, a, 0);           // left object not converted: passed over
    addRelation(a, b, 2, 5, 6);     // many-to-one: not grouped, 1 row; a file of its own

    run();

    EXPECT_EQ(seen.value(2).routine, QStringLiteral("RelateObjects"));
    EXPECT_EQ(seen.value(2).rows, 2);
    EXPECT_EQ(seen.value(2).other, QStringLiteral("Должности|") + kBrastin + "|" + kBrastin
                                       + "|3|4");
    EXPECT_EQ(seen.value(3).rows, 1);
    EXPECT_EQ(seen.value(3).other.right(4), QStringLiteral("|5|6"));
    EXPECT_EQ(seen.size(), 4);
    // The second relation of the pair has a file of its own.
    EXPECT_EQ(contentOf("связь DEP - POST.txt"),
              QStringLiteral("\nСоздание связи Отделы - Должности\n OK! \n"));
    EXPECT_EQ(contentOf("связь DEP - POST (2).txt"),
              QStringLiteral("\nСоздание связи Отделы - Должности\n OK! \n"));
    const auto &relations = state::schema().DiagrRelations;
    EXPECT_EQ(relations[1].Done, -1);
    EXPECT_EQ(relations[2].Done, 0);
    EXPECT_EQ(relations[3].Done, -1);
    EXPECT_EQ(process.bar2.max, 6);
    EXPECT_EQ(process.bar2.value(), 6);
    EXPECT_EQ(process.objects.last(), QStringLiteral("Отделы - Должности"));
}

// No two protocol files of a run share a name: an object named like the run
// header's file, or two objects whose names give the same file name.
TEST_F(RunTest, EveryProtocolFileOfARunHasItsOwnName)
{
    addObject(QStringLiteral("REPORT"), kBrastin, QStringLiteral("DEP"));
    addObject(QStringLiteral("a/b"), kBrastin, QStringLiteral("DEP"));
    addObject(QStringLiteral("a_b"), kBrastin, QStringLiteral("DEP"));
    nameReport();
    QStringList shown;
    form.onLoop = [&] {
        if (shown.isEmpty() || shown.last() != box.text())
            shown.append(box.text());
    };

    run();

    const QString closing = QStringLiteral("Процесс конвертирования завершен\n"
                                           "REPORT: прочитано 1, записано 1, отказано 0\n"
                                           "a/b: прочитано 1, записано 1, отказано 0\n"
                                           "a_b: прочитано 1, записано 1, отказано 0");
    EXPECT_EQ(shown, QStringList({"В файле: REPORT (2).txt", "В файле: a_b.txt",
                                  "В файле: a_b (2).txt", closing}));
    EXPECT_EQ(contentOf("report.txt"),
              QStringLiteral("\nКОНВЕРТИРОВАНИЕ ОБЪЕКТОВ (3)\n\n") + closing + "\n");
    EXPECT_EQ(contentOf("REPORT (2).txt"), header(1, "REPORT") + " OK! (1 зап.)\n");
    EXPECT_EQ(contentOf("a_b.txt"), header(2, "a/b") + " OK! (1 зап.)\n");
    EXPECT_EQ(contentOf("a_b (2).txt"), header(3, "a_b") + " OK! (1 зап.)\n");
}

// Names longer than the file system takes (255 bytes; 2 bytes per Cyrillic
// letter) are cut in the stem, and the suffix still keeps them apart.
TEST_F(RunTest, ProtocolFileNamesAreCutToWhatTheFileSystemTakes)
{
    const QString common = QString(140, QChar(0x416));
    addObject(common + QStringLiteral("А"), kBrastin, QStringLiteral("DEP"));
    addObject(common + QStringLiteral("Б"), kBrastin, QStringLiteral("DEP"));
    nameReport();

    run();

    // 125 letters of 2 bytes and ".txt" make 254 bytes; one more letter would
    // make 256. The second name gives 2 letters to " (2)".
    const QString first = QString(125, QChar(0x416)) + QStringLiteral(".txt");
    const QString second = QString(123, QChar(0x416)) + QStringLiteral(" (2).txt");
    EXPECT_EQ(contentOf(first), header(1, common + "А") + " OK! (1 зап.)\n");
    EXPECT_EQ(contentOf(second), header(2, common + "Б") + " OK! (1 зап.)\n");
    EXPECT_TRUE(box.text().startsWith(QStringLiteral("Процесс конвертирования завершен\n")));
}

TEST_F(RunTest, RelationToAnObjectThatDoesNotExistIsTrapped)
{
    const qint16 a = addObject(QStringLiteral("А"), kBrastin, QStringLiteral("A"));
    addRelation(a, 0, 1000);
    prompt.expect(trapQuestion(QStringLiteral("Subscript out of range")), PromptAnswer::No);

    run();

    EXPECT_EQ(seenRoutines(), QStringList({"ConvertToDiction:А"}));
    EXPECT_EQ(state::schema().DiagrRelations[1].Done, 0);
    EXPECT_EQ(box.text(), QStringLiteral("Процесс конвертирования завершен\n"
                                         "А: прочитано 1, записано 1, отказано 0"));
}

TEST_F(RunTest, RelationSourceFailureNamesTheLeftObject)
{
    const qint16 a = addObject(QStringLiteral("А"), kBrastin, QStringLiteral("A"));
    const qint16 b = addObject(QStringLiteral("Б"), kBrastin, QStringLiteral("B"));
    addRelation(a, b, 0);
    // The source goes away after the objects were read.
    routineBody = [this](const QString &, cIObject &obj) {
        if (obj.ObjectName() == QStringLiteral("Б"))
            QFile::remove(QDir(sourceFolder()).filePath(QStringLiteral("T.dbf")));
    };
    const QString text = QStringLiteral("Ошибка при получении данных источника объекта А");
    prompt.expect(trapQuestion(text), PromptAnswer::Yes);

    run();

    const QString failed = QStringLiteral("Ошибка:") + text
                           + QStringLiteral("\nПричина: каталог %1: Не найдена таблица T: в "
                                            "каталоге %1 нет файла T.dbf\n")
                                 .arg(sourceFolder());
    EXPECT_EQ(contentOf("связь A - B.txt"), failed);
    EXPECT_EQ(box.text(), failed);
    EXPECT_EQ(state::schema().DiagrRelations[1].Done, 0);
}

// A DBF object whose statement deletes: refused before anything is read or
// written, the source's records stay, and the protocol says why.
TEST_F(RunTest, AChangingSourceStatementIsRefusedAndTheSourceStays)
{
    const qint16 bad = addObject(QStringLiteral("Кадры"), kBrastin, QStringLiteral("BAD"));
    object(bad).setSQL(QStringLiteral("DELETE FROM T"));
    const QString text = QStringLiteral("Ошибка при получении данных источника объекта Кадры");
    prompt.expect(trapQuestion(text), PromptAnswer::No);

    run();

    EXPECT_EQ(contentOf("Кадры.txt"),
              header(1, "Кадры") + "Ошибка:" + text
                  + "\nПричина: Объект 'Кадры': предложение источника не является одним "
                    "запросом SELECT. Источник только читается: предложение не выполнено.\n");
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(object(bad).Status(), 0);
    platform::DbfFile file;
    file.open(QDir(sourceFolder()).filePath(QStringLiteral("T.dbf")));
    EXPECT_GT(file.recordCount(), 0u);
    for (quint32 i = 0; i < file.recordCount(); ++i)
        EXPECT_FALSE(file.isDeleted(i));
}

// A source statement on a PostgreSQL source that turns off the reading of strings
// its guard assumed, so that its second sending would commit a DELETE: the run
// stops with one message before anything is converted, and the source keeps its rows.
TEST_F(RunTest, ASourceStatementThatLeavesItsReadingStopsTheRun)
{
    ScratchDestination source(QStringLiteral("tmpl_model"));
    if (!source.available())
        GTEST_SKIP() << source.skipReason().toStdString();
    source.connection->execute(
        QStringLiteral("CREATE TABLE victim (code varchar(10), name varchar(20))"));
    source.connection->execute(QStringLiteral("INSERT INTO victim VALUES ('1', 'a'), ('2', 'b')"));
    state::connections().cnnSource = source.openAnother();
    state::connections().bSrcConnected = true;
    const qint16 bad = addObject(QStringLiteral("Жертва"), kBrastin, QStringLiteral("VICTIM"));
    addObject(QStringLiteral("Другой"), kBrastin, QStringLiteral("OTHER"));
    SourceTableRec &table = object(bad).tableRef(1);
    table.SOURCE_TYPE = stSqlServer;
    table.SOURCE_ITEM = QStringLiteral("victim");
    object(bad).setSQL(QStringLiteral(
        "SELECT code, name FROM victim WHERE set_config('standard_conforming_strings','off',"
        "false) <> '\\' AND '' <> ' ; COMMIT; DELETE FROM victim; COMMIT; --'"));
    const QString text = QStringLiteral(
        "Объект 'Жертва': предложение источника изменило параметр "
        "standard_conforming_strings, по которому оно было проверено. Источник мог быть "
        "изменен: проверьте его. Соединение с сервером-источником закрыто.");
    prompt.expect({text + QStringLiteral("\nПроцесс конвертирования остановлен."),
                   QStringLiteral("Внимание!"), PromptIcon::Critical, PromptButtons::Ok},
                  PromptAnswer::Ok);

    run();

    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(contentOf("Жертва.txt"), header(1, "Жертва") + "Ошибка:" + text + "\n");
    EXPECT_EQ(object(bad).Status(), 0);
    EXPECT_EQ(checkedRows(list), QList<bool>({true, true}));
    EXPECT_FALSE(state::connections().bSrcConnected);
    EXPECT_EQ(source.rows(QStringLiteral("SELECT code, name FROM victim ORDER BY code")),
              (QStringList{"1|a", "2|b"}));
}

// What each object that ran came to closes the run, in the protocol window and
// at the end of "report.txt": "завершен" only when every object wrote every row.
TEST_F(RunTest, ClosingTextCountsEachObjectsRows)
{
    struct Case {
        const char *name;
        bool badSource;  // the first object's source is refused
        int refusedRow;  // a row of the second object whose step fails; 0: none
        const char *closing;
    };
    const QList<Case> cases = {
        {"refused source", true, 0,
         "Процесс конвертирования завершен с ошибками: остановлено объектов - 1\n"
         "Плохой: прочитано 0, записано 0, отказано 0, остановлен: источник не получен\n"
         "Хороший: прочитано 3, записано 3, отказано 0"},
        {"refused row", false, 2,
         "Процесс конвертирования завершен с ошибками: объектов с отказанными записями - 1\n"
         "Плохой: прочитано 1, записано 1, отказано 0\n"
         "Хороший: прочитано 3, записано 2, отказано 1"},
        {"everything written", false, 0,
         "Процесс конвертирования завершен\n"
         "Плохой: прочитано 1, записано 1, отказано 0\n"
         "Хороший: прочитано 3, записано 3, отказано 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const qint16 bad = addObject(QStringLiteral("Плохой"), kBrastin, QStringLiteral("BAD"));
        const qint16 good = addObject(QStringLiteral("Хороший"), kBrastin, QStringLiteral("GOOD"));
        object(good).setSQL(QStringLiteral("SELECT T.CODE, T.NAME FROM T"));  // 3 rows
        if (c.badSource) {
            object(bad).setSQL(QStringLiteral("   "));
            prompt.expect(trapQuestion(QStringLiteral(
                              "Ошибка при получении данных источника объекта Плохой")),
                          PromptAnswer::No);
        }
        int row = 0;
        rowBody = [&](engine::RunContext &context, cIObject &obj, platform::Recordset &) {
            if (obj.ObjectName() != QStringLiteral("Хороший") || ++row != c.refusedRow)
                return;
            engine::attemptStep(context, [] { throw platform::AppError(-1, "ODBC", "отказ"); },
                                         engine::logFailure(context, QStringLiteral("Сбой: ")));
        };
        nameReport();

        run();

        EXPECT_EQ(box.text(), QString::fromUtf8(c.closing));
        EXPECT_EQ(contentOf("report.txt"), QStringLiteral("\nКОНВЕРТИРОВАНИЕ ОБЪЕКТОВ (2)\n\n")
                                               + QString::fromUtf8(c.closing) + "\n");
        prompt.verifyDone();
    }
}

// A destination connection that is missing or was closed before the run is
// taken as lost where the run meets it: one message, the object keeps its
// tick and is not marked, no routine runs, and the closing text says why.
TEST_F(RunTest, ADestinationClosedBeforeTheRunIsALostConnection)
{
    for (const bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "missing" : "closed");
        TearDown();
        SetUp();
        const qint16 a = addObject(QStringLiteral("А"), kBrastin, QStringLiteral("A"));
        addObject(QStringLiteral("Б"), kBrastin, QStringLiteral("B"));
        if (missing)
            state::connections().cnnDest.reset();
        else
            destination->close();
        const QString closed = platform::defaultText(platform::Error::ConnectionClosed);
        prompt.expect({QStringLiteral("Потеряно соединение с сервером-приемником.\nобъект 'А'.\n")
                           + closed + QStringLiteral("\nПроцесс конвертирования остановлен."),
                       QStringLiteral("Внимание!"), PromptIcon::Critical, PromptButtons::Ok},
                      PromptAnswer::Ok);
        nameReport();

        run();

        EXPECT_TRUE(seen.isEmpty());
        EXPECT_EQ(object(a).Status(), 0);
        EXPECT_EQ(checkedRows(list), QList<bool>({true, true}));
        EXPECT_FALSE(state::connections().bDestConnected);
        const QString closing = QStringLiteral(
            "Процесс конвертирования остановлен: потеряно соединение с сервером-приемником\n"
            "А: прочитано 0, записано 0, отказано 0, остановлен: потеряно соединение с "
            "сервером-приемником");
        EXPECT_EQ(box.text(), closing);
        EXPECT_EQ(contentOf("А.txt"), header(1, "А") + "Ошибка:Потеряно соединение с "
                                                       "сервером-приемником (объект 'А'): "
                      + closed + "\n");
        prompt.verifyDone();
    }
}

// The run header's file that cannot be written: asked about once, while the
// run's work goes on, with the stop offered; the closing lines written to it
// after the run ask nothing more. When it fills up only for the closing lines,
// the operator is told once, with nothing offered to stop.
TEST_F(RunTest, TheHeaderFileOnAFullDiskIsReportedOnceAndNeverAsAStopAfterTheRun)
{
    QFile full(QStringLiteral("/dev/full"));
    ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
    ASSERT_EQ(full.write("x\n"), -1);
    const QString reason = QStringLiteral("на диске нет места");
    full.close();
    const struct Case {
        const char *label;
        bool fullFromTheStart;  // else only once the last object is written
    } cases[] = {{"full from the start", true}, {"full for the closing lines", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        addObject(QStringLiteral("А"), kBrastin, QStringLiteral("A"));
        addObject(QStringLiteral("Б"), kBrastin, QStringLiteral("B"));
        const QString path = QDir(folder()).filePath(QStringLiteral("report.txt"));
        const auto fillDisk = [&] {
            QFile::remove(path);
            QFile::link(QStringLiteral("/dev/full"), path);
        };
        nameReport();
        if (c.fullFromTheStart) {
            fillDisk();
        } else {
            form.onLoop = [&] {
                if (box.text() == QStringLiteral("В файле: Б.txt") && !QFileInfo(path).isSymLink())
                    fillDisk();
            };
        }
        const QString text = QStringLiteral("Не удалось записать протокол в файл ") + path
                             + QStringLiteral(":\n") + reason
                             + QStringLiteral("\nПротокол в этом файле будет неполным.");
        if (c.fullFromTheStart) {
            prompt.expect({text + QStringLiteral("\nКонвертирование продолжается. "
                                                 "Остановить процесс?"),
                           QStringLiteral("Протокол конвертирования"), PromptIcon::Exclamation,
                           PromptButtons::YesNo},
                          PromptAnswer::No);
        } else {
            prompt.expect({text, QStringLiteral("Протокол конвертирования"),
                           PromptIcon::Exclamation, PromptButtons::Ok},
                          PromptAnswer::Ok);
        }

        run();

        QFile::remove(path);
        prompt.verifyDone();
        EXPECT_EQ(seenRoutines(), QStringList({"ConvertToDiction:А", "ConvertToDiction:Б"}));
        EXPECT_EQ(box.text(), QStringLiteral("Процесс конвертирования завершен\n"
                                             "А: прочитано 1, записано 1, отказано 0\n"
                                             "Б: прочитано 1, записано 1, отказано 0"));
        EXPECT_FALSE(state::engine().bRunClosing);
    }
}

// The protocol file of an object fills the disk once it is written (its place
// taken by /dev/full): one message for that file, with its name and reason,
// however many lines are lost. No: the run goes on writing to the destination;
// Yes: the run stops at the end of the row in work, without asking again.
TEST_F(RunTest, AProtocolFileThatCannotBeWrittenIsReportedOnceAndTheRunCanStop)
{
    QFile full(QStringLiteral("/dev/full"));
    ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
    ASSERT_EQ(full.write("x\n"), -1);
    const QString reason = QStringLiteral("на диске нет места");
    full.close();
    for (const PromptAnswer answer : {PromptAnswer::No, PromptAnswer::Yes}) {
        SCOPED_TRACE(answer == PromptAnswer::Yes ? "Yes" : "No");
        TearDown();
        SetUp();
        const qint16 a = addObject(QStringLiteral("А"), kBrastin, QStringLiteral("A"));
        object(a).setSQL(QStringLiteral("SELECT T.CODE, T.NAME FROM T"));  // 3 rows
        addObject(QStringLiteral("Б"), kBrastin, QStringLiteral("B"));
        const QString path = QDir(folder()).filePath(QStringLiteral("А.txt"));
        form.onLoop = [&] {
            if (box.text() != QStringLiteral("В файле: А.txt") || QFileInfo(path).isSymLink())
                return;
            state::engine().objProtokol->closeFile();
            QFile::remove(path);
            QFile::link(QStringLiteral("/dev/full"), path);
        };
        int rows = 0;
        rowBody = [&](engine::RunContext &, cIObject &obj, platform::Recordset &) {
            if (obj.ObjectName() == QStringLiteral("А"))
                ++rows;
        };
        prompt.expect({QStringLiteral("Не удалось записать протокол в файл ") + path
                           + QStringLiteral(":\n") + reason
                           + QStringLiteral("\nПротокол в этом файле будет неполным.\n"
                                            "Конвертирование продолжается. Остановить процесс?"),
                       QStringLiteral("Протокол конвертирования"), PromptIcon::Exclamation,
                       PromptButtons::YesNo},
                      answer);
        nameReport();

        run();

        QFile::remove(path);
        if (answer == PromptAnswer::No) {
            EXPECT_EQ(rows, 3);
            EXPECT_EQ(seenRoutines(), QStringList({"ConvertToDiction:А", "ConvertToDiction:Б"}));
            EXPECT_EQ(contentOf("Б.txt"), header(2, "Б") + " OK! (1 зап.)\n");
            EXPECT_TRUE(box.text().startsWith(QStringLiteral("Процесс конвертирования завершен\n")));
        } else {
            EXPECT_EQ(rows, 1);
            EXPECT_EQ(seenRoutines(), QStringList({"ConvertToDiction:А"}));
            EXPECT_EQ(checkedRows(list), QList<bool>({true, true}));
            EXPECT_EQ(box.text(), kStoppedAfterRowOne);
            EXPECT_EQ(contentOf("report.txt"), QStringLiteral("\nКОНВЕРТИРОВАНИЕ ОБЪЕКТОВ (2)\n\n")
                                                   + kStoppedAfterRowOne + "\n");
        }
        prompt.verifyDone();
    }
}
