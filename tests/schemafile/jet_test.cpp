// Schema files written on Windows (Jet 3 and Jet 4 MDB): the open command reads
// them into memory, never writes them, and refuses damaged ones without
// touching the schema loaded before. Every fixture is first read back with
// mdbtools' library itself, so that a fault of the fixture writer shows there.
#include "fixture.h"
#include "jetfixture.h"

#include "platform/connection.h"
#include "platform/prompt.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/jetimport.h"
#include "schema/shemafile.h"
#include "schema/shemaload.h"
#include "schema/shemasave.h"
#include "scriptedprompt.h"

#include <QFile>
#include <QSqlQuery>

using namespace platform;
using jetwriter::Version;

namespace {

// openJet expects exactly this text, so the wording here has to match what the open command shows,
// character for character.
const QString kJetMessage = QStringLiteral(
    "Схема прочитана из файла Jet (MDB). Чтобы сохранить изменения, сохраните её командой "
    "«Сохранить схему в...».");

// Gives an empty array when the file cannot be opened, the same as for an empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A password element protected by the Windows data protection (Base64 of its blob).
QString windowsProtected()
{
    // 20 leading bytes and 170 filler bytes make 190, which Base64 turns into 256 characters. The
    // filler depends only on i, so each call returns the same text; the null test relies on that
    // when it adds this size to an expected length. Base64 has no comma, so the result stays one
    // element of the comma-separated LOCATION.
    QByteArray blob = QByteArray::fromHex("01000000d08c9ddf0115d1118c7a00c04fc297eb");
    for (int i = 0; i < 170; ++i)
        blob += char(i * 37 + 11);
    return QString::fromLatin1(blob.toBase64());
}

QString longSql()
{
    // The size is tested before each append, so the loop ends a little past 20000 characters and
    // the final cut brings it to exactly 20000, the length the import test expects for this
    // statement.
    QString sql = QStringLiteral("SELECT 'Начало' AS A");
    for (int i = 0; sql.size() < 20000; ++i)
        sql += QStringLiteral(", 'Поле №%1' AS F%1").arg(i);
    return sql.left(20000);
}

// Sets only the version; the other options keep their defaults.
jetwriter::Options optionsFor(Version version)
{
    jetwriter::Options options;
    options.version = version;
    return options;
}

// The state the source settings have in a freshly started program.
const QString kNoSourceSettings = QStringLiteral("src=||F||");

}  // namespace

// Adds to the common fixture a set of three schemas in Jet form and an open command scripted for
// Jet files. The schemas differ in header form, password and source list, so one set serves each
// test here.
class JetShemaTest : public ShemaFileTest {
protected:
    // A schema's name and the dumpShema lines expected once it has been loaded from the Jet file.
    struct Built {
        QString name;
        QStringList dump;
    };

    // Three schemas saved into one file of ours, turned into Jet tables with
    // the header forms of files written on Windows.
    QList<jetwriter::Table> buildThree(QList<Built> &built)
    {
        // Each schema is dumped from memory before it is saved, so the expected values never pass
        // through a file. The save order also fixes the ids: the third schema is the one the
        // import test reads as SHEMA_ID 3.
        const QString ours = file(QStringLiteral("ours.mdb"));
        ConnectionState &c = state::connections();
        SchemaState &s = state::schema();

        buildFixtureShema(QStringLiteral("Кадры"));  // Windows-protected password, no source list
        // The header written below carries a protected password, which loads as an empty one, so
        // the expected dump must be taken with the password cleared.
        c.strDestPassword.clear();
        QStringList dump = dumpShema();
        dump[2] = kNoSourceSettings;
        built << Built{s.strShemaName, dump};
        saveAsNew(ours);

        buildFixtureShema(QStringLiteral("бухгалтерия"));  // clear password, empty source list
        // Must agree with the header written for this schema below, which ends in "secret,1": the
        // password, then the value of nUseConvTable.
        c.strDestPassword = QStringLiteral("secret");
        s.nUseConvTable = 1;
        s.object(1).setSQL(QStringLiteral("SELECT 'Ё' AS x FROM ORG WHERE NAME <> ''"));
        s.object(2).setDescription(QString(800, QChar(0x0416)));  // a Jet 3 row past 768 bytes
        dump = dumpShema();
        dump[2] = kNoSourceSettings;
        built << Built{s.strShemaName, dump};
        saveAs(ours);

        buildFixtureShema(QStringLiteral("Зарплата"));  // the older five-element header
        // The five-element header has no place for this value, and a schema loaded from it gets 1,
        // so the expected dump needs 1 as well.
        s.nUseConvTable = 1;
        s.object(2).setSQL(longSql());
        built << Built{s.strShemaName, dumpShema()};
        saveAs(ours);

        // From here on only the tables in memory are edited; ours.mdb keeps the headers that the
        // save wrote.
        QList<jetwriter::Table> tables = jetTablesFrom(ours);
        jetwriter::Table &shema = jetTable(tables, QStringLiteral("shema"));
        const QString location = QStringLiteral("LOCATION");
        const QString name = QStringLiteral("SHEMA_NAME");
        const QString batch = QStringLiteral("SHEMA_BATCH");
        // The first four header elements, shared by the three schemas. What follows differs:
        // password and flag for the first two, the password alone for the third.
        const QString head = QStringLiteral("dest-host,Бюджет,False,operator,");
        setJetValue(shema, name, QStringLiteral("Кадры"), location,
                    head + windowsProtected() + QStringLiteral(",0"));
        // An invalid QVariant stands for null, while the second schema gets an empty text, so both
        // kinds of missing source list are covered.
        setJetValue(shema, name, QStringLiteral("Кадры"), batch, QVariant());
        setJetValue(shema, name, QStringLiteral("бухгалтерия"), location,
                    head + QStringLiteral("secret,1"));
        setJetValue(shema, name, QStringLiteral("бухгалтерия"), batch, QStringLiteral(""));
        setJetValue(shema, name, QStringLiteral("Зарплата"), location,
                    head + QStringLiteral("p@ss'word"));
        return tables;
    }

