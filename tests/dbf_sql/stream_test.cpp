// Rows read as a stream from the folder connection: the same names, types and
// values as the rows it hands out in memory, the count known before reading, and
// the rows still readable after the connection object has gone. Dates and
// timestamps decoded from their stored text as the text parser did.
#include "dbffixtures.h"

#include "platform/apperror.h"
#include "dbf/dbffolderconnection.h"
#include "platform/recordset.h"
#include "dbf/storeddate.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using dbffix::field;
using dbffix::writeTable;
using platform::DbfFolderConnection;
using platform::Recordset;

namespace {

// Checks that openStream yields the same recordset as openRecordset for the same SQL, over a small
// table written to a temporary folder before each test. dump turns either recordset into text
// lines, so one list comparison covers names, types, values and Nulls. It runs the recordset to
// its end, so the row count is checked before the stream is dumped. The date test needs no table:
// it compares the decoders with Qt's own parsing of the same text.
class StreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeTable(dir.filePath(QStringLiteral("typed.dbf")),
                   {field("NAME", 'C', 10), field("N", 'N', 5, 1), field("D", 'D', 8),
                    field("L", 'L', 1), field("I", 'I', 4)},
                   {{QStringLiteral("первый"), 1.5, QDate(2024, 2, 29), true, 5},
                    {QStringLiteral("второй"), QVariant(), QVariant(), false, 6},
                    {QStringLiteral("третий"), 3, QDate(1999, 12, 31), QVariant(), 7}},
                   0x65);
    }

    // Every row of a recordset as text lines, with the names and types first.
    static QStringList dump(Recordset &rows)
    {
        QStringList lines;
        QString head;
        for (int i = 0; i < rows.fieldCount(); ++i)
            head += rows.fieldName(i) + QLatin1Char(':') + QString::number(rows.fieldType(i))
                    + QLatin1Char(' ');
        lines << head;
        // Nothing moves to a first row here: the recordset must stand on it when opened. The loop
        // leaves it at the end, so a second dump would give only the header line.
        for (; !rows.eof(); rows.moveNext()) {
            QString line;
            for (int i = 0; i < rows.fieldCount(); ++i) {
                const QVariant v = rows.value(i);
                // The type name is part of the text so that values that print alike still differ:
                // an int 3 gives "int=3|", a double 3 "double=3|".
                line += platform::isNullValue(v)
                            ? QStringLiteral("<null>|")
                            : QString::fromLatin1(v.metaType().name()) + QLatin1Char('=')
                                  + v.toString() + QLatin1Char('|');
            }
            lines << line;
        }
        return lines;
    }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(StreamTest, SameRowsAsInMemoryWithTheCountKnownFirst)
{
    const char *statements[] = {
        "SELECT * FROM typed",
        "SELECT NAME, D, RECNO() AS R FROM typed WHERE I > 5 ORDER BY NAME DESC",
        // a computed column that is Null in its first row takes the type of a later one
        "SELECT IIF(I = 5, NULL, N * 2) AS X, MAX(D) AS M FROM typed GROUP BY I",
        "SELECT NAME FROM typed WHERE I > 100",
        // only the number of rows to learn: counted, not stepped through
        "SELECT NAME, N FROM typed WHERE I > 5",
        "SELECT DISTINCT L FROM typed",
        "SELECT NAME FROM typed UNION ALL SELECT NAME FROM typed WHERE I = 6",
        "SELECT TOP 2 NAME, I FROM typed ORDER BY I",
        "SELECT L FROM typed GROUP BY L",
        "SELECT * FROM typed;",
        "SELECT * FROM typed && the rest is a comment",
    };
    for (const char *sql : statements) {
        SCOPED_TRACE(sql);
        DbfFolderConnection cnn(dir.path());
        auto memory = cnn.openRecordset(QString::fromLatin1(sql));
        const QStringList expected = dump(*memory);
        auto stream = cnn.openStream(QString::fromLatin1(sql));
        // The first line of the dump is the header, so the rows are one fewer: I > 5 keeps 6 and
        // 7, giving three lines and a count of 2.
        EXPECT_EQ(stream->recordCount(), expected.size() - 1);
        EXPECT_EQ(dump(*stream), expected);
    }
}

