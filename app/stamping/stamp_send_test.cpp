/*
 * Runs the send step against a test index and the fake proof service, then compares the records
 * that arrived with what the versions table and the failure list say. A test queues versions with
 * record(), shapes the service's answers by refusing a fingerprint, scripting a reply or setting a
 * gate, and calls send(). Time is the fixture's now_ and day_, so a back-off or the end of a day
 * passes by changing a number, without sleeping.
 */
#include "app/stamping/stamp_send.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "app/stamping/stamping_test.h"
#include "app/state/retry_list.h"
#include "app/state/sync_failures.h"

namespace tavlin::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tavlin::testing::FakeReply;
using tavlin::testing::kProofBatchRoute;

class SendStepTest : public testing::StampingTest {
 protected:
  // The context is built anew for each call, but its state and memory are shared pointers, so a
  // later send sees what an earlier one left behind.
  void send() { send_queued_batches(context()); }
  // The lock is a temporary that lives to the end of the full expression, so the index stays
  // locked for the whole listing.
  std::vector<FailureRow> failures() { return list_sync_failures(state_->data_folder, *state_->index.lock()); }
  std::int64_t attempts(const std::string& id) { return number("SELECT attempts FROM versions WHERE version_id = ?1", id); }
  std::int64_t retry_in(const std::string& id) {
    return number("SELECT retry_at FROM versions WHERE version_id = ?1", id) - now_;
  }
  // A version counts as sent once submitted_unix is set; an id that is not in the table also reads
  // as not sent.
  bool sent(const std::string& id) {
    return number("SELECT COUNT(*) FROM versions WHERE version_id = ?1 AND submitted_unix IS NOT NULL", id) == 1;
  }
};

TEST_F(SendStepTest, RetriesGoBackOnTheQueueEvenWhenNothingIsSent) {
  for (const bool paused : {true, false}) {
    const std::string id = record(paused ? "p.txt" : "s.txt", paused ? "p" : "s");
    send();
    ASSERT_TRUE(sent(id));
    ASSERT_TRUE(mark_for_retry(state_->data_folder, index::path_text(file(paused ? "p.txt" : "s.txt"))));
    // Counted only after send(): the version the paused round left unsent may go out together with
    // this round's.
    const auto before = proofs_.records().size();
    if (paused) state_->set_paused_until(std::chrono::hours(1));
    else *state_->install_credential.lock() = std::nullopt;
    send();
    EXPECT_FALSE(sent(id)) << paused;
    EXPECT_EQ(proofs_.records().size(), before) << paused;
    // The file is gone although nothing was sent, so the retries were taken into the index before
    // the pause or the missing credential ended the step.
    EXPECT_FALSE(fs::exists(state_->data_folder / kRetryFileName));
    state_->set_paused_until(std::nullopt);
    *state_->install_credential.lock() = testing::kTestCredential;
  }
}

TEST_F(SendStepTest, HeldVersionsWaitForTheEndOfTheirDayAndOnlyTheLastIsSent) {
  record("a.txt", "one", "2026-03-08");
  const std::string id = record("a.txt", "two", "2026-03-08");
  record("old.txt", "old", "2026-03-07");
  // The clock stands at minute 600 of 2026-03-08, so the two versions held for that day wait and
  // the one held for the 7th goes.
  send();
  ASSERT_EQ(proofs_.records().size(), 1u);
  EXPECT_EQ(proofs_.records()[0]["sha256"], sha("old"));
  day_.minute_of_day = 1439;
  send();
  // One record more, not two: "one" was overtaken by "two" within the same held day and is not
  // counted as unsent either.
  ASSERT_EQ(proofs_.records().size(), 2u);
  EXPECT_EQ(proofs_.records()[1]["sha256"], sha("two"));
  EXPECT_EQ(unsent_count(), 0);
}

TEST_F(SendStepTest, ManyDueVersionsGoInBatchesOfAThousandInOneStep) {
  record_many(2500);
  send();
  // 2500 due versions against kBatchLimit give two full batches and a rest of 500, all from a
  // single send().
  EXPECT_EQ(proofs_.batch_sizes(), (std::vector<std::size_t>{1000, 1000, 500}));
  EXPECT_EQ(unsent_count(), 0);
  EXPECT_TRUE(has_line(out_, "sync_loop: queued 1000/1000 fingerprint(s)"));
}

