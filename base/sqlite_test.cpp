#include "base/sqlite.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace tavlin {
namespace {

TEST(Sqlite, BindsAndReadsTypedColumns) {
  testing::TempDir dir;
  auto db = Connection::open_wal(dir / "t.sqlite3");
  ASSERT_TRUE(db) << db.error().text();
  ASSERT_TRUE(db->exec("CREATE TABLE t (a INTEGER, b TEXT, c TEXT)"));
  auto changed = db->execute("INSERT INTO t VALUES (?1, ?2, ?3)", 7, "seven", std::optional<std::string>{});
  ASSERT_TRUE(changed);
  EXPECT_EQ(*changed, 1);
  auto stmt = db->query("SELECT a, b, c FROM t WHERE a = ?1", 7);
  ASSERT_TRUE(stmt);
  ASSERT_TRUE(*stmt->step());
  EXPECT_EQ(stmt->int64(0), 7);
  EXPECT_EQ(stmt->text(1), "seven");
  EXPECT_EQ(stmt->optional_text(2), std::nullopt);
  EXPECT_FALSE(*stmt->step());
  EXPECT_EQ(*db->query_text("SELECT b FROM t WHERE a = 8"), std::nullopt);
  ASSERT_TRUE(db->execute("INSERT INTO t VALUES (8, ?1, NULL)", std::string_view{}));
  EXPECT_EQ(*db->query_text("SELECT b FROM t WHERE a = 8"), "");
  EXPECT_EQ(*db->query_text("PRAGMA journal_mode"), "wal");
}

TEST(Sqlite, ErrorsCarryCodeAndMessage) {
  testing::TempDir dir;
  auto db = Connection::open(dir / "t.sqlite3");
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->exec("CREATE TABLE t (a TEXT PRIMARY KEY)"));
  ASSERT_TRUE(db->execute("INSERT INTO t VALUES (?1)", "x"));
  auto clash = db->execute("INSERT INTO t VALUES (?1)", "x");
  ASSERT_FALSE(clash);
  EXPECT_EQ(clash.error().code, SQLITE_CONSTRAINT);
  EXPECT_NE(clash.error().text().find("UNIQUE"), std::string::npos);
  auto bad = db->prepare("SELEC 1");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code, SQLITE_ERROR);
}

TEST(Sqlite, TransactionRollsBackOnFailure) {
  testing::TempDir dir;
  auto db = Connection::open(dir / "t.sqlite3");
  ASSERT_TRUE(db->exec("CREATE TABLE t (a TEXT PRIMARY KEY)"));
  auto result = in_transaction(*db, [&]() -> SqlResult<void> {
    if (auto r = db->execute("INSERT INTO t VALUES ('a')"); !r) return std::unexpected(r.error());
    if (auto r = db->execute("INSERT INTO t VALUES ('a')"); !r) return std::unexpected(r.error());
    return {};
  });
  EXPECT_FALSE(result);
  EXPECT_EQ(*db->query_int64("SELECT count(*) FROM t"), 0);
}

}  // namespace
}  // namespace tavlin
