// Saving and loading schemas: round trip of every member, several schemas per
// file, names, legacy headers, failures that must keep what is stored.
#include "fixture.h"

#include "platform/connection.h"
#include "platform/prompt.h"
#include "platform/secrets.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/shemaload.h"
#include "schema/shemasave.h"
#include "scriptedprompt.h"
#include "testutil.h"

#include <QFile>

#include <sys/stat.h>

using namespace platform;

namespace {

// Opens a separate raw connection for the count, so the result is what the file holds and not what
// the schema in memory says. The table name is pasted into the SQL, as identifiers cannot be
// bound.
int rowCount(const QString &path, const QString &table)
{
    auto cnn = openRaw(path);
    auto rs = cnn->openRecordset(QStringLiteral("SELECT count(*) FROM ") + table);
    return rs->value(0).toInt();
}

// Builds the question expected before a stored schema is replaced. The name is spelled as in the
// schema being saved: saving СХЕМА over a stored Схема asks about СХЕМА.
PromptRequest replaceQuestion(const QString &name, const QString &path)
{
    return {QStringLiteral("Схема конвертирования '") + name +
                QStringLiteral("' уже сохранена в файле ") + path + QStringLiteral("\nЗаменить?"),
            QString(), PromptIcon::Question, PromptButtons::YesNo};
}

}  // namespace

// Dumps the schema before saving, checks the raw columns in the file, then drops the schema from
// memory, loads it and compares the dumps. The raw checks are needed because a value written and
// read with the same mistake would still survive the round trip.
TEST_F(SchemaFileTest, RoundTripKeepsEveryMember)
{
    buildFixtureSchema(QStringLiteral("Схема 'Кадры'"));
    const QStringList saved = dumpSchema();
    const QString path = file(QStringLiteral("schemas.mdb"));

    saveAsNew(path);
    EXPECT_EQ(dialog.filter, QStringLiteral("Файл MDB|*.mdb"));
    EXPECT_EQ(state::schema().strShemaFile, path);
    EXPECT_FALSE(state::schema().bShemaChanged);
    EXPECT_EQ(form.windowCaption, QStringLiteral("Ворсент 1.06 [") + path + QLatin1Char(']'));

    // How the file holds it: booleans -1/0, text as text, passwords protected.
    {
        auto cnn = openRaw(path);
        // Rows come in OBJECT_POS order, so the first has its diagram flag set and the row after
        // moveNext has it clear. The typeof columns show the storage class SQLite really used:
        // OPTIONS and SQL look like numbers and would lose their leading zero or their type if
        // stored as integers.
        auto rs = cnn->openRecordset(QStringLiteral(
            "SELECT IN_DIAGR, typeof(OPTIONS), OPTIONS, typeof(SQL), SQL, typeof(OBJECT_DESCR), "
            "typeof(DEST_CODE) FROM sobject ORDER BY OBJECT_POS"));
        EXPECT_EQ(rs->value(0).toInt(), -1);
        EXPECT_EQ(rs->value(1).toString(), QStringLiteral("text"));
        EXPECT_EQ(rs->value(2).toString(), QStringLiteral("01000000000000000000"));
        EXPECT_EQ(rs->value(3).toString(), QStringLiteral("text"));
        EXPECT_EQ(rs->value(4).toString(), QStringLiteral("12345"));
        EXPECT_EQ(rs->value(5).toString(), QStringLiteral("text"));  // "" is not Null
        EXPECT_EQ(rs->value(6).toString(), QStringLiteral("text"));
        rs->moveNext();
        EXPECT_EQ(rs->value(0).toInt(), 0);
        rs = cnn->openRecordset(QStringLiteral("SELECT VISIBLE FROM ofields ORDER BY DEST_FINDEX"));
        EXPECT_EQ(rs->value(0).toInt(), -1);
        // SF_DATATYPE is left Null in all sfields rows, so the count of filled ones must be zero.
        rs = cnn->openRecordset(QStringLiteral(
            "SELECT count(*) FROM sfields WHERE SF_DATATYPE IS NOT NULL"));
        EXPECT_EQ(rs->value(0).toInt(), 0);
        // A comparison yields 1 or 0 in SQLite, so the sum counts the matching rows. Count and sum
        // both being 3 means that no diagr row has another name.
        rs = cnn->openRecordset(QStringLiteral(
            "SELECT count(*), sum(DGR_RNAME = 'test') FROM diagr"));
        EXPECT_EQ(rs->value(0).toInt(), 3);
        EXPECT_EQ(rs->value(1).toInt(), 3);
        rs = cnn->openRecordset(QStringLiteral("SELECT LOCATION, SHEMA_BATCH FROM shema"));
        const QString location = rs->value(0).toString();
        // The list is server, base, Windows login flag, user, password and a closing number. The
        // test checks the text around the password and that the clear password is absent, because
        // the protected form differs from one save to the next.
        EXPECT_TRUE(location.startsWith(QStringLiteral("dest-host,Бюджет,False,operator,")));
        EXPECT_FALSE(location.contains(QStringLiteral("p@ss")));
        EXPECT_TRUE(location.endsWith(QStringLiteral(",0")));
        EXPECT_EQ(rs->value(1).toString(), QStringLiteral("src-host,kadry,True,,"));
    }

    // The schema in memory has to go first, otherwise the dump after loading could match without
    // anything having been read.
    forgetSchema();
    ASSERT_TRUE(open(path, QStringLiteral("Схема 'Кадры'")));
    EXPECT_EQ(dumpSchema(), saved);
    EXPECT_EQ(state::schema().strShemaFile, path);
    EXPECT_FALSE(state::schema().bShemaChanged);
    EXPECT_EQ(form.windowCaption, QStringLiteral("Ворсент 1.06 [") + path + QLatin1Char(']'));
    EXPECT_EQ(form.shemaList, QStringList{QStringLiteral("Схема 'Кадры'=1")});
    EXPECT_EQ(form.shemaListText, QStringLiteral("Схема 'Кадры'"));
    // The three "Local" objects have rows; the external one has none.
    EXPECT_EQ(describeRows(state::schema().objectList()),
              (QStringList{QStringLiteral("Таблица|-3|4"),
                           QStringLiteral("Проводки 'главные'|99|2"),
                           QStringLiteral("Отделы|5|1")}));
    EXPECT_EQ(hooks.infoCount, 1);
    EXPECT_TRUE(form.calls.contains(QStringLiteral("ShowStatusProgress(Загрузка схемы,4)")));
    // For a list, endsWith looks at the last entry alone, so sorting must be the final call made
    // to the form.
    EXPECT_TRUE(form.calls.endsWith(QStringLiteral("SortByProirity")));
    EXPECT_TRUE(form.calls.contains(QStringLiteral("DrawMenu(6)")));
}

