/*
 * Polls a fake service against an index that the tests fill and read through SQL, then checks what
 * was asked, what was written back, and how many snapshots and notices came out. A version waits
 * for its status only once submitted_unix is set, which the fixture does directly instead of
 * sending. Answers reach versions by the fingerprint of their content, so the text given to a file
 * decides which answer it gets.
 */
#include "app/stamping/status_poll.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/stamping/stamping_test.h"

namespace tavlin::app {
namespace {

using nlohmann::json;
using tavlin::testing::FakeReply;
using tavlin::testing::kProofStatusRoute;

class StatusPollTest : public testing::StampingTest {
 protected:
  bool poll() { return poll_status(context()); }
  // Recorded and taken by the service: the version waits for its status.
  std::string submitted(const std::string& name, const std::string& content) {
    const std::string id = record(name, content);
    auto db = state_->index.lock();
    // A non-null time marks the version as submitted; 5 is easy to recognise when a later check
    // asks whether it was kept or cleared.
    EXPECT_TRUE(db->execute("UPDATE versions SET submitted_unix = 5 WHERE file_id = ?1", id));
    return id;
  }
  std::string version_text(const char* column, const std::string& id) {
    // The column name is spliced in because SQL cannot bind a name as a parameter. A failed query
    // and a NULL value both read as "NULL" here.
    auto value = state_->index.lock()->query_text(std::string("SELECT ") + column + " FROM versions WHERE version_id = ?1", id);
    return value && *value ? **value : "NULL";
  }
};

TEST_F(StatusPollTest, NothingWaitingMeansNoCall) {
  record("unsent.txt", "unsent");
  EXPECT_FALSE(poll());
  EXPECT_TRUE(proofs_.status_calls().empty());
  submitted("a.txt", "a");
  *state_->install_credential.lock() = std::nullopt;
  // This time a version is waiting, so the missing credential alone keeps the service from being
  // asked.
  EXPECT_FALSE(poll());
  EXPECT_TRUE(proofs_.status_calls().empty());
}

TEST_F(StatusPollTest, FingerprintsGoInChunksOfFiveHundred) {
  record_many(1201, "f", true);
  EXPECT_TRUE(poll());
  const auto calls = proofs_.status_calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].size(), 500u);
  EXPECT_EQ(calls[1].size(), 500u);
  EXPECT_EQ(calls[2].size(), 201u);
}

TEST_F(StatusPollTest, AnswersAreWrittenBack) {
  const std::string a = submitted("a.txt", "a");
  // Same content as a.txt and so the same fingerprint: the one answer has to reach both versions.
  const std::string twin = submitted("twin.txt", "a");
  const std::string queued = submitted("q.txt", "q");
  const std::string theirs = submitted("theirs.txt", "t");
  const std::string kept = submitted("kept.txt", "k");
  {
    auto db = state_->index.lock();
    ASSERT_TRUE(db->execute("UPDATE versions SET registered_by_other = 1 WHERE version_id = ?1", theirs));
    ASSERT_TRUE(db->execute("UPDATE versions SET record_id = 'old-rec' WHERE version_id = ?1", kept));
  }
  const std::string record_id = proofs_.prove(sha("a"));
  proofs_.set_status(sha("q"), "not_queued");
  proofs_.set_status(sha("t"), "not_queued");
  proofs_.set_status(sha("k"), "listed");
  EXPECT_TRUE(poll());
  EXPECT_EQ(version_text("status", a), "proven");
  EXPECT_EQ(version_text("status", twin), "proven");
  EXPECT_EQ(version_text("record_id", twin), record_id);
  EXPECT_EQ(version_text("status", queued), "not_queued");
  EXPECT_EQ(version_text("submitted_unix", queued), "NULL");
  EXPECT_EQ(version_text("status", theirs), "not_queued");
  // A version registered by another keeps its time, so it does not return to the queue as q.txt
  // does.
  EXPECT_EQ(version_text("submitted_unix", theirs), "5");
  EXPECT_EQ(version_text("record_id", kept), "old-rec");
  EXPECT_EQ(number("SELECT COUNT(*) FROM files WHERE status = 'proven'"), 2);
  // a, twin and kept became stamped; the one registered by another is not counted.
  EXPECT_EQ(snapshots_, 1);
  EXPECT_EQ(notices_.size(), 3u);
}

TEST_F(StatusPollTest, ItemsBeyondTheRequestChangeNothing) {
  const std::string a = submitted("a.txt", "a");
  const std::string other = record("other.txt", "other");
  // The reply also names other.txt, which was never submitted and so was not in the request.
  fake_.script("POST", kProofStatusRoute,
               FakeReply::json(200, {{"statuses",
                                      {{sha("a"), {{"status", "pending"}}},
                                       {sha("other"), {{"status", "proven"}, {"recordId", "rec-x"}}}}}}));
  EXPECT_TRUE(poll());
  EXPECT_EQ(version_text("status", other), "pending");
  EXPECT_EQ(snapshots_, 0);
  EXPECT_EQ(version_text("status", a), "pending");
}

TEST_F(StatusPollTest, OfflineOnlyForNetworkErrors) {
  submitted("a.txt", "a");
  fake_.script("POST", kProofStatusRoute, FakeReply::text(500, "oops"));
  // True although the poll failed: the result tells that there was something to ask, not that it
  // was answered.
  EXPECT_TRUE(poll());
  EXPECT_FALSE(state_->offline.load());
  EXPECT_TRUE(has_line(err_, "sync_loop: status poll failed, keeping last-known status: server refused: 500"));
  // A reply cut off before its body counts as a network error, unlike the 500, which shows that
  // the service was reached.
  fake_.script("POST", kProofStatusRoute, FakeReply::text(200, "0123456789").cut_after(0));
  EXPECT_TRUE(poll());
  EXPECT_TRUE(state_->offline.load());
  fake_.unscript("POST", kProofStatusRoute);
  EXPECT_TRUE(poll());
  EXPECT_FALSE(state_->offline.load());
}

TEST_F(StatusPollTest, ManyNewlyStampedFilesGiveOneSnapshotAndAtMostTwoHundredNotices) {
  record_many(250, "f", true);
  for (int i = 0; i < 250; ++i) proofs_.prove(sha("f" + std::to_string(i)));
  EXPECT_TRUE(poll());
  EXPECT_EQ(snapshots_, 1);
  EXPECT_EQ(notices_.size(), 200u);
}

TEST_F(StatusPollTest, TheIndexStaysFreeWhileTheServiceIsAsked) {
  submitted("a.txt", "a");
  fake_.script("POST", kProofStatusRoute,
               FakeReply::json(200, {{"statuses", json::object()}}).with_delay(std::chrono::milliseconds(1500)));
  std::thread poller([&] { poll(); });
  while (fake_.requests_to("POST", kProofStatusRoute).empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Timing starts once the request has arrived and its reply is still about 1500 ms away, so a
  // lock held during the call would push the wait far above 100 ms.
  const auto asked = std::chrono::steady_clock::now();
  { auto db = state_->index.lock(); }
  const auto waited = std::chrono::steady_clock::now() - asked;
  poller.join();
  EXPECT_LT(waited, std::chrono::milliseconds(100));
}

}  // namespace
}  // namespace tavlin::app
