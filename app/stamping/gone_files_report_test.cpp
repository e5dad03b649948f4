/*
 * Runs the report of gone files and the name backfill against a fake service and a real index. The
 * clock is the fixture's now_, which tests move by hand to land on either side of a waiting time.
 * Results are read from three places: the requests the fake received, the lines written as errors,
 * and the rows and preferences left in the index.
 */
#include "app/stamping/gone_files_report.h"

#include <gtest/gtest.h>

#include "app/stamping/stamping_test.h"
#include "core/index/gone_files.h"
#include "core/index/prefs.h"
#include "core/service/display_texts.h"

namespace tavlin::app {
namespace {

using nlohmann::json;
using tavlin::testing::FakeReply;
using tavlin::testing::kProofBatchRoute;
using tavlin::testing::kProofRetireRoute;

// Each call to report or backfill is one service step, so a test shows what carries over between
// steps by calling them again.
class GoneFilesTest : public testing::StampingTest {
 protected:
  void report() { report_gone_files(context()); }
  void backfill() { run_name_backfill(context()); }
  // Files that were sent, then went at the given time.
  void gone_files(int count, std::int64_t gone_at, bool sent = true) {
    // The lock and the transaction cover the whole batch and end with the function, so a step
    // called afterwards can take the lock itself.
    auto db = state_->index.lock();
    auto tx = Transaction::begin(*db);
    for (int i = 0; i < count; ++i) {
      const std::string name = (sent ? "g" : "never") + std::to_string(i);
      ASSERT_TRUE(index::upsert_scanned_file(*db, file(name), sha(name), 1, 1000, std::nullopt, std::nullopt));
      ASSERT_TRUE(index::mark_gone(*db, file(name), gone_at));
    }
    if (sent) {
      // Marks every version in the index as sent, not just the new ones, so files meant to stay
      // unsent must be added after the sent ones.
      ASSERT_TRUE(db->execute("UPDATE versions SET submitted_unix = 5"));
    }
    ASSERT_TRUE(tx->commit());
  }
  std::size_t retire_calls() { return fake_.requests_to("POST", kProofRetireRoute).size(); }
  std::size_t batch_calls() { return fake_.requests_to("POST", kProofBatchRoute).size(); }
  std::string pref(const char* key) {
    auto value = index::pref_get(*state_->index.lock(), key);
    // A failed read, a missing preference and a null one all show as NULL.
    return value && *value ? **value : "NULL";
  }
};

TEST_F(GoneFilesTest, GoneFilesAreRetiredInCallsOfTwoHundred) {
  gone_files(450, now_ - 60);
  gone_files(3, now_ - 60, false);  // never sent: never told
  report();
  // 450 files make calls of 200, 200 and 50. The three that were never sent appear in none of
  // them.
  ASSERT_EQ(retire_calls(), 3u);
  const auto calls = fake_.requests_to("POST", kProofRetireRoute);
  EXPECT_EQ(calls[0].json()["files"].size(), 200u);
  EXPECT_EQ(calls[2].json()["files"].size(), 50u);
  EXPECT_EQ(calls[0].json()["files"][0]["gone"], service::time_text(now_ - 60));
  EXPECT_EQ(calls[0].header("authorization"), std::string("Bearer ") + testing::kTestCredential);
  EXPECT_EQ(number("SELECT COUNT(*) FROM files WHERE retired_unix IS NOT NULL"), 450);
  // Everything told is marked by now, so a second step has nothing to send.
  report();
  EXPECT_EQ(retire_calls(), 3u);
}

TEST_F(GoneFilesTest, RecentlyGoneFilesWaitThirtySeconds) {
  gone_files(1, now_ - 10);
  report();
  EXPECT_EQ(retire_calls(), 0u);
  // Now exactly 30 seconds since the file went, which is already enough.
  now_ += 20;
  report();
  EXPECT_EQ(retire_calls(), 1u);
}

TEST_F(GoneFilesTest, AFailedRetireHoldsReportsBackForFiveMinutes) {
  gone_files(2, now_ - 60);
  // The failed attempt counts as a request too, so the total of one after 299 seconds means that
  // no second try was made.
  fake_.script("POST", kProofRetireRoute, FakeReply::text(503, "busy"));
  report();
  EXPECT_TRUE(has_line(err_, "sync_loop: could not tell Tavlin about files that are gone, trying again later: "));
  fake_.unscript("POST", kProofRetireRoute);
  now_ += 299;
  report();
  EXPECT_EQ(retire_calls(), 1u);
  now_ += 1;
  report();
  EXPECT_EQ(retire_calls(), 2u);
  EXPECT_EQ(proofs_.retired().size(), 2u);
}

TEST_F(GoneFilesTest, AFailingRetiredMarkEndsTheStep) {
  gone_files(2, now_ - 60);
  {
    auto db = state_->index.lock();
    // The service accepts the report but the index cannot note it. If the step went on, it would
    // find the same two files due and send them again without end.
    ASSERT_TRUE(db->exec("CREATE TRIGGER no_retire BEFORE UPDATE OF retired_unix ON files BEGIN SELECT RAISE(FAIL, 'no'); END"));
  }
  report();
  EXPECT_EQ(retire_calls(), 1u);
}

TEST_F(GoneFilesTest, PausedOrSignedOutStepsDoNothing) {
  gone_files(1, now_ - 60);
  // Gives the backfill work to do as well, so the absence of requests comes from the pause or the
  // missing credential. The pause is lifted before the credential goes, so each is tested alone.
  record_many(1, "s", true);
  state_->set_paused_until(std::chrono::hours(1));
  report();
  backfill();
  state_->set_paused_until(std::nullopt);
  *state_->install_credential.lock() = std::nullopt;
  report();
  backfill();
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(GoneFilesTest, BackfillMovesThroughTheSentVersionsOnce) {
  record_many(250, "s", true);
  backfill();
  backfill();
  EXPECT_EQ(proofs_.batch_sizes(), (std::vector<std::size_t>{200, 50}));
  const auto first = proofs_.records().front();
  EXPECT_EQ(first["name"], "s0");
  EXPECT_EQ(first["folderLabel"], "w");
  // The batch of 50 reached the end, but only the next step, which reads nothing, sets the flag.
  EXPECT_EQ(pref("name_backfill_done"), "NULL");
  backfill();
  EXPECT_EQ(pref("name_backfill_done"), "1");
  // Added after the backfill was done, so it is not sent: the flag is looked at before any version
  // is read.
  record_many(1, "s", true);
  backfill();
  EXPECT_EQ(batch_calls(), 2u);
}

TEST_F(GoneFilesTest, BackfillWithoutDisplayPathsSendsNothingButMovesOn) {
  record_many(2, "s", true);
  {
    auto db = state_->index.lock();
    // The versions remain but lose their paths, so there is no record to send, and the cursor
    // still has to pass them.
    ASSERT_TRUE(db->execute("DELETE FROM files"));
  }
  backfill();
  EXPECT_EQ(batch_calls(), 0u);
  EXPECT_NE(pref("name_backfill_cursor"), "NULL");
  backfill();
  EXPECT_EQ(pref("name_backfill_done"), "1");
}

TEST_F(GoneFilesTest, BackfillWaitsAnHourWhenNamesAreNotKept) {
  record_many(3, "s", true);
  proofs_.set_names_kept(false);
  backfill();
  EXPECT_TRUE(has_line(err_, "sync_loop: this server does not keep names yet; the name backfill waits and tries again"));
  EXPECT_EQ(pref("name_backfill_cursor"), "NULL");
  // One second short of the hour. The count stays at one until the next second is added.
  now_ += 3599;
  backfill();
  EXPECT_EQ(batch_calls(), 1u);
  now_ += 1;
  proofs_.set_names_kept(true);
  backfill();
  EXPECT_EQ(batch_calls(), 2u);
  // The cursor did not move the first time, so the same three records were sent twice.
  EXPECT_EQ(proofs_.batch_sizes(), (std::vector<std::size_t>{3, 3}));
  EXPECT_NE(pref("name_backfill_cursor"), "NULL");
}

TEST_F(GoneFilesTest, AFailedBackfillKeepsItsCursor) {
  record_many(1, "s", true);
  // The reply breaks off before its first body byte, so the call fails as a network error despite
  // the status 200, and the state turns to offline.
  fake_.script("POST", kProofBatchRoute, FakeReply::text(200, "0123456789").cut_after(0));
  backfill();
  EXPECT_TRUE(state_->offline.load());
  EXPECT_TRUE(has_line(err_, "sync_loop: the name backfill will try again: network error"));
  EXPECT_EQ(pref("name_backfill_cursor"), "NULL");
}

}  // namespace
}  // namespace tavlin::app