TEST_F(StreamTest, ParametersCountAsTheyFilter)
{
    DbfFolderConnection cnn(dir.path());
    for (int above : {4, 5, 7}) {
        SCOPED_TRACE(above);
        const QString sql = QStringLiteral("SELECT NAME FROM typed WHERE I > ?");
        const QStringList expected = dump(*cnn.openRecordset(sql, {above}));
        auto stream = cnn.openStream(sql, {above});
        EXPECT_EQ(stream->recordCount(), expected.size() - 1);
        EXPECT_EQ(dump(*stream), expected);
    }
    // A placeholder without a value must fail at opening, before a row is asked for.
    EXPECT_THROW(cnn.openStream(QStringLiteral("SELECT NAME FROM typed WHERE I > ?")),
                 platform::AppError);
}

TEST_F(StreamTest, RowsOutliveTheConnectionAndFailuresComeAtOpening)
{
    // Declared outside the block so that it outlives cnn, which is destroyed at the closing brace
    // before a row is read.
    std::unique_ptr<Recordset> rows;
    {
        DbfFolderConnection cnn(dir.path());
        rows = cnn.openStream(QStringLiteral("SELECT NAME FROM typed ORDER BY I"));
    }
    ASSERT_EQ(rows->recordCount(), 3);
    QStringList names;
    for (; !rows->eof(); rows->moveNext())
        names << rows->value(0).toString();
    EXPECT_EQ(names, QStringList({"первый", "второй", "третий"}));
    rows->close();
    EXPECT_TRUE(rows->eof());

    DbfFolderConnection cnn(dir.path());
    EXPECT_THROW(cnn.openStream(QStringLiteral("SELECT NOSUCH FROM typed")), platform::AppError);
    EXPECT_THROW(cnn.openStream(QStringLiteral("SELECT * FROM missing")), platform::AppError);
    // the connection still serves statements after a stream has gone
    EXPECT_EQ(cnn.openStream(QStringLiteral("SELECT COUNT(*) FROM typed"))->value(0).toInt(), 3);
}

TEST(StoredDate, DecodesExactlyWhatTheTextParserAccepted)
{
    const char *texts[] = {
        "2024-02-29", "2023-02-29", "1999-12-31", "0000-01-01", "0001-01-01",
        "2024-1-05", "2024/01/05", "20240105", "abcd-ef-gh", "2024-13-01", "",
        "2024-02-29 12:30:45", "2024-02-29 23:59:59", "2024-02-29 24:00:00",
        "2024-02-29 12:30", "2024-02-29 12:30:45.5", "2024-02-29T12:30:45",
        "2024-02-29 1:30:45", "9999-12-31 00:00:00",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        const QString s = QString::fromLatin1(text);
        const qsizetype length = qsizetype(std::strlen(text));
        // Only the first ten characters count here, so "2024-02-29T12:30:45" still gives a date
        // though it gives no timestamp.
        EXPECT_EQ(platform::storedDate(text, length),
                  QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd")));
        const QDate date = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
        const QTime time = QTime::fromString(s.mid(11), QStringLiteral("HH:mm:ss"));
        // The length is tested first, so at(10) is reached only when that character exists. 19 is
        // 10 for the date, 1 for the space and 8 for the time: "2024-02-29 1:30:45" has 18 and
        // gives no timestamp, while "2024-02-29 24:00:00" has 19 but fails as a time.
        const QDateTime stamp = s.size() == 19 && s.at(10) == QLatin1Char(' ') && date.isValid()
                                        && time.isValid()
                                    ? QDateTime(date, time, Qt::UTC)
                                    : QDateTime();
        EXPECT_EQ(platform::storedTimestamp(text, length), stamp);
    }
    EXPECT_FALSE(platform::storedDate(nullptr, 0).isValid());
}
