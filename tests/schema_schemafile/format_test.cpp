// The schema file layout: tables and columns of a new file, text affinity,
// creation limits and clean-up, recognition of foreign files, name collation.
#include "platform/connection.h"
#include "platform/prompt.h"
#include "schema/shemafile.h"
#include "busyrecorder.h"
#include "scriptedprompt.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;

namespace {

QStringList columnsOf(Connection &cnn, const QString &table)
{
    QStringList names;
    auto rs = cnn.openRecordset(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')'));
    for (; !rs->eof(); rs->moveNext())
        names << rs->value(QStringLiteral("name")).toString();
    return names;
}

QStringList split(const char *names)
{
    // QString::split keeps empty parts, so names must be parted by exactly one space: "A  B" would
    // give three entries, the middle one empty.
    return QString::fromLatin1(names).split(QLatin1Char(' '));
}

}  // namespace

TEST(SchemaFileFormat, NewFileHasTheSevenTablesWithTheirColumnsInOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new.mdb"));
    ASSERT_TRUE(CreateShemaMDB(path));

    std::shared_ptr<Connection> cnn;
    ASSERT_TRUE(OpenShemaMDB(path, cnn));
    QStringList tables;
    // The name filter drops SQLite's own tables, such as sqlite_sequence, which exists as soon as
    // a table uses AUTOINCREMENT. Ordering by rowid lists the tables in the order they were
    // created, so the comparison below fixes that order too.
    auto rs = cnn->openRecordset(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
        "ORDER BY rowid"));
    for (; !rs->eof(); rs->moveNext())
        tables << rs->value(0).toString();
    EXPECT_EQ(tables, split("shema sobject osource ofields srelation sfields diagr"));

    // The stored columns in order; srelation and diagr end with their ordering column.
    const struct {
        const char *table;
        const char *columns;
    } expected[] = {
        {"shema", "SHEMA_ID SHEMA_NAME LOCATION DEST_TYPE SHEMA_BATCH"},
        {"sobject", "OBJECT_ID OBJECT_POS OBJECT_NAME DEST_ITEM DEST_LINK DEST_CODE SHEMA_ID SQL "
                    "OBJECT_DESCR OBJECT_GROUP IN_DIAGR LEFT_K TOP_K C_MODE C_PRIORITY LOCATION "
                    "OPTIONS"},
        {"osource", "SOURCE_ID SOURCE_POS SOURCE_TYPE SOURCE_PATH SOURCE_ITEM SOURCE_DESCR "
                    "OBJECT_ID FILENAME SOURCE_ALIAS"},
        {"ofields", "DEST_FINDEX DEST_FPOS DEST_FNAME SOURCE_TNAME SOURCE_FNAME PRIZNAK CODE LINK "
                    "SOURCE_FPOS VISIBLE DEST_FTYPE OBJECT_ID"},
        {"srelation", "SREL_NAME SREL_LTABLE SREL_RTABLE SREL_LFIELD SREL_RFIELD SREL_TYPE "
                      "OBJECT_ID SREL_POS"},
        {"sfields", "SF_POS SF_NAME SF_DATATYPE SOURCE_ID"},
        {"diagr", "SHEMA_ID DGR_RNAME DGR_LOBJECT DGR_ROBJECT DGR_RTYPE DGR_FK DGR_PK DGR_POS"},
    };
    for (const auto &table : expected)
        EXPECT_EQ(columnsOf(*cnn, QString::fromLatin1(table.table)), split(table.columns))
            << table.table;

    // Text columns keep text as text, leading zeros included.
    cnn->execute(QStringLiteral("INSERT INTO sobject (OPTIONS, DEST_CODE, SQL) VALUES (?, ?, ?)"),
                 {QStringLiteral("0001"), QStringLiteral("00000000000000000000"),
                  QStringLiteral("12345")});
    // typeof shows how SQLite stored the value. In a column with numeric affinity '0001' would
    // become the integer 1 and the zeros would be lost for good; '12345' checks the same for SQL,
    // where the digits alone would not show the conversion.
    rs = cnn->openRecordset(QStringLiteral(
        "SELECT typeof(OPTIONS), OPTIONS, DEST_CODE, typeof(SQL) FROM sobject"));
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value(0).toString(), QStringLiteral("text"));
    EXPECT_EQ(rs->value(1).toString(), QStringLiteral("0001"));
    EXPECT_EQ(rs->value(2).toString(), QStringLiteral("00000000000000000000"));
    EXPECT_EQ(rs->value(3).toString(), QStringLiteral("text"));

    // Identifiers are never reused after a delete.
    cnn->execute(QStringLiteral("INSERT INTO shema (SHEMA_NAME) VALUES ('a')"));
    cnn->execute(QStringLiteral("DELETE FROM shema"));
    cnn->execute(QStringLiteral("INSERT INTO shema (SHEMA_NAME) VALUES ('b')"));
    rs = cnn->openRecordset(QStringLiteral("SELECT SHEMA_ID FROM shema"));
    // The deleted row had identifier 1. A plain rowid table would give 1 again once it is empty,
    // since SQLite then takes the largest existing rowid plus one; 2 shows that the last
    // identifier used is remembered.
    EXPECT_EQ(rs->value(0).toInt(), 2);
}