// Stores two schemas in one file, saves the second again and removes the first. Row counts after
// each step show that rows of one schema are neither doubled nor taken along with the other.
TEST_F(SchemaFileTest, SeveralSchemasInOneFile)
{
    const QString path = file(QStringLiteral("two.mdb"));
    buildFixtureSchema(QStringLiteral("Первая"));
    saveAsNew(path);
    buildFixtureSchema(QStringLiteral("Вторая"));  // a new schema: Save As adds it without a question
    // Makes the second schema differ from the first by more than its name, so the dump at the end
    // shows whose objects were loaded.
    state::schema().IObjects[1]->setObjectName(QStringLiteral("Другое имя"));
    saveAsNew(path);
    const QStringList second = dumpSchema();
    // The ofields rows that one schema contributes. It is worked out while the second schema is
    // still in memory, since the object is gone after forgetSchema.
    const int fieldRows = 4 + state::schema().object(2).PropertyCount();
    EXPECT_EQ(rowCount(path, QStringLiteral("shema")), 2);
    EXPECT_EQ(rowCount(path, QStringLiteral("sobject")), 8);

    // Saving the loaded schema again leaves one copy, with new object identifiers.
    auto maxObjectId = [&] {
        // The highest identifier tells rewritten rows from untouched ones. The row counts would be
        // the same in both cases.
        auto rs = openRaw(path)->openRecordset(QStringLiteral("SELECT max(OBJECT_ID) FROM sobject"));
        return rs->value(0).toInt();
    };
    const int before = maxObjectId();
    {
        ScriptedPrompt prompt;  // no question: the schema was saved here
        ASSERT_TRUE(SaveShema());
    }
    EXPECT_EQ(rowCount(path, QStringLiteral("shema")), 2);
    EXPECT_EQ(rowCount(path, QStringLiteral("sobject")), 8);
    EXPECT_EQ(rowCount(path, QStringLiteral("diagr")), 6);
    EXPECT_GT(maxObjectId(), before);

    // Deleting the first schema leaves the second whole.
    const qint32 firstId = shemaIdIn(path, QStringLiteral("Первая"));
    // Zero stands for a name that is not in the file, and removing by it would prove nothing.
    ASSERT_NE(firstId, 0);
    ASSERT_TRUE(RemoveShema(firstId, true));
    // What must remain is exactly one schema's share: sobject falls from 8 rows to 4 and diagr
    // from 6 to 3.
    const struct {
        const char *table;
        int rows;
    } remaining[] = {{"shema", 1}, {"sobject", 4}, {"osource", 5}, {"ofields", fieldRows},
                     {"srelation", 3}, {"sfields", 10}, {"diagr", 3}};
    for (const auto &item : remaining)
        EXPECT_EQ(rowCount(path, QString::fromLatin1(item.table)), item.rows) << item.table;
    forgetSchema();
    ASSERT_TRUE(open(path, QStringLiteral("Вторая")));
    EXPECT_EQ(dumpSchema(), second);
}

