// FoxPro SQL over a folder of DBF files: the generated SELECT statements, the
// RUSSIAN collation, FoxPro functions and syntax, statements that change files,
// and what is refused.
#include "dbffixtures.h"
#include "testutil.h"

#include "platform/apperror.h"
#include "dbf/dbffile.h"
#include "dbf/dbffolderconnection.h"
#include "platform/recordset.h"

#include <QDateTime>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using platform::AppError;
using platform::DbfFile;
using platform::DbfFolderConnection;
using namespace dbffix;

namespace {

// Turns one value into the text the expected rows are written in. Nulls get a visible word, so an
// unmatched join side ("Сидоров|NULL") can't pass for a blank field, and dates get a fixed format
// that doesn't depend on the locale.
QString cellText(const QVariant &v)
{
    // Nulls are tested first because QVariant::toString() gives an empty string for them, the same
    // as a blank text.
    if (platform::isNullValue(v))
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    return v.toString();
}

// Rows of a recordset as "a|b|c" texts.
QStringList rowsOf(platform::Recordset &rs)
{
    QStringList rows;
    // Reads from the current row and leaves the recordset at its end, so a second call on the same
    // recordset gives no rows. Row order is kept, which the ORDER BY and record number tests
    // depend on.
    for (; !rs.eof(); rs.moveNext()) {
        QStringList cells;
        for (int i = 0; i < rs.fieldCount(); ++i)
            cells << cellText(rs.value(i));
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Gives each test its own folder with three small tables whose keys overlap in part: a has 1, 2,
// 3, b has 1, 2, 4 and c has 2, 4. Key 2 is the only one in all three, so inner, left and right
// joins each give a different set of rows. Tests may overwrite or damage the files freely, since
// SetUp writes them anew.
class FolderConnectionTest : public ::testing::Test {
protected:
    // Deleted with its files when the fixture goes, which is after the connection local to the
    // test body has closed.
    QTemporaryDir dir;

    void SetUp() override
    {
        // The file names mix upper and lower case on purpose: statements say A, a, B or b, and a
        // table must be found whatever the case. The last argument is the code page mark, which
        // ChangesAreWrittenIntoTheFile expects to find unchanged after its edits.
        writeTable(dir.filePath(QStringLiteral("a.DBF")),
                   {field("X", 'C', 5), field("NAME", 'C', 20), field("SUMMA", 'N', 10, 2)},
                   {{QStringLiteral("1"), QStringLiteral("Иванов"), 10.5},
                    {QStringLiteral("2"), QStringLiteral("Петров"), 20},
                    {QStringLiteral("3"), QStringLiteral("Сидоров"), 0}},
                   0x65);
        writeTable(dir.filePath(QStringLiteral("B.dbf")), {field("Y", 'C', 5), field("INFO", 'C', 10)},
                   {{QStringLiteral("1"), QStringLiteral("b1")},
                    {QStringLiteral("2"), QStringLiteral("b2")},
                    {QStringLiteral("4"), QStringLiteral("b4")}});
        writeTable(dir.filePath(QStringLiteral("c.dbf")), {field("Z", 'C', 5), field("NOTE", 'C', 10)},
                   {{QStringLiteral("2"), QStringLiteral("c2")},
                    {QStringLiteral("4"), QStringLiteral("c4")}});
    }

    // Runs a SELECT and sorts its rows as plain strings, so expected lists must be in code point
    // order (digits, Latin, Cyrillic) and not in the order of the statement. Tests where row order
    // matters call rowsOf on the recordset instead.
    QStringList query(DbfFolderConnection &cnn, const QString &sql, const QVariantList &params = {})
    {
        auto rs = cnn.openRecordset(sql, params);
        QStringList rows = rowsOf(*rs);
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // Gives the description of the AppError a statement raises. Other exception types pass through
    // and fail the test.
    QString errorOf(DbfFolderConnection &cnn, const QString &sql)
    {
        try {
            cnn.openRecordset(sql);
        } catch (const AppError &e) {
            return e.description();
        }
        // A statement that runs gives this text, which matches none of the expected messages, so
        // the failure output shows that nothing was refused.
        return QStringLiteral("(no error)");
    }
};

// The statements the SQL generator writes, as it writes them.
TEST_F(FolderConnectionTest, GeneratedSelectStatementsRun)
{
    struct Case {
        const char *name;
        const char *sql;
        QStringList columns;
        QStringList rows;
    };
    // Rows are listed as they stand after sorting, which is why "NULL|b4" comes before the
    // Cyrillic names. In the nested joins, A LEFT JOIN B pairs 1 with b1, 2 with b2 and 3 with
    // nothing; joining C on B.Y then drops 1 (not in c) and 3 (null key), leaving just Петров.
    // Both ways of nesting must come to that same row.
    const QVector<Case> cases = {
        {"one table", "SELECT A.NAME  AS 'Имя' , A.SUMMA  AS 'Сумма'  FROM A",
         {"Имя", "Сумма"}, {"Иванов|10.5", "Петров|20", "Сидоров|0"}},
        {"one table with alias", "SELECT T.NAME  AS 'Имя'  FROM A AS T",
         {"Имя"}, {"Иванов", "Петров", "Сидоров"}},
        {"left join",
         "SELECT A.NAME  AS 'Имя' , B.INFO  AS 'Инфо'  FROM A LEFT JOIN B ON A.X = B.Y",
         {"Имя", "Инфо"}, {"Иванов|b1", "Петров|b2", "Сидоров|NULL"}},
        {"three tables, nest on the left",
         "SELECT A.NAME  AS 'Имя' , B.INFO  AS 'Инфо' , C.NOTE  AS 'Примечание'  FROM "
         "(A LEFT JOIN B ON A.X = B.Y) INNER JOIN C ON B.Y = C.Z",
         {"Имя", "Инфо", "Примечание"}, {"Петров|b2|c2"}},
        {"three tables, nest on the right",
         "SELECT A.NAME  AS 'Имя' , C.NOTE  AS 'Примечание'  FROM "
         "C INNER JOIN (A LEFT JOIN B ON A.X = B.Y) ON C.Z = B.Y",
         {"Имя", "Примечание"}, {"Петров|c2"}},
        {"right join",
         "SELECT A.NAME  AS 'Имя' , B.INFO  AS 'Инфо'  FROM A RIGHT JOIN B ON A.X = B.Y",
         {"Имя", "Инфо"}, {"NULL|b4", "Иванов|b1", "Петров|b2"}},
        {"caption with a doubled apostrophe",
         "SELECT A.NAME  AS 'Д''Артаньян' , A.SUMMA  AS 'Сумма'  FROM A WHERE A.X = '1'",
         {"Д'Артаньян", "Сумма"}, {"Иванов|10.5"}},
    };
    // One connection serves all the cases, so the later ones run on tables that earlier statements
    // have already used.
    DbfFolderConnection cnn(dir.path());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto rs = cnn.openRecordset(QString::fromUtf8(c.sql));
        QStringList columns;
        // The quoted aliases must come back as field names without their quotes, and a doubled
        // apostrophe as a single one: 'Д''Артаньян' gives Д'Артаньян.
        for (int i = 0; i < rs->fieldCount(); ++i)
            columns << rs->fieldName(i);
        EXPECT_EQ(columns, c.columns);
        QStringList rows = rowsOf(*rs);
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, c.rows);
    }
}

// GROUP BY on the code, as the source reader appends it, and the RUSSIAN collation.
TEST_F(FolderConnectionTest, RussianCollationGroupsAndOrders)
{
    // Seven records make six groups, because "ИВАНОВ " and "иванов" differ only in case and a
    // trailing blank. The names starting with ё, Е and Ж show the place of ё: by code point it
    // would sort after all the other letters, while here it must fall between Ежов and Жуков.
    writeTable(dir.filePath(QStringLiteral("people.dbf")),
               {field("CODE", 'C', 10), field("NAME", 'C', 10)},
               {{QStringLiteral("ИВАНОВ "), QStringLiteral("a")},
                {QStringLiteral("иванов"), QStringLiteral("b")},
                {QStringLiteral("Жуков"), QStringLiteral("c")},
                {QStringLiteral("ёлкин"), QStringLiteral("d")},
                {QStringLiteral("Ежов"), QStringLiteral("e")},
                {QStringLiteral("Zeta"), QStringLiteral("f")},
                {QStringLiteral("алексеев"), QStringLiteral("g")}},
               0xC9);
    DbfFolderConnection cnn(dir.path());
    auto rs = cnn.openRecordset(QStringLiteral(
        "SELECT P.CODE  AS 'Код' , COUNT(*)  AS 'Число'  FROM people AS P GROUP BY P.CODE "
        "ORDER BY P.CODE"));
    // Read with rowsOf and not query(), since sorting the rows again would hide the order under
    // test.
    const QStringList rows = rowsOf(*rs);
    ASSERT_EQ(rows.size(), 6);
    EXPECT_TRUE(rows[0] == QStringLiteral("Zeta|1")) << rows[0].toStdString();
    EXPECT_EQ(rows[1], QStringLiteral("алексеев|1"));
    EXPECT_EQ(rows[2], QStringLiteral("Ежов|1"));
    EXPECT_EQ(rows[3], QStringLiteral("ёлкин|1"));
    EXPECT_EQ(rows[4], QStringLiteral("Жуков|1"));
    // Either spelling may stand for the merged group, so the count is checked on its own and the
    // name after upper-casing. The comparison still requires the trailing blank to be gone.
    EXPECT_TRUE(rows[5].endsWith(QStringLiteral("|2"))) << rows[5].toStdString();
    EXPECT_EQ(rows[5].section(QLatin1Char('|'), 0, 0).toUpper(), QStringLiteral("ИВАНОВ"));
    // comparison ignores case and trailing blanks, in joins too
    EXPECT_EQ(query(cnn, QStringLiteral("SELECT NAME FROM people WHERE CODE = 'Иванов   '")),
              (QStringList{"a", "b"}));
    // The filter fixes Q to the one record "a"; P must then match it under both spellings, which
    // gives two rows.
    EXPECT_EQ(query(cnn, QStringLiteral("SELECT P.NAME FROM people P INNER JOIN people Q "
                                        "ON P.CODE = Q.CODE WHERE Q.NAME = 'a'")),
              (QStringList{"a", "b"}));
}

// Checks the column types the connection reports and how blank fields and a deleted record come
// through.
TEST_F(FolderConnectionTest, ValuesCarryTheirTypesCodePagesAndDeletedRecordsAreSkipped)
{
    const QString path = dir.filePath(QStringLiteral("typed.dbf"));
    writeTable(path,
               {field("NAME", 'C', 10), field("N", 'N', 5), field("D", 'D', 8), field("L", 'L', 1),
                field("I", 'I', 4)},
               {{QStringLiteral("первый"), 1, QDate(2024, 2, 29), true, 5},
                {QStringLiteral("удалён"), 2, QVariant(), false, 6},
                {QStringLiteral("третий"), 3, QVariant(), QVariant(), 7}},
               0x65);
    DbfFile file;
    file.open(path);
    // Record indexes in DbfFile count from 0, so this marks "удалён", the second record. The file
    // is closed before the connection opens, so that the connection reads the mark from disk.
    file.setDeleted(1, true);
    file.close();
    DbfFolderConnection cnn(dir.path());
    auto rs = cnn.openRecordset(QStringLiteral("SELECT NAME, N, D, L, I, RECNO() AS R FROM typed"));
    // Covers the five stored fields; the type of the RECNO() column is left unchecked.
    const QVector<int> types = {platform::adChar, platform::adNumeric, platform::adDBDate,
                                platform::adBoolean, platform::adInteger};
    for (int i = 0; i < types.size(); ++i)
        EXPECT_EQ(rs->fieldType(i), types[i]) << i;
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value(0).toString(), QStringLiteral("первый"));
    EXPECT_EQ(rs->value(2), QVariant(QDate(2024, 2, 29)));
    EXPECT_EQ(rs->value(3), QVariant(true));
    EXPECT_EQ(rs->value(4), QVariant(5));
    rs->moveNext();
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value(0).toString(), QStringLiteral("третий"));
    EXPECT_TRUE(platform::isNullValue(rs->value(2)));  // empty date
    EXPECT_EQ(rs->value(3), QVariant(false));          // blank logical
    EXPECT_EQ(rs->value(5).toInt(), 3);  // the record number counts the deleted record
    rs->moveNext();
    EXPECT_TRUE(rs->eof());
}

