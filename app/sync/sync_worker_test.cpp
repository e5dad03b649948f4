// Worker cycles on a fake clock, driven one by one with no thread: a real Tavlin folder, a real sync
// database and index, and the landed engine against the loopback fake of the web.
#include "app/sync/sync_worker.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <fstream>

#include "app/sync/sync_control.h"
#include "app/testing/sync_app_fixture.h"
#include "core/sync/engine_status.h"
#include "core/index/index_db.h"
#include "core/index/prefs.h"
#include "core/sync/sync_db.h"
#include "testing/scoped_env.h"
#include "testing/wait_until.h"

namespace tavlin::app {
namespace {

using namespace std::chrono_literals;

// Both clocks are one: shared_ reads clock_.now whenever it asks for the time, and cycle hands the
// same value to the worker, so a test moves time only by changing clock_.now.
class SyncWorkerTest : public testing::SyncAppTest {
 protected:
  SyncWorkerTest() {
    EngineHooks hooks = quiet_hooks();
    // The throw comes before during_pass_ is written, so that field keeps what the last check
    // without a fault saw.
    hooks.battery_saver = [this] {
      if (fault_) throw std::runtime_error("battery went wrong");
      during_pass_ = engine_state();
      return false;
    };
    worker_ = sync_worker_new(state_, shared_, std::move(hooks));
  }

  bool cycle(std::optional<SyncCommand> command = std::nullopt) {
    return worker_cycle(worker_, std::move(command), clock_.now);
  }
  // Written an hour ago, so it has settled.
  void put(const std::string& rel, std::string_view bytes) {
    // Writing sets the modification time, so the write must come before the time is put back.
    tavlin::testing::write_file(root_ / rel, bytes);
    std::filesystem::last_write_time(root_ / rel, std::filesystem::file_time_type::clock::now() - 1h);
  }
  // The copy is dereferenced unchecked, so the slot must be filled before this is called.
  sync::SyncState engine_state() { return sync::status_snapshot(*shared_->status_slot.copy()).state; }
  // Cycles every `step` until a pass runs; the time it took.
  std::chrono::milliseconds until_pass(std::chrono::milliseconds step = 500ms) {
    // Time moves before each cycle, so the answer is a whole number of steps and at least one: a
    // pass due in 20 s comes on the fortieth step of 500 ms. The loop gives up after 1000 steps,
    // and its -1ms fails an exact comparison as well as a check for more than zero.
    const auto start = clock_.now;
    for (int i = 0; i < 1000; ++i) {
      clock_.now += step;
      if (cycle()) return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now - start);
    }
    return -1ms;
  }

