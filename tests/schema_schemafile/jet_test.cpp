// Schema files written on Windows (Jet 3 and Jet 4 MDB): the open command reads
// them into memory, never writes them, and refuses damaged ones without
// touching the schema loaded before. Every fixture is first read back with
// mdbtools' library itself, so that a fault of the fixture writer shows there.
#include "fixture.h"
#include "jetfixture.h"
#include "jetsample.h"

#include "platform/apperror.h"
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
#include <QTemporaryDir>

using namespace platform;
using jetwriter::Version;

namespace {

const QString kJetMessage = QStringLiteral(
    "Схема прочитана из файла Jet (MDB). Чтобы сохранить изменения, сохраните её командой "
    "«Сохранить схему в...».");

// Used to compare a file before and after an operation byte by byte. A file that can't be opened
// gives an empty array.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A password element protected by the Windows data protection (Base64 of its blob).
QString windowsProtected()
{
    // The prefix is 20 bytes and the loop adds 170 computed ones, so the blob is the same in each
    // run. Its 190 bytes make 256 Base64 characters, none of them a comma, which lets the text
    // stand as one element of the comma-separated LOCATION.
    QByteArray blob = QByteArray::fromHex("01000000d08c9ddf0115d1118c7a00c04fc297eb");
    for (int i = 0; i < 170; ++i)
        blob += char(i * 37 + 11);
    return QString::fromLatin1(blob.toBase64());
}

QString longSql()
{
    // Both %1 marks take the same number. The loop runs until the text reaches 20000 characters
    // and left() trims it to exactly that, perhaps in the middle of a column; this does no harm,
    // as the text is stored and compared here, not executed. The import test checks the length
    // 20000.
    QString sql = QStringLiteral("SELECT 'Начало' AS A");
    for (int i = 0; sql.size() < 20000; ++i)
        sql += QStringLiteral(", 'Поле №%1' AS F%1").arg(i);
    return sql.left(20000);
}

jetwriter::Options optionsFor(Version version)
{
    jetwriter::Options options;
    options.version = version;
    return options;
}

// The state the source settings have in a freshly started program.
const QString kNoSourceSettings = QStringLiteral("src=||F||");

}  // namespace

// buildThree saves schemas through the program's own Save As and converts the result into Jet
// tables, so the expected state comes from dumps taken in memory and not from a second
// hand-written copy. openJet then loads one of them through the normal command with its prompts
// scripted.
class JetSchemaTest : public SchemaFileTest {
protected:
    // The dump is what dumpSchema must return after the schema was loaded from the Jet file, not
    // always what was in memory when it was saved: values the Jet header can't give back are
    // adjusted first.
    struct Built {
        QString name;
        QStringList dump;
    };