// After Save As to another file the schema list shows that file's schemas, so
// a schema picked there is the one the file holds.
TEST_F(SchemaFileTest, SaveAsRefillsTheSchemaListFromTheNewFile)
{
    const QString first = file(QStringLiteral("first.mdb"));
    const QString other = file(QStringLiteral("other.mdb"));
    buildFixtureSchema(QStringLiteral("Только в первом"));
    saveAsNew(first);
    buildFixtureSchema(QStringLiteral("Другая"));
    saveAsNew(other);
    buildFixtureSchema(QStringLiteral("Схема"));
    saveAsNew(first);
    // Entries are sorted by name and not by identifier: Схема has number 2 but stands before
    // number 1.
    ASSERT_EQ(form.shemaList, QStringList({"Схема=2", "Только в первом=1"}));

    // The schema in memory stays the same and just the target file changes. The list must drop
    // "Только в первом" and take its identifiers from the other file, so the expected numbers are
    // looked up there.
    saveAsNew(other);
    EXPECT_EQ(form.shemaList,
              QStringList({QStringLiteral("Другая=%1").arg(shemaIdIn(other, "Другая")),
                           QStringLiteral("Схема=%1").arg(shemaIdIn(other, "Схема"))}));
    EXPECT_EQ(form.shemaListText, QStringLiteral("Схема"));
}