// A table of many records goes in by many rows to a statement and the rest one by
// one: every record that is not deleted, each with its record number, in order.
TEST_F(FolderConnectionTest, ManyRecordsLoadWithTheirNumbers)
{
    // The counts lie around 64: a single record, one less than a block, exactly one block, one
    // more, and several blocks with a remainder (300 = 4 * 64 + 44). A mistake at the switch from
    // many rows to single ones would lose, repeat or misnumber a record at one of these sizes.
    for (int records : {1, 63, 64, 65, 300}) {
        SCOPED_TRACE(records);
        const QString path = dir.filePath(QStringLiteral("many.dbf"));
        QVector<QVector<QVariant>> rows;
        for (int i = 0; i < records; ++i)
            rows.append({QStringLiteral("имя %1").arg(i), i * 0.5, QDate(2024, 1, 1).addDays(i)});
        writeTable(path, {field("NAME", 'C', 12), field("N", 'N', 8, 1), field("D", 'D', 8)}, rows,
                   0x65);
        // Records are marked deleted after the table is written, and the expected rows are built
        // in the same loop, so both follow from one condition.
        DbfFile file;
        file.open(path);
        QStringList expected;
        for (int i = 0; i < records; ++i) {
            // Deletes the first and last record of each block of 64 and the last but one of the
            // table, the places where skipping a record could shift the numbers of those after it.
            // With 65 records, indexes 0, 63 and 64 go and 62 rows stay; with 1 record nothing
            // stays, so an empty result is covered too.
            if (i % 64 == 0 || i % 64 == 63 || i == records - 2) {
                file.setDeleted(quint32(i), true);
                continue;
            }
            // RECNO() counts from 1 while the index counts from 0, hence i + 1. Deleted records
            // keep their numbers, so the expected numbers have gaps.
            expected << QStringLiteral("%1|имя %2|%3|%4")
                            .arg(i + 1)
                            .arg(i)
                            .arg(i * 0.5)
                            .arg(QDate(2024, 1, 1).addDays(i).toString(QStringLiteral("dd.MM.yyyy")));
        }
        file.close();
        DbfFolderConnection cnn(dir.path());
        // There is no ORDER BY and the rows aren't sorted afterwards: they must come in file order
        // by themselves.
        auto rs = cnn.openRecordset(QStringLiteral("SELECT RECNO(), NAME, N, D FROM many"));
        EXPECT_EQ(rowsOf(*rs), expected);
    }
}