    // Three schemas saved into one file of ours, turned into Jet tables with
    // the header forms of files written on Windows.
    QList<jetwriter::Table> buildThree(QList<Built> &built)
    {
        const QString ours = file(QStringLiteral("ours.mdb"));
        ConnectionState &c = state::connections();
        SchemaState &s = state::schema();

        buildFixtureSchema(QStringLiteral("Кадры"));  // Windows-protected password, no source list
        // The header written below holds a Windows-protected password, which the load can't turn
        // into text, so the expected password is empty.
        c.strDestPassword.clear();
        QStringList dump = dumpSchema();
        // Entry 2 of the dump holds the source settings. SHEMA_BATCH becomes NULL for this schema,
        // so loading sets none of them and the line must be the one of a fresh start.
        dump[2] = kNoSourceSettings;
        built << Built{s.strShemaName, dump};
        saveAsNew(ours);

        buildFixtureSchema(QStringLiteral("бухгалтерия"));  // clear password, empty source list
        c.strDestPassword = QStringLiteral("secret");
        s.nUseConvTable = 1;
        s.object(1).setSQL(QStringLiteral("SELECT 'Ё' AS x FROM ORG WHERE NAME <> ''"));
        s.object(2).setDescription(QString(800, QChar(0x0416)));  // a Jet 3 row past 768 bytes
        dump = dumpSchema();
        dump[2] = kNoSourceSettings;
        built << Built{s.strShemaName, dump};
        // Saving to the same path adds a schema to the file and keeps the earlier one. The order
        // of the three saves matters: "Зарплата" comes third and gets SHEMA_ID 3, which a query in
        // a later test names directly.
        saveAs(ours);

        buildFixtureSchema(QStringLiteral("Зарплата"));  // the older five-element header
        s.nUseConvTable = 1;
        s.object(2).setSQL(longSql());
        built << Built{s.strShemaName, dumpSchema()};
        saveAs(ours);

        // From here on the changes are made to the tables in memory; ours.mdb keeps the header
        // forms the program wrote itself.
        QList<jetwriter::Table> tables = jetTablesFrom(ours);
        jetwriter::Table &shema = jetTable(tables, QStringLiteral("shema"));
        const QString location = QStringLiteral("LOCATION");
        const QString name = QStringLiteral("SHEMA_NAME");
        const QString batch = QStringLiteral("SHEMA_BATCH");
        // The first four elements of LOCATION. The password follows as the fifth, and the sixth,
        // where present, is the value of nUseConvTable. "Зарплата" has no sixth element, and its
        // dump expects 1 in that case.
        const QString head = QStringLiteral("dest-host,Бюджет,False,operator,");
        setJetValue(shema, name, QStringLiteral("Кадры"), location,
                    head + windowsProtected() + QStringLiteral(",0"));
        // An invalid QVariant is stored as NULL, while the empty string set for "бухгалтерия"
        // below stays an empty string. The two are kept apart so that the import can be checked
        // for both; "Зарплата" keeps the source list that was saved.
        setJetValue(shema, name, QStringLiteral("Кадры"), batch, QVariant());
        setJetValue(shema, name, QStringLiteral("бухгалтерия"), location,
                    head + QStringLiteral("secret,1"));
        setJetValue(shema, name, QStringLiteral("бухгалтерия"), batch, QStringLiteral(""));
        setJetValue(shema, name, QStringLiteral("Зарплата"), location,
                    head + QStringLiteral("p@ss'word"));
        return tables;
    }

    // ASSERT_TRUE needs a function returning void and leaves this helper alone: after a failed
    // save the calling test still goes on with its next line.
    void saveAs(const QString &path)
    {
        dialog.answers = {path};
        ASSERT_TRUE(SaveShemaAs(dialog));
    }

    // Opens name of the Jet file path: the information once, the connection question No.
    bool openJet(const QString &path, const QString &name)
    {
        // Two prompts are scripted for one load: the connection question, then the information
        // about the Jet file. verifyDone runs before the result is returned, so a prompt that did
        // not come is reported even where the caller only looks at the result.
        ScriptedPrompt prompt;
        prompt.expectAny(PromptAnswer::No);
        prompt.expect({kJetMessage, QStringLiteral("Открытие схемы"), PromptIcon::Information,
                       PromptButtons::Ok},
                      PromptAnswer::Ok);
        dialog.answers = {path};
        chooser.choose = name;
        const bool loaded = LoadShema(dialog);
        prompt.verifyDone();
        return loaded;
    }
};