// Goes through Save and Save As against a name that is already stored, answering No and then Yes,
// and ends with names that hold apostrophes. The steps build on each other, as the file and the
// current path carry over.
TEST_F(SchemaFileTest, NamesMatchWithoutCaseAndMayHoldApostrophes)
{
    const QString path = file(QStringLiteral("names.mdb"));
    buildFixtureSchema(QStringLiteral("Схема"));
    saveAsNew(path);
    // Snapshot of the whole file, to show after the answer No that nothing in it was touched.
    const QStringList stored = dumpFile(path);

    // A new schema named like the stored one: Save asks before replacing it.
    buildFixtureSchema(QStringLiteral("СХЕМА"));
    // Setting the path by hand makes Save write straight to this file, although the new schema was
    // never saved there. That is the case in which it has to ask.
    state::schema().strShemaFile = path;
    // A changed query marks the new content, so the check after Yes can tell a real replacement
    // from a kept old row.
    state::schema().IObjects[1]->setSQL(QStringLiteral("SELECT 2"));
    {
        ScriptedPrompt prompt;
        prompt.expect(replaceQuestion(QStringLiteral("СХЕМА"), path), PromptAnswer::No);
        EXPECT_FALSE(SaveShema());
        prompt.verifyDone();
    }
    EXPECT_EQ(dumpFile(path), stored);
    EXPECT_TRUE(state::schema().bShemaChanged);
    {
        ScriptedPrompt prompt;
        prompt.expect(replaceQuestion(QStringLiteral("СХЕМА"), path), PromptAnswer::Yes);
        EXPECT_TRUE(SaveShema());
        prompt.verifyDone();
    }
    EXPECT_EQ(rowCount(path, QStringLiteral("shema")), 1);
    EXPECT_EQ(shemaIdIn(path, QStringLiteral("Схема")), 1);  // the header keeps the stored name
    {
        auto rs = openRaw(path)->openRecordset(
            QStringLiteral("SELECT SQL FROM sobject WHERE OBJECT_POS = 1"));
        EXPECT_EQ(rs->value(0).toString(), QStringLiteral("SELECT 2"));
    }

    // Save As into a file that holds the name always asks; No changes nothing.
    const QString other = file(QStringLiteral("other.mdb"));
    // Moves the current file to the other path, so that the Save As below goes back to a file
    // which is not the current one.
    saveAsNew(other);
    const QStringList before = dumpFile(path);
    {
        ScriptedPrompt prompt;
        prompt.expect(replaceQuestion(QStringLiteral("СХЕМА"), path), PromptAnswer::No);
        dialog.answers = {path};
        EXPECT_FALSE(SaveShemaAs(dialog));
        prompt.verifyDone();
    }
    EXPECT_EQ(dumpFile(path), before);
    // A refused Save As must also leave the current path and the caption alone, or the next Save
    // would go to the wrong file.
    EXPECT_EQ(state::schema().strShemaFile, other);
    EXPECT_EQ(form.windowCaption, QStringLiteral("Ворсент 1.06 [") + other + QLatin1Char(']'));

    // Apostrophes in schema names are found like any other.
    buildFixtureSchema(QStringLiteral("О'Нил"));
    saveAsNew(path);
    EXPECT_NE(shemaIdIn(path, QStringLiteral("О'Нил")), 0);
    // The object name gets an apostrophe as well, so the quoting of object rows is tested along
    // with that of the header.
    state::schema().IObjects[2]->setObjectName(QStringLiteral("a'b"));
    {
        ScriptedPrompt prompt;
        ASSERT_TRUE(SaveShema());
    }
    forgetSchema();
    ASSERT_TRUE(open(path, QStringLiteral("О'Нил")));
    EXPECT_EQ(state::schema().object(2).ObjectName(), QStringLiteral("a'b"));
}