TEST_F(SendStepTest, ARefusedVersionBacksOffUntilItIsTaken) {
  const std::string id = record("a.txt", "a");
  proofs_.refuse(sha("a"));
  // Seconds to wait after the first, second and later refusals; the repeated 3600 checks that the
  // ninth refusal stays at the cap.
  const std::int64_t waits[] = {30, 60, 120, 300, 600, 900, 1800, 3600, 3600};
  for (std::int64_t i = 0; i < 9; ++i) {
    send();
    EXPECT_EQ(attempts(id), i + 1);
    EXPECT_EQ(retry_in(id), waits[i]) << i;
    send();  // not due yet: nothing more is sent
    EXPECT_EQ(proofs_.records().size(), static_cast<std::size_t>(i + 1));
    // Lands exactly on retry_at, so the next round also proves that a version is due in that very
    // second and not one later.
    now_ += waits[i];
  }
  EXPECT_TRUE(has_line(err_, "sync_loop: the server did not take 1 fingerprint(s); each will be tried again"));
  ASSERT_EQ(failures().size(), 1u);
  EXPECT_EQ(failures()[0].reason, "Tavlin could not take this file.");
  // This reply has no item list, only totals, and the version still counts as taken; success also
  // sets attempts back to 0.
  fake_.script("POST", kProofBatchRoute, FakeReply::json(200, {{"total", 1}, {"queued", 1}}));
  send();
  EXPECT_TRUE(sent(id));
  EXPECT_EQ(attempts(id), 0);
  EXPECT_TRUE(failures().empty());
}

TEST_F(SendStepTest, ItemOutcomesMarkOnlyWhatWasAsked) {
  const std::string taken = record("taken.txt", "taken");
  const std::string other = record("other.txt", "other");
  const std::string refused = record("refused.txt", "refused");
  const std::string silent = record("silent.txt", "silent");
  const std::string outside = record("outside.txt", "outside");
  {
    // A retry time 100 seconds ahead keeps this version out of the batch, so the reply below
    // answers for a version that was not asked about.
    auto db = state_->index.lock();
    ASSERT_TRUE(db->execute("UPDATE versions SET retry_at = ?1 WHERE version_id = ?2", now_ + 100, outside));
  }
  // Four versions are asked about, but the five items leave out "silent" and add "outside" and an
  // unknown id, neither of which may change a row.
  fake_.script("POST", kProofBatchRoute,
               FakeReply::json(200, {{"total", 4},
                                     {"queued", 2},
                                     {"items",
                                      {{{"deviceLocalFileId", taken}, {"ok", true}},
                                       {{"deviceLocalFileId", other}, {"ok", true}, {"alreadyRegisteredByOther", true}},
                                       {{"deviceLocalFileId", refused}, {"ok", false}, {"alreadyRegisteredByOther", true}},
                                       {{"deviceLocalFileId", outside}, {"ok", true}, {"alreadyRegisteredByOther", true}},
                                       {{"deviceLocalFileId", "unknown"}, {"ok", false}}}}}));
  send();
  EXPECT_TRUE(sent(taken));
  EXPECT_TRUE(sent(other));
  EXPECT_TRUE(sent(silent));  // left out of the reply: taken
  EXPECT_FALSE(sent(refused));
  EXPECT_FALSE(sent(outside));
  const auto by_other = [&](const std::string& id) {
    return number("SELECT registered_by_other FROM versions WHERE version_id = ?1", id);
  };
  EXPECT_EQ(by_other(other), 1);
  // The reply flagged this one as registered by another too, but the flag counts only on an item
  // that is ok.
  EXPECT_EQ(by_other(refused), 0);
  EXPECT_EQ(by_other(outside), 0);
  EXPECT_EQ(attempts(refused), 1);
  EXPECT_EQ(attempts(outside), 0);
}

// Without a hold day both versions of the file are due at once, so the outcome has to be kept by
// version: refusing the first must not put off the second.
TEST_F(SendStepTest, TwoVersionsOfOneFileInOneBatchAreAnsweredApart) {
  const std::string first = record("a.txt", "first");
  record("a.txt", "second");
  proofs_.refuse(sha("first"));
  send();
  ASSERT_EQ(proofs_.records().size(), 2u);
  EXPECT_EQ(attempts(first), 1);
  EXPECT_EQ(number("SELECT COUNT(*) FROM versions WHERE sha256 = ?1 AND submitted_unix IS NOT NULL", sha("second")),
            1);
}