TEST_F(JetSchemaTest, BothVersionsLoadEachSchemaEqualToTheOneBuiltInMemory)
{
    QList<Built> built;
    const QList<jetwriter::Table> tables = buildThree(built);
    ASSERT_EQ(built.size(), 3);

    for (const Version version : {Version::Jet3, Version::Jet4}) {
        SCOPED_TRACE(version == Version::Jet3 ? "Jet 3" : "Jet 4");
        const QString path = file(version == Version::Jet3 ? QStringLiteral("old3.mdb")
                                                           : QStringLiteral("old4.mdb"));
        ASSERT_TRUE(jetwriter::writeFile(path, tables, optionsFor(version)));
        ASSERT_EQ(libraryDump(path), expectedLibraryDump(tables));
        const QByteArray before = readAll(path);

        for (const Built &schema : built) {
            SCOPED_TRACE(schema.name.toStdString());
            // Without this the schema loaded in the previous round would still be in memory, and a
            // load that skipped a member could pass on its old value.
            forgetSchema();
            ASSERT_TRUE(openJet(path, schema.name));
            // The chooser must get the names in Russian order without regard to case, not in the
            // order they were saved (Кадры, бухгалтерия, Зарплата). By code points the lower-case
            // "бухгалтерия" would come last.
            EXPECT_EQ(chooser.listed, (QStringList{QStringLiteral("бухгалтерия"),
                                                   QStringLiteral("Зарплата"),
                                                   QStringLiteral("Кадры")}));
            EXPECT_EQ(dumpSchema(), schema.dump);
            EXPECT_FALSE(state::schema().bShemaChanged);
            EXPECT_TRUE(state::schema().strShemaFile.isEmpty());
            // The caption names the Jet file although strShemaFile is empty: the user sees where
            // the schema came from, but there is no file that Save could write to.
            EXPECT_EQ(form.windowCaption, shemafile::captionFor(path));
        }
        EXPECT_EQ(readAll(path), before);
    }
}

TEST_F(JetSchemaTest, NullAndEmptyTextsAndBooleansArriveAsStored)
{
    QList<Built> built;
    const QList<jetwriter::Table> tables = buildThree(built);
    for (const Version version : {Version::Jet3, Version::Jet4}) {
        SCOPED_TRACE(version == Version::Jet3 ? "Jet 3" : "Jet 4");
        const QString path = file(QStringLiteral("null.mdb"));
        ASSERT_TRUE(jetwriter::writeFile(path, tables, optionsFor(version)));
        ASSERT_EQ(libraryDump(path), expectedLibraryDump(tables));
        // Calls the import directly, without the open command, its chooser or its prompts, and
        // queries the imported tables. The connection has to stay alive while the query is in use.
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
        // The second field is 1 for NULL and 0 for an empty text, which look alike in the third.
        // The last is the length of LOCATION in characters: the common head has 32, so
        // "бухгалтерия" has 32 + 8 = 40 and "Зарплата" 32 + 9 = 41, while "Кадры" has 32 + 256 + 2
        // = 290.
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
        // Jet's True arrives as -1 and False as 0. LEFT_K must be stored as real even for whole
        // numbers such as 300 and 0. The 20000 in the second row is the text of longSql, which
        // shows that a long text is read to its end.
        QStringList objects;
        while (query.next())
            objects << QStringLiteral("%1|%2|%3|%4|%5")
                           .arg(query.value(0).toString(), query.value(1).toString(),
                                query.value(2).toString(), query.value(3).toString(),
                                query.value(4).toString());
        EXPECT_EQ(objects, (QStringList{QStringLiteral("-1|1234.5|real|5|0001"),
                                        QStringLiteral("0|-15.25|real|20000|00000000000000000000"),
                                        QStringLiteral("-1|300|real|0|POST"),
                                        QStringLiteral("0|0|real|0|")}));
        // srelation and diagr keep the file's order in their ordering columns.
        ASSERT_TRUE(query.exec(QStringLiteral(
            "SELECT group_concat(SREL_NAME || '@' || SREL_POS, ',') FROM "
            "(SELECT * FROM srelation ORDER BY rowid)")));
        // The inner query fixes the order in which group_concat joins the rows. Each schema has
        // three relations, and the positions run on from 1 to 9 over the whole table instead of
        // starting again at 1 for each schema.
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toString(),
                  QStringLiteral("ORG-ORG_1@1,ORG_1-ORG_2@2,ORG_2-ORG@3,ORG-ORG_1@4,ORG_1-ORG_2@5,"
                                 "ORG_2-ORG@6,ORG-ORG_1@7,ORG_1-ORG_2@8,ORG_2-ORG@9"));
    }
}