  std::shared_ptr<SyncShared> shared_ = std::make_shared<SyncShared>([this] { return clock_.now; });
  std::atomic<bool> fault_{false};
  std::optional<sync::SyncState> during_pass_;  // as the battery check of an upload saw it
  // Declared last, the worker is destroyed before fault_ and during_pass_, which its battery hook
  // reaches through this.
  SyncWorker worker_;
};

TEST_F(SyncWorkerTest, AnOpenPassesAtOnceThenTwentySecondsOrFourAfterSending) {
  set_up_folder();
  EXPECT_TRUE(cycle()) << "a pass always follows an open";
  EXPECT_TRUE(shared_->pass_done);
  EXPECT_FALSE(shared_->pass_wanted);
  EXPECT_TRUE(state_->watch_round_wanted) << "signed in: the watch loop is woken after a pass";
  EXPECT_EQ(until_pass(), 20s);

  put("a.txt", "alpha");
  // No nudge is given for the new file, so it waits for the ordinary pass.
  EXPECT_EQ(until_pass(), 20s);
  ASSERT_TRUE(web_.file_at({"My files"}, "a.txt"));
  EXPECT_EQ(worker_.engine->files_sent, 1u);
  EXPECT_EQ(until_pass(), 4s) << "a pass that sent a file is followed sooner";
}

TEST_F(SyncWorkerTest, ANudgeBringsThePassToASecondAndLaterNudgesNeverPushItBack) {
  set_up_folder();
  ASSERT_TRUE(cycle());
  clock_.now += 5s;
  put("b.txt", "beta");
  EXPECT_FALSE(cycle(command::SyncSoon{}));
  EXPECT_EQ(shared_->pending_count, 1u) << "a nudge refreshes the pending count";
  clock_.now += 600ms;
  EXPECT_FALSE(cycle(command::SyncSoon{}));
  // The first nudge came at 5 s and made the pass due at 6 s. The second came at 5.6 s; had it
  // moved the due time to 6.6 s, this would be 1000 ms and not 400.
  EXPECT_EQ(until_pass(100ms), 400ms);
  EXPECT_EQ(shared_->pending_count, 0u);
}

TEST_F(SyncWorkerTest, SyncNowAndResumePassInTheSameCyclePauseDoesNot) {
  set_up_folder();
  ASSERT_TRUE(cycle());
  EXPECT_TRUE(cycle(command::SyncNow{}));
  EXPECT_FALSE(cycle(command::Pause{}));
  EXPECT_EQ(engine_state(), sync::SyncState(sync::Paused{sync::ByPerson{}}));
  // The clock has not moved since the SyncNow pass, so the full 20 s counts from there and the
  // pause has not shifted it.
  EXPECT_EQ(until_pass(), 20s) << "a pass that falls due while paused still runs";
  EXPECT_TRUE(cycle(command::Resume{}));
  EXPECT_EQ(engine_state(), sync::SyncState(sync::UpToDate{}));
}

TEST_F(SyncWorkerTest, APauseGivenBeforeTheEngineOpensHolds) {
  // The flag is set beside the command because the command meets a worker without an engine, and
  // the engine opened later must still start paused.
  shared_->paused = true;
  EXPECT_FALSE(cycle(command::Pause{})) << "not set up: no engine yet";
  set_up_folder();
  put("new.txt", "sent only after resume");
  cycle();
  EXPECT_EQ(engine_state(), sync::SyncState(sync::Paused{sync::ByPerson{}}));
  EXPECT_FALSE(web_.file_at({"My files"}, "new.txt"));
  shared_->paused = false;
  EXPECT_TRUE(cycle(command::Resume{}));
  EXPECT_TRUE(web_.file_at({"My files"}, "new.txt"));
}

// A pause while a file is in flight under a cap: the upload stops before its next part, shown as
// in flight until then, and after resume the same upload sends only the parts still missing.
TEST_F(SyncWorkerTest, APauseStopsAnUploadInFlightAndResumeGoesOnFromThere) {
  set_up_folder();
  set_pref("net_upload_kbps", "256");
  // Nine MiB in parts of one MiB make the nine parts counted at the end.
  web_.set_part_size(1'048'576);
  std::string bytes(9 * 1'048'576, 'x');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7919 >> 3);
  put("film.bin", bytes);
  // Only status() is used on this control. The receiving end of its channel is dropped here, so
  // commands go to the worker through cycle instead.
  SyncControl control(std::make_shared<SyncHandle>(state_, shared_, channel<SyncCommand>("unused").first));
  std::optional<EngineStatus> seen_in_flight;
  // The upload cap makes the limiter sleep in the middle of a pass, which gives the test a place
  // to act. Nothing happens until the first part has arrived; then the pause is set and the status
  // read, once, since later calls return on the paused flag.
  worker_.limiter->sleeper = [&](std::chrono::nanoseconds) {
    const auto uploads = web_.uploads();
    if (shared_->paused || uploads.empty() || uploads.front().parts.empty()) return;
    shared_->paused = true;
    seen_in_flight = control.status();
  };
  ASSERT_TRUE(cycle());
  ASSERT_TRUE(seen_in_flight);
  const auto* syncing = std::get_if<status::Syncing>(&*seen_in_flight);
  ASSERT_TRUE(syncing) << "paused, the upload in flight is still shown";
  EXPECT_TRUE(std::holds_alternative<activity::Uploading>(syncing->activity));
  ASSERT_EQ(web_.uploads().size(), 1u);
  EXPECT_EQ(web_.uploads().front().parts.size(), 1u) << "stopped before the next part";
  EXPECT_FALSE(web_.file_at({"My files"}, "film.bin"));
  // So far only the flag was set, and that stopped the upload. The command follows in a cycle of
  // its own, which runs no pass and leaves the status as paused.
  EXPECT_FALSE(cycle(command::Pause{}));
  EXPECT_TRUE(std::holds_alternative<status::Paused>(control.status()));

  // The earlier sleeper would pause again at once, because the upload already has a part.
  worker_.limiter->sleeper = [](std::chrono::nanoseconds) {};
  shared_->paused = false;
  EXPECT_TRUE(cycle(command::Resume{}));
  ASSERT_TRUE(web_.file_at({"My files"}, "film.bin"));
  ASSERT_EQ(web_.uploads().size(), 1u) << "the same upload went on";
  // One part went before the pause and eight after it; starting over would give ten.
  EXPECT_EQ(web_.uploads().front().part_puts.size(), 9u) << "each part sent once";
}

