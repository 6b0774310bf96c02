// The schema check report: ticked "Local" objects in array order, their
// entries exactly, and the status-bar progress it shows.
#include "checkfixture.h"
#include "scriptedprompt.h"
#include "testutil.h"

#include "../schema_objects/fakes.h"
#include "engine/objectchecks.h"
#include "engine/shemacheck.h"

#include <gtest/gtest.h>

using namespace checkfixture;

namespace {

// A main window that records the status-bar progress.
class ProgressForm final : public InstalledMainForm {
public:
    void ShowStatusProgress(const QString &text, qint16 count) override
    {
        events.append(QStringLiteral("show %1 %2").arg(text).arg(count));
        value = 0;
    }
    void HideStatusProgress() override { events.append(QStringLiteral("hide")); }
    double progressValue() const override { return value; }
    void setProgressValue(double v) override
    {
        value = v;
        events.append(QStringLiteral("value %1").arg(v));
    }

    double value = 0;
    QStringList events;
};

class SchemaCheck : public ::testing::Test {
protected:
    void SetUp() override { useTelnira(); }

    // Appends object i with a row (Local) or without (External).
    void add(const std::shared_ptr<cIObject> &obj, const QString &name, const QString &location,
             bool ticked)
    {
        SchemaState &schema = state::schema();
        if (schema.IObjects.empty())
            schema.IObjects.resize(1);
        obj->setObjectName(name);
        obj->setLocation(location);
        schema.IObjects.push_back(obj);
        const qint16 index = ++schema.nIObjectCount;
        if (location == kLocationLocal)
            appendObjectRow(index, ticked);
    }