    // Adds the schema in memory to a file that already exists, where saveAsNew makes a new one. It
    // returns void because ASSERT_TRUE requires that.
    void saveAs(const QString &path)
    {
        dialog.answers = {path};
        ASSERT_TRUE(SaveShemaAs(dialog));
    }

    // Opens name of the Jet file path: the information once, the connection question No.
    bool openJet(const QString &path, const QString &name)
    {
        ScriptedPrompt prompt;
        prompt.expectAny(PromptAnswer::No);
        prompt.expect({kJetMessage, QStringLiteral("Открытие схемы"), PromptIcon::Information,
                       PromptButtons::Ok},
                      PromptAnswer::Ok);
        // Assigning the whole list drops answers left from an earlier open, so the dialog returns
        // this path first.
        dialog.answers = {path};
        chooser.choose = name;
        const bool loaded = LoadShema(dialog);
        // Checked whether or not the load succeeded: an open that never shows the Jet message
        // fails the test here.
        prompt.verifyDone();
        return loaded;
    }
};

// Two versions with three schemas each make six loads, each compared with the dump taken before
// any file was written.
TEST_F(JetShemaTest, BothVersionsLoadEachSchemaEqualToTheOneBuiltInMemory)
{
    QList<Built> built;
    const QList<jetwriter::Table> tables = buildThree(built);
    ASSERT_EQ(built.size(), 3);

    for (const Version version : {Version::Jet3, Version::Jet4}) {
        SCOPED_TRACE(version == Version::Jet3 ? "Jet 3" : "Jet 4");
        const QString path = file(version == Version::Jet3 ? QStringLiteral("old3.mdb")
                                                           : QStringLiteral("old4.mdb"));
        ASSERT_TRUE(jetwriter::writeFile(path, tables, optionsFor(version)));
        // Comes before the open command, so a badly written fixture stops the test here and is not
        // mistaken for a fault in the loader.
        ASSERT_EQ(libraryDump(path), expectedLibraryDump(tables));
        const QByteArray before = readAll(path);

        for (const Built &schema : built) {
            SCOPED_TRACE(schema.name.toStdString());
            // Without this the schema of the previous round would still be in memory, and a load
            // that changed nothing could be mistaken for a good one.
            forgetShema();
            ASSERT_TRUE(openJet(path, schema.name));
            // The list is ordered by name without regard to case, not by id: Кадры was saved first
            // but comes last, and the lower-case бухгалтерия comes before Зарплата, although its
            // first letter has the higher code.
            EXPECT_EQ(chooser.listed, (QStringList{QStringLiteral("бухгалтерия"),
                                                   QStringLiteral("Зарплата"),
                                                   QStringLiteral("Кадры")}));
            EXPECT_EQ(dumpShema(), schema.dump);
            EXPECT_FALSE(state::schema().bShemaChanged);
            // The loaded schema is tied to no file, in line with the message that sends the user
            // to Save As, though the caption still shows the Jet path.
            EXPECT_TRUE(state::schema().strShemaFile.isEmpty());
            EXPECT_EQ(form.windowCaption, shemafile::captionFor(path));
        }
        // Compares the bytes after three opens with those read before the first, which shows that
        // opening left the file as it was.
        EXPECT_EQ(readAll(path), before);
    }
}