TEST_F(JetSchemaTest, WindowsProtectedPasswordIsUnknownAndClearOneIsUsed)
{
    QList<Built> built;
    const QList<jetwriter::Table> tables = buildThree(built);
    const QString path = file(QStringLiteral("passwords.mdb"));
    ASSERT_TRUE(jetwriter::writeFile(path, tables, optionsFor(Version::Jet3)));
    ASSERT_EQ(libraryDump(path), expectedLibraryDump(tables));
    // The three header forms side by side: protected password with 0, clear password with 1, and
    // the five-element header, where the absent last value must be taken as 1. Names and passwords
    // are UTF-8 literals, hence fromUtf8 below.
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
        forgetSchema();
        ASSERT_TRUE(openJet(path, QString::fromUtf8(item.name)));
        EXPECT_EQ(state::connections().strDestPassword, QString::fromUtf8(item.password))
            << item.name;
        EXPECT_EQ(state::schema().nUseConvTable, item.useConvTable) << item.name;
    }
}

TEST_F(JetSchemaTest, SaveAsWritesAFileOfOursThatLoadsBackEqual)
{
    QList<Built> built;
    const QList<jetwriter::Table> tables = buildThree(built);
    const QString path = file(QStringLiteral("old.mdb"));
    ASSERT_TRUE(jetwriter::writeFile(path, tables, optionsFor(Version::Jet4)));
    ASSERT_EQ(libraryDump(path), expectedLibraryDump(tables));
    const QByteArray before = readAll(path);

    forgetSchema();
    ASSERT_TRUE(openJet(path, QStringLiteral("Зарплата")));
    // Taken from the schema as it was read from the Jet file, before Save As, so the last check
    // compares two loads and covers the way from Jet to our format and back into memory.
    const QStringList loaded = dumpSchema();
    // Save has no file to write into: the main window sends it to Save As.
    EXPECT_TRUE(state::schema().strShemaFile.isEmpty());
    const QString copy = file(QStringLiteral("copy.mdb"));
    saveAs(copy);
    EXPECT_EQ(state::schema().strShemaFile, copy);
    EXPECT_EQ(shemafile::fileKind(copy), shemafile::FileKind::Schema);
    EXPECT_EQ(readAll(path), before);

    forgetSchema();
    // Uses the plain open helper and not openJet: the copy is a file of our own format, so the
    // information about Jet files must not appear.
    ASSERT_TRUE(open(copy, QStringLiteral("Зарплата")));
    EXPECT_EQ(dumpSchema(), loaded);
}