// Builds a memo file and its table byte by byte, so that reading is checked against the file
// layout and not against the project's own writer.
TEST_F(FolderConnectionTest, MemoFieldsReadThroughTheConnection)
{
    QByteArray fpt(512, '\0');
    // Bytes 6 and 7 of the header hold the block size, high byte first, so this makes blocks of 64
    // bytes.
    fpt[7] = 64;
    const QByteArray text("\xcf\xf0\xe8\xec\xe5\xf0", 6);  // "Пример" in CP1251
    // The block starts with its type (1 for text) and the length of the text, both as big-endian
    // 32-bit numbers. It begins at offset 512, right after the header, which is block 512 / 64 =
    // 8, the number the first record holds in NOTE.
    fpt.append(be32(1) + be32(quint32(text.size())) + text);
    writeFile(dir.filePath(QStringLiteral("NOTES.FPT")), fpt);
    // Each record is 2 characters of ID followed by 10 of block number, with no separator, so the
    // blanks in the literals must fill the widths exactly. The second record has a blank block
    // number, meaning no memo.
    writeFile(dir.filePath(QStringLiteral("NOTES.DBF")),
              rawTable(0xF5, {field("ID", 'N', 2), field("NOTE", 'M', 10)},
                       {QByteArray(" 1         8"), QByteArray(" 2          ")}, 0xC9));
    DbfFolderConnection cnn(dir.path());
    auto rs = cnn.openRecordset(QStringLiteral("SELECT NOTE FROM notes ORDER BY ID"));
    EXPECT_EQ(rs->fieldType(0), platform::adLongVarChar);
    // A record without a memo gives an empty text; a null would show here as "NULL".
    EXPECT_EQ(rowsOf(*rs), (QStringList{"Пример", ""}));
}

