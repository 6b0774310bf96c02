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
        if (location == kLocationLocal) {
            const int position = form.list.rowCount() + 1;
            form.list.insertRow(position, QStringLiteral("Link%1").arg(index), name, 0,
                                QStringLiteral("0"), index);
            form.list.setRowChecked(position, ticked);
        }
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
    form.list.removeRow(3);
    form.list.insertRow(1, QStringLiteral("Link4"), QStringLiteral("Штат"), 0,
                        QStringLiteral("0"), 4);
    form.list.setRowChecked(1, true);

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

    // A NAME warning is listed but brings no "Ошибка" into the report.
    form.list.setRowChecked(1, true);
    const QString report = TestShema();
    EXPECT_EQ(report, QStringLiteral("Виды оплат:  Предупреждение в сопоставлении полей! "
                                     "Не указано поле [NAME].\r\n\r\n"));
    EXPECT_FALSE(report.contains(QStringLiteral("Ошибка")));
    EXPECT_FALSE(CheckShema().blocking);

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
    add(makeObject(ObjectGroup::Brastin, d, QStringLiteral("D"), prCode, prName),
        QString(100, QChar(0x416)), kLocationLocal, true);

    const ShemaCheckResult result = CheckShema();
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

// A ticked row whose object cannot be checked (here: it is missing) is a
// blocking entry under the row's name; the objects after it are checked.
TEST_F(SchemaCheck, ObjectThatCannotBeCheckedIsABlockingEntry)
{
    const QString u = folder.path(QStringLiteral("U"));
    add(makeObject(ObjectGroup::Staff, u, QStringLiteral("U"), prNone, prNone),
        QStringLiteral("A"), kLocationLocal, true);
    add(makeObject(ObjectGroup::Staff, u, QStringLiteral("U"), prNone, prNone),
        QStringLiteral("B"), kLocationLocal, true);
    state::schema().IObjects[1].reset();
    const ShemaCheckResult result = CheckShema();
    EXPECT_EQ(result.report, QStringLiteral("A:  Ошибка: проверка объекта не выполнена. "
                                            "Subscript out of range\r\n\r\n"
                                            "B:  Успешно \r\n\r\n"));
    EXPECT_TRUE(result.blocking);
}

// The run is refused by what the checks found, not by the words of the report.
TEST_F(SchemaCheck, OnlyErrorsOfTheChecksBlockTheRun)
{
    const QString u = folder.path(QStringLiteral("U"));
    // A name holding "Ошибка" whose checks pass.
    add(makeObject(ObjectGroup::Brastin, u, QStringLiteral("U"), prCode, prName),
        QStringLiteral("Ошибка ввода"), kLocationLocal, true);
    ShemaCheckResult result = CheckShema();
    EXPECT_EQ(result.report, QStringLiteral("Ошибка ввода:  Успешно \r\n\r\n"));
    EXPECT_FALSE(result.blocking);

    // A provider text holding "Ошибка" inside the key warning of a dictionary.
    cIObject &dictionary = state::schema().object(1);
    dictionary.fieldRef(1).SOURCE_FNAME = QStringLiteral("Ошибка");
    dictionary.setOptions(1, true);
    dictionary.setOptions(3, true);
    result = CheckShema();
    EXPECT_TRUE(result.report.startsWith(
        QStringLiteral("Ошибка ввода:  Предупреждение при проверке первичного ключа! ")))
        << result.report.toStdString();
    EXPECT_TRUE(result.report.mid(20).contains(QStringLiteral("Ошибка")));
    EXPECT_FALSE(result.blocking);

    // The key check of any other kind is an error.
    form.list.setRowChecked(1, false);
    auto postings = makeObject(ObjectGroup::Postings, folder.path(QStringLiteral("D")),
                               QStringLiteral("D"), prCode, prNone);
    postings->setOptions(1, true);
    postings->setOptions(3, true);
    add(postings, QStringLiteral("Проводки"), kLocationLocal, true);
    result = CheckShema();
    EXPECT_EQ(result.report, QStringLiteral("Проводки:  Ошибка при проверке первичного ключа! "
                                            "Первичный ключ не уникален.\r\n\r\n"));
    EXPECT_TRUE(result.blocking);
}

}  // namespace
