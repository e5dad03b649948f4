/*
 * Pins the behaviour of the send queue against rows in a test database. Each test writes files and
 * versions through the fixture, calls the queue functions on db_ and reads the outcome back, as
 * lists of version ids or through direct SELECTs. Time comes in only as arguments, so due times
 * and day holds are checked to the exact second or minute. The order of the add_version calls
 * matters: batches come back in that order, and the pruning keeps the row inserted last. The last
 * test looks at query plans instead of results.
 */
#include "core/index/send_queue.h"

#include <gtest/gtest.h>

#include "testing/index_rows.h"

namespace tavlin::index {
namespace {

using testing::FileValues;
using testing::VersionValues;

// Takes the minute before the time, the reverse of DayClock's own field order, so that tests
// without retry times can leave the time out.
DayClock at(const std::string& day, int minute, std::int64_t now = 5000) { return DayClock{day, now, minute}; }

std::vector<std::string> ids(const IndexResult<std::vector<QueuedVersion>>& rows) {
  // The message is built only when the expectation fails, so error() is not reached on a result
  // that holds rows. A failed result then gives an empty list, and the test is already marked as
  // failed even where it expects no ids.
  EXPECT_TRUE(rows) << rows.error().text();
  std::vector<std::string> out;
  if (rows)
    for (const auto& row : *rows) out.push_back(row.version_id);
  return out;
}

using Ids = std::vector<std::string>;

class SendQueue : public testing::IndexTest {};

TEST_F(SendQueue, DayHoldIsReleasedAtMinute1439) {
  add_file({.path = "/w/a", .id = "f1"});
  // Inserted out of day order, so the expected lists below show that a batch follows insertion,
  // not the hold day.
  add_version({.version_id = "today", .file_id = "f1", .sha256 = "s1", .hold_day = "2026-05-10"});
  add_version({.version_id = "yesterday", .file_id = "f1", .sha256 = "s2", .hold_day = "2026-05-09"});
  add_version({.version_id = "tomorrow", .file_id = "f1", .sha256 = "s3", .hold_day = "2026-05-11"});
  add_version({.version_id = "free", .file_id = "f1", .sha256 = "s4"});

  // One minute before the release only the past day and the version without a hold are due. The
  // two calls split the four versions between them, with none in both.
  EXPECT_EQ(ids(due_versions(db_, 1000, at("2026-05-10", 1438))), (Ids{"yesterday", "free"}));
  EXPECT_EQ(ids(held_versions(db_, at("2026-05-10", 1438))), (Ids{"today", "tomorrow"}));

  EXPECT_EQ(ids(due_versions(db_, 1000, at("2026-05-10", 1439))), (Ids{"today", "yesterday", "free"}));
  EXPECT_EQ(ids(held_versions(db_, at("2026-05-10", 1439))), (Ids{"tomorrow"}));

  // Once the date has changed, the hold of 2026-05-10 is over at any minute, while 2026-05-11 is
  // now the current day and waits for its own minute 1439.
  EXPECT_EQ(ids(due_versions(db_, 1000, at("2026-05-11", 0))), (Ids{"today", "yesterday", "free"}));
  // All four are due here, and the limit of 2 keeps the first two inserted.
  EXPECT_EQ(ids(due_versions(db_, 2, at("2026-05-11", 1439))), (Ids{"today", "yesterday"}));
}

TEST_F(SendQueue, OnlyTheLastHeldVersionOfADaySurvives) {
  add_file({.path = "/w/a", .id = "f1"});
  add_version({.version_id = "morning", .file_id = "f1", .sha256 = "s1", .hold_day = "2026-05-10"});
  // Shares file and day with the unsent ones, but is already submitted: the pruning must neither
  // delete it nor take it for a later version that replaces an unsent one.
  add_version({.version_id = "sent", .file_id = "f1", .sha256 = "s2", .submitted_unix = 10, .hold_day = "2026-05-10"});
  add_version({.version_id = "evening", .file_id = "f1", .sha256 = "s3", .hold_day = "2026-05-10"});
  add_version({.version_id = "other day", .file_id = "f1", .sha256 = "s4", .hold_day = "2026-05-11"});

  // Not due yet, and still the pruning runs.
  EXPECT_EQ(ids(due_versions(db_, 1000, at("2026-05-10", 600))), Ids{});
  EXPECT_EQ(number("SELECT COUNT(*) FROM versions WHERE version_id = 'morning'"), 0);
  // "evening" stays because no later unsent row has its day; "other day" has a later row number
  // but another day, so it does not displace "evening".
  EXPECT_EQ(ids(held_versions(db_, at("2026-05-10", 600))), (Ids{"evening", "other day"}));
  // The three left are "sent", "evening" and "other day".
  EXPECT_EQ(number("SELECT COUNT(*) FROM versions"), 3);
}

TEST_F(SendQueue, RetryTimeIsDueFromThatSecond) {
  add_file({.path = "/w/a", .id = "f1"});
  add_version({.version_id = "now", .file_id = "f1", .sha256 = "s1", .retry_at = 5000});
  add_version({.version_id = "later", .file_id = "f1", .sha256 = "s2", .retry_at = 5001});
  // The bound is inclusive: at 5000 a retry time of 5000 is due and 5001 is not.
  EXPECT_EQ(ids(due_versions(db_, 1000, at("2026-05-10", 0, 5000))), Ids{"now"});
  // Held versions are listed whatever their retry time.
  add_version({.version_id = "held", .file_id = "f1", .sha256 = "s3", .hold_day = "2026-05-10", .retry_at = 9999});
  EXPECT_EQ(ids(held_versions(db_, at("2026-05-10", 0, 5000))), Ids{"held"});
}

TEST_F(SendQueue, RowsCarryThePathAndThePreviousSentContent) {
  add_file({.path = "/w/a.txt", .id = "f1", .display_path = "/w/A.txt"});
  add_file({.path = "/w/b.txt", .id = "f2"});
  add_version({.version_id = "v1", .file_id = "f1", .sha256 = "s1", .submitted_unix = 10});
  add_version({.version_id = "v2", .file_id = "f1", .sha256 = "s2", .submitted_unix = 20});
  add_version({.version_id = "v3", .file_id = "f1", .sha256 = "s3"});
  add_version({.version_id = "b1", .file_id = "f2", .sha256 = "t1"});
  // No file row has this id. The version must still be listed, with an empty path, rather than
  // vanish from the queue.
  add_version({.version_id = "orphan", .file_id = "gone", .sha256 = "u1"});

  auto due = due_versions(db_, 1000, at("2026-05-10", 0));
  ASSERT_TRUE(due);
  ASSERT_EQ(due->size(), 3u);
  EXPECT_EQ((*due)[0].path, "/w/A.txt");
  // Of the two submitted contents, s1 and s2, the later one counts as previous.
  EXPECT_EQ((*due)[0].previous_sha256, "s2");
  EXPECT_EQ((*due)[0].file_id, "f1");
  EXPECT_EQ((*due)[1].path, "/w/b.txt");
  EXPECT_EQ((*due)[1].previous_sha256, std::nullopt);
  EXPECT_EQ((*due)[2].version_id, "orphan");
  EXPECT_EQ((*due)[2].path, "");

  EXPECT_EQ(ids(unsubmitted_versions(db_, 2)), (Ids{"v3", "b1"}));

  auto sent = submitted_versions_after(db_, 0, 10);
  ASSERT_TRUE(sent);
  ASSERT_EQ(sent->size(), 2u);
  // For a version that is itself submitted, the previous content is the one before it: v2 gives
  // s1, not its own s2.
  EXPECT_EQ((*sent)[1].previous_sha256, "s1");
  EXPECT_GT((*sent)[1].rowid, (*sent)[0].rowid);
  // The row number is an exclusive bound, so a caller can pass the last one it got to read on
  // without a repeat.
  EXPECT_EQ(ids(submitted_versions_after(db_, (*sent)[0].rowid, 10)), Ids{"v2"});
}

TEST_F(SendQueue, BackOffTable) {
  // Entry n - 1 is the wait after n failures; from the eighth failure on it stays at 3600 seconds.
  const std::int64_t want[] = {30, 60, 120, 300, 600, 900, 1800, 3600, 3600, 3600};
  for (std::int64_t attempts = 1; attempts <= 10; ++attempts) EXPECT_EQ(retry_delay(attempts), want[attempts - 1]);

  add_file({.path = "/w/a", .id = "f1"});
  add_version({.version_id = "v1", .file_id = "f1", .hold_day = "2026-05-10"});
  for (std::int64_t attempts = 1; attempts <= 10; ++attempts) {
    // An unknown id matches no row and is no error, so the count is 1 for two ids.
    auto changed = schedule_retry(db_, {"v1", "missing"}, 1000);
    ASSERT_TRUE(changed);
    EXPECT_EQ(*changed, 1);
    EXPECT_EQ(number("SELECT attempts FROM versions"), attempts);
    // The delay uses the count after the failure: the first failure gives 1000 + 30 = 1030, the
    // eighth and later ones 1000 + 3600 = 4600.
    EXPECT_EQ(number("SELECT retry_at FROM versions"), 1000 + want[attempts - 1]);
  }
  // A failed attempt moves the retry time only; the version stays held for its day.
  EXPECT_EQ(text("SELECT hold_day FROM versions"), "2026-05-10");
}

TEST_F(SendQueue, MarkSubmittedResetsTheQueueState) {
  add_file({.path = "/w/a", .id = "f1"});
  add_version({.version_id = "v1", .file_id = "f1", .sha256 = "s1", .status = "not_queued", .hold_day = "2026-05-10",
               .retry_at = 99, .attempts = 4});
  add_version({.version_id = "v2", .file_id = "f1", .sha256 = "s2", .status = "proven"});
  add_version({.version_id = "v3", .file_id = "f1", .sha256 = "s3"});
  // The third pair carries a fingerprint that v3 does not have, as when the content changed while
  // the send was under way.
  ASSERT_TRUE(mark_submitted(db_, {{"v1", "s1"}, {"v2", "s2"}, {"v3", "changed"}}, 777));
  // Joined into one text: status pending, attempts 0, no retry time, no hold day, time 777. IFNULL
  // is needed because joining a NULL would make the whole text NULL.
  EXPECT_EQ(text("SELECT status || attempts || IFNULL(retry_at, '-') || IFNULL(hold_day, '-') || submitted_unix"
                 " FROM versions WHERE version_id = 'v1'"),
            "pending0--777");
  // Only the queue state is reset; a version already proven does not fall back to pending.
  EXPECT_EQ(text("SELECT status || submitted_unix FROM versions WHERE version_id = 'v2'"), "proven777");
  EXPECT_EQ(text("SELECT submitted_unix FROM versions WHERE version_id = 'v3'"), "NULL");
}

TEST_F(SendQueue, FailuresStopTheLoop) {
  add_file({.path = "/w/a", .id = "f1"});
  add_version({.version_id = "v1", .file_id = "f1", .sha256 = "s1", .hold_day = "2026-05-10"});
  // A second held version of the same file and day gives the pruning a row to delete; with v1
  // alone it would have nothing to write.
  add_version({.version_id = "v2", .file_id = "f1", .sha256 = "s2", .hold_day = "2026-05-10"});
  // Must come after the rows are added, since those are writes to the same table.
  refuse_writes_to("versions");
  EXPECT_FALSE(mark_submitted(db_, {{"v1", "s1"}}, 1));
  EXPECT_FALSE(schedule_retry(db_, {"v1"}, 1));
  EXPECT_FALSE(requeue_paths(db_, {"/w/a"}));
  // The pruning fails, and no selection runs.
  EXPECT_FALSE(due_versions(db_, 10, at("2026-05-11", 0)));
}

TEST_F(SendQueue, RequeueByFingerprintSkipsOthersRegistrations) {
  add_file({.path = "/w/a", .id = "f1"});
  add_file({.path = "/w/b", .id = "f2"});
  add_version({.version_id = "own", .file_id = "f1", .sha256 = "same", .submitted_unix = 10, .attempts = 2});
  // Same fingerprint and also submitted, so only the registered_by_other mark keeps it out of the
  // requeue.
  add_version({.version_id = "others", .file_id = "f2", .sha256 = "same", .submitted_unix = 10, .registered_by_other = 1});
  add_version({.version_id = "different", .file_id = "f2", .sha256 = "other", .submitted_unix = 10});
  auto changed = requeue_fingerprint(db_, "same");
  ASSERT_TRUE(changed);
  EXPECT_EQ(*changed, 1);
  EXPECT_EQ(ids(unsubmitted_versions(db_, 10)), Ids{"own"});
  // Requeueing by fingerprint leaves the count of failed attempts as it was.
  EXPECT_EQ(number("SELECT attempts FROM versions WHERE version_id = 'own'"), 2);
}

TEST_F(SendQueue, RequeuePathsByKeyOrDisplayPath) {
  add_file({.path = "/w/a.txt", .id = "f1", .display_path = "/w/A.txt"});
  add_file({.path = "/w/b.txt", .id = "f2", .display_path = "/w/B.txt"});
  add_file({.path = "/w/c.txt", .id = "f3"});
  add_version({.version_id = "a1", .file_id = "f1", .sha256 = "s1", .submitted_unix = 10});
  add_version({.version_id = "a2", .file_id = "f1", .sha256 = "s2", .hold_day = "2026-01-01", .retry_at = 50});
  add_version({.version_id = "b1", .file_id = "f2", .status = "proven", .submitted_unix = 10});
  add_version({.version_id = "c1", .file_id = "f3", .submitted_unix = 10});
  // The first path matches only once its case is folded to the key, the second is a display path
  // as written, and the third belongs to no file and adds nothing.
  auto changed = requeue_paths(db_, {"/W/A.TXT", "/w/B.txt", "/w/none"});
  ASSERT_TRUE(changed);
  // a1 and b1 were submitted and a2 was still waiting; all three count as changed.
  EXPECT_EQ(*changed, 3);
  EXPECT_EQ(ids(unsubmitted_versions(db_, 10)), (Ids{"a1", "a2", "b1"}));
  // a2 had a hold day and a retry time; both are cleared, so it can go out with the next batch.
  EXPECT_EQ(number("SELECT COUNT(*) FROM versions WHERE hold_day IS NOT NULL OR retry_at IS NOT NULL"), 0);
  EXPECT_EQ(text("SELECT status FROM versions WHERE version_id = 'b1'"), "proven");
}

TEST_F(SendQueue, ReleaseHolds) {
  add_file({.path = "/w/a.txt", .id = "f1"});
  add_file({.path = "/w/b.txt", .id = "f2"});
  add_version({.version_id = "a1", .file_id = "f1", .sha256 = "s1", .hold_day = "2026-01-01"});
  add_version({.version_id = "a2", .file_id = "f1", .sha256 = "s2", .submitted_unix = 5, .hold_day = "2026-01-01"});
  add_version({.version_id = "b1", .file_id = "f2", .hold_day = "2026-01-01"});
  // The path is folded to the key /w/a.txt. Only a1 counts, because a2 is submitted and keeps its
  // hold day.
  EXPECT_EQ(release_hold_for_path(db_, "/W/A.txt").value(), 1);
  EXPECT_EQ(text("SELECT hold_day FROM versions WHERE version_id = 'b1'"), "2026-01-01");
  EXPECT_EQ(release_all_holds(db_).value(), 1);
  EXPECT_EQ(number("SELECT COUNT(*) FROM versions WHERE hold_day IS NOT NULL"), 1);  // the submitted one
}

TEST_F(SendQueue, DropUnsubmittedUnderAFolderOnly) {
  add_file({.path = "/w/a", .id = "folder itself"});
  add_file({.path = "/w/a/x.txt", .id = "inside"});
  // Begins with the same characters as /w/a but is another folder; a plain prefix comparison would
  // wrongly take it in.
  add_file({.path = "/w/ab/y.txt", .id = "beside"});
  add_version({.version_id = "v0", .file_id = "folder itself"});
  add_version({.version_id = "v1", .file_id = "inside"});
  add_version({.version_id = "v2", .file_id = "inside", .sha256 = "sent", .submitted_unix = 10});
  add_version({.version_id = "v3", .file_id = "beside"});
  // Upper case and trailing slashes are normalised away. Only v1 goes: v0 belongs to the folder's
  // own path, v2 is submitted and v3 lies beside the folder.
  EXPECT_EQ(drop_unsubmitted_under(db_, "/W/a//").value(), 1);
  EXPECT_EQ(ids(unsubmitted_versions(db_, 10)), (Ids{"v0", "v3"}));
  EXPECT_EQ(number("SELECT COUNT(*) FROM versions WHERE version_id = 'v2'"), 1);
}

template <class... Args>
std::string plan_of(const Connection& db, const std::string& sql, const Args&... args) {
  // SQLite then answers with the steps of the plan instead of running the statement, one per row,
  // with the description in column 3.
  auto plan = db.query("EXPLAIN QUERY PLAN " + sql, args...);
  EXPECT_TRUE(plan) << plan.error().text();
  std::string details;
  while (plan && *plan->step()) details += plan->text(3) + "\n";
  return details;
}

// The send step runs every few seconds over an index of sent versions: it must read none of them.
TEST_F(SendQueue, TheSendStepsReadsFindTheUnsentVersionsByTheirIndex) {
  const std::string prune = plan_of(db_, std::string(kPruneHeldVersions));
  // The space at the end keeps a longer index name with the same beginning from matching.
  EXPECT_NE(prune.find("SEARCH versions USING INDEX versions_unsent "), std::string::npos) << prune;
  // SQLite numbers these automatic indexes by the order of the table's constraints, so reordering
  // the constraints in the schema can fail this line. The file_id term shows that later versions
  // are sought within one file.
  EXPECT_NE(prune.find("SEARCH w USING INDEX sqlite_autoindex_versions_2 (file_id=?)"), std::string::npos) << prune;
  // The values follow the binding order of the statement: now, day, minute, limit.
  const std::string due = plan_of(db_, due_versions_query(), 5000, "2026-05-10", 0, 100);
  EXPECT_NE(due.find("SEARCH v USING INDEX versions_unsent "), std::string::npos) << due;
  EXPECT_EQ(due.find("SCAN v"), std::string::npos) << due;
}

}  // namespace
}  // namespace tavlin::index