TEST(SchemaFileFormat, PathLengthLimitIs255Characters)
{
    QTemporaryDir dir;
    const QString base = dir.path() + QLatin1Char('/');
    for (int length : {255, 256}) {
        // The limit counts the whole path, so the run of letters fills what the folder and the
        // four characters of ".mdb" leave. With a 20-character base, 255 needs 231 letters: 20 +
        // 231 + 4.
        const QString path = base + QString(length - base.size() - 4, QLatin1Char('a')) +
                             QStringLiteral(".mdb");
        ASSERT_EQ(path.size(), length);
        ScriptedPrompt prompt;
        if (length > 255)
            prompt.expect({QStringLiteral("Длина имени файла превышает 255 символов"), QString(),
                           PromptIcon::None, PromptButtons::Ok},
                          PromptAnswer::Ok);
        // Created inside the loop, so each length is checked against its own events; it has to
        // exist before CreateShemaMDB is called to record the pointer going on.
        BusyRecorder busy;
        EXPECT_EQ(CreateShemaMDB(path), length <= 255) << length;
        EXPECT_EQ(QFile::exists(path), length <= 255) << length;
        // The wait pointer for the creation, back also after a refusal.
        EXPECT_EQ(busy.events, QStringList({"on", "off"})) << length;
        prompt.verifyDone();
    }
}

TEST(SchemaFileFormat, FailedCreationLeavesNoFile)
{
    QTemporaryDir dir;
    // A folder that does not exist, and an existing file that must not be replaced.
    const QString missingFolder = dir.filePath(QStringLiteral("no/such.mdb"));
    const QString existing = dir.filePath(QStringLiteral("existing.mdb"));
    {
        // The block closes the file before CreateShemaMDB meets it; until then the bytes might
        // still sit in QFile's buffer and the later content check would prove nothing.
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    ScriptedPrompt prompt;
    // One answer for each of the two refusals. The texts are left open here, because the test is
    // about what remains on disk.
    prompt.expectAny(PromptAnswer::Ok);
    prompt.expectAny(PromptAnswer::Ok);
    EXPECT_FALSE(CreateShemaMDB(missingFolder));
    EXPECT_FALSE(CreateShemaMDB(existing));
    prompt.verifyDone();
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("keep me"));
    // Nothing else is left in the folder (no temporary file either).
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("existing.mdb")});
}

