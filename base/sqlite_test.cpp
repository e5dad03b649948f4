/*
 * Runs the connection, statement, transaction and row-reading helpers against real SQLite database
 * files. A test opens a database in a temporary directory, creates the tables it needs, then
 * checks both the returned values and what the database holds afterwards. The directory is
 * declared before the connection, so the connection is destroyed first.
 */
#include "base/sqlite.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "testing/temp_dir.h"

namespace tavlin {
namespace {

TEST(Sqlite, BindsAndReadsTypedColumns) {
  testing::TempDir dir;
  auto db = Connection::open_wal(dir / "t.sqlite3");
  ASSERT_TRUE(db) << db.error().text();
  ASSERT_TRUE(db->exec("CREATE TABLE t (a INTEGER, b TEXT, c TEXT)"));
  // The disengaged optional reaches the nullopt overload and is stored as NULL, which column c
  // later reads back as none.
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
  // A default string_view has a null data pointer and length 0. It must still be stored as empty
  // text: the next check tells "" apart from the none that NULL would give.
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
  // The primary key makes the second "x" fail while the statement steps, not while it is prepared.
  // The expected value is the primary result code; an extended one would not compare equal.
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
  // The first insert succeeds and the second hits the primary key, so the count of 0 below shows
  // that a row already written was undone.
  auto result = in_transaction(*db, [&]() -> SqlResult<void> {
    if (auto r = db->execute("INSERT INTO t VALUES ('a')"); !r) return std::unexpected(r.error());
    if (auto r = db->execute("INSERT INTO t VALUES ('a')"); !r) return std::unexpected(r.error());
    return {};
  });
  EXPECT_FALSE(result);
  EXPECT_EQ(*db->query_int64("SELECT count(*) FROM t"), 0);
}

TEST(Sqlite, TransactionRollsBackWhenTheBodyThrows) {
  testing::TempDir dir;
  auto db = Connection::open(dir / "t.sqlite3");
  ASSERT_TRUE(db->exec("CREATE TABLE t (a TEXT PRIMARY KEY)"));
  EXPECT_THROW((void)in_transaction(*db,
                                    [&]() -> SqlResult<void> {
                                      if (auto r = db->execute("INSERT INTO t VALUES ('a')"); !r)
                                        return std::unexpected(r.error());
                                      throw std::runtime_error("fault");
                                    }),
               std::runtime_error);
  // SQLite reports autocommit as zero between a BEGIN and its COMMIT or ROLLBACK, so non-zero
  // means the unwinding ended the transaction.
  EXPECT_NE(sqlite3_get_autocommit(db->get()), 0) << "no transaction is left open";
  EXPECT_EQ(*db->query_int64("SELECT count(*) FROM t"), 0);
}

// A deferred foreign key is checked at COMMIT, which then fails and leaves the transaction open.
struct FailingCommit : ::testing::Test {
  void SetUp() override {
    db = std::move(*Connection::open(dir / "t.sqlite3"));
    ASSERT_TRUE(db.exec("PRAGMA foreign_keys = ON; CREATE TABLE p (id INTEGER PRIMARY KEY);"
                        "CREATE TABLE c (pid INTEGER REFERENCES p (id) DEFERRABLE INITIALLY DEFERRED)"));
  }
  testing::TempDir dir;
  Connection db;
};

TEST_F(FailingCommit, CommitReportsTheFailureAndKeepsNothing) {
  auto transaction = Transaction::begin(db, TransactionKind::Immediate);
  ASSERT_TRUE(transaction);
  ASSERT_TRUE(db.execute("INSERT INTO c VALUES (7)"));
  auto committed = transaction->commit();
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error().code, SQLITE_CONSTRAINT);
  // A COMMIT refused for a deferred key leaves SQLite's transaction open, so non-zero here means
  // commit() itself rolled back.
  EXPECT_NE(sqlite3_get_autocommit(db.get()), 0);
  EXPECT_EQ(*db.query_int64("SELECT count(*) FROM c"), 0);

  // The body succeeds with 1, yet the caller must get the error, because the missing parent row 8
  // is noticed only at the commit after the body. The earlier transaction object is still in scope
  // but finished, so this one starts with its own BEGIN, not a savepoint.
  auto result = in_transaction(db, [&]() -> SqlResult<int> {
    if (auto r = db.execute("INSERT INTO c VALUES (8)"); !r) return std::unexpected(r.error());
    return 1;
  });
  EXPECT_FALSE(result);
  EXPECT_EQ(*db.query_int64("SELECT count(*) FROM c"), 0);
}

TEST(Sqlite, TransactionInsideATransactionIsASavepoint) {
  testing::TempDir dir;
  auto db = Connection::open(dir / "t.sqlite3");
  ASSERT_TRUE(db->exec("CREATE TABLE t (a TEXT)"));
  auto outer = Transaction::begin(*db);
  ASSERT_TRUE(outer);
  ASSERT_TRUE(db->execute("INSERT INTO t VALUES ('kept')"));
  {
    // Leaving the scope without a commit undoes only the work since this savepoint; the row 'kept'
    // belongs to the outer transaction and stays.
    auto dropped = Transaction::begin(*db);
    ASSERT_TRUE(dropped && dropped->nested());
    ASSERT_TRUE(db->execute("INSERT INTO t VALUES ('dropped')"));
  }
  // Releasing a savepoint only hands its rows to the outer transaction, so 'released' becomes
  // permanent at the outer commit, which must come last.
  auto inner = Transaction::begin(*db);
  ASSERT_TRUE(db->execute("INSERT INTO t VALUES ('released')"));
  ASSERT_TRUE(inner->commit());
  ASSERT_TRUE(outer->commit());
  auto rows = query_rows(*db, "SELECT a FROM t ORDER BY a", [](const Statement& row) { return row.text(0); });
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, (std::vector<std::string>{"kept", "released"}));
}

TEST(Sqlite, RowLoopsStopAtTheFirstError) {
  testing::TempDir dir;
  auto db = Connection::open(dir / "t.sqlite3");
  ASSERT_TRUE(db->exec("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1), (2), (3)"));
  // Returning a SqlResult selects the checked branch of collect_rows. Row 1 is collected, row 2
  // ends the loop with "two", row 3 is never read, and the caller gets the error instead of the
  // partial list.
  auto read = [](const Statement& row) -> SqlResult<std::int64_t> {
    if (row.int64(0) == 2) return std::unexpected(SqlError{SQLITE_MISMATCH, "two"});
    return row.int64(0);
  };
  auto rows = query_rows(*db, "SELECT a FROM t ORDER BY a", read);
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().message, "two");
  // A step that fails half-way is an error, never a shorter list.
  auto failing = query_rows(*db, "SELECT CASE WHEN a = 3 THEN abs(-9223372036854775807 - 1) ELSE a END FROM t",
                            [](const Statement& row) { return row.int64(0); });
  // For a = 3, abs() gets the smallest 64-bit integer, whose positive counterpart does not fit, so
  // SQLite raises an overflow error from the step.
  EXPECT_FALSE(failing);
}

}  // namespace
}  // namespace tavlin
