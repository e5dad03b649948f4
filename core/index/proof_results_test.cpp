/*
 * Checks how proof answers spread over versions and files, using a small index that SetUp refills
 * for each test. The cases follow one answer from the pending list through the update to the
 * questions asked afterwards. Two tests read SQLite's query plan instead of results, so dropping
 * or renaming an index fails here even though the answers would stay right.
 */
#include "core/index/proof_results.h"

#include <gtest/gtest.h>

#include "testing/index_rows.h"

namespace tavlin::index {
namespace {

using Ids = std::vector<std::string>;

// Two files share the fingerprint "same", one pending and one already proven, so an answer for it
// turns just one of them. "other" is sent and waiting, and "unsent" was never submitted.
class ProofResults : public testing::IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    add_file({.path = "/w/a", .id = "fa", .sha256 = "same"});
    add_file({.path = "/w/b", .id = "fb", .sha256 = "same", .status = "proven"});
    add_file({.path = "/w/c", .id = "fc", .sha256 = "other"});
    add_version({.version_id = "va", .file_id = "fa", .sha256 = "same", .submitted_unix = 10});
    add_version({.version_id = "vb", .file_id = "fb", .sha256 = "same", .status = "proven", .submitted_unix = 10});
    add_version({.version_id = "vc", .file_id = "fc", .sha256 = "other", .submitted_unix = 10});
    add_version({.version_id = "vc0", .file_id = "fc", .sha256 = "unsent"});
  }
};

TEST_F(ProofResults, PendingFingerprintsAreTheSubmittedOnes) {
  auto pending = pending_fingerprints(db_);
  ASSERT_TRUE(pending);
  // The query promises no order, so the result is sorted before comparing.
  std::sort(pending->begin(), pending->end());
  EXPECT_EQ(*pending, (Ids{"other", "same"}));
}

TEST_F(ProofResults, StampingTurnsOnlyTheFilesNotStampedYet) {
  auto turned = record_proof_status(db_, "same", "listed", "rec-1", "2026-05-10", 700);
  ASSERT_TRUE(turned) << turned.error().text();
  // fb was proven before the call, so moving it to "listed" doesn't count as turning it.
  EXPECT_EQ(*turned, Ids{"fa"});
  EXPECT_EQ(text("SELECT group_concat(status || status_checked_unix || record_id || proven_on) FROM versions"
                 " WHERE sha256 = 'same'"),
            "listed700rec-12026-05-10,listed700rec-12026-05-10");
  EXPECT_EQ(text("SELECT group_concat(status) FROM files WHERE sha256 = 'same'"), "listed,listed");
  EXPECT_TRUE(is_stamped(db_, "same").value());
  // "same" fills two of the eight slots and is counted in both; "other" is still pending, which
  // makes 2.
  EXPECT_EQ(count_stamped(db_, {"same", "other", "same", "", "", "", "", ""}).value(), 2);
  EXPECT_EQ(record_id_for(db_, "same").value(), "rec-1");

  // A repeated report turns nothing, and one without an id keeps the stored id.
  EXPECT_EQ(record_proof_status(db_, "same", "proven", std::nullopt, std::nullopt, 800).value(), Ids{});
  EXPECT_EQ(text("SELECT record_id || proven_on || status FROM versions WHERE version_id = 'va'"),
            "rec-12026-05-10proven");
}

TEST_F(ProofResults, AProofsAnswerFindsItsFilesByTheirFingerprintsIndex) {
  // The statement repeats the files update of set_proof_result with literal values. Keep the two
  // alike, or the plan tested is no longer the one used.
  auto plan = db_.query("EXPLAIN QUERY PLAN UPDATE files SET status = 'proven', status_checked_unix = 1 WHERE sha256 = ?1",
                        "sha-1");
  ASSERT_TRUE(plan) << plan.error().text();
  // Column 3 of EXPLAIN QUERY PLAN holds the readable detail of each step.
  std::string details;
  while (*plan->step()) details += plan->text(3) + "\n";
  EXPECT_NE(details.find("USING INDEX files_sha256"), std::string::npos) << details;
}

// The status poll runs every few seconds over an index whose versions are mostly proven.
TEST_F(ProofResults, ThePendingFingerprintsAreReadFromTheirOwnIndex) {
  // The plan is built from the shared query constant, so a change to that query is tested here
  // without further edits.
  auto plan = db_.query("EXPLAIN QUERY PLAN " + std::string(kPendingFingerprintsQuery));
  ASSERT_TRUE(plan) << plan.error().text();
  std::string details;
  while (*plan->step()) details += plan->text(3) + "\n";
  EXPECT_NE(details.find("SCAN versions USING INDEX versions_pending"), std::string::npos) << details;
}