TEST_F(SyncWorkerTest, AMassDeleteRequestClosesAtOnceWhenNotSetUpOrTheOpenFails) {
  auto ask = [this] {
    auto [reply, answer] = channel<command::MassDeleteSettled>("reply");
    // The reply end travels inside the command, so when the worker drops the command unanswered
    // the channel closes and the receiver learns of it without waiting.
    EXPECT_FALSE(cycle(command::ResolveMassDelete{true, std::move(reply)}));
    // A deadline already passed: only a closed channel or a reply can answer.
    return answer.receive_until(std::chrono::steady_clock::now() - 1s);
  };
  EXPECT_TRUE(std::holds_alternative<ChannelClosed>(ask())) << "not set up";
  EXPECT_FALSE(worker_.engine);

  set_up_folder();
  // A directory stands where the database file belongs, which SQLite cannot open as a database.
  std::filesystem::create_directories(sync::sync_db_path(state_->data_folder, root_));  // cannot be opened
  EXPECT_TRUE(std::holds_alternative<ChannelClosed>(ask())) << "the sync record cannot be opened";
  const auto error = shared_->open_error.copy();
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->starts_with("The sync record could not be opened: ")) << *error;

  std::filesystem::remove_all(sync::sync_db_path(state_->data_folder, root_));
  EXPECT_TRUE(cycle()) << "the open is tried again each cycle";
  EXPECT_FALSE(shared_->open_error.copy());
  auto [reply, answer] = channel<command::MassDeleteSettled>("reply");
  EXPECT_TRUE(cycle(command::ResolveMassDelete{false, std::move(reply)})) << "a settled mass delete is followed by a pass";
  // The cycle has returned, so the answer is already in the channel and a deadline of now is
  // enough.
  EXPECT_TRUE(std::holds_alternative<command::MassDeleteSettled>(answer.receive_until(std::chrono::steady_clock::now())));
}

TEST_F(SyncWorkerTest, FaultsBackOffFiveThenTenAndACleanPassRestoresTheRule) {
  set_up_folder();
  // The fault sits in the battery check, which runs for an upload, so there must be a file to
  // send.
  put("c.txt", "gamma");
  fault_ = true;
  EXPECT_TRUE(cycle());
  EXPECT_EQ(engine_state(), sync::SyncState(sync::Stopped{std::string(sync::kStoppedMessage)}));
  EXPECT_EQ(until_pass(), 5s);
  // The pass at 5 s has already faulted for the second time, so the wait is ten seconds even with
  // the cause gone. The pass at 15 s is the first clean one.
  fault_ = false;
  EXPECT_EQ(until_pass(), 10s);
  EXPECT_EQ(during_pass_, sync::SyncState(sync::Stopped{std::string(sync::kStoppedMessage)}))
      << "the stop message stays while the next pass runs";
  EXPECT_FALSE(std::holds_alternative<sync::Stopped>(engine_state())) << "a clean pass removes the stop message";
  ASSERT_TRUE(web_.file_at({"My files"}, "c.txt"));
  EXPECT_EQ(until_pass(), 4s) << "it sent the file";
  EXPECT_EQ(until_pass(), 20s);
}

TEST_F(SyncWorkerTest, APassThatCannotKeepItsRecordsKeepsItsStopMessageUntilACleanPass) {
  set_up_folder();
  ASSERT_TRUE(cycle());
  put("e.txt", "epsilon");
  // With the table renamed, statements that name sync_entries fail while the database itself stays
  // open.
  ASSERT_TRUE(worker_.engine->store.db.exec("ALTER TABLE sync_entries RENAME TO sync_entries_away"));
  EXPECT_GT(until_pass(), 0ms);
  EXPECT_EQ(engine_state(), sync::SyncState(sync::Stopped{std::string(sync::kStoppedMessage)}));
  // Twenty seconds and not the five of a first fault: records that cannot be kept bring the stop
  // message but not the back-off.
  EXPECT_EQ(until_pass(), 20s) << "it ended without a fault";
  EXPECT_EQ(engine_state(), sync::SyncState(sync::Stopped{std::string(sync::kStoppedMessage)}));

  ASSERT_TRUE(worker_.engine->store.db.exec("ALTER TABLE sync_entries_away RENAME TO sync_entries"));
  EXPECT_GT(until_pass(), 0ms);
  EXPECT_FALSE(std::holds_alternative<sync::Stopped>(engine_state()));
  EXPECT_TRUE(web_.file_at({"My files"}, "e.txt"));
}

TEST_F(SyncWorkerTest, APoisonedLockInAPassIsNotCaught) {
  set_up_folder();
  put("d.txt", "delta");
  // The capture copies the present opener before the assignment replaces it, so the wrapper calls
  // that one and not itself. An open that gives no engine passes through unchanged.
  worker_.open = [open = worker_.open](const std::filesystem::path& folder) {
    auto engine = open(folder);
    if (engine) engine->battery_saver = []() -> bool { throw PoisonedLock("a lock was poisoned"); };
    return engine;
  };
  // The runtime_error of the back-off test ends as a stop message; this exception must leave the
  // cycle instead.
  EXPECT_THROW(cycle(), PoisonedLock);
}

