// Stamping end to end: the watch loop over real inotify with the program's stamping steps, a real
// index, the credential from the real Secret Service and the fake service on loopback; with the
// sync worker beside it for the Tavlin folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <map>
#include <thread>

#include "app/account/key_store.h"
#include "app/stamping/gone_files_report.h"
#include "app/stamping/stamp_send.h"
#include "app/stamping/stamping_steps.h"
#include "app/stamping/status_poll.h"
#include "app/stamping/watch_loop.h"
#include "app/state/sync_failures.h"
#include "app/sync/sync_control.h"
#include "app/sync/sync_worker.h"
#include "app/testing/sync_app_fixture.h"
#include "base/sha256.h"
#include "core/index/folder_tables.h"
#include "core/index/path_keys.h"
#include "platform/shell/shell_notices.h"
#include "testing/fake_service/fake_proofs.h"
#include "testing/wait_until.h"

namespace tavlin::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using tavlin::testing::FakeReply;
using tavlin::testing::kProofBatchRoute;
using tavlin::testing::wait_until;
using tavlin::testing::write_file;

// Runs the loop's cycles on a thread of its own until it goes, as the program's loop thread would.
class RunningLoop {
 public:
  explicit RunningLoop(WatchContext context) {
    auto loop = WatchLoop::start(std::move(context));
    EXPECT_TRUE(loop) << (loop ? "" : loop.error());
    if (!loop) return;
    loop_ = std::move(*loop);
    thread_ = std::thread([this] {
      while (!stop_.load()) loop_->cycle();
    });
  }
  ~RunningLoop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::unique_ptr<WatchLoop> loop_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class StampingEndToEnd : public testing::SyncAppTest {
 protected:
  StampingEndToEnd() {
    // The credential comes from the real Secret Service, under a name of this test process's own.
    EXPECT_TRUE(store_->save_key("credential-1"));
    *state_->install_credential.lock() = store_->load_key();
    set_up_folder();
    auto db = state_->index.lock();
    // As on a computer whose first service step found nothing sent yet: the name backfill is done,
    // so each record reaches the service once, from the send step.
    EXPECT_TRUE(index::pref_set(*db, "name_backfill_done", "1"));
    EXPECT_TRUE(index::add_watched_folder(*db, watched_, "Watched", "k0123456789abcdef0123456789abcdef"));
    fs::create_directories(watched_);
  }
  ~StampingEndToEnd() override { store_->remove_key(); }

  WatchContext context(std::shared_ptr<SyncHandle> worker = nullptr) {
    WatchContext c;
    c.state = state_;
    if (worker) c.nudge_sync = [worker = std::move(worker)] { worker->nudge_sync(); };
    c.day_clock = [this] {
      DayClock day = local_day_clock();
      day.minute_of_day = minute_.load();
      return day;
    };
    c.make_pacer = [] { return std::make_unique<index::IdlePacer>(); };
    c.hash_sleep = [](std::chrono::milliseconds) {};
    c.battery_saver_on = [] { return false; };
    c.event_wait = 100ms;
    c.write_snapshot = [this](const fs::path&, const std::vector<index::SnapshotEntry>& entries,
                              const std::vector<std::string>&, bool) -> std::expected<void, std::string> {
      auto seen = snapshot_.lock();
      for (const auto& entry : entries) (*seen)[entry.key] = entry.status;
      return {};
    };
    c.set_tooltip = [this](const std::string& text) { *tooltip_.lock() = text; };
    const auto stamping = std::make_shared<const StampingContext>(stamping_context_for(c));
    c.steps.send_step = [stamping] { send_queued_batches(*stamping); };
    c.steps.report_gone_files = [stamping] { report_gone_files(*stamping); };
    c.steps.run_name_backfill = [stamping] { run_name_backfill(*stamping); };
    c.steps.poll_status = [stamping] { return poll_status(*stamping); };
    return c;
  }

  static std::string sha(std::string_view content) { return sha256_hex(content); }
  std::string version_column(const char* column, const std::string& sha256) {
    auto value = state_->index.lock()->query_text(std::string("SELECT ") + column + " FROM versions WHERE sha256 = ?1",
                                                  sha256);
    return value && *value ? **value : "NULL";
  }
  bool recorded(const fs::path& file) {
    auto count = state_->index.lock()->query_int64("SELECT COUNT(*) FROM files WHERE path = ?1",
                                                   index::path_key(file));
    return count && *count && **count == 1;
  }
  std::size_t records_of(const std::string& sha256) {
    std::size_t n = 0;
    for (const json& r : proofs_.records()) n += r["sha256"] == sha256 ? 1 : 0;
    return n;
  }
  void wake() { state_->watch_round_wanted.store(true); }
  // A woken cycle ran to its end: the flag was taken twice, so the first taker's cycle finished.
  void woken_round() {
    for (int i = 0; i < 2; ++i) {
      wake();
      ASSERT_TRUE(wait_until([&] { return !state_->watch_round_wanted.load(); }, "a woken cycle"));
    }
  }
  // The fake proves the record; the woken loop polls and writes it back.
  void prove_and_poll(const std::string& sha256) {
    const std::string record_id = proofs_.prove(sha256);
    wake();
    ASSERT_TRUE(wait_until([&] { return version_column("status", sha256) == "proven"; }, "the proven status"));
    EXPECT_EQ(version_column("record_id", sha256), record_id);
  }

  std::shared_ptr<KeyStore> store_ = key_store_named("tavlin-stamping-test-" + std::to_string(::getpid()));
  tavlin::testing::FakeProofs proofs_{fake_, {.credential = "credential-1"}};
  fs::path watched_ = dir_ / "Watched";
  std::atomic<int> minute_{1439};
  Guarded<std::map<std::string, std::string>> snapshot_{"snapshot seen"};
  Guarded<std::string> tooltip_{"tooltip"};
};

TEST_F(StampingEndToEnd, AFileInAWatchedFolderIsSentAndReadsProven) {
  RunningLoop loop(context());
  const fs::path file = watched_ / "report.pdf";
  write_file(file, "the report");
  ASSERT_TRUE(wait_until([&] { return records_of(sha("the report")) == 1; }, "the proof record", 20s));

  const json record = proofs_.records().front();
  EXPECT_EQ(record["size"], 10);
  EXPECT_EQ(record["name"], "report.pdf");
  EXPECT_EQ(record["folderLabel"], "Watched");
  EXPECT_EQ(fake_.requests_to("POST", kProofBatchRoute).front().header("authorization"), "Bearer credential-1");

  prove_and_poll(sha("the report"));
  const std::string key = index::path_key(file);
  EXPECT_TRUE(wait_until([&] { return snapshot_.copy()[key] == "proven"; }, "the snapshot"));
  EXPECT_TRUE(wait_until([&] { return tooltip_.copy() == "Tavlin -- 1 stamped, 0 pending, 0 listed"; }, "the tooltip"));
  auto notices = platform::read_shell_notices();
  ASSERT_TRUE(notices);
  EXPECT_NE(std::ranges::find(*notices, platform::ShellNotice{"update-item", key}), notices->end());
}

TEST_F(StampingEndToEnd, AFileHeldForTheDayIsSentAfterSyncNow) {
  minute_ = 720;
  SyncControl control(launch_sync_worker(state_, quiet_hooks()));
  RunningLoop loop(context(control.handle()));
  const fs::path file = watched_ / "held.txt";
  write_file(file, "held for today");
  ASSERT_TRUE(wait_until([&] { return recorded(file); }, "the recording"));
  woken_round();
  EXPECT_EQ(records_of(sha("held for today")), 0u);
  control.sync_now();
  ASSERT_TRUE(wait_until([&] { return records_of(sha("held for today")) == 1; }, "the proof record", 20s));
  prove_and_poll(sha("held for today"));
}

TEST_F(StampingEndToEnd, AFileInTheTavlinFolderIsUploadedRecordedSentAndProven) {
  SyncControl control(launch_sync_worker(state_, quiet_hooks()));
  RunningLoop loop(context(control.handle()));
  // The first pass runs at once on an empty folder; the file comes after it, as a person's would.
  ASSERT_TRUE(wait_until([&] { return control.handle()->worker_flags().pass_done; }, "the first pass"));
  write_file(root_ / "contract.pdf", "signed contract");
  // Written a minute ago: the engine holds back files still being written for a few seconds.
  fs::last_write_time(root_ / "contract.pdf", fs::file_time_type::clock::now() - 1min);
  control.sync_now();
  ASSERT_TRUE(wait_until([&] { return web_.file_at({"My files"}, "contract.pdf").has_value(); }, "the upload"));
  ASSERT_TRUE(wait_until([&] { return records_of(sha("signed contract")) == 1; }, "the proof record", 20s));
  prove_and_poll(sha("signed contract"));
}

TEST_F(StampingEndToEnd, OfflineAndBackLosesNothingAndSendsNothingTwice) {
  fake_.script("POST", kProofBatchRoute, FakeReply::text(200, "0123456789").cut_after(0));
  RunningLoop loop(context());
  const fs::path file = watched_ / "offline.txt";
  write_file(file, "written offline");
  ASSERT_TRUE(wait_until([&] { return recorded(file); }, "the recording"));
  wake();
  ASSERT_TRUE(wait_until([&] { return state_->offline.load(); }, "the offline flag"));
  const auto failures = [&] { return list_sync_failures(state_->data_folder, *state_->index.lock()); };
  ASSERT_TRUE(wait_until([&] { return failures().size() == 1; }, "the failure row"));
  EXPECT_EQ(failures()[0].reason, "The computer could not reach Tavlin.");
  EXPECT_EQ(failures()[0].path, index::path_text(file));

  fake_.unscript("POST", kProofBatchRoute);
  wake();
  ASSERT_TRUE(wait_until([&] { return records_of(sha("written offline")) == 1; }, "the proof record", 20s));
  EXPECT_TRUE(wait_until([&] { return !state_->offline.load(); }, "the flag cleared"));
  EXPECT_TRUE(wait_until([&] { return failures().empty(); }, "the failure gone"));
  woken_round();
  EXPECT_EQ(records_of(sha("written offline")), 1u);
}

}  // namespace
}  // namespace tavlin::app