TEST_F(ProofResults, OtherStatusWordsTurnNothing) {
  EXPECT_EQ(record_proof_status(db_, "other", "pending", std::nullopt, std::nullopt, 900).value(), Ids{});
  // The check time moves on even when the status stays pending.
  EXPECT_EQ(number("SELECT status_checked_unix FROM files WHERE device_local_file_id = 'fc'"), 900);
  EXPECT_EQ(record_proof_status(db_, "other", "Proven", std::nullopt, std::nullopt, 901).value(), Ids{});
  EXPECT_EQ(text("SELECT status FROM files WHERE device_local_file_id = 'fc'"), "Proven");
  EXPECT_FALSE(is_stamped(db_, "other").value());
  EXPECT_FALSE(is_stamped(db_, "nobody has it").value());
  EXPECT_EQ(count_stamped(db_, {"other", "nobody has it", "", "", "", "", "", ""}).value(), 0);
}

TEST_F(ProofResults, OthersRegistrationsAreLeftOut) {
  ASSERT_TRUE(mark_registered_by_other(db_, {"vc"}));
  ASSERT_TRUE(mark_registered_by_other(db_, {}));
  // vc is the only version with this fingerprint and is marked as another's, so no file is
  // reported as turned. The status is written all the same, which is why is_stamped answers true
  // next.
  EXPECT_EQ(record_proof_status(db_, "other", "proven", "rec-x", std::nullopt, 100).value(), Ids{});
  EXPECT_TRUE(is_stamped(db_, "other").value());
  EXPECT_EQ(record_id_for(db_, "other").value(), std::nullopt);
  // An empty record id is no record id.
  EXPECT_EQ(record_proof_status(db_, "same", "proven", "", std::nullopt, 100).value(), Ids{"fa"});
  EXPECT_EQ(record_id_for(db_, "same").value(), std::nullopt);
}

TEST_F(ProofResults, RecordIdOfTheVersionSeenLast) {
  add_file({.path = "/w/d", .id = "fd", .sha256 = "twice"});
  add_version({.version_id = "old", .file_id = "fd", .sha256 = "twice", .status = "proven", .record_id = "r-old",
               .seen_unix = 100});
  // No file row "fe" exists. The id is found anyway, because the lookup reads versions alone and
  // goes by seen_unix.
  add_version({.version_id = "new", .file_id = "fe", .sha256 = "twice", .status = "proven", .record_id = "r-new",
               .seen_unix = 200});
  EXPECT_EQ(record_id_for(db_, "twice").value(), "r-new");
}

TEST_F(ProofResults, CountsAndRecentProofs) {
  auto counts = status_counts(db_);
  ASSERT_TRUE(counts);
  std::sort(counts->begin(), counts->end(), [](auto& a, auto& b) { return a.status < b.status; });
  // The counts come from files, not versions: fa and fc are pending and fb is proven.
  EXPECT_EQ(*counts, (std::vector<StatusCount>{{"pending", 2}, {"proven", 1}}));

  // Four versions, one per rule: no file row, an equal check time, a time before the limit, and a
  // registration by another.
  add_version({.version_id = "orphan", .file_id = "deleted", .sha256 = "o", .status = "listed",
               .status_checked_unix = 500, .size = 7});
  add_version({.version_id = "tie", .file_id = "fa", .sha256 = "t", .status = "proven", .status_checked_unix = 500,
               .size = 8});
  add_version({.version_id = "early", .file_id = "fc", .sha256 = "e", .status = "proven", .status_checked_unix = 100});
  add_version({.version_id = "theirs", .file_id = "fc", .sha256 = "x", .status = "proven",
               .registered_by_other = 1, .status_checked_unix = 600});
  auto recent = stamped_since(db_, 200, 10);
  ASSERT_TRUE(recent);
  EXPECT_EQ(recent->count, 2);
  // Both were checked at 500, so the later row, "tie", comes first. "orphan" has no file row and
  // shows an empty path.
  EXPECT_EQ(recent->items, (std::vector<ProvenItem>{{"/w/a", 8, 500}, {"", 7, 500}}));
  auto none = stamped_since(db_, 0, 0);
  ASSERT_TRUE(none);
  // From 0 on, "early" is included as well, making 3. The item limit of 0 empties the list but not
  // the count.
  EXPECT_EQ(none->count, 3);
  EXPECT_TRUE(none->items.empty());
}

TEST_F(ProofResults, AFailingStepStopsTheRest) {
  // The versions are updated before the files, so blocking the files table makes the last step
  // fail after the earlier ones have succeeded.
  refuse_writes_to("files");
  EXPECT_FALSE(record_proof_status(db_, "same", "proven", "rec", std::nullopt, 5));
  // The versions took the result; the next poll repeats the whole call.
  EXPECT_EQ(text("SELECT status FROM versions WHERE version_id = 'va'"), "proven");
  EXPECT_EQ(text("SELECT status FROM files WHERE device_local_file_id = 'fa'"), "pending");
}

}  // namespace
}  // namespace tavlin::index