TEST_F(JetSchemaTest, DamagedFilesAreRefusedAndTheLoadedSchemaStays)
{
    const QString ours = file(QStringLiteral("ours.mdb"));
    buildFixtureSchema(QStringLiteral("Кадры"));
    saveAsNew(ours);
    forgetSchema();
    ASSERT_TRUE(open(ours, QStringLiteral("Кадры")));
    const QStringList loaded = dumpSchema();
    // Kept for an identity check: after each refusal the program must still hold this very
    // connection, not a new one opened to the same file.
    const auto connection = state::connections().cnnShema;
    const QString caption = form.windowCaption;

    // ofields last, so that its data pages end the file.
    QList<jetwriter::Table> tables = sampleJetSchema(60);
    // Index 3 is ofields in the order shema, sobject, osource, ofields. The truncated file loses
    // its last two pages, and the expected message can name ofields because of this move.
    tables.move(3, tables.size() - 1);
    const jetwriter::Options options = optionsFor(Version::Jet3);
    const QString good = file(QStringLiteral("good.mdb"));
    ASSERT_TRUE(jetwriter::writeFile(good, tables, options));
    ASSERT_EQ(libraryDump(good), expectedLibraryDump(tables));
    const QByteArray whole = readAll(good);
    const int pages = int(whole.size() / 2048);

    // The count's low byte lies at 4 * 2048 + 12 = 8204. sampleJetSchema(60) gives sobject 60
    // rows, so adding one makes 61 without a carry into the next byte, and the import must notice
    // that it found 60 of 61.
    QByteArray moreRows = whole;  // sobject's definition (page 4) counts one row more
    moreRows[4 * 2048 + 12] = char(moreRows[4 * 2048 + 12] + 1);
    jetwriter::Options withoutSfields = options;
    withoutSfields.leaveOutOfCatalogue = {QStringLiteral("sfields")};
    QByteArray markOnly(64, '\0');
    markOnly[1] = 1;
    markOnly.replace(4, 15, "Standard Jet DB");

    // Each case damages one thing and names the reason expected for it. Pages count from 0, so a
    // file cut to pages - 2 pages lacks page pages - 2 first: of 40 pages, 0 to 37 remain and 38
    // is reported. The 64 bytes of the last case carry the Jet mark but don't fill one page.
    const struct {
        const char *name;
        QByteArray bytes;
        QString reason;
    } cases[] = {
        {"cut.mdb", whole.left(qsizetype(pages - 2) * 2048),
         QStringLiteral("страница %1 таблицы ofields лежит за концом файла").arg(pages - 2)},
        {"rows.mdb", moreRows,
         QStringLiteral("таблица sobject прочитана не полностью: строк 60 из 61")},
        {"catalogue.mdb", jetwriter::build(tables, withoutSfields),
         QStringLiteral("в файле нет таблицы sfields")},
        {"mark.mdb", markOnly,
         QStringLiteral("размер файла (64 байт) не кратен размеру страницы (2048 байт)")},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.name);
        const QString path = file(QString::fromLatin1(item.name));
        {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(item.bytes);
        }
        ScriptedPrompt prompt;
        // A refusal brings two messages in turn: the import's own with the exact reason, then the
        // general one of the open command with the path.
        prompt.expect({QStringLiteral("Файл ") + path +
                           QStringLiteral(" не прочитан как файл Jet (MDB): ") + item.reason,
                       QStringLiteral("Открытие схемы"), PromptIcon::Critical, PromptButtons::Ok},
                      PromptAnswer::Ok);
        prompt.expect({QStringLiteral("Сбой при открытии файла: ") + path, QString(),
                       PromptIcon::None, PromptButtons::Ok},
                      PromptAnswer::Ok);
        dialog.answers = {path};
        // An unchanged count shows that the file was refused before the user was offered a list of
        // schemas.
        const int shown = chooser.shownCount;
        EXPECT_FALSE(LoadShema(dialog));
        prompt.verifyDone();
        EXPECT_EQ(chooser.shownCount, shown);
        // The cases run one after another without loading again, so every one also relies on the
        // refusals before it having left the schema, file name, connection and caption as they
        // were.
        EXPECT_EQ(dumpSchema(), loaded);
        EXPECT_EQ(state::schema().strShemaFile, ours);
        EXPECT_EQ(state::connections().cnnShema, connection);
        EXPECT_EQ(form.windowCaption, caption);
        EXPECT_EQ(readAll(path), item.bytes);
    }
}