TEST(SchemaFileFormat, ForeignFilesAreRefusedWithAMessage)
{
    QTemporaryDir dir;
    // The mark starts at offset 4 and is 15 characters long. Replacing 15 bytes by 15 keeps the
    // array at 64 bytes, so this is a header fragment and not a readable database.
    QByteArray jet(64, '\0');
    jet[1] = 1;
    jet.replace(4, 15, "Standard Jet DB");
    const struct {
        const char *name;
        QByteArray content;
        QString message;
    } cases[] = {
        {"missing.mdb", QByteArray(), QStringLiteral("Connection error: Файл не найден")},
        {"access.mdb", jet,
         QStringLiteral("Connection error: Файл создан в формате Jet (MDB); запись в такие файлы "
                        "не поддерживается. Сохраните схему в новый файл")},
        {"text.mdb", QByteArray("just some text"),
         QStringLiteral("Connection error: Файл не является файлом схем конвертирования")},
        {"empty.mdb", QByteArray(""),
         QStringLiteral("Connection error: Файл не является файлом схем конвертирования")},
    };
    for (const auto &item : cases) {
        const QString path = dir.filePath(QString::fromLatin1(item.name));
        // Null and empty differ here. QByteArray() is null and means that no file is written,
        // which gives the "not found" case; QByteArray("") is empty but not null, so a file of
        // zero bytes is created.
        if (!item.content.isNull()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(item.content);
        }
        ScriptedPrompt prompt;
        prompt.expect({item.message, QString(), PromptIcon::None, PromptButtons::Ok},
                      PromptAnswer::Ok);
        std::shared_ptr<Connection> cnn;
        EXPECT_FALSE(OpenShemaMDB(path, cnn)) << item.name;
        // A refusal must also leave the caller's pointer empty, so that code testing the pointer
        // instead of the result doesn't go on with a foreign file.
        EXPECT_FALSE(cnn) << item.name;
        prompt.verifyDone();
        // The file is left as it was.
        EXPECT_EQ(QFile::exists(path), !item.content.isNull()) << item.name;
    }
}

TEST(SchemaFileFormat, NamesCompareWithoutCaseAndSortInRussianOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("names.mdb"));
    ASSERT_TRUE(CreateShemaMDB(path));
    std::shared_ptr<Connection> cnn;
    ASSERT_TRUE(OpenShemaMDB(path, cnn));
    const QStringList names = {QStringLiteral("яблоко"), QStringLiteral("Ёлка"),
                               QStringLiteral("Схема"), QStringLiteral("банк"),
                               QStringLiteral("Ель"), QStringLiteral("Zeta"),
                               QStringLiteral("alpha")};
    for (const QString &name : names)
        cnn->execute(QStringLiteral("INSERT INTO shema (SHEMA_NAME) VALUES (?)"), {name});

    // The stored "Схема" must match the bound "СХЕМА". SQLite's built-in NOCASE folds ASCII
    // letters only and would find nothing. The query can be read without an eof check, as count(*)
    // returns a row in every case.
    auto rs = cnn->openRecordset(
        QStringLiteral("SELECT count(*) FROM shema WHERE SHEMA_NAME = ? COLLATE RUSSIAN"),
        {QStringLiteral("СХЕМА")});
    EXPECT_EQ(rs->value(0).toInt(), 1);

    // Plain code point order would give Zeta, alpha, Ёлка, Ель, Схема, банк, яблоко, so nearly
    // every position depends on the collation. Ёлка comes before Ель because, with "ё" taken as
    // "е", the third letters decide: "к" precedes "ь".
    QStringList sorted;
    rs = cnn->openRecordset(
        QStringLiteral("SELECT SHEMA_NAME FROM shema ORDER BY SHEMA_NAME COLLATE RUSSIAN"));
    for (; !rs->eof(); rs->moveNext())
        sorted << rs->value(0).toString();
    // Russian order: Cyrillic before Latin, "ё" sorted with "е", case ignored.
    EXPECT_EQ(sorted, (QStringList{QStringLiteral("банк"), QStringLiteral("Ёлка"),
                                   QStringLiteral("Ель"), QStringLiteral("Схема"),
                                   QStringLiteral("яблоко"), QStringLiteral("alpha"),
                                   QStringLiteral("Zeta")}));
}
