/*
 * Checks both snapshot reads against an index on disk. Tests insert file and version rows, call
 * snapshot_entries, and compare the entries one by one, with a plain SQL statement, or while a
 * second connection writes. Record ids and proven-on texts are found through the file's
 * fingerprint, but versions are counted by file id, so test rows set both on purpose. The last
 * test pages through live_files_after, passing the last key of one page as the start of the next.
 */
#include "core/index/snapshot_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/index/folder_tables.h"
#include "core/index/proof_results.h"
#include "testing/index_rows.h"

namespace tavlin::index {
namespace {

class SnapshotRowsTest : public testing::IndexTest {
 protected:
  // Equal keys would collapse into one entry here, so the caller checks the number of entries
  // first. Looking up an absent key with [] gives a blank entry, which then fails the comparison.
  std::map<std::string, SnapshotEntry> by_key(const SnapshotRows& rows) {
    std::map<std::string, SnapshotEntry> out;
    for (const auto& entry : rows.entries) out[entry.key] = entry;
    return out;
  }
};

TEST_F(SnapshotRowsTest, EveryFileBecomesAnEntry) {
  add_file({.path = "/w/none.txt", .id = "none", .sha256 = "n"});
  add_file({.path = "/w/many.txt", .id = "many", .sha256 = "m12", .also_in = "Phone"});
  add_file({.path = "/w/gone.txt", .id = "gone", .sha256 = "g", .status = "listed", .gone_unix = 5});
  add_file({.path = "/w/theirs.txt", .id = "theirs", .sha256 = "t", .status = "proven"});
  // Only the last of the twelve versions has the file's fingerprint m12, yet the expected count is
  // 12, because versions are counted by file id.
  for (int i = 1; i <= 12; ++i)
    add_version({.version_id = "m" + std::to_string(i), .file_id = "many", .sha256 = "m" + std::to_string(i)});
  add_version({.version_id = "g1", .file_id = "gone", .sha256 = "g", .status = "listed", .record_id = "rec-g",
               .proven_on = "2026-01-02"});
  // A version registered by another keeps its record id and date out of the entry; the count still
  // includes it.
  add_version({.version_id = "t1", .file_id = "theirs", .sha256 = "t", .status = "proven", .registered_by_other = 1,
               .record_id = "rec-t", .proven_on = "2026-01-03"});
  ASSERT_TRUE(add_orvik_folder(db_, "/W/Orvik"));

  auto rows = snapshot_entries(db_);
  ASSERT_TRUE(rows) << rows.error().text();
  ASSERT_EQ(rows->entries.size(), 4u);
  auto entries = by_key(*rows);
  // A file without versions has an empty count, not "0".
  EXPECT_EQ(entries["/w/none.txt"], (SnapshotEntry{"/w/none.txt", "pending", "", "n", "", "", "", ""}));
  EXPECT_EQ(entries["/w/many.txt"], (SnapshotEntry{"/w/many.txt", "pending", "Phone", "m12", "", "", "12", ""}));
  EXPECT_EQ(entries["/w/gone.txt"],
            (SnapshotEntry{"/w/gone.txt", "listed", "", "g", "rec-g", "2026-01-02", "1", ""}));
  EXPECT_EQ(entries["/w/theirs.txt"], (SnapshotEntry{"/w/theirs.txt", "proven", "", "t", "", "", "1", ""}));
  // The folder was added as /W/Orvik and comes back in lower case, the form the file keys have.
  EXPECT_EQ(rows->folder_keys, std::vector<std::string>{"/w/orvik"});
}

TEST_F(SnapshotRowsTest, AProofTurnsTheEntryStamped) {
  add_file({.path = "/w/a.txt", .id = "a", .sha256 = "s"});
  add_version({.version_id = "a", .file_id = "a", .sha256 = "s", .submitted_unix = 10});
  EXPECT_EQ(snapshot_entries(db_).value().entries[0].status, "pending");
  // The proof is recorded by fingerprint, and the next snapshot must show the new status together
  // with the record id and date.
  ASSERT_EQ(record_proof_status(db_, "s", "proven", "rec-1", "2026-05-10", 20).value(), std::vector<std::string>{"a"});
  EXPECT_EQ(snapshot_entries(db_).value().entries[0],
            (SnapshotEntry{"/w/a.txt", "proven", "", "s", "rec-1", "2026-05-10", "1", ""}));
}

// The rows of the plain statement with its three correlated subqueries, which the passes must match.
std::vector<SnapshotEntry> correlated_rows(const Connection& db) {
  // LIMIT 1 has no ORDER BY, so where several versions share a fingerprint the value comes from
  // the row SQLite reaches first. Record id and date are picked separately and may come from
  // different versions.
  auto stmt = db.query(
      "SELECT f.path, f.status, IFNULL(f.also_in, ''), f.sha256,"
      " IFNULL((SELECT v.record_id FROM versions v WHERE v.sha256 = f.sha256 AND v.record_id IS NOT NULL"
      " AND IFNULL(v.registered_by_other, 0) = 0 LIMIT 1), ''),"
      " IFNULL((SELECT v.proven_on FROM versions v WHERE v.sha256 = f.sha256 AND v.proven_on IS NOT NULL"
      " AND IFNULL(v.registered_by_other, 0) = 0 LIMIT 1), ''),"
      " (SELECT COUNT(*) FROM versions v WHERE v.file_id = f.device_local_file_id) FROM files f");
  std::vector<SnapshotEntry> rows;
  while (stmt && *stmt->step()) {
    const auto count = stmt->int64(6);
    rows.push_back({stmt->text(0), stmt->text(1), stmt->text(2), stmt->text(3), stmt->text(4), stmt->text(5),
                    count == 0 ? "" : std::to_string(count), ""});
  }
  return rows;
}

TEST_F(SnapshotRowsTest, SameRowsAsTheCorrelatedStatement) {
  // Files sharing fingerprints, versions of others, versions without a file, files without versions,
  // and record ids and proven-on texts on different versions of one fingerprint.
  for (int f = 0; f < 50; ++f) {
    add_file({.path = "/w/" + std::to_string(f), .id = "f" + std::to_string(f), .sha256 = "s" + std::to_string(f % 7),
              .status = f % 3 == 0 ? "proven" : "pending"});
  }
  for (int v = 0; v < 90; ++v) {
    const std::string n = std::to_string(v);
    // Record ids need an odd v and dates an even one, so no version carries both. For fingerprint
    // s1, v = 1 and 89 offer r1 and r89, v = 45 is ruled out as another's, and the only date is
    // d56.
    add_version({.version_id = "v" + n, .file_id = "f" + std::to_string(v % 45), .sha256 = "s" + std::to_string(v % 11),
                 .registered_by_other = v % 5 == 0 ? 1 : 0,
                 .record_id = v % 4 == 1 ? std::optional<std::string>("r" + n) : std::nullopt,
                 .proven_on = v % 6 == 2 ? std::optional<std::string>("d" + n) : std::nullopt});
  }
  auto rows = snapshot_entries(db_);
  ASSERT_TRUE(rows) << rows.error().text();
  // Vectors compare element by element, so the row order has to agree as well as the values.
  EXPECT_EQ(rows->entries, correlated_rows(db_));
  const auto with = [&](auto field) {
    return std::count_if(rows->entries.begin(), rows->entries.end(), [&](const auto& e) { return !(e.*field).empty(); });
  };
  EXPECT_GT(with(&SnapshotEntry::record_id), 0);
  EXPECT_GT(with(&SnapshotEntry::proven_on), 0);
  EXPECT_LT(with(&SnapshotEntry::versions), 50);  // files 45 to 49 have none
}

// Another connection records a file with its first version just as the file rows are read.
struct LateWriter {
  const Connection* other = nullptr;
  bool done = false;
};

// SQLite calls this when a statement on the traced connection starts to run. The match is on the
// start of the SQL text, so rewording the file query stops the hook from firing, which the test
// notices through done.
int write_before_the_file_scan(unsigned, void* context, void* statement, void*) {
  auto* writer = static_cast<LateWriter*>(context);
  const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
  if (writer->done || sql == nullptr || !std::string_view(sql).starts_with("SELECT path, status")) return 0;
  writer->done = true;
  (void)writer->other->exec(
      "INSERT INTO files (path, device_local_file_id, sha256, size, modified_unix) VALUES ('/w/late', 'late', 'l', 1, 1);"
      "INSERT INTO versions (version_id, file_id, sha256, size, modified_unix, seen_unix)"
      " VALUES ('late', 'late', 'l', 1, 1, 1)");
  return 0;
}

TEST_F(SnapshotRowsTest, ReadsTheIndexAtOneMoment) {
  add_file({.path = "/w/a", .id = "a"});
  add_version({.version_id = "a", .file_id = "a"});
  auto other = open_index(index_path(dir_.path()));
  ASSERT_TRUE(other) << other.error().text();
  LateWriter writer{&*other};
  sqlite3_trace_v2(db_.get(), SQLITE_TRACE_STMT, write_before_the_file_scan, &writer);
  auto rows = snapshot_entries(db_);
  // The hook holds a pointer to the local writer, so it is removed before an assertion can leave
  // the test body.
  sqlite3_trace_v2(db_.get(), 0, nullptr, nullptr);
  ASSERT_TRUE(writer.done);
  ASSERT_TRUE(rows) << rows.error().text();
  // Either before the other connection's write or after it, never a file without its version.
  for (const auto& entry : rows->entries) EXPECT_EQ(entry.versions, "1") << entry.key;
}

TEST_F(SnapshotRowsTest, FailureIsReturned) {
  ASSERT_TRUE(db_.exec("DROP TABLE orvik_folders"));
  EXPECT_FALSE(snapshot_entries(db_));
}

TEST_F(SnapshotRowsTest, LiveFilesPageInKeyByteOrder) {
  add_file({.path = "/w/b", .id = "b", .display_path = "/w/B"});
  add_file({.path = "/w/a", .id = "a"});
  add_file({.path = "/w/\xc3\xa9", .id = "e-acute"});  // U+00E9
  add_file({.path = "/w/\xc3\xa0", .id = "a-grave"});  // U+00E0 sorts before it by bytes
  // Key /w/c would sort between /w/b and the accented names, so its absence from the second page
  // shows that gone files are left out.
  add_file({.path = "/w/c", .id = "gone", .gone_unix = 1});

  auto page = live_files_after(db_, "", 2);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->size(), 2u);
  EXPECT_EQ((*page)[0].second, "/w/a");
  EXPECT_EQ((*page)[1].first.display_path, std::filesystem::path("/w/B"));
  auto rest = live_files_after(db_, (*page)[1].second, 10);
  ASSERT_TRUE(rest);
  ASSERT_EQ(rest->size(), 2u);
  EXPECT_EQ((*rest)[0].first.device_local_file_id, "a-grave");
  EXPECT_EQ((*rest)[1].first.device_local_file_id, "e-acute");
  EXPECT_TRUE(live_files_after(db_, "/w/\xc3\xa9", 10).value().empty());
}

}  // namespace
}  // namespace tavlin::index
