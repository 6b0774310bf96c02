// SQLite's own allocator: database pages in huge-page regions, everything else from malloc.
// Data must survive slots being reused and growing through the slot sizes, and closing the
// last database must give every region back.
#include "dbf/sqlitememory.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace {

class Database
{
public:
    Database()
    {
        EXPECT_EQ(sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                  nullptr),
                  SQLITE_OK);
        exec("PRAGMA page_size = 65536");
    }
    ~Database() { close(); }
    void close()
    {
        if (db)
            sqlite3_close(db);
        db = nullptr;
    }
    void exec(const char *sql)
    {
        char *error = nullptr;
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK)
            << sql << ": " << (error ? error : "");
    }
    std::string text(const char *sql)
    {
        sqlite3_stmt *st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK) << sql;
        std::string value;
        if (st && sqlite3_step(st) == SQLITE_ROW) {
            const auto *bytes = sqlite3_column_text(st, 0);
            value.assign(reinterpret_cast<const char *>(bytes), size_t(sqlite3_column_bytes(st, 0)));
        }
        sqlite3_finalize(st);
        return value;
    }

    sqlite3 *db = nullptr;
};

// Every row is 1000 copies of a letter chosen by its id, followed by the id.
constexpr const char *kRowsBadSummary =
    "SELECT count(*) || ' ' || sum(b <> printf('%.*c', 1000, char(65 + id % 26)) || id) FROM t";

}  // namespace

TEST(SqliteMemory, RowsSurviveRegionsSlotReuseAndGrowthAndClosingGivesTheRegionsBack)
{
    ASSERT_TRUE(platform::installSqliteMemory());
    {
        Database d;
        d.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, b TEXT)");
        // About 40 MB of pages: more than one region.
        d.exec("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 40000) "
               "INSERT INTO t SELECT i, printf('%.*c', 1000, char(65 + i % 26)) || i FROM c");
        EXPECT_GE(platform::sqliteMemoryRegions(), 2);
        EXPECT_EQ(d.text(kRowsBadSummary), "40000 0");

        // Freed pages are handed out again.
        d.exec("DELETE FROM t WHERE id % 2 = 0");
        d.exec("WITH RECURSIVE c(i) AS (SELECT 40001 UNION ALL SELECT i + 1 FROM c WHERE i < 60000) "
               "INSERT INTO t SELECT i, printf('%.*c', 1000, char(65 + i % 26)) || i FROM c");
        EXPECT_EQ(d.text(kRowsBadSummary), "40000 0");

        // A value growing from below the slot size, through it and beyond it.
        std::string expected;
        for (int id = 1; id <= 399; id += 2)
            expected += std::string(1000, char(65 + id % 26)) + std::to_string(id);
        EXPECT_EQ(d.text("SELECT group_concat(b, '') FROM (SELECT b FROM t WHERE id < 400 ORDER BY id)"),
                  expected);

        d.close();
        EXPECT_EQ(platform::sqliteMemoryRegions(), 0);
    }
}