// Nulls in texts and in the columns that may lack a value; a Null in a
// required number refuses the schema (failures_test).
TEST_F(SchemaFileTest, NullsInTheFileReadAsEmptyValues)
{
    const QString path = file(QStringLiteral("nulls.mdb"));
    buildFixtureSchema(QStringLiteral("Схема"));
    saveAsNew(path);
    auto cnn = openRaw(path);
    // The sobject statement touches the first object alone, while the other three clear the
    // columns in all rows of their tables.
    for (const char *sql : {
             "UPDATE sobject SET DEST_ITEM = NULL, DEST_LINK = NULL, DEST_CODE = NULL, SQL = NULL, "
             "OBJECT_DESCR = NULL, OBJECT_GROUP = NULL, IN_DIAGR = NULL, LEFT_K = NULL, "
             "TOP_K = NULL, OPTIONS = NULL WHERE OBJECT_POS = 1",
             "UPDATE ofields SET SOURCE_TNAME = NULL, SOURCE_FNAME = NULL, "
             "CODE = NULL, LINK = NULL, VISIBLE = NULL, DEST_FTYPE = NULL",
             "UPDATE osource SET SOURCE_DESCR = NULL, SOURCE_ALIAS = NULL",
             "UPDATE shema SET SHEMA_BATCH = NULL"})
        cnn->execute(QString::fromLatin1(sql));
    // Closes the raw connection before the schema is loaded from the file and saved to it again.
    cnn.reset();
    forgetSchema();
    ASSERT_TRUE(open(path, QStringLiteral("Схема")));
    const cIObject &object = state::schema().object(1);
    EXPECT_TRUE(object.SQL().isEmpty());
    EXPECT_EQ(object.DestProperty(pcDestLink).toInt(), 0);
    EXPECT_FALSE(object.InDiagramma());
    EXPECT_EQ(object.Left(), 0.0f);
    EXPECT_TRUE(object.OptionsStr().isEmpty());
    // Null columns do not make a field row disappear: the object still has its four properties.
    EXPECT_EQ(object.PropertyCount(), 4);
    EXPECT_TRUE(object.ObjectProperty(1, pcCode).toString().isEmpty());
    EXPECT_FALSE(object.ObjectProperty(1, pcVisible).toBool());
    EXPECT_TRUE(object.TableProperty(2, pcSourceAlias).toString().isEmpty());
    // With SHEMA_BATCH Null the source list is empty, and an empty list clears the source
    // settings.
    EXPECT_TRUE(state::connections().strSrcServer.isEmpty());
    // Saved again, the empty values are stored as empty text, not Null.
    {
        ScriptedPrompt prompt;
        ASSERT_TRUE(SaveShema());
    }
    auto rs = openRaw(path)->openRecordset(QStringLiteral(
        "SELECT typeof(SQL), typeof(OPTIONS), IN_DIAGR FROM sobject WHERE OBJECT_POS = 1"));
    EXPECT_EQ(rs->value(0).toString(), QStringLiteral("text"));
    EXPECT_EQ(rs->value(1).toString(), QStringLiteral("text"));
    EXPECT_EQ(rs->value(2).toInt(), 0);
}

// Checks both sides of the limit. A path of 67 characters is shown whole, and one of 68 becomes
// three dots and its last 67, which drops just the leading slash.
TEST(SchemaCaption, LongPathsShowTheirLast67Characters)
{
    const struct {
        int length;
        bool shortened;
    } cases[] = {{10, false}, {67, false}, {68, true}, {80, true}};
    for (const auto &item : cases) {
        // One slash and length - 1 letters give a path of exactly the wanted length.
        const QString path = QStringLiteral("/") + QString(item.length - 1, QLatin1Char('x'));
        const QString shown = item.shortened ? QStringLiteral("...") + path.right(67) : path;
        EXPECT_EQ(shemafile::captionFor(path),
                  QStringLiteral("Ворсент 1.06 [") + shown + QLatin1Char(']')) << item.length;
    }
}

// A file made by Save As gets the mode every new file of the user gets: 0666
// less the umask, not the private mode of a temporary file.
TEST_F(SchemaFileTest, SaveAsIntoANewFileGivesItTheUsersFileMode)
{
    const struct {
        mode_t umask;
        QFileDevice::Permissions expected;
    } cases[] = {
        {0022, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                   | QFileDevice::ReadOther},
        {0027, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup},
        {0002, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                   | QFileDevice::WriteGroup | QFileDevice::ReadOther},
    };
    // The umask belongs to the whole process, so the old value is kept here and put back after the
    // loop. Calling umask is also the way to read it, and the value passed here is replaced at
    // once by the first case.
    const mode_t before = ::umask(0022);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.umask);
        ::umask(c.umask);
        buildFixtureSchema(QStringLiteral("Режим"));
        // The mask is printed in octal, giving mode22.mdb, mode27.mdb and mode2.mdb. Each case
        // needs a path of its own, because the umask acts when a file is created.
        const QString path = file(QStringLiteral("mode%1.mdb").arg(c.umask, 0, 8));
        saveAsNew(path);
        const QFileDevice::Permissions all = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                             | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                             | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                             | QFileDevice::ReadOther | QFileDevice::WriteOther
                                             | QFileDevice::ExeOther;
        // QFile::permissions also reports what the current user may do. The mask removes those
        // bits and leaves the nine for owner, group and others: 0666 less 0027 is 0640.
        EXPECT_EQ(QFile::permissions(path) & all, c.expected);
    }
    ::umask(before);
}