// Random bytes changed after the header page: the import reads the file or
// refuses it, and never reads outside what the library and it were given.
// shell/fuzz-jet runs many more of these under the sanitizers.
TEST(JetImportRobustness, RandomBytesAfterPageZeroAreReadOrRefused)
{
    QTemporaryDir dir;
    for (const Version version : {Version::Jet3, Version::Jet4}) {
        jetwriter::Options options;
        options.version = version;
        const QByteArray whole = jetwriter::build(sampleJetSchema(12), options);
        const int page = jetwriter::pageSize(version);
        // Fixed seeds, one apart for the two versions, give the same bytes in each run, so a
        // failing round can be repeated.
        quint32 seed = 20240613u + quint32(version == Version::Jet4);
        // A linear congruential generator; the unsigned arithmetic wraps modulo 2^32. The shift
        // drops the low eight bits, which repeat after short periods in such a generator and would
        // make a poor source for the remainders taken below.
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        for (int round = 0; round < 10; ++round) {
            QByteArray bytes = whole;
            const int changes = 1 + int(next() % 16);
            // The offset is the page size plus a remainder below size - page, so it lies between
            // the first byte of page 1 and the last byte of the file, and the header page stays
            // whole. The same offset may come up twice.
            for (int i = 0; i < changes; ++i)
                bytes[page + qsizetype(next() % quint32(bytes.size() - page))] = char(next());
            const QString path = dir.filePath(QStringLiteral("random.mdb"));
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(bytes);
            out.close();
            // Both outcomes pass: a connection, or an AppError whose text starts with the file's
            // path. Another kind of exception is not caught here and fails the test.
            try {
                const auto cnn = jetimport::importFile(path);
                EXPECT_TRUE(cnn);
            } catch (const AppError &error) {
                EXPECT_TRUE(error.description().startsWith(QStringLiteral("Файл ") + path))
                    << error.description().toStdString();
            }
        }
    }
}

// Rows deleted in the file are skipped; a row moved to an overflow page is read
// in its place, through its pointer, and not a second time from that page.
TEST(JetImportRows, DeletedRowsAreSkippedAndMovedRowsReadInTheirPlace)
{
    QTemporaryDir dir;
    for (const Version version : {Version::Jet3, Version::Jet4}) {
        SCOPED_TRACE(version == Version::Jet3 ? "Jet 3" : "Jet 4");
        QList<jetwriter::Table> tables = sampleJetSchema(4);
        // The copy must be made before the reference below is taken. QList shares its data until a
        // write, and tables[1] detaches tables from this copy; a reference taken earlier would let
        // the edits show through in the expected rows too.
        const QList<jetwriter::Table> visible = tables;
        jetwriter::Table &sobject = tables[1];
        // A copy of object 4 with its own identifier and name, so that it has valid values in
        // every column and would show plainly in the result if it were read.
        jetwriter::Row gone = sobject.rows[3];
        gone[0] = 99;
        gone[2] = QStringLiteral("Удалённый");
        sobject.rows.insert(1, gone);
        // The indexes count the rows after the insertion: 0 is object 1, 1 the deleted row, 2
        // object 2, then objects 3 and 4.
        sobject.deleted = {1};
        sobject.moved = {2};  // object 2
        const QString path = dir.filePath(QStringLiteral("rows.mdb"));
        ASSERT_TRUE(jetwriter::writeFile(path, tables, optionsFor(version)));
        // The library reads the moved row where it lies, so compare without order.
        QStringList read = libraryDump(path);
        QStringList expected = expectedLibraryDump(visible);
        read.sort();
        expected.sort();
        ASSERT_EQ(read, expected);

        const auto cnn = jetimport::importFile(path);
        QSqlQuery query(cnn->database());
        ASSERT_TRUE(query.exec(QStringLiteral(
            "SELECT group_concat(OBJECT_ID || ':' || OBJECT_NAME, ',') FROM "
            "(SELECT * FROM sobject ORDER BY rowid)")));
        ASSERT_TRUE(query.next());
        // Reading in rowid order shows the order of import. Object 2 must stand between 1 and 3
        // though its data lies on another page; a second "2:" would mean that the overflow page
        // was also read as ordinary rows, and a "99:" that the deletion was ignored.
        EXPECT_EQ(query.value(0).toString(),
                  QStringLiteral("1:Объект 1,2:Объект 2,3:Объект 3,4:Объект 4"));
    }
}
