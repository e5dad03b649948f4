// A fresh index in a temp folder for tests, with plain inserts of file and version rows in the
// states a test needs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/index/index_db.h"
#include "testing/temp_dir.h"

namespace tavlin::testing {

// A test sets the fields it cares about and leaves the rest. The defaults agree with those of
// VersionValues, so a plain file row and a plain version row describe the same content: "sha-a",
// size 10, modified at 1000.
struct FileValues {
  std::string path{};  // the key
  std::string id{};
  std::string sha256 = "sha-a";
  std::string status = "pending";
  std::optional<std::string> display_path{};
  std::optional<std::int64_t> gone_unix{};
  std::optional<std::int64_t> retired_unix{};
  std::optional<std::string> also_in{};
};

struct VersionValues {
  std::string version_id{};
  std::string file_id{};
  std::string sha256 = "sha-a";
  std::string status = "pending";
  std::optional<std::int64_t> submitted_unix{};
  std::optional<std::string> hold_day{};
  std::optional<std::int64_t> retry_at{};
  std::int64_t attempts = 0;
  std::int64_t registered_by_other = 0;
  std::optional<std::string> record_id{};
  std::optional<std::string> proven_on{};
  std::int64_t seen_unix = 100;
  std::optional<std::int64_t> status_checked_unix{};
  std::int64_t size = 10;
};

class IndexTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so tests can use db_ without
  // checking that it opened.
  void SetUp() override {
    auto opened = index::open_index(index::index_path(dir_.path()));
    ASSERT_TRUE(opened) << opened.error().text();
    db_ = std::move(*opened);
  }

  // ASSERT_TRUE leaves only this helper: after a refused insert the test is marked failed but
  // keeps running.
  void add_file(const FileValues& f) {
    auto r = db_.execute(
        "INSERT INTO files (path, device_local_file_id, sha256, size, modified_unix, status, display_path,"
        " gone_unix, retired_unix, also_in) VALUES (?1, ?2, ?3, 10, 1000, ?4, ?5, ?6, ?7, ?8)",
        f.path, f.id, f.sha256, f.status, f.display_path, f.gone_unix, f.retired_unix, f.also_in);
    ASSERT_TRUE(r) << r.error().text();
  }

  void add_version(const VersionValues& v) {
    // Arguments follow the column list, not the order of the struct. The modified time is the
    // literal 1000 and takes no parameter, so ?5 is already seen_unix and ?6 the status.
    auto r = db_.execute(
        "INSERT INTO versions (version_id, file_id, sha256, size, modified_unix, seen_unix, status, submitted_unix,"
        " hold_day, retry_at, attempts, registered_by_other, record_id, proven_on, status_checked_unix)"
        " VALUES (?1, ?2, ?3, ?4, 1000, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
        v.version_id, v.file_id, v.sha256, v.size, v.seen_unix, v.status, v.submitted_unix, v.hold_day, v.retry_at,
        v.attempts, v.registered_by_other, v.record_id, v.proven_on, v.status_checked_unix);
    ASSERT_TRUE(r) << r.error().text();
  }

  // The first column of the first row as text; "NULL" for NULL or no row.
  template <class... Args>
  std::string text(const char* sql, const Args&... args) {
    // A failed query comes back as text too, so a comparison in a test fails with the database's
    // message in view.
    auto value = db_.query_text(sql, args...);
    if (!value) return "error: " + value.error().text();
    return value->value_or("NULL");
  }

  template <class... Args>
  std::int64_t number(const char* sql, const Args&... args) {
    // A failed query and an empty result both give -1, so this suits columns that never hold
    // negative numbers.
    auto value = db_.query_int64(sql, args...);
    return value && *value ? **value : -1;
  }

  // Makes every write to the table fail, as a full disk or a broken index would.
  void refuse_writes_to(const std::string& table) {
    // An SQLite trigger watches one kind of write, so three are needed. They fire per row: an
    // UPDATE or DELETE that matches no row still succeeds. The trigger names are fixed by the
    // table, so a second call for the same table fails its assertion.
    for (const char* op : {"INSERT", "UPDATE", "DELETE"}) {
      std::string sql = "CREATE TRIGGER refuse_" + std::string(op) + "_" + table + " BEFORE " + op + " ON " + table +
                        " BEGIN SELECT RAISE(FAIL, 'refused'); END";
      ASSERT_TRUE(db_.exec(sql));
    }
  }

  // Declared before the connection so that it is destroyed after it, and the database is closed
  // before its folder goes.
  TempDir dir_;
  Connection db_;
};

}  // namespace tavlin::testing