TEST_F(SyncWorkerTest, AFolderOfBlanksIsTheDefaultAndAChangedFolderOpensANewEngine) {
  // The default folder lies under HOME, so HOME is moved into the temp folder before the first
  // cycle.
  tavlin::testing::ScopedEnv home("HOME", (dir_ / "home").string());
  set_pref("sync_folder", "  \t ");
  set_pref("setup_done", "1");
  EXPECT_TRUE(cycle());
  EXPECT_EQ(worker_.engine_folder, dir_ / "home" / "Tavlin");
  const auto first_board = shared_->status_slot.copy();

  set_pref("sync_folder", root_.string());
  // One second is far short of the 20 s rule, so the pass can only come from the new engine.
  clock_.now += 1s;
  EXPECT_TRUE(cycle()) << "the new engine passes at once";
  EXPECT_EQ(worker_.engine_folder, root_);
  EXPECT_NE(shared_->status_slot.copy(), first_board);
}

// SQLite calls this as a statement starts, with the counter given at registration and the
// statement itself. Reads are told by their SQL text, so a query worded without "FROM prefs" is
// not counted.
int count_pref_reads(unsigned, void* reads, void* statement, void*) {
  const std::string_view sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
  if (sql.find("FROM prefs") != std::string_view::npos) ++*static_cast<int*>(reads);
  return 0;
}

// Cycles come every two seconds; the preferences are read again only after a write to the index, and
// a write by another connection counts.
TEST_F(SyncWorkerTest, IdleCyclesReadThePreferencesOnlyAfterAWrite) {
  set_up_folder();
  EXPECT_TRUE(cycle());
  int reads = 0;
  sqlite3_trace_v2(state_->index.lock()->get(), SQLITE_TRACE_STMT, count_pref_reads, &reads);
  // Three cycles reach 6 s, before the next pass is due.
  for (int i = 0; i < 3; ++i) {
    clock_.now += 2s;
    EXPECT_FALSE(cycle());
  }
  EXPECT_EQ(reads, 0);

  {
    auto other = index::open_index(index::index_path(state_->data_folder));
    ASSERT_TRUE(other);
    ASSERT_TRUE(index::pref_set(*other, "setup_done", "0"));
  }
  clock_.now += 20s;
  EXPECT_FALSE(cycle()) << "no longer set up, though the pass is due";
  EXPECT_GT(reads, 0);
  set_pref("setup_done", "1");
  EXPECT_TRUE(cycle()) << "set up again through the program's own connection";
  // The counter is a local variable and the connection outlives it, so the trace has to come off
  // before the test returns.
  sqlite3_trace_v2(state_->index.lock()->get(), 0, nullptr, nullptr);
}

TEST_F(SyncWorkerTest, SignedOutPassesDoNotWakeTheWatchLoop) {
  set_up_folder();
  state_->install_credential.lock()->reset();
  // Being signed out does not stop the pass itself, only the wake of the watch loop after it.
  EXPECT_TRUE(cycle());
  EXPECT_FALSE(state_->watch_round_wanted);
  EXPECT_EQ(engine_state(), sync::SyncState(sync::SignedOut{}));
}

// Linux lists each thread of the process here with its name in comm, cut to 15 characters, so a
// longer name would never match. A thread that ends during the listing fails to read and is passed
// over.
bool thread_named(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) return true;
  }
  return false;
}

TEST_F(SyncWorkerTest, TheLaunchedWorkerServesCommandsUntilItsHandleGoes) {
  set_up_folder();
  auto control = std::make_unique<SyncControl>(launch_sync_worker(state_, quiet_hooks()));
  ASSERT_TRUE(tavlin::testing::wait_until([] { return thread_named("sync-engine"); }, "the worker thread"));
  control->sync_now();
  ASSERT_TRUE(tavlin::testing::wait_until([&] { return control->handle()->worker_flags().pass_done; }, "a pass"));
  // Dropping the control lets go of the handle, and that is what ends the thread.
  control.reset();
  EXPECT_TRUE(tavlin::testing::wait_until([] { return !thread_named("sync-engine"); }, "the worker to end"));
}

TEST(SyncCommandChannel, TheWorkerEndsWhenTheLastSenderGoes) {
  auto [sender, receiver] = channel<SyncCommand>("commands");
  {
    Sender<SyncCommand> copy = sender;
    EXPECT_TRUE(copy.send(command::SyncSoon{}));
  }
  { auto gone = std::move(sender); }
  // A command sent before the last sender went is still delivered; the closing shows only after
  // it.
  EXPECT_TRUE(std::holds_alternative<SyncCommand>(receiver.receive_until(std::chrono::steady_clock::now())));
  // The hour shows that the closing answers, not the deadline: a receiver that missed it would
  // hang here.
  EXPECT_TRUE(std::holds_alternative<ChannelClosed>(receiver.receive_until(std::chrono::steady_clock::now() + 1h)));
}

}  // namespace
}  // namespace tavlin::app