TEST_F(SendStepTest, FailedRequestsLeaveTheBatchQueuedAndListIt) {
  struct Case {
    const char* label;
    FakeReply reply;
    const char* reason;
    bool offline;
  } cases[] = {
      {"cut connection", FakeReply::text(200, "0123456789").cut_after(0), "The computer could not reach Tavlin.", true},
      {"no total", FakeReply::json(200, {{"queued", 1}}), "The computer could not reach Tavlin.", true},
      {"not JSON", FakeReply::text(200, "hello"), "The computer could not reach Tavlin.", true},
      {"server trouble", FakeReply::text(503, "busy"), "Tavlin could not take this file.", false},
  };
  const std::string id = record("a.txt", "a");
  // The cases share one version and the clock never moves, which works only because a failed
  // request leaves no attempt and no retry time behind: the version is due again at once.
  for (const Case& c : cases) {
    fake_.script("POST", kProofBatchRoute, c.reply);
    send();
    EXPECT_FALSE(sent(id)) << c.label;
    EXPECT_EQ(attempts(id), 0) << c.label;
    EXPECT_EQ(number("SELECT COUNT(*) FROM versions WHERE retry_at IS NOT NULL"), 0) << c.label;
    // The case before the 503 leaves the flag true, so false here means that an answer from the
    // service, even an error, clears it.
    EXPECT_EQ(state_->offline.load(), c.offline) << c.label;
    ASSERT_EQ(failures().size(), 1u) << c.label;
    EXPECT_EQ(failures()[0].reason, c.reason) << c.label;
    EXPECT_TRUE(has_line(err_, "sync_loop: a batch failed, it stays queued: ")) << c.label;
  }
  fake_.unscript("POST", kProofBatchRoute);
  send();
  EXPECT_TRUE(sent(id));
  EXPECT_FALSE(state_->offline.load());
}

TEST_F(SendStepTest, ARetryFileThatDoesNotParseIsDeletedAndDoesNothing) {
  const std::string id = record("a.txt", "a");
  send();
  // The text is valid JSON, but the number in the list spoils the whole file: the good path before
  // it is not put back on the queue, so the record count stays at 1.
  tavlin::testing::write_file(state_->data_folder / kRetryFileName,
                              R"({"paths":[")" + index::path_text(file("a.txt")) + R"(",1]})");
  send();
  EXPECT_FALSE(fs::exists(state_->data_folder / kRetryFileName));
  EXPECT_TRUE(sent(id));
  EXPECT_EQ(proofs_.records().size(), 1u);
}

TEST_F(SendStepTest, ABatchRefusedAsAWholeIsSentInHalvesAroundTheBadRecord) {
  record_many(1000);
  const std::string bad = sha("f617");
  // The 1000 records are refused for size, then both halves of 500; quarters of 250 pass the size
  // check, and only the one holding f617 is refused and split further, until that record stands
  // alone.
  proofs_.set_batch_gate([bad](const std::vector<json>& records) -> std::optional<FakeReply> {
    if (records.size() > 250) return FakeReply::json(413, {{"message", "too large"}});
    for (const json& r : records)
      if (r["sha256"] == bad) return FakeReply::json(400, {{"message", "bad record"}});
    return std::nullopt;
  });
  send();
  EXPECT_EQ(proofs_.records().size(), 999u);
  EXPECT_EQ(unsent_count(), 1);
  // The bad record was in several refused batches but is charged one attempt, so it waits the
  // first step of 30 seconds.
  EXPECT_EQ(number("SELECT attempts FROM versions WHERE sha256 = ?1", bad), 1);
  EXPECT_EQ(number("SELECT retry_at FROM versions WHERE sha256 = ?1", bad), now_ + 30);
  const auto listed = failures();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "f617");
  EXPECT_EQ(listed[0].reason, "Tavlin could not take this file.");
}

TEST_F(SendStepTest, RetriesMadeWhileTheStepRunsAreNeverLost) {
  // Sixty files are sent once, marked once and must be sent once more. A count of 1 at the end
  // would be a lost retry, a count of 3 a retry taken twice.
  constexpr int kThreads = 4, kPerThread = 15;
  std::vector<std::string> ids;
  for (int i = 0; i < kThreads * kPerThread; ++i) ids.push_back(record("r" + std::to_string(i), "r" + std::to_string(i)));
  send();
  ASSERT_EQ(unsent_count(), 0);
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i)
        EXPECT_TRUE(mark_for_retry(state_->data_folder, index::path_text(file("r" + std::to_string(t * kPerThread + i)))));
      ++done;
    });
  }
  while (done.load() < kThreads) send();
  for (auto& thread : threads) thread.join();
  // Takes up marks written after the last send in the loop had already read the retry file.
  send();
  std::map<std::string, int> sends;
  for (const json& r : proofs_.records()) ++sends[r["deviceLocalFileId"].get<std::string>()];
  for (const std::string& id : ids) EXPECT_EQ(sends[id], 2) << id;
}

}  // namespace
}  // namespace tavlin::app