// Evaluates expressions one at a time over a table with a single record, so each gives exactly one
// value to compare.
TEST_F(FolderConnectionTest, FoxProFunctionsAndSyntax)
{
    // S starts with two blanks, which places "Г" at position 7, the expected result of AT('Г', S).
    // E and T are left blank to give EMPTY and NVL something to act on.
    writeTable(dir.filePath(QStringLiteral("one.dbf")),
               {field("S", 'C', 12), field("N", 'N', 8, 2), field("D", 'D', 8),
                field("E", 'D', 8), field("T", 'C', 5)},
               {{QStringLiteral("  абв Где "), 12.5, QDate(2024, 3, 7), QVariant(), QString()}});
    struct Case {
        const char *expression;
        QString expected;
    };
    // computed dates come back as dates
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    // Logical results are expected as 1 and 0. STR(N) without a width gives 10 characters and no
    // decimals, so 12.5 becomes "13" after eight blanks, and a number too wide for its field
    // becomes asterisks. VAL stops at the first character that can't belong to a number and gives
    // 0 for an empty text. LIKE ignores case and the blanks that pad S: the pattern ending in "е"
    // matches although the field is 12 characters wide.
    const QVector<Case> cases = {
        {"ALLTRIM(S)", "абв Где"},           {"LTRIM(S)", "абв Где"},
        {"RTRIM(S) + '|'", "  абв Где|"},    {"TRIM(S) + '|'", "  абв Где|"},
        {"UPPER(ALLTRIM(S))", "АБВ ГДЕ"},    {"LOWER(ALLTRIM(S))", "абв где"},
        {"LEN(ALLTRIM(S))", "7"},            {"LEFT(ALLTRIM(S), 2)", "аб"},
        {"RIGHT(ALLTRIM(S), 3)", "Где"},     {"SUBSTR(ALLTRIM(S), 2, 3)", "бв "},
        {"SUBSTR(ALLTRIM(S), 5)", "Где"},    {"AT('Г', S)", "7"},
        {"AT('x', S)", "0"},                 {"VAL('12.5abc')", "12.5"},
        {"VAL('  42')", "42"},               {"VAL('')", "0"},
        {"STR(N, 8, 1)", "    12.5"},        {"STR(N)", "        13"},
        {"STR(123456, 3)", "***"},           {"EMPTY(T)", "1"},
        {"EMPTY(E)", "1"},                   {"EMPTY(S)", "0"},
        {"IIF(N > 10, 'да', 'нет')", "да"},  {"NVL(E, D)", "07.03.2024"},
        {"DTOC(D)", "07.03.2024"},           {"DTOC(D, 1)", "20240307"},
        {"DTOC(E)", ""},                     {"CTOD('07.03.2024')", "07.03.2024"},
        {"DATE()", today},                   {"YEAR(D)", "2024"},
        {"MONTH(D)", "3"},                   {"DAY(D)", "7"},
        {"RECNO()", "1"},                    {"IIF(.T., 'y', 'n')", "y"},
        {"IIF(.F., 'y', 'n')", "n"},         {"NVL(.NULL., 'z')", "z"},
        {"IIF(1 # 2, 'ne', 'eq')", "ne"},    {"IIF(1 != 1, 'ne', 'eq')", "eq"},
        {"'a' + ALLTRIM(S) + \"b\"", "aабв Гдеb"}, {"N + 1 - 0.5", "13"},
        {"-N + 2", "-10.5"},                 {"IIF(D = {^2024-03-07}, 'same', 'other')", "same"},
        {"D + 1", "08.03.2024"},             {"IIF(!(N > 100), 'small', 'big')", "small"},
        {"IIF(N > 1 .AND. N < 100, 'in', 'out')", "in"},
        {"[bracket] + 'x'", "bracketx"},
        {"IIF(S LIKE '%АБВ%', 'like', 'unlike')", "like"},
        {"IIF(S LIKE '  а_в Г%е', 'like', 'unlike')", "like"},
        {"IIF(S LIKE '%x%', 'like', 'unlike')", "unlike"},
    };
    DbfFolderConnection cnn(dir.path());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expression);
        const QString expected = c.expected;
        try {
            // The expression goes in through a single arg() call, so the % signs of the LIKE
            // patterns are not taken for further placeholders.
            auto rs = cnn.openRecordset(QStringLiteral("SELECT %1 AS V FROM one")
                                            .arg(QString::fromUtf8(c.expression)));
            ASSERT_FALSE(rs->eof());
            EXPECT_EQ(cellText(rs->value(0)), expected);
        } catch (const AppError &e) {
            // A refused expression is recorded as a failure of its own case, and the loop goes on
            // to the others.
            ADD_FAILURE() << e.what();
        }
    }
}

