// A look-up into an SQL table by a key column compares in the column's type, so
// the column's index serves it, and finds exactly the rows the comparison of the
// column's text with the value finds.
#include "dictionfixture.h"

#include "engine/linklookups.h"
#include "platform/odbcconnection.h"

namespace {

struct KeyCase {
    const char *column;
    const char *value;
    qint32 link;  // the row found, 0: none
};

class KeyLookup : public DictionTest {
protected:
    void SetUp() override
    {
        DictionTest::SetUp();
        if (IsSkipped())
            return;
        exec("CREATE TABLE keyed (link serial PRIMARY KEY, num integer, small smallint, "
             "big bigint, txt varchar(10))");
        exec("INSERT INTO keyed (link, num, small, big, txt) VALUES (1, 7, 7, 7, '007'), "
             "(2, -3, NULL, 9000000000, '7'), (3, 0, 0, 0, 'abc')");
    }

    // What the comparison of the column's text with value finds.
    qint32 textComparison(const QString &column, const QString &value)
    {
        auto rs = dest.connection->openRecordset(
            "SELECT link FROM keyed WHERE CAST(" + column + " AS varchar(8000)) = ?", {value});
        return rs->eof() ? 0 : rs->value(0).toInt();
    }

    QString plan(const QString &statement, const QVariant &value)
    {
        auto rs = dest.connection->openRecordset("EXPLAIN " + statement, {value});
        QStringList lines;
        for (; !rs->eof(); rs->moveNext())
            lines << rs->value(0).toString();
        return lines.join('\n');
    }
};

}  // namespace

TEST_F(KeyLookup, FindsExactlyWhatTheTextOfTheColumnFinds)
{
    const KeyCase cases[] = {
        {"NUM", "7", 1},           {"NUM", "-3", 2},  {"NUM", "0", 3},
        {"NUM", "007", 0},         {"NUM", "7.0", 0}, {"NUM", "abc", 0},
        {"NUM", "+7", 0},          {"NUM", "-0", 0},  {"NUM", " 7", 0},
        {"NUM", "99999999999", 0}, {"NUM", "", 0},    {"SMALL", "7", 1},
        {"SMALL", "40000", 0},     {"BIG", "9000000000", 2},
        {"BIG", "9000000000.0", 0}, {"TXT", "007", 1}, {"TXT", "7", 2},
        {"TXT", "abc", 3},         {"TXT", "ABC", 0},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(std::string(c.column) + " = '" + c.value + "'");
        const QString value = QString::fromUtf8(c.value);
        const qint32 link =
            convert().GetLinkFromSQLTable(value, "KEYED", QString::fromLatin1(c.column), "");
        EXPECT_EQ(link, c.link);
        EXPECT_EQ(link, textComparison(QString::fromLatin1(c.column), value));
    }
    // Nothing was refused on the way.
    EXPECT_TRUE(prompt.shown().isEmpty());
}

// The key column found by its position and by its name is the same column.
TEST_F(KeyLookup, TheKeyColumnByPositionOrByName)
{
    EXPECT_EQ(convert().GetLinkFromSQLTable("-3", "KEYED", qint16(2), ""), 2);
    EXPECT_EQ(convert().GetLinkFromSQLTable("-3", "KEYED", QStringLiteral("num"), ""), 2);
    prompt.expect({QStringLiteral("Сбой в функции GetLinkFromSQLTable():\nНе найдено имя поля для "
                                  "первичного ключа таблицы KEYED"),
                   QString(), platform::PromptIcon::None, platform::PromptButtons::Ok},
                  platform::PromptAnswer::Ok);
    EXPECT_EQ(convert().GetLinkFromSQLTable("7", "KEYED", QStringLiteral("NOSUCH"), ""), 0);
}

// On a 100,000-row table the look-up's statement is served by the key's index;
// the comparison of the column's text is not.
TEST_F(KeyLookup, AnIntegerKeyIsSoughtThroughItsIndex)
{
    exec("CREATE TABLE many (link serial PRIMARY KEY, num integer)");
    exec("INSERT INTO many (num) SELECT g * 3 FROM generate_series(1, 100000) g");
    exec("CREATE INDEX many_num ON many (num)");
    exec("ANALYZE many");
    EXPECT_EQ(convert().GetLinkFromSQLTable("300000", "MANY", QStringLiteral("NUM"), ""), 100000);
    const QString statement = convert().strConvSQL;
    const QString sent = plan(statement, 300000);
    EXPECT_TRUE(sent.contains("Index")) << sent.toStdString();
    EXPECT_FALSE(sent.contains("Seq Scan")) << sent.toStdString();
    const QString asText =
        plan("SELECT link FROM many WHERE CAST(num AS varchar(8000)) = ?", QStringLiteral("300000"));
    EXPECT_TRUE(asText.contains("Seq Scan")) << asText.toStdString();
}