    Folder folder;
    ProgressForm form;
    ScriptedPrompt prompt;
};

TEST_F(SchemaCheck, TickedObjectsInArrayOrder)
{
    const QString u = folder.path(QStringLiteral("U"));
    auto failing = makeObject(ObjectGroup::Staff, u, QStringLiteral("U"), prNone, prNone);
    failing->setSQL(QStringLiteral("SELECT X.CODE FROM NOTHERE X"));
    QString failure;
    ASSERT_FALSE(TestStaff(*failing, false, failure));

    add(makeObject(ObjectGroup::Brastin, u, QStringLiteral("U"), prCode, prName),
        QStringLiteral("Должности"), kLocationLocal, true);
    add(makeObject(ObjectGroup::Tables, u, QStringLiteral("U"), prNone, prNone),
        QStringLiteral("Не отмечен"), kLocationLocal, false);
    add(makeObject(ObjectGroup::Brastin, u, QStringLiteral("U"), prNone, prNone),
        QStringLiteral("Внешний"), kLocationExternal, true);
    add(failing, QStringLiteral("Штат"), kLocationLocal, true);
    // The rows are in another order than the objects: the array order counts.
    ObjectListModel &list = state::schema().objectList();
    list.removeObject(4);
    list.insertObject(0, 4);
    list.setChecked(0, true);

    const QString report = TestShema();
    EXPECT_EQ(report, QStringLiteral("Должности:  Успешно \r\n\r\nШтат: ")
                          + QStringLiteral(" Ошибка в источнике. Необходимо проверить пути или "
                                           "SQL предложение. Не найдена таблица NOTHERE: в "
                                           "каталоге ")
                          + folder.dir.path() + QStringLiteral(" нет файла NOTHERE.dbf\r\n\r\n"));
    EXPECT_EQ(report, QStringLiteral("Должности:  Успешно \r\n\r\nШтат: ") + failure
                          + QStringLiteral("\r\n"));
    EXPECT_EQ(form.events, (QStringList{QStringLiteral("show Проверка схемы 4"),
                                        QStringLiteral("value 1"), QStringLiteral("value 2"),
                                        QStringLiteral("hide")}));
    EXPECT_TRUE(prompt.shown().isEmpty());
}

TEST_F(SchemaCheck, WarningsAndNothingTicked)
{
    const QString d = folder.path(QStringLiteral("D"));
    auto dictionary = makeObject(ObjectGroup::Kalvor, d, QStringLiteral("D"), prCode, prNone);
    add(dictionary, QStringLiteral("Виды оплат"), kLocationLocal, false);
    EXPECT_EQ(TestShema(), QString());
    EXPECT_EQ(form.events,
              (QStringList{QStringLiteral("show Проверка схемы 1"), QStringLiteral("hide")}));

    // A NAME warning is listed but brings no "Ошибка" into the report; so is
    // the repeated code of the source.
    state::schema().objectList().setChecked(0, true);
    const QString report = TestShema();
    EXPECT_EQ(report, QStringLiteral("Виды оплат:  Предупреждение в сопоставлении полей! "
                                     "Не указано поле [NAME].\r\n"
                                     " Предупреждение при проверке ключей источника! Ключи "
                                     "источника: пустых - 0, повторяющихся - 1 ('1')\r\n\r\n"));
    EXPECT_FALSE(report.contains(QStringLiteral("Ошибка")));
    EXPECT_FALSE(CheckSchema().blocking);

    // The key warning of a non-dictionary kind reads "Ошибка".
    dictionary->setDestProperty(pcDestGroup, ObjectGroup::Postings);
    dictionary->setOptions(1, true);
    dictionary->setOptions(3, true);
    EXPECT_EQ(TestShema(), QStringLiteral("Виды оплат:  Ошибка при проверке первичного ключа! "
                                          "Первичный ключ не уникален.\r\n\r\n"));
}

// A name the key map cannot store (over 100 characters) or a blank one blocks
// the run before any row is sent; the check of the source is not made.
TEST_F(SchemaCheck, ANameTheKeyMapCannotStoreBlocksTheRun)
{
    const QString d = folder.path(QStringLiteral("D"));
    const QString tooLong = QString(101, QChar(0x416));
    add(makeObject(ObjectGroup::Brastin, d, QStringLiteral("D"), prCode, prName), tooLong,
        kLocationLocal, true);
    add(makeObject(ObjectGroup::Brastin, d, QStringLiteral("D"), prCode, prName),
        QStringLiteral("  "), kLocationLocal, true);
    add(makeObject(ObjectGroup::Brastin, folder.path(QStringLiteral("U")), QStringLiteral("U"),
                   prCode, prName),
        QString(100, QChar(0x416)), kLocationLocal, true);

    const SchemaCheckResult result = CheckSchema();
    EXPECT_EQ(result.report,
              tooLong + QStringLiteral(":  Ошибка в наименовании объекта. Наименование объекта "
                                       "содержит 101 симв., допускается не более 100: столько "
                                       "хранит таблица соответствия ключей CONVERT_TABLE\r\n\r\n")
                  + QStringLiteral("  :  Ошибка в наименовании объекта. Не введено наименование "
                                   "объекта импортирования\r\n\r\n")
                  + QString(100, QChar(0x416)) + QStringLiteral(":  Успешно \r\n\r\n"));
    EXPECT_TRUE(result.blocking);
    EXPECT_TRUE(prompt.shown().isEmpty());
}

// A ticked row whose object cannot be checked (here: it is missing, so the
// row has no name to show either) is a blocking entry; the objects after it
// are checked.
TEST_F(SchemaCheck, ObjectThatCannotBeCheckedIsABlockingEntry)
{
    const QString u = folder.path(QStringLiteral("U"));
    add(makeObject(ObjectGroup::Staff, u, QStringLiteral("U"), prNone, prNone),
        QStringLiteral("A"), kLocationLocal, true);
    add(makeObject(ObjectGroup::Staff, u, QStringLiteral("U"), prNone, prNone),
        QStringLiteral("B"), kLocationLocal, true);
    state::schema().IObjects[1].reset();
    const SchemaCheckResult result = CheckSchema();
    EXPECT_EQ(result.report, QStringLiteral(":  Ошибка: проверка объекта не выполнена. "
                                            "Subscript out of range\r\n\r\n"
                                            "B:  Успешно \r\n\r\n"));
    EXPECT_TRUE(result.blocking);
}

// A dictionary whose source has blank codes or codes that repeat (letter case
// aside, as the run's look-ups compare them) gets a warning found with one
// grouped statement; it does not block the run. A statement that groups
// already, or that the source refuses, gets none.
TEST_F(SchemaCheck, BlankOrRepeatedKeysOfADictionaryAreAWarning)
{
    writeTable(folder.path(QStringLiteral("B")),
               {{QStringLiteral(""), QStringLiteral("Пусто")},
                {QStringLiteral("  "), QStringLiteral("Пусто 2")},
                {QStringLiteral("a1"), QStringLiteral("Один")},
                {QStringLiteral("A1"), QStringLiteral("Один 2")},
                {QStringLiteral("a1"), QStringLiteral("Один 3")},
                {QStringLiteral("2"), QStringLiteral("Два")}});
    struct Case {
        const char *table;
        const char *sql;  // empty: the object's own
        bool runGroups;   // option 1 on, option 3 off
        const char *entry;
    };
    const QList<Case> cases = {
        {"B", "", false,
         " Предупреждение при проверке ключей источника! Ключи источника: пустых - 2, "
         "повторяющихся - 2 ('a1')\r\n"},
        {"D", "", false,
         " Предупреждение при проверке ключей источника! Ключи источника: пустых - 0, "
         "повторяющихся - 1 ('1')\r\n"},
        // The run groups the rows by their code: only the blank code is left.
        {"B", "", true,
         " Предупреждение при проверке ключей источника! Ключи источника: пустых - 2, "
         "повторяющихся - 0\r\n"},
        {"U", "", false, " Успешно \r\n"},
        {"D", "SELECT D.CODE, MAX(D.NAME) FROM D GROUP BY D.CODE", false, " Успешно \r\n"},
        {"D", "SELECT D.CODE, D.NAME FROM D ORDER BY D.CODE", false, " Успешно \r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.sql);
        state::schema().reset();
        useTelnira();
        const QString table = QString::fromLatin1(c.table);
        auto obj = makeObject(ObjectGroup::Zentra, folder.path(table), table, prCode, prName);
        if (*c.sql)
            obj->setSQL(QString::fromUtf8(c.sql));
        obj->setOptions(1, c.runGroups);
        add(obj, QStringLiteral("Счета"), kLocationLocal, true);

        const SchemaCheckResult result = CheckSchema();
        EXPECT_EQ(result.report,
                  QStringLiteral("Счета: ") + QString::fromUtf8(c.entry) + QStringLiteral("\r\n"));
        EXPECT_FALSE(result.blocking);
    }
    EXPECT_TRUE(prompt.shown().isEmpty());
}

// The run is refused by what the checks found, not by the words of the report.
TEST_F(SchemaCheck, OnlyErrorsOfTheChecksBlockTheRun)
{
    const QString u = folder.path(QStringLiteral("U"));
    // A name holding "Ошибка" whose checks pass.
    add(makeObject(ObjectGroup::Brastin, u, QStringLiteral("U"), prCode, prName),
        QStringLiteral("Ошибка ввода"), kLocationLocal, true);
    SchemaCheckResult result = CheckSchema();
    EXPECT_EQ(result.report, QStringLiteral("Ошибка ввода:  Успешно \r\n\r\n"));
    EXPECT_FALSE(result.blocking);

    // A provider text holding "Ошибка" inside the key warning of a dictionary.
    cIObject &dictionary = state::schema().object(1);
    dictionary.fieldRef(1).SOURCE_FNAME = QStringLiteral("Ошибка");
    dictionary.setOptions(1, true);
    dictionary.setOptions(3, true);
    result = CheckSchema();
    EXPECT_TRUE(result.report.startsWith(
        QStringLiteral("Ошибка ввода:  Предупреждение при проверке первичного ключа! ")))
        << result.report.toStdString();
    EXPECT_TRUE(result.report.mid(20).contains(QStringLiteral("Ошибка")));
    EXPECT_FALSE(result.blocking);

    // The key check of any other kind is an error.
    state::schema().objectList().setChecked(0, false);
    auto postings = makeObject(ObjectGroup::Postings, folder.path(QStringLiteral("D")),
                               QStringLiteral("D"), prCode, prNone);
    postings->setOptions(1, true);
    postings->setOptions(3, true);
    add(postings, QStringLiteral("Проводки"), kLocationLocal, true);
    result = CheckSchema();
    EXPECT_EQ(result.report, QStringLiteral("Проводки:  Ошибка при проверке первичного ключа! "
                                            "Первичный ключ не уникален.\r\n\r\n"));
    EXPECT_TRUE(result.blocking);
}

}  // namespace

namespace {

// Objects the key map cannot tell apart (it ignores letter case and trailing
// blanks) block the run, "External" ones included.
TEST_F(SchemaCheck, TwoObjectsOfOneNameBlockTheRun)
{
    const QString u = folder.path(QStringLiteral("U"));
    auto object = [&] { return makeObject(ObjectGroup::Brastin, u, QStringLiteral("U"), prCode, prName); };
    add(object(), QStringLiteral("Отделы"), kLocationLocal, true);
    add(object(), QStringLiteral("Должности"), kLocationLocal, true);
    add(object(), QStringLiteral("ОТДЕЛЫ "), kLocationExternal, false);
    add(object(), QStringLiteral("Отделы 2"), kLocationLocal, true);
    add(object(), QStringLiteral("Должности"), kLocationLocal, false);

    const SchemaCheckResult result = CheckSchema();
    const QString apart = QStringLiteral(": таблица соответствия ключей CONVERT_TABLE и протоколы "
                                         "различают объекты по наименованию\r\n\r\n");
    EXPECT_EQ(result.report,
              QStringLiteral("Отделы:  Ошибка в наименовании объекта. Наименование повторяется у "
                             "объектов № 1, 3") + apart +
                  QStringLiteral("Должности:  Ошибка в наименовании объекта. Наименование "
                                 "повторяется у объектов № 2, 5") + apart +
                  QStringLiteral("Отделы 2:  Успешно \r\n\r\n"));
    EXPECT_TRUE(result.blocking);
}

// A relation the run would fail on blocks it: an end naming no object (the
// object deleted since), or a key field its object lacks, when the left
// object is converted; a relation of an object not ticked is passed over as
// the run passes it over, unless its left end names no object at all.
TEST_F(SchemaCheck, RelationsTheRunWouldFailOnBlockIt)
{
    const QString u = folder.path(QStringLiteral("U"));
    auto object = [&] { return makeObject(ObjectGroup::Brastin, u, QStringLiteral("U"), prCode, prName); };
    add(object(), QStringLiteral("A"), kLocationLocal, true);
    add(object(), QStringLiteral("B"), kLocationLocal, true);
    add(object(), QStringLiteral("C"), kLocationLocal, false);
    state::schema().DiagrRelations.assign(1, DiagrRelation());
    const struct {
        qint16 left, right, fk, type, pk;
    } relations[] = {{1, 2, 1, 0, 2}, {1, 5, 1, 0, 1}, {3, 2, 9, 0, 1},
                     {7, 1, 1, 0, 1}, {2, 1, 3, 1, 1}, {1, 0, 1, 0, 0},
                     {2, 1, 1, 2, -3}};
    for (auto relation : relations)
        AddDiagrRelation(relation.left, relation.right, relation.fk, relation.type, relation.pk);

    const SchemaCheckResult result = CheckSchema();
    const QString heading = QStringLiteral(" Ошибка в связи объектов. ");
    EXPECT_EQ(result.report,
              QStringLiteral("A:  Успешно \r\n\r\nB:  Успешно \r\n\r\n") +
                  QStringLiteral("Связь 2 (A - № 5): ") + heading +
                  QStringLiteral("объекта 5 нет в схеме (объектов: 3)\r\n\r\n") +
                  QStringLiteral("Связь 4 (№ 7 - A): ") + heading +
                  QStringLiteral("объекта 7 нет в схеме (объектов: 3)\r\n\r\n") +
                  QStringLiteral("Связь 5 (B - A): ") + heading +
                  QStringLiteral("у объекта 'B' нет поля приемника 3 (полей: 2)\r\n\r\n") +
                  QStringLiteral("Связь 6 (A - № 0): ") + heading +
                  QStringLiteral("объекта 0 нет в схеме (объектов: 3)\r\n\r\n") +
                  QStringLiteral("Связь 7 (B - A): ") + heading +
                  QStringLiteral("у объекта 'A' нет поля приемника -3 (полей: 2)\r\n\r\n"));
    EXPECT_TRUE(result.blocking);
    EXPECT_TRUE(prompt.shown().isEmpty());
}

}  // namespace

// The check reads a DBF table from its file once for all the objects on it:
// the source statement, the key test and the key warning of every object.
TEST_F(SchemaCheck, ATableIsReadOnceForAllTheObjectsOnIt)
{
    const QString u = folder.path(QStringLiteral("U"));
    const QString d = folder.path(QStringLiteral("D"));
    for (int i = 1; i <= 6; ++i) {
        const bool onU = i % 2 == 1;
        auto obj = makeObject(i <= 4 ? ObjectGroup::Brastin : ObjectGroup::Tables, onU ? u : d,
                              onU ? QStringLiteral("U") : QStringLiteral("D"), prCode, prName);
        obj->setOptions(1, true);
        obj->setOptions(3, true);
        add(obj, QStringLiteral("Объект %1").arg(i), kLocationLocal, true);
    }
    const quint64 before = platform::DbfFolderConnection::tablesLoaded();
    const QString report = TestShema();
    EXPECT_EQ(platform::DbfFolderConnection::tablesLoaded() - before, 2u) << report.toStdString();
    // Every object was checked on its rows: D's repeated code is found each time.
    EXPECT_EQ(report.count(QStringLiteral("Первичный ключ не уникален.")), 3)
        << report.toStdString();
    // A second check reads the tables again: they may have changed in between.
    TestShema();
    EXPECT_EQ(platform::DbfFolderConnection::tablesLoaded() - before, 4u);
}