// 1c_sbs begins with a digit, which an ordinary SQL name can't do, and is also written with its
// .dbf ending; both forms must name the same table. The steps build on each other: the record
// inserted midway is read by the last query.
TEST_F(FolderConnectionTest, ParametersTopAndOddTableNames)
{
    writeTable(dir.filePath(QStringLiteral("1c_sbs.dbf")), {field("SBS", 'C', 10)},
               {{QStringLiteral("101.11.1")}, {QStringLiteral("202")}});
    DbfFolderConnection cnn(dir.path());
    // Parameters fill the question marks from left to right: X = '1' finds Иванов and SUMMA = 20
    // finds Петров.
    EXPECT_EQ(query(cnn, QStringLiteral("SELECT NAME FROM a WHERE X = ? OR SUMMA = ?"),
                    {QStringLiteral("1"), 20}),
              (QStringList{"Иванов", "Петров"}));
    EXPECT_EQ(query(cnn, QStringLiteral("SELECT sbs FROM 1c_sbs WHERE sbs = '202'")),
              QStringList{"202"});
    EXPECT_EQ(query(cnn, QStringLiteral("SELECT COUNT(*) FROM 1c_sbs.dbf")), QStringList{"2"});
    EXPECT_EQ(query(cnn, QStringLiteral("SELECT TOP 1 NAME FROM a ORDER BY SUMMA DESC")),
              QStringList{"Петров"});
    EXPECT_EQ(query(cnn, QStringLiteral("SELECT DISTINCT s.Y FROM b s UNION SELECT Z FROM c")),
              (QStringList{"1", "2", "4"}));
    // statements of the kind the wizard runs
    EXPECT_EQ(cnn.execute(QStringLiteral("INSERT INTO 1c_sbs (sbs) VALUES (?)"),
                          {QStringLiteral("O'Brien")}),
              1);
    // For "101.11.1", the character at position 8 is "1" and the first six are "101.11", giving
    // "1.101.11". The length condition drops "202" and the new "O'Brien", which has 7 characters.
    EXPECT_EQ(query(cnn, QStringLiteral("SELECT DISTINCT SUBSTR(P.sbs, 8, 1) + '.' + "
                                        "LEFT(P.sbs, 6) AS prop FROM 1c_sbs.dbf P "
                                        "WHERE LEN(ALLTRIM(P.sbs)) >= 8 AND !EMPTY(P.sbs)")),
              QStringList{"1.101.11"});
    EXPECT_EQ(query(cnn, QStringLiteral("SELECT RTRIM(X) + NAME FROM a WHERE VAL(X) = 1 "
                                        "UNION SELECT sbs FROM 1c_sbs WHERE sbs = 'O''Brien'")),
              (QStringList{"1Иванов", "O'Brien"}));
}

// Each refusal must name what was refused, so that a user can find it in a long statement.
TEST_F(FolderConnectionTest, UnsupportedSyntaxSaysWhat)
{
    struct Case {
        const char *sql;
        const char *says;
    };
    // says is a part of the message, not all of it, so the wording around it may change without
    // breaking the test.
    const Case cases[] = {
        {"SELECT * FROM a INTO CURSOR tmp", "INTO CURSOR"},
        {"SELECT NAME FROM a WHERE NAME GLOB 'x'", "оператор GLOB"},
        {"CREATE TABLE x (a C(1))", "оператор CREATE"},
        {"DROP TABLE a", "оператор DROP"},
        {"SELECT TRANSFORM(SUMMA) FROM a", "функция TRANSFORM()"},
        {"SELECT * FROM a; DELETE FROM a", "несколько операторов"},
        {"SELECT &fld FROM a", "макроподстановка"},
        {"SELECT * FROM missing", "missing"},
        {"SELECT NOSUCH FROM a", "NOSUCH"},
    };
    DbfFolderConnection cnn(dir.path());
    for (const Case &c : cases) {
        const QString message = errorOf(cnn, QString::fromUtf8(c.sql));
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.says))) << c.sql << " -> "
                                                                 << message.toStdString();
    }
    // A folder that doesn't exist is refused by the constructor, before any statement is run.
    EXPECT_THROW(DbfFolderConnection(dir.filePath(QStringLiteral("nowhere"))), AppError);
}