// Queries the imported database directly, because a loaded schema or a library dump would not show
// null apart from empty text.
TEST_F(JetShemaTest, NullAndEmptyTextsAndBooleansArriveAsStored)
{
    QList<Built> built;
    const QList<jetwriter::Table> tables = buildThree(built);
    for (const Version version : {Version::Jet3, Version::Jet4}) {
        SCOPED_TRACE(version == Version::Jet3 ? "Jet 3" : "Jet 4");
        const QString path = file(QStringLiteral("null.mdb"));
        ASSERT_TRUE(jetwriter::writeFile(path, tables, optionsFor(version)));
        ASSERT_EQ(libraryDump(path), expectedLibraryDump(tables));
        // Calls the import without dialog, chooser or prompts. The connection has to stay alive as
        // long as the queries below use its database.
        const auto cnn = jetimport::importFile(path);
        QSqlQuery query(cnn->database());
        ASSERT_TRUE(query.exec(QStringLiteral(
            "SELECT SHEMA_NAME, SHEMA_BATCH IS NULL, SHEMA_BATCH, length(LOCATION) FROM shema "
            "ORDER BY SHEMA_ID")));
        QStringList rows;
        while (query.next())
            rows << QStringLiteral("%1|%2|%3|%4")
                        .arg(query.value(0).toString(), query.value(1).toString(),
                             query.value(2).toString(), query.value(3).toString());
        // The second column is the IS NULL result, since null and empty text both print as nothing
        // in the third. Lengths count characters: the first header is 34 without its password plus
        // 256 for the protected text, 290 in all; the others are 40 and 41.
        EXPECT_EQ(rows, (QStringList{
                            QStringLiteral("Кадры|1||%1")
                                .arg(QStringLiteral("dest-host,Бюджет,False,operator,,0").size() +
                                     windowsProtected().size()),
                            QStringLiteral("бухгалтерия|0||%1")
                                .arg(QStringLiteral("dest-host,Бюджет,False,operator,secret,1").size()),
                            QStringLiteral("Зарплата|0|src-host,kadry,True,,|%1")
                                .arg(QStringLiteral("dest-host,Бюджет,False,operator,p@ss'word").size())}));
        ASSERT_TRUE(query.exec(QStringLiteral(
            "SELECT IN_DIAGR, LEFT_K, typeof(LEFT_K), length(SQL), DEST_CODE FROM sobject "
            "WHERE SHEMA_ID = 3 ORDER BY OBJECT_POS")));
        QStringList objects;
        while (query.next())
            objects << QStringLiteral("%1|%2|%3|%4|%5")
                           .arg(query.value(0).toString(), query.value(1).toString(),
                                query.value(2).toString(), query.value(3).toString(),
                                query.value(4).toString());
        // True arrives as -1 and false as 0. LEFT_K stays real even for whole numbers such as 300,
        // and the codes keep their leading zeros because they are text. The 20000 is the whole of
        // longSql.
        EXPECT_EQ(objects, (QStringList{QStringLiteral("-1|1234.5|real|5|0001"),
                                        QStringLiteral("0|-15.25|real|20000|00000000000000000000"),
                                        QStringLiteral("-1|300|real|0|POST"),
                                        QStringLiteral("0|0|real|0|")}));
        // srelation and diagr keep the file's order in their ordering columns.
        ASSERT_TRUE(query.exec(QStringLiteral(
            "SELECT group_concat(SREL_NAME || '@' || SREL_POS, ',') FROM "
            "(SELECT * FROM srelation ORDER BY rowid)")));
        ASSERT_TRUE(query.next());
        // The Jet table has no SREL_POS column, so the import supplies the numbers. Three
        // relations in each of three schemas give 1 to 9, counted through the whole table without
        // starting again at each schema.
        EXPECT_EQ(query.value(0).toString(),
                  QStringLiteral("ORG-ORG_1@1,ORG_1-ORG_2@2,ORG_2-ORG@3,ORG-ORG_1@4,ORG_1-ORG_2@5,"
                                 "ORG_2-ORG@6,ORG-ORG_1@7,ORG_1-ORG_2@8,ORG_2-ORG@9"));
    }
}

TEST_F(JetShemaTest, WindowsProtectedPasswordIsUnknownAndClearOneIsUsed)
{
    QList<Built> built;
    const QList<jetwriter::Table> tables = buildThree(built);
    const QString path = file(QStringLiteral("passwords.mdb"));
    ASSERT_TRUE(jetwriter::writeFile(path, tables, optionsFor(Version::Jet3)));
    ASSERT_EQ(libraryDump(path), expectedLibraryDump(tables));
    // Expected password and nUseConvTable for each header form: protected with 0, clear with 1,
    // and the five-element form, whose missing last element counts as 1.
    const struct {
        const char *name;
        const char *password;
        qint16 useConvTable;
    } cases[] = {
        {"Кадры", "", 0},
        {"бухгалтерия", "secret", 1},
        {"Зарплата", "p@ss'word", 1},
    };
    for (const auto &item : cases) {
        forgetShema();
        ASSERT_TRUE(openJet(path, QString::fromUtf8(item.name)));
        EXPECT_EQ(state::connections().strDestPassword, QString::fromUtf8(item.password))
            << item.name;
        EXPECT_EQ(state::schema().nUseConvTable, item.useConvTable) << item.name;
    }
}