// INSERT, UPDATE and DELETE reach the file at once, as a fresh reader sees it.
TEST_F(FolderConnectionTest, ChangesAreWrittenIntoTheFile)
{
    const QString path = dir.filePath(QStringLiteral("a.DBF"));
    DbfFolderConnection cnn(dir.path());
    EXPECT_EQ(cnn.execute(QStringLiteral("INSERT INTO A (X, NAME, SUMMA) VALUES (?, ?, ?)"),
                          {QStringLiteral("9"), QStringLiteral("Ёлкина О'Нил"), 7.25}),
              1);
    EXPECT_EQ(cnn.execute(QStringLiteral("UPDATE a SET SUMMA = SUMMA + 1, NAME = 'Петрова' "
                                         "WHERE X = '2'")),
              1);
    // Deleting just marks the record: the file still counts 4 records below, and the record at
    // index 2 reports itself deleted.
    EXPECT_EQ(cnn.execute(QStringLiteral("DELETE FROM a WHERE X = '3'")), 1);

    // A second reader opens the file while the connection is still alive, so the changes must
    // already be on disk and can't be waiting for the connection to close.
    DbfFile fresh;
    fresh.open(path);
    ASSERT_EQ(fresh.recordCount(), 4u);
    // Rewriting records must leave the code page mark as it was, or the Cyrillic text would be
    // read with the wrong table.
    EXPECT_EQ(fresh.codePageMark(), 0x65);
    EXPECT_EQ(fresh.record(3), (QVector<QVariant>{QStringLiteral("9"),
                                                  QStringLiteral("Ёлкина О'Нил"), 7.25}));
    EXPECT_EQ(fresh.record(1), (QVector<QVariant>{QStringLiteral("2"), QStringLiteral("Петрова"),
                                                  21.0}));
    EXPECT_FALSE(fresh.isDeleted(1));
    EXPECT_TRUE(fresh.isDeleted(2));
    EXPECT_EQ(fresh.record(0), (QVector<QVariant>{QStringLiteral("1"), QStringLiteral("Иванов"),
                                                  10.5}));
    // The same connection sees the files as they are now, record numbers included.
    EXPECT_EQ(query(cnn, QStringLiteral("SELECT RECNO(), X, NAME FROM a")),
              (QStringList{"1|1|Иванов", "2|2|Петрова", "4|9|Ёлкина О'Нил"}));
    // A second insert after a deleted record keeps numbering with the file.
    cnn.execute(QStringLiteral("INSERT INTO a (X) SELECT Z FROM c WHERE Z = '4'"));
    // The new record goes to the end as number 5; the place of deleted record 3 is not used again.
    EXPECT_EQ(query(cnn, QStringLiteral("SELECT RECNO() FROM a WHERE X = '4'")), QStringList{"5"});

    // A second opinion from a separate program, taken where pgdbf is installed; elsewhere the test
    // ends with the checks above.
    if (const QString pgdbf = QStandardPaths::findExecutable(QStringLiteral("pgdbf"));
        !pgdbf.isEmpty()) {
        QProcess process;
        process.start(pgdbf, {QStringLiteral("-s"), QStringLiteral("cp866"), path});
        ASSERT_TRUE(process.waitForFinished(30000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        EXPECT_TRUE(out.contains(QStringLiteral("9\tЁлкина О'Нил\t7.25"))) << out.toStdString();
        // The two decimals come from the field, N(10,2): the value 21 must be stored as "21.00".
        EXPECT_TRUE(out.contains(QStringLiteral("2\tПетрова\t21.00"))) << out.toStdString();
        EXPECT_FALSE(out.contains(QStringLiteral("Сидоров"))) << out.toStdString();
    }
}

// A statement that fails on one row must leave no trace of the others, in the file or in what the
// connection shows.
TEST_F(FolderConnectionTest, AFailedChangeWritesNothing)
{
    const QString path = dir.filePath(QStringLiteral("a.DBF"));
    // The whole file is kept as bytes, so a change to the header would be noticed as well as one
    // to a record.
    const QByteArray before = readFile(path);
    DbfFolderConnection cnn(dir.path());
    // the second row's name is too long for C(20): neither row is written
    EXPECT_THROW(cnn.execute(QStringLiteral("INSERT INTO a (X, NAME) SELECT Y, "
                                            "IIF(Y = '4', REPLICATE('x', 21), 'ok') FROM b")),
                 AppError);
    // N(10,2) spends three of its ten characters on the point and decimals, leaving seven for
    // whole digits; this number has nine.
    EXPECT_THROW(cnn.execute(QStringLiteral("UPDATE a SET SUMMA = 123456789")), AppError);
    EXPECT_EQ(readFile(path), before);
    // 10.5 + 20 + 0 = 30.5 with three records: the connection's own view has gone back to the old
    // values too.
    EXPECT_EQ(query(cnn, QStringLiteral("SELECT COUNT(*), SUM(SUMMA) FROM a")),
              QStringList{"3|30.5"});
}

// A connection may have loaded a table before something else rewrites its file; later statements
// must see the new contents.
TEST_F(FolderConnectionTest, AChangedFileIsLoadedAgain)
{
    DbfFolderConnection cnn(dir.path());
    // This first query makes the connection load c, without which the later ones would not show a
    // reload.
    EXPECT_EQ(query(cnn, QStringLiteral("SELECT COUNT(*) FROM c")), QStringList{"2"});
    writeTable(dir.filePath(QStringLiteral("c.dbf")), {field("Z", 'C', 5), field("NOTE", 'C', 10)},
               {{QStringLiteral("7"), QStringLiteral("c7")}});
    // make sure the time stamp moves even on a coarse clock
    QFile file(dir.filePath(QStringLiteral("c.dbf")));
    // QFile sets a file time on an open file only, hence the open and close around it.
    file.open(QIODevice::ReadWrite);
    file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    file.close();
    EXPECT_EQ(query(cnn, QStringLiteral("SELECT NOTE FROM c")), QStringList{"c7"});
    // changed again, then a failing change: the newer file is what the connection shows
    writeTable(dir.filePath(QStringLiteral("c.dbf")), {field("Z", 'C', 5), field("NOTE", 'C', 10)},
               {{QStringLiteral("8"), QStringLiteral("c8")}});
    file.open(QIODevice::ReadWrite);
    // Ten seconds and not five, so that this stamp also differs from the previous one, which was
    // itself set ahead of the clock.
    file.setFileTime(QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime);
    file.close();
    // Z holds 5 characters and the text has 8, so the insert fails after the file has changed.
    EXPECT_THROW(cnn.execute(QStringLiteral("INSERT INTO c (Z) VALUES ('too long')")), AppError);
    EXPECT_EQ(query(cnn, QStringLiteral("SELECT NOTE FROM c")), QStringList{"c8"});
    // a damaged file gives its error through the connection
    writeFile(dir.filePath(QStringLiteral("bad.dbf")), QByteArray("\x03\x01\x02", 3));
    try {
        cnn.openRecordset(QStringLiteral("SELECT * FROM bad"));
        FAIL();
    } catch (const AppError &e) {
        // The message must carry the full path, since a folder may hold many tables.
        EXPECT_TRUE(e.description().contains(dir.filePath(QStringLiteral("bad.dbf"))));
    }
}

}  // namespace

// Every table of a statement whose file changed is loaded again, not only the first.
TEST_F(FolderConnectionTest, EveryChangedFileOfAStatementIsLoadedAgain)
{
    DbfFolderConnection cnn(dir.path());
    const QString join = QStringLiteral("SELECT b.INFO, c.NOTE FROM b JOIN c ON b.Y = c.Z");
    // Loads both tables, so that both are out of date after the rewrite below.
    EXPECT_EQ(query(cnn, join), (QStringList{"b2|c2", "b4|c4"}));
    writeTable(dir.filePath(QStringLiteral("B.dbf")), {field("Y", 'C', 5), field("INFO", 'C', 10)},
               {{QStringLiteral("7"), QStringLiteral("b7")}});
    writeTable(dir.filePath(QStringLiteral("c.dbf")), {field("Z", 'C', 5), field("NOTE", 'C', 10)},
               {{QStringLiteral("7"), QStringLiteral("c7")}});
    // Both stamps are moved before the next query. The QFile closes at the end of each pass, so no
    // handle is open when the connection reads.
    for (const char *name : {"B.dbf", "c.dbf"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    }
    // Key 7 is in the new version of both files and in neither old one: had just one been loaded
    // again, the join would give no rows.
    EXPECT_EQ(query(cnn, join), QStringList{"b7|c7"});
}

// Access::ReadOnly must stop changes whichever method they come through, while SELECT goes on
// working.
TEST_F(FolderConnectionTest, ASourceConnectionRefusesEveryChange)
{
    const QString path = dir.filePath(QStringLiteral("a.DBF"));
    const QByteArray before = readFile(path);
    DbfFolderConnection cnn(dir.path(), DbfFolderConnection::Access::ReadOnly);
    const QString refused = QStringLiteral(
        "Таблицы источника только читаются: изменяющее предложение не выполняется");
    for (const char *sql : {"DELETE FROM a", "UPDATE a SET NAME = 'x'",
                            "INSERT INTO a (X) VALUES ('9')", "INSERT INTO a (X) SELECT Y FROM b"}) {
        SCOPED_TRACE(sql);
        // errorOf uses openRecordset and the block below uses execute; both must refuse with the
        // same full message.
        EXPECT_EQ(errorOf(cnn, QString::fromLatin1(sql)), refused);
        try {
            cnn.execute(QString::fromLatin1(sql));
            ADD_FAILURE() << "executed";
        } catch (const AppError &e) {
            EXPECT_EQ(e.description(), refused);
        }
    }
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(query(cnn, QStringLiteral("SELECT COUNT(*) FROM a")), QStringList{"3"});
}

// N values at the full width of their fields keep every digit from the file to a
// column passed through unchanged, read whole or streamed, also where two of them
// are nearer to one double than to any other; statements still compare, order and
// compute on them as numbers.
TEST(FolderConnectionWideNumbers, AColumnPassedThroughKeepsEveryDigit)
{
    QTemporaryDir dir;
    // Widths are 2, 17, 19 and 20 characters. The values below are given as raw field bytes of
    // exactly these widths, because they are joined without padding.
    const QVector<platform::DbfField> fields = {field("ID", 'N', 2), field("S", 'N', 17, 2),
                                                field("R", 'N', 19, 4), field("W", 'N', 20)};
    // The prefix of the typed texts tells the kind of value expected: "s:" text, "d:" double, "i:"
    // integer. Doubles near 10^14 are 1/64 apart, so 99999999999998.99 and .98 both round to
    // .984375 and have to travel as text, while a value of 15 digits such as -99999999999998.9
    // survives as a double. In W, records 4 and 5 hold the limits of a signed 64-bit integer, and
    // the first three lie beyond them.
    const struct {
        QByteArray id, s, r, w;
        QString typedS, typedR, typedW;
    } rows[] = {
        {" 1", "99999999999998.99", "99999999999998.9999", "99999999999999999999",
         "s:99999999999998.99", "s:99999999999998.9999", "s:99999999999999999999"},
        {" 2", "99999999999998.98", "12345678901234.5678", "99999999999999999998",
         "s:99999999999998.98", "s:12345678901234.5678", "s:99999999999999999998"},
        {" 3", "-99999999999998.9", "-9999999999999.9999", "-9999999999999999999",
         "d:-99999999999998.9", "s:-9999999999999.9999", "s:-9999999999999999999"},
        {" 4", "             1.50", "             0.0001", " 9223372036854775807",
         "d:1.5", "d:1e-04", "i:9223372036854775807"},
        {" 5", "   00012345678.91", "            -0.0000", "-9223372036854775808",
         "d:12345678.91", "d:0", "i:-9223372036854775808"},
    };
    QVector<QByteArray> records;
    for (const auto &row : rows)
        records.append(row.id + row.s + row.r + row.w);
    // Written raw so that the digits reach the file without passing through a double on the way.
    writeFile(dir.filePath(QStringLiteral("t.dbf")), rawTable(0x03, fields, records));

    DbfFile file;
    file.open(dir.filePath(QStringLiteral("t.dbf")));
    DbfFolderConnection cnn(dir.path());
    // S is named plainly and R with its table, as both forms must count as a column passed
    // through. Ordering by ID keeps the rows in step with the record index used on the file.
    const QString all = QStringLiteral("SELECT S, t.R, W FROM t ORDER BY ID");
    auto whole = cnn.openRecordset(all);
    // The stream is open together with the whole recordset on one connection, and the two are
    // moved in step, so neither may disturb the other.
    auto stream = cnn.openStream(all);
    for (quint32 r = 0; r < std::size(rows); ++r) {
        SCOPED_TRACE(r + 1);
        const QStringList expected = {rows[r].typedS, rows[r].typedR, rows[r].typedW};
        QStringList read, wholeRow, streamRow;
        // Field 0 of the file is ID, so fields 1 to 3 match columns 0 to 2 of the statement.
        for (int i = 1; i <= 3; ++i)
            read << typedCell(file.recordValue(r, i));
        for (int i = 0; i < 3; ++i) {
            wholeRow << typedCell(whole->value(i));
            streamRow << typedCell(stream->value(i));
        }
        EXPECT_EQ(read, expected);
        EXPECT_EQ(wholeRow, expected);
        EXPECT_EQ(streamRow, expected);
        whole->moveNext();
        stream->moveNext();
    }
    // Computed on as numbers: compared, ordered, summed.
    const struct {
        // The expected IDs depend on numeric meaning. Ordering by W puts negatives first and
        // record 2 before 1, though both round to the same double. S = 12345678.91 finds record 5
        // despite its leading zeros, and W < 0 AND S < 0 leaves out record 5, whose S is positive.
        const char *sql;
        QStringList rows;
    } computed[] = {
        {"SELECT ID FROM t WHERE S > 99999999999998 ORDER BY S DESC", {"1", "2"}},
        {"SELECT ID FROM t ORDER BY W", {"3", "5", "4", "2", "1"}},
        {"SELECT ID FROM t WHERE W < 0 AND S < 0", {"3"}},
        {"SELECT COUNT(*) FROM t WHERE R > 12345678901234", {"2"}},
        {"SELECT ID FROM t WHERE S = 12345678.91", {"5"}},
    };
    for (const auto &c : computed) {
        SCOPED_TRACE(c.sql);
        auto rs = cnn.openRecordset(QString::fromUtf8(c.sql));
        // The rows are compared unsorted, since two of the statements check ORDER BY.
        EXPECT_EQ(rowsOf(*rs), c.rows);
    }
    // A change of another field leaves the wide values as the file held them.
    cnn.execute(QStringLiteral("UPDATE t SET ID = 9 WHERE ID = 2"));
    const QByteArray after = readFile(dir.filePath(QStringLiteral("t.dbf")));
    // A record's fields lie next to each other, so finding the new ID joined to the old bytes
    // shows that none of the three wide fields was rewritten in another form.
    EXPECT_TRUE(after.contains(" 9" + rows[1].s + rows[1].r + rows[1].w))
        << after.toStdString();
    // Copied into a new record, they are written as read.
    cnn.execute(QStringLiteral("INSERT INTO t (ID, S, R, W) SELECT 6, S, R, W FROM t WHERE ID = 1"));
    // Had S gone through a double, 99999999999998.99 would have come back as .98 at two decimals,
    // and this search would fail.
    EXPECT_TRUE(readFile(dir.filePath(QStringLiteral("t.dbf")))
                    .contains(" 6" + rows[0].s + rows[0].r + rows[0].w));
}
